// Images and the graphic cache: the readers of bitmap, icon and cursor
// files (the grey remap of a colour table, the two bitmap headers, the
// entry of an icon or cursor file), use counts and release, references
// that load nothing, and drawing a frame of an image strip.  The image
// fuzz's checks run here too, on a seed of their own.
#include "mwapi/windows/graphic_cache.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <unistd.h>

#include "client/command/module_bitmaps.h"
#include "mwapi/windows/image_modules.h"
#include "platform/host_dl.h"
#include "platform/ui/control_look.h"
#include "platform/ui/headless/recording_canvas.h"
#include "tests/fuzz/imgfuzz.h"
#include "tests/unit/image_file_bytes.h"
#include "tests/unit/metafile_bytes.h"

namespace zvk::mw {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testimg::bmp24;
using testimg::icon_file;
namespace look = ui::look;

void put16(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = std::uint8_t(v);
    b[at + 1] = std::uint8_t(v >> 8);
}
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}
std::uint32_t argb(ui::Colour c) { return 0xFF000000u | std::uint32_t(c.r) << 16 | std::uint32_t(c.g) << 8 | c.b; }

// An 8-bit bitmap file: `width` by one row per entry of `rows`, each pixel
// an index into `palette` (0x00RRGGBB); `core` writes the 12-byte header
// (whose table always has 256 entries).
Bytes bmp8(std::vector<std::uint32_t> palette, const std::vector<std::vector<int>>& rows, bool core = false) {
    if (core) palette.resize(256, 0x000000);
    const int width = int(rows[0].size()), height = int(rows.size());
    const std::size_t header = core ? 12 : 40, entry = core ? 3 : 4;
    const std::size_t stride = (std::size_t(width) + 3) / 4 * 4;
    const std::size_t bits_at = 14 + header + palette.size() * entry;
    Bytes b(bits_at + stride * std::size_t(height));
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, std::uint32_t(b.size()));
    put32(b, 10, std::uint32_t(bits_at));
    put32(b, 14, std::uint32_t(header));
    if (core) {
        put16(b, 18, std::uint32_t(width));
        put16(b, 20, std::uint32_t(height));
        put16(b, 22, 1);
        put16(b, 24, 8);
    } else {
        put32(b, 18, std::uint32_t(width));
        put32(b, 22, std::uint32_t(height));
        put16(b, 26, 1);
        put16(b, 28, 8);
        put32(b, 46, std::uint32_t(palette.size()));
    }
    for (std::size_t i = 0; i < palette.size(); ++i) {
        std::uint8_t* e = &b[14 + header + i * entry];
        e[0] = std::uint8_t(palette[i]);
        e[1] = std::uint8_t(palette[i] >> 8);
        e[2] = std::uint8_t(palette[i] >> 16);
    }
    // Rows bottom up.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            b[bits_at + std::size_t(height - 1 - y) * stride + std::size_t(x)] = std::uint8_t(rows[std::size_t(y)][std::size_t(x)]);
    return b;
}

class GraphicCacheTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/zvk_graphics_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        for (const std::string& f : files_) std::remove(f.c_str());
        rmdir(dir_.c_str());
    }
    std::string write(const std::string& name, const Bytes& bytes) {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        files_.push_back(path);
        return path;
    }
    // A file reference of the kind.
    static ImageSource file_source(const std::string& path, std::uint16_t kind, std::uint16_t index = ImageSource::kNoIndex) {
        ImageSource s;
        s.kind = std::uint16_t(kind | ImageSource::kFile);
        s.index = index;
        s.name = path;
        return s;
    }
    std::string dir_;
    std::vector<std::string> files_;
    MGraphicCache cache;
};

TEST(ImageBytes, ColourTableGreysBecomeTheButtonColours) {
    // blue, green, red, reserved: black, dark grey, light grey, white, and
    // one colour that stays.
    Bytes table = {0, 0, 0, 7, 128, 128, 128, 7, 192, 192, 192, 7, 255, 255, 255, 7, 10, 20, 30, 7};
    ui::remap_colour_table(table.data(), 5, 4, ui::button_grey_remap);
    const ui::Colour want[] = {look::kText, look::kShadow, look::kFace, look::kHighlight, ui::Colour{30, 20, 10}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(table[std::size_t(i) * 4 + 0], want[i].b) << i;
        EXPECT_EQ(table[std::size_t(i) * 4 + 1], want[i].g) << i;
        EXPECT_EQ(table[std::size_t(i) * 4 + 2], want[i].r) << i;
        EXPECT_EQ(table[std::size_t(i) * 4 + 3], 7) << i;  // the reserved byte kept
    }
    // Triples of the oldest header.
    Bytes triples = {192, 192, 192, 1, 2, 3};
    ui::remap_colour_table(triples.data(), 2, 3, ui::button_grey_remap);
    EXPECT_EQ(triples, (Bytes{look::kFace.b, look::kFace.g, look::kFace.r, 1, 2, 3}));
}

TEST_F(GraphicCacheTest, BitmapGreysShowTheButtonColoursButTrueColourStays) {
    const std::vector<std::uint32_t> palette = {0x000000, 0x808080, 0xC0C0C0, 0xFFFFFF, 0x102030};
    const std::vector<std::vector<int>> rows = {{0, 1, 2, 3, 4}, {4, 3, 2, 1, 0}};
    for (bool core : {false, true}) {
        MGraphic* g = cache.Acquire(file_source(write(core ? "core.bmp" : "info.bmp", bmp8(palette, rows, core)),
                                                ImageSource::kBitmap));
        ASSERT_NE(g, nullptr) << core;
        ASSERT_NE(g->Pixels(), nullptr);
        const ui::Image& img = *g->Pixels();
        ASSERT_EQ(img.width, 5);
        ASSERT_EQ(img.height, 2);
        EXPECT_EQ(img.at(0, 0), argb(look::kText)) << core;
        EXPECT_EQ(img.at(1, 0), argb(look::kShadow)) << core;
        EXPECT_EQ(img.at(2, 0), argb(look::kFace)) << core;
        EXPECT_EQ(img.at(3, 0), argb(look::kHighlight)) << core;
        EXPECT_EQ(img.at(4, 0), 0xFF102030u) << core;
        EXPECT_EQ(img.at(0, 1), 0xFF102030u) << core;  // rows from the top
        ui::Size size;
        ASSERT_TRUE(g->GetSize(&size));
        EXPECT_EQ(size, (ui::Size{5, 2}));
        cache.Release(g);
    }
    MGraphic* g = cache.Acquire(file_source(write("grey24.bmp", bmp24(3, 2, 0xC0C0C0)), ImageSource::kBitmap));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Pixels()->at(1, 1), 0xFFC0C0C0u);
    cache.Release(g);
    EXPECT_EQ(cache.Size(), 0u);
}

TEST_F(GraphicCacheTest, UseCountsShareOneImageUntilTheLastRelease) {
    const std::string path = write("a.bmp", bmp24(4, 4, 0x112233));
    MGraphic* a = cache.Acquire(file_source(path, ImageSource::kBitmap));
    MGraphic* b = cache.Acquire(file_source(path, ImageSource::kBitmap));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->UseCount(), 2);
    EXPECT_EQ(cache.Size(), 1u);
    // Another index is another reference.
    MGraphic* other = cache.Acquire(file_source(write("c.cur", icon_file(2, {{32, 0xFF0000}})), ImageSource::kCursor, 0));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(cache.Size(), 2u);
    cache.Release(a);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(cache.Size(), 2u);
    EXPECT_EQ(b->UseCount(), 1);
    cache.Release(b);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(cache.Size(), 1u);
    // An image that is not the cache's is left alone.
    MGraphicCache elsewhere;
    MGraphic* foreign = elsewhere.Acquire(file_source(path, ImageSource::kBitmap));
    MGraphic* kept = foreign;
    cache.Release(foreign);
    EXPECT_EQ(foreign, kept);
    EXPECT_EQ(elsewhere.Size(), 1u);
    cache.Release(other);
    EXPECT_EQ(cache.Size(), 0u);
}

TEST_F(GraphicCacheTest, ReferencesThatLoadNothing) {
    const std::string bmp = write("b.bmp", bmp24(2, 2, 0));
    Bytes cut = bmp24(8, 8, 0);
    cut.resize(cut.size() - 10);
    struct Case {
        const char* what;
        ImageSource source;
        ui::ImageError error;
    } cases[] = {
        {"no kind", file_source(bmp, 0), ui::ImageError::none},
        {"missing file", file_source(dir_ + "/none.bmp", ImageSource::kBitmap), ui::ImageError::missing},
        {"truncated", file_source(write("cut.bmp", cut), ImageSource::kBitmap), ui::ImageError::truncated},
        {"not a bitmap", file_source(write("x.bmp", Bytes(64, 'x')), ImageSource::kBitmap), ui::ImageError::malformed},
        {"a bitmap as a cursor", file_source(bmp, ImageSource::kCursor), ui::ImageError::malformed},
        {"a cursor without the system size", file_source(write("16.cur", icon_file(2, {{16, 0}})), ImageSource::kCursor),
         ui::ImageError::no_entry},
        {"an index past the entries", file_source(write("one.ico", icon_file(1, {{32, 0}})), ImageSource::kIcon, 3),
         ui::ImageError::no_entry},
        {"a module resource", ImageSource{ImageSource::kBitmap, 101, "LIB.DLL"}, ui::ImageError::missing},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cache.Acquire(c.source), nullptr) << c.what;
        EXPECT_EQ(cache.Size(), 0u) << c.what;
        if (c.error == ui::ImageError::none) continue;
        // The reason, as the image reports it.
        std::unique_ptr<MGraphic> g;
        switch (c.source.image_kind()) {
        case ImageSource::kCursor: g = std::make_unique<MCursorGraphic>(); break;
        case ImageSource::kIcon: g = std::make_unique<MIconGraphic>(); break;
        default: g = std::make_unique<MBitmapGraphic>(); break;
        }
        EXPECT_FALSE(g->SetSource(c.source)) << c.what;
        EXPECT_EQ(g->Error(), c.error) << c.what;
        EXPECT_EQ(g->Pixels(), nullptr) << c.what;
    }
}

TEST_F(GraphicCacheTest, CursorAndIconEntries) {
    const std::string cur = write("two.cur", icon_file(2, {{16, 0x00FF00}, {32, 0x0000FF}}));
    MGraphic* g = cache.Acquire(file_source(cur, ImageSource::kCursor));
    ASSERT_NE(g, nullptr);
    // Without an index: the entry of the system's cursor size.
    EXPECT_EQ(g->Pixels()->width, 32);
    EXPECT_EQ(g->Pixels()->at(0, 0), 0xFF0000FFu);
    EXPECT_EQ(g->Pixels()->hot_spot, (ui::Point{8, 16}));
    EXPECT_EQ(static_cast<MCursorGraphic*>(g)->Shape(), ui::Ui::Cursor::image);
    MGraphic* first = cache.Acquire(file_source(cur, ImageSource::kCursor, 0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Pixels()->width, 16);
    cache.Release(g);
    cache.Release(first);
    // An icon: the 32-pixel entry large, the 16-pixel one small.
    g = cache.Acquire(file_source(write("two.ico", icon_file(1, {{16, 0x00FF00}, {32, 0x0000FF}})), ImageSource::kIcon));
    ASSERT_NE(g, nullptr);
    auto* icon = static_cast<MIconGraphic*>(g);
    EXPECT_EQ(icon->Pixels()->width, 32);
    ASSERT_NE(icon->SmallPixels(), nullptr);
    EXPECT_EQ(icon->SmallPixels()->at(0, 0), 0xFF00FF00u);
    cache.Release(g);
}

TEST_F(GraphicCacheTest, StockImages) {
    // The menu marks always load: the bullet (0) and the diamond (2) hold
    // the program's 14 by 14 mark bitmaps, the check (1) none.
    for (int n : {0, 1, 2}) {
        ImageSource s{std::uint16_t(ImageSource::kStock | ImageSource::kInModule | ImageSource::kBitmap | n << 8),
                      ImageSource::kNoIndex, ""};
        MGraphic* g = cache.Acquire(s);
        ASSERT_NE(g, nullptr) << n;
        if (n == 1) {
            EXPECT_EQ(g->Pixels(), nullptr);
        } else {
            ASSERT_NE(g->Pixels(), nullptr) << n;
            EXPECT_EQ(g->Pixels()->width, 14) << n;
            EXPECT_EQ(g->Pixels()->height, 14) << n;
        }
        cache.Release(g);
    }
    ImageSource wait{std::uint16_t(ImageSource::kStock | ImageSource::kFile | ImageSource::kCursor | 2 << 8),
                     ImageSource::kNoIndex, ""};
    MGraphic* g = cache.Acquire(wait);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(static_cast<MCursorGraphic*>(g)->Shape(), ui::Ui::Cursor::wait);
    cache.Release(g);
    g = cache.Acquire(default_window_icon());
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(static_cast<MIconGraphic*>(g)->StockNumber(), 4);
    cache.Release(g);
}

// "R,,id[,type]": the program's own images by number and kind; a named
// module, a number the program has no image of, a kind it has none of
// under that number, and a picture load nothing.
TEST_F(GraphicCacheTest, ResourceReferencesLoadTheProgramsOwnImages) {
    struct Case {
        const char* text;
        char letter;
        int width, height;  // 0: nothing loads
        ui::ImageError error;
    } cases[] = {
        {"R,,137,I", 'B', 32, 32, ui::ImageError::none},
        {"R,,137", 'I', 32, 32, ui::ImageError::none},
        {"R,,122,B", 'I', 12, 20, ui::ImageError::none},
        {"R,,123", 'B', 12, 20, ui::ImageError::none},
        {"R,,124,B", 'B', 14, 14, ui::ImageError::none},
        {"R,,125,B", 'B', 14, 14, ui::ImageError::none},
        {"R,,999,I", 'I', 0, 0, ui::ImageError::missing},
        {"R,,0,B", 'B', 0, 0, ui::ImageError::missing},
        {"R,,137,B", 'B', 0, 0, ui::ImageError::missing},
        {"R,,124,I", 'I', 0, 0, ui::ImageError::missing},
        {"R,,137,C", 'C', 0, 0, ui::ImageError::missing},
        {"R,,124,P", 'P', 0, 0, ui::ImageError::missing},
        {"R,ZVKRES,137,I", 'I', 0, 0, ui::ImageError::missing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ImageSource source;
        ASSERT_EQ(parse_image_source(c.text, c.letter, "", source), status::ok);
        MGraphic* g = cache.Acquire(source);
        if (c.width == 0) {
            EXPECT_EQ(g, nullptr);
            EXPECT_EQ(cache.Size(), 0u);
            continue;
        }
        ASSERT_NE(g, nullptr);
        ASSERT_NE(g->Pixels(), nullptr);
        EXPECT_EQ(g->Pixels()->width, c.width);
        EXPECT_EQ(g->Pixels()->height, c.height);
        EXPECT_EQ(g->Error(), c.error);
        cache.Release(g);
    }
    // The program's icon has its small picture beside the large one, and
    // clear corners.
    ImageSource icon;
    ASSERT_EQ(parse_image_source("R,,137,I", 'I', "", icon), status::ok);
    auto* g = static_cast<MIconGraphic*>(cache.Acquire(icon));
    ASSERT_NE(g, nullptr);
    ASSERT_NE(g->SmallPixels(), nullptr);
    EXPECT_EQ(g->SmallPixels()->width, 16);
    EXPECT_EQ(g->Pixels()->at(0, 0) >> 24, 0u);
    EXPECT_EQ(g->Pixels()->at(16, 16) >> 24, 0xFFu);
    MGraphic* any = g;
    cache.Release(any);
    // A resource's mark bitmap shows the button colours as a file's does.
    ImageSource bullet;
    ASSERT_EQ(parse_image_source("R,,124", 'B', "", bullet), status::ok);
    MGraphic* b = cache.Acquire(bullet);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Pixels()->at(0, 0), argb(look::kHighlight)) << "white";
    EXPECT_EQ(b->Pixels()->at(7, 7), argb(look::kText)) << "black";
    cache.Release(b);
}

// An image of a module: the shared library's picture of the reference's
// number, the module held open while any image from it lives and closed
// with the last; a module that does not load, exports no pictures or has
// none of the number loads nothing and is not left open.
TEST_F(GraphicCacheTest, ModuleImagesHoldTheirModuleUntilTheLastGoes) {
    const std::string module = ZVKOLE_MODULE;
    const std::string dir = module.substr(0, module.rfind('/') + 1);
    auto ref = [](const std::string& text, char letter) {
        ImageSource s;
        EXPECT_EQ(parse_image_source(text, letter, "", s), status::ok) << text;
        return s;
    };
    const std::size_t base = OpenImageModuleCount();
    MGraphic* icon = cache.Acquire(ref("R," + module + ",202,I", 'I'));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(OpenImageModuleCount(), base + 1);
    // The module's own pixels: the icon's as they are, the bitmap's with
    // the standard greys in the button colours.
    const std::optional<command::Bitmap> tool = command::decode_xpm(command::module_bitmap_xpm(202));
    const std::optional<command::Bitmap> face_rows = command::decode_xpm(command::module_bitmap_xpm(204));
    ASSERT_TRUE(tool && face_rows);
    MGraphic* face = cache.Acquire(ref("R," + module + ",204,B", 'B'));
    MGraphic* again = cache.Acquire(ref("R," + module + ",204", 'B'));
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face, again);
    EXPECT_EQ(OpenImageModuleCount(), base + 1);
    struct Shown {
        MGraphic* g;
        const command::Bitmap& want;
        bool remap;
    };
    for (const Shown& s : {Shown{icon, *tool, false}, Shown{face, *face_rows, true}}) {
        ASSERT_EQ(s.g->Pixels()->width, s.want.width);
        ASSERT_EQ(s.g->Pixels()->height, s.want.height);
        for (int y = 0; y < s.want.height; ++y)
            for (int x = 0; x < s.want.width; ++x) {
                const std::uint32_t p = s.want.at(x, y);
                const std::uint32_t want = p == command::Bitmap::kTransparent
                                               ? 0u
                                               : 0xFF000000u | (s.remap ? ui::button_grey_remap(p) : p);
                ASSERT_EQ(s.g->Pixels()->at(x, y), want) << x << "," << y;
            }
    }
    // Open while any image from it lives.
    cache.Release(icon);
    EXPECT_EQ(OpenImageModuleCount(), base + 1);
    cache.Release(face);
    EXPECT_EQ(OpenImageModuleCount(), base + 1);
    cache.Release(again);
    EXPECT_EQ(OpenImageModuleCount(), base);
    EXPECT_EQ(cache.Size(), 0u);

    struct Case {
        std::string text;
        char letter;
        int side;  // 0: nothing loads
    } cases[] = {
        // The ".dll" the parser puts on a bare name finds the library of
        // the stem, with or without its "lib".
        {"R," + dir + "libzvkole,202,I", 'I', 16},
        {"R," + dir + "zvkole,204,B", 'B', 24},
        {"R," + dir + "zvkole,202,C", 'C', 16},
        {"R,/no/such/library.so,202,B", 'B', 0},
        {"R," + std::string(ZVKAPI_LIBRARY) + ",202,B", 'B', 0},
        {"R," + module + ",203,B", 'B', 0},
        {"R," + module + ",202,P", 'P', 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        MGraphic* g = cache.Acquire(ref(c.text, c.letter));
        if (c.side == 0) {
            EXPECT_EQ(g, nullptr);
            EXPECT_EQ(OpenImageModuleCount(), base);
            continue;
        }
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->Pixels()->width, c.side);
        EXPECT_EQ(OpenImageModuleCount(), base + 1);
        cache.Release(g);
        EXPECT_EQ(OpenImageModuleCount(), base);
    }
    // Rows that are no whole image give none.
    static const char* const cut[] = {"2 2 1 1", "a c #FF0000", "aa", nullptr};
    static const char* const bad[] = {"1 1 1 1", "a c red", "a"};
    EXPECT_TRUE(decode_xpm_rows(cut, nullptr).empty());
    EXPECT_TRUE(decode_xpm_rows(bad, nullptr).empty());
}

// An icon held in a module file ("F,name.dll,index"): the icon at that
// place among the shared library's icons (no index: the first), the module
// held open while the icon lives; an index past its icons, a file that
// does not load or a library without icons loads nothing and leaves
// nothing open.  The running program's own name gives its own icon.
TEST_F(GraphicCacheTest, IconsHeldInModuleFiles) {
    const std::string module = ZVKOLE_MODULE;
    const std::string dir = module.substr(0, module.rfind('/') + 1);
    std::string api = ZVKAPI_LIBRARY;
    api = api.substr(0, api.size() - 3) + ".dll";
    const std::size_t base = OpenImageModuleCount();
    struct Case {
        std::string text;
        int icon;  // the module's icon it shows; -1: nothing loads
    } cases[] = {
        {"F," + dir + "libzvkole.dll,0", 0},
        {"F," + dir + "libzvkole.dll", 0},
        {"F," + dir + "zvkole.dll,1", 1},
        {"F," + dir + "libzvkole.exe,1", 1},
        {"F," + dir + "libzvkole.dll,2", -1},
        {"F," + dir + "libzvkole.dll,65534", -1},
        {"F,/no/such/library.dll,0", -1},
        {"F," + api + ",0", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ImageSource source;
        ASSERT_EQ(parse_image_source(c.text, 'I', "", source), status::ok);
        ASSERT_EQ(source.kind, ImageSource::kFile | ImageSource::kInModule | ImageSource::kIcon);
        MGraphic* g = cache.Acquire(source);
        if (c.icon < 0) {
            EXPECT_EQ(g, nullptr);
            EXPECT_EQ(OpenImageModuleCount(), base);
            MIconGraphic lone;
            EXPECT_FALSE(lone.SetSource(source));
            EXPECT_EQ(lone.Error(), ui::ImageError::missing);
            continue;
        }
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(OpenImageModuleCount(), base + 1);
        const std::optional<command::Bitmap> want =
            command::decode_xpm(command::module_icon_xpm(std::uint32_t(c.icon)));
        ASSERT_TRUE(want);
        ASSERT_NE(g->Pixels(), nullptr);
        ASSERT_EQ(g->Pixels()->width, want->width);
        ASSERT_EQ(g->Pixels()->height, want->height);
        for (int y = 0; y < want->height; ++y)
            for (int x = 0; x < want->width; ++x) {
                const std::uint32_t p = want->at(x, y);
                ASSERT_EQ(g->Pixels()->at(x, y), p == command::Bitmap::kTransparent ? 0u : 0xFF000000u | p)
                    << x << "," << y;
            }
        cache.Release(g);
        EXPECT_EQ(OpenImageModuleCount(), base);
    }
    // The two icons differ: the index chooses.
    EXPECT_NE(command::module_icon_xpm(0), command::module_icon_xpm(1));
    EXPECT_EQ(command::module_icon_xpm(command::kModuleIconCount), nullptr);

    // The running program's own name: its icon, at its first place only.
    ImageSource own;
    ASSERT_EQ(parse_image_source("F," + host_program_name() + ".exe", 'I', "", own), status::ok);
    MGraphic* g = cache.Acquire(own);
    ASSERT_NE(g, nullptr);
    ASSERT_NE(g->Pixels(), nullptr);
    EXPECT_EQ(g->Pixels()->width, MIconGraphic::kIconSize.cx);
    EXPECT_EQ(OpenImageModuleCount(), base);
    cache.Release(g);
    ASSERT_EQ(parse_image_source("F," + host_program_name() + ".exe,1", 'I', "", own), status::ok);
    EXPECT_EQ(cache.Acquire(own), nullptr);
    EXPECT_FALSE(NamesOwnProgram("other.exe"));
    EXPECT_FALSE(NamesOwnProgram(host_program_name()));
    EXPECT_TRUE(NamesOwnProgram("/any/where/" + host_program_name() + ".EXE"));
}

// A picture ("P") is a BMP file read as a bitmap is, its standard greys in
// the button colours; a damaged one, or an icon held in a program file,
// loads nothing.
TEST_F(GraphicCacheTest, PicturesLoadFromBitmapFiles) {
    const std::string good = write("pic.bmp", bmp8({0xC0C0C0, 0x123456}, {{0, 1, 1}, {1, 1, 0}}));
    ImageSource source;
    ASSERT_EQ(parse_image_source("F," + good, 'P', "", source), status::ok);
    ASSERT_EQ(source.image_kind(), ImageSource::kPicture);
    MGraphic* g = cache.Acquire(source);
    ASSERT_NE(g, nullptr);
    ASSERT_NE(g->Pixels(), nullptr);
    EXPECT_EQ(g->Pixels()->width, 3);
    EXPECT_EQ(g->Pixels()->height, 2);
    EXPECT_EQ(g->Pixels()->at(0, 0), argb(look::kFace));
    EXPECT_EQ(g->Pixels()->at(1, 0), 0xFF123456u);
    ui::Size size;
    EXPECT_TRUE(g->GetSize(&size));
    EXPECT_EQ(size, (ui::Size{3, 2}));
    cache.Release(g);

    Bytes cut = bmp24(8, 8, 0);
    cut.resize(40);
    const std::string damaged = write("cut.bmp", cut);
    const std::string program = write("prog.exe", Bytes(200, 'M'));
    struct Case {
        std::string text;
        char letter;
    } refused[] = {{"F," + damaged, 'P'}, {"F," + dir_ + "/none.bmp", 'P'}, {"F," + program, 'I'}};
    for (const Case& c : refused) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(parse_image_source(c.text, c.letter, "", source), status::ok);
        EXPECT_EQ(cache.Acquire(source), nullptr);
        EXPECT_EQ(cache.Size(), 0u);
    }
}

TEST_F(GraphicCacheTest, DrawPartDrawsOneFrameOfAStrip) {
    // Three frames of 2 pixels: black, light grey (the face), white.
    MGraphic* g = cache.Acquire(
        file_source(write("strip.bmp", bmp8({0x000000, 0xC0C0C0, 0x102030}, {{0, 0, 1, 1, 2, 2}, {0, 0, 1, 1, 2, 2}})),
                    ImageSource::kBitmap));
    ASSERT_NE(g, nullptr);
    auto* bits = static_cast<MBitGraphic*>(g);
    ui::RecordingCanvas canvas;
    bits->DrawPart(canvas, ui::Rect{1, 1, 9, 9}, false, false, 1, 3);
    ui::Image shown = canvas.raster(ui::Size{10, 10});
    EXPECT_EQ(shown.at(1, 1), argb(look::kFace));
    EXPECT_EQ(shown.at(2, 2), argb(look::kFace));
    EXPECT_EQ(shown.at(3, 1), 0xFFFFFFFFu);  // unscaled: only the frame's 2 by 2
    // Stretched over the rectangle; dithered leaves every other pixel.
    canvas.clear();
    bits->DrawPart(canvas, ui::Rect{0, 0, 8, 8}, true, true, 2, 3);
    shown = canvas.raster(ui::Size{10, 10});
    EXPECT_EQ(shown.at(1, 0), 0xFF102030u);
    EXPECT_EQ(shown.at(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(shown.at(7, 6), 0xFF102030u);
    cache.Release(g);
    // A cursor without pixels fills black, and so does a metafile
    // without a picture.
    MCursorGraphic empty;
    canvas.clear();
    empty.Draw(canvas, ui::Rect{0, 0, 2, 2}, false);
    EXPECT_EQ(canvas.raster(ui::Size{2, 2}).at(1, 1), 0xFF000000u);
    MMetafileGraphic meta;
    canvas.clear();
    canvas.fill_rect(ui::Rect{0, 0, 2, 2}, ui::Colour{10, 20, 30});
    meta.Draw(canvas, ui::Rect{0, 0, 2, 2}, false);
    EXPECT_EQ(canvas.raster(ui::Size{2, 2}).at(1, 1), 0xFF000000u);
}

TEST_F(GraphicCacheTest, MetafilesLoadFromFilesAndPlay) {
    const std::string path = write("pic.mtf", testmf::sample());
    MGraphic* g = cache.Acquire(file_source(path, ImageSource::kMetafile));
    ASSERT_NE(g, nullptr);
    auto* meta = dynamic_cast<MMetafileGraphic*>(g);
    ASSERT_NE(meta, nullptr);
    ASSERT_NE(meta->Picture(), nullptr);
    ui::Size size;
    EXPECT_FALSE(g->GetSize(&size));  // no pixels of its own
    EXPECT_EQ(g->Pixels(), nullptr);
    ui::RecordingCanvas canvas;
    g->Draw(canvas, ui::Rect{0, 0, 200, 100}, true);
    const ui::Image shown = canvas.raster(ui::Size{200, 100});
    EXPECT_EQ(shown.at(60, 50), 0xFFFF0000u);  // the red rectangle, twice its size
    EXPECT_EQ(shown.at(150, 10), 0xFF0000FFu);  // the blue line
    EXPECT_EQ(shown.at(5, 90), 0xFFFFFFFFu);
    cache.Release(g);

    // Missing, damaged, or another kind's file: nothing loads.
    testmf::Bytes damaged = testmf::sample();
    damaged[18] = 0xFF;  // a record running past the end
    struct Case {
        const char* what;
        std::string path;
        ui::ImageError error;
    } cases[] = {
        {"missing", dir_ + "/none.mtf", ui::ImageError::missing},
        {"damaged", write("bad.mtf", damaged), ui::ImageError::truncated},
        {"a bitmap", write("b.mtf", bmp24(2, 2, 0)), ui::ImageError::malformed},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cache.Acquire(file_source(c.path, ImageSource::kMetafile)), nullptr) << c.what;
        EXPECT_EQ(cache.Size(), 0u) << c.what;
        MMetafileGraphic m;
        EXPECT_FALSE(m.SetSource(file_source(c.path, ImageSource::kMetafile))) << c.what;
        EXPECT_EQ(m.Error(), c.error) << c.what;
        EXPECT_EQ(m.Picture(), nullptr) << c.what;
    }
    // A resource reference loads no metafile.
    EXPECT_EQ(cache.Acquire(ImageSource{ImageSource::kMetafile, 101, ""}), nullptr);
}

TEST(ImageFuzz, ReadersAnswerAnImageOrAnErrorForDamagedFiles) {
    int images = 0;
    for (std::uint64_t seed = 1000; seed < 4000; ++seed) {
        fuzz::ImageGen gen(seed);
        const fuzz::ImageCase c = gen.make();
        const std::string what = fuzz::check_image_case(c);
        EXPECT_EQ(what, "") << "case seed " << seed << ": " << fuzz::describe_image_case(c);
    }
    // Sound files of each kind read.
    for (std::uint64_t seed = 1; seed < 50; ++seed) {
        fuzz::ImageGen gen(seed);
        ui::ImageError e;
        images += !ui::read_bitmap(gen.bitmap_file(), ui::button_grey_remap, &e).empty();
        images += !ui::read_icon(gen.icon_file(1), 1, 0, ui::Size{32, 32}, &e).empty();
    }
    EXPECT_EQ(images, 98);
}

}  // namespace
}  // namespace zvk::mw
