// The GENERIC gadget on the headless window layer: the DRAW list's change
// tracking, the replay from the lowest changed command giving the same
// draw objects and the same picture as a full redraw, the arc geometry,
// the pen and mode words, and the bitmap file of DRAWTYPE "ZBITMAP" read
// back byte by byte.
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "mwapi/gadgets/drawing_window.h"
#include "mwapi/gadgets/gadget_types.h"
#include "mwapi/gadgets/generic_box_presentation.h"
#include "mwapi/model/bridge.h"
#include "mwapi/model/draw_list.h"
#include "mwapi/model/keywords.h"
#include "mwapi/model/model.h"
#include "mwapi/windows/app_window_presentation.h"
#include "mwapi/windows/ui_layer.h"
#include "platform/ui/bmp_file.h"
#include "platform/ui/headless/headless_backend.h"
#include "platform/ui/headless/recording_canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/ui.h"
#include "tests/unit/mw_generic_fixture.h"

namespace zvk::mw {
namespace {

// ---- the list's change tracking ----------------------------------------------------------

const MAttrRule kNoRules[] = {{kw::TYPE, AttrForm::Text, nullptr, SetRule::No, KillRule::None, DataRule::One}};

struct TrackingCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> before;  // set, then tracking reset
    std::vector<std::pair<const char*, const char*>> changes;  // key and text (null: kill)
    long lowest;
    const char* pending_key;  // null: none
    bool owned;
};

TEST(MwDrawList, TracksTheLowestChangeAndTheCommandThatStoodThere) {
    const std::vector<std::pair<const char*, const char*>> ten = {
        {"1", "POINT,1,1"}, {"2", "POINT,2,2"}, {"3", "POINT,3,3"}, {"4", "POINT,4,4"}, {"5", "POINT,5,5"},
        {"6", "POINT,6,6"}, {"7", "POINT,7,7"}, {"8", "POINT,8,8"}, {"9", "POINT,9,9"}, {"10", "POINT,10,10"}};
    const TrackingCase cases[] = {
        {"append", ten, {{"11", "BOX,0,0,1,1"}}, 10, nullptr, true},
        {"insert", ten, {{"2.5", "BOX,0,0,1,1"}}, 2, "3", false},
        {"replace", ten, {{"3", "BOX,0,0,1,1"}}, 2, "3", true},
        {"kill", ten, {{"4", nullptr}}, 3, "4", true},
        {"kill absent", ten, {{"4.5", nullptr}}, 4, "5", false},
        {"five then two", ten, {{"6", "LINE,0,0,1,1"}, {"3", "LINE,0,0,1,1"}}, 2, "3", true},
        {"two then five", ten, {{"3", "LINE,0,0,1,1"}, {"6", nullptr}}, 2, "3", true},
        {"refused", ten, {{"3", "LINE,0,0,1"}}, -1, nullptr, false},
        {"first insert", ten, {{"0", "BOX,0,0,1,1"}}, 0, "1", false},
    };
    for (const TrackingCase& c : cases) {
        MAttrTbl table(kNoRules, 1, MElementRef(), MElementRef(), etype::GENERIC);
        MDrawList list(table);
        for (const auto& [key, text] : c.before) ASSERT_EQ(list.Set(key, text, false), status::ok) << c.name;
        list.ResetTracking();
        (void)list.TakeChanged();
        table.changed = false;
        for (const auto& [key, text] : c.changes) {
            if (text == nullptr)
                list.Kill(key);
            else
                (void)list.Set(key, text, false);
        }
        EXPECT_EQ(list.LowestChanged(), c.lowest) << c.name;
        EXPECT_EQ(table.changed, c.lowest >= 0) << c.name;
        if (c.pending_key == nullptr) {
            EXPECT_EQ(list.Pending(), nullptr) << c.name;
        } else {
            ASSERT_NE(list.Pending(), nullptr) << c.name;
            EXPECT_EQ(list.Pending()->key.text(), c.pending_key) << c.name;
            EXPECT_EQ(list.PendingOwned(), c.owned) << c.name;
        }
        // The previous links follow the list.
        for (std::size_t i = 0; i < list.Count(); ++i)
            EXPECT_EQ(list.At(i)->previous, i == 0 ? nullptr : list.At(i - 1)) << c.name << " at " << i;
    }
}

TEST(MwDrawList, ClearKeepsTheFirstCommandAsTheCut) {
    MAttrTbl table(kNoRules, 1, MElementRef(), MElementRef(), etype::GENERIC);
    MDrawList list(table);
    ASSERT_EQ(list.Set("1", "BOX,0,0,1,1", false), status::ok);
    ASSERT_EQ(list.Set("2", "BOX,0,0,2,2", false), status::ok);
    list.At(0)->window_object = 77;
    list.ResetTracking();
    list.Clear();
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(list.LowestChanged(), 0);
    ASSERT_NE(list.Pending(), nullptr);
    EXPECT_EQ(list.Pending()->window_object, 77u);
    list.ResetTracking();
    EXPECT_EQ(list.Pending(), nullptr);
}

// ---- the gadget on the headless layer -----------------------------------------------------

class MwGeneric : public ::testing::Test, public test::GenericFixture {
  protected:
    void SetUp() override { Start(false); }
    void TearDown() override { Stop(); }
    // The picture a gadget's window shows.
    ui::Image Shown(const std::string& name) {
        Pump();
        MpGenericBox* box = Box(name);
        if (box == nullptr) return {};
        auto* canvas = dynamic_cast<ui::RecordingCanvas*>(facade->canvas(box->Hwnd()));
        if (canvas == nullptr) return {};
        const ui::Rect r = facade->get_client_rect(box->Hwnd());
        return canvas->raster(ui::Size{r.width(), r.height()});
    }
    std::size_t Ops(const std::string& name) {
        auto* canvas = dynamic_cast<ui::RecordingCanvas*>(facade->canvas(Box(name)->Hwnd()));
        return canvas ? canvas->ops().size() : 0;
    }
};

// Edits of a drawing, each its own M command; the final list is drawn in
// one go by a second gadget, and both must show the same objects and the
// same picture.
struct EditCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> edits;  // key, text (null: kill; key null: KILL DRAW)
};

TEST_F(MwGeneric, ReplayingFromTheLowestChangeDrawsWhatAFullRedrawDraws) {
    const std::vector<std::pair<const char*, const char*>> base = {
        {"1", "FCOLOR,65535,0,0"}, {"2", "FILLPAT,SOLID"}, {"3", "BOX,5,5,40,30"},    {"4", "PENSIZE,3"},
        {"5", "FCOLOR,0,0,65535"}, {"6", "LINE,0,0,100,60"}, {"7", "FSIZE,20"},       {"8", "OVAL,50,10,90,50"},
        {"9", "FILLPAT,CROSSHATCH"}, {"10", "PIE,60,40,20,0,120"}, {"11", "POINT,10,50"}, {"12", "UNITS,REL"},
        {"13", "BOX,0,0,10,10"}};
    const EditCase cases[] = {
        {"append", {{"14", "ARC,30,30,20,45,270"}}},
        {"change the third", {{"3", "BOX,10,10,20,20"}}},
        {"change the first", {{"1", "FCOLOR,0,65535,0"}}},
        {"insert a colour", {{"5.5", "FCOLOR,0,32768,0"}}},
        {"kill a drawing", {{"8", nullptr}}},
        {"kill a state", {{"4", nullptr}}},
        {"change the font size", {{"7", "FSIZE,8"}}},
        {"change the units", {{"12", "UNITS,PIXEL"}}},
        {"two edits, later first", {{"10", "PIE,60,40,25,90,0"}, {"6", "LINE,100,0,0,60"}}},
        {"kill then append", {{"13", nullptr}, {"20", "DMODE,XOR"}, {"21", "BOX,0,0,50,50"}}},
        {"kill all then draw", {{nullptr, nullptr}, {"1", "OVAL,0,0,30,30"}}},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        Window(200, 150);
        Make("D", {{"POS", "0,0"}, {"SIZE", "120,80"}, {"FRAMED", "0"}});
        for (const auto& [key, text] : base) Draw("D", key, text);
        Pump();
        std::vector<std::pair<std::string, std::string>> final_list(base.begin(), base.end());
        for (const auto& [key, text] : c.edits) {
            if (key == nullptr) {
                Kill({"Q", "G", "D", "DRAW"});
                final_list.clear();
                continue;
            }
            if (text == nullptr)
                Kill({"Q", "G", "D", "DRAW", key});
            else
                Draw("D", key, text);
            Pump();
        }
        // The same list in one command.
        Make("F", {{"POS", "0,0"}, {"SIZE", "120,80"}, {"FRAMED", "0"}});
        DrawInOneCommand("F", Entries("D"));
        ASSERT_NE(Box("D"), nullptr);
        ASSERT_NE(Box("F"), nullptr);
        EXPECT_EQ(Dump(Box("D")->Drawing()), Dump(Box("F")->Drawing()));
        const ui::Image shown = Shown("D"), full = Shown("F");
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(Differences(shown, full), 0);
        Kill({"Q"});
    }
}

TEST_F(MwGeneric, AppendingDrawsOnlyTheNewCommand) {
    Window(200, 150);
    Make("D", {{"POS", "0,0"}, {"SIZE", "120,80"}});
    Draw("D", "1", "BOX,0,0,10,10");
    Draw("D", "2", "FCOLOR,65535,0,0");
    Pump();
    const std::size_t objects = Box("D")->Drawing().ObjectCount();
    const std::size_t ops = Ops("D");
    Draw("D", "3", "LINE,0,0,50,50");
    Pump();
    // One more object, drawn at once: one more drawing call, no repaint.
    EXPECT_EQ(Box("D")->Drawing().ObjectCount(), objects + 1);
    EXPECT_EQ(Ops("D"), ops + 1);
}

// A list filled from its end, each command its own M command, is
// replayed once when the messages are pumped, not once a command; each
// command appended after that reads only itself and the one before it
// (the state in force there), however long the list; and a KILL of DRAW
// gives the drawing's objects back.  Before, the first cost N*N/2 commands
// replayed and drawn, the second a walk back over the whole list.
TEST_F(MwGeneric, AListSetFromItsEndOrAppendedToCostsWorkInProportionToItsLength) {
    constexpr int kCount = 300;
    Window(200, 150);
    Make("D", {{"POS", "0,0"}, {"SIZE", "120,80"}, {"FRAMED", "0"}});
    Draw("D", "0", "FSIZE,10");
    Draw("D", ".5", "UNITS,PIXEL");
    Pump();
    auto line = [](int k) {
        return "LINE," + std::to_string(k % 100) + ",0," + std::to_string(k % 100 + 8) + ",50";
    };
    for (int k = kCount; k >= 1; --k) Draw("D", std::to_string(k), line(k));
    Pump();
    ASSERT_NE(Box("D"), nullptr);
    EXPECT_LE(Box("D")->ReplayedCommands(), std::uint64_t(3 * kCount));
    EXPECT_LE(Ops("D"), std::size_t(4 * kCount));
    const std::uint64_t before = Box("D")->ReplayedCommands();
    for (int k = kCount + 1; k <= 2 * kCount; ++k) {
        Draw("D", std::to_string(k), line(k));
        Pump();
    }
    EXPECT_LE(Box("D")->ReplayedCommands() - before, std::uint64_t(2 * kCount));
    // The same picture as the list drawn in one go.
    Make("F", {{"POS", "0,0"}, {"SIZE", "120,80"}, {"FRAMED", "0"}});
    DrawInOneCommand("F", Entries("D"));
    EXPECT_EQ(Dump(Box("D")->Drawing()), Dump(Box("F")->Drawing()));
    // KILL of DRAW: the drawing keeps only its base colour and mode and
    // the gadget's colour.
    Kill({"Q", "G", "D", "DRAW"});
    Pump();
    EXPECT_EQ(Box("D")->Box().Draw().Count(), 0u);
    EXPECT_LE(Box("D")->Drawing().ObjectCount(), 3u);
}

// Commands far out of any window (device points past an int's range)
// leave the picture as it is without them, drawn at once, painted again
// after a cut and after a scroll: every sum of their coordinates stays in
// range (the sanitizer build checks each).
TEST_F(MwGeneric, CommandsFarOutOfTheWindowLeaveThePictureAsItIs) {
    Window(200, 150);
    const Sets near = {{"1", "FILLPAT,SOLID"}, {"2", "BOX,5,5,40,30"}, {"9", "OVAL,50,10,90,50"}};
    const Sets far = {{"3", "POINT,99999999999,-99999999999"},
                      {"4", "LINE,99999999999,0,99999999999,5"},
                      {"5", "BOX,-99999999999,90,99999999999,95"},
                      {"6", "OVAL,99999999999,99999999999,99999999999,99999999999"},
                      {"7", "DRAWTEXT,-99999999999,-99999999999,far"},
                      {"8", "ARC,99999999999,0,99999999999,0,90"}};
    Sets all = near;
    all.insert(all.end(), far.begin(), far.end());
    for (const char* name : {"D", "F"}) Make(name, {{"POS", "0,0"}, {"SIZE", "120,80"}, {"FRAMED", "0"}});
    DrawInOneCommand("D", all);
    DrawInOneCommand("F", near);
    EXPECT_EQ(Differences(Shown("D"), Shown("F")), 0);
    // A cut before them, and a scroll: everything painted again.
    for (const char* name : {"D", "F"}) {
        Draw(name, "1.5", "FCOLOR,0,0,65535");
        Pump();
        Set({"Q", "G", name, "ZVIEWPORT"}, "2,3");
    }
    EXPECT_EQ(Differences(Shown("D"), Shown("F")), 0);
}

// A text drawn after FSTYLE carries the style's underline, bold and italic
// to the canvas; NORMAL takes them all away again.
TEST_F(MwGeneric, TextsDrawInTheStyleFstyleSets) {
    Window(200, 150);
    Make("D", {{"POS", "0,0"}, {"SIZE", "120,80"}});
    Draw("D", "1", "FSTYLE,ULINE");
    Draw("D", "2", "DRAWTEXT,5,5,under");
    Draw("D", "3", "FSTYLE,BOLD,ITALIC,ULINE");
    Draw("D", "4", "DRAWTEXT,5,25,all");
    Draw("D", "5", "FSTYLE,NORMAL");
    Draw("D", "6", "DRAWTEXT,5,45,plain");
    Pump();
    auto* canvas = dynamic_cast<ui::RecordingCanvas*>(facade->canvas(Box("D")->Hwnd()));
    ASSERT_NE(canvas, nullptr);
    std::vector<std::string> texts;
    for (const ui::DrawOp& op : canvas->ops()) {
        if (op.kind != ui::DrawOp::kText) continue;
        std::string line = op.text;
        line += op.font.underline ? " U" : " -";
        line += op.font.bold ? "B" : "-";
        line += op.font.italic ? "I" : "-";
        texts.push_back(line);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"under U--", "all UBI", "plain ---"}));
}

TEST_F(MwGeneric, ArcsStartAndEndOnTheirRoundedRays) {
    struct Case {
        const char* command;
        ui::Rect box;
        int points[4];
    } const cases[] = {
        {"ARC,100,100,50,0,90", {50, 50, 150, 150}, {150, 100, 100, 50}},
        {"ARC,0,0,10,-45,45", {-10, -10, 10, 10}, {7, 7, 7, -7}},
        {"PIE,20,20,10,180,-90.5", {10, 10, 30, 30}, {10, 20, 20, 30}},
        {"ARC,0,0,10,405,0", {-10, -10, 10, 10}, {7, -7, 10, 0}},
    };
    Window(300, 300);
    Make("D", {{"POS", "0,0"}, {"SIZE", "200,200"}, {"FRAMED", "0"}});
    for (const Case& c : cases) {
        Draw("D", "1", c.command);
        const CGBBase& d = Box("D")->Drawing();
        const auto* o = dynamic_cast<const CGBDrawObject*>(d.Object(d.ObjectCount() - 1));
        ASSERT_NE(o, nullptr) << c.command;
        EXPECT_EQ(o->rect, c.box) << c.command;
        EXPECT_EQ(std::vector<int>(o->points, o->points + 4), std::vector<int>(c.points, c.points + 4))
            << c.command;
    }
}

TEST_F(MwGeneric, PenSizeDrawModeAndPatternChangeOnlyTheirPart) {
    struct Case {
        const char* command;
        int pattern, pen_width, draw_mode;
    } const cases[] = {
        {"PENSIZE,3", 6, 3, kGbSolid},        {"PENSIZE,-2", 6, 65534, kGbSolid},
        {"PENSIZE,32000", 6, 1, kGbSolid},    {"DMODE,XOR", 6, 1, kGbXor},
        {"FILLPAT,SOLID", 7, 1, kGbSolid},    {"FILLPAT,BDIAGONAL", 2, 1, kGbSolid},
        {"FILLPAT,VERTICAL", 1, 1, kGbSolid}, {"FILLPAT,NONE", 6, 1, kGbSolid},
    };
    Window(300, 300);
    Make("D", {{"POS", "0,0"}, {"SIZE", "50,50"}});
    for (const Case& c : cases) {
        Draw("D", "1", c.command);
        const CGBBase& d = Box("D")->Drawing();
        const auto* m = dynamic_cast<const CGBMode*>(d.Object(d.ObjectCount() - 1));
        ASSERT_NE(m, nullptr) << c.command;
        EXPECT_EQ(m->pattern, c.pattern) << c.command;
        EXPECT_EQ(m->pen_width, c.pen_width) << c.command;
        EXPECT_EQ(m->draw_mode, c.draw_mode) << c.command;
    }
}

// The file's bytes, little-endian fields.
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}
std::uint32_t le16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8;
}

TEST_F(MwGeneric, ABitmapGadgetWritesItsDrawingAsABitmapFile) {
    std::string name = "zvk_generic_";
    name += std::to_string(::getpid());
    name += ".bmp";
    const std::string file = (std::filesystem::temp_directory_path() / name).string();
    const std::string picture = file + ".in.bmp";
    ASSERT_TRUE(ui::write_bitmap_file(picture, ui::Image::filled(4, 3, 0xFF0000FFu)));
    std::remove(file.c_str());
    Window(300, 300);
    const std::string type = "ZBITMAP," + file;
    Make("B", {{"POS", "0,0"}, {"SIZE", "41,30"}, {"DRAWTYPE", type}, {"BCOLOR", "0,65535,0"}});
    EXPECT_FALSE(facade->is_window_visible(Box("B")->Hwnd()));
    Draw("B", "1", "FCOLOR,65535,0,0");
    Draw("B", "2", "FILLPAT,SOLID");
    Draw("B", "3", "BOX,10,5,21,16");
    Draw("B", "4", "BITMAP,30,20,F," + picture);
    std::vector<std::uint8_t> b;
    ASSERT_TRUE(ui::read_file_bytes(file, &b));
    const std::size_t row = (41 * 3 + 3) / 4 * 4;  // 124
    ASSERT_EQ(b.size(), 54 + row * 30);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(le32(b, 2), b.size());
    EXPECT_EQ(le32(b, 6), 0u);
    EXPECT_EQ(le32(b, 10), 54u);
    EXPECT_EQ(le32(b, 14), 40u);
    EXPECT_EQ(le32(b, 18), 41u);
    EXPECT_EQ(le32(b, 22), 30u);
    EXPECT_EQ(le16(b, 26), 1u);
    EXPECT_EQ(le16(b, 28), 24u);
    EXPECT_EQ(le32(b, 30), 0u);
    EXPECT_EQ(le32(b, 34), row * 30);
    // Pixels bottom-up, blue, green, red.
    auto pixel = [&](int x, int y) {
        const std::size_t at = 54 + std::size_t(29 - y) * row + std::size_t(x) * 3;
        return std::uint32_t(b[at + 2]) << 16 | std::uint32_t(b[at + 1]) << 8 | b[at];
    };
    EXPECT_EQ(pixel(0, 0), 0x000000u);   // the frame
    EXPECT_EQ(pixel(40, 29), 0x000000u);
    EXPECT_EQ(pixel(5, 5), 0x00FF00u);   // the background
    EXPECT_EQ(pixel(15, 10), 0xFF0000u);  // inside the box
    EXPECT_EQ(pixel(10, 5), 0xFF0000u);   // its outline
    EXPECT_EQ(pixel(21, 16), 0x00FF00u);  // right and bottom excluded
    EXPECT_EQ(pixel(30, 20), 0x0000FFu);  // the bitmap at its natural size
    EXPECT_EQ(pixel(33, 22), 0x0000FFu);
    EXPECT_EQ(pixel(34, 23), 0x00FF00u);
    // Without the frame only the background and the drawing; a viewport
    // moves the drawing.
    Set({"Q", "G", "B", "FRAMED"}, "0");
    Set({"Q", "G", "B", "ZVIEWPORT"}, "5,5");
    ASSERT_TRUE(ui::read_file_bytes(file, &b));
    EXPECT_EQ(pixel(0, 0), 0x00FF00u);
    EXPECT_EQ(pixel(5, 0), 0xFF0000u);
    EXPECT_EQ(pixel(16, 11), 0x00FF00u);
    EXPECT_EQ(pixel(25, 15), 0x0000FFu);
    // A character beyond ASCII in a text stops nothing drawn after it.
    Draw("B", "5", std::string("DRAWTEXT,6,6,Caf") + char(0xE9) + " x");
    Draw("B", "6", "BOX,35,10,40,17");
    ASSERT_TRUE(ui::read_file_bytes(file, &b));
    EXPECT_EQ(pixel(32, 8), 0xFF0000u);
    std::remove(file.c_str());
    std::remove(picture.c_str());
    // A file that cannot be written leaves the gadget as it is.
    Make("C", {{"POS", "0,0"}, {"SIZE", "10,10"}, {"DRAWTYPE", "ZBITMAP,/nonexistent/dir/x.bmp"}});
    Draw("C", "1", "BOX,0,0,5,5");
    EXPECT_EQ(Box("C")->Drawing().ObjectCount(), 5u);
}

// The file takes the display's depth: a display of 256 colours gives 8 bits
// and the system palette, one of 16 colours 4 bits and the sixteen standard
// colours, a monochrome one 1 bit; each pixel is the index of the nearest
// colour, packed from the high bits, rows padded to four bytes.
TEST_F(MwGeneric, ABitmapFileHasTheDisplaysDepthAndColourTable) {
    struct Case {
        int display_bits, file_bits;
        std::size_t colours;
        std::uint32_t red, cyan, background;  // the colours the pixels get
    } const cases[] = {
        {8, 8, 256, 0xFF0000, 0x00FFFF, 0xFFFFFF},
        {4, 4, 16, 0xFF0000, 0x00FFFF, 0xFFFFFF},
        {1, 1, 2, 0x000000, 0xFFFFFF, 0xFFFFFF},  // red nearer black, cyan nearer white
        {16, 24, 0, 0, 0, 0},
    };
    std::string name = "zvk_generic_depth_";
    name += std::to_string(::getpid());
    name += ".bmp";
    const std::string file = (std::filesystem::temp_directory_path() / name).string();
    Window(300, 300);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display_bits);
        ui::ScreenInfo screen;
        screen.bits_per_pixel = c.display_bits;
        headless->set_screen_info(screen);
        std::remove(file.c_str());
        std::string gadget = "B";
        gadget += std::to_string(n++);
        Make(gadget, {{"POS", "0,0"},
                      {"SIZE", "13,3"},
                      {"FRAMED", "0"},
                      {"BCOLOR", "65535,65535,65535"},
                      {"DRAWTYPE", "ZBITMAP," + file}});
        DrawInOneCommand(gadget, {{"1", "FCOLOR,65535,0,0"},
                                  {"2", "POINT,0,0"},
                                  {"3", "FCOLOR,0,65535,65535"},
                                  {"4", "POINT,9,2"}});
        std::vector<std::uint8_t> b;
        ASSERT_TRUE(ui::read_file_bytes(file, &b));
        const std::size_t start = 54 + 4 * c.colours;
        const std::size_t row = (13 * std::size_t(c.file_bits) + 31) / 32 * 4;
        ASSERT_EQ(b.size(), start + row * 3);
        EXPECT_EQ(le32(b, 2), b.size());
        EXPECT_EQ(le32(b, 10), start);
        EXPECT_EQ(le16(b, 28), std::uint32_t(c.file_bits));
        EXPECT_EQ(le32(b, 34), row * 3);
        const std::span<const std::uint32_t> table = ui::bitmap_colour_table(c.file_bits);
        ASSERT_EQ(table.size(), c.colours);
        for (std::size_t i = 0; i < c.colours; ++i)  // blue, green, red, 0
            ASSERT_EQ(le32(b, 54 + 4 * i), table[i]) << i;
        if (c.file_bits == 8) {
            EXPECT_EQ(table[0], 0x000000u);
            EXPECT_EQ(table[7], 0xC0C0C0u);
            EXPECT_EQ(table[249], 0xFF0000u);
            EXPECT_EQ(table[255], 0xFFFFFFu);
        }
        if (c.file_bits == 24) {
            // Red at the top left (the last row); cyan on the first row.
            EXPECT_EQ(le32(b, start + 2 * row) & 0xFFFFFF, 0xFF0000u);
            EXPECT_EQ(le32(b, start + 9 * 3) & 0xFFFFFF, 0x00FFFFu);
            continue;
        }
        // The index of a pixel (rows bottom-up).
        auto index = [&](int x, int y) -> std::uint32_t {
            const std::uint8_t byte = b[start + std::size_t(2 - y) * row + std::size_t(x * c.file_bits / 8)];
            const int shift = 8 - c.file_bits - (x * c.file_bits) % 8;
            return (byte >> shift) & ((1u << c.file_bits) - 1);
        };
        EXPECT_EQ(table[index(0, 0)], c.red);
        EXPECT_EQ(table[index(9, 2)], c.cyan);
        EXPECT_EQ(table[index(5, 1)], c.background);
        EXPECT_EQ(table[index(12, 2)], c.background);
        EXPECT_EQ(table[index(1, 0)], c.background);
    }
    std::remove(file.c_str());
}

// XOR draws every part of a shape in its own colour XORed with what is
// there: the pen, a hatch's lines in the foreground and an opaque hatch's
// gaps in the background colour; drawn twice, the shape is gone.
TEST_F(MwGeneric, XorDrawsTheHatchAndItsBackgroundAndUndoesItself) {
    Window(300, 300);
    Make("X", {{"POS", "0,0"}, {"SIZE", "40,40"}, {"FRAMED", "0"}, {"BCOLOR", "65535,65535,65535"}});
    DrawInOneCommand("X", {{"1", "FCOLOR,65535,0,0"},
                           {"2", "BCOLOR,0,0,65535,OPAQUE"},
                           {"3", "FILLPAT,HORIZONTAL"},
                           {"4", "DMODE,XOR"},
                           {"5", "BOX,0,0,32,32"}});
    const ui::Image once = Shown("X");
    ASSERT_FALSE(once.empty());
    std::map<std::uint32_t, int> inside;
    for (int y = 2; y < 30; ++y)
        for (int x = 2; x < 30; ++x) ++inside[once.at(x, y) & 0xFFFFFF];
    // White XOR red is cyan (the lines), white XOR blue yellow (the gaps).
    ASSERT_EQ(inside.size(), 2u);
    EXPECT_GT(inside[0x00FFFFu], 0);
    EXPECT_GT(inside[0xFFFF00u], inside[0x00FFFFu]);
    EXPECT_EQ(once.at(0, 0) & 0xFFFFFF, 0x00FFFFu);    // the pen
    EXPECT_EQ(once.at(35, 35) & 0xFFFFFF, 0xFFFFFFu);  // outside
    Draw("X", "6", "BOX,0,0,32,32");
    const ui::Image twice = Shown("X");
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_EQ(twice.at(x, y) & 0xFFFFFF, 0xFFFFFFu) << x << "," << y;
}

}  // namespace
}  // namespace zvk::mw
