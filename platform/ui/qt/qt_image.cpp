// Decoded images as the toolkit's images.
#include "platform/ui/qt/qt_image.h"

namespace zvk::ui {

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
