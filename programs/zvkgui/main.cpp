// zvkgui: the M system's main program.  Runs the engine through the
// application object, on the console or with terminal window #1.
#include <string>

#include "automation/xcall.h"
#include "database/database.h"
#include "engine/job/jobs.h"
#include "mwapi/gadgets/gadget_types.h"
#include "mwapi/model/app_object.h"
#include "mwapi/model/bridge.h"
#include "mwapi/model/model.h"
#include "mwapi/windows/host_functions.h"
#include "mwapi/windows/install.h"
#include "platform/com/shipped_classes.h"
#include "platform/gui_bridge.h"
#include "platform/host_memory.h"
#include "programs/zvkgui/toolkit_display.h"
#include "resources/image/builtin_image.h"
#include "shell/bridge.h"
#include "shell/host_packages.h"
#include "shell/terminal_windows.h"
#include "shell/window_console.h"

// The code the start runs (laid out together at the front of the program's
// code), the writable data and static storage are mapped in a few calls
// before anything else runs, instead of one fault per page as the start
// reaches them: the static initialisers, main and the engine's start touch
// pages all over them.
__attribute__((constructor(101))) static void populate_program_at_load() { zvk::host_populate_program(); }

#ifdef ZVK_STARTUP_ORDER
// Laid out by the link right after the functions the start runs
// (startup.order): host_populate_program maps the code before it.
extern "C" __attribute__((used, noinline)) void zvk_startup_code_end() {}
#endif

int main(int argc, char** argv) {
    // Rebuild the application's command line from the words the host shell
    // split.  The value word of a switch written without "=" is quoted when
    // it holds blanks, so that it stays one word; plain words take the rest
    // of the line as they are.
    std::string line;
    bool value_next = false;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        std::string w = argv[i];
        if (value_next && (w.find_first_of(" \t") != std::string::npos || (!w.empty() && w[0] == '"'))) {
            line += '"';
            for (char c : w) {
                if (c == '"') line += '"';
                line += c;
            }
            line += '"';
            value_next = false;
            continue;
        }
        line += w;
        // Only an option that takes a value takes the next word; a flag
        // does not.
        value_next = !value_next && zvk::opt_wants_value_word(w.c_str());
    }
    zvk::GuiSetCommandLine(line);
    // Without +ZVKDBXX the database is the built-in image, in memory and
    // read-only.
    if (zvk_builtin_image_size) zvk::db_set_builtin_image(zvk_builtin_image, zvk_builtin_image_size);
    // The engine calls the front end and the automation layer through
    // these; both are in place before it starts.
    zvk::gui_bridge_install(zvk::shell_bridge());
    // With a display and a terminal, device 1 is terminal window #1, shown
    // by the toolkit back end (loaded when the window is made).  Without
    // it, the other terminal windows and the window model keep their
    // windows on a headless window layer of their own.
    if (zvk::window_console_wanted()) zvk::window_console_begin(zvk::make_toolkit_display);
    zvk::automation_install(zvk::automation_services_of_build());
    // The package functions that the shell and the window model implement.
    zvk::shell_packages_install();
    zvk::mw::MwHostFunctionsInstall();
    // The application object's class, registered with the system objects.
    zvk::mw::MwAppObjectInstall();
    // The classes the system ships are there for M with no step of the
    // user's: a class the registry lacks registers them at first use.
    zvk::com::register_shipped_classes_at_first_use();
    // Devices 31-37 and the video functions reach the terminal windows.
    zvk::terminal_windows_install();
    // The window variables and event commands reach the window model.
    zvk::mw::MwInstall();
    // The application drives the window model's event loop from its pump
    // and its close request.
    zvk::AppModelHooks& hooks = zvk::CMApp::Get().Hooks();
    using zvk::mw::MModel;
    hooks.estart_active = [] { return MModel::Running() && MModel::Get().Loop().Depth() > 0; };
    hooks.dispatch_pending = [] {
        if (MModel::Running()) MModel::Get().Loop().DispatchPending();
    };
    hooks.end_idle_estart = [] { return MModel::Running() && MModel::Get().Loop().OnAppClose(); };
    // The principal display element, made at start-up.
    hooks.create_display = [](std::string& name) {
        MModel& model = MModel::Get();
        name = model.Roots().display_name;
        return model.Roots().display_status;
    };
    hooks.destroy_windows = [] {
        if (MModel::Running()) MModel::Stop();
    };
    // Windows set from M appear on the display terminal window #1 is on,
    // and the model waits in the pump that serves that window too.
    zvk::mw::MwWindowsInstall(zvk::window_console_ui, [](int timeout_ms) { zvk::window_console_wait(timeout_ms); });
    // A window's G collection makes the gadget types there are.
    zvk::mw::RegisterGadgetTypes();
    return zvk::GuiRun();
}
