// The icon and pointer images of windows, checked through the graphic
// cache (which reads files through the window layer's image reader).
#include "mwapi/windows/window_images.h"

#include "mwapi/windows/graphic_cache.h"
#include "platform/ui/image.h"

namespace zvk::mw {

namespace {

// A file reference of the kind, not held in a program or library file
// (this system reads no images out of modules).
bool plain_file(const ImageSource& s, std::uint16_t kind) {
    return (s.kind & ImageSource::kFile) != 0 && (s.kind & ImageSource::kInModule) == 0 && s.image_kind() == kind;
}

}  // namespace

bool icon_file_readable(const std::string& path, int type) {
    ImageSource s;
    s.kind = std::uint16_t(ImageSource::kFile | (type == 2 ? ImageSource::kCursor : ImageSource::kIcon));
    s.name = path;
    return ImageLoadable(s);
}

bool bitmap_file_size(const std::string& path, int* width, int* height) {
    ui::Size size;
    if (!ui::bitmap_file_size(path, &size)) return false;
    *width = size.cx;
    *height = size.cy;
    return true;
}

bool bitmap_file_readable(const std::string& path) {
    ImageSource s;
    s.kind = std::uint16_t(ImageSource::kFile | ImageSource::kBitmap);
    s.name = path;
    return ImageLoadable(s);
}
bool marker_for(const ImageSource& source, ui::MenuView::Mark* mark, std::string* file) {
    *mark = ui::MenuView::Mark::check;
    file->clear();
    if (source.is_stock()) {
        // "M,BULLET", "M,CHECK", "M,DIAMOND" in the order of their numbers.
        constexpr ui::MenuView::Mark kStock[] = {ui::MenuView::Mark::bullet, ui::MenuView::Mark::check,
                                                 ui::MenuView::Mark::diamond};
        const int n = source.stock_number();
        if (n >= 0 && n < 3) *mark = kStock[n];
        return true;
    }
    if (!plain_file(source, ImageSource::kBitmap) || !ImageLoadable(source)) return false;
    *mark = ui::MenuView::Mark::picture;
    *file = source.name;
    return true;
}

bool icon_for(const ImageSource& source, std::string* file) {
    file->clear();
    if (source.is_stock()) return true;
    if (!plain_file(source, ImageSource::kIcon) || !ImageLoadable(source)) return false;
    *file = source.name;
    return true;
}

bool pointer_for(const ImageSource& source, ui::Ui::Cursor* shape, std::string* file) {
    file->clear();
    *shape = ui::Ui::Cursor::arrow;
    if (source.is_stock()) {
        // M,CROSS, M,IBEAM, M,WAIT and Z,POINTER.
        constexpr ui::Ui::Cursor kStock[] = {ui::Ui::Cursor::cross, ui::Ui::Cursor::ibeam, ui::Ui::Cursor::wait,
                                             ui::Ui::Cursor::hand};
        const int n = source.stock_number();
        if (n < 0 || n > 3) return false;
        *shape = kStock[n];
        return true;
    }
    if (!plain_file(source, ImageSource::kCursor) || !ImageLoadable(source)) return false;
    *shape = ui::Ui::Cursor::file;
    *file = source.name;
    return true;
}

}  // namespace zvk::mw
