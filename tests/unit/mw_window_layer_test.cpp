// The window model over window layers that are not the facade: one of the
// test's own, which counts what the model asks of it (the clock, the tick,
// the focus and its parents, pump steps), and none at all.  The model needs
// nothing else of a window layer.
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/errors.h"
#include "mwapi/model/bridge.h"
#include "mwapi/model/element.h"
#include "mwapi/model/model.h"
#include "mwapi/model/window_layer.h"

namespace zvk::mw {
namespace {

// Each pump step moves the clock by one tick period and ticks.
class CountingLayer final : public MWindowLayer {
  public:
    std::uint32_t now = 0xFFFFFC00u;  // wraps a second into the test
    std::function<void()> tick;
    std::uint32_t period = 0;
    int started = 0;
    int* stopped = nullptr;
    int steps = 0;
    std::uint32_t focus = 0;
    std::map<std::uint32_t, std::uint32_t> parents;

    std::uint32_t TickCount() override { return now; }
    std::uintptr_t StartTick(std::uint32_t period_ms, std::function<void()> f) override {
        ++started;
        period = period_ms;
        tick = std::move(f);
        return 7;
    }
    void StopTick(std::uintptr_t id) override {
        if (id == 7 && stopped != nullptr) ++*stopped;
    }
    std::uint32_t FocusWindow() override { return focus; }
    std::uint32_t ParentWindow(std::uint32_t w) override {
        auto it = parents.find(w);
        return it == parents.end() ? 0 : it->second;
    }
    bool InputCanCome() override { return true; }
    int PumpStep() override {
        ++steps;
        now += period;
        if (tick) tick();
        return 1;
    }
};

std::unique_ptr<MWindowLayer> make_counting() { return std::make_unique<CountingLayer>(); }

class MwWindowLayer : public ::testing::Test {
  protected:
    void TearDown() override {
        MModel::Stop();
        MModel::SetLayerFactory(nullptr);
    }
    static CountingLayer& Layer() { return dynamic_cast<CountingLayer&>(MModel::Get().Layer()); }
    static std::string Set(std::vector<std::string_view> subs, std::string_view value) {
        try {
            MwSet(4, subs.data(), int(subs.size()), value);
        } catch (const MError& e) {
            return std::to_string(e.cls) + "," + std::to_string(e.code);
        }
        return "";
    }
};

TEST_F(MwWindowLayer, TheModelTicksAndWaitsOnTheLayerItIsGiven) {
    int stopped = 0;
    auto owned = std::make_unique<CountingLayer>();
    owned->stopped = &stopped;
    MModel::Start(std::move(owned));
    CountingLayer& layer = Layer();
    EXPECT_EQ(layer.started, 1);
    EXPECT_EQ(layer.period, 100u);
    EXPECT_EQ(MModel::Get().Roots().display_status, 0);
    // A two-second ESTART ends on the layer's clock, across its wrap.
    const int timeout = 2;
    MwEstart(&timeout, {});
    EXPECT_EQ(MModel::Get().Loop().Depth(), 0u);
    EXPECT_GE(layer.steps, 20);
    EXPECT_LE(layer.steps, 21);
    MModel::Stop();
    EXPECT_EQ(stopped, 1);  // the tick ends with the model
}

// A nested ESTART needs the focus in an APPLICATION-modal window: the
// model finds the window from the layer's focus window up its parents.
TEST_F(MwWindowLayer, TheFocusElementIsFoundUpTheLayersParents) {
    MModel::Start(make_counting());
    ASSERT_EQ(Set({"M", "MODAL"}, "APPLICATION"), "");
    const MElementRef modal = MModel::Get().Roots().windows.At(0);
    CountingLayer& layer = Layer();
    MapWindow(11, modal);
    layer.parents = {{13, 12}, {12, 11}};
    MEventLoop& loop = MModel::Get().Loop();
    ASSERT_TRUE(loop.PushLevel());
    struct Case {
        std::uint32_t focus;
        bool nested;
    };
    for (const Case& c : {Case{0, false}, Case{99, false}, Case{11, true}, Case{13, true}}) {
        SCOPED_TRACE(c.focus);
        layer.focus = c.focus;
        const bool pushed = loop.PushLevel();
        EXPECT_EQ(pushed, c.nested);
        if (pushed) {
            loop.EndLevel(1);
            loop.Run();
        } else {
            EXPECT_EQ(MModel::Get().Errors().Code(), 55);
            MModel::Get().Errors().Reset(0);
        }
    }
    UnmapWindow(11);
    loop.Clear();
}

// The model starts on the installed factory's layer at its first use;
// without a factory it has a layer of no windows, where every wait ends.
TEST_F(MwWindowLayer, TheProgramsFactoryOrNoWindowsAtAll) {
    MModel::SetLayerFactory(make_counting);
    EXPECT_NE(dynamic_cast<CountingLayer*>(&MModel::Get().Layer()), nullptr);
    MModel::Stop();
    MModel::SetLayerFactory(nullptr);
    MModel::Start();
    EXPECT_EQ(dynamic_cast<CountingLayer*>(&MModel::Get().Layer()), nullptr);
    EXPECT_EQ(MModel::Get().Roots().display_status, 0);
    const int timeout = 3600;
    MwEstart(&timeout, {});
    MwEstart(nullptr, {});
    EXPECT_EQ(MModel::Get().Loop().Depth(), 0u);
    ASSERT_EQ(Set({"W", "TITLE"}, "no windows"), "");
}

}  // namespace
}  // namespace zvk::mw
