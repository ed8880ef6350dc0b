// The TABLE gadget's grid under the user's pointer and keys, on the
// toolkit's back end (its own events on the grid's views, under the
// display-free platform) and on the headless one (the facade's input): the
// same callbacks run in the same order with the same ROW and COL, and the
// selection comes out the same, because on both the input reaches the
// grid as the window's messages, which the gadget sees first.
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "mwapi/gadgets/gadget_types.h"
#include "mwapi/gadgets/table_presentation.h"
#include "platform/com/activation.h"
#include "platform/settings.h"
#include "tests/unit/mw_qt_fixture.h"

namespace zvk::mw {
namespace {

using namespace zvk::com;
using Pointer = ui::QtBackend::Pointer;

class MwTableInput : public ::testing::TestWithParam<bool>, protected test::MwQtFixture {
  protected:
    void SetUp() override {
        std::string name = "zvk_mw_table_qt_";
        name += std::to_string(::getpid());
        root = std::filesystem::temp_directory_path() / name;
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        zvk::settings_set_root(root.string());
        // The grid's library registers itself through the settings the
        // environment names.
        ::setenv("ZVK_SETTINGS", root.c_str(), 1);
        ASSERT_EQ(register_server_library(GRID_MODULE, false), S_OK);
        StartBackend(GetParam());
        if (HasFatalFailure()) return;
        RegisterGadgetTypes();
        logged = {{kw::ROW, " "}, {kw::COL, " "}, {kw::ZTOPROW, " "}, {kw::ZBOTTOMROW, " "},
                  {kw::ZLEFTCOL, " "}, {kw::ZRIGHTCOL, " "}, {kw::KEY, " KEY="}};
        StartModel();
        SetW({"Q", "POS"}, "30,40,PIXEL");
        SetW({"Q", "SIZE"}, "400,240,PIXEL");
        SetW({"Q", "UNITS"}, "PIXEL");
        SetW({"Q", "TITLE"}, "Table");
    }
    void TearDown() override {
        if (facade) Stop({etype::TABLE});
        ::unsetenv("ZVK_SETTINGS");
        zvk::settings_set_root("");
        std::filesystem::remove_all(root);
    }
    // A point inside a cell of the grid's cells window, inside the border,
    // with a line after each cell.
    ui::Point At(MpTable* p, int row, int col) {
        int x = 1, y = 1;
        for (int c = 0; c < col; ++c) x += p->GetColWidthAt(c) + 1;
        for (int r = 0; r < row; ++r) y += p->GetRowHeightAt(r) + 1;
        return ui::Point{x + 5, y + 4};
    }
    void Send(ui::Hwnd cells, Pointer what, ui::Point at) {
        if (qt) return qt->send_pointer(cells, at, what);
        const ui::Point screen = facade->client_to_screen(cells, at);
        // The facade makes a second press soon after the first a double click.
        if (what == Pointer::press || what == Pointer::double_press) headless->mouse_down(ui::MK_LBUTTON, screen);
        else if (what == Pointer::release) headless->mouse_up(ui::MK_LBUTTON, screen);
        else headless->mouse_move(screen);
    }
    void Key(ui::Hwnd cells, std::uint32_t vk, bool shift) {
        if (shift) Press(cells, ui::VK_SHIFT, true, true);
        Press(cells, vk, true, shift);
        Press(cells, vk, false, shift);
        if (shift) Press(cells, ui::VK_SHIFT, false, false);
    }
    void Press(ui::Hwnd cells, std::uint32_t vk, bool down, bool shift) {
        if (qt) return qt->send_key(cells, vk, down, shift, false);
        if (down) headless->key_down(vk);
        else headless->key_up(vk);
    }
    std::string Range() {
        std::string s;
        for (const char* k : {"ZTOPROW", "ZBOTTOMROW", "ZLEFTCOL", "ZRIGHTCOL"}) s += GetW({"Q", "G", "T", "ZSELRANGE", k});
        return s;
    }

    std::filesystem::path root;
};

// A click, a drag over three rows and two columns, the arrows with and
// without Shift, a double click: each as the user gives it, and what M's
// callbacks were told.
TEST_P(MwTableInput, ClicksDragsAndKeysReachMAsOnEitherBackEnd) {
    Command([&] {
        SetW({"Q", "G", "T", "TYPE"}, "TABLE");
        SetW({"Q", "G", "T", "POS"}, "10,10");
        SetW({"Q", "G", "T", "SIZE"}, "360,200");
        for (const char* r : {"a", "b", "c", "d"}) SetW({"Q", "G", "T", "ROW", r}, "");
        for (const char* c : {"x", "y", "z"}) SetW({"Q", "G", "T", "COL", c}, "");
        SetW({"Q", "G", "T", "CHOICE", "b", "y"}, "by");
        for (const char* e : {"PDOWN", "PUP", "CLICK", "DBLCLICK", "PDRAG", "ZSELECT", "FOCUS"})
            SetW({"Q", "G", "T", "EVENT", e}, e);
    });
    const MElementRef t = Gadget("T");
    auto* p = dynamic_cast<MpTable*>(GadgetPresentation(t));
    ASSERT_NE(p, nullptr);
    const ui::Hwnd cells = p->InputWindow();
    ASSERT_NE(cells, p->Hwnd()) << "the grid shows its cells in a window of its own";
    facade->set_active_window(WindowPresentation(Window("Q"))->Hwnd());
    // The first apply selected a; the log starts here.
    (void)Events();

    Send(cells, Pointer::press, At(p, 1, 1));
    Send(cells, Pointer::release, At(p, 1, 1));
    EXPECT_EQ(Events(), (Log{"FOCUS", "PDOWN b y", "ZSELECT b b y y", "CLICK b y", "PUP b y"}));
    EXPECT_EQ(Range(), "bbyy");
    EXPECT_EQ(facade->get_focus(), cells);

    // A drag from a,x to c,y: the selection follows the pointer (the
    // moves not yet taken when the next comes are one).
    Send(cells, Pointer::press, At(p, 0, 0));
    Send(cells, Pointer::drag, At(p, 1, 1));
    Send(cells, Pointer::drag, At(p, 2, 1));
    Send(cells, Pointer::release, At(p, 2, 1));
    EXPECT_EQ(Events(), (Log{"PDOWN a x", "ZSELECT a a x x", "PDRAG", "ZSELECT a c x y", "PUP c y"}));
    EXPECT_EQ(Range(), "acxy");

    // Shift with Down moves the selection's far end; Down alone makes the
    // current cell the selection.
    Key(cells, ui::VK_DOWN, true);
    EXPECT_EQ(Events(), (Log{"ZSELECT a d x y"}));
    EXPECT_EQ(Range(), "adxy");
    Key(cells, ui::VK_DOWN, false);
    EXPECT_EQ(Events(), (Log{"ZSELECT b b x x"}));
    EXPECT_EQ(Range(), "bbxx");

    // A double click on d,z.
    Send(cells, Pointer::press, At(p, 3, 2));
    Send(cells, Pointer::release, At(p, 3, 2));
    Send(cells, Pointer::double_press, At(p, 3, 2));
    Send(cells, Pointer::release, At(p, 3, 2));
    EXPECT_EQ(Events(), (Log{"PDOWN d z", "ZSELECT d d z z", "CLICK d z", "PUP d z", "PDOWN d z", "DBLCLICK d z",
                             "PUP d z"}));
    EXPECT_EQ(Range(), "ddzz");
}

INSTANTIATE_TEST_SUITE_P(BackEnds, MwTableInput, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Toolkit" : "Headless");
                         });

}  // namespace
}  // namespace zvk::mw
