// The window layer the model runs on, over the window layer's facade: the
// facade's clock, a window timer for the model's tick, its focus and
// parents, and its message pump (or the program's own pump, which serves
// the program's other windows too).
#pragma once
#include <memory>

#include "mwapi/model/model.h"
#include "mwapi/model/window_layer.h"
#include "platform/ui/headless/headless_backend.h"
#include "platform/ui/ui.h"

namespace zvk::mw {

class MwUiLayer final : public MWindowLayer {
  public:
    // A headless window layer of its own, on the virtual clock.
    MwUiLayer();
    // A headless window layer of its own on the host's clock, whose waits
    // sleep until a timer is due and end on an interrupt: the program's,
    // when it shows no windows.
    struct HostClock {};
    explicit MwUiLayer(HostClock);
    // The program's window layer and, when it has one, its pump (timeout_ms
    // negative: until something comes).
    explicit MwUiLayer(ui::Ui& ui, void (*pump)(int timeout_ms) = nullptr);
    ~MwUiLayer() override;

    ui::Ui& Ui() { return *ui_; }
    // The headless back end this layer made for itself (null on the
    // program's window layer).
    ui::HeadlessBackend* Headless() { return headless_.get(); }

    std::uint32_t TickCount() override;
    std::uintptr_t StartTick(std::uint32_t period_ms, std::function<void()> tick) override;
    void StopTick(std::uintptr_t id) override;
    std::uint32_t FocusWindow() override;
    std::uint32_t ParentWindow(std::uint32_t window) override;
    bool InputCanCome() override;
    int PumpStep() override;
    void ActivateShown() override;
    void FireOwedFocus() override;
    std::uint32_t ShownWindow() override;

  private:
    std::unique_ptr<ui::HeadlessBackend> headless_;
    std::unique_ptr<ui::Ui> own_ui_;
    ui::Ui* ui_;
    void (*pump_)(int timeout_ms) = nullptr;
};

// The window layer the running model's windows show on (the model starts
// at its first use).  A model started on a layer that is not the facade's
// gets a headless one here, whose windows nobody sees.
ui::Ui& MwUi();
// The virtual clock of the model's own headless layer (null on the
// program's window layer); tests move it.
ui::HeadlessBackend* MwHeadless();
// Starts the model over the program's window layer (null: a headless one
// of its own).
MModel& MwStart(ui::Ui* ui = nullptr);

}  // namespace zvk::mw
