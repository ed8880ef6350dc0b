// What the window tests do as one M command: several SETs of ^$WINDOW
// nodes held and applied together at the command's end, as a line
// `S ^$W(...)=...,^$W(...)=...` applies them; and the window a gadget's
// presentation stands in.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "mwapi/model/bridge.h"
#include "mwapi/model/gadget.h"
#include "mwapi/model/model.h"
#include "mwapi/windows/presentation.h"
#include "platform/ui/ui.h"

namespace zvk::mw::test {

using WindowSets = std::vector<std::pair<std::vector<std::string_view>, std::string_view>>;

// "" when the command went through, else the error it raised as "class,code".
inline std::string WindowCommand(const WindowSets& sets) {
    static const int token = 0;
    for (const auto& [subs, value] : sets) {
        MwHold(&token);
        MwSet(4, subs.data(), int(subs.size()), value);
        MwHold(nullptr);
    }
    try {
        MwCommandEnd(&token, true);
    } catch (const MError& e) {
        return std::to_string(e.cls) + "," + std::to_string(e.code);
    }
    return "";
}

// The window of gadget `g` of window `window`, none when either is missing.
inline ui::Hwnd GadgetWindow(const std::string& window, const char* g) {
    std::size_t at;
    if (!MModel::Get().Roots().windows.Find(window, &at)) return ui::kNoWindow;
    MpWindow* p = WindowPresentation(FindGadget(MModel::Get().Roots().windows.At(at), g));
    return p ? p->Hwnd() : ui::kNoWindow;
}

}  // namespace zvk::mw::test
