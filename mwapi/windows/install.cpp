// Installing the windows.
#include "mwapi/windows/install.h"

#include "engine/levels/levels.h"
#include "mwapi/model/model.h"
#include "mwapi/windows/app_window_presentation.h"
#include "mwapi/windows/font_functions.h"
#include "shell/window_console.h"

namespace zvk::mw {

void MwWindowsInstall() {
    RegisterWindowPresentations();
    window_hook.font_function = MwFontFunction;
    MUiHost host;
    host.ui = window_console_ui;
    host.pump = [](int timeout_ms) { window_console_wait(timeout_ms); };
    MModel::SetHost(host);
}

}  // namespace zvk::mw
