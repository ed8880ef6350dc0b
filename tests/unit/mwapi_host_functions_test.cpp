// The MWAPI host functions that work on the window model, on its headless
// window layer: reference texts, window handles of presentations, redraw,
// z-order, the refusal of messages that carry addresses, help requests,
// and the rules of the shell's functions (sounds, toolbox bitmaps,
// starting programs).
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "mwapi/model/entity.h"
#include "mwapi/model/model.h"
#include "mwapi/windows/host_functions.h"
#include "mwapi/windows/ui_layer.h"
#include "platform/settings.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/headless/scripted_dialogs.h"
#include "platform/ui/messages.h"
#include "platform/ui/ui.h"
#include "shell/mwapi_package.h"

namespace zvk::mw {
namespace {

// A presentation with a top-level window of its own (and a title window
// when asked), recording what it is told.
class FakePresentation : public MPresentation {
  public:
    FakePresentation(ui::Ui& ui, bool titled) : ui_(ui) {
        ui::CreateParams p;
        p.style = ui::WS_VISIBLE;
        p.rect = {0, 0, 100, 50};
        // The procedure captures this, so the object must stay at one address while its window
        // lives. It works with the handle it is passed, since wnd_ is still 0 until create_window
        // returns.
        p.proc = [this](ui::Hwnd h, std::uint32_t m, ui::WParam w, ui::LParam l) -> ui::LResult {
            messages.push_back(m);
            if (m == ui::WM_PAINT) ++paints;
            // Recording only adds to the default handling: every message still goes on to it, so
            // the window behaves like an ordinary one.
            return ui_.def_window_proc(h, m, w, l);
        };
        wnd_ = ui_.create_window(p);
        if (titled) {
            ui::CreateParams t;
            // The title window gets no procedure here, so nothing sent to it shows up in messages
            // or paints.
            t.rect = {0, 60, 100, 70};
            title_ = ui_.create_window(t);
        }
    }
    // The windows go in the destructor's body, while messages and paints still exist, because the
    // procedure may still be called during destruction and writes to them.
    ~FakePresentation() override {
        ui_.destroy_window(wnd_);
        if (title_) ui_.destroy_window(title_);
    }
    bool Realize(bool) override { return true; }
    std::uint32_t GetWnd() const override { return wnd_; }
    std::uint32_t GetTitleWnd() const override { return title_; }
    void OnPlacedBehind(std::uint32_t w) override { placed_behind.push_back(w); }

    std::vector<std::uint32_t> messages;
    std::vector<std::uint32_t> placed_behind;
    int paints = 0;

  private:
    // Held by reference and used again in the destructor, so the Ui must outlive the presentation.
    ui::Ui& ui_;
    ui::Hwnd wnd_ = 0, title_ = 0;
};

class MwapiHost : public ::testing::Test {
  protected:
    void SetUp() override { MwStart(); }
    void TearDown() override { MModel::Stop(); }
    // A window element shown by a fake presentation; its reference text.
    std::string ShownWindow(const std::string& name, FakePresentation** out = nullptr) {
        MElementRef ref;
        EXPECT_EQ(CreateEntity(&ref, etype::APPLICATION, MModel::Get().DisplayRef(), &name), 0);
        auto p = std::make_unique<FakePresentation>(MwUi(), false);
        // The raw pointer has to be taken before the move below, which leaves p null.
        if (out) *out = p.get();
        ref.GetEntity()->AttachPresentation(std::move(p));
        std::string text;
        ref.AppendHex(text);
        return text;
    }
};

TEST_F(MwapiHost, ReferenceTextsNameOnlyLiveElements) {
    const std::string w = ShownWindow("W");
    std::string lower = w;
    // The cast matters because std::tolower is undefined for negative values other than EOF, which
    // a signed char can hold.
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    // In order: an empty text, one digit short, one too many, a last character that is no hex
    // digit, a trailing space, and the zero text, which has the right form but names no element.
    const std::string bad[] = {"",        w.substr(0, 7), w + "0", w.substr(0, 7) + "G", w.substr(0, 7) + " ",
                               "00000000"};
    EXPECT_TRUE(ElementFromText(w).IsWindow());
    EXPECT_EQ(ElementFromText(lower), ElementFromText(w));
    for (const std::string& t : bad) EXPECT_TRUE(ElementFromText(t).IsNull()) << t;
    // The display is neither window nor gadget: no handle.
    std::string display;
    MModel::Get().DisplayRef().AppendHex(display);
    EXPECT_FALSE(ElementFromText(display).IsNull());
    EXPECT_EQ(MwGetHwnd(display), 0);
    EXPECT_EQ(MwUpdateWindow(display), 1);
    // A deleted element's text names nothing any more.
    MElementRef ref = ElementFromText(w);
    // Checked before the deletion, so that the 0 afterwards can only come from the deletion.
    EXPECT_NE(MwGetHwnd(w), 0);
    MElementRef::Delete(ref, true);
    EXPECT_EQ(MwGetHwnd(w), 0);
    EXPECT_EQ(MwUpdateWindow(w), 1);
}

TEST_F(MwapiHost, UpdateWindowPaintsWhatWaitsAndZOrderMovesTheWindow) {
    FakePresentation* a = nullptr;
    FakePresentation* b = nullptr;
    const std::string ta = ShownWindow("A", &a);
    const std::string tb = ShownWindow("B", &b);
    ui::Ui& ui = MwUi();
    // A null rectangle marks the whole window. The count of exactly 1 below also shows that no
    // paint had reached the window before MwUpdateWindow.
    ui.invalidate_rect(a->GetWnd(), nullptr, false);
    EXPECT_EQ(MwUpdateWindow(ta), 0);
    EXPECT_EQ(a->paints, 1);
    // A function rather than a stored list, so each check reads the current order of the top-level
    // windows, front first.
    auto order = [&] { return ui.children(ui::kNoWindow); };
    // B was made last: on top.  The positions by name, any case, and by
    // another element's reference text.
    EXPECT_EQ(order().front(), b->GetWnd());
    EXPECT_EQ(MwSetZOrder(ta, "tOP"), 0);
    EXPECT_EQ(order().front(), a->GetWnd());
    EXPECT_EQ(MwSetZOrder(ta, "Bottom"), 0);
    EXPECT_EQ(order().back(), a->GetWnd());
    EXPECT_EQ(MwSetZOrder(ta, "TopMost"), 0);
    EXPECT_NE(ui.get_ex_style(a->GetWnd()) & ui::WS_EX_TOPMOST, 0u);
    // The call still reports success although A stays in front.
    EXPECT_EQ(MwSetZOrder(tb, "Top"), 0);  // not above a topmost window
    EXPECT_EQ(order().front(), a->GetWnd());
    EXPECT_EQ(MwSetZOrder(ta, "NoTopMost"), 0);
    EXPECT_EQ(ui.get_ex_style(a->GetWnd()) & ui::WS_EX_TOPMOST, 0u);
    // B is raised first so that the next step proves something: with B in front, only placing it
    // behind A can bring A back to the front.
    EXPECT_EQ(MwSetZOrder(tb, "Top"), 0);
    EXPECT_EQ(MwSetZOrder(tb, ta), 0);  // behind A
    EXPECT_EQ(order().front(), a->GetWnd());
    EXPECT_FALSE(ui.get_update_rect(b->GetWnd()).width() == 0);  // invalidated
    // Refusals: a position of another length or keyword, a text that
    // yields no window (2); an element without a window (1).
    for (const char* pos : {"Tops", "Topp", "Bottomz", "", "TopMosts", "00000000"})
        EXPECT_EQ(MwSetZOrder(ta, pos), 2) << pos;
    EXPECT_EQ(MwSetZOrder("00000000", "Top"), 1);
}

TEST_F(MwapiHost, MdiArrangementWantsAnMdiFrame) {
    ShownWindow("W");
    // The first argument is the name given to ShownWindow, not the reference text it returns.
    EXPECT_EQ(MwMdiArrange("W", 2, true, true), -1);  // a plain window
    EXPECT_EQ(MwMdiArrange("nosuch", 0, false, false), -1);
}

TEST_F(MwapiHost, MessagesThatCarryAddressesAreRefused) {
    FakePresentation* a = nullptr;
    ShownWindow("A", &a);
    // The procedure has been recording since the window was created, so the list is emptied to
    // hold only what the calls below deliver.
    a->messages.clear();
    // WM_SETTEXT's lParam would be read as a text's address.
    EXPECT_EQ(MwSendWindowMessage(a->GetWnd(), ui::WM_SETTEXT, 0, 0x1234), 0);
    EXPECT_EQ(MwSendWindowMessage(a->GetWnd(), ui::WM_GETTEXT, 10, 0x1234), 0);
    // Refused even with both parameters zero, so here the message number decides and not the
    // values.
    EXPECT_EQ(MwSendWindowMessage(a->GetWnd(), ui::WM_USER + 1, 0, 0), 0);
    EXPECT_TRUE(a->messages.empty());
    MwSendWindowMessage(a->GetWnd(), ui::WM_ENABLE, 1, 0);
    // Comparing the whole list shows that the permitted message arrived once and that nothing else
    // came with it.
    EXPECT_EQ(a->messages, std::vector<std::uint32_t>{ui::WM_ENABLE});
    EXPECT_EQ(MwSendWindowMessage(0xDEAD, ui::WM_ENABLE, 1, 0), 0);  // no such window
}

TEST_F(MwapiHost, HelpRequestsAreBuiltFromTheirTexts) {
    struct Case {
        const char* command;
        const char* data;
        std::int32_t code;
        // Compared only when code is 0; the 0 in the refused rows is a filler.
        std::uint32_t help_command;
    };
    // Refusals by code: -4 is a context that is not a number, -3 a MultiKey without exactly one
    // character before its comma, -5 an unknown command. -2 is a malformed SetWinPos: no part
    // after a semicolon, three numbers instead of four, a word that merely begins with Show, or
    // 32768, one past the signed 16-bit range whose lower end, -32768, is accepted.
    const Case cases[] = {
        {"context", "12a", -4, 0},
        {"Context", "", -4, 0},
        {"CONTEXT", "4294967295", 0, 1},
        {"Contents", "ignored", 0, 3},
        {"setcontents", "7", 0, 5},
        {"ContextPopup", "x", -4, 0},
        {"Key", "word", 0, 0x101},
        {"PartialKey", "", 0, 0x105},
        {"MultiKey", "ab,x", -3, 0},
        {"MultiKey", ",x", -3, 0},
        {"MultiKey", "x", -3, 0},
        {"Command", "M()", 0, 0x102},
        {"SetWinPos", "1,2,3,4,Show", -2, 0},
        {"SetWinPos", "1,2,3,Show;m", -2, 0},
        {"SetWinPos", "1,2,3,32768,Show;m", -2, 0},
        {"SetWinPos", "1,2,3,-32768,restore;m", 0, 0x203},
        {"SetWinPos", "1,2,3,4,Showing;m", -2, 0},
        {"ForceFile", "", 0, 9},
        {"HelpOnHelp", "", 0, 4},
        {"Quit", "", 0, 2},
        {"Finder", "", 0, 0xB},
        {"Index", "", -5, 0},
    };
    for (const Case& c : cases) {
        // A fresh request for each row, so a command left by an earlier row cannot satisfy the
        // check.
        ui::HelpRequest r;
        EXPECT_EQ(MwHelpRequest("f.hlp", c.command, c.data, &r), c.code) << c.command << " " << c.data;
        if (c.code == 0) EXPECT_EQ(r.command, c.help_command) << c.command;
    }
    ui::HelpRequest r;
    // Four numbers fill x, y, dx and dy, the word becomes the show value 5, and what follows the
    // semicolon becomes the text.
    ASSERT_EQ(MwHelpRequest("f.hlp", "SetWinPos", "10,10,200,-5,Show;main", &r), 0);
    EXPECT_EQ(r.x, 10);
    EXPECT_EQ(r.y, 10);
    EXPECT_EQ(r.dx, 200);
    EXPECT_EQ(r.dy, -5);
    EXPECT_EQ(r.show, 5);
    EXPECT_EQ(r.text, "main");
    ASSERT_EQ(MwHelpRequest("f.hlp", "MultiKey", "K,two words", &r), 0);
    EXPECT_EQ(r.key_table, 'K');
    EXPECT_EQ(r.text, "two words");
    // The input is 2^32, one more than 32 bits hold; wrapping would have given 0.
    ASSERT_EQ(MwHelpRequest("f.hlp", "context", "4294967296", &r), 0);
    EXPECT_EQ(r.number, 4294967295u);  // held at the largest number
    // The viewer's answer: 0 when it took the request.
    ui::ScriptedDialogs viewer;
    // The provider is shared and viewer is a local, so the previous one must be back before viewer
    // goes out of scope. That happens ahead of the ASSERT, which leaves the test when it fails.
    ui::Dialogs* before = ui::set_dialogs(&viewer);
    EXPECT_EQ(MwWinHelp("f.hlp", "Quit", ""), 1);
    viewer.set_help_available(true);
    EXPECT_EQ(MwWinHelp("f.hlp", "Key", "word"), 0);
    EXPECT_EQ(MwWinHelp("f.hlp", "Nothing", ""), -5);
    ui::set_dialogs(before);
    // Quit was recorded although it was answered with 1, and Key follows it at index 1. The
    // unknown command was turned down before it reached the viewer.
    ASSERT_EQ(viewer.help_requests.size(), 2u);
    EXPECT_EQ(viewer.help_requests[1].text, "word");
}

TEST_F(MwapiHost, PointsAndKeyNames) {
    // A character cell is 8 by 16 pixels here: 2 * 8 = 16 and 3 * 16 = 48.
    EXPECT_EQ(MwConvertPoint("2,3,CHAR", "PIXEL", ""), "16,48,PIXEL");
    // A point without a unit is taken as pixels.
    EXPECT_EQ(MwConvertPoint("16,48", "CHAR", ""), "2,3,CHAR");
    // With 96 pixels and 72 points to the inch, 96 * 72 / 96 = 72 and 192 * 72 / 96 = 144.
    EXPECT_EQ(MwConvertPoint("96,192", "POINT", ""), "72,144,POINT");
    EXPECT_EQ(MwConvertPoint("bad", "PIXEL", ""), "");
    EXPECT_EQ(MwConvertPoint("1,1", "", ""), "");
    EXPECT_EQ(MwLocalKeyName("CTRL+F5"), "Ctrl+F5");
    EXPECT_EQ(MwLocalKeyName("no such key"), "");
}

TEST(MwapiShellRules, BeepKeywordsMatchByTheArgumentsOwnLength) {
    struct Case {
        const char* kind;
        std::uint32_t sound;
    };
    // "M,D" is enough to select the DEFAULT sound, whereas the overlong "M,ERRORX" falls to the
    // simple beep. With nothing after the comma there is nothing left to differ, and "M," gives
    // the same sound as an empty argument.
    const Case cases[] = {
        {"m,w", ui::MB_ICONEXCLAMATION}, {"", ui::MB_ICONHAND},        {"M,ERRORX", ui::kSimpleBeep},
        {"M,INFO", ui::MB_ICONASTERISK}, {"m,q", ui::MB_ICONQUESTION}, {"M,DEFAULT", ui::MB_OK},
        {"M,", ui::MB_ICONHAND},         {"beep", ui::kSimpleBeep},    {"M,D", ui::MB_OK},
    };
    for (const Case& c : cases) EXPECT_EQ(zvk::mwapi_beep_sound(c.kind), c.sound) << c.kind;
}

TEST(MwapiShellRules, ToolboxBitmapsComeFromWellFormedClassKeysOnly) {
    const std::string before = settings_root();
    // The process id keeps test processes running at the same time out of each other's settings.
    const auto dir = std::filesystem::temp_directory_path() / ("mwapi_bitmap_" + std::to_string(::getpid()));
    settings_set_root(dir.string());
    const std::string id = "{12345678-1234-1234-1234-123456789ABC}";
    // The spaces before the index are stored on purpose; the reference built from this value drops
    // them.
    ASSERT_TRUE(settings_set_string("Classes/CLSID/" + id + "/ToolboxBitmap32", "", "/opt/ctl/ctl.dll,   3"));
    EXPECT_EQ(zvk::mwapi_control_bitmap_ref(id), "R,/opt/ctl/ctl.dll,3");
    EXPECT_EQ(zvk::mwapi_control_bitmap_ref("{12345678-1234-1234-1234-123456789abc}"),
              "R,/opt/ctl/ctl.dll,3");
    EXPECT_EQ(zvk::mwapi_control_bitmap_ref("{00000000-0000-0000-0000-000000000000}"), "");
    // Joined into the settings path, this text would lead back to the existing key, so the empty
    // result shows that the form of the id is checked and not just the lookup.
    EXPECT_EQ(zvk::mwapi_control_bitmap_ref("../CLSID/" + id), "");
    settings_set_root(before);
    std::filesystem::remove_all(dir);
}

TEST(MwapiShellRules, ProgramsStartOrGiveTheHostErrorPlusOne) {
    EXPECT_EQ(zvk::mwapi_start_program("true", ""), 0);
    EXPECT_EQ(zvk::mwapi_start_program("true", "MAXIMIZED"), 0);
    EXPECT_EQ(zvk::mwapi_start_program("true", "3"), 0);
    // The second argument may be empty, a keyword or a number; any other word, such as this one,
    // gives -6.
    EXPECT_EQ(zvk::mwapi_start_program("true", "Large"), -6);
    // The host's error for a missing file is ENOENT, 2, and 2 + 1 = 3. An empty program name gives
    // the same answer.
    EXPECT_EQ(zvk::mwapi_start_program("/nonexistent/program", ""), 3);
    EXPECT_EQ(zvk::mwapi_start_program("", ""), 3);
}

}  // namespace
}  // namespace zvk::mw
