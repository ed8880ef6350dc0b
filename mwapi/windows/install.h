// Puts the windows in place: the presentations of the display and the
// plain window, the font functions of the engine, and, when the program
// shows terminal window #1 on a display, that window layer for the model.
#pragma once

namespace zvk::mw {

// Once at start-up, before the window model starts.
void MwWindowsInstall();

}  // namespace zvk::mw
