// Metafiles: the reader's checks of every length, count and object index,
// and pictures played on the headless canvas (pixels of the replay):
// the window mapped to the destination, natural size and stretch, the
// placeable header's box and units, shapes, polygons, text and bitmaps.
#include "platform/ui/metafile.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/ui/headless/recording_canvas.h"
#include "tests/unit/metafile_bytes.h"

namespace zvk::ui {
namespace {

using testmf::Builder;
using testmf::Bytes;

constexpr std::uint32_t kWhite = 0xFFFFFFFFu, kBlack = 0xFF000000u, kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu,
                        kGreen = 0xFF00C800u;

Metafile read_ok(const Bytes& bytes) {
    Metafile mf;
    ImageError e = ImageError::none;
    EXPECT_TRUE(read_metafile(bytes, &mf, &e)) << image_error_text(e);
    return mf;
}

Image play(const Bytes& bytes, const Rect& dest, bool stretch, Size canvas_size) {
    const Metafile mf = read_ok(bytes);
    RecordingCanvas canvas;
    play_metafile(canvas, mf, dest, stretch, 96, 96);
    return canvas.raster(canvas_size);
}

bool any_pixel(const Image& im, const Rect& r, std::uint32_t colour) {
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if (im.at(x, y) == colour) return true;
    return false;
}

bool only_white(const Image& im, const Rect& r) {
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if (im.at(x, y) != kWhite) return false;
    return true;
}

TEST(Metafile, SamplePlaysAtItsNaturalSizeAndStretched) {
    const Metafile mf = read_ok(testmf::sample());
    EXPECT_FALSE(mf.placeable);
    EXPECT_EQ(metafile_natural_size(mf, 96, 96), (Size{100, 50}));

    // Natural size from (5, 5): the window's units are pixels.
    Image im = play(testmf::sample(), Rect{5, 5, 300, 300}, false, Size{120, 70});
    EXPECT_EQ(im.at(5 + 30, 5 + 25), kRed);    // inside the rectangle
    EXPECT_EQ(im.at(5 + 10, 5 + 20), kBlack);  // its outline, inside its box
    EXPECT_EQ(im.at(5 + 49, 5 + 20), kBlack);
    EXPECT_EQ(im.at(5 + 50, 5 + 20), kWhite);  // right exclusive
    EXPECT_EQ(im.at(5 + 9, 5 + 20), kWhite);
    EXPECT_EQ(im.at(5 + 75, 5 + 5), kBlue);  // the line
    EXPECT_EQ(im.at(5 + 75, 5 + 6), kWhite);
    EXPECT_TRUE(any_pixel(im, Rect{65, 25, 81, 41}, kGreen));   // the text's two cells
    EXPECT_FALSE(any_pixel(im, Rect{65, 41, 120, 70}, kGreen));  // nothing below them
    EXPECT_EQ(im.at(2, 2), kWhite);                              // nothing before the corner

    // Stretched into 200 by 100: twice as large each way.
    im = play(testmf::sample(), Rect{0, 0, 200, 100}, true, Size{220, 120});
    EXPECT_EQ(im.at(60, 50), kRed);
    EXPECT_EQ(im.at(21, 50), kBlack);  // the outline at x 20
    EXPECT_EQ(im.at(18, 50), kWhite);
    EXPECT_EQ(im.at(99, 50), kBlack);   // the outline at x 99, the box 20 to 100
    EXPECT_EQ(im.at(150, 10), kBlue);   // the line at y 10
    EXPECT_EQ(im.at(150, 30), kWhite);

    // Squeezed into a smaller box: nothing falls outside it.
    im = play(testmf::sample(), Rect{0, 0, 20, 15}, false, Size{120, 70});
    EXPECT_EQ(im.at(15, 12), kRed);
    EXPECT_TRUE(only_white(im, Rect{20, 0, 120, 70}));
    EXPECT_TRUE(only_white(im, Rect{0, 15, 120, 70}));
}

TEST(Metafile, AViewportOfThePictureIsPixelsFromTheCorner) {
    // The sample's window of 100 by 50 into a viewport of 50 by 25 at
    // (10, 20): half size, moved; stretched to twice, both twice.
    Builder b;
    b.rec(0x020D, {20, 10}).rec(0x020E, {25, 50}).window(0, 0, 100, 50).brush(0, 255, 0, 0).select(0);
    b.rectangle(10, 10, 50, 40);
    Image im = play(b.bytes(), Rect{0, 0, 200, 100}, false, Size{200, 100});
    EXPECT_EQ(im.at(25, 32), kRed);
    EXPECT_EQ(im.at(16, 26), kRed);
    EXPECT_EQ(im.at(13, 32), kWhite);
    EXPECT_EQ(im.at(38, 32), kWhite);
    EXPECT_EQ(im.at(25, 42), kWhite);
    im = play(b.bytes(), Rect{0, 0, 200, 100}, true, Size{200, 100});
    EXPECT_EQ(im.at(50, 65), kRed);
    EXPECT_EQ(im.at(31, 51), kRed);
    EXPECT_EQ(im.at(28, 65), kWhite);
    EXPECT_EQ(im.at(72, 65), kWhite);
}

TEST(Metafile, PlaceableHeaderGivesTheBoxAndTheUnitsPerInch) {
    // A box of 1440 by 720 units at 1440 an inch: one inch by half an inch,
    // 96 by 48 pixels on a display of 96 pixels an inch; the picture's own
    // window is the box (its origin not at 0).
    Builder b;
    b.placeable(100, 200, 1540, 920, 1440).brush(0, 255, 0, 0).select(0).pen(5, 0, 0, 0, 0).select(1);
    b.rectangle(100, 200, 820, 560);  // the top-left quarter
    const Metafile mf = read_ok(b.bytes());
    EXPECT_TRUE(mf.placeable);
    EXPECT_EQ(mf.units_per_inch, 1440);
    EXPECT_EQ(mf.bounds, (Rect{100, 200, 1540, 920}));
    EXPECT_EQ(metafile_natural_size(mf, 96, 96), (Size{96, 48}));
    EXPECT_EQ(metafile_natural_size(mf, 192, 96), (Size{192, 48}));

    Image im = play(b.bytes(), Rect{0, 0, 200, 200}, false, Size{200, 200});
    EXPECT_EQ(im.at(0, 0), kRed);
    EXPECT_EQ(im.at(47, 23), kRed);
    EXPECT_EQ(im.at(48, 23), kWhite);
    EXPECT_EQ(im.at(47, 24), kWhite);
    im = play(b.bytes(), Rect{10, 10, 210, 110}, true, Size{220, 120});
    EXPECT_EQ(im.at(10, 10), kRed);
    EXPECT_EQ(im.at(109, 59), kRed);
    EXPECT_EQ(im.at(110, 59), kWhite);
    EXPECT_EQ(im.at(109, 60), kWhite);
}

TEST(Metafile, PolygonsEllipsesClipsAndSavedStates) {
    Builder b;
    b.window(0, 0, 100, 100).brush(0, 0, 0, 255).select(0).pen(5, 0, 0, 0, 0).select(1);
    // A square with a square hole (alternate filling): the hole stays white.
    b.rec(0x0538, {2, 4, 4, 0, 0, 40, 0, 40, 40, 0, 40, 10, 10, 30, 10, 30, 30, 10, 30});
    // The same with winding filling: the hole is filled.
    b.rec(0x0106, {2});
    b.rec(0x0538, {2, 4, 4, 50, 0, 90, 0, 90, 40, 50, 40, 60, 10, 80, 10, 80, 30, 60, 30});
    // A red ellipse after a saved state; then the state comes back (blue).
    b.rec(0x001E, {}).brush(0, 255, 0, 0).select(2).rec(0x0418, {100, 40, 60, 0});
    b.rec(0x0127, {-1});
    // Yellow triangles XORed over the blue square's corner and the white,
    // in a state of their own.
    b.rec(0x001E, {}).brush(0, 255, 255, 0).select(3).rec(0x0104, {7});
    b.rec(0x0324, {3, 0, 0, 8, 0, 0, 8}).rec(0x0324, {3, 92, 92, 99, 92, 92, 99}).rec(0x0127, {-1});
    // A clip to the left half of a rectangle, which is drawn cut there.
    b.rec(0x0416, {100, 70, 60, 50}).rectangle(50, 60, 90, 100);
    const Image im = play(b.bytes(), Rect{0, 0, 100, 100}, true, Size{100, 100});
    EXPECT_EQ(im.at(1, 1), 0xFFFFFF00u ^ kBlue ^ 0xFF000000u);  // white
    EXPECT_EQ(im.at(93, 93), kBlue);                           // yellow on white
    EXPECT_EQ(im.at(5, 5), kBlue);
    EXPECT_EQ(im.at(20, 20), kWhite);  // the hole
    EXPECT_EQ(im.at(55, 5), kBlue);
    EXPECT_EQ(im.at(70, 20), kBlue);   // no hole with winding
    EXPECT_EQ(im.at(20, 80), kRed);    // the ellipse's middle
    EXPECT_EQ(im.at(1, 61), kWhite);   // outside its curve
    EXPECT_EQ(im.at(60, 80), kBlue);   // the brush came back
    EXPECT_EQ(im.at(80, 80), kWhite);  // clipped away
}

TEST(Metafile, DeviceIndependentBitmapsAreCopied) {
    // StretchDIBits of a 2 by 2, 24-bit bitmap (rows bottom-up: blue,
    // green below; red, white above) over (10, 10)-(30, 30).
    std::vector<int> w{0x0020, 0x00CC, 0, 2, 2, 0, 0, 20, 20, 10, 10};
    Bytes dib;
    testmf::put32(dib, 40);
    testmf::put32(dib, 2);
    testmf::put32(dib, 2);
    testmf::put16(dib, 1);
    testmf::put16(dib, 24);
    for (int i = 0; i < 6; ++i) testmf::put32(dib, 0);
    const std::uint8_t rows[] = {255, 0, 0, 0, 255, 0, 0, 0,  // blue, green; padded
                                 0, 0, 255, 255, 255, 255, 0, 0};
    dib.insert(dib.end(), std::begin(rows), std::end(rows));
    for (std::size_t i = 0; i < dib.size(); i += 2) w.push_back(dib[i] | (dib[i + 1] << 8));
    Builder b;
    b.window(0, 0, 40, 40).rec(0x0F43, w);
    const Image im = play(b.bytes(), Rect{0, 0, 40, 40}, true, Size{40, 40});
    EXPECT_EQ(im.at(12, 12), kRed);
    EXPECT_EQ(im.at(27, 12), kWhite);
    EXPECT_EQ(im.at(12, 27), kBlue);
    EXPECT_EQ(im.at(27, 27), 0xFF00FF00u);
    EXPECT_EQ(im.at(5, 5), kWhite);
}

TEST(Metafile, DamagedFilesAreNotMetafiles) {
    auto with = [](auto&& change) {
        Builder b;
        b.window(0, 0, 10, 10);
        change(b);
        return b.bytes();
    };
    Bytes zero_size = testmf::sample();
    zero_size[18] = zero_size[19] = zero_size[20] = zero_size[21] = 0;  // the first record's size
    Bytes past_end = testmf::sample();
    past_end[18] = 0xFF;
    Bytes no_end = testmf::sample();
    no_end.resize(no_end.size() - 6);
    no_end[6] = std::uint8_t(no_end.size() / 2);  // the header's size made to match
    Bytes header_size = testmf::sample();
    header_size[2] = 8;
    Bytes header_cut = testmf::sample();
    header_cut.resize(10);
    Bytes longer = testmf::sample();
    longer[6] = std::uint8_t(longer[6] + 2);  // says more words than the file has
    struct Case {
        const char* what;
        Bytes bytes;
        ImageError error;
    } cases[] = {
        {"empty", {}, ImageError::malformed},
        {"text", Bytes(64, 'x'), ImageError::malformed},
        {"header cut", header_cut, ImageError::truncated},
        {"header size", header_size, ImageError::malformed},
        {"size past the file", longer, ImageError::truncated},
        {"record size zero", zero_size, ImageError::malformed},
        {"record past the end", past_end, ImageError::truncated},
        {"no end record", no_end, ImageError::truncated},
        {"select past the table", with([](Builder& b) { b.objects(2).select(2); }), ImageError::malformed},
        {"delete past the table", with([](Builder& b) { b.objects(1).rec(0x01F0, {5}); }), ImageError::malformed},
        {"a full table", with([](Builder& b) { b.objects(1).brush(0, 1, 2, 3).brush(0, 1, 2, 3); }),
         ImageError::malformed},
        {"polygon points past the record", with([](Builder& b) { b.rec(0x0324, {3, 0, 0, 5, 5}); }),
         ImageError::malformed},
        {"negative point count", with([](Builder& b) { b.rec(0x0325, {-1, 0, 0}); }), ImageError::malformed},
        {"polypolygon counts past the record", with([](Builder& b) { b.rec(0x0538, {2, 1, 3, 0, 0, 1, 1}); }),
         ImageError::malformed},
        {"text past the record", with([](Builder& b) { b.rec(0x0521, {9, 0x6968, 0, 0}); }), ImageError::malformed},
        {"ext text rectangle missing", with([](Builder& b) { b.rec(0x0A32, {0, 0, 0, 2}); }),
         ImageError::malformed},
        {"rectangle short", with([](Builder& b) { b.rec(0x041B, {1, 2, 3}); }), ImageError::malformed},
        {"font short", with([](Builder& b) { b.rec(0x02FB, {12, 0, 0}); }), ImageError::malformed},
        {"placeable without units", Builder().placeable(0, 0, 10, 10, 0).bytes(), ImageError::malformed},
        {"placeable cut", Bytes{0xD7, 0xCD, 0xC6, 0x9A, 0, 0}, ImageError::truncated},
    };
    for (const Case& c : cases) {
        Metafile mf;
        mf.objects = 99;
        ImageError e = ImageError::none;
        EXPECT_FALSE(read_metafile(c.bytes, &mf, &e)) << c.what;
        EXPECT_EQ(e, c.error) << c.what;
        EXPECT_TRUE(mf.empty()) << c.what;
        EXPECT_EQ(mf.objects, 0) << c.what;
    }
    // A deleted slot is free for the next object.
    Metafile mf;
    ImageError e;
    EXPECT_TRUE(read_metafile(with([](Builder& b) { b.objects(1).brush(0, 1, 2, 3).rec(0x01F0, {0}).brush(0, 1, 2, 3); }),
                              &mf, &e));
    // A file that cannot be read.
    EXPECT_FALSE(read_metafile_file("/nonexistent/x.mtf", &mf, &e));
    EXPECT_EQ(e, ImageError::missing);
}

// Sound files cut short or with bytes changed: the reader answers a
// picture or an error, and a picture it answers plays without reading
// outside its records (run under the sanitizer build too).
TEST(MetafileFuzz, DamagedFilesReadOrFailAndPlaySafely) {
    std::vector<Bytes> sound{testmf::sample()};
    {
        Builder b;
        b.placeable(0, 0, 300, 200, 100).brush(2, 9, 9, 9, 5).select(0).rec(0x0102, {2});
        b.rec(0x0538, {2, 3, 3, 0, 0, 50, 0, 0, 50, 10, 10, 20, 10, 10, 20});
        b.rec(0x0A32, {30, 30, 3, 6, 0, 0, 40, 40, 0x6261, 0x63});
        b.rec(0x061C, {10, 10, 90, 90, 60, 60}).rec(0x081A, {0, 0, 100, 100, 120, 120, 60, 60});
        b.rec(0x0830, {0, 0, 100, 100, 120, 120, 60, 60}).rec(0x041F, {255, 0, 3, 3});
        b.rec(0x02FB, {-12, 0, 0, 0, 700, 0x0101, 0, 0, 0, 0x6241, 0x63});
        b.select(1).text_out(5, 5, "xyz").rec(0x0127, {3}).rec(0x001E, {}).rec(0x0127, {1});
        sound.push_back(b.bytes());
    }
    std::mt19937 rng(4242);
    int read = 0, refused = 0;
    for (int i = 0; i < 3000; ++i) {
        Bytes b = sound[std::size_t(i) % sound.size()];
        switch (rng() % 3) {
        case 0: b.resize(rng() % (b.size() + 1)); break;
        case 1:
            for (int k = 0, n = 1 + int(rng() % 4); k < n; ++k) b[rng() % b.size()] = std::uint8_t(rng());
            break;
        default:
            for (int k = 0, n = 1 + int(rng() % 3); k < n; ++k) b[rng() % b.size()] ^= std::uint8_t(1u << (rng() % 8));
            break;
        }
        Metafile mf;
        ImageError e = ImageError::none;
        if (!read_metafile(b, &mf, &e)) {
            ++refused;
            EXPECT_NE(e, ImageError::none);
            EXPECT_TRUE(mf.empty());
            continue;
        }
        ++read;
        RecordingCanvas canvas;
        play_metafile(canvas, mf, Rect{0, 0, 64, 48}, (i & 1) != 0, 96, 96);
        // Nothing drawn outside the destination.
        const Image im = canvas.raster(Size{80, 60});
        ASSERT_FALSE(im.empty());
        EXPECT_TRUE(only_white(im, Rect{64, 0, 80, 60})) << i;
        EXPECT_TRUE(only_white(im, Rect{0, 48, 80, 60})) << i;
    }
    EXPECT_GT(read, 100);
    EXPECT_GT(refused, 100);
}

}  // namespace
}  // namespace zvk::ui
