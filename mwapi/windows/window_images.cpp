// The icon and pointer images of windows.
#include "mwapi/windows/window_images.h"

#include <cstdint>
#include <fstream>

namespace zvk::mw {

namespace {

std::uint32_t le16(const unsigned char* p) { return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8; }
std::uint32_t le32(const unsigned char* p) { return le16(p) | le16(p + 2) << 16; }

// A file reference of the kind, not held in a program or library file
// (this system reads no images out of modules).
bool plain_file(const ImageSource& s, std::uint16_t kind) {
    return (s.kind & ImageSource::kFile) != 0 && (s.kind & ImageSource::kInModule) == 0 && s.image_kind() == kind;
}

}  // namespace

bool icon_file_readable(const std::string& path, int type) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    f.seekg(0, std::ios::end);
    const std::streamoff size = f.tellg();
    f.seekg(0);
    unsigned char head[6 + 16];
    if (size < std::streamoff(sizeof head) || !f.read(reinterpret_cast<char*>(head), sizeof head)) return false;
    if (le16(head) != 0 || le16(head + 2) != std::uint32_t(type) || le16(head + 4) == 0) return false;
    // The first image: its bytes must lie inside the file.
    const std::uint64_t bytes = le32(head + 6 + 8), offset = le32(head + 6 + 12);
    return bytes > 0 && offset >= sizeof head && offset + bytes <= std::uint64_t(size);
}

bool bitmap_file_size(const std::string& path, int* width, int* height) {
    std::ifstream f(path, std::ios::binary);
    unsigned char head[26];
    if (!f.read(reinterpret_cast<char*>(head), sizeof head) || head[0] != 'B' || head[1] != 'M') return false;
    const std::uint32_t info = le32(head + 14);
    if (info == 12) {  // the oldest header
        *width = int(le16(head + 18));
        *height = int(le16(head + 20));
    } else {
        if (info < 40 || info > 124) return false;
        const auto w = std::int32_t(le32(head + 18)), h = std::int32_t(le32(head + 22));
        // A negative height: top-down rows.
        if (w <= 0 || h == 0 || h == INT32_MIN) return false;
        *width = w;
        *height = h < 0 ? -h : h;
    }
    return *width > 0 && *height > 0;
}

bool bitmap_file_readable(const std::string& path) {
    int width = 0, height = 0;
    return bitmap_file_size(path, &width, &height);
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
    if (!plain_file(source, ImageSource::kBitmap) || !bitmap_file_readable(source.name)) return false;
    *mark = ui::MenuView::Mark::picture;
    *file = source.name;
    return true;
}

bool icon_for(const ImageSource& source, std::string* file) {
    file->clear();
    if (source.is_stock()) return true;
    if (!plain_file(source, ImageSource::kIcon) || !icon_file_readable(source.name, 1)) return false;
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
    if (!plain_file(source, ImageSource::kCursor) || !icon_file_readable(source.name, 2)) return false;
    *shape = ui::Ui::Cursor::file;
    *file = source.name;
    return true;
}

}  // namespace zvk::mw
