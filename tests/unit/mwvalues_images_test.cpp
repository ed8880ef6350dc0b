// Image references, stock images, ZIMAGE and DRAWTYPE.
#include <gtest/gtest.h>
#include <string>

#include "mwapi/values/images.h"

namespace zvk::mw {
namespace {

// Parses image references into a kind, an index and a full path, and checks that the formatted
// text reads back as the same reference. File names without a folder of their own are placed under
// this one. The tests then go through the wrappers for pointers, markers, icons and message icons,
// which accept different kinds and differ in what a refusal leaves behind. Placement and draw type
// are separate small texts with their own rules.
constexpr const char* kDir = "/opt/app/icons";

TEST(MwImages, ReferencesAndTheirTextForms) {
    struct Case {
        const char* text;
        char letter;
        uint16_t kind;
        uint16_t index;
        const char* name;
        const char* formatted;
    };
    constexpr uint16_t F = ImageSource::kFile;
    constexpr uint16_t none = ImageSource::kNoIndex;
    const Case cases[] = {
        {"F,logo", 'B', F | ImageSource::kBitmap, none, "/opt/app/icons/logo.bmp",
         "F,/opt/app/icons/logo.bmp"},
        {"F,logo", 'P', F | ImageSource::kPicture, none, "/opt/app/icons/logo.bmp",
         "F,/opt/app/icons/logo.bmp"},
        {"F,/tmp/Arrow.CUR,2", 'C', F | ImageSource::kCursor, 2, "/tmp/Arrow.CUR", "F,/tmp/Arrow.CUR,2"},
        {"F,X.ICO,3", 'I', F | ImageSource::kIcon, 3, "/opt/app/icons/X.ICO", "F,/opt/app/icons/X.ICO,3"},
        {"F,app", 'I', F | ImageSource::kIcon, none, "/opt/app/icons/app.ico", "F,/opt/app/icons/app.ico"},
        {"F,lib.so.dll,1", 'I', F | ImageSource::kInModule | ImageSource::kIcon, 1,
         "/opt/app/icons/lib.so.dll", "F,/opt/app/icons/lib.so.dll,1"},
        {"F,pic.mtf", 'P', F | ImageSource::kMetafile, none, "/opt/app/icons/pic.mtf",
         "F,/opt/app/icons/pic.mtf"},
        {"R,,101", 'I', ImageSource::kIcon, 101, "", "R,,101,I"},
        {"R,shell,5,B", 'I', ImageSource::kBitmap, 5, "/opt/app/icons/shell.dll",
         "R,/opt/app/icons/shell.dll,5,B"},
        {"R,/lib/x.dll,7", 'P', ImageSource::kPicture, 7, "/lib/x.dll", "R,/lib/x.dll,7,P"},
    };
    for (const Case& c : cases) {
        ImageSource v;
        ASSERT_EQ(parse_image_source(c.text, c.letter, kDir, v), status::ok) << c.text;
        EXPECT_EQ(v.kind, c.kind) << c.text;
        EXPECT_EQ(v.index, c.index) << c.text;
        EXPECT_EQ(v.name, c.name) << c.text;
        EXPECT_EQ(format_image_source(v), c.formatted) << c.text;
        // The 11 covers all that can stand around the name: "R," is 2, a comma and five digits are
        // 6, a comma and the kind letter are 2, and one more place remains.
        EXPECT_EQ(image_source_text_length(v), int(v.name.size()) + 11);
        // The formatted text reads back as the same reference.
        ImageSource again;
        // The formatted name already has its folder and extension, so the second parse must add
        // neither again.
        ASSERT_EQ(parse_image_source(format_image_source(v), c.letter, kDir, again), status::ok) << c.text;
        EXPECT_TRUE(equal_image_source(v, again)) << c.text;
    }
}

// An index is refused for a bitmap file but allowed for an icon. An R reference must have a
// number, and it has to fit in 16 bits, so 70000 fails. Keywords are matched by case, and a letter
// that names no kind is refused as well.
TEST(MwImages, RefusedReferences) {
    const struct {
        const char* text;
        char letter;
    } cases[] = {
        {"F,X.TXT", 'B'},
        {"F,X.BMP,3", 'B'},
        {"F,", 'B'},
        {"F", 'B'},
        {"R,SHELL", 'I'},
        {"R,SHELL,5,Q", 'I'},
        {"R,SHELL,5,B,1", 'I'},
        {"R,SHELL,x", 'I'},
        {"R,SHELL,70000", 'I'},
        {"f,x.bmp", 'B'},
        {"", 'B'},
        {"F,X.ICO,3,4", 'I'},
        {"F,X.ICO,-3", 'I'},
        {"F,noext", 'Q'},
    };
    for (const auto& c : cases) {
        ImageSource v{ImageSource::kIcon, 9, "keep"};
        EXPECT_EQ(parse_image_source(c.text, c.letter, kDir, v), status::bad_value) << c.text;
        EXPECT_EQ(v.name, "keep") << c.text;
    }
}

TEST(MwImages, PathsAreUsedAsGiven) {
    ImageSource v;
    ASSERT_EQ(parse_image_source("F,Pics/Logo.Bmp", 'B', "/srv/", v), status::ok);
    // The folder already ends in a slash here, while the one used by the other tests does not;
    // both give a single separator.
    EXPECT_EQ(v.name, "/srv/Pics/Logo.Bmp");  // no case change, one separator
    ASSERT_EQ(parse_image_source("F,logo.bmp", 'B', "", v), status::ok);
    EXPECT_EQ(v.name, "logo.bmp");
    ImageSource other = v;
    other.name = "LOGO.BMP";
    EXPECT_FALSE(equal_image_source(v, other));  // host paths differ by case
}

// A refusal has different effects here: a pointer or marker becomes empty, an icon goes back to
// the default window icon, and a message icon keeps its old value. Code that calls these parsers
// cannot assume that a failed call left the variable alone.
TEST(MwImages, StockImagesAndWrongKinds) {
    ImageSource v;
    ASSERT_EQ(parse_pointer("M,WAIT", kDir, v), status::ok);
    EXPECT_TRUE(v.is_stock());
    // A stock image is held as a number, and formatting turns that number back into its name.
    EXPECT_EQ(v.stock_number(), 2);
    EXPECT_EQ(format_image(v), "M,WAIT");
    ASSERT_EQ(parse_pointer("Z,POINTER", kDir, v), status::ok);
    EXPECT_EQ(format_image(v), "Z,POINTER");
    ASSERT_EQ(parse_pointer("F,hand.cur", kDir, v), status::ok);
    EXPECT_EQ(format_image(v), "F,/opt/app/icons/hand.cur");
    // A bitmap is no pointer: refused, and the pointer is reset, not kept.
    EXPECT_EQ(parse_pointer("F,logo.bmp", kDir, v), status::bad_value);
    EXPECT_TRUE(image_source_empty(v));
    EXPECT_EQ(format_image(v), "");

    ASSERT_EQ(parse_marker("M,DIAMOND", kDir, v), status::ok);
    EXPECT_EQ(format_image(v), "M,DIAMOND");
    EXPECT_EQ(parse_marker("F,a.ico", kDir, v), status::bad_value);
    // An icon file is a valid reference in itself, but not a kind that a marker takes.
    EXPECT_TRUE(image_source_empty(v));

    ASSERT_EQ(parse_message_icon("M,QUEST", kDir, v), status::ok);
    EXPECT_EQ(format_image(v), "M,QUEST");
    EXPECT_EQ(parse_message_icon("M,CROSS", kDir, v), status::bad_value);
    EXPECT_EQ(format_image(v), "M,QUEST");  // a message icon keeps its value

    ASSERT_EQ(parse_icon("R,,101", kDir, v), status::ok);
    EXPECT_EQ(format_image(v), "R,,101,I");
    EXPECT_EQ(parse_icon("R,,101,B", kDir, v), status::bad_value);
    EXPECT_EQ(v.kind, default_window_icon().kind);  // back to the window icon
    // The default window icon formats to an empty text, so the kind above is what shows that it
    // was restored.
    EXPECT_EQ(format_image(v), "");
    EXPECT_EQ(parse_icon("M,WAIT", kDir, v), status::bad_value);
}

TEST(MwImages, PlacementAndDrawType) {
    struct Case {
        const char* text;
        bool ok;
        const char* formatted;
    };
    const Case cases[] = {
        {"FACE", true, "FACE,,1"},
        {"FACE,MIDDLE,2", true, "FACE,MIDDLE,2"},
        {"FULL,STRETCH", true, "FULL,STRETCH,1"},
        {"FULL,,255", true, "FULL,,255"},
        {"FULL,LEFT", false, ""},
        {"FACE,,0", false, ""},
        {"FACE,,256", false, ""},
        {"FACE,,2,", false, ""},
        {"face", false, ""},
        {"", false, ""},
        {"FACE,TOP", false, ""},
    };
    // The middle part depends on the first: MIDDLE goes with FACE and STRETCH with FULL. The last
    // part runs from 1 to 255 and is written out as 1 if it was left out, so "FACE" comes back as
    // "FACE,,1".
    for (const Case& c : cases) {
        ImagePlacement p;
        EXPECT_EQ(parse_image_placement(c.text, p) == status::ok, c.ok) << c.text;
        if (c.ok) EXPECT_EQ(format_image_placement(p), c.formatted) << c.text;
    }
    EXPECT_EQ(format_image_placement(ImagePlacement{}), "FACE,,1");

    DrawType d;
    ASSERT_EQ(parse_draw_type("ZBITMAP,/tmp/a.bmp", d), status::ok);
    EXPECT_EQ(format_draw_type(d), "ZBITMAP,/tmp/a.bmp");
    // "ZBITMAP,/tmp/a.bmp" has 18 characters, and one is added.
    EXPECT_EQ(draw_type_text_length(d), 19);
    ASSERT_EQ(parse_draw_type("MDRAW", d), status::ok);
    EXPECT_EQ(format_draw_type(d), "MDRAW");
    // ZBITMAP needs a file name after its comma, and MDRAW takes nothing after it.
    EXPECT_EQ(parse_draw_type("ZBITMAP", d), status::bad_value);
    EXPECT_EQ(parse_draw_type("ZBITMAP,", d), status::bad_value);
    EXPECT_EQ(parse_draw_type("MDRAW,1", d), status::bad_value);
}

}  // namespace
}  // namespace zvk::mw
