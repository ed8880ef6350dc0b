// The command table of a window (slots for its menus and tool bars, the
// command ids of their items, routing by owner type), its accelerator
// list, and the three tool bar value kinds with their text forms.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "mwapi/model/command_table.h"
#include "mwapi/model/entity.h"
#include "mwapi/model/event_guard.h"
#include "mwapi/values/toolbar_values.h"

namespace zvk::mw {
namespace {

// An owner that records what the table passed on.
class FakeOwner : public MEntity, public MCommandOwner {
  public:
    FakeOwner(MElementRef self, int type) : MEntity(self, MElementRef(), nullptr, 0, type) {}
    bool ApplyChanges() override { return true; }
    // The number logged is the one the table passes on: the low byte of the command id, counted
    // from 1, so 0x0101 arrives as "cmd 1".
    void OnCommand(int n, MESpec*) override { log.push_back("cmd " + std::to_string(n)); }
    // Only item 1 is enabled, so a query for another item shows a state that was set to disabled,
    // which differs from one never set.
    bool UpdateCommandUI(int n, MCommandUI& ui) override {
        ui.Enable(n == 1);
        return true;
    }
    bool ItemMessage(int n, std::string* out) override {
        *out = "msg";
        *out += std::to_string(n);
        return true;
    }
    bool TooltipText(int n, std::string* out) override {
        *out = "tip";
        *out += std::to_string(n);
        return true;
    }
    std::vector<std::string> log;
};

class MwCommandTable : public ::testing::Test {
  protected:
    // The elements live in the element table that MElementTable::Get() shares, not in the fixture,
    // so they must be deleted here. The list also keeps references a test has already deleted
    // itself; Delete is called for those a second time.
    void TearDown() override {
        for (MElementRef r : made) MElementRef::Delete(r, false);
    }
    // A live element of a type, with a recording owner as its entity.
    MElementRef Make(int type) {
        // The serial and type go into the slot before the reference is built, since the reference
        // pairs that serial with the slot index. The slot owns the entity, so the recorded log is
        // gone once the element is deleted.
        MElementTable& t = MElementTable::Get();
        const std::uint16_t index = t.AllocSlot();
        MElementSlot* s = t.Slot(index);
        s->serial = t.TakeSerial();
        s->type = type;
        MElementRef ref(s->serial, index);
        s->entity = std::make_unique<FakeOwner>(ref, type);
        made.push_back(ref);
        return ref;
    }
    // The cast holds only for elements that came from Make, whose entity is a FakeOwner.
    static FakeOwner* Owner(MElementRef r) { return static_cast<FakeOwner*>(r.GetEntity()); }
    std::vector<MElementRef> made;
    MCommandTable table;
};

TEST_F(MwCommandTable, SlotsAreTakenFromZeroFreedSlotsComeBackAndTheTableStopsAt240) {
    MElementRef m0 = Make(etype::MENU), m1 = Make(etype::TOOLBAR), m2 = Make(etype::MENU);
    EXPECT_EQ(table.AddOwner(m0), 0);
    EXPECT_EQ(table.AddOwner(m1), 1);
    EXPECT_EQ(table.AddOwner(m2), 2);
    // The first item of slot 0 is command 1, of slot 2 command 513.
    EXPECT_EQ(MCommandTable::CommandId(0, 0), 1);
    // An id is slot * 256 + item + 1, here 2 * 256 + 0 + 1 = 513. The added 1 keeps 0 free to mean
    // no command.
    EXPECT_EQ(MCommandTable::CommandId(2, 0), 513);
    EXPECT_EQ(table.FindOwner(m2), 2);
    EXPECT_EQ(table.RemoveOwner(m0), 0);
    EXPECT_EQ(table.RemoveOwner(m0), -1);
    // The argument is a command id, not a slot: command 1 belongs to slot 0, which was just freed,
    // while m1 still holds slot 1.
    EXPECT_TRUE(table.GetOwner(1).IsNull());
    MElementRef m3 = Make(etype::MENU);
    EXPECT_EQ(table.AddOwner(m3), 0);

    MCommandTable full;
    // The same element is added each time and still gets a new slot, so AddOwner does not look for
    // duplicates. The last slot given out is 239.
    for (int i = 0; i < MCommandTable::kMaxSlots; ++i) ASSERT_EQ(full.AddOwner(m0), i);
    EXPECT_EQ(full.AddOwner(m1), -1);
    EXPECT_EQ(full.Count(), 240u);
}

TEST_F(MwCommandTable, NoItemPast255GetsACommandSoNoneSpillsIntoAnotherSlot) {
    // Item 254 gives 254 + 1 = 255, the last value that fits the low byte; one more would be 256,
    // which carries into the slot byte.
    EXPECT_EQ(MCommandTable::CommandId(0, 254), 255);
    EXPECT_EQ(MCommandTable::CommandId(0, 255), 0);  // would be slot 1's item 0
    EXPECT_EQ(MCommandTable::CommandId(239, 254), 239 * 256 + 255);
    EXPECT_EQ(MCommandTable::CommandId(240, 0), 0);
    EXPECT_EQ(MCommandTable::CommandId(0, -1), 0);
}

TEST_F(MwCommandTable, CommandsReachTheirOwnerByTypeOnlyWhileEventsMayFire) {
    MElementRef menu = Make(etype::MENU), bar = Make(etype::TOOLBAR), timer = Make(etype::TIMER);
    table.AddOwner(menu);
    table.AddOwner(bar);
    table.AddOwner(timer);
    // The flag is shared state, held by reference so that it can be put back below. The checks in
    // between are EXPECT, because a failing ASSERT would return with the flag still changed.
    bool& firing = EventFiringFlag();
    const bool saved = firing;
    firing = true;
    EXPECT_TRUE(table.OnCommand(0x0003, nullptr));
    EXPECT_TRUE(table.OnCommand(0x0101, nullptr));
    EXPECT_FALSE(table.OnCommand(0x0201, nullptr));  // a timer owns no commands
    EXPECT_FALSE(table.OnCommand(0x0301, nullptr));  // beyond the table
    EXPECT_FALSE(table.OnCommand(0xFF01, nullptr));  // slot 255: never given out
    {
        MEventGuard guard;  // inside an engine change nothing is handled
        EXPECT_FALSE(table.OnCommand(0x0001, nullptr));
    }
    firing = saved;
    // Comparing the whole log also proves that the call under the guard, which names this same
    // menu, never reached the owner.
    EXPECT_EQ(Owner(menu)->log, std::vector<std::string>{"cmd 3"});
    EXPECT_EQ(Owner(bar)->log, std::vector<std::string>{"cmd 1"});

    std::string text;
    EXPECT_TRUE(table.GetItemMessage(0x0002, &text));
    EXPECT_EQ(text, "msg2");
    EXPECT_FALSE(table.GetItemMessage(0x0102, &text));  // tool bars have no messages
    EXPECT_TRUE(table.GetToolTipText(0x0104, &text));
    EXPECT_EQ(text, "tip4");
    EXPECT_FALSE(table.GetToolTipText(0x0004, &text));
    MCommandUI ui;
    EXPECT_FALSE(table.UpdateCommandUI(0x0001, ui));  // only tool bars answer
    // 0x0102 is item 2 of slot 1, which FakeOwner disables; enable_set tells that answer from a
    // state nobody set.
    EXPECT_TRUE(table.UpdateCommandUI(0x0102, ui));
    EXPECT_TRUE(ui.enable_set);
    EXPECT_FALSE(ui.enabled);

    // An owner deleted without giving its slot back is no owner.
    MElementRef gone = menu;
    // The table still holds the reference in slot 0, and the same command answered "msg2" before,
    // so only the deletion can account for the refusal.
    MElementRef::Delete(gone, false);
    EXPECT_FALSE(table.GetItemMessage(0x0002, &text));
}

TEST(MwAccelTable, TheFirstEntryOfAKeyWinsAndEntriesGoByCommandOrSlot) {
    MAccelTable a;
    a.Add(0x0001, 0x41);
    a.Add(0x0102, 0x41);  // the same key again: the first entry wins
    a.Add(0x0103, 0x42);
    std::uint16_t cmd = 0;
    ASSERT_TRUE(a.Lookup(0x41, &cmd));
    EXPECT_EQ(cmd, 0x0001);
    a.RemoveCommand(0x0001);
    ASSERT_TRUE(a.Lookup(0x41, &cmd));
    // Adding a key twice keeps both entries; the second is merely hidden until the first is
    // removed.
    EXPECT_EQ(cmd, 0x0102);
    // The argument is a slot, the high byte of the command: 1 takes out both 0x0102 and 0x0103, so
    // the entry for key 0x42 goes too and the count reaches 0.
    a.RemoveOwner(1);
    EXPECT_FALSE(a.Lookup(0x41, &cmd));
    EXPECT_EQ(a.Count(), 0u);
}

TEST(MwToolbarValues, SizePairKeepsAnEmptyPieceAndRefusesWithoutChange) {
    struct Case {
        const char* text;
        bool ok;
        const char* after;  // from 16,15
    };
    // An empty or absent piece keeps the old number, so ",30" changes only the height and "30"
    // only the width. Each number must lie in 0 to 32767, and one bad piece refuses the whole
    // text, even when the other is good.
    const Case cases[] = {
        {"24,22", true, "24,22"}, {",30", true, "16,30"}, {"30,", true, "30,15"},
        {"30", true, "30,15"},    {"", true, "16,15"},    {"1,2,3", false, "16,15"},
        {"-1,2", false, "16,15"}, {"1,-2", false, "16,15"}, {"32768,1", false, "16,15"},
        {"a,1", false, "16,15"},  {" 1,2", false, "16,15"}, {"32767,0", true, "32767,0"},
    };
    for (const Case& c : cases) {
        MSizePairValue v;
        v.width = 16;
        v.height = 15;
        EXPECT_EQ(v.Parse(c.text) == status::ok, c.ok) << c.text;
        EXPECT_EQ(v.Format(), c.after) << c.text;
        // An accepted text sets both flags even if, like "", it alters neither number; a refused
        // one sets none.
        EXPECT_EQ(v.flags, c.ok ? kValuePresent | kValueChanged : 0) << c.text;
    }
}

TEST(MwToolbarValues, ButtonStylesAndDockSidesAreExactCapitalWords) {
    struct Style {
        const char* text;
        std::uint32_t style;
    };
    // CHECK and RADIO share style 2, so the word has to be formatted from the stored kind and
    // cannot be recovered from the style.
    for (Style s : {Style{"SEPARATOR", 1}, Style{"PUSH", 0}, Style{"CHECK", 2}, Style{"RADIO", 2}}) {
        MButtonStyleValue v;
        ASSERT_EQ(v.Parse(s.text), status::ok) << s.text;
        EXPECT_EQ(v.Format(), s.text);
        EXPECT_EQ(v.ToolbarStyle(), s.style) << s.text;
    }
    for (const char* bad : {"push", "PUSH ", "", "TOGGLE"}) {
        MButtonStyleValue v;
        // Starting from a known kind shows that a refused word leaves it as it was.
        v.kind = MButtonStyleValue::kCheck;
        EXPECT_EQ(v.Parse(bad), status::bad_value) << bad;
        EXPECT_EQ(v.Format(), "CHECK");
        EXPECT_EQ(v.flags, 0);
    }
    EXPECT_EQ(ButtonStateFromValue(1), kButtonStateChecked);
    EXPECT_EQ(ButtonStateFromValue(2), kButtonStateIndeterminate);
    // Values other than 1 and 2 add no state bits; OR-ing the two results checks both at once.
    EXPECT_EQ(ButtonStateFromValue(0) | ButtonStateFromValue(3), 0u);

    struct Side {
        const char* text;
        std::uint32_t style;
    };
    for (Side s : {Side{"TOP", 0x2800}, Side{"BOTTOM", 0x8200}, Side{"LEFT", 0x1400}, Side{"RIGHT", 0x4100}}) {
        MDockSideValue v;
        ASSERT_EQ(v.Parse(s.text), status::ok) << s.text;
        EXPECT_EQ(v.Format(), s.text);
        EXPECT_EQ(v.BarStyle(), s.style) << s.text;
    }
    MDockSideValue v;
    v.side = MDockSideValue::kLeft;
    EXPECT_EQ(v.Parse("top"), status::bad_value);
    EXPECT_EQ(v.Format(), "LEFT");
}

}  // namespace
}  // namespace zvk::mw
