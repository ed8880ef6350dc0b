// Puts the windows in place: the presentations of the display and the
// plain window, the font functions of the engine, and the window layer the
// model starts on.
#pragma once

namespace zvk::ui {
class Ui;
}

namespace zvk::mw {

// Once at start-up, before the window model starts.  program_ui answers
// the window layer the program shows windows on (null while it shows none:
// the model then makes a headless one of its own); pump is the program's
// pump step the model waits in on that layer (timeout_ms negative: until
// something comes).
void MwWindowsInstall(ui::Ui* (*program_ui)() = nullptr, void (*pump)(int timeout_ms) = nullptr);

}  // namespace zvk::mw
