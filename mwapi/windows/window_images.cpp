// The icon, pointer and menu-mark images of windows, loaded through the
// graphic cache (which reads files through the window layer's image
// reader, and the program's own images by resource number).
#include "mwapi/windows/window_images.h"

namespace zvk::mw {

namespace {

// The pixels of a loaded image of the kind; null when it cannot be shown.
ui::SharedImage loaded(const ImageSource& s, std::uint16_t kind, GraphicHold& hold) {
    if (s.image_kind() != kind) {
        hold.Drop();
        return nullptr;
    }
    MGraphic* g = hold.Take(s);
    if (g == nullptr || g->Pixels() == nullptr) {
        hold.Drop();
        return nullptr;
    }
    return g->Shared();
}

}  // namespace

bool marker_for(const ImageSource& source, GraphicHold& hold, ui::MenuView::Mark* mark, ui::SharedImage* picture) {
    *mark = ui::MenuView::Mark::check;
    *picture = nullptr;
    if (source.is_stock()) {
        hold.Drop();
        // "M,BULLET", "M,CHECK", "M,DIAMOND" in the order of their numbers:
        // the back end's own marks.
        constexpr ui::MenuView::Mark kStock[] = {ui::MenuView::Mark::bullet, ui::MenuView::Mark::check,
                                                 ui::MenuView::Mark::diamond};
        const int n = source.stock_number();
        if (n >= 0 && n < 3) *mark = kStock[n];
        return true;
    }
    *picture = loaded(source, ImageSource::kBitmap, hold);
    if (!*picture) return false;
    *mark = ui::MenuView::Mark::picture;
    return true;
}

bool icon_for(const ImageSource& source, GraphicHold& hold, ui::SharedImage* icon) {
    *icon = nullptr;
    if (source.is_stock()) {
        hold.Drop();
        return true;
    }
    *icon = loaded(source, ImageSource::kIcon, hold);
    return *icon != nullptr;
}

bool pointer_for(const ImageSource& source, GraphicHold& hold, ui::Ui::Cursor* shape, ui::SharedImage* picture) {
    *picture = nullptr;
    *shape = ui::Ui::Cursor::arrow;
    if (source.is_stock()) {
        hold.Drop();
        // M,CROSS, M,IBEAM, M,WAIT and Z,POINTER.
        constexpr ui::Ui::Cursor kStock[] = {ui::Ui::Cursor::cross, ui::Ui::Cursor::ibeam, ui::Ui::Cursor::wait,
                                             ui::Ui::Cursor::hand};
        const int n = source.stock_number();
        if (n < 0 || n > 3) return false;
        *shape = kStock[n];
        return true;
    }
    *picture = loaded(source, ImageSource::kCursor, hold);
    if (!*picture) return false;
    *shape = ui::Ui::Cursor::image;
    return true;
}

}  // namespace zvk::mw
