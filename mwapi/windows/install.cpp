// Installing the windows.
#include "mwapi/windows/install.h"

#include "engine/levels/levels.h"
#include "shell/app.h"
#include "mwapi/model/model.h"
#include "mwapi/windows/app_window_presentation.h"
#include "mwapi/windows/font_functions.h"
#include "mwapi/windows/toolbar_presentation.h"
#include "mwapi/windows/menu_presentation.h"
#include "mwapi/windows/presentation.h"
#include "mwapi/windows/status_bar_presentation.h"
#include "mwapi/windows/terminal_presentation.h"
#include "mwapi/windows/ui_layer.h"

namespace zvk::mw {

namespace {

ui::Ui* (*program_ui_)() = nullptr;
void (*program_pump_)(int) = nullptr;

std::unique_ptr<MWindowLayer> make_layer() {
    ui::Ui* shown = program_ui_ != nullptr ? program_ui_() : nullptr;
    if (shown != nullptr) return std::make_unique<MwUiLayer>(*shown, program_pump_);
    return std::make_unique<MwUiLayer>(MwUiLayer::HostClock{});
}

}  // namespace

void MwWindowsInstall(ui::Ui* (*program_ui)(), void (*pump)(int timeout_ms)) {
    RegisterWindowPresentations();
    RegisterToolbarPresentations();
    RegisterMenuPresentations();
    // The key panes of the status bars follow their keys.
    CMApp::Get().AddPreTranslate(MpStatusBar::OnKeyMessage);
    CMApp::Get().AddPreTranslate(MwTranslateAccelerator);
    // A window M showed takes the activation once the program waits;
    // window #1 takes input or not as the wait allows.
    CMApp::Get().AddIdleWork(ActivateShownWindow);
    CMApp::Get().AddIdleWork(MpMTerm::SettleWindowOne);
    RegisterTerminalPresentations();
    window_hook.font_function = MwFontFunction;
    program_ui_ = program_ui;
    program_pump_ = pump;
    MModel::SetLayerFactory(make_layer);
}

}  // namespace zvk::mw
