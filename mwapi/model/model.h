// The window model of the application: the element roots, the error
// state, the timer list, the event loop and the window layer it pumps
// (through MWindowLayer, so the model itself stays display-free).
// One instance, made at start-up before any M code runs; the display
// element "300" is created then.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mwapi/model/element.h"
#include "mwapi/model/error_state.h"
#include "mwapi/model/event_loop.h"
#include "mwapi/model/timers.h"
#include "mwapi/model/window_layer.h"

namespace zvk::mw {

// What the roots read: the display's name and the top-level windows in
// name order.
struct MSsvnRootState {
    int display_status = 0;
    std::string display_name;
    MElementList windows;
};

// The facts of the screen that the display reports; a presentation of
// the display supplies them (the headless one has fixed values).
struct MScreenFacts {
    int width = 1024;
    int height = 768;
    int bits_per_pixel = 24;
    bool mouse = true;
    bool pen = false;
    std::string platform = "MSWIN,4.0,WinNT,Build 1381";
};

// The elements that the updates of one command of several arguments
// changed, kept for the command's end (update_walk.h): the command is
// named by the engine's token, the elements are in the order they are to
// be applied.
struct MHeldCommand {
    const void* command = nullptr;
    std::vector<MElementRef> elements;
    // What waits for the elements to be applied (DeferWhileHeld).
    std::vector<std::function<void()>> deferred;
};

class MModel {
  public:
    // What makes the window layer the model starts on at its first use
    // (Get) or when Start is given none; the program installs it.  Without
    // one the model runs on MakeNoWindowLayer's.
    using LayerFactory = std::unique_ptr<MWindowLayer> (*)();
    static void SetLayerFactory(LayerFactory factory);
    // Run at the end of every Start, with the new model in place: what
    // lives outside the model and shows as one of its elements (window
    // #1) becomes an element again after a restart.
    using StartHook = void (*)();
    static void SetStartHook(StartHook hook);
    // Makes the model over a window layer (null: the factory's) and
    // creates the display element.
    static MModel& Start(std::unique_ptr<MWindowLayer> layer = nullptr);
    static MModel& Get();
    static bool Running();
    // The model, also while it is being deleted (its elements go before
    // it, and what they hold in it must be taken out then); null when
    // there is none.
    static MModel* Alive();
    // Deletes every element and the model (tests, program end).
    static void Stop();
    // What serves other programs' sockets from the model's pump: `poll`
    // waits up to its milliseconds (real time) for them and serves what
    // came, `active` tells whether anything can come.  The data exchange
    // registers it at its first use; without it nothing is polled.  It
    // outlives a model that stops.  The hook it replaces is returned.
    struct LinkPoll {
        std::function<void(int)> poll;
        std::function<bool()> active;
    };
    static LinkPoll SetLinkPoll(LinkPoll hook);

    MSsvnRootState& Roots() { return roots_; }
    MErrorState& Errors() { return errors_; }
    MTimerList& Timers() { return timers_; }
    MEventLoop& Loop() { return loop_; }
    MWindowLayer& Layer() { return *layer_; }
    MElementRef DisplayRef() const { return display_; }
    MScreenFacts& Screen() { return screen_; }
    std::string& Clipboard() { return clipboard_; }
    // The commands that hold changes for their end, innermost last, and
    // the one whose updates run now (null: each update applies its own).
    std::vector<MHeldCommand>& HeldCommands() { return held_; }
    const void*& Holding() { return holding_; }

    ~MModel();
    MModel(const MModel&) = delete;
    MModel& operator=(const MModel&) = delete;

  private:
    explicit MModel(std::unique_ptr<MWindowLayer> layer);
    bool PumpLevel(MEventContext& level);

    std::unique_ptr<MWindowLayer> layer_;
    MSsvnRootState roots_;
    MErrorState errors_;
    MTimerList timers_;
    MEventLoop loop_;
    MElementRef display_;
    MScreenFacts screen_;
    std::string clipboard_;
    std::vector<MHeldCommand> held_;
    const void* holding_ = nullptr;
    std::uintptr_t scan_timer_ = 0;
};

}  // namespace zvk::mw
