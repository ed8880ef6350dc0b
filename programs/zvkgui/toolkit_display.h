// The display zvkgui gives terminal window #1: the toolkit back end, the
// module libzvkqt.so that the first connect loads (platform/ui/toolkit.h),
// so a run that shows no window never loads the toolkit's libraries.  The
// shell asks for it through window_display (shell/window_console.h) and
// knows nothing of the toolkit.  Every member of the toolkit back end that
// a program calls is virtual, so this reaches them through the object the
// module's connect made, without linking the module.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/toolkit.h"
#include "shell/window_console.h"

namespace zvk {

class toolkit_display final : public window_display {
  public:
    // `backend` is what the toolkit's connect answered.
    explicit toolkit_display(std::unique_ptr<ui::Backend> backend)
        : owned_(std::move(backend)), toolkit_(static_cast<ui::QtBackend&>(*owned_)) {}

    ui::Backend& backend() override { return *owned_; }
    void on_display_lost(void (*handler)()) override { toolkit_.on_display_lost(handler); }
    std::unique_ptr<ui::Dialogs> make_dialogs() override { return toolkit_.make_dialogs(); }
    std::uint32_t run_choice_dialog(const ui::ChoiceDialog& dialog) override {
        return toolkit_.run_choice_dialog(dialog);
    }
    bool save_screen_png(const std::string& path) override { return toolkit_.save_screen_png(path); }
    bool save_window_png(ui::Hwnd hwnd, const std::string& path) override {
        return toolkit_.save_window_png(hwnd, path);
    }
    void post_key(ui::Hwnd hwnd, std::uint32_t vk, std::uint32_t character, int delay_ms) override {
        toolkit_.post_key(hwnd, vk, character, delay_ms);
    }
    void post_close(ui::Hwnd hwnd, int delay_ms) override { toolkit_.post_close(hwnd, delay_ms); }

  private:
    std::unique_ptr<ui::Backend> owned_;
    ui::QtBackend& toolkit_;
};

// The window_display_maker zvkgui hands the shell: the toolkit's display,
// null (with the module's load failure in *why) when there is none.
inline std::unique_ptr<window_display> make_toolkit_display(bool offscreen_ok, std::string* why) {
    std::unique_ptr<ui::Backend> backend = ui::toolkit_connect(offscreen_ok, why);
    if (!backend) return nullptr;
    return std::make_unique<toolkit_display>(std::move(backend));
}

}  // namespace zvk
