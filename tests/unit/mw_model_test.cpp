// The window model without the engine: element references and the
// element table, the keyword table, subscript walks through the bridge,
// the error state's references, timers on a wrapping clock, and ESTART
// levels that cannot list their time-out.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/errors.h"
#include "devices/io.h"
#include "mwapi/model/bridge.h"
#include "mwapi/model/element.h"
#include "mwapi/model/entity.h"
#include "mwapi/model/error_state.h"
#include "mwapi/model/keywords.h"
#include "mwapi/model/model.h"
#include "mwapi/model/timers.h"
#include "mwapi/windows/ui_layer.h"
#include "platform/ui/headless/headless_backend.h"
#include "platform/ui/messages.h"
#include "platform/ui/ui.h"
#include "tests/unit/wait_service_counter.h"

namespace zvk::mw {
namespace {

class MwModel : public ::testing::Test {
  protected:
    void SetUp() override { MwStart(); }
    void TearDown() override {
        MElementList::failures_to_inject = 0;
        MTimerList::failures_to_inject = 0;
        MModel::Stop();
    }
    static MElementRef NewWindow(const std::string& name) {
        MElementRef ref;
        EXPECT_EQ(CreateEntity(&ref, etype::APPLICATION, MModel::Get().DisplayRef(), &name), 0);
        return ref;
    }
    // SET through the bridge; the MWAPI error it raised, as its M error.
    static std::string Set(std::vector<std::string_view> subs, std::string_view value) {
        try {
            MwSet(4, subs.data(), int(subs.size()), value);
        } catch (const MError& e) {
            return std::to_string(e.cls) + "," + std::to_string(e.code);
        }
        return "";
    }
};

TEST_F(MwModel, ReferencesOfDeletedElementsStayInvalidWhenTheirSlotIsReused) {
    MElementRef a = NewWindow("A");
    const MElementRef stale = a;
    MElementRef::Delete(a, false);
    EXPECT_TRUE(a.IsNull());
    MElementRef b = NewWindow("B");
    EXPECT_EQ(b.index(), stale.index());  // the lowest free slot again
    EXPECT_NE(b.serial(), stale.serial());
    EXPECT_FALSE(stale.IsValid());
    EXPECT_TRUE(b.IsValid());
    // The null reference and one beyond the table are never valid.
    MElementRef null;
    EXPECT_FALSE(null.IsValid());
    MElementRef::Delete(null, true);
    EXPECT_TRUE(null.IsNull());
    EXPECT_FALSE(MElementRef(b.serial(), 5000).IsValid());
    std::string hex;
    MElementRef(1, 2).AppendHex(hex);
    EXPECT_EQ(hex, "00010002");
    EXPECT_EQ(MElementRef::FromEngine(MElementRef(7, 9).ToEngine()), MElementRef(7, 9));
}

TEST_F(MwModel, TheTableGrowsBySixteenWithoutInvalidatingReferences) {
    std::vector<MElementRef> refs;
    // The display holds one slot; 128 windows more fill the first array.
    for (int i = 0; i < 128; ++i) {
        std::string name = "W";
        name += std::to_string(i);
        refs.push_back(NewWindow(name));
    }
    EXPECT_EQ(MElementTable::Get().Count(), 144u);
    for (MElementRef r : refs) EXPECT_TRUE(r.IsValid());
    EXPECT_EQ(refs.back().GetName(), "W127");
}

TEST_F(MwModel, SerialsNeverWrapToZero) {
    MElementTable::Get().SetSerialForTests(0xFFFF);
    MElementRef last = NewWindow("A");
    MElementRef next = NewWindow("B");
    EXPECT_EQ(last.serial(), 0xFFFF);
    EXPECT_EQ(next.serial(), 1);
    EXPECT_TRUE(last.IsValid());
    EXPECT_TRUE(next.IsValid());
}

TEST_F(MwModel, TheFactoryAdmitsTypesOnlyUnderTheirParents) {
    const MElementRef display = MModel::Get().DisplayRef();
    const std::size_t live = MElementTable::Get().LiveCount();
    MElementRef out;
    const std::string name = "X";
    struct Case {
        int type;
        MElementRef parent;
        const std::string* name;
    } cases[] = {
        {etype::BUTTON, display, &name},             // a gadget needs a window
        {etype::APPLICATION, MElementRef(), &name},  // a window needs the display
        {etype::APPLICATION, display, nullptr},      // and a name
        {etype::DISPLAY, MElementRef(), &name},      // the display has none
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CreateEntity(&out, c.type, c.parent, c.name), 47);
        EXPECT_TRUE(out.IsNull());
    }
    MElementRef w = NewWindow("W");
    EXPECT_EQ(CreateEntity(&out, etype::APPLICATION, w, &name), 47);
    EXPECT_EQ(MElementTable::Get().LiveCount(), live + 1);
}

TEST(MwKeywords, TheTableIsSortedAndYNamesAreUserAttributes) {
    EXPECT_TRUE(MKeywordTable::IsSorted());
    EXPECT_EQ(MKeywordTable::Lookup("ACCELERATOR"), 0);
    EXPECT_EQ(MKeywordTable::Lookup("YATTRS"), 161);
    EXPECT_EQ(MKeywordTable::Lookup("YANYTHING"), 161);
    EXPECT_EQ(MKeywordTable::Lookup("ZWINMENU"), 218);
    EXPECT_EQ(MKeywordTable::Lookup("title"), -1);
    EXPECT_EQ(MKeywordTable::Name(219), "");
    EXPECT_EQ(MTypeNames::Parse("ZNUM"), etype::ZNUM);
    EXPECT_EQ(MTypeNames::Parse("TIMER"), -1);  // made by its own path only
}

TEST_F(MwModel, AWindowThatCannotBeListedIsDeletedAndTheErrorRaised) {
    const std::size_t live = MElementTable::Get().LiveCount();
    MElementList::failures_to_inject = 1;
    EXPECT_EQ(Set({"W", "TITLE"}, "x"), "6,26");
    EXPECT_EQ(MElementTable::Get().LiveCount(), live);
    EXPECT_TRUE(MModel::Get().Roots().windows.Empty());
    // Once memory is there again the same SET works.
    EXPECT_EQ(Set({"W", "TITLE"}, "x"), "");
    EXPECT_EQ(MElementTable::Get().LiveCount(), live + 1);
}

TEST_F(MwModel, ErrorReferencesQuoteTextsAndKeepTheFirstError) {
    struct Case {
        std::vector<std::string_view> subs;
        std::string value;
        std::string error;
        std::string reference;
    } cases[] = {
        {{"12", "NOSUCH"}, "1", "5,33", "^$WINDOW(12,\"NOSUCH\")"},
        {{"W", "BCOLOR"}, "red", "5,34", "^$WINDOW(\"W\",\"BCOLOR\")"},
        {{"W", "TITLE", "X"}, "1", "5,33", "^$WINDOW(\"W\",\"TITLE\",\"X\")"},
        {{"A\"B", "TITLE"}, "1", "5,33", "^$WINDOW(\"A\"\"B\")"},
        {{"N", "TYPE"}, "BUTTON", "5,34", "^$WINDOW(\"N\",\"TYPE\")"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Set(c.subs, c.value), c.error) << c.reference;
        EXPECT_EQ(MModel::Get().Errors().Reference(), c.reference);
    }
    // Two errors in one walk: the first one's reference stays.
    MErrorState& errors = MModel::Get().Errors();
    errors.Reset(0);
    errors.SetElement(47, MModel::Get().DisplayRef());
    errors.SetElement(48, MElementRef());
    EXPECT_EQ(errors.Code(), 47);
    EXPECT_EQ(errors.Reference(), "^$DISPLAY(300)");
    // The display's attributes are named under its number, as M sets them.
    errors.Reset(0);
    errors.SetAttribute(47, MModel::Get().DisplayRef(), kw::FFACE);
    EXPECT_EQ(errors.Reference(), "^$DISPLAY(300,\"FFACE\")");
    errors.Reset(0);
}

// A timer that counts its firings.
struct CountingTimer : MTimer {
    CountingTimer(std::uint32_t interval, bool periodic) : MTimer(interval, periodic, false) {}
    bool Fire(std::uint32_t now) override {
        ++fired;
        return Restart(now);
    }
    int fired = 0;
};

TEST(MwTimers, DueTicksCompareByDifferenceAcrossTheWrap) {
    std::uint32_t now = 0xFFFFFF00u;
    MTimerList list([&] { return now; });
    CountingTimer once(500, false), every(1000, true), zero(0, false);
    ASSERT_TRUE(list.Add(&once));
    ASSERT_TRUE(list.Add(&every));
    ASSERT_TRUE(list.Add(&zero));
    EXPECT_LT(once.due, now);  // wrapped past 0
    list.Scan();
    EXPECT_EQ(zero.fired, 1);
    EXPECT_FALSE(list.Listed(&zero));
    EXPECT_EQ(once.fired, 0);  // not yet due, although its tick is smaller
    for (int step = 0; step < 110; ++step) {
        now += 100;
        list.Scan();
    }
    EXPECT_EQ(once.fired, 1);
    EXPECT_FALSE(list.Listed(&once));
    EXPECT_EQ(every.fired, 11);  // every 1000 ms over 11 s, never twice a scan
    list.Remove(&every);
    list.Remove(&once);  // finished already: nothing changes
    EXPECT_TRUE(list.Empty());
}

TEST_F(MwModel, AnEstartLevelWhoseTimeoutCannotBeListedIsUnwound) {
    MEventLoop& loop = MModel::Get().Loop();
    MTimerList::failures_to_inject = 1;
    EXPECT_FALSE(loop.PushLevelWithTimeout(5));
    EXPECT_EQ(loop.Depth(), 0u);
    EXPECT_EQ(MModel::Get().Errors().Code(), -1);
    MModel::Get().Errors().Reset(0);
    // The next ESTART with a time-out runs and ends on the virtual clock.
    const int timeout = 2;
    const std::uint32_t start = MwUi().tick_count();
    MwEstart(&timeout, {});
    EXPECT_EQ(loop.Depth(), 0u);
    const std::uint32_t took = MwUi().tick_count() - start;
    EXPECT_GE(took, 2000u);
    EXPECT_LE(took, 2100u);
    EXPECT_TRUE(MModel::Get().Timers().Empty());
}

// A waiting ESTART runs the job's wait service (changed blocks written
// back, the journal's checkpoint) at its steps, as every wait does.
TEST_F(MwModel, AWaitingEstartRunsTheJobsWaitService) {
    test::WaitServiceCounter steps;
    const int timeout = 2;
    MwEstart(&timeout, {});
    EXPECT_EQ(MModel::Get().Loop().Depth(), 0u);
    EXPECT_GE(steps.calls(), 2) << "the wait service ran " << steps.calls() << " times in a 2-second ESTART";
}

TEST_F(MwModel, AnEstartLevelWaitsForOtherProgramsThroughTheRegisteredPoll) {
    // While the registered poll says something can come, a level with
    // nothing else to wait for polls (in real time, a tick's worth at a
    // time) instead of ending; it ends once nothing can come.
    auto waits = std::make_shared<std::vector<int>>();
    struct Restore {
        MModel::LinkPoll old;
        ~Restore() { MModel::SetLinkPoll(std::move(old)); }
    } restore{MModel::SetLinkPoll(MModel::LinkPoll{[waits](int wait_ms) { waits->push_back(wait_ms); },
                                                   [waits] { return waits->size() < 3; }})};
    MwEstart(nullptr, {});
    EXPECT_EQ(MModel::Get().Loop().Depth(), 0u);
    // The level's waits of a tick, and the tick's own polls that do not wait.
    ASSERT_GE(waits->size(), 3u);
    EXPECT_GE(std::count(waits->begin(), waits->end(), 100), 1);
    EXPECT_EQ(std::count(waits->begin(), waits->end(), 100) + std::count(waits->begin(), waits->end(), 0),
              std::ptrdiff_t(waits->size()));
    // Without a poll the same level ends at once.
    MModel::SetLinkPoll({});
    const std::size_t before = waits->size();
    MwEstart(nullptr, {});
    EXPECT_EQ(waits->size(), before);
    EXPECT_EQ(MModel::Get().Loop().Depth(), 0u);
}

TEST_F(MwModel, EventsOfATriggerWaitForEstartAndRunInOrder) {
    ASSERT_EQ(Set({"W", "EVENT", "CLICK"}, "click"), "");
    ASSERT_EQ(Set({"W", "EVENT", "RESIZE"}, "resize"), "");
    std::vector<std::string> ran;
    MEventLoop& loop = MModel::Get().Loop();
    loop.SetExec([&](std::string_view callback, const std::string_view*) {
        ran.emplace_back(callback);
        std::string seq;
        loop.GetCurrentEvent()->GetAttr(kw::SEQUENCE, seq);
        ran.back() += seq;
        return true;
    });
    std::vector<std::string_view> click = {"W", "EVENT", "CLICK"}, resize = {"W", "EVENT", "RESIZE"};
    MwEtrigger(click.data(), 3, nullptr, 0);
    MwEtrigger(resize.data(), 3, nullptr, 0);
    MwEtrigger(resize.data(), 3, nullptr, 0);  // triggers never merge
    EXPECT_EQ(loop.Queued(), 3u);
    const int timeout = 1;
    MwEstart(&timeout, {});
    EXPECT_EQ(ran, (std::vector<std::string>{"click1", "resize2", "resize3"}));
    EXPECT_EQ(loop.Queued(), 0u);
}

}  // namespace
}  // namespace zvk::mw

namespace zvk::mw {
namespace {

TEST_F(MwModel, ANestedEstartNeedsTheFocusInAModalWindowAndHoldsTheOuterEvents) {
    ASSERT_EQ(Set({"W", "TITLE"}, "plain"), "");
    ASSERT_EQ(Set({"M", "MODAL"}, "APPLICATION"), "");
    MElementRef plain = MModel::Get().Roots().windows.At(1);
    MElementRef modal = MModel::Get().Roots().windows.At(0);
    ASSERT_EQ(modal.GetName(), "M");
    MEventLoop& loop = MModel::Get().Loop();
    ASSERT_TRUE(loop.PushLevel());
    loop.Enqueue(std::make_unique<MQEventTrigger>(kw::CLICK, kClassWindow, "click", plain));
    loop.Enqueue(std::make_unique<MQEventTimer>(kw::TIMER, kClassWindow, "timer", plain));
    // No focus in a window of the model: refused with MWAPI error 55.
    EXPECT_FALSE(loop.PushLevel());
    EXPECT_EQ(MModel::Get().Errors().Code(), 55);
    MModel::Get().Errors().Reset(0);
    // The focus in a window whose MODAL is not APPLICATION: refused too.
    ui::Ui& ui = MwUi();
    ui::CreateParams params;
    params.style = ui::WS_VISIBLE;
    const ui::Hwnd plain_frame = ui.create_window(params);
    const ui::Hwnd modal_frame = ui.create_window(params);
    MapWindow(plain_frame, plain);
    MapWindow(modal_frame, modal);
    ui.set_focus(plain_frame);
    EXPECT_FALSE(loop.PushLevel());
    MModel::Get().Errors().Reset(0);
    ui.set_focus(modal_frame);
    ASSERT_TRUE(loop.PushLevel());
    EXPECT_EQ(loop.Depth(), 2u);
    EXPECT_EQ(loop.Queued(), 1u);  // the TIMER passes, the CLICK is held
    loop.EndLevel(1);
    loop.Run();
    EXPECT_EQ(loop.Depth(), 1u);
    ASSERT_EQ(loop.Queued(), 2u);  // held events go after those queued meanwhile
    std::vector<std::string> ran;
    loop.SetExec([&](std::string_view callback, const std::string_view*) {
        ran.emplace_back(callback);
        if (callback == "click") loop.EndLevel(0);
        return true;
    });
    loop.Run();
    EXPECT_EQ(ran, (std::vector<std::string>{"timer", "click"}));
    EXPECT_EQ(loop.Depth(), 0u);
    UnmapWindow(plain_frame);
    EXPECT_TRUE(LookupWindowRef(plain_frame).IsNull());
    loop.Clear();
}

}  // namespace
}  // namespace zvk::mw
