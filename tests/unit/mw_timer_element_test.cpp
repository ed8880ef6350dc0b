// The TIMER element on the model's own headless window layer and its
// virtual clock: INTERVAL's forms, TIMER events every INTERVAL seconds
// counted from the end of the last callback, ACTIVE of the timer and of
// its windows starting and stopping the count, and a count that comes due
// while no ESTART serves events.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "base/errors.h"
#include "mwapi/model/app_window.h"
#include "mwapi/model/bridge.h"
#include "mwapi/model/entity.h"
#include "mwapi/model/keywords.h"
#include "mwapi/model/model.h"
#include "mwapi/model/timer_element.h"
#include "mwapi/windows/ui_layer.h"
#include "platform/ui/headless/headless_backend.h"
#include "platform/ui/ui.h"

namespace zvk::mw {
namespace {

class MwTimerElement : public ::testing::Test {
  protected:
    void SetUp() override {
        MwStart();
        // Each callback is logged with the tick it ran at; "SLOW" takes
        // 2.5 seconds of the clock.
        MModel::Get().Loop().SetExec([this](std::string_view callback, const std::string_view*) {
            MQEvent* e = MModel::Get().Loop().GetCurrentEvent();
            std::string element;
            e->GetAttr(kw::ELEMENT, element);
            ticks.push_back(Now());
            log.push_back(std::string(callback) + " " + element);
            if (callback == "SLOW") MwHeadless()->advance(2500);
            return true;
        });
    }
    void TearDown() override { MModel::Stop(); }

    static std::string Set(std::vector<std::string_view> subs, std::string_view value) {
        try {
            MwSet(4, subs.data(), int(subs.size()), value);
        } catch (const MError& e) {
            return std::to_string(e.cls) + "," + std::to_string(e.code);
        }
        return "";
    }
    static void Kill(std::vector<std::string_view> subs) { MwKill(4, subs.data(), int(subs.size())); }
    static std::string Get(std::vector<std::string_view> subs) {
        std::string out;
        return MwGet(4, subs.data(), int(subs.size()), &out) ? out : "<undef>";
    }
    static int Data(std::vector<std::string_view> subs) { return MwData(4, subs.data(), int(subs.size())); }
    static std::uint32_t Now() { return MwUi().tick_count(); }
    static void Estart(int seconds) { MwEstart(&seconds, {}); }
    static MeTimer* Timer(std::string_view window, std::string_view name) {
        MElementList& windows = MModel::Get().Roots().windows;
        std::size_t at;
        if (!windows.Find(window, &at)) return nullptr;
        MElementList& timers = static_cast<MeAppWin*>(windows.At(at).GetEntity())->Collections().Timers();
        if (!timers.Find(name, &at)) return nullptr;
        return dynamic_cast<MeTimer*>(timers.At(at).GetEntity());
    }
    // A window W with a timer T1 whose TIMER event runs `callback`.
    static void MakeTimer(std::string_view callback, std::string_view interval) {
        ASSERT_EQ(Set({"W", "TITLE"}, "w"), "");
        ASSERT_EQ(Set({"W", "T", "T1", "EVENT", "TIMER"}, callback), "");
        if (!interval.empty()) ASSERT_EQ(Set({"W", "T", "T1", "INTERVAL"}, interval), "");
    }

    std::vector<std::string> log;
    std::vector<std::uint32_t> ticks;
};

TEST_F(MwTimerElement, IntervalIsAPositiveNumberOfSixDigitsAndTheAttributesAreFive) {
    MakeTimer("T", "");
    EXPECT_EQ(Data({"W", "T", "T1", "INTERVAL"}), 0);
    EXPECT_EQ(Get({"W", "T", "T1", "ACTIVE"}), "1");
    EXPECT_EQ(Get({"W", "T", "T1", "ID"}).size(), 8u);
    struct Case {
        const char* text;
        const char* error;
        const char* reads;
    } cases[] = {
        {"1", "", "1"},        {".5", "", ".5"},      {"1.23456789", "", "1.23457"}, {"0", "5,34", "1.23457"},
        {"-1", "5,34", "1.23457"}, {"x", "5,34", "1.23457"}, {"1e3", "5,34", "1.23457"}, {"2", "", "2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Set({"W", "T", "T1", "INTERVAL"}, c.text), c.error) << c.text;
        EXPECT_EQ(Get({"W", "T", "T1", "INTERVAL"}), c.reads) << c.text;
    }
    EXPECT_EQ(Data({"W", "T", "T1", "INTERVAL"}), 1);
    // The timer's attributes, in name order, and nothing of a window's.
    std::string names, key;
    for (;;) {
        std::vector<std::string_view> subs = {"W", "T", "T1", key};
        std::string next;
        MwOrder(4, subs.data(), 4, 1, &next);
        if (next.empty()) break;
        names += next + ";";
        key = next;
    }
    EXPECT_EQ(names, "ACTIVE;EVENT;ID;INTERVAL;");
    EXPECT_EQ(Set({"W", "T", "T1", "TITLE"}, "x"), "5,33");
}

TEST_F(MwTimerElement, TheCountMillisecondsAreHeldWhereTicksCompare) {
    const std::pair<const char*, std::uint32_t> cases[] = {
        {"1", 1000}, {"2.5", 2500}, {".0001", 0}, {"99999999999", std::uint32_t(INT32_MAX)}, {"x", 0},
    };
    for (const auto& [text, ms] : cases) EXPECT_EQ(MeTimer::IntervalMs(text), ms) << text;
}

TEST_F(MwTimerElement, TimerEventsComeEveryIntervalCountedFromTheEndOfTheLastCallback) {
    struct Case {
        const char* callback;
        int estart;
        std::size_t events;
        std::uint32_t least_gap, most_gap;  // between the callbacks' starts
    } cases[] = {
        {"T", 4, 3, 1000, 1100},     // about once a second
        {"SLOW", 7, 2, 3500, 3600},  // 2.5 s of callback, then a full second
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.callback);
        MakeTimer(c.callback, "1");
        log.clear();
        ticks.clear();
        const std::uint32_t start = Now();
        Estart(c.estart);
        ASSERT_EQ(log.size(), c.events);
        EXPECT_EQ(log[0], std::string(c.callback) + " T,T1");
        EXPECT_GE(ticks[0] - start, 1000u);
        EXPECT_LE(ticks[0] - start, 1100u);
        for (std::size_t i = 1; i < ticks.size(); ++i) {
            EXPECT_GE(ticks[i] - ticks[i - 1], c.least_gap);
            EXPECT_LE(ticks[i] - ticks[i - 1], c.most_gap);
        }
        Kill({"W"});
    }
}

TEST_F(MwTimerElement, ActiveOfTheTimerAndOfItsWindowsStartsAndStopsTheCount) {
    MakeTimer("T", "");
    ASSERT_EQ(Set({"C", "PARENT"}, "W"), "");
    ASSERT_EQ(Set({"C", "T", "T2", "EVENT", "TIMER"}, "T"), "");
    ASSERT_EQ(Set({"C", "T", "T2", "INTERVAL"}, ".5"), "");
    MeTimer* t1 = Timer("W", "T1");
    MeTimer* t2 = Timer("C", "T2");
    ASSERT_NE(t1, nullptr);
    ASSERT_NE(t2, nullptr);
    // Each step is one M command: whether the two timers count afterwards.
    struct Step {
        const char* what;
        std::vector<std::string_view> subs;
        const char* value;  // null: KILL
        bool t1_counts, t2_counts;
    } steps[] = {
        {"no INTERVAL: T1 does not count", {"W", "TITLE"}, "again", false, true},
        {"INTERVAL", {"W", "T", "T1", "INTERVAL"}, ".7", true, true},
        {"ACTIVE 0 stops it", {"W", "T", "T1", "ACTIVE"}, "0", false, true},
        {"ACTIVE 1 starts it", {"W", "T", "T1", "ACTIVE"}, "1", true, true},
        {"an inactive window stops both", {"W", "ACTIVE"}, "0", false, false},
        {"a child window's own ACTIVE changes nothing then", {"C", "ACTIVE"}, "1", false, false},
        {"active again", {"W", "ACTIVE"}, "1", true, true},
        {"an inactive child window stops its own", {"C", "ACTIVE"}, "0", true, false},
        {"KILL of ACTIVE makes it active", {"C", "ACTIVE"}, nullptr, true, true},
        {"KILL of INTERVAL stops it", {"W", "T", "T1", "INTERVAL"}, nullptr, false, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.value)
            EXPECT_EQ(Set(step.subs, step.value), "");
        else
            Kill(step.subs);
        EXPECT_EQ(t1->Armed(), step.t1_counts);
        EXPECT_EQ(t2->Armed(), step.t2_counts);
    }
    // Under an inactive window no TIMER event comes.
    ASSERT_EQ(Set({"W", "ACTIVE"}, "0"), "");
    Estart(2);
    EXPECT_TRUE(log.empty());
    // A timer that goes goes out of the list with its window.
    Kill({"C"});
    EXPECT_TRUE(MModel::Get().Timers().Empty());
}

TEST_F(MwTimerElement, ACountDueWhileNoEstartServesEventsFiresOnceOneDoes) {
    MakeTimer("T", "1.5");
    MeTimer* t = Timer("W", "T1");
    ASSERT_NE(t, nullptr);
    // The count comes due in a scan outside ESTART: the timer goes on.
    MwHeadless()->advance(5000);
    MModel::Get().Timers().Scan();
    EXPECT_TRUE(t->Armed());
    Estart(2);
    EXPECT_EQ(log, std::vector<std::string>{"T T,T1"});
    // Without a TIMER event it goes idle, and counts again once one is set.
    Kill({"W", "T", "T1", "EVENT"});
    MwHeadless()->advance(2000);
    MModel::Get().Timers().Scan();
    EXPECT_FALSE(t->Armed());
    ASSERT_EQ(Set({"W", "T", "T1", "EVENT", "TIMER"}, "AGAIN"), "");
    EXPECT_TRUE(t->Armed());
    log.clear();
    Estart(2);
    EXPECT_EQ(log, std::vector<std::string>{"AGAIN T,T1"});
}

}  // namespace
}  // namespace zvk::mw
