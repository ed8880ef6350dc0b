// The gadget bases on the headless window layer, through a minimal test
// gadget: attribute defaults, the window's values, refused texts and
// kills; the first apply making the presentation (and failing without
// POS or without windows); the NEXTG chain and Tab; CHANGE or UNFOCUS when
// the focus leaves; mnemonics; the help request of F1; what windows
// broadcast; build mode; the title window.
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "mwapi/gadgets/gadget_presentation.h"
#include "mwapi/model/bridge.h"
#include "mwapi/model/collections.h"
#include "mwapi/model/event_guard.h"
#include "mwapi/model/gadget.h"
#include "mwapi/model/keywords.h"
#include "mwapi/model/model.h"
#include "mwapi/values/scalars.h"
#include "mwapi/windows/app_window_presentation.h"
#include "mwapi/windows/build_tracker.h"
#include "mwapi/windows/frame_bars.h"
#include "mwapi/windows/host_functions.h"
#include "mwapi/windows/mdi_presentation.h"
#include "mwapi/windows/ui_layer.h"
#include "platform/ui/headless/headless_backend.h"
#include "platform/ui/headless/recording_canvas.h"
#include "platform/ui/messages.h"
#include "platform/ui/ui.h"
#include "tests/unit/mw_scripted_backend.h"
#include "tests/unit/mw_test_gadget.h"

namespace zvk::mw {
namespace {

using test::ScriptedBackend;

struct Outcome {
    int code = 0;
    std::string reference;
};

using Sets = std::vector<std::pair<std::string_view, std::string_view>>;

class MwGadgets : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterWindowPresentations();
        test::register_test_gadgets(true);
        MwStart(&ui);
        MModel::Get().Loop().SetExec([this](std::string_view callback, const std::string_view*) {
            MQEvent* e = MModel::Get().Loop().GetCurrentEvent();
            std::string line(callback);
            for (int id : {kw::NEXTFOCUS, kw::PRIORFOCUS, kw::PPOS, kw::ZPSELECT}) {
                if (!e->HasAttr(id)) continue;
                line += ' ';
                line += MKeywordTable::Name(id);
                line += '=';
                e->GetAttr(id, line);
            }
            if (callback.find("REFUSE") != std::string_view::npos) e->ok = 0;
            log.push_back(line);
            return true;
        });
    }
    void TearDown() override {
        MModel::Stop();
        test::register_test_gadgets(false);
        SetPresentationFactory(etype::APPLICATION, nullptr);
        SetPresentationFactory(etype::DISPLAY, nullptr);
    }

    static void SetW(std::vector<std::string_view> subs, std::string_view value) {
        MwSet(4, subs.data(), int(subs.size()), value);
    }
    static MElementRef Window(const std::string& name) {
        std::size_t at;
        MElementList& list = MModel::Get().Roots().windows;
        return list.Find(name, &at) ? list.At(at) : MElementRef();
    }
    // A window made in build mode (which only its making can ask for),
    // at the place and size Make gives the windows it makes.
    static void MakeInBuildMode(const std::string& window) {
        SetW({window, "ZBLDMODE"}, "");
        SetW({window, "POS"}, "0,0");
        SetW({window, "SIZE"}, "400,300");
    }
    // A gadget in the G collection of a window (made when missing), not
    // yet applied.
    static MElementRef Make(const std::string& window, const std::string& name, int type = etype::TEXT) {
        if (!Window(window).IsValid()) {
            SetW({window, "POS"}, "0,0");
            SetW({window, "SIZE"}, "400,300");
        }
        return test::make_gadget(Window(window), name, type);
    }
    // What one M command does to a gadget: its SETs and KILLs, then the
    // apply; the MWAPI error it raised (0 none) and its reference.
    static Outcome Command(MElementRef g, const Sets& sets, std::vector<std::string_view> kills = {}) {
        MErrorState& errors = MModel::Get().Errors();
        errors.Reset(0);
        {
            MEventGuard guard;
            for (const auto& [attr, value] : sets) {
                auto node = g.GetEntity()->GetNode();
                if (!node->SetKey(attr))
                    errors.SetElement(46, g);
                else if (!node->SetValue(value))
                    errors.SetAttribute(47, g, node->GetAttrId());
            }
            for (std::string_view attr : kills) {
                auto node = g.GetEntity()->GetNode();
                if (node->SetKey(attr)) node->Kill();
            }
            if (g.IsValid()) g.GetEntity()->ApplyChanges();
        }
        Outcome out{errors.Code(), errors.Code() ? errors.Reference() : std::string()};
        try {
            errors.RaisePending();
        } catch (const MError&) {}
        return out;
    }
    static std::string Get(MElementRef g, std::string_view attr) {
        auto node = g.GetEntity()->GetNode();
        if (!node->SetKey(attr)) return "<no such attribute>";
        if ((node->Data() & 1) == 0) return "<absent>";
        std::string out;
        node->GetValue(out);
        return out;
    }
    static MeGadget& Entity(MElementRef g) { return *dynamic_cast<MeGadget*>(g.GetEntity()); }
    static ui::Hwnd Control(MElementRef g) {
        MpGadget* p = GadgetPresentation(g);
        return p ? p->Hwnd() : ui::kNoWindow;
    }
    static void Estart() {
        const int one = 1;
        MwEstart(&one, "");
    }
    void Later(std::function<void()> action) { backend.next = std::move(action); }
    // Gives the window and one gadget of it the focus, as a user would have.
    void FocusOn(MElementRef g) {
        ui.set_active_window(WindowPresentation(g.GetParentRef())->Hwnd());
        ui.set_focus(Control(g));
        Estart();
        log.clear();
    }

    ScriptedBackend backend;
    ui::Ui ui{backend};
    std::vector<std::string> log;
};

TEST_F(MwGadgets, AttributesStartWithTheirDefaultsAndTheWindowsValues) {
    SetW({"W", "UNITS"}, "CHAR");
    SetW({"W", "FFACE"}, "M,FIXED");
    SetW({"W", "FSIZE"}, "10");
    SetW({"W", "BCOLOR"}, "0,0,65535");
    SetW({"W", "TBCOLOR"}, "65535,0,0");
    SetW({"W", "POS"}, "0,0");
    MElementRef t = Make("W", "T");
    MElementRef c = Make("W", "C", etype::CHECK);
    MElementRef l = Make("W", "L", etype::LABEL);
    for (MElementRef g : {t, c, l}) EXPECT_EQ(Command(g, {{"POS", "2,3"}, {"FCOLOR", "0,65535,0"}}).code, 0);
    struct Case {
        MElementRef g;
        const char* attr;
        std::string expected;
    };
    const Case cases[] = {
        {t, "ACTIVE", "1"},
        {t, "CANCEL", "0"},
        {t, "CANCHANGE", "1"},
        {t, "CHANGED", "0"},
        {t, "VISIBLE", "1"},
        {t, "TYPE", "TEXT"},
        {c, "TYPE", "CHECK"},
        {t, "TPOS", "TOP"},
        {t, "NEXTG", "<absent>"},
        {t, "SITE", "<absent>"},
        {t, "ZBLDMODE", "<absent>"},
        // The window's values stand in for absent ones.
        {t, "UNITS", "CHAR"},
        {t, "BCOLOR", "0,0,65535"},
        {t, "FFACE", "M,FIXED"},
        {t, "FSIZE", "10"},
        {t, "TFFACE", "M,FIXED"},
        {t, "TFSIZE", "10"},
        {t, "TBCOLOR", "65535,0,0"},
        // No TFCOLOR in the window: the gadget's own text colour.
        {t, "TFCOLOR", "0,65535,0"},
        // Where the gadget stands, in its units: 2 and 3 cells of its
        // font, the window's 10 points.
        {t, "POS", "2,3,CHAR"},
        // Untitled gadgets have no title colours or fonts.
        {c, "TBCOLOR", "<no such attribute>"},
        {c, "TPOS", "<no such attribute>"},
        // A label has a title, if only an empty one.
        {l, "TITLE", ""},
        {c, "TITLE", "<absent>"},
    };
    for (const Case& k : cases) EXPECT_EQ(Get(k.g, k.attr), k.expected) << k.attr;
    std::string id;
    t.AppendHex(id);
    EXPECT_EQ(Get(t, "ID"), id);
    const ui::FontMetrics cell = ui::fixed_metrics(ui::FontSpec{"", 10, false, false});
    const ui::Rect r = ui.get_window_rect_in_parent(Control(t));
    EXPECT_EQ(r.left, 2 * cell.char_width);
    EXPECT_EQ(r.top, 3 * cell.height);
}

TEST_F(MwGadgets, RefusedTextsAndKillsLeaveSoundValues) {
    MElementRef g = Make("W", "G");
    ASSERT_EQ(Command(g, {{"POS", "10,20"}, {"BCOLOR", "65535,0,0"}, {"TPOS", "LEFT"}, {"FSIZE", "14"}}).code,
              0);
    struct Bad {
        const char* attr;
        const char* text;
        const char* kept;
    };
    const Bad bad[] = {
        {"BCOLOR", "red", "65535,0,0"}, {"FSIZE", "large", "14"},     {"TPOS", "MIDDLE", "LEFT"},
        {"NEXTG", "", "<absent>"},      {"NEXTG", "A B", "<absent>"}, {"SIZE", "-1,5", "<absent>"},
        {"POS", "", "10,20,PIXEL"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.attr);
        const Outcome o = Command(g, {{b.attr, b.text}});
        EXPECT_EQ(o.code, 47);
        std::string ref = "^$WINDOW(\"W\",\"G\",\"G\",\"";
        ref += b.attr;
        ref += "\")";
        EXPECT_EQ(o.reference, ref);
        if (std::string_view(b.attr) != "SIZE") EXPECT_EQ(Get(g, b.attr), b.kept);
    }
    // Creation-time attributes are accepted and ignored once the gadget
    // exists; build-mode words are checked.
    EXPECT_EQ(Command(g, {{"ZBLDMODE", "MOVE"}, {"SITE", "BAR"}}).code, 0);
    EXPECT_EQ(Get(g, "ZBLDMODE"), "<absent>");
    EXPECT_EQ(Get(g, "SITE"), "<absent>");
    MElementRef fresh = Make("W", "F");
    EXPECT_EQ(Command(fresh, {{"ZBLDMODE", "FLY"}, {"POS", "1,1"}}).code, 47);
    // Kills: booleans go back to their defaults, a killed colour is the
    // window's again at the next apply.
    SetW({"W", "BCOLOR"}, "0,65535,0");
    EXPECT_EQ(Command(g, {{"CANCEL", "1"}, {"VISIBLE", "0"}}).code, 0);
    EXPECT_EQ(Command(g, {}, {"CANCEL", "VISIBLE", "BCOLOR", "TPOS"}).code, 0);
    EXPECT_EQ(Get(g, "CANCEL"), "0");
    EXPECT_EQ(Get(g, "VISIBLE"), "1");
    EXPECT_EQ(Get(g, "BCOLOR"), "0,65535,0");
    EXPECT_EQ(Get(g, "TPOS"), "TOP");
    EXPECT_TRUE(ui.is_window_visible(Control(g)));
}

TEST_F(MwGadgets, TheFirstApplyMakesThePresentationAndLaterOnesOnlyWhatChanged) {
    MElementRef g = Make("W", "G");
    EXPECT_EQ(g.GetEntity()->Presentation(), nullptr);
    // No window exists before the first apply; both coordinates of POS are
    // needed to make one.
    const Outcome no_pos = Command(g, {{"TITLE", "Name"}});
    EXPECT_EQ(no_pos.code, 52);
    EXPECT_EQ(no_pos.reference, "^$WINDOW(\"W\",\"G\",\"G\",\"POS\")");
    MElementRef h = Make("W", "H");
    EXPECT_EQ(Command(h, {{"POS", "10"}}).code, 52);
    MElementRef k = Make("W", "K");
    EXPECT_EQ(Command(k, {{"POS", "10,20"}, {"SIZE", "80,24"}, {"TITLE", "&Name"}}).code, 0);
    const ui::Hwnd control = Control(k);
    ASSERT_NE(control, ui::kNoWindow);
    // The window's view holds its gadgets.
    EXPECT_EQ(ui.get_parent(control), ViewOf(*WindowPresentation(Window("W"))));
    EXPECT_EQ(ui.get_window_rect_in_parent(control), (ui::Rect{10, 20, 90, 44}));
    EXPECT_TRUE(ui.is_window_visible(control));
    EXPECT_EQ(LookupWindowRef(control), k);
    EXPECT_EQ(Entity(k).Width(), 80);
    EXPECT_EQ(Entity(k).Height(), 24);
    EXPECT_EQ(ui.check_invariants(), "");
    // A command that changes nothing leaves the presentation alone; one
    // that changes something realizes it once.
    const int realizes = test::gadget_log().realizes;
    EXPECT_EQ(Command(k, {}).code, 0);
    EXPECT_EQ(test::gadget_log().realizes, realizes);
    EXPECT_EQ(Command(k, {{"POS", ",30"}}).code, 0);
    EXPECT_EQ(test::gadget_log().realizes, realizes + 1);
    EXPECT_EQ(Get(k, "POS"), "10,30,PIXEL");
    EXPECT_EQ(Command(k, {{"ACTIVE", "0"}}).code, 0);
    EXPECT_FALSE(ui.is_window_enabled(control));
    // A killed SIZE fits the gadget to its content; a killed POS is an error.
    EXPECT_EQ(Command(k, {}, {"SIZE"}).code, 0);
    EXPECT_EQ(Get(k, "SIZE"), "16,24,PIXEL");
    EXPECT_EQ(Command(k, {}, {"POS"}).code, 52);
    // Deleting the gadget destroys its windows.
    const ui::Hwnd title = GadgetPresentation(k)->GetTitleWnd();
    MElementRef doomed = k;
    MElementRef::Delete(doomed, true);
    EXPECT_FALSE(ui.is_window(control));
    EXPECT_FALSE(ui.is_window(title));
}

TEST_F(MwGadgets, AGadgetThatCannotBeShownIsDeleted) {
    struct Case {
        const char* name;
        bool no_presentation;
        bool fail_create;
        Sets sets;
        int code;
    };
    const Case cases[] = {
        {"no presentation", true, false, {{"POS", "1,1"}}, -1},
        {"no control window", false, true, {{"POS", "1,1"}}, -1},
        {"no such toolbar", false, false, {{"POS", "1,1"}, {"SITE", "BAR"}}, 47},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::gadget_log().no_presentation = c.no_presentation;
        test::gadget_log().fail_create = c.fail_create;
        MElementRef g = Make("W", "G");
        EXPECT_EQ(Command(g, c.sets).code, c.code);
        EXPECT_FALSE(g.IsValid());
        EXPECT_TRUE(FindGadget(Window("W"), "G").IsNull());
    }
    test::gadget_log().no_presentation = false;
    test::gadget_log().fail_create = false;
    // A type no one registered is refused by the factory (another suite
    // in the same process may have registered the real button's maker:
    // put it aside for the check).
    MElementRef ref;
    const std::string name = "B";
    const MEntityMaker button = GetEntityMaker(etype::BUTTON);
    SetEntityMaker(etype::BUTTON, nullptr);
    EXPECT_EQ(CreateEntity(&ref, etype::BUTTON, Window("W"), &name), 47);
    SetEntityMaker(etype::BUTTON, button);
    EXPECT_EQ(CreateEntity(&ref, etype::TEXT, MModel::Get().DisplayRef(), &name), 47);
}

TEST_F(MwGadgets, NextgLinksTheTabChainAndTabFollowsIt) {
    MElementRef a = Make("W", "A"), b = Make("W", "B"), c = Make("W", "C"), d = Make("W", "D");
    int x = 0;
    for (MElementRef g : {a, b, c, d}) {
        const std::string pos = std::to_string(x += 50) + ",10";
        ASSERT_EQ(Command(g, {{"POS", pos}}).code, 0);
    }
    EXPECT_EQ(Command(a, {{"NEXTG", "C"}}).code, 0);
    EXPECT_EQ(Entity(a).NextRef(), c);
    EXPECT_EQ(Entity(c).PriorRef(), a);
    EXPECT_EQ(Command(a, {{"NEXTG", "B"}}).code, 0);
    EXPECT_TRUE(Entity(c).PriorRef().IsNull());
    EXPECT_EQ(Entity(b).PriorRef(), a);
    // A name that is no gadget of the window breaks the link.
    const Outcome o = Command(a, {{"NEXTG", "W"}});
    EXPECT_EQ(o.code, 47);
    EXPECT_EQ(o.reference, "^$WINDOW(\"W\",\"G\",\"A\",\"NEXTG\")");
    EXPECT_TRUE(Entity(a).NextRef().IsNull());
    EXPECT_TRUE(Entity(b).PriorRef().IsNull());

    // Tab: A -> B -> C -> D by the chain, but B is hidden and C inactive:
    // they pass it on to D, the chain's end, where Tab leaves it.
    // Shift+Tab from D goes back through C and B to A, the chain's start,
    // where Shift+Tab leaves it.
    ASSERT_EQ(Command(a, {{"NEXTG", "B"}}).code, 0);
    ASSERT_EQ(Command(b, {{"NEXTG", "C"}, {"VISIBLE", "0"}}).code, 0);
    ASSERT_EQ(Command(c, {{"NEXTG", "D"}, {"ACTIVE", "0"}}).code, 0);
    FocusOn(a);
    struct Step {
        bool shift;
        MElementRef expected;
    };
    for (const Step& s : {Step{false, d}, Step{false, d}, Step{true, a}, Step{true, a}}) {
        if (s.shift) backend.key_down(ui::VK_SHIFT);
        backend.key_press(ui::VK_TAB, '\t');
        if (s.shift) backend.key_up(ui::VK_SHIFT);
        Estart();
        EXPECT_EQ(ui.get_focus(), Control(s.expected)) << s.expected.GetName();
    }
}

// Tab and Shift+Tab at the ends of a NEXTG chain, in a plain window and
// in an MDI child: a window with a chain keeps the focus where the chain
// ends, whatever gadget the name order has next (COL, left out of the
// chain CUST > PAID > CAN, comes after CAN and before CUST by name); a
// window without any NEXTG goes round its gadgets in name order; a chain
// that loops goes round itself.
TEST_F(MwGadgets, TabStaysWhereTheNextgChainEnds) {
    RegisterMdiPresentations();
    using Links = std::vector<std::pair<const char*, const char*>>;  // gadget, its NEXTG
    const Links chain = {{"CUST", "PAID"}, {"PAID", "CAN"}};
    const Links loop = {{"CUST", "PAID"}, {"PAID", "CAN"}, {"CAN", "CUST"}};
    struct Case {
        const char* name;
        Links links;
        const char* from;
        bool shift;
        const char* expected;
    };
    const Case cases[] = {
        {"chain end, Tab", chain, "CAN", false, "CAN"},
        {"chain start, Shift+Tab", chain, "CUST", true, "CUST"},
        {"left out of the chain, Tab", chain, "COL", false, "COL"},
        {"inside the chain, Tab", chain, "PAID", false, "CAN"},
        {"inside the chain, Shift+Tab", chain, "CAN", true, "PAID"},
        {"no NEXTG, Tab round", {}, "PAID", false, "CAN"},
        {"no NEXTG, Shift+Tab round", {}, "CAN", true, "PAID"},
        {"no NEXTG, Tab", {}, "CAN", false, "COL"},
        {"a loop, Tab round", loop, "CAN", false, "CUST"},
        {"a loop, Shift+Tab round", loop, "CUST", true, "CAN"},
    };
    for (const bool mdi : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(mdi ? "MDI child: " : "plain window: ") + c.name);
            const std::string window = mdi ? "K" : "W";
            if (mdi) {
                SetW({"F", "TYPE"}, "ZMDI");
                SetW({"F", "POS"}, "0,0");
                SetW({"F", "SIZE"}, "500,400");
                static const int command = 0;
                MwHold(&command);
                SetW({"K", "TYPE"}, "ZMDICHILD");
                SetW({"K", "PARENT"}, "F");
                SetW({"K", "SIZE"}, "400,300");
                MwHold(nullptr);
                MwCommandEnd(&command, false);
            }
            std::map<std::string, MElementRef> g;
            int y = 0;
            for (const char* name : {"CAN", "COL", "CUST", "PAID"}) {
                g[name] = Make(window, name);
                ASSERT_EQ(Command(g[name], {{"POS", "10," + std::to_string(y += 30)}}).code, 0);
            }
            for (const auto& [from, to] : c.links) ASSERT_EQ(Command(g[from], {{"NEXTG", to}}).code, 0);
            const ui::Hwnd top = ui.get_top_level(WindowPresentation(Window(window))->Hwnd());
            ui.set_active_window(top);
            ui.set_focus(Control(g[c.from]));
            Estart();
            ASSERT_EQ(ui.get_focus(), Control(g[c.from]));
            if (c.shift) backend.key_down(ui::VK_SHIFT);
            backend.key_press(ui::VK_TAB, '\t');
            if (c.shift) backend.key_up(ui::VK_SHIFT);
            Estart();
            EXPECT_EQ(ui.get_focus(), Control(g[c.expected])) << LookupWindowRef(ui.get_focus()).GetName();
            MwKill(4, std::vector<std::string_view>{mdi ? "F" : "W"}.data(), 1);
        }
    }
    SetPresentationFactory(etype::ZMDI, nullptr);
    SetPresentationFactory(etype::ZMDICHILD, nullptr);
}

TEST_F(MwGadgets, TheWindowsNextgMustNameOneOfItsGadgets) {
    MElementRef g = Make("W", "G");
    ASSERT_EQ(Command(g, {{"POS", "1,1"}}).code, 0);
    struct Case {
        const char* attr;
        const char* name;
        bool refused;
    };
    for (const Case& c : {Case{"NEXTG", "G", false}, Case{"NEXTG", "NONE", true}, Case{"ZNEXTG", "G", false},
                          Case{"ZNEXTG", "NONE", true}, Case{"ZNEXTG", "", false}}) {
        std::string raised;
        try {
            SetW({"W", c.attr}, c.name);
        } catch (const MError&) {
            raised = MModel::Get().Errors().Reference();
        }
        std::string expected;
        if (c.refused) {
            expected = "^$WINDOW(\"W\",\"";
            expected += c.attr;
            expected += "\")";
        }
        EXPECT_EQ(raised, expected) << c.attr << "=" << c.name;
    }
}

TEST_F(MwGadgets, AGadgetGoesWithItsDeletedWindowAndItsWindows) {
    MElementRef g = Make("W", "G");
    ASSERT_EQ(Command(g, {{"POS", "10,10"}, {"TITLE", "T"}}).code, 0);
    const ui::Hwnd control = Control(g), title = GadgetPresentation(g)->GetTitleWnd();
    MwKill(4, std::vector<std::string_view>{"W"}.data(), 1);
    EXPECT_FALSE(ui.is_window(control));
    EXPECT_FALSE(ui.is_window(title));
    // The window's G collection takes its gadgets along.
    EXPECT_FALSE(g.IsValid());
    EXPECT_TRUE(FindGadget(Window("W"), "G").IsNull());
    EXPECT_EQ(ui.check_invariants(), "");
}

// An event entry of a gadget's own list, as ^$WINDOW(...,"EVENT",event) makes it.
void AddEvent(MElementRef g, int id, const char* callback, bool enabled = true) {
    MEventList& list = dynamic_cast<MeGadget*>(g.GetEntity())->OwnEvents();
    list.Add(std::make_unique<MESpec>(id, &list));
    list.FindSpec(id)->SetCallback(callback);
    list.FindSpec(id)->SetEnabled(enabled);
}

TEST_F(MwGadgets, LeavingAGadgetFiresChangeOrUnfocusBeforeTheFocusMoves) {
    enum Change { kNone, kEnabled, kDisabled };
    struct Case {
        const char* name;
        const char* changed;
        Change change;
        const char* unfocus;
        const char* b_cancel;
        std::vector<std::string> expected;
        bool focus_moves;
    };
    const Case cases[] = {
        {"changed value with CHANGE", "1", kEnabled, "UF", "0", {"CH NEXTFOCUS=B", "FB PRIORFOCUS=A"}, true},
        {"unchanged value", "0", kEnabled, "UF", "0", {"UF NEXTFOCUS=B", "FB PRIORFOCUS=A"}, true},
        {"changed, no CHANGE", "1", kNone, "UF", "0", {"UF NEXTFOCUS=B", "FB PRIORFOCUS=A"}, true},
        {"changed, CHANGE disabled", "1", kDisabled, "UF", "0", {"UF NEXTFOCUS=B", "FB PRIORFOCUS=A"}, true},
        {"to a CANCEL gadget", "1", kEnabled, "UF", "1", {"FB PRIORFOCUS=A"}, true},
        {"callback refuses", "0", kEnabled, "UF REFUSE", "0", {"UF REFUSE NEXTFOCUS=B"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MElementRef a = Make("W", "A"), b = Make("W", "B");
        ASSERT_EQ(Command(a, {{"POS", "10,10"}, {"SIZE", "50,20"}, {"CHANGED", c.changed}}).code, 0);
        ASSERT_EQ(Command(b, {{"POS", "100,10"}, {"SIZE", "50,20"}, {"CANCEL", c.b_cancel}}).code, 0);
        AddEvent(a, kw::UNFOCUS, c.unfocus);
        if (c.change != kNone) AddEvent(a, kw::CHANGE, "CH", c.change == kEnabled);
        AddEvent(b, kw::FOCUS, "FB");
        FocusOn(a);
        backend.key_press(ui::VK_TAB, '\t');
        Estart();
        EXPECT_EQ(log, c.expected);
        EXPECT_EQ(ui.get_focus(), Control(c.focus_moves ? b : a));
        for (MElementRef g : {a, b}) {
            MElementRef doomed = g;
            MElementRef::Delete(doomed, true);
        }
    }
}

TEST_F(MwGadgets, AClickOnAnotherGadgetWaitsForTheLeaveCallback) {
    MElementRef a = Make("W", "A"), b = Make("W", "B");
    ASSERT_EQ(Command(a, {{"POS", "10,10"}, {"SIZE", "50,20"}, {"CHANGED", "1"}}).code, 0);
    ASSERT_EQ(Command(b, {{"POS", "100,10"}, {"SIZE", "50,20"}}).code, 0);
    AddEvent(a, kw::CHANGE, "CH");
    AddEvent(b, kw::FOCUS, "FB");
    AddEvent(b, kw::PDOWN, "DB");
    AddEvent(b, kw::CLICK, "CB");
    FocusOn(a);
    backend.advance(2000);
    const ui::Point at = ui.client_to_screen(Control(b), ui::Point{5, 5});
    Later([this, at] { backend.click(ui::MK_LBUTTON, at); });
    Estart();
    EXPECT_EQ(log, (std::vector<std::string>{"CH NEXTFOCUS=B", "FB PRIORFOCUS=A", "DB PPOS=5,5,PIXEL",
                                             "CB PPOS=5,5,PIXEL"}));
    EXPECT_EQ(ui.get_focus(), Control(b));
}

TEST_F(MwGadgets, MnemonicsMatchTheLetterAfterAnAmpersand) {
    MElementRef g = Make("W", "G");
    ASSERT_EQ(Command(g, {{"POS", "1,1"}}).code, 0);
    struct Case {
        const char* title;
        unsigned character;
        bool matches;
    };
    const Case cases[] = {
        {"&Apply", 'a', true},        {"&Apply", 'A', true},         {"&apply", 'A', true},
        {"Save && E&xit", 'x', true}, {"Save && E&xit", 'e', false}, {"A&&B", 'b', false},
        {"A&&B", '&', true},          {"Tail&", '&', false},         {"&\xE9t\xE9", 0xC9, true},
        {"No mark", 'n', false},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Command(g, {{"TITLE", c.title}}).code, 0);
        EXPECT_EQ(Entity(g).MatchesMnemonic(c.character), c.matches) << c.title << " " << char(c.character);
    }
    // Only a visible, active gadget with a title answers.
    ASSERT_EQ(Command(g, {{"TITLE", "&Go"}, {"VISIBLE", "0"}}).code, 0);
    EXPECT_FALSE(Entity(g).MatchesMnemonic('g'));
    ASSERT_EQ(Command(g, {{"VISIBLE", "1"}, {"ACTIVE", "0"}}).code, 0);
    EXPECT_FALSE(Entity(g).MatchesMnemonic('g'));
    ASSERT_EQ(Command(g, {{"ACTIVE", "1"}}).code, 0);
    SetW({"W", "ACTIVE"}, "0");
    EXPECT_FALSE(Entity(g).MatchesMnemonic('g'));
    SetW({"W", "ACTIVE"}, "1");
    EXPECT_TRUE(Entity(g).MatchesMnemonic('g'));
    ASSERT_EQ(Command(g, {}, {"TITLE"}).code, 0);
    EXPECT_FALSE(Entity(g).MatchesMnemonic('g'));
}

TEST_F(MwGadgets, AltAndAMnemonicFocusesItsGadgetAndRunsItsAction) {
    MElementRef a = Make("W", "A"), b = Make("W", "B"), c = Make("W", "C", etype::CHECK);
    ASSERT_EQ(Command(a, {{"POS", "10,40"}, {"TITLE", "&First"}}).code, 0);
    ASSERT_EQ(Command(b, {{"POS", "100,40"}, {"TITLE", "&Second"}}).code, 0);
    ASSERT_EQ(Command(c, {{"POS", "200,40"}, {"TITLE", "&Check"}}).code, 0);
    EXPECT_EQ(FindMnemonicGadget(Window("W"), 's'), b);
    EXPECT_TRUE(FindMnemonicGadget(Window("W"), 'z').IsNull());
    FocusOn(a);
    backend.key_down(ui::VK_MENU);
    backend.key_press('S', 's');
    backend.key_press('C', 'c');
    backend.key_press('Z', 'z');
    backend.key_up(ui::VK_MENU);
    Estart();
    EXPECT_EQ(test::gadget_log().lines, (std::vector<std::string>{"MNEMONIC B s", "MNEMONIC C c"}));
    EXPECT_EQ(ui.get_focus(), Control(c));
    // The untitled gadget shows its title as the control's text.
    EXPECT_EQ(ui.get_window_text(Control(c)), "&Check");
}

// F1 asks for help about the element with the focus: a gadget's own HELP
// event, else its window's naming the gadget; a window's HELP from its
// build-mode list is of class ZBUILD.  Without a HELP event F1 fires
// nothing but the ordinary KEYDOWN.
TEST_F(MwGadgets, F1FiresTheHelpEventOfTheFocusedGadgetOrOfItsWindow) {
    MModel::Get().Loop().SetExec([this](std::string_view callback, const std::string_view*) {
        MQEvent* e = MModel::Get().Loop().GetCurrentEvent();
        std::string line(callback);
        for (int id : {kw::WINDOW, kw::ELEMENT, kw::CLASS}) {
            if (!e->HasAttr(id)) continue;
            line += ' ';
            line += MKeywordTable::Name(id);
            line += '=';
            e->GetAttr(id, line);
        }
        log.push_back(line);
        return true;
    });
    SetW({"W", "EVENT", "HELP"}, "HW");
    MElementRef a = Make("W", "A"), b = Make("W", "B"), c = Make("W", "C"), d = Make("V", "D");
    ASSERT_EQ(Command(a, {{"POS", "10,10"}}).code, 0);
    ASSERT_EQ(Command(b, {{"POS", "100,10"}}).code, 0);
    ASSERT_EQ(Command(c, {{"POS", "200,10"}}).code, 0);
    ASSERT_EQ(Command(d, {{"POS", "10,10"}}).code, 0);
    AddEvent(a, kw::HELP, "HA");
    AddEvent(c, kw::HELP, "HC", false);
    AddEvent(d, kw::KEYDOWN, "KD");
    // Build mode is given when the window is made.
    SetW({"Z", "ZBLDMODE"}, "");
    for (const char* name : {"X", "Z"}) {
        SetW({name, "POS"}, "0,0");
        SetW({name, "SIZE"}, "200,100");
    }
    SetW({"X", "EVENT", "HELP"}, "HX");
    SetW({"Z", "ZBEVENT", "HELP"}, "HZ");
    auto focus_window = [this](const char* name) {
        const ui::Hwnd w = WindowPresentation(Window(name))->Hwnd();
        ui.set_active_window(w);
        ui.set_focus(w);
        Estart();
        log.clear();
    };
    struct Case {
        const char* what;
        std::function<void()> focus;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"a gadget with HELP", [&] { FocusOn(a); }, {"HA WINDOW=W ELEMENT=G,A CLASS=WINDOW"}},
        {"a gadget without HELP", [&] { FocusOn(b); }, {"HW WINDOW=W ELEMENT=G,B CLASS=WINDOW"}},
        {"a gadget whose HELP is disabled", [&] { FocusOn(c); }, {"HW WINDOW=W ELEMENT=G,C CLASS=WINDOW"}},
        {"a window with HELP", [&] { focus_window("X"); }, {"HX WINDOW=X CLASS=WINDOW"}},
        {"a window in build mode", [&] { focus_window("Z"); }, {"HZ WINDOW=Z CLASS=ZBUILD"}},
        {"no HELP anywhere: only the key", [&] { FocusOn(d); }, {"KD WINDOW=V ELEMENT=G,D CLASS=WINDOW"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        k.focus();
        backend.key_press(ui::VK_F1);
        Estart();
        EXPECT_EQ(log, k.expected);
    }
}

TEST_F(MwGadgets, TheWindowsGCollectionFindsItsGadgetsAndKeepsTheirSelection) {
    MakeInBuildMode("W");
    MElementRef b = Make("W", "B"), a = Make("W", "A"), other = Make("V", "A");
    ASSERT_EQ(Command(a, {{"POS", "10,10"}}).code, 0);
    ASSERT_EQ(Command(b, {{"POS", "60,10"}, {"NEXTG", "A"}}).code, 0);
    ASSERT_EQ(Command(other, {{"POS", "10,10"}}).code, 0);
    const MElementList gadgets = GadgetsOf(Window("W"));
    ASSERT_EQ(gadgets.Count(), 2u);
    EXPECT_EQ(gadgets.At(0), a);
    EXPECT_EQ(gadgets.At(1), b);
    EXPECT_EQ(FindGadget(Window("W"), "A"), a);
    EXPECT_EQ(FindGadget(Window("V"), "A"), other);
    EXPECT_EQ(GadgetsOf(a).Count(), 0u);
    EXPECT_EQ(Entity(b).NextRef(), a);
    // In build mode ZVALUE marks the gadgets themselves; its KILL clears
    // them.
    std::string count;
    SetW({"W", "ZVALUE", "B"}, "");
    SetW({"W", "ZVALUE", "A"}, "");
    EXPECT_EQ(Entity(b).BuildBits() & (kBuildSelected | kBuildCurrent), kBuildSelected | kBuildCurrent);
    EXPECT_EQ(Entity(a).BuildBits() & (kBuildSelected | kBuildCurrent), kBuildSelected);
    ASSERT_TRUE(MwGet(4, std::vector<std::string_view>{"W", "ZVALUE"}.data(), 2, &count));
    EXPECT_EQ(count, "2");
    MwKill(4, std::vector<std::string_view>{"W", "ZVALUE"}.data(), 2);
    EXPECT_EQ(Entity(a).BuildBits() & kBuildSelected, 0u);
    EXPECT_EQ(Entity(b).BuildBits() & kBuildSelected, 0u);
    // A gadget killed through G leaves the collection.
    MwKill(4, std::vector<std::string_view>{"W", "G", "A"}.data(), 3);
    EXPECT_FALSE(a.IsValid());
    EXPECT_TRUE(FindGadget(Window("W"), "A").IsNull());
    EXPECT_EQ(GadgetsOf(Window("W")).Count(), 1u);
}

TEST_F(MwGadgets, GadgetsAnswerWhatTheirWindowBroadcasts) {
    MElementRef a = Make("W", "A"), b = Make("W", "B"), c = Make("W", "C");
    ASSERT_EQ(Command(a, {{"POS", "10,40"}, {"SIZE", "50,20"}, {"TITLE", "Ab"}}).code, 0);
    ASSERT_EQ(Command(b, {{"POS", "100,50"}, {"SIZE", "20,30"}}).code, 0);
    ASSERT_EQ(Command(c, {{"POS", "300,200"}, {"SIZE", "20,20"}, {"VISIBLE", "0"}}).code, 0);
    // The extent of the visible gadgets with their titles (A's stands 16
    // pixels high, 4 above the control).
    MEncloseNotification enclose;
    NotifyGadgets(Window("W"), enclose);
    ASSERT_FALSE(enclose.empty);
    EXPECT_EQ(enclose.left, 10);
    EXPECT_EQ(enclose.top, 40 - 4 - 16);
    EXPECT_EQ(enclose.right, 120);
    EXPECT_EQ(enclose.bottom, 80);
    // Realize: pending changes are applied now, and a failure is told.
    {
        MEventGuard guard;
        auto node = a.GetEntity()->GetNode();
        ASSERT_TRUE(node->SetKey("NEXTG"));
        ASSERT_TRUE(node->SetValue("NONE"));
    }
    MRealizeNotification realize;
    NotifyGadgets(Window("W"), realize);
    EXPECT_EQ(realize.result, 1);
    EXPECT_EQ(MModel::Get().Errors().Code(), 47);
    MModel::Get().Errors().Reset(0);
    // System colours: a default background takes its brush again.
    ASSERT_EQ(Command(b, {{"BCOLOR", ""}}).code, 0);
    const std::size_t brushes = GadgetBrushes().size();
    MNotification colours(NotifyCode::Brushes);
    NotifyGadgets(Window("W"), colours);
    EXPECT_EQ(GadgetBrushes().size(), brushes);
    EXPECT_EQ(GadgetPresentation(b)->BackgroundColour(), (ui::Colour{0xFF, 0xFF, 0xFF}));
    // Codes a gadget does not know change nothing: no gadget is applied
    // again or goes away.
    const int realizes = test::gadget_log().realizes;
    for (NotifyCode code : {NotifyCode::ShowChanged, NotifyCode::Timers, NotifyCode::PaletteReset}) {
        MNotification other(code);
        NotifyGadgets(Window("W"), other);
    }
    EXPECT_EQ(test::gadget_log().realizes, realizes);
    EXPECT_TRUE(a.IsValid() && b.IsValid() && c.IsValid());
}

TEST_F(MwGadgets, GadgetsOfAWindowInBuildModeGetAFrameAndItsBuildEvents) {
    MakeInBuildMode("W");
    SetW({"W", "ZBEVENT", "ZGSELECT"}, "ZS");
    MElementRef g = Make("W", "G");
    MElementRef own = Make("W", "OWN");
    ASSERT_EQ(Command(g, {{"POS", "20,20"}, {"SIZE", "40,20"}}).code, 0);
    ASSERT_EQ(Command(own, {{"POS", "120,20"}, {"ZBLDMODE", "TARGET"}}).code, 0);
    MpGadget* p = GadgetPresentation(g);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Get(g, "ZBLDMODE"), "MOVE,SIZE");
    EXPECT_EQ(Get(own, "ZBLDMODE"), "TARGET");
    EXPECT_TRUE(Entity(g).UnderBuildMode());
    EXPECT_EQ(p->FocusHwnd(), ui::kNoWindow);
    ASSERT_NE(p->BuildFrame(), ui::kNoWindow);
    EXPECT_EQ(LookupWindowRef(p->BuildFrame()), g);
    EXPECT_EQ(ui.get_window_rect_in_parent(p->BuildFrame()), (ui::Rect{14, 14, 66, 46}));
    // The events come from the window's build-mode list.
    EXPECT_EQ(Entity(g).CurrentEvents(), WindowPresentation(Window("W"))->Events());
    Later([p] { p->FireSelectEvent(true, true, 0xFFFF); });
    Estart();
    EXPECT_EQ(log, std::vector<std::string>{"ZS ZPSELECT=1"});
    // Marks: selected, primary, cleared; a selected movable gadget follows
    // a build-mode move with its frame, control and title windows.
    Entity(g).MarkSelected();
    EXPECT_EQ(Entity(g).BuildBits() & (kBuildSelected | kBuildCurrent), kBuildSelected);
    Entity(g).MarkPrimary();
    EXPECT_EQ(Entity(g).BuildBits() & (kBuildSelected | kBuildCurrent), kBuildSelected | kBuildCurrent);
    MBldMoveNotification move;
    NotifyGadgets(Window("W"), move);
    EXPECT_EQ(move.move_list, (std::vector<std::uint32_t>{p->BuildFrame(), p->Hwnd(), ui::kNoWindow}));
    Entity(g).ClearSelected();
    EXPECT_EQ(Entity(g).BuildBits() & (kBuildSelected | kBuildCurrent), 0u);
    // Moving the gadget takes its frame along.
    ASSERT_EQ(Command(g, {{"POS", "30,25"}}).code, 0);
    EXPECT_EQ(ui.get_window_rect_in_parent(p->BuildFrame()), (ui::Rect{24, 19, 76, 51}));
}

TEST_F(MwGadgets, TheBuildModeSelectionMovesByZpselectAndByTabWithItsEvents) {
    MakeInBuildMode("W");
    SetW({"W", "ZBEVENT", "ZGSELECT"}, "S");
    SetW({"W", "ZBEVENT", "ZGDESELECT"}, "D");
    MElementRef a = Make("W", "A"), b = Make("W", "B");
    ASSERT_EQ(Command(a, {{"POS", "20,20"}}).code, 0);
    ASSERT_EQ(Command(b, {{"POS", "120,20"}}).code, 0);
    ui.set_active_window(WindowPresentation(Window("W"))->Hwnd());
    // Each callback with the gadget it names, ZPSELECT, and ZGROUP when it
    // is not the build-mode operation count.
    MModel::Get().Loop().SetExec([this](std::string_view callback, const std::string_view*) {
        MQEvent* e = MModel::Get().Loop().GetCurrentEvent();
        std::string line(callback);
        line += ' ';
        line += e->element.GetName();
        line += " ZPSELECT=";
        e->GetAttr(kw::ZPSELECT, line);
        std::string group;
        e->GetAttr(kw::ZGROUP, group);
        if (group != std::to_string(MGadgetSelection::OperationCounter())) line += " ZGROUP=" + group;
        log.push_back(line);
        return true;
    });
    auto marks = [](MElementRef g) { return Entity(g).BuildBits() & (kBuildSelected | kBuildCurrent); };
    constexpr unsigned S = kBuildSelected, P = kBuildSelected | kBuildCurrent;
    // M code's changes fire nothing (events are off while the engine
    // changes elements); the user's Tab fires a ZGSELECT or ZGDESELECT for
    // every gadget whose frame changed.
    enum Action { Zpselect, KillZpselect, Tab, ShiftTab };
    struct Step {
        const char* what;
        Action action;
        const char* name;
        std::vector<std::string> events;
        unsigned a, b;
    } steps[] = {
        {"ZPSELECT makes A primary", Zpselect, "A", {}, P, 0},
        {"Tab: from the one selected to the next", Tab, nullptr, {"D A ZPSELECT=1", "S B ZPSELECT=1"}, 0, P},
        {"ZPSELECT A: B stays selected", Zpselect, "A", {}, P, S},
        {"Shift+Tab through the selected ones",
         ShiftTab,
         nullptr,
         {"S A ZPSELECT=0", "S B ZPSELECT=1"},
         S,
         P},
        {"ZPSELECT of the primary changes nothing", Zpselect, "B", {}, S, P},
        {"KILL deselects both", KillZpselect, nullptr, {}, 0, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        log.clear();
        Later([this, &step] {
            std::vector<std::string_view> subs = {"W", "ZPSELECT"};
            switch (step.action) {
            case Zpselect: MwSet(4, subs.data(), 2, step.name); break;
            case KillZpselect: MwKill(4, subs.data(), 2); break;
            case ShiftTab:
            case Tab:
                if (step.action == ShiftTab) ui.input_key(ui::VK_SHIFT, true);
                ui.input_key(ui::VK_TAB, true);
                ui.input_key(ui::VK_TAB, false);
                if (step.action == ShiftTab) ui.input_key(ui::VK_SHIFT, false);
                break;
            }
        });
        Estart();
        EXPECT_EQ(log, step.events);
        EXPECT_EQ(marks(a), step.a);
        EXPECT_EQ(marks(b), step.b);
        EXPECT_EQ(Get(Window("W"), "ZPSELECT"), step.b == P ? "B" : step.a == P ? "A" : "<absent>");
    }
    // Outside build mode the name is checked and nothing is selected.
    MElementRef c = Make("V", "C");
    ASSERT_EQ(Command(c, {{"POS", "5,5"}}).code, 0);
    SetW({"V", "ZPSELECT"}, "C");
    EXPECT_EQ(marks(c), 0u);
}

TEST_F(MwGadgets, BuildModeKeysMoveTheSelectedGroupSizeThePrimaryAndDeselect) {
    MakeInBuildMode("W");
    for (auto [event, code] : {std::pair{"ZGMOVE", "M"}, {"ZGRESIZE", "R"}, {"ZGDESELECT", "D"}})
        SetW({"W", "ZBEVENT", event}, code);
    MElementRef a = Make("W", "A"), b = Make("W", "B"), c = Make("W", "C");
    ASSERT_EQ(Command(a, {{"POS", "20,20"}, {"SIZE", "40,20"}}).code, 0);
    ASSERT_EQ(Command(b, {{"POS", "120,30"}, {"SIZE", "40,20"}}).code, 0);
    ASSERT_EQ(Command(c, {{"POS", "200,100"}, {"SIZE", "40,20"}, {"ZBLDMODE", "MOVE"}}).code, 0);
    ui.set_active_window(WindowPresentation(Window("W"))->Hwnd());
    // A and B selected, A primary.
    SetW({"W", "ZPSELECT"}, "B");
    SetW({"W", "ZPSELECT"}, "A");
    MModel::Get().Loop().SetExec([this](std::string_view callback, const std::string_view*) {
        MQEvent* e = MModel::Get().Loop().GetCurrentEvent();
        std::string line(callback);
        line += ' ';
        line += e->element.GetName();
        if (e->HasAttr(kw::ZPRIORPOS)) {
            line += " from ";
            e->GetAttr(kw::ZPRIORPOS, line);
            line.erase(line.rfind(','));  // the units
        }
        log.push_back(line);
        return true;
    });
    auto press = [this](std::vector<std::uint32_t> keys) {
        for (std::uint32_t k : keys) ui.input_key(k, true);
        for (auto k = keys.rbegin(); k != keys.rend(); ++k) ui.input_key(*k, false);
    };
    const std::uint32_t alt = ui::VK_MENU, ctrl = ui::VK_CONTROL, shift = ui::VK_SHIFT;
    struct Step {
        const char* what;
        std::vector<std::uint32_t> keys;
        int repeat;
        std::vector<std::string> events;
        const char *a_pos, *a_size, *b_pos;
    } steps[] = {
        {"Right moves the group", {ui::VK_RIGHT}, 1, {"M A from 20,20", "M B from 120,30"}, "21,20", "40,20", "121,30"},
        {"Shift+Down: five pixels", {shift, ui::VK_DOWN}, 1, {"M A from 21,20", "M B from 121,30"}, "21,25", "40,20",
         "121,35"},
        {"Alt+Right sizes only the primary", {alt, ui::VK_RIGHT}, 1, {"R A"}, "21,25", "41,20", "121,35"},
        {"Ctrl+Alt+Down sizes by one pixel", {ctrl, alt, ui::VK_DOWN}, 1, {"R A"}, "21,25", "41,21", "121,35"},
        {"dragged past the left edge: the group stops at the window's edge",
         {shift, ui::VK_LEFT},
         6,
         {"M A from 21,25", "M B from 121,35", "M A from 16,25", "M B from 116,35", "M A from 11,25",
          "M B from 111,35", "M A from 6,25", "M B from 106,35", "M A from 1,25", "M B from 101,35"},
         "0,25",
         "41,21",
         "100,35"},
        {"Esc deselects both", {ui::VK_ESCAPE}, 1, {"D A", "D B"}, "0,25", "41,21", "100,35"},
        {"no selection: arrows do nothing", {ui::VK_RIGHT}, 1, {}, "0,25", "41,21", "100,35"},
    };
    // POS and SIZE in pixels, without the units.
    auto px = [](MElementRef g, std::string_view attr) {
        std::string v = Get(g, attr);
        return v.substr(0, v.rfind(','));
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        log.clear();
        Later([&] {
            for (int i = 0; i < step.repeat; ++i) press(step.keys);
        });
        Estart();
        EXPECT_EQ(log, step.events);
        EXPECT_EQ(px(a, "POS"), step.a_pos);
        EXPECT_EQ(px(a, "SIZE"), step.a_size);
        EXPECT_EQ(px(b, "POS"), step.b_pos);
    }
    // Sized past the right edge: the size stops at the client area, and
    // no ZGRESIZE fires for a key that changed nothing.
    const int client = ui.get_client_rect(WindowPresentation(Window("W"))->Hwnd()).right;
    SetW({"W", "ZPSELECT"}, "A");
    log.clear();
    Later([&] {
        for (int i = 0; i < client; ++i) press({alt, shift, ui::VK_RIGHT});
    });
    Estart();
    EXPECT_EQ(px(a, "SIZE"), std::to_string(client) + ",21");
    EXPECT_EQ(log.size(), std::size_t((client - 41 + 4) / 5));
    // Nothing dangles: the frame sits around its gadget.
    EXPECT_EQ(ui.get_window_rect_in_parent(GadgetPresentation(a)->BuildFrame()),
              (ui::Rect{-6, 19, client + 6, 52}));
    // A gadget that may be moved but not sized keeps its size.
    SetW({"W", "ZPSELECT"}, "C");
    log.clear();
    Later([&] { press({alt, ui::VK_RIGHT}); });
    Estart();
    EXPECT_EQ(log, std::vector<std::string>{});
    EXPECT_EQ(px(c, "SIZE"), "40,20");
}

// In build mode the window gives its remembered gadget the focus: the
// arrow keys typed there are the keyboard moves of the selection, as they
// are in the view, and reach the gadget as no keys of its own.
TEST_F(MwGadgets, BuildModeArrowKeysInAFocusedGadgetMoveTheSelection) {
    MakeInBuildMode("W");
    for (auto [event, code] : {std::pair{"ZGMOVE", "M"}, {"ZGRESIZE", "R"}})
        SetW({"W", "ZBEVENT", event}, code);
    MElementRef a = Make("W", "A"), b = Make("W", "B");
    ASSERT_EQ(Command(a, {{"POS", "20,20"}, {"SIZE", "40,20"}, {"EVENT", "KEYDOWN"}}).code, 0);
    ASSERT_EQ(Command(b, {{"POS", "120,30"}, {"SIZE", "40,20"}}).code, 0);
    ui.set_active_window(WindowPresentation(Window("W"))->Hwnd());
    SetW({"W", "ZPSELECT"}, "B");
    SetW({"W", "ZPSELECT"}, "A");
    ui.set_focus(GadgetPresentation(b)->GetWnd());
    MModel::Get().Loop().SetExec([this](std::string_view callback, const std::string_view*) {
        MQEvent* e = MModel::Get().Loop().GetCurrentEvent();
        log.push_back(std::string(callback) + " " + e->element.GetName());
        return true;
    });
    auto px = [](MElementRef g, std::string_view attr) {
        std::string v = Get(g, attr);
        return v.substr(0, v.rfind(','));
    };
    log.clear();
    Later([&] {
        ui.input_key(ui::VK_RIGHT, true);
        ui.input_key(ui::VK_RIGHT, false);
        ui.input_key(ui::VK_MENU, true);
        ui.input_key(ui::VK_DOWN, true);
        ui.input_key(ui::VK_DOWN, false);
        ui.input_key(ui::VK_MENU, false);
    });
    Estart();
    EXPECT_EQ(log, (std::vector<std::string>{"M A", "M B", "R A"}));
    EXPECT_EQ(px(a, "POS"), "21,20");
    EXPECT_EQ(px(b, "POS"), "121,30");
    EXPECT_EQ(px(a, "SIZE"), "40,21");
    EXPECT_EQ(ui.get_focus(), GadgetPresentation(b)->GetWnd());
}

TEST_F(MwGadgets, BuildModeHandleDragsSizeThePrimaryGadgetEscCancelsTheWindowEdgeStopsThem) {
    MakeInBuildMode("W");
    SetW({"W", "ZBEVENT", "ZGMOVE"}, "M");
    SetW({"W", "ZBEVENT", "ZGRESIZE"}, "R");
    MElementRef a = Make("W", "A"), b = Make("W", "B");
    ASSERT_EQ(Command(a, {{"POS", "20,20"}, {"SIZE", "40,20"}}).code, 0);
    ASSERT_EQ(Command(b, {{"POS", "120,20"}, {"SIZE", "40,20"}}).code, 0);
    ui.set_active_window(WindowPresentation(Window("W"))->Hwnd());
    SetW({"W", "ZPSELECT"}, "B");
    SetW({"W", "ZPSELECT"}, "A");  // B stays selected, not primary
    MModel::Get().Loop().SetExec([this](std::string_view callback, const std::string_view*) {
        log.push_back(std::string(callback) + ' ' + MModel::Get().Loop().GetCurrentEvent()->element.GetName());
        return true;
    });
    auto px = [](MElementRef g, std::string_view attr) {
        std::string v = Get(g, attr);
        return v.substr(0, v.rfind(','));
    };
    // A drag from a point of a gadget's frame (its client coordinates) by
    // (dx, dy), with keys typed before the button goes up.
    auto drag = [this](MElementRef g, ui::Point from, ui::Point by, std::vector<std::uint32_t> keys = {}) {
        const ui::Hwnd frame = GadgetPresentation(g)->BuildFrame();
        const ui::Point start = ui.client_to_screen(frame, from);
        const ui::Point end{start.x + by.x, start.y + by.y};
        // The down first: the pointer is captured before it moves on.
        Later([=, this] {
            ui.input_mouse_move(start);
            ui.input_mouse_button(ui::MK_LBUTTON, true, start);
        });
        Estart();
        Later([=, this] {
            ui.input_mouse_move(end);
            for (std::uint32_t k : keys) {
                ui.input_key(k, true);
                ui.input_key(k, false);
            }
            ui.input_mouse_button(ui::MK_LBUTTON, false, end);
        });
        Estart();
    };
    struct Step {
        const char* what;
        MElementRef gadget;
        ui::Point from, by;
        std::vector<std::uint32_t> keys;
        std::vector<std::string> events;
        const char *pos, *size;
    } steps[] = {
        // The bottom-right handle of a 40x20 gadget starts at (46, 26).
        {"bottom-right handle", a, {48, 28}, {30, 10}, {}, {"R A"}, "20,20", "72,32"},
        {"Esc during the drag: no change", a, {80, 40}, {-20, -5}, {ui::VK_ESCAPE}, {}, "20,20", "72,32"},
        // The grabbed edge goes where the pointer is.
        {"top-left handle: the corner moves", a, {1, 1}, {-10, -4}, {}, {"M A", "R A"}, "5,11", "87,41"},
        // A gadget that is not primary becomes primary, and the selected
        // group moves with the pointer.
        {"the handle of a gadget that is not primary sizes nothing", b, {48, 28}, {30, 10}, {}, {"M A", "M B"},
         "35,21", "87,41"},
        {"the body sizes nothing", a, {20, 10}, {30, 10}, {}, {"M A", "M B"}, "65,31", "87,41"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        log.clear();
        drag(step.gadget, step.from, step.by, step.keys);
        EXPECT_EQ(log, step.events);
        if (step.pos) {
            EXPECT_EQ(px(a, "POS"), step.pos);
            EXPECT_EQ(px(a, "SIZE"), step.size);
        }
        EXPECT_EQ(px(b, "SIZE"), "40,20");
        EXPECT_EQ(ui.get_capture(), ui::kNoWindow);
    }
    // Far past the window's edge: the size stops at the client area.
    const ui::Rect client = ui.get_client_rect(ui.get_parent(Control(a)));
    log.clear();
    drag(a, {94, 48}, {5000, 5000});
    EXPECT_EQ(log, std::vector<std::string>{"R A"});
    EXPECT_EQ(px(a, "SIZE"), std::to_string(client.right - 65) + ',' + std::to_string(client.bottom - 31));
    // A gadget deleted during its drag leaves no drag behind.
    Later([&] {
        const ui::Point at = ui.client_to_screen(GadgetPresentation(a)->BuildFrame(), ui::Point{1, 1});
        ui.input_mouse_button(ui::MK_LBUTTON, true, at);
    });
    Estart();
    EXPECT_NE(ui.get_capture(), ui::kNoWindow);
    MElementRef::Delete(a, true);
    EXPECT_EQ(ui.get_capture(), ui::kNoWindow);
    EXPECT_EQ(CurrentBuildDrag(), nullptr);
    ui.input_mouse_button(ui::MK_LBUTTON, false, ui::Point{0, 0});
}

// Build mode under the pointer: what the user does with the mouse on a
// window in build mode, and the events in the order they fire.
class MwBuildPointer : public MwGadgets {
  protected:
    void SetUp() override {
        MwGadgets::SetUp();
        MakeInBuildMode("W");
        for (auto [event, code] : {std::pair{"ZGSELECT", "S"}, {"ZGDESELECT", "D"}, {"ZGMOVE", "M"}})
            SetW({"W", "ZBEVENT", event}, code);
        a = Make("W", "A");
        b = Make("W", "B");
        c = Make("W", "C");
        EXPECT_EQ(Command(a, {{"POS", "20,20"}, {"SIZE", "40,20"}}).code, 0);
        EXPECT_EQ(Command(b, {{"POS", "120,30"}, {"SIZE", "40,20"}}).code, 0);
        EXPECT_EQ(Command(c, {{"POS", "200,100"}, {"SIZE", "40,20"}}).code, 0);
        // The view: the window's client area that holds the gadgets.
        view = ui.get_parent(Control(a));
        ui.set_active_window(WindowPresentation(Window("W"))->Hwnd());
        // Each callback with its gadget and the attributes build mode gives.
        MModel::Get().Loop().SetExec([this](std::string_view callback, const std::string_view*) {
            MQEvent* e = MModel::Get().Loop().GetCurrentEvent();
            std::string line(callback);
            line += ' ';
            line += e->element.GetName();
            for (int id : {kw::ZPSELECT, kw::ZPRIORPOS, kw::PBUTTON, kw::ZTRACKPOS, kw::ZTRACKSIZE}) {
                if (!e->HasAttr(id)) continue;
                std::string v;
                e->GetAttr(id, v);
                if (id == kw::ZPRIORPOS || id == kw::ZTRACKPOS || id == kw::ZTRACKSIZE) v.erase(v.rfind(','));
                line += ' ';
                line += v;
            }
            log.push_back(line);
            return true;
        });
    }
    // A point of the window's client area on the screen.
    ui::Point At(int x, int y) { return ui.client_to_screen(view, ui::Point{x, y}); }
    // A press of the left button at a client point, with modifiers held;
    // then moves and the release (all delivered in one go, so that a
    // drag's delayed start has not come when `hold` is 0).
    void Press(ui::Point p, std::vector<std::uint32_t> keys = {}) {
        for (std::uint32_t k : keys) ui.input_key(k, true);
        ui.input_mouse_move(At(p.x, p.y));
        ui.input_mouse_button(ui::MK_LBUTTON, true, At(p.x, p.y));
        for (std::uint32_t k : keys) ui.input_key(k, false);
    }
    void Release(ui::Point p) {
        ui.input_mouse_move(At(p.x, p.y));
        ui.input_mouse_button(ui::MK_LBUTTON, false, At(p.x, p.y));
    }
    // A click, all in one go: the group's delayed start never comes.
    void Click(ui::Point p, std::vector<std::uint32_t> keys = {}) {
        Later([=, this] {
            Press(p, keys);
            Release(p);
        });
        Estart();
    }
    // A drag: the press, a pause past the delayed start, then the moves
    // (with keys typed among them) and the release.
    void Drag(ui::Point from, std::vector<ui::Point> path, std::vector<std::uint32_t> keys = {}) {
        Later([=, this] { Press(from); });
        Estart();
        Later([=, this] {
            for (ui::Point p : path) ui.input_mouse_move(At(p.x, p.y));
            for (std::uint32_t k : keys) {
                ui.input_key(k, true);
                ui.input_key(k, false);
            }
            Release(path.empty() ? from : path.back());
        });
        Estart();
    }
    static unsigned Marks(MElementRef g) { return Entity(g).BuildBits() & (kBuildSelected | kBuildCurrent); }
    static std::string Px(MElementRef g, std::string_view attr) {
        std::string v = Get(g, attr);
        return v.substr(0, v.rfind(','));
    }
    MElementRef a, b, c;
    ui::Hwnd view = ui::kNoWindow;
    static constexpr unsigned S = kBuildSelected, P = kBuildSelected | kBuildCurrent;
};

TEST_F(MwBuildPointer, ClicksSelectCtrlClicksAddAndRemoveAClickOnTheViewDeselects) {
    struct Step {
        const char* what;
        ui::Point at;
        std::vector<std::uint32_t> keys;
        std::vector<std::string> events;
        unsigned a, b, c;
    } steps[] = {
        {"a click selects", {30, 25}, {}, {"S A 1 PB1"}, P, 0, 0},
        {"a click on another: the first is let go", {130, 35}, {}, {"D A 1", "S B 1 PB1"}, 0, P, 0},
        {"Ctrl adds", {30, 25}, {ui::VK_CONTROL}, {"S A 0 CTRL+PB1"}, S, P, 0},
        {"Ctrl adds a third", {210, 105}, {ui::VK_CONTROL}, {"S C 0 CTRL+PB1"}, S, P, S},
        {"a click on a selected one moves the primary mark",
         {210, 105},
         {},
         {"S B 0 PB1", "S C 1 PB1"},
         S,
         S,
         P},
        {"Ctrl on the primary: the first other selected one is primary",
         {210, 105},
         {ui::VK_CONTROL},
         {"D C 1 CTRL+PB1", "S A 1 PB1"},
         P,
         S,
         0},
        {"Ctrl on a selected one takes it out", {130, 35}, {ui::VK_CONTROL}, {"D B 0 CTRL+PB1"}, P, 0, 0},
        {"a click on the primary changes nothing", {30, 25}, {}, {}, P, 0, 0},
        {"the ring of a frame not selected is the view's", {117, 27}, {}, {"D A 1"}, 0, 0, 0},
        {"a click on the empty view deselects", {300, 200}, {}, {}, 0, 0, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        log.clear();
        Click(step.at, step.keys);
        EXPECT_EQ(log, step.events);
        EXPECT_EQ(Marks(a), step.a);
        EXPECT_EQ(Marks(b), step.b);
        EXPECT_EQ(Marks(c), step.c);
        // A click moves nothing.
        EXPECT_EQ(Px(a, "POS"), "20,20");
        EXPECT_EQ(Px(b, "POS"), "120,30");
        EXPECT_EQ(ui.get_capture(), ui::kNoWindow);
        EXPECT_EQ(CurrentBuildDrag(), nullptr);
    }
    // The primary frame lies over every other window of the view.
    Click({30, 25});
    EXPECT_EQ(ui.children(view).front(), GadgetPresentation(a)->BuildFrame());
}

// Ctrl on the primary gadget hands the primary mark to the first other
// selected gadget in the view's order of its windows (from the top), not
// to the first by name.
TEST_F(MwBuildPointer, CtrlOnThePrimaryHandsTheMarkOnInTheViewsWindowOrder) {
    Click({210, 105});                   // C primary
    Click({30, 25}, {ui::VK_CONTROL});   // A
    Click({130, 35}, {ui::VK_CONTROL});  // B
    ASSERT_EQ(Marks(a), unsigned(S));
    ASSERT_EQ(Marks(b), unsigned(S));
    // B's control and frame go on top of the view's windows.
    for (ui::Hwnd h : {Control(b), GadgetPresentation(b)->BuildFrame()})
        ui.set_window_pos(h, ui::HWND_TOP, ui::Rect{}, ui::SWP_NOMOVE | ui::SWP_NOSIZE | ui::SWP_NOACTIVATE);
    log.clear();
    Click({210, 105}, {ui::VK_CONTROL});
    EXPECT_EQ(log, (std::vector<std::string>{"D C 1 CTRL+PB1", "S B 1 PB1"}));
    EXPECT_EQ(Marks(a), unsigned(S));
    EXPECT_EQ(Marks(b), unsigned(P));
    EXPECT_EQ(Marks(c), 0u);
}

// The pointer over a frame: the sizing shape of the handle under it on
// the primary gadget, the move shape over a selected gadget's body, the
// arrow over a gadget not selected; a gadget that may not move shows no
// move shape.
TEST_F(MwBuildPointer, TheFramesShowTheSizingPointersOverTheHandlesAndTheMoveShapeOverTheBody) {
    Click({30, 25});  // A (20,20 40x20) primary: its frame 14,14 to 66,46
    using C = ui::Ui::Cursor;
    struct Case {
        ui::Point at;
        MElementRef* gadget;
        C shape;
    } cases[] = {
        {{16, 16}, &a, C::size_nwse},  // top left
        {{62, 42}, &a, C::size_nwse},  // bottom right
        {{62, 16}, &a, C::size_nesw},  // top right
        {{16, 42}, &a, C::size_nesw},  // bottom left
        {{39, 16}, &a, C::size_ns},    // top
        {{39, 42}, &a, C::size_ns},    // bottom
        {{16, 29}, &a, C::size_we},    // left
        {{62, 29}, &a, C::size_we},    // right
        {{30, 25}, &a, C::size_all},   // the body
        {{130, 35}, &b, C::arrow},     // B is not selected
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.at.x) + "," + std::to_string(c.at.y));
        ui.input_mouse_move(At(c.at.x, c.at.y));
        EXPECT_EQ(ui.shown_cursor(GadgetPresentation(*c.gadget)->BuildFrame()), c.shape);
    }
    // Selected but not primary, B's handles size nothing: its body's move
    // shape everywhere on it.
    Click({130, 35}, {ui::VK_CONTROL});
    ui.input_mouse_move(At(130, 35));
    EXPECT_EQ(ui.shown_cursor(GadgetPresentation(b)->BuildFrame()), C::size_all);
}

// Target mode: a press on a TARGET gadget of a window with a ZTRACK event
// draws a band held inside that gadget, and its release fires ZTRACK with
// the band's place and size; the selection stays.  Another gadget beeps,
// fires nothing and shows the "no" pointer.
TEST_F(MwBuildPointer, InTargetModeATargetGadgetTracksABandInsideItForZtrack) {
    SetW({"T", "ZBLDMODE"}, "TARGET");
    SetW({"T", "POS"}, "0,0");
    SetW({"T", "SIZE"}, "400,300");
    SetW({"T", "ZBEVENT", "ZTRACK"}, "TR");
    const MElementRef target = Make("T", "G1"), other = Make("T", "G2");
    EXPECT_EQ(Command(target, {{"ZBLDMODE", "TARGET"}, {"POS", "20,20"}, {"SIZE", "100,60"}}).code, 0);
    EXPECT_EQ(Command(other, {{"POS", "200,20"}, {"SIZE", "40,20"}}).code, 0);
    view = ui.get_parent(Control(target));
    ui.set_active_window(WindowPresentation(Window("T"))->Hwnd());
    struct Step {
        const char* what;
        ui::Point from;
        std::vector<ui::Point> path;
        std::vector<std::uint32_t> keys;
        std::vector<std::string> events;
    } steps[] = {
        {"a band inside the target", {30, 30}, {{60, 50}, {70, 55}}, {}, {"TR T PB1 30,30 40,25"}},
        {"the pointer is held inside it", {40, 30}, {{300, 200}}, {}, {"TR T PB1 40,30 79,49"}},
        {"Esc cancels", {30, 30}, {{60, 50}}, {ui::VK_ESCAPE}, {}},
        {"another gadget takes no part", {210, 25}, {{230, 35}}, {}, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        log.clear();
        Drag(step.from, step.path, step.keys);
        EXPECT_EQ(log, step.events);
        EXPECT_EQ(Marks(target) | Marks(other), 0u);
        EXPECT_EQ(ui.get_capture(), ui::kNoWindow);
        EXPECT_EQ(CurrentBuildDrag(), nullptr);
    }
    ui.input_mouse_move(At(210, 25));
    EXPECT_EQ(ui.shown_cursor(GadgetPresentation(other)->BuildFrame()), ui::Ui::Cursor::no);
}

TEST_F(MwBuildPointer, DraggingMovesTheSelectedGroupOnTheGridInsideTheWindowAndEscCancels) {
    SetW({"W", "ZGRID"}, "8,8");
    Click({30, 25});                    // A, primary
    Click({130, 35}, {ui::VK_CONTROL});  // and B
    struct Step {
        const char* what;
        ui::Point from;
        std::vector<ui::Point> path;
        std::vector<std::uint32_t> keys;
        std::vector<std::string> events;
        const char *a_pos, *b_pos;
    } steps[] = {
        // The group's corner (20,20) goes with the pointer, to the grid.
        {"dragged by 21,10: the corner snaps to 40,32",
         {30, 25},
         {{40, 30}, {51, 35}},
         {},
         {"M A 20,20 PB1", "M B 120,30 PB1"},
         "40,32",
         "140,42"},
        {"Esc during the drag: nothing moves", {50, 37}, {{90, 90}}, {ui::VK_ESCAPE}, {}, "40,32", "140,42"},
        {"dragged away and back: nothing moves", {50, 37}, {{90, 90}, {50, 37}}, {}, {}, "40,32", "140,42"},
        {"past the top-left edge: the corner stops at 0,0",
         {50, 37},
         {{-500, -500}},
         {},
         {"M A 40,32 PB1", "M B 140,42 PB1"},
         "0,0",
         "100,10"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        log.clear();
        Drag(step.from, step.path, step.keys);
        EXPECT_EQ(log, step.events);
        EXPECT_EQ(Px(a, "POS"), step.a_pos);
        EXPECT_EQ(Px(b, "POS"), step.b_pos);
        EXPECT_EQ(Px(c, "POS"), "200,100");
        EXPECT_EQ(ui.get_capture(), ui::kNoWindow);
        EXPECT_EQ(CurrentBuildDrag(), nullptr);
        // The frames stay around their gadgets.
        const ui::Rect control = ui.get_window_rect_in_parent(Control(a));
        EXPECT_EQ(ui.get_window_rect_in_parent(GadgetPresentation(a)->BuildFrame()),
                  (ui::Rect{control.left - 6, control.top - 6, control.right + 6, control.bottom + 6}));
    }
    // While the group moves its outlines show over the view, then go.
    Later([this] { Press({10, 10}); });
    Estart();
    Later([&] { ui.input_mouse_move(At(60, 60)); });
    Estart();
    const std::vector<ui::Hwnd> during = ui.children(view);
    Later([&] { Release({60, 60}); });
    Estart();
    ASSERT_FALSE(during.empty());
    EXPECT_FALSE(LookupWindowRef(during.front()).IsValid()) << "the outlines lie on top";
    EXPECT_FALSE(ui.is_window(during.front()));
    // A gadget deleted during a drag leaves no drag behind.
    Later([this] { Press({60, 60}); });
    Estart();
    ASSERT_NE(CurrentBuildDrag(), nullptr);
    MElementRef::Delete(a, true);
    EXPECT_EQ(CurrentBuildDrag(), nullptr);
    EXPECT_EQ(ui.get_capture(), ui::kNoWindow);
    ui.input_mouse_button(ui::MK_LBUTTON, false, At(60, 60));
}

TEST_F(MwBuildPointer, TheBandSelectsTheGadgetsInsideItAndFiresZtrack) {
    Click({30, 25});
    // Without a ZTRACK event there is no band.
    log.clear();
    Drag({10, 10}, {{300, 200}});
    EXPECT_EQ(log, std::vector<std::string>{"D A 1"});
    EXPECT_EQ(Marks(a) | Marks(b) | Marks(c), 0u);
    SetW({"W", "ZBEVENT", "ZTRACK"}, "T");
    SetW({"W", "ZGRID"}, "8,8");
    struct Step {
        const char* what;
        ui::Point from;
        std::vector<ui::Point> path;
        std::vector<std::uint32_t> keys;
        std::vector<std::string> events;
        unsigned a, b, c;
    } steps[] = {
        // The anchor 13,11 snaps to 16,8; the pointer to 168,56.
        {"A and B lie inside", {13, 11}, {{100, 40}, {170, 58}}, {}, {"S A 1 PB1", "S B 0 PB1", "T W PB1 16,8 152,48"},
         P, S, 0},
        {"drawn from the bottom right: only C", {250, 130}, {{190, 90}}, {}, {"D A 1", "D B 0", "S C 1 PB1",
         "T W PB1 192,88 56,40"}, 0, 0, P},
        {"Esc cancels the band", {10, 10}, {{300, 200}}, {ui::VK_ESCAPE}, {"D C 1"}, 0, 0, 0},
        {"an empty band fires nothing", {100, 150}, {{101, 150}}, {}, {}, 0, 0, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        log.clear();
        Drag(step.from, step.path, step.keys);
        EXPECT_EQ(log, step.events);
        EXPECT_EQ(Marks(a), step.a);
        EXPECT_EQ(Marks(b), step.b);
        EXPECT_EQ(Marks(c), step.c);
        EXPECT_EQ(ui.get_capture(), ui::kNoWindow);
        EXPECT_EQ(CurrentBuildDrag(), nullptr);
    }
}

// A gadget's pointer events under build mode tell where the pointer is
// in the window, where the gadget is being placed (outside build mode
// they count from the gadget's corner).
TEST_F(MwBuildPointer, PointerEventsUnderBuildModeTellThePointInTheWindow) {
    for (auto [event, code] : {std::pair{"PDOWN", "PD"}, {"CLICK", "CL"}, {"PUP", "PU"}})
        SetW({"W", "ZBEVENT", event}, code);
    MModel::Get().Loop().SetExec([this](std::string_view callback, const std::string_view*) {
        MQEvent* e = MModel::Get().Loop().GetCurrentEvent();
        std::string line(callback);
        line += ' ';
        line += e->element.GetName();
        if (e->HasAttr(kw::PPOS)) {
            line += ' ';
            e->GetAttr(kw::PPOS, line);
        }
        log.push_back(line);
        return true;
    });
    log.clear();
    Click({30, 25});
    EXPECT_EQ(log, (std::vector<std::string>{"PD A 30,25,PIXEL", "S A", "CL A 30,25,PIXEL", "PU A 30,25,PIXEL"}));
    log.clear();
    Click({135, 47});
    EXPECT_EQ(log, (std::vector<std::string>{"PD B 135,47,PIXEL", "D A", "S B", "CL B 135,47,PIXEL",
                                             "PU B 135,47,PIXEL"}));
}

TEST_F(MwBuildPointer, FramesDrawTheSelectionTheHandlesOfThePrimaryAndTheViewItsGrid) {
    SetW({"W", "ZGRID"}, "10,10");
    Click({130, 35});
    Click({30, 25}, {ui::VK_CONTROL});
    SetW({"W", "ZPSELECT"}, "A");
    auto ops_of = [this](ui::Hwnd h) {
        auto* canvas = dynamic_cast<ui::RecordingCanvas*>(ui.canvas(h));
        EXPECT_NE(canvas, nullptr);
        canvas->clear();
        ui.invalidate_rect(h, nullptr, true);
        ui.update_window(h);
        return canvas->ops();
    };
    // A 40x20 gadget's frame is 52x32: the handles of the primary one are
    // its eight 6x6 squares; the others show only the hatched border.
    auto handles = [](const std::vector<ui::DrawOp>& ops) {
        std::vector<ui::Rect> out;
        for (const ui::DrawOp& op : ops)
            if (op.kind == ui::DrawOp::kFill && op.rect.width() == 6 && op.rect.height() == 6) out.push_back(op.rect);
        return out;
    };
    auto hatched = [](const std::vector<ui::DrawOp>& ops) {
        return std::count_if(ops.begin(), ops.end(), [](const ui::DrawOp& op) {
            return op.kind == ui::DrawOp::kFill && op.rect.width() == 1 && op.rect.height() == 1;
        });
    };
    const auto primary = ops_of(GadgetPresentation(a)->BuildFrame());
    const std::vector<ui::Rect> want = {{0, 0, 6, 6},    {46, 26, 52, 32}, {46, 0, 52, 6},  {0, 26, 6, 32},
                                        {23, 0, 29, 6},  {23, 26, 29, 32}, {0, 13, 6, 19}, {46, 13, 52, 19}};
    EXPECT_EQ(handles(primary), want);
    EXPECT_GT(hatched(primary), 0);
    const auto selected = ops_of(GadgetPresentation(b)->BuildFrame());
    EXPECT_TRUE(handles(selected).empty());
    EXPECT_GT(hatched(selected), 0);
    const auto plain = ops_of(GadgetPresentation(c)->BuildFrame());
    EXPECT_TRUE(handles(plain).empty());
    EXPECT_EQ(hatched(plain), 0);
    // Nothing of a frame covers its control: it starts clear.
    ASSERT_FALSE(plain.empty());
    EXPECT_EQ(plain.front().kind, ui::DrawOp::kClear);
    // The view's grid: every tenth pixel in both directions is inverted.
    const ui::Rect client = ui.get_client_rect(view);
    const auto grid = ops_of(view);
    std::vector<ui::Point> points;
    for (const ui::DrawOp& op : grid)
        if (op.kind == ui::DrawOp::kInvert) points.push_back(ui::Point{op.rect.left, op.rect.top});
    ASSERT_EQ(points.size(), std::size_t(((client.right - 1) / 10) * ((client.bottom - 1) / 10)));
    EXPECT_EQ(points.front(), (ui::Point{10, 10}));
    // Without VISIBLE the grid is not drawn.
    SetW({"W", "ZGRID", "VISIBLE"}, "0");
    const auto none = ops_of(view);
    EXPECT_EQ(std::count_if(none.begin(), none.end(), [](const ui::DrawOp& op) { return op.kind == ui::DrawOp::kInvert; }),
              0);
}

TEST_F(MwGadgets, ActivationFocusesNextgZnextgOrTheGadgetThatHadTheFocus) {
    MElementRef a = Make("W", "A"), b = Make("W", "B"), c = Make("W", "C");
    ASSERT_EQ(Command(a, {{"POS", "10,10"}}).code, 0);
    ASSERT_EQ(Command(b, {{"POS", "10,40"}, {"ACTIVE", "0"}}).code, 0);
    ASSERT_EQ(Command(c, {{"POS", "10,70"}}).code, 0);
    SetW({"W", "NEXTG"}, "B");
    SetW({"X", "POS"}, "500,500");
    const ui::Hwnd w = WindowPresentation(Window("W"))->Hwnd(), x = WindowPresentation(Window("X"))->Hwnd();
    // A window's focus rests on its view.
    const ui::Hwnd w_view = ViewOf(*WindowPresentation(Window("W"))), x_view = ViewOf(*WindowPresentation(Window("X")));
    auto focused = [&] {
        const ui::Hwnd f = ui.get_focus();
        for (MElementRef g : {a, b, c})
            if (f == Control(g)) return g.GetName();
        return std::string(f == w_view ? "W" : f == x_view ? "X" : "?");
    };
    // Each step: what M or the user does, then W is activated from X.
    struct Step {
        const char* what;
        std::function<void()> before;
        const char* focus;
    } steps[] = {
        // B cannot take the focus: the next along the chain takes it.
        {"the first activation goes to NEXTG", [] {}, "C"},
        {"back to the gadget that had it", [&] { ui.set_focus(Control(a)); }, "A"},
        {"ZNEXTG names the gadget", [&] { SetW({"W", "ZNEXTG"}, "C"); }, "C"},
        {"ZNEXTG empty: the window itself", [&] { SetW({"W", "ZNEXTG"}, ""); }, "W"},
        {"one that cannot take it any more",
         [&] {
             MwKill(4, std::vector<std::string_view>{"W", "ZNEXTG"}.data(), 2);
             ui.set_focus(Control(a));
             ASSERT_EQ(Command(a, {{"VISIBLE", "0"}}).code, 0);
         },
         "W"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.before();
        ui.set_active_window(x);
        ui.set_active_window(w);
        EXPECT_EQ(focused(), step.focus);
    }
    // An activation by a click on a gadget leaves the focus to the click.
    ASSERT_EQ(Command(a, {{"VISIBLE", "1"}}).code, 0);
    ui.set_focus(Control(c));
    ui.set_active_window(x);
    ui.set_focus(Control(a));
    EXPECT_EQ(focused(), "A");
}

TEST_F(MwGadgets, TheTitleWindowFollowsTitleAndTpos) {
    MElementRef g = Make("W", "G");
    ASSERT_EQ(Command(g, {{"POS", "100,100"}, {"SIZE", "60,20"}, {"TITLE", "&Name"}}).code, 0);
    MpGadget* p = GadgetPresentation(g);
    const ui::Hwnd first = p->GetTitleWnd();
    ASSERT_NE(first, ui::kNoWindow);
    EXPECT_EQ(ui.get_window_text(first), "&Name");
    // TOP: a quarter of the dialog base height above, left-aligned; its
    // size is the text's without the mark (4 cells of 8 by 16).
    EXPECT_EQ(ui.get_window_rect_in_parent(first), (ui::Rect{100, 80, 132, 96}));
    struct Case {
        const char* tpos;
        ui::Rect rect;
    };
    for (const Case& c : {Case{"LEFT", {64, 100, 96, 116}}, Case{"RIGHT", {164, 100, 196, 116}}}) {
        ASSERT_EQ(Command(g, {{"TPOS", c.tpos}}).code, 0);
        EXPECT_EQ(p->GetTitleWnd(), first);
        EXPECT_EQ(ui.get_window_rect_in_parent(first), c.rect) << c.tpos;
    }
    // Disabled with the control; hidden with it.
    ASSERT_EQ(Command(g, {{"ACTIVE", "0"}}).code, 0);
    EXPECT_FALSE(ui.is_window_enabled(first));
    ASSERT_EQ(Command(g, {{"VISIBLE", "0"}}).code, 0);
    EXPECT_FALSE(ui.is_window_visible(first));
    ASSERT_EQ(Command(g, {{"VISIBLE", "1"}, {"ACTIVE", "1"}}).code, 0);
    // A killed title takes its window away; a new one comes with a new
    // control identifier.
    ASSERT_EQ(Command(g, {}, {"TITLE"}).code, 0);
    EXPECT_EQ(p->GetTitleWnd(), ui::kNoWindow);
    EXPECT_FALSE(ui.is_window(first));
    ASSERT_EQ(Command(g, {{"TITLE", "Again"}}).code, 0);
    ASSERT_NE(p->GetTitleWnd(), ui::kNoWindow);
    EXPECT_GT(ui.get_id(p->GetTitleWnd()), ui.get_id(Control(g)));
    // The title is painted in its colours.
    ASSERT_EQ(Command(g, {{"TBCOLOR", "65535,0,0"}, {"TFCOLOR", "0,0,65535"}}).code, 0);
    ui.update_window(p->GetTitleWnd());
    const auto& ops = backend.drawing(p->GetTitleWnd());
    ASSERT_FALSE(ops.empty());
    EXPECT_EQ(static_cast<MpTitledGadget*>(p)->TitleBackgroundColour(), (ui::Colour{0xFF, 0, 0}));
}

TEST_F(MwGadgets, TheHostFunctionsFindAGadgetsWindows) {
    MElementRef a = Make("W", "A"), b = Make("W", "B");
    ASSERT_EQ(Command(a, {{"POS", "10,40"}, {"TITLE", "Title"}}).code, 0);
    ASSERT_EQ(Command(b, {{"POS", "100,40"}}).code, 0);
    std::string ha, hb;
    a.AppendHex(ha);
    b.AppendHex(hb);
    EXPECT_EQ(ui::Hwnd(MwGetHwnd(ha)), Control(a));
    // Placed behind B, A's title goes along, just above its control.
    EXPECT_EQ(MwSetZOrder(ha, hb), 0);
    const std::vector<ui::Hwnd> order = ui.children(ViewOf(*WindowPresentation(Window("W"))));
    const ui::Hwnd expected[] = {Control(b), GadgetPresentation(a)->GetTitleWnd(), Control(a)};
    auto at = std::find(order.begin(), order.end(), Control(b));
    ASSERT_GE(order.end() - at, 3);
    EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), at));
}

TEST_F(MwGadgets, ASelectionRangeStaysInsideTheText) {
    struct Case {
        int length, start, count;
        int anchor, caret;
    };
    const Case cases[] = {
        {3, 5, -10, 0, 3}, {3, 2, 10, 3, 2}, {3, 1, 1, 2, 1},
        {3, -4, 2, 2, 0},  {0, 2, 2, 0, 0},  {5, 4, -2, 2, 4},
    };
    for (const Case& c : cases) {
        int anchor = -1, caret = -1;
        MpGadget::ClampSelRange(c.length, c.start, c.count, &anchor, &caret);
        EXPECT_EQ(anchor, c.anchor) << c.start << "," << c.count;
        EXPECT_EQ(caret, c.caret) << c.start << "," << c.count;
    }
}

}  // namespace
}  // namespace zvk::mw
