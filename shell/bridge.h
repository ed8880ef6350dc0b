// The shell's side of the front-end bridge: the command line and its
// splitting, the pump, waits and wake-ups, and the request to quit, each
// forwarding to the application object (shell/app.h).  On the console
// there is no window system: the pump only looks for an exit request,
// waits sleep on the platform's wake-up pipe, and quitting throws the exit
// exception that ends the run.
#pragma once
#include <cstdint>
#include <string>

#include "platform/gui_bridge.h"
#include "shell/app.h"

namespace zvk {

// The application's command line, without the program name.
void GuiSetCommandLine(const std::string& line);
const std::string& GuiCommandLine();

int GuiBuildArgv(int fill, int* argc, char** argv, char* buffer);
int GuiEngineStartup();
int GuiIsAutomationStart();
void GuiPumpMessages(int flags);
void GuiWaitForWake();
void GuiWake();                               // any thread
void GuiWakeFromIo();                         // any thread: also ends a timed wait
int GuiTimedWait(int seconds, volatile int* stop);
[[noreturn]] void GuiQuit(int code);
void GuiEnd(int code);
// The network transport's wait for its socket (events: 1 readable, 2
// writable) of at most timeout_ms, pumping meanwhile (inside an event
// callback only the close request is served), and its wake-up (any
// thread).
void GuiTransportWait(int fd, int events, int timeout_ms);
void GuiTransportWake();

// The functions above as the engine's front-end bridge; the program's main
// installs it with gui_bridge_install before the engine starts.
const GuiBridge& shell_bridge();

// Runs the engine: the application's run method.  Returns the exit code.
int GuiRun();

}  // namespace zvk
