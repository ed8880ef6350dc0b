// What the window model needs of the window layer it runs on, without
// knowing any window layer: a clock, a periodic tick for the timer list,
// the window with the keyboard focus and its parents, and one step of the
// pump.  The windows (mwapi/windows/) implement it over the window layer's
// facade; the program says which one the model starts on (MModel::
// SetLayerFactory).  Windows are named by the 32-bit handles the element
// table maps to elements.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

namespace zvk::mw {

class MWindowLayer {
  public:
    virtual ~MWindowLayer() = default;

    // Milliseconds of the layer's clock (virtual on a headless layer); the
    // timer list compares them by difference.
    virtual std::uint32_t TickCount() = 0;
    // Calls `tick` every period_ms while the layer pumps; answers an id for
    // StopTick, or 0 when the layer cannot tick.
    virtual std::uintptr_t StartTick(std::uint32_t period_ms, std::function<void()> tick) = 0;
    virtual void StopTick(std::uintptr_t id) = 0;
    // The window with the keyboard focus and a window's parent (0: none).
    virtual std::uint32_t FocusWindow() = 0;
    virtual std::uint32_t ParentWindow(std::uint32_t window) = 0;
    // False when no input can ever come (a headless layer of the model's
    // own): a wait with nothing queued and no timer listed then ends.
    virtual bool InputCanCome() = 0;
    // Waits for and dispatches what comes next: 1 when something was
    // handled, 0 on the quit message, -1 when nothing can ever come.
    virtual int PumpStep() = 0;
    // The program is about to wait: a window shown since the last wait
    // takes the activation (nothing on a layer without windows).
    virtual void ActivateShown() {}
    // A callback has run: the focus events that M code's changes left owed
    // (the window a killed modal dialog hands the activation back to) are
    // queued for this wait (nothing on a layer without windows).
    virtual void FireOwedFocus() {}
    // The top-level window the program made visible since the last wait,
    // which that wait activates (0: none).  Asked before ActivateShown.
    virtual std::uint32_t ShownWindow() { return 0; }
};

// A program that installs no window layer gets this one: a steady clock,
// no windows, no ticks and no input, so the model still answers and every
// wait ends.
std::unique_ptr<MWindowLayer> MakeNoWindowLayer();

}  // namespace zvk::mw
