// The model's window layer over the facade.
#include "mwapi/windows/ui_layer.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "engine/job/jobs.h"
#include "mwapi/windows/menu_presentation.h"
#include "mwapi/windows/presentation.h"
#include "mwapi/windows/status_bar_presentation.h"
#include "mwapi/windows/terminal_presentation.h"
#include "mwapi/windows/window_events.h"
#include "platform/wake.h"

namespace zvk::mw {

namespace {

// The identifier of the window-less timer that ticks for the model.
constexpr std::uintptr_t kTickTimerId = 99;

MwUiLayer* running_layer() { return dynamic_cast<MwUiLayer*>(&MModel::Get().Layer()); }

// The headless window layer of a program that shows no windows (its input
// piped): the time is the host's, and a wait sleeps on the wake-up pipe
// until the next timer is due, so that a waiting ESTART takes no processor
// time.  A pending interrupt (Ctrl-C, a request to end the process, a
// hang-up) ends the wait at once: the facade's pump then reports that
// nothing more comes, and the job takes the interrupt.
class HostClockBackend final : public ui::HeadlessBackend {
  public:
    std::uint32_t tick_count() override {
        using namespace std::chrono;
        return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now() - start_).count());
    }
    bool wait(std::int32_t timeout_ms) override {
        if (interrupted()) return false;
        if (wake_take()) return true;
        // Without a timer the wait still looks at the interrupt now and then.
        wake_poll(timeout_ms < 0 ? kLongestSleepMs : std::min(timeout_ms, kLongestSleepMs));
        wake_take();
        return !interrupted();
    }
    void wake() override { wake_post(); }

  private:
    static constexpr std::int32_t kLongestSleepMs = 1000;
    static bool interrupted() { return intr_pending.load(std::memory_order_acquire) != 0; }
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace

MwUiLayer::MwUiLayer()
    : headless_(std::make_unique<ui::HeadlessBackend>()),
      own_ui_(std::make_unique<ui::Ui>(*headless_)),
      ui_(own_ui_.get()) {}

MwUiLayer::MwUiLayer(HostClock)
    : headless_(std::make_unique<HostClockBackend>()),
      own_ui_(std::make_unique<ui::Ui>(*headless_)),
      ui_(own_ui_.get()) {}

MwUiLayer::MwUiLayer(ui::Ui& ui, void (*pump)(int timeout_ms)) : ui_(&ui), pump_(pump) {}

MwUiLayer::~MwUiLayer() { ForgetActivationOn(*ui_); }

std::uint32_t MwUiLayer::TickCount() { return ui_->tick_count(); }

std::uintptr_t MwUiLayer::StartTick(std::uint32_t period_ms, std::function<void()> tick) {
    return ui_->set_timer(ui::kNoWindow, kTickTimerId, period_ms,
                          [tick = std::move(tick)](ui::Hwnd, std::uint32_t, std::uintptr_t, std::uint32_t) {
                              tick();
                          });
}

void MwUiLayer::StopTick(std::uintptr_t id) { ui_->kill_timer(ui::kNoWindow, id); }

std::uint32_t MwUiLayer::FocusWindow() { return ui_->get_focus(); }

std::uint32_t MwUiLayer::ParentWindow(std::uint32_t window) { return ui_->get_parent(window); }

// On a headless layer of our own nothing comes from outside: only what
// its own windows posted (a control's notification of a click) is still
// to come.  The program's layer has a display or a pump behind it.
bool MwUiLayer::InputCanCome() {
    if (pump_ != nullptr || headless_ == nullptr) return true;
    ui::Msg msg;
    return ui_->peek_message(msg, ui::kNoWindow, 0, 0, ui::PM_NOREMOVE);
}

int MwUiLayer::PumpStep() {
    if (pump_) {
        pump_(-1);
        return 1;
    }
    ui::Msg msg;
    const int got = ui_->get_message(msg, ui::kNoWindow, 0, 0);
    if (got <= 0) return got;
    MpStatusBar::OnKeyMessage(msg);
    if (MwTranslateAccelerator(msg)) return 1;
    ui_->translate_message(msg);
    ui_->dispatch_message(msg);
    return 1;
}

void MwUiLayer::ActivateShown() {
    ActivateShownWindow();
    MpMTerm::SettleWindowOne();
}

void MwUiLayer::FireOwedFocus() { zvk::mw::FireOwedFocus(); }

std::uint32_t MwUiLayer::ShownWindow() { return WindowToActivate(); }

ui::Ui& MwUi() {
    if (MwUiLayer* layer = running_layer()) return layer->Ui();
    static MwUiLayer unseen;
    return unseen.Ui();
}

ui::HeadlessBackend* MwHeadless() {
    MwUiLayer* layer = running_layer();
    return layer != nullptr ? layer->Headless() : nullptr;
}

MModel& MwStart(ui::Ui* ui) {
    return MModel::Start(ui != nullptr ? std::make_unique<MwUiLayer>(*ui) : std::make_unique<MwUiLayer>());
}

}  // namespace zvk::mw
