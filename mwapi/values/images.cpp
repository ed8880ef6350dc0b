// The text forms of image references.
#include "mwapi/values/images.h"

#include <span>

#include "mwapi/values/text.h"

namespace zvk::mw {

namespace {

// Parses the text forms of images, their placement and the draw type, and formats them back. The
// icon, pointer, marker and message icon parsers share one helper, which tries a table of stock
// names first and then the general "F" (file) or "R" (resource) form, and checks that the kind is
// the wanted one. Formatting runs the other way: a stock reference is found again by its kind
// value, others are rebuilt piece by piece. Only ASCII letters are raised here, which is enough
// for comparing extensions.
std::string upper(std::string_view s) {
    std::string u(s);
    for (char& c : u)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return u;
}

// The extension of a path: from the last "." after the last "/", or empty.
std::string_view extension(std::string_view path) {
    // The slash test keeps a dot in a directory name from counting: "/a.b/c" has no extension.
    size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
    return path.substr(dot);
}

// Ties a stock text to its kind value. The lookup works in both directions, so texts and kinds
// must both stay unique across the tables.
struct Stock {
    std::string_view text;
    uint16_t kind;
};
constexpr uint16_t kStockCursor = ImageSource::kStock | ImageSource::kFile | ImageSource::kCursor;
constexpr uint16_t kStockMarker = ImageSource::kStock | ImageSource::kInModule | ImageSource::kBitmap;
constexpr uint16_t kStockIcon = ImageSource::kStock | ImageSource::kIcon;
// The added multiples of 256 tell the entries of one table apart; the name and index of a stock
// reference stay empty.
constexpr Stock kPointers[] = {
    {"M,CROSS", kStockCursor},
    {"M,IBEAM", kStockCursor | 256},
    {"M,WAIT", kStockCursor | 512},
    {"Z,POINTER", kStockCursor | 768},
};
constexpr Stock kMarkers[] = {
    {"M,BULLET", kStockMarker},
    {"M,CHECK", kStockMarker | 256},
    {"M,DIAMOND", kStockMarker | 512},
};
constexpr Stock kMessageIcons[] = {
    {"M,ERROR", kStockIcon},
    {"M,INFO", kStockIcon | 256},
    {"M,QUEST", kStockIcon | 512},
    {"M,WARN", kStockIcon | 768},
};

template <size_t N>
std::string_view stock_text(const Stock (&table)[N], uint16_t kind) {
    for (const Stock& s : table)
        if (s.kind == kind) return s.text;
    return {};
}

// A text that cannot be parsed leaves out alone. A well-formed one of the wrong kind also returns
// bad_value, but first puts reset_value into out when reset_on_wrong_kind is set, so a caller
// cannot take failure to mean unchanged.
status parse_stock_or(std::string_view t, std::string_view base_dir, char letter, uint16_t wanted_kind,
                      std::span<const Stock> stock, ImageSource& out, bool reset_on_wrong_kind,
                      const ImageSource& reset_value) {
    // Stock texts are compared whole and in exact case, before the general parser, which would
    // refuse their first piece "M" or "Z".
    for (const Stock& s : stock) {
        if (s.text == t) {
            out = ImageSource{s.kind, ImageSource::kNoIndex, {}};
            return status::ok;
        }
    }
    ImageSource v;
    if (parse_image_source(t, letter, base_dir, v) != status::ok) return status::bad_value;
    if (v.image_kind() != wanted_kind) {
        if (reset_on_wrong_kind) out = reset_value;
        return status::bad_value;
    }
    out = std::move(v);
    return status::ok;
}

}  // namespace

// "R,res,5" with letter 'B' and base "/app" becomes name "/app/res.dll", index 5, kind bitmap. The
// letter supplies the default extension of a file and the default type of a resource.
status parse_image_source(std::string_view t, char letter, std::string_view base_dir, ImageSource& out) {
    PieceIter it(t);
    bool file;
    if (it.piece() == "F")
        file = true;
    else if (it.piece() == "R")
        file = false;
    else
        return status::bad_value;
    if (!it.next()) return status::bad_value;
    std::string name(it.piece());
    if (file && name.empty()) return status::bad_value;
    // An empty name is left empty, so a resource without a module gets neither directory nor
    // extension. The test on base_dir also makes the back() call below valid.
    if (!name.empty() && name[0] != '/' && !base_dir.empty()) {
        std::string full(base_dir);
        if (full.back() != '/') full += '/';
        full += name;
        name = std::move(full);
    }
    if (!name.empty() && extension(name).empty()) {
        if (!file)
            name += ".dll";
        else if (letter == 'B' || letter == 'P')
            name += ".bmp";
        else if (letter == 'C')
            name += ".cur";
        else if (letter == 'I')
            name += ".ico";
    }
    uint16_t kind = file ? ImageSource::kFile : 0;
    if (file) {
        // The extension alone decides a file's kind, in any letter case; the letter only chooses
        // between picture and bitmap for ".bmp". The name keeps its own case. A name still without
        // an extension ends in the refusal below.
        std::string ext = upper(extension(name));
        if (ext == ".BMP")
            kind |= letter == 'P' ? ImageSource::kPicture : ImageSource::kBitmap;
        else if (ext == ".CUR")
            kind |= ImageSource::kCursor;
        else if (ext == ".ICO")
            kind |= ImageSource::kIcon;
        else if (ext == ".EXE" || ext == ".DLL")
            kind |= ImageSource::kInModule | ImageSource::kIcon;
        else if (ext == ".MTF")
            kind |= ImageSource::kMetafile;
        else
            return status::bad_value;
    }
    uint16_t index = ImageSource::kNoIndex;
    if (file) {
        // For a file the index is optional, must come last and is taken only for cursors and
        // icons: "F,a.ico,2" passes, "F,a.bmp,2" does not.
        if (it.next()) {
            uint16_t k = kind & ImageSource::kKindMask;
            if (k != ImageSource::kCursor && k != ImageSource::kIcon) return status::bad_value;
            if (!parse_ushort(it.piece(), index) || it.more()) return status::bad_value;
        }
    } else {
        // For a resource the index is required and the type letter after it optional, so "R,res"
        // is refused.
        if (!it.next() || !parse_ushort(it.piece(), index)) return status::bad_value;
        char type = letter;
        if (it.next()) {
            if (it.piece().size() != 1 || it.more()) return status::bad_value;
            type = it.piece()[0];
            if (type != 'B' && type != 'C' && type != 'I' && type != 'P') return status::bad_value;
        }
        switch (type) {
        case 'B': kind |= ImageSource::kBitmap; break;
        case 'C': kind |= ImageSource::kCursor; break;
        case 'I': kind |= ImageSource::kIcon; break;
        case 'P': kind |= ImageSource::kPicture; break;
        // Reached when no type piece is given and the caller's letter is none of the four.
        default: return status::bad_value;
        }
    }
    // Written only after all checks, so a refused text leaves out unchanged.
    out.kind = kind;
    out.index = index;
    out.name = std::move(name);
    return status::ok;
}

std::string format_image_source(const ImageSource& v) {
    bool file = (v.kind & ImageSource::kFile) != 0;
    std::string s = file ? "F," : "R,";
    s += v.name;
    // A missing index drops its comma too, giving "F,/a/b.bmp" for a plain file.
    if (v.index != ImageSource::kNoIndex) {
        s += ',';
        append_int(s, v.index);
    }
    if (!file) {
        s += ',';
        switch (v.image_kind()) {
        case ImageSource::kBitmap: s += 'B'; break;
        case ImageSource::kCursor: s += 'C'; break;
        case ImageSource::kIcon: s += 'I'; break;
        case ImageSource::kMetafile: s += 'M'; break;
        default: s += 'P'; break;
        }
    }
    return s;
}

// Names are compared byte for byte, so two paths that differ only in case are different sources.
bool equal_image_source(const ImageSource& a, const ImageSource& b) {
    return a.kind == b.kind && a.index == b.index && a.name == b.name;
}

ImageSource default_window_icon() {
    return ImageSource{uint16_t(ImageSource::kStock | 1024 | ImageSource::kIcon), ImageSource::kNoIndex, {}};
}

// No stock table is passed, so only the "F" and "R" forms are accepted. A source of another kind
// puts the default window icon into out.
status parse_icon(std::string_view t, std::string_view base_dir, ImageSource& out) {
    return parse_stock_or(t, base_dir, 'I', ImageSource::kIcon, {}, out, true, default_window_icon());
}

status parse_pointer(std::string_view t, std::string_view base_dir, ImageSource& out) {
    return parse_stock_or(t, base_dir, 'C', ImageSource::kCursor, kPointers, out, true, reset_image_source());
}

status parse_marker(std::string_view t, std::string_view base_dir, ImageSource& out) {
    return parse_stock_or(t, base_dir, 'B', ImageSource::kBitmap, kMarkers, out, true, reset_image_source());
}

// Unlike the three parsers above, a wrong kind leaves out as it was; the last argument is then not
// used.
status parse_message_icon(std::string_view t, std::string_view base_dir, ImageSource& out) {
    return parse_stock_or(t, base_dir, 'I', ImageSource::kIcon, kMessageIcons, out, false, {});
}

std::string format_image(const ImageSource& v) {
    // Must come before the general form: stock pointers carry the file bit and would otherwise be
    // written as "F," with no name.
    if (v.is_stock()) {
        std::string_view s = stock_text(kPointers, v.kind);
        if (s.empty()) s = stock_text(kMarkers, v.kind);
        if (s.empty()) s = stock_text(kMessageIcons, v.kind);
        return std::string(s);
    }
    if (image_source_empty(v)) return {};
    return format_image_source(v);
}

// ---- ZIMAGE ---------------------------------------------------------------------------------

status parse_image_placement(std::string_view t, ImagePlacement& out) {
    PieceIter it(t);
    ImagePlacement v;
    if (it.piece() == "FULL")
        v.bits = ImagePlacement::kFull;
    else if (it.piece() != "FACE")
        return status::bad_value;
    if (it.next()) {
        std::string_view a = it.piece();
        uint16_t align;
        if (a.empty())
            align = ImagePlacement::none;
        else if (a == "STRETCH")
            align = ImagePlacement::stretch;
        else if (a == "LEFT")
            align = ImagePlacement::left;
        else if (a == "RIGHT")
            align = ImagePlacement::right;
        else if (a == "MIDDLE")
            align = ImagePlacement::middle;
        else
            return status::bad_value;
        // FULL goes only with no alignment or STRETCH: "FULL,STRETCH" passes, "FULL,LEFT" is
        // refused.
        if ((v.bits & ImagePlacement::kFull) && align != ImagePlacement::none &&
            align != ImagePlacement::stretch)
            return status::bad_value;
        v.bits |= align;
        if (it.next()) {
            uint16_t n;
            // The upper bound makes the cast to uint8_t exact. Without a third piece the count
            // keeps the default of ImagePlacement.
            if (!parse_ushort(it.piece(), n) || n < 1 || n > 255 || it.more()) return status::bad_value;
            v.count = uint8_t(n);
        }
    }
    out = v;
    return status::ok;
}

std::string format_image_placement(const ImagePlacement& v) {
    std::string s = (v.bits & ImagePlacement::kFull) ? "FULL," : "FACE,";
    // The low four bits hold the alignment. With none set the piece is empty, as in "FACE,,3",
    // which the parser reads back.
    switch (v.bits & 15) {
    case ImagePlacement::stretch: s += "STRETCH"; break;
    case ImagePlacement::left: s += "LEFT"; break;
    case ImagePlacement::right: s += "RIGHT"; break;
    case ImagePlacement::middle: s += "MIDDLE"; break;
    default: break;
    }
    s += ',';
    append_int(s, v.count);
    return s;
}

// ---- DRAWTYPE -------------------------------------------------------------------------------

status parse_draw_type(std::string_view t, DrawType& out) {
    if (t == "MDRAW") {
        out.kind = 0;
        // Clears the name so that none from an earlier ZBITMAP stays behind.
        out.file.clear();
        return status::ok;
    }
    PieceIter it(t);
    // The file name is required: "ZBITMAP" and "ZBITMAP," are both refused, with out unchanged.
    if (it.piece() != "ZBITMAP" || !it.next() || it.piece().empty()) return status::bad_value;
    out.kind = 1;
    out.file.assign(it.piece());
    return status::ok;
}

std::string format_draw_type(const DrawType& v) {
    if (v.kind == 0) return "MDRAW";
    std::string s = "ZBITMAP,";
    s += v.file;
    return s;
}

}  // namespace zvk::mw
