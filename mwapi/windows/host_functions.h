// The functions of the external-call package MWAPI that work on elements
// of the window model: window handles, redraw, z-order, MDI arrangement,
// point conversion, key names, the end of the event loop, messages to
// windows and help.  They live with the windows because they reach the
// window layer (handles, messages, drawing metrics, the help viewer); the
// program installs them into the package at start-up (MwHostFunctionsInstall).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "mwapi/model/element.h"

namespace zvk::ui {
struct HelpRequest;
}

namespace zvk::mw {

void MwHostFunctionsInstall();

// The element an 8-digit reference text names (serial first, either case);
// the null reference for any other text or an element that is gone.
MElementRef ElementFromText(std::string_view text);
// The window of a window or gadget element's presentation; 0 otherwise.
std::uint32_t ElementWindow(MElementRef ref);

// The package's functions, as C++ calls (the registered ones wrap them).
std::int32_t MwGetHwnd(std::string_view element);
std::int32_t MwUpdateWindow(std::string_view element);
std::int32_t MwSetZOrder(std::string_view element, std::string_view position);
// kind: 0 icon arrange, 1 cascade, 2 tile.
std::int32_t MwMdiArrange(std::string_view window, int kind, bool horizontal, bool skip_disabled);
std::string MwConvertPoint(std::string_view point, std::string_view units, std::string_view element);
std::string MwLocalKeyName(std::string_view key);
// A message to a window of the model's window layer.  Messages whose
// arguments the window layer reads as addresses are refused (answer 0):
// a number from M code is never an address.
std::int64_t MwSendWindowMessage(std::uint32_t window, std::uint32_t message, std::uint32_t wparam,
                                 std::int32_t lparam);
// WinHelp's request from its texts: 0 and the request, or the failure code
// (-5 unknown command, -4 bad number, -3 bad multi-key, -2 bad window
// position).
std::int32_t MwHelpRequest(std::string_view file, std::string_view command, std::string_view data,
                           ui::HelpRequest* out);
// 0 when the help viewer took the request, 1 when it did not, or the
// request's failure code.
std::int32_t MwWinHelp(std::string_view file, std::string_view command, std::string_view data);

}  // namespace zvk::mw
