// Decoded images as the toolkit's images.
#include "platform/ui/qt/qt_image.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QWidget>

#include "platform/ui/qt/qt_menus.h"
#include "platform/ui/qt/qt_shown_images.h"

namespace zvk::ui {

// Carries pictures between the window layer's Image and the toolkit, and reads back what widgets
// and menus display. qt_image and qt_pixmap go towards the toolkit, and an image whose pixel count
// is not width times height becomes a null one; from_qt goes the other way and serves the
// functions that read pictures back. Both directions rely on one 32-bit pixel per element, rows
// following each other without padding. In the lists read back, a tool bar button or menu entry
// without a picture yields an empty Image, so positions still match the entries, separators left
// out.
QImage qt_image(const Image* image) {
    if (image == nullptr || image->empty() ||
        image->pixels.size() != std::size_t(image->width) * std::size_t(image->height))
        return QImage();
    // The pixels' own layout is the toolkit's ARGB32; copy() detaches the
    // result from the image's memory.
    return QImage(reinterpret_cast<const uchar*>(image->pixels.data()), image->width, image->height,
                  qsizetype(image->width) * 4, QImage::Format_ARGB32)
        .copy();
}

QPixmap qt_pixmap(const Image* image) {
    const QImage q = qt_image(image);
    return q.isNull() ? QPixmap() : QPixmap::fromImage(q);
}

}  // namespace zvk::ui

// ---- what the toolkit shows, for tests ---------------------------------------

namespace zvk::ui {

namespace {

Image from_qt(const QImage& q) {
    if (q.isNull()) return {};
    // Brings the image to one 32-bit value per pixel, without which the rows could not be read as
    // QRgb.
    const QImage argb = q.convertToFormat(QImage::Format_ARGB32);
    Image out = Image::filled(argb.width(), argb.height(), 0);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) out.pixels[std::size_t(y) * std::size_t(argb.width()) + std::size_t(x)] = row[x];
    }
    return out;
}

}  // namespace

Image qt_window_icon(Backend& backend, Hwnd top) {
    auto* w = static_cast<QWidget*>(backend.native_widget(top));
    // windowIcon() falls back to the application's icon; the attribute tells whether this window
    // was given one of its own.
    if (w == nullptr || !w->window()->testAttribute(Qt::WA_SetWindowIcon)) return {};
    return from_qt(w->window()->windowIcon().pixmap(QSize(32, 32)).toImage());
}

Image qt_window_pointer(Backend& backend, Hwnd top, Point* hot_spot) {
    auto* w = static_cast<QWidget*>(backend.native_widget(top));
    // cursor() may be inherited from a parent, and a stock shape carries no bitmap. In these cases
    // hot_spot is left unwritten.
    if (w == nullptr || !w->testAttribute(Qt::WA_SetCursor) || w->cursor().shape() != Qt::BitmapCursor) return {};
    *hot_spot = Point{w->cursor().hotSpot().x(), w->cursor().hotSpot().y()};
    return from_qt(w->cursor().pixmap().toImage());
}

std::vector<Image> qt_peer_pictures(ControlPeer& peer) {
    std::vector<Image> out;
    auto* w = static_cast<QWidget*>(peer.native());
    if (!peer.alive() || w == nullptr) return out;
    if (auto* l = qobject_cast<QLabel*>(w)) out.push_back(from_qt(l->pixmap().toImage()));
    if (auto* bar = qobject_cast<QToolBar*>(w))
        for (QAction* a : bar->actions())
            if (!a->isSeparator()) out.push_back(a->icon().isNull() ? Image{} : from_qt(a->icon().pixmap(bar->iconSize()).toImage()));
    return out;
}

std::vector<Image> qt_menu_marks(const MenuView& view) {
    std::vector<Image> out;
    // A temporary menu that is filled but never shown; its actions carry the marks.
    QMenu menu;
    qt_fill_menu(&menu, view.items, QtMenuHooks{});
    for (QAction* a : menu.actions()) {
        if (a->isSeparator()) continue;
        // The first size the icon offers avoids scaling. Without sizes, 16 by 16 stands in, since
        // front() needs a non-empty list.
        const QSize size = a->icon().availableSizes().isEmpty() ? QSize(16, 16) : a->icon().availableSizes().front();
        out.push_back(a->icon().isNull() ? Image{} : from_qt(a->icon().pixmap(size).toImage()));
    }
    return out;
}

}  // namespace zvk::ui
