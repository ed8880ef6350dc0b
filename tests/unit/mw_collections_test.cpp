// A window's collections (G, M, T, TB) and its build-mode selection
// (ZVALUE), walked through the bridge with stand-in gadgets and timers;
// MERGE of an element that must have its TYPE and POS before its first
// apply; notifications between elements; the event specifications of a
// hosted control, named by the control's events.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "base/errors.h"
#include "mwapi/model/app_window.h"
#include "mwapi/model/bridge.h"
#include "mwapi/model/custom_events.h"
#include "mwapi/model/entity.h"
#include "mwapi/model/keywords.h"
#include "mwapi/model/merge.h"
#include "mwapi/model/model.h"
#include "mwapi/model/notification.h"
#include "mwapi/windows/ui_layer.h"

namespace zvk::mw {
namespace {

// Exercises a window's gadget and timer lists, its selection marks, its notifications and the
// custom event list. Most window tests send SET, KILL, $DATA, $GET, $ORDER and MERGE through the
// fixture's helpers, then fetch the StandIn behind a name and read the marks, counts and codes it
// kept. The fixture starts the model and registers makers for BUTTON and TIMER before each test,
// and takes both down afterwards, so a test begins with no windows. The event list test needs no
// model and works on MCustomEventList directly. The rule table here is shared by both kinds of
// StandIn.
constexpr MAttrRule kGadgetRules[] = {
    {kw::BCOLOR, AttrForm::Colour, nullptr, SetRule::Any, KillRule::Absent, DataRule::Present},
    {kw::POS, AttrForm::Text, nullptr, SetRule::Any, KillRule::Absent, DataRule::Present},
    {kw::TITLE, AttrForm::Text, nullptr, SetRule::Any, KillRule::Absent, DataRule::Present},
    {kw::TYPE, AttrForm::Text, nullptr, SetRule::No, KillRule::None, DataRule::One},
};

// A gadget as the gadget layer makes one: POS must be there at its first
// apply; it keeps its selection marks and counts the notifications it got.
class StandIn : public MEntity {
  public:
    // The type is a parameter, so one class serves both makers. The rule table is handed over with
    // its length, which follows the array when a rule is added.
    StandIn(MElementRef self, MElementRef parent, int type)
        : MEntity(self, parent, kGadgetRules, int(std::size(kGadgetRules)), type) {}
    // The attempt is counted before the check, so a refused apply shows in the count too. A
    // missing POS and the text "fail" take the same path, which gives a test a way to make a
    // gadget fail at will.
    bool ApplyChanges() override {
        ++applies;
        if (!table_.Present(kw::POS) || table_.Text(kw::POS) == "fail") {
            SetAttrError(kw::POS, 52);
            return false;
        }
        realized_ = true;
        return true;
    }
    // The code is recorded before it is acted on, so a failed Realize is still in the list. The
    // cast is valid only because the code was tested first. The result is written on failure
    // alone, so a later member that succeeds does not wipe out an earlier failure.
    void Notify(MNotification& n) override {
        codes.push_back(int(n.Code()));
        if (n.Code() == NotifyCode::Realize && !ApplyChanges()) static_cast<MRealizeNotification&>(n).result = 1;
    }
    int SelectionBits() const override { return bits; }
    void MarkSelected() override { bits = kSelectedBit; }
    // A gadget that is unselectable keeps its old bits, and the caller learns of the refusal only
    // by reading SelectionBits again. The primary mark always comes together with the selected
    // one.
    void MarkPrimary() override {
        if (!unselectable) bits = kSelectedBit | kPrimaryBit;
    }
    void ClearSelected() override { bits = 0; }
    int applies = 0;
    // Holds 0, the selected bit, or the selected and primary bits together; the tests also write
    // it directly to set up a starting state.
    int bits = 0;
    bool unselectable = false;
    // Codes in order of arrival; a test clears it before the step it wants to watch.
    std::vector<int> codes;
};

// The caller gets ownership of the new entity. Member casts to StandIn on the strength of these
// two makers, so one that returned another class would break that cast.
std::unique_ptr<MEntity> MakeButton(MElementRef self, MElementRef parent) {
    return std::make_unique<StandIn>(self, parent, etype::BUTTON);
}
std::unique_ptr<MEntity> MakeTimer(MElementRef self, MElementRef parent) {
    return std::make_unique<StandIn>(self, parent, etype::TIMER);
}

class MwCollections : public ::testing::Test {
  protected:
    void SetUp() override {
        MwStart();
        SetEntityMaker(etype::BUTTON, MakeButton);
        SetEntityMaker(etype::TIMER, MakeTimer);
    }
    // The makers are withdrawn here so that these types do not go on producing StandIns after the
    // test.
    void TearDown() override {
        SetEntityMaker(etype::BUTTON, nullptr);
        SetEntityMaker(etype::TIMER, nullptr);
        MModel::Stop();
    }
    // SET through the bridge: "" or the M error raised, with $EREF.
    static std::string Set(std::vector<std::string_view> subs, std::string_view value) {
        try {
            MwSet(4, subs.data(), int(subs.size()), value);
        } catch (const MError& e) {
            // Gives the class, the code and then the reference, as in "4,36 ^$WINDOW(...)". The
            // reference is read from the model's error state at once, before another command can
            // change it.
            return std::to_string(e.cls) + "," + std::to_string(e.code) + " " + MModel::Get().Errors().Reference();
        }
        return "";
    }
    // As Set, but without the reference: "" for success, otherwise class and code alone.
    static std::string Kill(std::vector<std::string_view> subs) {
        try {
            MwKill(4, subs.data(), int(subs.size()));
        } catch (const MError& e) {
            return std::to_string(e.cls) + "," + std::to_string(e.code);
        }
        return "";
    }
    static int Data(std::vector<std::string_view> subs) { return MwData(4, subs.data(), int(subs.size())); }
    // An undefined node reads as "<undef>", so it can be told from one that is defined but empty.
    static std::string Get(std::vector<std::string_view> subs) {
        std::string out;
        return MwGet(4, subs.data(), int(subs.size()), &out) ? out : "<undef>";
    }
    // The subscripts of one level, by $ORDER.
    static std::string Walk(std::vector<std::string_view> subs) {
        std::string out, key;
        subs.push_back("");
        for (;;) {
            // The last subscript is a view into key, so it has to be set again after each change
            // of key. It starts as "", which asks for the first subscript, and an empty answer
            // ends the walk.
            subs.back() = key;
            std::string next;
            MwOrder(4, subs.data(), int(subs.size()), 1, &next);
            if (next.empty()) return out;
            out += next + ";";
            key = next;
        }
    }
    // Returns nullptr when the window or the member does not exist. Any kind other than "G" looks
    // among the timers. The pointer is good only while the member lives, so tests look it up again
    // or keep its reference across a KILL.
    static StandIn* Member(std::string_view window, std::string_view kind, std::string_view name) {
        MElementList& list = MModel::Get().Roots().windows;
        std::size_t at;
        if (!list.Find(window, &at)) return nullptr;
        auto* w = static_cast<MeAppWin*>(list.At(at).GetEntity());
        MElementList& members = kind == "G" ? w->Collections().Gadgets() : w->Collections().Timers();
        if (!members.Find(name, &at)) return nullptr;
        return static_cast<StandIn*>(members.At(at).GetEntity());
    }
};

TEST_F(MwCollections, MembersAreMadeWalkedInNameOrderAndDeleted) {
    EXPECT_EQ(Set({"W", "TITLE"}, "w"), "");
    EXPECT_EQ(Data({"W", "G"}), 0);
    // Setting POS on a name that does not exist yet has to create the gadget first, so the error
    // names TYPE and not POS.
    EXPECT_EQ(Set({"W", "G", "Zed", "POS"}, "1,1"), "4,36 ^$WINDOW(\"W\",\"G\",\"Zed\",\"TYPE\")")
        << "a gadget without a TYPE is not made";
    for (std::string_view name : {"b2", "A1", "10", "b10"}) {
        // The node subscripts are relative to the target, so {"POS"} below W, G, b2 is the
        // gadget's own POS.
        std::vector<window_node> nodes = {{{"POS"}, "1,1"}, {{"TYPE"}, "BUTTON"}};
        std::string_view target[] = {"W", "G", name};
        MwMergeIn(4, target, 3, nodes);
    }
    // 10 means that there are nodes below but no value at the node itself; before the first gadget
    // it was 0.
    EXPECT_EQ(Data({"W", "G"}), 10);
    EXPECT_EQ(Data({"W", "G", "A1"}), 10);
    // The order is by name and not by creation: the number 10 comes first, then capitals before
    // small letters, and b10 before b2 because they compare as text.
    EXPECT_EQ(Walk({"W", "G"}), "10;A1;b10;b2;");
    EXPECT_EQ(Get({"W", "G", "b2", "POS"}), "1,1");
    // Creation errors: each names the member (and TYPE where the TYPE
    // text is at fault).
    struct Case {
        std::vector<std::string_view> subs;
        std::string_view value;
        std::string error;
    } cases[] = {
        {{"W", "G", "X", "TYPE"}, "NOSUCH", "5,34 ^$WINDOW(\"W\",\"G\",\"X\",\"TYPE\")"},
        {{"W", "G", "X", "TYPE"}, "APPLICATION", "5,34 ^$WINDOW(\"W\",\"G\",\"X\",\"TYPE\")"},
        {{"W", "G", "X", "TYPE"}, "LABEL", "5,34 ^$WINDOW(\"W\",\"G\",\"X\",\"TYPE\")"},  // no maker
        {{"W", "G", "A B", "TYPE"}, "BUTTON", "5,33 ^$WINDOW(\"W\",\"G\",\"A B\")"},
        {{"W", "T", "T1", "TYPE"}, "TIMER", "5,33 ^$WINDOW(\"W\",\"T\",\"T1\")"},  // no TYPE for a timer
        {{"W", "M", "M1", "TITLE"}, "m", "5,34 ^$WINDOW(\"W\",\"M\",\"M1\")"},  // no menus here
    };
    for (const Case& c : cases) EXPECT_EQ(Set(c.subs, c.value), c.error) << c.subs.back();
    // None of the refused creations has left a member behind.
    EXPECT_EQ(Walk({"W", "G"}), "10;A1;b10;b2;");
    EXPECT_EQ(Set({"W", "T", "T1", "POS"}, "5"), "");
    EXPECT_EQ(Walk({"W", "T"}), "T1;");
    // The window's apply asks its timers to apply theirs.
    StandIn* t1 = Member("W", "T", "T1");
    // Drops whatever the timer received while it was made, so that the comparison below sees the
    // window's apply alone.
    t1->codes.clear();
    EXPECT_EQ(Set({"W", "TITLE"}, "again"), "");
    EXPECT_EQ(t1->codes, std::vector<int>{int(NotifyCode::Realize)});
    // KILL of one member, of a whole collection, of the window.
    EXPECT_EQ(Kill({"W", "G", "b10"}), "");
    EXPECT_EQ(Walk({"W", "G"}), "10;A1;b2;");
    StandIn* a1 = Member("W", "G", "A1");
    ASSERT_NE(a1, nullptr);
    // The reference is copied because a1 dangles once the KILL has deleted the gadget; the copy
    // can still be asked whether it is valid.
    const MElementRef a1_ref = a1->Self();
    EXPECT_EQ(Kill({"W", "G"}), "");
    EXPECT_EQ(Data({"W", "G"}), 0);
    EXPECT_FALSE(a1_ref.IsValid());
    const MElementRef timer = Member("W", "T", "T1")->Self();
    EXPECT_EQ(Kill({"W"}), "");
    EXPECT_FALSE(timer.IsValid());
}

TEST_F(MwCollections, AMergeMakesAnElementWithItsTypeAndPosBeforeItsFirstApply) {
    EXPECT_EQ(Set({"W", "TITLE"}, "w"), "");
    // Node by node, the first SET already applies the gadget, which has no
    // POS yet: it fails and the new gadget goes again.
    EXPECT_EQ(Set({"W", "G", "B", "TYPE"}, "BUTTON"), "4,36 ^$WINDOW(\"W\",\"G\",\"B\",\"POS\")");
    EXPECT_EQ(Data({"W", "G", "B"}), 10) << "a failed apply leaves the element (no failed set)";
    // Removes B so that the MERGE below has to create it and its apply count starts from nothing.
    EXPECT_EQ(Kill({"W", "G", "B"}), "");
    // One MERGE: made with its TYPE, given its POS, applied once.
    std::vector<window_node> nodes = {{{"G", "B", "POS"}, "2,3"}, {{"G", "B", "TITLE"}, "t"}, {{"G", "B", "TYPE"}, "BUTTON"}};
    std::string_view target[] = {"W"};
    MwMergeIn(4, target, 1, nodes);
    StandIn* b = Member("W", "G", "B");
    ASSERT_NE(b, nullptr);
    // Three nodes but one apply: the gadget is applied after all its nodes are in, not once for
    // each.
    EXPECT_EQ(b->applies, 1);
    EXPECT_TRUE(b->Realized());
    // A refused node in the same MERGE: the gadget it made goes again, the
    // other nodes stay applied, and the first error is raised.
    nodes = {{{"G", "C", "BCOLOR"}, "bad"}, {{"G", "C", "POS"}, "1,1"}, {{"G", "C", "TYPE"}, "BUTTON"},
             {{"TITLE"}, "after"}};
    try {
        MwMergeIn(4, target, 1, nodes);
        // Reached only if the merge raises nothing; without it the test would pass silently in
        // that case.
        ADD_FAILURE() << "no error";
    } catch (const MError& e) {
        EXPECT_EQ(MModel::Get().Errors().Reference(), "^$WINDOW(\"W\",\"G\",\"C\",\"BCOLOR\")");
    }
    // C is gone although its POS and TYPE were good, while the window's TITLE, which comes after
    // the refused node, was still set.
    EXPECT_EQ(Data({"W", "G", "C"}), 0);
    EXPECT_EQ(Get({"W", "TITLE"}), "after");
    // Out again: the gadget's nodes with values, below G.
    std::vector<window_node> out;
    std::string_view source[] = {"W", "G"};
    MwMergeOut(4, source, 2, &out);
    std::string text;
    for (const window_node& n : out) {
        // Each subscript is followed by a comma and each value by a semicolon, so B's POS of 2,3
        // becomes "B,POS,=2,3;". TYPE comes out as a node with an empty value.
        for (const std::string& s : n.subs) text += s + ",";
        text += "=" + n.value + ";";
    }
    EXPECT_EQ(text, "B,POS,=2,3;B,TITLE,=t;B,TYPE,=;");
}

TEST_F(MwCollections, ZvalueSelectsGadgetsAndKeepsOnePrimary) {
    for (std::string_view name : {"A", "B", "C"}) {
        std::vector<window_node> nodes = {{{"POS"}, "1,1"}, {{"TYPE"}, "BUTTON"}};
        std::string_view target[] = {"W", "G", name};
        MwMergeIn(4, target, 3, nodes);
    }
    // With nothing selected ZVALUE still has a value, the count 0, and no subscripts; hence $DATA
    // is 1 here and 11 once gadgets are selected.
    EXPECT_EQ(Get({"W", "ZVALUE"}), "0");
    EXPECT_EQ(Data({"W", "ZVALUE"}), 1);
    // The first gadget selected becomes primary. C is chosen before B to show that this goes by
    // the order of selection and not by name.
    EXPECT_EQ(Set({"W", "ZVALUE", "C"}, ""), "");
    EXPECT_EQ(Set({"W", "ZVALUE", "B"}, ""), "");
    EXPECT_EQ(Member("W", "G", "C")->bits, MEntity::kSelectedBit | MEntity::kPrimaryBit);
    EXPECT_EQ(Member("W", "G", "B")->bits, MEntity::kSelectedBit);
    EXPECT_EQ(Get({"W", "ZVALUE"}), "2");
    EXPECT_EQ(Data({"W", "ZVALUE"}), 11);
    EXPECT_EQ(Walk({"W", "ZVALUE"}), "B;C;");
    EXPECT_EQ(Data({"W", "ZVALUE", "A"}), 0);
    // Only an empty value selects a gadget: another value gives 5,34, and a name that is no gadget
    // gives 5,33.
    EXPECT_EQ(Set({"W", "ZVALUE", "A"}, "x"), "5,34 ^$WINDOW(\"W\",\"ZVALUE\",\"A\")");
    EXPECT_EQ(Set({"W", "ZVALUE", "Q"}, ""), "5,33 ^$WINDOW(\"W\",\"ZVALUE\",\"Q\")");
    // Killing the primary makes the first selected one primary.
    EXPECT_EQ(Kill({"W", "ZVALUE", "C"}), "");
    EXPECT_EQ(Member("W", "G", "B")->bits, MEntity::kSelectedBit | MEntity::kPrimaryBit);
    EXPECT_EQ(Walk({"W", "ZVALUE"}), "B;");
    EXPECT_EQ(Kill({"W", "ZVALUE"}), "");
    EXPECT_EQ(Get({"W", "ZVALUE"}), "0");
}

TEST_F(MwCollections, ZpselectMakesTheNamedGadgetPrimaryOrDeselectsAll) {
    for (std::string_view name : {"A", "B", "C"}) {
        std::vector<window_node> nodes = {{{"POS"}, "1,1"}, {{"TYPE"}, "BUTTON"}};
        std::string_view target[] = {"W", "G", name};
        MwMergeIn(4, target, 3, nodes);
    }
    // P holds both bits, since a primary gadget is also a selected one.
    constexpr int S = MEntity::kSelectedBit, P = MEntity::kSelectedBit | MEntity::kPrimaryBit;
    // Each step is one M command on the window; the marks of A, B and C
    // and what ZPSELECT reads afterwards.
    struct Step {
        const char* what;
        std::vector<std::string_view> subs;  // empty: KILL of ZPSELECT
        const char* value;
        const char* error;
        // Expected marks in the order A, B, C. A step that is refused expects the marks of the
        // step before it.
        std::vector<int> bits;
        const char* reads;
        int data;
    } steps[] = {
        {"none selected: B primary", {"W", "ZPSELECT"}, "B", "", {0, P, 0}, "B", 1},
        {"C added by ZVALUE", {"W", "ZVALUE", "C"}, "", "", {0, P, S}, "B", 1},
        {"C primary, B stays selected", {"W", "ZPSELECT"}, "C", "", {0, S, P}, "C", 1},
        {"the primary one again", {"W", "ZPSELECT"}, "C", "", {0, S, P}, "C", 1},
        {"A unselected becomes primary", {"W", "ZPSELECT"}, "A", "", {P, S, S}, "A", 1},
        {"no such gadget", {"W", "ZPSELECT"}, "NOPE", "4,35 ^$WINDOW(\"W\",\"ZPSELECT\")", {P, S, S}, "A", 1},
        {"KILL deselects all", {}, "", "", {0, 0, 0}, "", 0},
        {"a primary made by ZVALUE reads back", {"W", "ZVALUE", "B"}, "", "", {0, P, 0}, "B", 1},
    };
    // The steps run on one window and each starts from the marks the last one left, so their order
    // matters. For example, A becoming primary gives {P, S, S} only because B and C were already
    // selected.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.subs.empty())
            EXPECT_EQ(Kill({"W", "ZPSELECT"}), "");
        else
            EXPECT_EQ(Set(step.subs, step.value), step.error);
        const std::vector<int> bits = {Member("W", "G", "A")->bits, Member("W", "G", "B")->bits,
                                       Member("W", "G", "C")->bits};
        EXPECT_EQ(bits, step.bits);
        // After the KILL this reads "" and not "<undef>", although $DATA is 0: the read succeeds
        // with an empty text.
        EXPECT_EQ(Get({"W", "ZPSELECT"}), step.reads);
        EXPECT_EQ(Data({"W", "ZPSELECT"}), step.data);
    }
}

TEST_F(MwCollections, TabInBuildModeCyclesThePrimarySelection) {
    constexpr int S = MEntity::kSelectedBit, P = MEntity::kSelectedBit | MEntity::kPrimaryBit;
    struct Case {
        // One entry for each gadget, G0 upwards; the length also decides how many gadgets the case
        // makes. In {P, S, 0, S} going forward, the mark moves from G0 to G1 and G0 stays
        // selected; G2 is not selected and takes no part.
        std::vector<int> before;
        bool forward;
        std::vector<int> after;
        std::vector<bool> unselectable = {};
    } cases[] = {
        {{0, P, 0}, true, {0, 0, P}},           // one selected: the next one
        {{0, 0, P}, true, {0, 0, 0}},           // the last: nothing selected
        {{0, P, 0}, false, {P, 0, 0}},          // backward
        {{0, 0, 0}, true, {P, 0, 0}},           // none: the first
        {{0, 0, 0}, false, {0, 0, P}},          // none backward: the last
        {{P, S, 0, S}, true, {S, P, 0, S}},     // several: through the selected ones
        {{S, 0, 0, P}, true, {P, 0, 0, S}},     // wrapping round
        {{P, 0, S}, false, {S, 0, P}},          // backward, wrapping round
        {{S, 0, S}, true, {S, 0, P}},           // selected without a primary
        {{0, 0, 0}, true, {0, P, 0}, {true}},   // one that cannot be selected is passed
    };
    for (const Case& c : cases) {
        MElementRef w;
        const std::string wname = "W";
        // The window is built without the bridge, so no apply is involved and the gadgets need no
        // POS. Each case makes its own W and deletes it at the end, which keeps marks from
        // carrying over.
        ASSERT_EQ(CreateEntity(&w, etype::APPLICATION, MModel::Get().DisplayRef(), &wname), 0);
        auto& coll = static_cast<MeAppWin*>(w.GetEntity())->Collections();
        std::vector<StandIn*> gadgets;
        for (std::size_t i = 0; i < c.before.size(); ++i) {
            MElementRef g;
            std::string name = "G";
            name += std::to_string(i);
            ASSERT_EQ(CreateEntity(&g, etype::BUTTON, w, &name), 0);
            // The test puts the gadget in the window's list itself; the selection is then cycled
            // over the members of that list.
            coll.Gadgets().Append(g);
            auto* s = static_cast<StandIn*>(g.GetEntity());
            s->bits = c.before[i];
            // Most cases leave the list empty, so the index is checked first and a missing entry
            // counts as selectable. In the last case G0 refuses the primary mark and the cycle
            // goes on to G1.
            s->unselectable = i < c.unselectable.size() && c.unselectable[i];
            gadgets.push_back(s);
        }
        // The counter belongs to the class and not to one window, so only the difference is
        // compared. It goes up by one even when the cycle ends with nothing selected.
        const unsigned ops = MGadgetSelection::OperationCounter();
        coll.Selection().CycleSelection(c.forward, false);
        EXPECT_EQ(MGadgetSelection::OperationCounter(), ops + 1);
        std::vector<int> after;
        for (StandIn* s : gadgets) after.push_back(s->bits);
        EXPECT_EQ(after, c.after);
        // While the mouse is captured nothing moves.
        coll.Selection().CycleSelection(c.forward, true);
        std::vector<int> again;
        for (StandIn* s : gadgets) again.push_back(s->bits);
        EXPECT_EQ(again, c.after);
        MElementRef::Delete(w, false);
    }
}

TEST_F(MwCollections, NotificationsReachTheirReceiversAndCarryResultsBack) {
    EXPECT_EQ(Set({"W", "TITLE"}, "w"), "");
    for (std::string_view name : {"A", "B"}) {
        std::vector<window_node> nodes = {{{"POS"}, "1,1"}, {{"TYPE"}, "BUTTON"}};
        std::string_view target[] = {"W", "G", name};
        MwMergeIn(4, target, 3, nodes);
    }
    // Reaches the window through the parent reference in the gadget's table, since Member only
    // returns gadgets and timers.
    MElementList& gadgets = static_cast<MeAppWin*>(Member("W", "G", "A")->Table().parent.GetEntity())->Collections().Gadgets();
    MRealizeNotification ok;
    NotifyAll(gadgets, ok);
    EXPECT_EQ(ok.result, 0);
    // Stores the text straight into the table with no SET and so no apply; the failure first shows
    // when the Realize notification makes B apply.
    Member("W", "G", "B")->Table().Store(kw::POS, "fail");
    MRealizeNotification failed;
    NotifyAll(gadgets, failed);
    EXPECT_EQ(failed.result, 1) << "one failed apply is reported";
    // Invalid references in a list are skipped; a window ignores codes it
    // does not handle.
    MElementList mixed;
    mixed.Append(MElementRef(1, 4000));
    // A comes after the invalid reference, so it gets the code only if the loop carries on past
    // that entry.
    mixed.Append(Member("W", "G", "A")->Self());
    MMoveNotification moved(3, 4);
    NotifyAll(mixed, moved);
    EXPECT_EQ(Member("W", "G", "A")->codes.back(), int(NotifyCode::Move));
    MElementRef window = Member("W", "G", "A")->Table().parent;
    Notify(window, moved);
    // A null reference is accepted as a receiver and nothing is sent.
    Notify(MElementRef(), moved);
    EXPECT_TRUE(window.IsValid());
}

TEST_F(MwCollections, EnabledStateChangesPassFromAWindowToItsChildWindows) {
    // A presentation that records what reaches it.
    struct Recorder : MPresentation {
        // The log belongs to the test and is shared by all the recorders, so the entries show the
        // order across windows.
        explicit Recorder(std::vector<std::string>* log, std::string name) : log_(log), name_(std::move(name)) {}
        bool Realize(bool) override { return true; }
        void Notify(MNotification& n) override {
            std::string entry = name_;
            entry += ":";
            entry += std::to_string(int(n.Code()));
            log_->push_back(entry);
        }
        std::vector<std::string>* log_;
        std::string name_;
    };
    std::vector<std::string> log;
    EXPECT_EQ(Set({"P", "TITLE"}, "p"), "");
    // Setting PARENT creates the window below the one named. The result is the chain P, C, D, with
    // Other standing beside it.
    EXPECT_EQ(Set({"C", "PARENT"}, "P"), "");
    EXPECT_EQ(Set({"D", "PARENT"}, "C"), "");
    EXPECT_EQ(Set({"Other", "TITLE"}, "o"), "");
    MElementList& windows = MModel::Get().Roots().windows;
    for (std::size_t i = 0; i < windows.Count(); ++i)
        windows.At(i).GetEntity()->AttachPresentation(std::make_unique<Recorder>(&log, windows.At(i).GetName()));
    MWinNotification enable(NotifyCode::Enable, true);
    // A null reference starts at the windows without a parent. These come in name order, and each
    // is followed by its own children before the next, so C appears after P and not first.
    NotifyChildWindows(MElementRef(), enable);
    EXPECT_EQ(log, (std::vector<std::string>{"Other:5", "P:5", "C:5", "D:5"}));
    log.clear();
    std::size_t c;
    ASSERT_TRUE(windows.Find("C", &c));
    Notify(windows.At(c), enable);  // C and below only
    EXPECT_EQ(log, (std::vector<std::string>{"C:5", "D:5"}));
    log.clear();
    MMoveNotification moved(0, 0);
    NotifyChildWindows(MElementRef(), moved);
    EXPECT_TRUE(log.empty()) << "windows pass on only what they handle";
}

// The events the control is said to have; Zoom and 10 are left out so that Validate has something
// to remove.
struct Events : MCtlEventTable {
    bool HasEvent(std::string_view name) const override { return name == "Click" || name == "Change"; }
};

TEST(MwCustomEvents, ControlEventsAreNamedWalkedInNameOrderAndValidated) {
    MCustomEventList list;
    bool mark = false;
    std::string names;
    for (std::string_view name : {"Zoom", "Click", "Change", "10"}) {
        auto node = list.GetNode(&mark);
        // False here means that the name is not in the list yet; the node still keeps it, and
        // Create then adds it.
        EXPECT_FALSE(node->SetKey(name));
        MElementRef out;
        EXPECT_EQ(node->Create(nullptr, &out), 0);
        // An event specification is no entity of the model, so Create succeeds without giving a
        // reference.
        EXPECT_TRUE(out.IsNull());
        // The numbers differ from those of $DATA: 2 for a name with no callback text and 3 once it
        // has one. An empty text is refused and does not count as a callback.
        EXPECT_EQ(node->Data(), 2) << "no callback yet";
        EXPECT_FALSE(node->SetValue(""));
        EXPECT_TRUE(node->SetValue(std::string("D ") + std::string(name)));
        EXPECT_EQ(node->Data(), 3);
        EXPECT_EQ(node->Create(nullptr, &out), 46) << "a name is made once";
    }
    EXPECT_TRUE(mark);
    EXPECT_TRUE(list.changed);
    // A fresh node stands before the first name, so the first NextKey gives 10.
    auto node = list.GetNode();
    while (node->NextKey()) names += node->Key() + ";";
    EXPECT_EQ(names, "10;Change;Click;Zoom;");
    // The same node is used on purpose: having run off the end, it walks back starting with the
    // last name.
    names.clear();
    while (node->PrevKey()) names += node->Key() + ";";
    EXPECT_EQ(names, "Zoom;Click;Change;10;");
    // Each specification has ENABLE below it, and no FILTERIN.
    ASSERT_TRUE(node->SetKey("Click"));
    std::string value;
    node->GetValue(value);
    EXPECT_EQ(value, "D Click");
    auto spec = node->GetSubNode();
    ASSERT_NE(spec, nullptr);
    EXPECT_TRUE(spec->NextKey());
    EXPECT_EQ(spec->Key(), "ENABLE");
    EXPECT_FALSE(spec->NextKey());
    // The walk above ran off the end of the level, so the node must be placed on ENABLE again
    // before a value can be set.
    ASSERT_TRUE(spec->SetKey("ENABLE"));
    EXPECT_TRUE(spec->SetValue("0"));
    EXPECT_FALSE(list.FindSpec("Click")->IsEnabled());
    EXPECT_FALSE(list.FindSpec("Click")->CanFire()) << "disabled, and no ESTART";
    // Names the control does not have go when its type is known.
    std::string first;
    EXPECT_FALSE(list.Validate(&first)) << "no type table yet";
    list.SetEventTable(std::make_shared<Events>());
    // This call removes 10 and Zoom, returns false because something was removed, and reports the
    // first of them in name order. Click and Change are left, so the next call finds nothing to
    // remove and returns true.
    EXPECT_FALSE(list.Validate(&first));
    EXPECT_EQ(first, "10");
    EXPECT_EQ(list.Count(), 2u);
    EXPECT_TRUE(list.Validate(&first));
    // KILL of one name.
    ASSERT_TRUE(node->SetKey("Change"));
    // Kill acts on the name the node stands on, so SetKey has to succeed first. Only Click remains
    // afterwards.
    node->Kill();
    EXPECT_EQ(list.FindSpec("Change"), nullptr);
    EXPECT_EQ(list.Count(), 1u);
}

}  // namespace
}  // namespace zvk::mw
