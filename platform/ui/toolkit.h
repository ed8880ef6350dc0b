// Connecting to the display through the toolkit back end.  The toolkit and
// the libraries under it are many shared objects; a program that never
// opens a window should not load them at start.  So the toolkit back end is
// a module of its own (libzvkqt.so beside the program), loaded by the first
// connect.  A program that links the back end in (the unit tests) has it
// registered instead, and no module is loaded.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/backend.h"

namespace zvk::ui {

// The back end's connect: null when there is no display (the display-free
// platform counts as one only when offscreen_ok).
using toolkit_connect_fn = Backend* (*)(bool offscreen_ok);

// Set by a toolkit back end linked into the program.
extern toolkit_connect_fn toolkit_linked;

// The module's file name, and the name of its connect function.
inline constexpr char kToolkitModule[] = "libzvkqt.so";
inline constexpr char kToolkitEntry[] = "zvk_toolkit_connect";

// Connects on the calling thread, loading the module the first time.  Null
// when there is no display, or when the module cannot be loaded (then
// *why, when given, says why; it stays empty when there is just no
// display).  The back end returned is the toolkit back end.
std::unique_ptr<Backend> toolkit_connect(bool offscreen_ok, std::string* why = nullptr);

}  // namespace zvk::ui
