// Reading and playing metafiles.  All numbers are little-endian; a
// record is its size in 16-bit words (32-bit, the six bytes of size and
// function included), its function (16-bit) and its parameters, 16-bit
// words.  Points are given y before x.
#include "platform/ui/metafile.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zvk::ui {

namespace {

// Record functions.
enum : std::uint16_t {
    kEof = 0x0000,
    kSaveDc = 0x001E,
    kRealizePalette = 0x0035,
    kCreatePalette = 0x00F7,
    kSetBkMode = 0x0102,
    kSetMapMode = 0x0103,
    kSetRop2 = 0x0104,
    kSetPolyFillMode = 0x0106,
    kRestoreDc = 0x0127,
    kSelectObject = 0x012D,
    kSetTextAlign = 0x012E,
    kDibCreatePatternBrush = 0x0142,
    kDeleteObject = 0x01F0,
    kCreatePatternBrush = 0x01F9,
    kSetBkColor = 0x0201,
    kSetTextColor = 0x0209,
    kSetWindowOrg = 0x020B,
    kSetWindowExt = 0x020C,
    kSetViewportOrg = 0x020D,
    kSetViewportExt = 0x020E,
    kOffsetWindowOrg = 0x020F,
    kLineTo = 0x0213,
    kMoveTo = 0x0214,
    kSelectPalette = 0x0234,
    kCreatePenIndirect = 0x02FA,
    kCreateFontIndirect = 0x02FB,
    kCreateBrushIndirect = 0x02FC,
    kPolygon = 0x0324,
    kPolyline = 0x0325,
    kExcludeClipRect = 0x0415,
    kIntersectClipRect = 0x0416,
    kEllipse = 0x0418,
    kRectangle = 0x041B,
    kSetPixel = 0x041F,
    kTextOut = 0x0521,
    kPolyPolygon = 0x0538,
    kRoundRect = 0x061C,
    kCreateRegion = 0x06FF,
    kArc = 0x0817,
    kPie = 0x081A,
    kChord = 0x0830,
    kDibBitBlt = 0x0940,
    kExtTextOut = 0x0A32,
    kDibStretchBlt = 0x0B41,
    kStretchDib = 0x0F43,
};

// u32 reads little-endian, so a file with this key starts with the bytes D7 CD C6 9A.
constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7u;
// The one raster operation that dib draws; a bitmap record with another one is skipped.
constexpr std::uint32_t kSrcCopy = 0x00CC0020u;

// Reads without a range check: the caller must know that at + 1 lies inside b. The bytes 34 12
// give 0x1234.
std::uint16_t u16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint16_t(b[at] | (b[at + 1] << 8));
}
std::uint32_t u32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint32_t(u16(b, at)) | (std::uint32_t(u16(b, at + 2)) << 16);
}

// Must name the same functions for which Player::record calls create. Objects are numbered by the
// lowest free slot, so a function missing on one side would shift the numbers that later select
// and delete records use.
bool creates_object(std::uint16_t f) {
    return f == kCreatePalette || f == kDibCreatePatternBrush || f == kCreatePatternBrush ||
           f == kCreatePenIndirect || f == kCreateFontIndirect || f == kCreateBrushIndirect || f == kCreateRegion;
}

// The parameters of one record, read with their count checked.
struct Params {
    // Borrowed, not owned: the byte vector must outlive the Params.
    const std::vector<std::uint8_t>* b;
    // at is a byte offset into the vector, while count is in 16-bit words.
    std::size_t at, count;
    // Signed reading, for coordinates and counts: the word 0xFFFF gives -1. An index past the
    // record gives 0 instead of reading the next record.
    int operator[](std::size_t i) const { return i < count ? std::int16_t(u16(*b, at + 2 * i)) : 0; }
    // Unsigned reading of the same word, for object numbers and flag bits, where a set top bit
    // must not turn into a minus sign.
    unsigned word(std::size_t i) const { return i < count ? u16(*b, at + 2 * i) : 0; }
    // Two words, low word first. Raster operations are read through it as well as colours.
    std::uint32_t colour(std::size_t i) const { return word(i) | (std::uint32_t(word(i + 1)) << 16); }
    // Here i counts bytes, so the limit is twice the word count.
    std::uint8_t byte(std::size_t i) const { return i < 2 * count ? (*b)[at + i] : 0; }
};

// Whether a record's parameters hold what its function reads: the fixed
// words, and the points, strings and counts it names.
bool params_sound(std::uint16_t f, const Params& p) {
    // The reader runs this on each record before keeping it. Params answers 0 past its end, but
    // text and face names are read straight from the bytes, so the player relies on their lengths
    // having been checked here.
    const std::size_t n = p.count;
    switch (f) {
    case kRestoreDc:
    case kSetBkMode:
    case kSetMapMode:
    case kSetRop2:
    case kSetPolyFillMode:
    case kSelectObject:
    case kSetTextAlign:
    case kDeleteObject:
    case kSelectPalette: return n >= 1;
    case kSetBkColor:
    case kSetTextColor:
    case kSetWindowOrg:
    case kSetWindowExt:
    case kSetViewportOrg:
    case kSetViewportExt:
    case kOffsetWindowOrg:
    case kLineTo:
    case kMoveTo: return n >= 2;
    case kExcludeClipRect:
    case kIntersectClipRect:
    case kEllipse:
    case kRectangle:
    case kSetPixel: return n >= 4;
    case kCreateBrushIndirect: return n >= 4;
    // Style, width, a word the player doesn't use, then the colour in words 3 and 4.
    case kCreatePenIndirect: return n >= 5;
    // Nine words are the 18 bytes before the face name; the player subtracts 18 from the byte
    // count, which would wrap round for a shorter record.
    case kCreateFontIndirect: return n >= 9;
    case kRoundRect: return n >= 6;
    case kArc:
    case kPie:
    case kChord: return n >= 8;
    case kPolygon:
    case kPolyline: {
        // One count word, then two words a point: a triangle needs 1 + 2 * 3 = 7 words.
        const int points = p[0];
        return points >= 0 && std::size_t(1 + 2 * points) <= n;
    }
    case kPolyPolygon: {
        const int polys = p[0];
        // The table of counts must itself fit before the loop reads it.
        if (polys < 0 || std::size_t(1 + polys) > n) return false;
        std::size_t total = 0;
        for (int i = 0; i < polys; ++i) {
            // A negative count has to be refused before the cast, which would turn it into a huge
            // unsigned number.
            if (p[1 + i] < 0) return false;
            total += std::size_t(p[1 + i]);
        }
        // The number of polygons, one count for each, then the points of all of them: polygons of
        // 3 and 4 points need 1 + 2 + 14 = 17 words.
        return 1 + std::size_t(polys) + 2 * total <= n;
    }
    case kTextOut: {
        const int chars = p[0];
        // The string is padded to whole words and followed by y and x: 5 characters need 1 + 3 + 2
        // = 6 words.
        return chars >= 0 && 1 + (std::size_t(chars) + 1) / 2 + 2 <= n;
    }
    case kExtTextOut: {
        if (n < 4) return false;
        const int chars = p[2];
        // Either of the option bits 2 and 4 means that four words of rectangle stand before the
        // string.
        const std::size_t rect = (p.word(3) & 6) != 0 ? 4 : 0;
        // With a rectangle, 5 characters need 4 + 4 + 3 = 11 words.
        return chars >= 0 && 4 + rect + (std::size_t(chars) + 1) / 2 <= n;
    }
    case kStretchDib: return n >= 11;
    case kDibStretchBlt: return n >= 10;
    case kDibBitBlt: return n >= 8;
    // Functions not listed are kept as records; the player reads them through the checked Params
    // or ignores them.
    default: return true;
    }
}

}  // namespace

// Checks the whole stream and lists its records without drawing. The bytes are taken by value and
// end up inside the result. On failure *out is left empty and *error tells why; on success *error
// is set to none.
bool read_metafile(std::vector<std::uint8_t> bytes, Metafile* out, ImageError* error) {
    *out = Metafile{};
    auto fail = [&](ImageError e) {
        *error = e;
        return false;
    };
    const std::size_t size = bytes.size();
    std::size_t at = 0;
    Metafile mf;
    // The size is tested first because u32 doesn't check it.
    if (size >= 4 && u32(bytes, 0) == kPlaceableKey) {
        // The placeable header takes 22 bytes, and the standard header follows it.
        if (size < 22) return fail(ImageError::truncated);
        mf.placeable = true;
        mf.bounds = Rect{std::int16_t(u16(bytes, 6)), std::int16_t(u16(bytes, 8)), std::int16_t(u16(bytes, 10)),
                         std::int16_t(u16(bytes, 12))};
        mf.units_per_inch = u16(bytes, 14);
        // Both values divide later: the units in metafile_natural_size, the extents, as the
        // starting window, in the player's scales. Only zero is refused; bounds that run backwards
        // are a mirrored picture.
        if (mf.units_per_inch == 0 || mf.bounds.width() == 0 || mf.bounds.height() == 0)
            return fail(ImageError::malformed);
        at = 22;
    }
    // The standard header: type (1 in memory, 2 on disk), header size 9
    // words, version, size in words, object count, largest record, 0.
    if (size - at < 18) return fail(size == at ? ImageError::malformed : ImageError::truncated);
    const unsigned type = u16(bytes, at), header_words = u16(bytes, at + 2), version = u16(bytes, at + 4);
    if ((type != 1 && type != 2) || header_words != 9 || (version != 0x0100 && version != 0x0300))
        return fail(ImageError::malformed);
    // Kept in 64 bits so that doubling it to bytes can't wrap.
    const std::uint64_t words = u32(bytes, at + 6);
    mf.objects = u16(bytes, at + 10);
    // The least a metafile can hold is the 9-word header and a 3-word end record.
    if (words < 9 + 3) return fail(ImageError::malformed);
    if (words * 2 > size - at) return fail(ImageError::truncated);
    // Records are read up to the size the header gives; bytes after it are ignored.
    const std::size_t end = at + std::size_t(words) * 2;
    at += 18;
    // The records up to the end record, each inside the size the header
    // gave, with the object table followed as the records fill and empty
    // it.
    std::vector<bool> used(mf.objects, false);
    bool ended = false;
    bool has_org = false, has_ext = false;
    Point org, ext;
    while (at < end) {
        // Size and function take six bytes, and both are read next.
        if (end - at < 6) return fail(ImageError::truncated);
        const std::uint64_t record_words = u32(bytes, at);
        const std::uint16_t function = u16(bytes, at + 4);
        // A record shorter than its own size and function would make the parameter count below
        // wrap, and one of size 0 would never move the loop on.
        if (record_words < 3) return fail(ImageError::malformed);
        if (record_words * 2 > end - at) return fail(ImageError::truncated);
        if (function == kEof) {
            ended = true;
            break;
        }
        // Records keep offsets into the bytes, not pointers, so they stay valid when the bytes are
        // moved into the result.
        const Metafile::Record r{function, at + 6, std::size_t(record_words) - 3};
        const Params p{&bytes, r.params, r.count};
        if (!params_sound(function, p)) return fail(ImageError::malformed);
        if (creates_object(function)) {
            // The lowest free slot, as Player::create picks it, so both passes give an object the
            // same number.
            auto free_slot = std::find(used.begin(), used.end(), false);
            // More live objects than the header announced.
            if (free_slot == used.end()) return fail(ImageError::malformed);
            *free_slot = true;
        } else if (function == kSelectObject || function == kDeleteObject || function == kSelectPalette) {
            // Only the range is checked. A number whose slot is empty passes, and selecting it
            // later changes nothing.
            const unsigned index = p.word(0);
            if (index >= mf.objects) return fail(ImageError::malformed);
            // The slot can be taken again: with 0, 1 and 2 in use, deleting 1 gives the next
            // object number 1.
            if (function == kDeleteObject) used[index] = false;
        } else if (function == kSetWindowOrg && !has_org) {
            // Only the first window origin and the first usable extent make the frame; later ones
            // are left to the player as the picture's own changes.
            has_org = true;
            org = Point{p[1], p[0]};
        } else if (function == kSetWindowExt && !has_ext && p[0] != 0 && p[1] != 0) {
            has_ext = true;
            ext = Point{p[1], p[0]};
        }
        mf.records.push_back(r);
        at += std::size_t(record_words) * 2;
    }
    // The declared size ran out before an end record came.
    if (!ended) return fail(ImageError::truncated);
    // The bounds of a placeable header win over a window set by the records.
    if (mf.placeable) {
        mf.has_frame = true;
        mf.frame = mf.bounds;
    } else if (has_ext) {
        mf.has_frame = true;
        // Origin (10, 20) with extent (100, 50) gives the frame 10, 20, 110, 70. A negative extent
        // gives a frame that runs backwards, which keeps the mirroring.
        mf.frame = Rect{org.x, org.y, org.x + ext.x, org.y + ext.y};
    }
    mf.bytes = std::move(bytes);
    *out = std::move(mf);
    *error = ImageError::none;
    return true;
}

// A file that can't be read gives ImageError::missing, apart from the errors of a file that was
// read but is no sound metafile.
bool read_metafile_file(const std::string& path, Metafile* out, ImageError* error) {
    std::vector<std::uint8_t> bytes;
    if (!read_file_bytes(path, &bytes)) {
        *out = Metafile{};
        *error = ImageError::missing;
        return false;
    }
    return read_metafile(std::move(bytes), out, error);
}

// The size in pixels at the given resolution, or 0 by 0 when the picture has no frame. Mirrored
// frames count with their absolute size.
Size metafile_natural_size(const Metafile& mf, int dpi_x, int dpi_y) {
    if (!mf.has_frame) return Size{0, 0};
    const std::int64_t w = std::abs(std::int64_t(mf.frame.width())), h = std::abs(std::int64_t(mf.frame.height()));
    // Without a placeable header no physical unit is known, so one logical unit counts as one
    // pixel.
    if (!mf.placeable) return Size{std::int32_t(w), std::int32_t(h)};
    // Units to inches to pixels: 2880 units at 1440 to the inch and 96 dpi give 192 pixels. The
    // product is formed in 64 bits before dividing.
    return Size{std::int32_t(w * dpi_x / mf.units_per_inch), std::int32_t(h * dpi_y / mf.units_per_inch)};
}

namespace {

struct PenObj {
    int style = 0;  // 5: none
    // Width 0 still draws, as one pixel; style 5 is what turns the pen off.
    int width = 0;  // logical
    Colour colour;
};
struct BrushObj {
    int style = 0;  // 0 solid, 1 none, 2 hatched; others drawn as none
    int hatch = 0;
    Colour colour{255, 255, 255};
};
struct FontObj {
    int height = 0;  // logical; 0 the default size
    FontSpec spec;
};
struct Object {
    // kOther marks palettes, pattern brushes and regions: they hold a slot so that the numbers of
    // later objects stay right, but selecting one changes nothing.
    enum Kind { kNone, kPen, kBrush, kFont, kOther } kind = kNone;
    PenObj pen;
    BrushObj brush;
    FontObj font;
};

// What a save record copies and a restore record brings back. The selected pen, brush and font are
// copies, so deleting an object from the table doesn't disturb the one in use.
struct State {
    PenObj pen;
    BrushObj brush;
    FontObj font;
    Colour text{0, 0, 0};
    Colour back{255, 255, 255};
    bool opaque = true;
    // Bit 1: draw from the current position. Bits 2 and 4: right or centre. Bits 8 and 16: bottom
    // or baseline.
    unsigned align = 0;
    bool winding = false;
    // 7 draws by XOR and 11 draws nothing; the other values are drawn as a plain copy.
    int rop2 = 13;  // copy
    // The extent is a divisor in sx and sy, so neither part may become zero; it starts at 1, and
    // records that would set a zero are ignored.
    Point window_org, window_ext{1, 1};
    // A viewport the picture sets: pixels from the destination's corner
    // at the natural size (scaled with the picture when stretched).
    bool has_viewport_org = false, has_viewport_ext = false;
    Point viewport_org, viewport_ext;
    // Fractions are kept because text moves the position by its pixel width divided by the scale.
    double pos_x = 0, pos_y = 0;  // the current position, logical
    // In canvas pixels, already mapped. After a change apply_clip has to hand it to the canvas.
    Rect clip;
};

Colour colour_of(std::uint32_t ref) {
    // The lowest byte is the first channel and the top byte is dropped.
    return Colour{std::uint8_t(ref), std::uint8_t(ref >> 8), std::uint8_t(ref >> 16)};
}

// Text of the picture's single-byte character set as UTF-8.
std::string latin1_to_utf8(const std::uint8_t* s, std::size_t n) {
    std::string out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t c = s[i];
        // Strings in fixed fields may end early, so a zero byte ends the text before n.
        if (c == 0) break;
        if (c < 0x80) {
            out += char(c);
        } else {
            // Codes from 0x80 up take two bytes: 0xE9 becomes C3 A9.
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// A mapped point in pixels, not yet rounded, so that fills and arcs keep their exact edges.
struct DPoint {
    double x, y;
};

// Plays the records in order over one drawing state. The constructor sets up scale, window and
// clip; each record then changes the state or the object table, or maps its coordinates and draws
// on the canvas. It keeps references, so canvas and metafile must outlive it.
class Player {
  public:
    Player(Canvas& canvas, const Metafile& mf, const Rect& target, const Rect& clip, int dpi_x, int dpi_y)
        : c_(canvas), mf_(mf), target_(target), dpi_y_(dpi_y), objects_(mf.objects) {
        // The stretch: destination pixels per pixel of the natural size.
        const Size natural = metafile_natural_size(mf, dpi_x, dpi_y);
        // A picture without a natural size keeps the factors at 1. A natural width of 200 shown
        // 300 wide gives 1.5.
        if (natural.cx > 0 && natural.cy > 0) {
            kx_ = double(target.width()) / natural.cx;
            ky_ = double(target.height()) / natural.cy;
        }
        // Starting with the frame as the window makes a picture that never sets one fill the
        // target.
        if (mf.has_frame) {
            s_.window_org = Point{mf.frame.left, mf.frame.top};
            s_.window_ext = Point{mf.frame.width(), mf.frame.height()};
        }
        s_.clip = clip;
        apply_clip();
    }

    void play() {
        for (const Metafile::Record& r : mf_.records) record(r.function, Params{&mf_.bytes, r.params, r.count});
    }

  private:
    // Logical units to pixels.
    double sx() const {
        // A viewport extent is in pixels of the natural size, hence the stretch factor. The result
        // is negative when just one of the two extents is, which mirrors the picture.
        if (s_.has_viewport_ext) return s_.viewport_ext.x * kx_ / s_.window_ext.x;
        // Otherwise the window spans the target: 300 pixels for an extent of 100 gives 3 pixels a
        // unit. Without a frame a unit is a pixel.
        return mf_.has_frame ? double(target_.width()) / s_.window_ext.x : 1.0;
    }
    double sy() const {
        if (s_.has_viewport_ext) return s_.viewport_ext.y * ky_ / s_.window_ext.y;
        return mf_.has_frame ? double(target_.height()) / s_.window_ext.y : 1.0;
    }
    DPoint map(double x, double y) const {
        const double ox = target_.left + (s_.has_viewport_org ? s_.viewport_org.x * kx_ : 0.0);
        const double oy = target_.top + (s_.has_viewport_org ? s_.viewport_org.y * ky_ : 0.0);
        // With the target's left at 50, window origin 10 and scale 3, x = 20 lands at 50 + 10 * 3
        // = 80.
        return DPoint{ox + (x - s_.window_org.x) * sx(), oy + (y - s_.window_org.y) * sy()};
    }
    Point map_point(double x, double y) const {
        const DPoint d = map(x, y);
        // Limited to a million either way before rounding, so that the cast to int can't overflow.
        return Point{int(std::lround(std::clamp(d.x, -1e6, 1e6))), int(std::lround(std::clamp(d.y, -1e6, 1e6)))};
    }
    // A box given left, top, right, bottom, as pixels with right and bottom
    // exclusive whichever way the mapping turns.
    Rect map_box(int l, int t, int r, int b) const {
        // A negative scale swaps the corners, so the smaller and larger values are picked
        // afterwards.
        const Point a = map_point(l, t), z = map_point(r, b);
        return Rect{std::min(a.x, z.x), std::min(a.y, z.y), std::max(a.x, z.x), std::max(a.y, z.y)};
    }
    void apply_clip() { c_.set_clip(&s_.clip); }

    ShapeStyle style(bool filled) const {
        ShapeStyle st;
        st.pen = s_.pen.colour;
        // Width 0 tells polygons and the canvas's shapes to leave out the outline; pen_pixels
        // never gives less than 1.
        st.pen_width = s_.pen.style == 5 ? 0 : pen_pixels();
        st.brush = ShapeStyle::kNoBrush;
        if (filled && s_.brush.style == 0) {
            st.brush = ShapeStyle::kSolidBrush;
        } else if (filled && s_.brush.style == 2 && s_.brush.hatch >= 0 && s_.brush.hatch <= 5) {
            // Hatch numbers 0 to 5 are passed on as the brush itself. With background mode
            // transparent only the hatch lines are drawn.
            st.brush = s_.brush.hatch;
            st.hatch_opaque = s_.opaque;
            st.hatch_back = s_.back;
        }
        st.fill = s_.brush.colour;
        st.xor_mode = s_.rop2 == 7;
        return st;
    }
    int pen_pixels() const {
        const double w = std::abs(s_.pen.width * sx());
        // The horizontal scale serves for both directions: width 10 at 0.25 pixels a unit is 2.5,
        // rounded to 3.
        return std::clamp(int(std::lround(w)), 1, 1000);
    }
    bool drawing() const { return s_.rop2 != 11; }  // R2_NOP draws nothing

    void shape(ShapeKind kind, const Rect& box, Point from = {}, Point to = {}) {
        if (!drawing()) return;
        ShapeGeometry g;
        g.kind = kind;
        g.box = box;
        g.from = from;
        g.to = to;
        // A mirrored mapping turns the direction of arcs round.
        if ((kind == ShapeKind::arc || kind == ShapeKind::pie) && (sx() < 0) != (sy() < 0)) std::swap(g.from, g.to);
        // An arc is an open line; the other shapes are filled with the brush.
        c_.shape(g, style(kind != ShapeKind::arc));
    }
    void line_px(Point a, Point b) {
        if (!drawing() || s_.pen.style == 5) return;
        ShapeGeometry g;
        g.kind = ShapeKind::line;
        g.from = a;
        g.to = b;
        c_.shape(g, style(false));
    }

    // Polygons filled by scan lines through pixel centres (even-odd or
    // nonzero), then outlined with the pen.
    void polygons(const std::vector<std::vector<DPoint>>& polys, bool fill, bool close) {
        if (!drawing()) return;
        const ShapeStyle st = style(fill);
        // The fill comes first so that the outline lies on top of it.
        if (fill && st.brush != ShapeStyle::kNoBrush) fill_polygons(polys, st);
        if (st.pen_width == 0) return;
        for (const std::vector<DPoint>& poly : polys) {
            const std::size_t n = poly.size();
            // A closed polygon of 4 points draws 4 edges, the last back to the first point; an
            // open one draws 3. No points means no pass, so the remainder by n is never taken with
            // n = 0.
            for (std::size_t i = 0; i + 1 < n + (close ? 1 : 0); ++i) {
                const DPoint a = poly[i], b = poly[(i + 1) % n];
                line_px(Point{int(std::lround(a.x)), int(std::lround(a.y))},
                        Point{int(std::lround(b.x)), int(std::lround(b.y))});
            }
        }
    }
    void fill_polygons(const std::vector<std::vector<DPoint>>& polys, const ShapeStyle& st) {
        // With no points at all these starting values leave top below bottom, and the row loop
        // doesn't run.
        double top = 1e9, bottom = -1e9;
        for (const auto& poly : polys)
            for (const DPoint& p : poly) {
                top = std::min(top, p.y);
                bottom = std::max(bottom, p.y);
            }
        const Rect& clip = s_.clip;
        // Rows outside the clip are never visited, so a huge polygon costs no more than the
        // visible part.
        const int y0 = std::max(int(std::floor(std::max(top, -1e6))), clip.top);
        const int y1 = std::min(int(std::ceil(std::min(bottom, 1e6))), clip.bottom);
        // Where the edges cross the row: x, and +1 for an edge going down or -1 for one going up.
        std::vector<std::pair<double, int>> cross;
        for (int y = y0; y < y1; ++y) {
            const double yc = y + 0.5;
            cross.clear();
            for (const auto& poly : polys) {
                const std::size_t n = poly.size();
                for (std::size_t i = 0; i < n; ++i) {
                    const DPoint a = poly[i], b = poly[(i + 1) % n];
                    // A level edge never crosses a row's centre line, and would divide by zero
                    // below.
                    if (a.y == b.y) continue;
                    const bool down = a.y < b.y;
                    const double lo = down ? a.y : b.y, hi = down ? b.y : a.y;
                    // The upper end belongs to the edge and the lower one doesn't, so a corner
                    // shared by two edges running on downwards counts once.
                    if (yc < lo || yc >= hi) continue;
                    cross.emplace_back(a.x + (yc - a.y) * (b.x - a.x) / (b.y - a.y), down ? 1 : -1);
                }
            }
            std::sort(cross.begin(), cross.end());
            int wind = 0;
            for (std::size_t i = 0; i + 1 < cross.size(); ++i) {
                // For two nested squares drawn the same way round, the inner part has winding 2:
                // filled by the nonzero rule, but a hole by even-odd, where the second crossing
                // makes the count even.
                wind += s_.winding ? cross[i].second : 1;
                const bool inside = s_.winding ? wind != 0 : (wind & 1) != 0;
                if (!inside) continue;
                // The first pixel whose centre is at or right of the crossing: 10.3 gives 10, 10.6
                // gives 11. The right end uses the same rule as an exclusive limit, so
                // neighbouring spans neither overlap nor leave a gap.
                const int xa = std::max(int(std::ceil(std::clamp(cross[i].first, -1e6, 1e6) - 0.5)), clip.left);
                const int xb = std::min(int(std::ceil(std::clamp(cross[i + 1].first, -1e6, 1e6) - 0.5)), clip.right);
                span(xa, xb, y, st);
            }
        }
    }
    void span(int xa, int xb, int y, const ShapeStyle& st) {
        if (xa >= xb) return;
        if (st.brush == ShapeStyle::kSolidBrush) {
            fill_span(Rect{xa, y, xb, y + 1}, st.fill, st.xor_mode);
            return;
        }
        // A hatch: runs of its lines (and of the background when opaque).
        for (int x = xa; x < xb;) {
            // Asked with the pixel's own position, not its distance from the span's start, so the
            // hatch lines join up from row to row.
            const bool here = hatch_covers(st.brush, x, y);
            int e = x + 1;
            while (e < xb && hatch_covers(st.brush, e, y) == here) ++e;
            if (here)
                fill_span(Rect{x, y, e, y + 1}, st.fill, st.xor_mode);
            else if (st.hatch_opaque)
                fill_span(Rect{x, y, e, y + 1}, st.hatch_back, st.xor_mode);
            x = e;
        }
    }
    // A run of pixels in a colour, or XORed with it.
    void fill_span(const Rect& r, Colour colour, bool xor_mode) {
        if (!xor_mode) {
            c_.fill_rect(r, colour);
            return;
        }
        // fill_rect takes no XOR mode, so the run goes through the shape call with the pen turned
        // off.
        ShapeGeometry g;
        g.box = r;
        ShapeStyle st;
        st.pen_width = 0;
        st.brush = ShapeStyle::kSolidBrush;
        st.fill = colour;
        st.xor_mode = true;
        c_.shape(g, st);
    }
    std::vector<DPoint> points(const Params& p, std::size_t first, int count) const {
        std::vector<DPoint> out;
        out.reserve(std::size_t(count));
        // Points in polygon records come x before y, unlike the single coordinates of the other
        // records.
        for (int i = 0; i < count; ++i) out.push_back(map(p[first + 2 * i], p[first + 2 * i + 1]));
        return out;
    }
    // The points of an ellipse's arc from the ray through `from` to the
    // ray through `to` (counter-clockwise on the picture), in pixels.
    std::vector<DPoint> arc_points(const Rect& box, Point from, Point to) const {
        ShapeGeometry g;
        g.box = box;
        g.from = from;
        g.to = to;
        // A mapping mirrored in just one direction reverses the turning sense, so the two ends
        // change places, as in shape.
        if ((sx() < 0) != (sy() < 0)) std::swap(g.from, g.to);
        double start = 0, turn = 0;
        arc_angles(g, &start, &turn);
        const double cx = (box.left + box.right) / 2.0, cy = (box.top + box.bottom) / 2.0;
        const double rx = box.width() / 2.0, ry = box.height() / 2.0;
        std::vector<DPoint> out;
        // About one step for two pixels of arc: half a turn at radius 100 gives 157 steps. The
        // limits keep tiny arcs round and huge ones cheap.
        const int steps = std::clamp(int(turn * std::max(rx, ry) / 2), 8, 720);
        for (int i = 0; i <= steps; ++i) {
            const double a = start + turn * i / steps;
            // The sine is subtracted because pixel rows count downwards.
            out.push_back(DPoint{cx + rx * std::cos(a), cy - ry * std::sin(a)});
        }
        return out;
    }

    void text_at(double x, double y, const std::string& text, const Rect* opaque_box, bool clipped) {
        FontSpec font = s_.font.spec;
        if (s_.font.height != 0) {
            const double px = std::abs(s_.font.height * sy());
            // Pixels to points: 16 pixels at 96 dpi are 12 points. A height of 0 skips this and
            // keeps the default size.
            font.points = std::clamp(int(std::lround(px * 72.0 / std::max(dpi_y_, 1))), 1, 1000);
        }
        if (opaque_box != nullptr) c_.fill_rect(*opaque_box, s_.back);
        const unsigned align = s_.align;
        if ((align & 1) != 0) {  // from the current position, which moves on
            x = s_.pos_x;
            y = s_.pos_y;
        }
        Point at = map_point(x, y);
        const std::int32_t width = c_.text_width(text, font);
        const FontMetrics m = c_.metrics(font);
        if ((align & 6) == 6)
            at.x -= width / 2;
        else if ((align & 6) == 2)
            at.x -= width;
        // The mapped point is the top of the text unless these bits say otherwise: both set put
        // the baseline on it, 8 alone the bottom edge.
        if ((align & 24) == 24)
            at.y -= m.ascent;
        else if ((align & 24) == 8)
            at.y -= m.height;
        if ((align & 1) != 0 && (align & 6) != 6) {
            // The width goes back from pixels to logical units: 120 pixels at scale 3 move the
            // position by 40. Right-aligned text moves it backwards, and centred text leaves it
            // alone.
            const double advance = sx() != 0 ? width / sx() : 0;
            s_.pos_x += (align & 6) == 2 ? -advance : advance;
        }
        Rect saved = s_.clip;
        if (clipped && opaque_box != nullptr) {
            s_.clip = intersect(s_.clip, *opaque_box);
            apply_clip();
        }
        // With a box the background has been painted already, so the text doesn't paint its own.
        c_.text(at, text, font, s_.text, s_.back, s_.opaque && opaque_box == nullptr);
        if (clipped && opaque_box != nullptr) {
            s_.clip = saved;
            apply_clip();
        }
    }
    static Rect intersect(const Rect& a, const Rect& b) {
        Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom)};
        // Rectangles that don't meet give an empty one, not one with a negative size: 0 to 10 and
        // 20 to 30 give 20 to 20.
        if (r.right < r.left) r.right = r.left;
        if (r.bottom < r.top) r.bottom = r.top;
        return r;
    }

    // A bitmap of the record's own (a header, a colour table and the
    // pixels), copied as it is.
    void dib(const Params& p, std::size_t first, int src_x, int src_y, int src_w, int src_h, const Rect& dest,
             std::uint32_t rop) {
        if (rop != kSrcCopy || !drawing()) return;
        // The bitmap starts at word first; the min keeps the subtraction from wrapping when the
        // record is shorter than that.
        const std::size_t at = p.at + 2 * first, avail = 2 * (p.count - std::min(first, p.count));
        const std::vector<std::uint8_t>& b = mf_.bytes;
        if (avail < 12) return;
        // The header's first field is its own size. 12 marks the old form with 16-bit sizes and
        // 3-byte colours; 40 and up the newer one with 4-byte colours.
        const std::uint32_t header = u32(b, at);
        if (header != 12 && (header < 40 || header > avail)) return;
        std::size_t table = 0, entry = 4;
        int height = 0;
        if (header == 12) {
            const unsigned bits = u16(b, at + 10);
            entry = 3;
            table = bits <= 8 ? std::size_t(1) << bits : 0;
            height = std::int16_t(u16(b, at + 6));
        } else {
            if (avail < 40) return;
            const unsigned bits = u16(b, at + 14), compression = u32(b, at + 16), used = u32(b, at + 32);
            // A count given in the header wins; otherwise 4 bits a pixel mean 16 colours, and more
            // than 8 bits mean no table.
            table = used != 0 ? used : bits <= 8 ? std::size_t(1) << bits : 0;
            if (table > 8191) return;
            // With this compression three colour masks of 4 bytes each follow a 40-byte header, so
            // the pixels start that much later.
            if (compression == 3 && header == 40) table += 3;
            height = std::int32_t(u32(b, at + 8));
        }
        // A bitmap file of it for the bitmap reader.
        std::vector<std::uint8_t> file(14 + avail);
        // The file header is 14 bytes: with a 40-byte header and 16 colours the pixels start at 14
        // + 40 + 64 = 118.
        const std::size_t offset = 14 + header + table * entry;
        auto put32 = [&](std::size_t i, std::uint32_t v) {
            for (int k = 0; k < 4; ++k) file[i + k] = std::uint8_t(v >> (8 * k));
        };
        file[0] = 'B';
        file[1] = 'M';
        put32(2, std::uint32_t(14 + avail));
        put32(10, std::uint32_t(offset));
        std::copy_n(b.data() + at, avail, file.data() + 14);
        ImageError e;
        const Image image = read_bitmap(file, nullptr, &e);
        // A bitmap the reader can't take is left out, and the rest of the picture goes on.
        if (image.empty()) return;
        // Source rows count from the bottom in a bottom-up bitmap.
        const int top = height > 0 ? image.height - src_y - src_h : src_y;
        // In a bottom-up bitmap of 100 rows, 20 rows from source row 10 start at image row 100 -
        // 10 - 20 = 70.
        Rect src{src_x, top, src_x + src_w, top + src_h};
        src = intersect(src, Rect{0, 0, image.width, image.height});
        if (src.width() <= 0 || src.height() <= 0 || dest.width() <= 0 || dest.height() <= 0) return;
        c_.draw_image(dest, image, src, false);
    }

    void select(unsigned index) {
        if (index >= objects_.size()) return;
        const Object& o = objects_[index];
        switch (o.kind) {
        case Object::kPen: s_.pen = o.pen; break;
        case Object::kBrush: s_.brush = o.brush; break;
        case Object::kFont: s_.font = o.font; break;
        default: break;
        }
    }
    void create(const Object& o) {
        // With no empty slot the object is dropped; read_metafile has already refused records that
        // would need one.
        for (Object& slot : objects_)
            if (slot.kind == Object::kNone) {
                slot = o;
                return;
            }
    }

    void record(std::uint16_t f, const Params& p) {
        switch (f) {
        case kSaveDc:
            // The limit keeps a picture that saves over and over from using up memory.
            if (saved_.size() < 4096) saved_.push_back(s_);
            break;
        case kRestoreDc: {
            // With three states saved, -1 brings back the last and keeps two, while 1 brings back
            // the first and keeps none. A number that names no saved state leaves everything as it
            // is.
            const int n = p[0];
            // Negative: that many states back; positive: the state saved n-th.
            const std::size_t keep = n < 0 ? (std::size_t(-n) <= saved_.size() ? saved_.size() + n : saved_.size())
                                     : n > 0 && std::size_t(n) <= saved_.size() ? std::size_t(n - 1)
                                                                                 : saved_.size();
            if (keep < saved_.size()) {
                s_ = saved_[keep];
                saved_.resize(keep);
                // The canvas still has the clip of the state just left.
                apply_clip();
            }
            break;
        }
        case kSetBkMode: s_.opaque = p[0] == 2; break;
        case kSetRop2: s_.rop2 = p[0]; break;
        case kSetPolyFillMode: s_.winding = p[0] == 2; break;
        case kSetTextAlign: s_.align = p.word(0); break;
        case kSetBkColor: s_.back = colour_of(p.colour(0)); break;
        case kSetTextColor: s_.text = colour_of(p.colour(0)); break;
        case kSetWindowOrg: s_.window_org = Point{p[1], p[0]}; break;
        case kOffsetWindowOrg: s_.window_org = Point{s_.window_org.x + p[1], s_.window_org.y + p[0]}; break;
        case kSetWindowExt:
            if (p[0] != 0 && p[1] != 0) s_.window_ext = Point{p[1], p[0]};
            break;
        case kSetViewportOrg:
            s_.has_viewport_org = true;
            s_.viewport_org = Point{p[1], p[0]};
            break;
        case kSetViewportExt:
            if (p[0] != 0 && p[1] != 0) {
                s_.has_viewport_ext = true;
                s_.viewport_ext = Point{p[1], p[0]};
            }
            break;
        case kSelectObject: select(p.word(0)); break;
        case kDeleteObject:
            // Emptying the slot frees its number for the next object created.
            if (p.word(0) < objects_.size()) objects_[p.word(0)] = Object{};
            break;
        case kCreatePenIndirect: {
            Object o;
            o.kind = Object::kPen;
            o.pen.style = p[0] & 0xF;
            // Word 2 is passed over; the colour starts at word 3.
            o.pen.width = std::abs(p[1]);
            o.pen.colour = colour_of(p.colour(3));
            create(o);
            break;
        }
        case kCreateBrushIndirect: {
            Object o;
            o.kind = Object::kBrush;
            o.brush.style = p[0];
            o.brush.colour = colour_of(p.colour(1));
            o.brush.hatch = p[3];
            create(o);
            break;
        }
        case kCreateFontIndirect: {
            Object o;
            o.kind = Object::kFont;
            o.font.height = p[0];
            o.font.spec.bold = p[4] >= 600;
            // The style flags are single bytes after the five words of sizes and weight, so they
            // are read by byte offset.
            o.font.spec.italic = p.byte(10) != 0;
            o.font.spec.underline = p.byte(11) != 0;
            o.font.spec.strikeout = p.byte(12) != 0;
            // The face name begins at byte 18 and takes at most 32 bytes; a shorter record ends it
            // sooner.
            const std::size_t face_bytes = std::min<std::size_t>(2 * p.count - 18, 32);
            o.font.spec.face = latin1_to_utf8(mf_.bytes.data() + p.at + 18, face_bytes);
            create(o);
            break;
        }
        case kCreatePalette:
        case kCreatePatternBrush:
        case kDibCreatePatternBrush:
        case kCreateRegion: {
            Object o;
            o.kind = Object::kOther;
            create(o);
            break;
        }
        case kIntersectClipRect:
            // Boxes are stored bottom, right, top, left, hence the falling indices.
            s_.clip = intersect(s_.clip, map_box(p[3], p[2], p[1], p[0]));
            apply_clip();
            break;
        case kMoveTo:
            s_.pos_x = p[1];
            s_.pos_y = p[0];
            break;
        case kLineTo: {
            const Point a = map_point(s_.pos_x, s_.pos_y), b = map_point(p[1], p[0]);
            line_px(a, b);
            // The position moves even when the pen or the drawing mode draws nothing, so that the
            // next line starts in the right place.
            s_.pos_x = p[1];
            s_.pos_y = p[0];
            break;
        }
        case kRectangle: shape(ShapeKind::rectangle, map_box(p[3], p[2], p[1], p[0])); break;
        case kEllipse: shape(ShapeKind::ellipse, map_box(p[3], p[2], p[1], p[0])); break;
        case kArc:
        case kPie:
        case kChord: {
            const Rect box = map_box(p[7], p[6], p[5], p[4]);
            const Point from = map_point(p[3], p[2]), to = map_point(p[1], p[0]);
            if (f == kChord) {
                // Closing the polygon of arc points draws the straight side of the chord.
                polygons({arc_points(box, from, to)}, true, true);
            } else {
                shape(f == kArc ? ShapeKind::arc : ShapeKind::pie, box, from, to);
            }
            break;
        }
        case kRoundRect: {
            const Rect box = map_box(p[5], p[4], p[3], p[2]);
            // The record gives the full size of the corner ellipse, so half of it is the radius,
            // limited to half the box so that opposite corners can't overlap.
            const double rx = std::min(std::abs(p[1] * sx()) / 2, box.width() / 2.0);
            const double ry = std::min(std::abs(p[0] * sy()) / 2, box.height() / 2.0);
            // The four corners' quarter ellipses, counter-clockwise from the
            // top right.
            std::vector<DPoint> pts;
            // Corner centres in the order top right, top left, bottom left, bottom right, matching
            // the quarter turns q below.
            const double cxs[4] = {box.right - rx, box.left + rx, box.left + rx, box.right - rx};
            const double cys[4] = {box.top + ry, box.top + ry, box.bottom - ry, box.bottom - ry};
            const int steps = std::clamp(int(std::max(rx, ry)), 2, 90);
            for (int q = 0; q < 4; ++q)
                for (int i = 0; i <= steps; ++i) {
                    // Corner q covers the angles from q to q + 1 quarter turns; the straight sides
                    // arise between the last point of one corner and the first of the next.
                    const double a = (q + double(i) / steps) * std::numbers::pi / 2;
                    pts.push_back(DPoint{cxs[q] + rx * std::cos(a), cys[q] - ry * std::sin(a)});
                }
            // Pixel edges, not centres: the outline lies inside the box.
            for (DPoint& d : pts) {
                d.x = std::clamp(d.x, double(box.left), double(box.right));
                d.y = std::clamp(d.y, double(box.top), double(box.bottom));
            }
            polygons({pts}, true, true);
            break;
        }
        case kPolygon: polygons({points(p, 1, p[0])}, true, true); break;
        case kPolyline: polygons({points(p, 1, p[0])}, false, false); break;
        case kPolyPolygon: {
            std::vector<std::vector<DPoint>> polys;
            // The points start after all the counts: for polygons of 3 and 4 points at word 3, and
            // the second polygon's at word 9.
            std::size_t first = 1 + std::size_t(p[0]);
            for (int i = 0; i < p[0]; ++i) {
                polys.push_back(points(p, first, p[1 + i]));
                first += 2 * std::size_t(p[1 + i]);
            }
            polygons(polys, true, true);
            break;
        }
        case kTextOut: {
            // y and x stand after the padded string, so their place depends on its length.
            const std::size_t chars = std::size_t(p[0]), words = (chars + 1) / 2;
            const std::string text = latin1_to_utf8(mf_.bytes.data() + p.at + 2, chars);
            text_at(p[2 + words], p[1 + words], text, nullptr, false);
            break;
        }
        case kExtTextOut: {
            const std::size_t chars = std::size_t(p[2]);
            const unsigned options = p.word(3);
            const bool boxed = (options & 6) != 0;
            const std::size_t text_at_word = boxed ? 8 : 4;
            const std::string text = latin1_to_utf8(mf_.bytes.data() + p.at + 2 * text_at_word, chars);
            if (boxed) {
                // This box is stored left, top, right, bottom, the other way round from the shape
                // records.
                const Rect box = map_box(p[4], p[5], p[6], p[7]);
                // Option bit 2 paints the box in the background colour, bit 4 clips the text to
                // it.
                if ((options & 2) != 0) {
                    text_at(p[1], p[0], text, &box, (options & 4) != 0);
                } else {
                    // Clipped only: the text stays inside the box.
                    const Rect saved = s_.clip;
                    s_.clip = intersect(s_.clip, box);
                    apply_clip();
                    text_at(p[1], p[0], text, nullptr, false);
                    s_.clip = saved;
                    apply_clip();
                }
            } else {
                text_at(p[1], p[0], text, nullptr, false);
            }
            break;
        }
        case kSetPixel: {
            const Point at = map_point(p[3], p[2]);
            if (drawing()) c_.fill_rect(Rect{at.x, at.y, at.x + 1, at.y + 1}, colour_of(p.colour(0)));
            break;
        }
        case kStretchDib: {
            const std::uint32_t rop = p.colour(0);
            // Source and destination sizes are stored height before width; the bitmap begins at
            // word 11.
            dib(p, 11, p[6], p[5], p[4], p[3], map_box(p[10], p[9], p[10] + p[8], p[9] + p[7]), rop);
            break;
        }
        case kDibStretchBlt:
            // A record this short has no room for a bitmap at word 10 and is passed over.
            if (p.count > 11)
                dib(p, 10, p[5], p[4], p[3], p[2], map_box(p[9], p[8], p[9] + p[7], p[8] + p[6]), p.colour(0));
            break;
        case kDibBitBlt:
            // There is no separate source size here: words 5 and 4 serve as width and height of
            // both source and destination.
            if (p.count > 9)
                dib(p, 8, p[3], p[2], p[5], p[4], map_box(p[7], p[6], p[7] + p[5], p[6] + p[4]), p.colour(0));
            break;
        default: break;  // map mode, palettes, regions: the destination decides
        }
    }

    Canvas& c_;
    const Metafile& mf_;
    Rect target_;
    double kx_ = 1, ky_ = 1;
    int dpi_y_;
    // As long as the header's object count and never resized; an object's number is its index.
    std::vector<Object> objects_;
    State s_;
    std::vector<State> saved_;
};

}  // namespace

// Draws the picture into dest, stretched to fill it or at its natural size from the top left
// corner. Even unstretched, dest limits what is drawn.
void play_metafile(Canvas& canvas, const Metafile& mf, const Rect& dest, bool stretch, int dpi_x, int dpi_y) {
    if (mf.empty()) return;
    Rect target = dest;
    if (!stretch) {
        const Size natural = metafile_natural_size(mf, dpi_x, dpi_y);
        target.right = dest.left + natural.cx;
        target.bottom = dest.top + natural.cy;
    }
    // Without a frame the natural size is 0 by 0 and the picture is drawn a pixel to the unit, so
    // an empty target rules out only a framed picture.
    if (mf.has_frame && (target.width() <= 0 || target.height() <= 0)) return;
    // Everything stays inside the destination and inside the clip set.
    ClipScope scope(canvas, dest);
    // Read after the scope has been set up, so the player starts from the clip that is then in
    // force, and from dest when there is none.
    const Rect clip = canvas.clip() ? *canvas.clip() : dest;
    Player(canvas, mf, target, clip, dpi_x, dpi_y).play();
}

}  // namespace zvk::ui
