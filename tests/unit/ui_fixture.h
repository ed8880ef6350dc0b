// A window layer on the headless back end whose windows write every
// message they receive into one log, by window name, for the tests of the
// window layer.
#pragma once

#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/headless/headless_backend.h"
#include "platform/ui/ui.h"

namespace zvk::ui::testing {

// The table is built on the first call and shared by later ones. A number it lacks comes back in
// upper-case hex, so 0x401 without an entry gives "0x401".
inline std::string message_name(std::uint32_t m) {
    static const std::map<std::uint32_t, const char*> names = {
        {WM_CREATE, "WM_CREATE"},
        {WM_DESTROY, "WM_DESTROY"},
        {WM_MOVE, "WM_MOVE"},
        {WM_SIZE, "WM_SIZE"},
        {WM_ACTIVATE, "WM_ACTIVATE"},
        {WM_SETFOCUS, "WM_SETFOCUS"},
        {WM_KILLFOCUS, "WM_KILLFOCUS"},
        {WM_ENABLE, "WM_ENABLE"},
        {WM_SETTEXT, "WM_SETTEXT"},
        {WM_PAINT, "WM_PAINT"},
        {WM_CLOSE, "WM_CLOSE"},
        {WM_QUIT, "WM_QUIT"},
        {WM_ERASEBKGND, "WM_ERASEBKGND"},
        {WM_SHOWWINDOW, "WM_SHOWWINDOW"},
        {WM_CANCELMODE, "WM_CANCELMODE"},
        {WM_SETCURSOR, "WM_SETCURSOR"},
        {WM_MOUSEACTIVATE, "WM_MOUSEACTIVATE"},
        {WM_NCCREATE, "WM_NCCREATE"},
        {WM_NCDESTROY, "WM_NCDESTROY"},
        {WM_KEYDOWN, "WM_KEYDOWN"},
        {WM_KEYUP, "WM_KEYUP"},
        {WM_CHAR, "WM_CHAR"},
        {WM_SYSKEYDOWN, "WM_SYSKEYDOWN"},
        {WM_SYSKEYUP, "WM_SYSKEYUP"},
        {WM_SYSCHAR, "WM_SYSCHAR"},
        {WM_COMMAND, "WM_COMMAND"},
        {WM_TIMER, "WM_TIMER"},
        {WM_MOUSEMOVE, "WM_MOUSEMOVE"},
        {WM_LBUTTONDOWN, "WM_LBUTTONDOWN"},
        {WM_LBUTTONUP, "WM_LBUTTONUP"},
        {WM_LBUTTONDBLCLK, "WM_LBUTTONDBLCLK"},
        {WM_RBUTTONDOWN, "WM_RBUTTONDOWN"},
        {WM_RBUTTONUP, "WM_RBUTTONUP"},
        {WM_MOUSEWHEEL, "WM_MOUSEWHEEL"},
        {WM_PARENTNOTIFY, "WM_PARENTNOTIFY"},
        {WM_CAPTURECHANGED, "WM_CAPTURECHANGED"},
        {WM_HELP, "WM_HELP"},
        {WM_USER, "WM_USER"},
    };
    auto it = names.find(m);
    if (it != names.end()) return it->second;
    // Sixteen characters are enough: "0x", up to eight digits for 32 bits and the ending zero take
    // 11.
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%X", m);
    return hex;
}

// Windows made with top and child get a recorder as their window procedure, so their messages land
// in log from creation on. A test acts on ui or backend, runs pump for what is queued, then
// compares take_log with the entries it expects.
class UiTest : public ::testing::Test {
  protected:
    HeadlessBackend backend{1000};
    std::vector<std::string> log;
    // Filled by the recorder at WM_NCCREATE. Nothing here removes an entry, so a message that
    // mentions a destroyed window can still name it.
    std::map<Hwnd, std::string> names;
    // Messages not logged unless a test asks for them.
    std::set<std::uint32_t> quiet{WM_SETCURSOR, WM_SETTEXT, WM_ERASEBKGND, WM_PAINT};
    // Per window, answers that replace the default handling.
    std::map<std::pair<std::string, std::uint32_t>, LResult> answers;
    // Last, so its windows are destroyed while the log still exists.
    Ui ui{backend};

    // Runs before the members are destroyed, so windows a test leaves open are checked too.
    void TearDown() override { EXPECT_EQ(ui.check_invariants(), ""); }

    // Gives "0" for no window and "?" for a handle no recorder has seen created.
    std::string name_of(Hwnd h) const {
        if (h == kNoWindow) return "0";
        auto it = names.find(h);
        return it == names.end() ? "?" : it->second;
    }

    // The procedure keeps its own copy of the name but points back to the fixture, so it must not
    // run after the fixture is gone.
    WindowProc recorder(const std::string& name) {
        return [this, name](Hwnd h, std::uint32_t m, WParam w, LParam l) -> LResult {
            // Done before the quiet check and before create_window returns the handle, so later
            // messages during creation can already name the window.
            if (m == WM_NCCREATE) names[h] = name;
            if (quiet.count(m) == 0) {
                std::string entry = name + " " + message_name(m);
                switch (m) {
                case WM_SETFOCUS:
                case WM_KILLFOCUS: entry += " " + name_of(static_cast<Hwnd>(w)); break;
                // The low word of w, then the window in l: 1 and window B give "A WM_ACTIVATE 1
                // B".
                case WM_ACTIVATE:
                    entry += " " + std::to_string(low_word(w)) + " " + name_of(static_cast<Hwnd>(l));
                    break;
                case WM_SHOWWINDOW:
                case WM_ENABLE: entry += " " + std::to_string(w); break;
                case WM_CAPTURECHANGED: entry += " " + name_of(static_cast<Hwnd>(l)); break;
                case WM_HELP: {
                    // Here l is an address, so a test sending WM_HELP itself must pass a live
                    // HelpInfo.
                    const auto* info = reinterpret_cast<const HelpInfo*>(l);
                    entry += ' ';
                    entry += std::to_string(info->context_type);
                    entry += ' ';
                    entry += name_of(info->item);
                    entry += ' ';
                    entry += std::to_string(info->pos.x);
                    entry += ',';
                    entry += std::to_string(info->pos.y);
                    break;
                }
                case WM_PARENTNOTIFY:
                    // The low word is itself a message number, hence the second lookup: "P
                    // WM_PARENTNOTIFY WM_CREATE C".
                    entry += " " + message_name(low_word(w)) + " " + name_of(static_cast<Hwnd>(l));
                    break;
                default: break;
                }
                // Logged before the handling below, so messages that handling sends in turn come
                // after this one.
                log.push_back(entry);
            }
            // Looked up by name, so windows sharing a name share answers. Quiet messages can be
            // answered too.
            auto it = answers.find({name, m});
            if (it != answers.end()) return it->second;
            return ui.def_window_proc(h, m, w, l);
        };
    }

    Hwnd top(const std::string& name, Rect r, std::uint32_t style = WS_VISIBLE, Hwnd owner = kNoWindow,
             std::uint32_t class_style = 0) {
        CreateParams p;
        p.style = style;
        p.rect = r;
        p.owner = owner;
        p.class_style = class_style;
        p.proc = recorder(name);
        return ui.create_window(p);
    }

    Hwnd child(const std::string& name, Hwnd parent, Rect r, std::uint32_t style = WS_VISIBLE,
               std::uint32_t id = 0, std::uint32_t class_style = 0) {
        CreateParams p;
        p.parent = parent;
        // WS_CHILD is added to whatever is passed, but a given style replaces the default
        // WS_VISIBLE: 0 makes a hidden child.
        p.style = style | WS_CHILD;
        p.rect = r;
        p.id = id;
        p.class_style = class_style;
        p.proc = recorder(name);
        return ui.create_window(p);
    }

    // Takes and dispatches (with translation) every message waiting.
    void pump() {
        Msg m;
        while (ui.peek_message(m, kNoWindow, 0, 0, PM_REMOVE)) {
            // Messages behind WM_QUIT stay queued for a later pump.
            if (m.message == WM_QUIT) break;
            ui.translate_message(m);
            ui.dispatch_message(m);
        }
    }

    std::vector<std::string> take_log() {
        std::vector<std::string> out;
        // The swap leaves log empty, so the next call returns only what came since.
        out.swap(log);
        return out;
    }
};

using Log = std::vector<std::string>;

}  // namespace zvk::ui::testing
