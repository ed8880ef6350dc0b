// Fonts of the shell on the headless back end: M collation of face names,
// the face list and its $ORDER walks, the font cache's sharing and
// substitution, and the terminal font list with its best-fit search.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/headless/headless_backend.h"
#include "shell/fonts/face_list.h"
#include "shell/fonts/font_cache.h"
#include "shell/fonts/font_functions.h"
#include "shell/fonts/terminal_fonts.h"

namespace zvk {
namespace {

// A display that also has a fixed-pitch bitmap face, one size twice and
// two sizes with the same cell.
class BitmapDisplay : public ui::HeadlessBackend {
  public:
    // Adds to the stock headless faces. The sizes of Fixed come unordered, with 9 twice and 300
    // beyond one byte, so that a list built from them has to sort, drop the repeat and drop the
    // size out of range. Clean is bitmap but not fixed-pitch, so it belongs in the face list and
    // not among the terminal fonts.
    std::vector<ui::FaceInfo> font_faces() override {
        std::vector<ui::FaceInfo> f = ui::HeadlessBackend::font_faces();
        f.push_back(ui::FaceInfo{"Fixed", false, true, {12, 9, 9, 300, 13}});
        f.push_back(ui::FaceInfo{"Clean", false, false, {10}});
        return f;
    }
    ui::FontMetrics font_metrics(const ui::FontSpec& font) override {
        // Sizes 12 and 13 of the bitmap face share one cell.
        if (font.face == "Fixed" && font.points == 13) return ui::fixed_metrics(ui::FontSpec{"Fixed", 12});
        return ui::fixed_metrics(font);
    }
};

TEST(Fonts, MCollationPutsCanonicNumbersFirst) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    // "01", "0.5", "1.50" and "-0" are not canonic numbers, so they collate as strings, after the
    // numbers: "01" comes after "1" although their values are equal. "2" before "10" holds only by
    // value, since as strings the order would turn round.
    const Case cases[] = {
        {"2", "10", -1},  {"10", "A", -1},  {"-1", "0", -1},        {".5", "1", -1}, {"01", "1", 1},
        {"0.5", "A", -1}, {"1.50", "1", 1}, {"Arial", "arial", -1}, {"B", "B", 0},   {"-0", "A", -1},
    };
    for (const Case& c : cases) {
        const int r = m_collate(c.a, c.b);
        // Reduces the result to -1, 0 or 1, since only its sign is compared, not its size.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
}

TEST(Fonts, TheFaceListIsSortedAndWalkedAsOrderWalksIt) {
    BitmapDisplay display;
    face_list faces;
    faces.rebuild(display);
    // A face whose name is a canonic number: it has to sort ahead of "Clean" and the other names,
    // by the same collation as $ORDER.
    faces.add(ui::FaceInfo{"10", true, false, {}});
    faces.add(ui::FaceInfo{"Fixed", true, true, {}});  // a scalable report wins
    std::vector<std::string> names;
    for (const face_entry& e : faces.entries()) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"10", "Clean", "DejaVu Sans", "DejaVu Sans Mono",
                                               "DejaVu Serif", "Fixed"}));
    // A lone size 0 stands for a scalable face. It replaces the bitmap sizes 9, 12 and 13 that the
    // display reported first.
    EXPECT_EQ(faces.find_face("Fixed")->sizes, std::vector<std::uint8_t>{0});
    EXPECT_EQ(faces.find_face("fixed"), nullptr) << "exact names";

    // An empty key starts the walk at either end, and an empty result ends it. A key that is no
    // face still has neighbours, taken from where it would sort.
    EXPECT_EQ(faces.order("", 1), "10");
    EXPECT_EQ(faces.order("", -1), "Fixed");
    EXPECT_EQ(faces.order("Clean", 1), "DejaVu Sans");
    EXPECT_EQ(faces.order("D", 1), "DejaVu Sans") << "a key between faces";
    EXPECT_EQ(faces.order("D", -1), "Clean");
    EXPECT_EQ(faces.order("Fixed", 1), "");
    EXPECT_EQ(faces.order("10", -1), "");

    face_list bitmap;
    bitmap.add(ui::FaceInfo{"Fixed", false, true, {12, 9, 9, 300, 13}});
    const face_entry& fixed = bitmap.entries()[0];
    EXPECT_EQ(fixed.sizes, (std::vector<std::uint8_t>{9, 12, 13})) << "ascending, once, 1 to 255";
    struct Case {
        const char* key;
        int direction;
        const char* next;
    };
    // The key need not be a size of the face: "10" goes on to "12". "-1" does not sort before 9
    // here but acts as a place past the last size, so forward gives nothing and backward gives
    // "13". "X" is a string and so follows every number.
    const Case cases[] = {
        {"", 1, "9"},    {"9", 1, "12"}, {"10", 1, "12"},  {"13", 1, ""}, {"", -1, "13"},
        {"12", -1, "9"}, {"-1", 1, ""},  {"-1", -1, "13"}, {"X", 1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(face_list::order_size(fixed, c.key, c.direction), c.next) << c.key << " " << c.direction;
}

TEST(Fonts, TheCacheSharesEachSpecificationAndReportsWhatWasDelivered) {
    ui::HeadlessBackend display;
    face_list faces;
    faces.rebuild(display);
    font_cache cache(display, &faces);

    // acquire writes the delivered face, size and style back into its argument, so this variable
    // no longer holds the original request afterwards.
    font_spec fixed{FACE_FIXED, "", 10, STYLE_BOLD};
    cached_font* a = cache.acquire(fixed);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(fixed.face, "DejaVu Sans Mono") << "the system's fixed face is this machine's";
    EXPECT_EQ(fixed.points, 10);
    EXPECT_EQ(fixed.style, STYLE_BOLD);
    EXPECT_GT(a->line_height, 0);
    // A fresh request is needed because the first one was overwritten. Both resolve to the same
    // face, size and style, so the cache hands out the same entry and counts a second use.
    font_spec again{FACE_FIXED, "", 10, STYLE_BOLD};
    cached_font* b = cache.acquire(again);
    EXPECT_EQ(a, b);
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(a->uses, 2);

    font_spec named{FACE_NAMED, "No Such Face", 12, 0};
    cached_font* c = cache.acquire(named);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(named.face, "DejaVu Sans") << "a missing face gets a substitute, told as delivered";
    // Zero points is refused with a null result and adds no entry, which is why the count below is
    // still 2.
    font_spec none{FACE_NAMED, "DejaVu Sans", 0, 0};
    EXPECT_EQ(cache.acquire(none), nullptr);

    // Clears the caller's pointer and takes back one use. The entry lives on for b, so the cache
    // still holds two: this one and the substitute.
    cache.release(a);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(cache.size(), 2u);
    cache.release(b);
    EXPECT_EQ(cache.size(), 1u) << "gone after the last release";
    // An address the cache never handed out, and not even that of a cached_font. Release can only
    // compare it with the entries it holds; reading a use count through it would read another
    // type's memory.
    cached_font* stale = reinterpret_cast<cached_font*>(&none);
    cache.release(stale);
    EXPECT_EQ(stale, nullptr);
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(kind_face(FACE_SERIF), "MS Serif");
    EXPECT_EQ(machine_face("MS Serif", &faces), "DejaVu Serif");
}

TEST(Fonts, TheTerminalListHoldsBitmapCellsOnceAndTheScalableSizesAsked) {
    BitmapDisplay display;
    terminal_font_list list;
    // With no sizes asked for, the scalable face adds nothing, which leaves the bitmap cells and
    // the stock font.
    build_terminal_font_list(list, display, true, kTerminalScalableFace, "");
    std::vector<std::string> labels;
    for (const terminal_font& f : list.entries) labels.push_back(terminal_font_label(f));
    // Fixed 9 (6 x 12) and 12 (8 x 16; 13 has the same cell), then the
    // stock font (7 x 15), which none of them is.
    EXPECT_EQ(labels, (std::vector<std::string>{"6 x 12", "8 x 16", "7 x 15"}));

    // Only 12 and 7 are accepted, giving 3 + 2 = 5 entries. The scalable ones follow the stock
    // font, so the first of them is at index 3.
    build_terminal_font_list(list, display, true, kTerminalScalableFace, "0,12,abc,99,7");
    EXPECT_EQ(list.entries.size(), 5u) << "sizes outside 1-98 and bad numbers are left out";
    EXPECT_TRUE(list.entries[3].truetype);
    EXPECT_EQ(list.entries[3].spec.face, "DejaVu Sans Mono");
    // The flag is false, so the list stays as it was; a rebuild with these empty sizes would bring
    // it down to 3.
    build_terminal_font_list(list, display, false, kTerminalScalableFace, "");
    EXPECT_EQ(list.entries.size(), 5u) << "kept unless rebuilt";
    build_terminal_font_list(list, display, true, "Proportional Only", "12");
    EXPECT_EQ(list.entries.size(), 3u) << "a face the display lacks gives nothing";
}

TEST(Fonts, TheSharedTerminalListTakesItsScalableFaceAndSizesFromTheSettings) {
    struct Case {
        const char* face;
        const char* sizes;
        std::size_t scalable;
    } cases[] = {
        {"DejaVu Sans Mono", "10,12", 2},
        {"DejaVu Sans Mono", "", 0},
        {"Proportional Only", "12", 0},
    };
    // Each case on a display of its own, made where the last one stood:
    // the shared list is built again for each new display all the same.
    std::optional<BitmapDisplay> display;
    for (const Case& c : cases) {
        display.reset();
        // The optional constructs the new display in the same storage, so its address equals the
        // last one's. A shared list recognised by address alone would still show the first case's
        // two scalable entries in the second case, which wants none.
        display.emplace();
        set_terminal_font_settings_source([&c] { return terminal_font_settings{c.face, c.sizes}; });
        const terminal_font_list& list = shared_terminal_fonts(*display);
        std::size_t scalable = 0;
        for (const terminal_font& f : list.entries) scalable += f.truetype ? 1 : 0;
        EXPECT_EQ(scalable, c.scalable) << c.face << " " << c.sizes;
    }
    // The source outlives this test and its lambda refers to the local cases, so it must be taken
    // away before they go out of scope.
    set_terminal_font_settings_source({});
    const terminal_font_settings none = current_terminal_font_settings();
    EXPECT_EQ(none.face, kTerminalScalableFace) << "without a source the defaults serve";
    EXPECT_EQ(none.sizes, kTerminalScalableSizes);
}

TEST(Fonts, FindingATerminalFontPrefersTheWidestThenTheNearestHeight) {
    terminal_font_list list;
    auto add = [&](int w, int h, bool tt) {
        list.entries.push_back(terminal_font{ui::FontSpec{"F", h}, w, h, tt});
    };
    add(8, 12, false);
    add(8, 12, true);
    add(8, 8, false);
    add(8, 16, false);
    add(6, 8, false);
    add(10, 20, true);
    // The stock font is kept apart from the entries and is the answer when none of them qualifies.
    list.stock = terminal_font{ui::FontSpec{"Stock", 11}, 7, 15, false};
    struct Case {
        int width, height;
        char kind;
        int want_w, want_h;
        bool want_tt;
    };
    // Kind 'R' admits only bitmap entries, 'T' only scalable ones, 0 both. For 9 x 14 the widest
    // that fits is 8, and of heights 12 and 16, equally near, 12 wins. With width 0 the height is
    // the limit: 16 passes over the 10 x 20 entry, 25 takes it, and 4 leaves only the stock font.
    // Height 0 is no target to be near, or 8 x 8 would win the last case.
    const Case cases[] = {
        {8, 12, 'R', 8, 12, false}, {8, 12, 'T', 8, 12, true}, {9, 14, 0, 8, 12, false},
        {8, 7, 'R', 8, 8, false},   {0, 16, 0, 8, 16, false},  {0, 12, 'T', 8, 12, true},
        {0, 25, 0, 10, 20, true},   {5, 5, 0, 7, 15, false},   {0, 4, 'R', 7, 15, false},
        {8, 0, 0, 8, 12, false},
    };
    for (const Case& c : cases) {
        // Starts as true so that a false result must have been written by the call.
        bool tt = true;
        const terminal_font& f = find_terminal_font(list, c.width, c.height, c.kind, tt);
        EXPECT_EQ(f.width, c.want_w) << c.width << "x" << c.height << c.kind;
        EXPECT_EQ(f.height, c.want_h) << c.width << "x" << c.height << c.kind;
        EXPECT_EQ(tt, c.want_tt) << c.width << "x" << c.height << c.kind;
    }
    bool tt = true;
    terminal_font_list empty;
    empty.stock = list.stock;
    // Compares addresses: the result refers into the list passed in, so it is valid only as long
    // as that list is.
    EXPECT_EQ(&find_terminal_font(empty, 8, 12, 'R', tt), &empty.stock);
    EXPECT_FALSE(tt);
}

TEST(Fonts, TheFontFunctionsMeasureInPixelsPointsAndDialogUnits) {
    // Headless cells: 12 points are 8 by 16 pixels; the dialog base units
    // come from the 9-point control font (6 by 12).
    ui::HeadlessBackend display;
    face_list faces;
    faces.rebuild(display);
    font_cache cache(display, &faces);
    const font_spec fixed{FACE_FIXED, "", 12, 0};
    struct Case {
        int kind;
        font_spec spec;
        const char* units;
        const char* text;
        long width;
        bool ok;
        const char* result;
    };
    // A 16 pixel height is 16 * 72 / 96 = 12 points and 16 * 8 / 12 = 10.7, rounded to 11, dialog
    // units; a width of 8 is 8 * 4 / 6 = 5.3, rounded to 5. The fit counts whole cells: 39 / 8
    // gives 4, and 1000 stops at the text's 5 characters. A substituted face is a success with an
    // empty result, while a bad width, zero points or an unknown kind fails.
    const Case cases[] = {
        {FONT_WFONT, fixed, "PIXEL", "", 0, true, "16,8,8"},
        {FONT_WFONT, fixed, "point", "", 0, true, "12,6,6"},
        {FONT_WFONT, fixed, "ZDLG", "", 0, true, "11,5,5"},
        {FONT_WFONT, font_spec{FACE_NAMED, "DejaVu Serif", 10, STYLE_BOLD}, "PIXEL", "", 0, true, "13,7,7"},
        {FONT_WFONT, font_spec{FACE_NAMED, "No Such Face", 10, 0}, "PIXEL", "", 0, true, ""},  // not as asked
        {FONT_WTWIDTH, fixed, "PIXEL", "", 0, true, "0"},
        {FONT_WTWIDTH, fixed, "PIXEL", "abc", 0, true, "24"},
        {FONT_WTWIDTH, fixed, "POINT", "abc", 0, true, "18"},
        {FONT_WTWIDTH, fixed, "PIXEL", "\xe9t\xe9", 0, true, "24"},  // ANSI characters, one cell each
        {FONT_WTFIT, fixed, "PIXEL", "hello", 40, true, "5"},
        {FONT_WTFIT, fixed, "PIXEL", "hello", 1000, true, "5"},
        {FONT_WTFIT, fixed, "PIXEL", "hello", 39, true, "4"},
        {FONT_WTFIT, fixed, "PIXEL", "hello", 0, true, "0"},
        {FONT_WTFIT, fixed, "PIXEL", "h", 7, true, "0"},
        {FONT_WTFIT, fixed, "POINT", "hello", 12, true, "2"},  // 16 pixels
        {FONT_WTFIT, fixed, "PIXEL", "hello", -1, false, ""},
        {FONT_WTFIT, fixed, "PIXEL", "hello", 65536, false, ""},
        {FONT_WFONT, font_spec{FACE_FIXED, "", 0, 0}, "PIXEL", "", 0, false, ""},
        {7, fixed, "PIXEL", "", 0, false, ""},
    };
    for (const Case& c : cases) {
        font_units units{};
        ASSERT_TRUE(parse_font_units(c.units, units)) << c.units;
        // Filled beforehand so that a successful call that leaves the result untouched is noticed,
        // even where the expected text is empty.
        std::string result = "stale";
        EXPECT_EQ(eval_font_function(cache, display, c.kind, c.spec, units, c.text, c.width, result), c.ok)
            << c.kind << " " << c.text << " " << c.width;
        if (c.ok) EXPECT_EQ(result, c.result) << c.kind << " " << c.units << " " << c.text << " " << c.width;
    }
    // Covers the failed calls and the substituted face too: each path has to give back the font it
    // acquired.
    EXPECT_EQ(cache.size(), 0u) << "every font was released";
    font_units units{};
    EXPECT_FALSE(parse_font_units("REL", units));
    EXPECT_FALSE(parse_font_units("CHAR", units));
}

}  // namespace
}  // namespace zvk
