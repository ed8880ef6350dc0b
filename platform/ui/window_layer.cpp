// The facade's layer as lent to another module: each call forwards to the
// facade and its back end, in this module's code.
#include "platform/ui/window_layer.h"

#include "platform/ui/backend.h"

#include <cctype>

namespace zvk::ui {

// Carries out the lent layer's calls on the program's own facade, and searches a layer for a
// descendant of a given class. FacadeWindowLayer keeps just a reference to the facade and the
// display flag, so the facade must outlive it. Window and message calls go to the facade; caret,
// popup, font and resolution calls go to its back end; dialogs go through dialogs(), and controls
// come from the facade's peer factory. run_modal pumps the facade's messages until its dialog is
// gone. has_child_of_class uses the WindowLayer interface alone, so it works on other layers too.
bool has_child_of_class(WindowLayer& layer, Hwnd hwnd, std::string_view class_name) {
    auto same = [&](const std::string& name) {
        // Equal lengths are settled first, which keeps class_name[i] in range below; "MDIClient"
        // and "MDICLIENT" match, "MDIClient2" does not.
        if (name.size() != class_name.size()) return false;
        for (std::size_t i = 0; i < name.size(); ++i) {
            // std::tolower is undefined for negative values other than EOF, so bytes above 127
            // must pass through unsigned char where char is signed.
            const unsigned char a = static_cast<unsigned char>(name[i]), b = static_cast<unsigned char>(class_name[i]);
            if (std::tolower(a) != std::tolower(b)) return false;
        }
        return true;
    };
    // Answered here, so the search does not depend on what a layer returns as the children of no
    // window.
    if (hwnd == kNoWindow) return false;
    // Breadth first, with a bound: a layer answering a cycle ends too.
    std::vector<Hwnd> todo = layer.child_windows(hwnd);
    for (std::size_t i = 0; i < todo.size() && i < 100000; ++i) {
        if (same(layer.get_class_name(todo[i]))) return true;
        for (Hwnd c : layer.child_windows(todo[i])) todo.push_back(c);
    }
    return false;
}

// Fixed when the layer is constructed; the back end is not asked.
bool FacadeWindowLayer::has_display() { return display_; }
Hwnd FacadeWindowLayer::create_window(const CreateParams& params) { return ui_.create_window(params); }
bool FacadeWindowLayer::destroy_window(Hwnd hwnd) { return ui_.destroy_window(hwnd); }
bool FacadeWindowLayer::is_window(Hwnd hwnd) { return ui_.is_window(hwnd); }
Hwnd FacadeWindowLayer::get_parent(Hwnd hwnd) { return ui_.get_parent(hwnd); }
Hwnd FacadeWindowLayer::get_dlg_item(Hwnd parent, std::uint32_t id) { return ui_.get_dlg_item(parent, id); }
std::uint32_t FacadeWindowLayer::get_id(Hwnd hwnd) { return ui_.get_id(hwnd); }
std::string FacadeWindowLayer::get_class_name(Hwnd hwnd) { return ui_.get_class_name(hwnd); }
std::vector<Hwnd> FacadeWindowLayer::child_windows(Hwnd hwnd) {
    // 0 would name the top-level windows: no window has those as children.
    return ui_.is_window(hwnd) ? ui_.children(hwnd) : std::vector<Hwnd>{};
}
bool FacadeWindowLayer::show_window(Hwnd hwnd, int command) { return ui_.show_window(hwnd, command); }
bool FacadeWindowLayer::is_window_visible(Hwnd hwnd) { return ui_.is_window_visible(hwnd); }
bool FacadeWindowLayer::enable_window(Hwnd hwnd, bool enable) { return ui_.enable_window(hwnd, enable); }
bool FacadeWindowLayer::is_window_enabled(Hwnd hwnd) { return ui_.is_window_enabled(hwnd); }
bool FacadeWindowLayer::move_window(Hwnd hwnd, Rect rect) { return ui_.move_window(hwnd, rect); }
Rect FacadeWindowLayer::get_client_rect(Hwnd hwnd) { return ui_.get_client_rect(hwnd); }
Point FacadeWindowLayer::client_to_screen(Hwnd hwnd, Point p) { return ui_.client_to_screen(hwnd, p); }
bool FacadeWindowLayer::set_window_text(Hwnd hwnd, const std::string& text) {
    return ui_.set_window_text(hwnd, text);
}
std::string FacadeWindowLayer::get_window_text(Hwnd hwnd) { return ui_.get_window_text(hwnd); }
LResult FacadeWindowLayer::send_message(Hwnd hwnd, std::uint32_t message, WParam w, LParam l) {
    return ui_.send_message(hwnd, message, w, l);
}
bool FacadeWindowLayer::post_message(Hwnd hwnd, std::uint32_t message, WParam w, LParam l) {
    return ui_.post_message(hwnd, message, w, l);
}
LResult FacadeWindowLayer::def_window_proc(Hwnd hwnd, std::uint32_t message, WParam w, LParam l) {
    return ui_.def_window_proc(hwnd, message, w, l);
}
std::int16_t FacadeWindowLayer::get_key_state(std::uint32_t vk) { return ui_.get_key_state(vk); }
Hwnd FacadeWindowLayer::set_focus(Hwnd hwnd) { return ui_.set_focus(hwnd); }
Hwnd FacadeWindowLayer::get_focus() { return ui_.get_focus(); }
bool FacadeWindowLayer::invalidate_rect(Hwnd hwnd, const Rect* rect, bool erase) {
    return ui_.invalidate_rect(hwnd, rect, erase);
}
Rect FacadeWindowLayer::begin_paint(Hwnd hwnd) { return ui_.begin_paint(hwnd); }
void FacadeWindowLayer::end_paint(Hwnd hwnd) { ui_.end_paint(hwnd); }
Canvas* FacadeWindowLayer::canvas(Hwnd hwnd) { return ui_.canvas(hwnd); }
// This call skips the facade and goes straight to the back end, so the check that the window
// exists is made here; for a window that is gone nothing happens.
void FacadeWindowLayer::set_caret(Hwnd hwnd, const Rect& where, bool visible) {
    if (ui_.is_window(hwnd)) ui_.backend().set_caret(hwnd, where, visible);
}
std::uint32_t FacadeWindowLayer::track_popup(Hwnd owner, const MenuView& menu, Point screen) {
    return ui_.backend().track_popup(owner, menu, screen);
}
FileDialogAnswer FacadeWindowLayer::file_dialog(const FileDialogSpec& spec) { return dialogs().file_dialog(spec); }

// The peer is built by the factory that belongs to this facade and is attached to it through ui_;
// the caller owns the result. The other make_ calls follow the same path.
std::unique_ptr<TablePeer> FacadeWindowLayer::make_table(Hwnd parent, std::uint32_t id, Rect rect,
                                                         std::uint32_t style) {
    return peer_factory_of(ui_).table(ui_, parent, id, rect, style);
}
std::unique_ptr<TabBarPeer> FacadeWindowLayer::make_tab_bar(Hwnd parent, std::uint32_t id, Rect rect,
                                                           std::uint32_t style) {
    return peer_factory_of(ui_).tab_bar(ui_, parent, id, rect, style);
}
std::unique_ptr<ButtonPeer> FacadeWindowLayer::make_button(Hwnd parent, std::uint32_t id, Rect rect,
                                                           std::uint32_t style, const std::string& text) {
    return peer_factory_of(ui_).button(ui_, parent, id, rect, style, text);
}
std::unique_ptr<ComboPeer> FacadeWindowLayer::make_combo_box(Hwnd parent, std::uint32_t id, Rect rect,
                                                             std::uint32_t style) {
    return peer_factory_of(ui_).combo_box(ui_, parent, id, rect, style);
}
std::unique_ptr<StaticPeer> FacadeWindowLayer::make_static_text(Hwnd parent, std::uint32_t id, Rect rect,
                                                                std::uint32_t style, const std::string& text) {
    return peer_factory_of(ui_).static_text(ui_, parent, id, rect, style, text);
}
std::unique_ptr<EditPeer> FacadeWindowLayer::make_edit(Hwnd parent, std::uint32_t id, Rect rect, std::uint32_t style) {
    return peer_factory_of(ui_).edit(ui_, parent, id, rect, style);
}
std::unique_ptr<ScrollBarPeer> FacadeWindowLayer::make_scroll_bar(Hwnd parent, std::uint32_t id, Rect rect,
                                                                  std::uint32_t style) {
    return peer_factory_of(ui_).scroll_bar(ui_, parent, id, rect, style);
}
WindowProc FacadeWindowLayer::set_window_proc(Hwnd hwnd, WindowProc proc) {
    return ui_.set_window_proc(hwnd, std::move(proc));
}
PrintDialogAnswer FacadeWindowLayer::print_dialog(const PrintDialogSpec& spec) { return dialogs().print_dialog(spec); }
int FacadeWindowLayer::message_box(const MessageBoxSpec& spec) { return dialogs().message_box(spec); }
std::string FacadeWindowLayer::realised_face(const std::string& face) { return ui_.backend().realised_face(face); }
std::vector<FaceInfo> FacadeWindowLayer::font_faces() { return ui_.backend().font_faces(); }
// Each axis falls back to 96 by itself when the back end reports zero or less: 120 by 0 becomes
// 120 by 96, so callers can divide by either value.
Size FacadeWindowLayer::pixels_per_inch() {
    const ScreenInfo s = ui_.backend().screen_info();
    return {s.dpi_x > 0 ? s.dpi_x : 96, s.dpi_y > 0 ? s.dpi_y : 96};
}

Hwnd FacadeWindowLayer::get_active_window() { return ui_.get_active_window(); }

bool FacadeWindowLayer::run_modal(Hwnd dialog) {
    // Nothing has been changed yet, so a dialog that does not exist needs no clean-up.
    if (!ui_.is_window(dialog)) return false;
    const Hwnd owner = ui_.get_owner(dialog);
    // Remembers whether this call is the one that disables the owner. An owner already disabled,
    // say by an outer modal dialog, is left disabled at the end.
    const bool disable = owner != kNoWindow && ui_.is_window_enabled(owner);
    if (disable) ui_.enable_window(owner, false);
    bool ended = true;
    // Tested again after each dispatched message, since a window procedure may destroy the dialog
    // while handling one; that is the normal way out, with ended still true.
    while (ui_.is_window(dialog)) {
        Msg m;
        const int r = ui_.get_message(m, kNoWindow, 0, 0);
        if (r <= 0) {
            // The quit was taken off the queue here, so it is posted again with the same exit code
            // for the outer loop to find; a negative result carries no quit and posts nothing.
            if (r == 0) ui_.post_quit_message(int(m.wparam));
            ended = false;
            break;
        }
        ui_.translate_message(m);
        ui_.dispatch_message(m);
    }
    // True only after the break above, when the loop stopped with the dialog still open.
    if (ui_.is_window(dialog)) ui_.destroy_window(dialog);
    // The owner is looked up again because messages dispatched in the loop may have destroyed it.
    if (disable && ui_.is_window(owner)) ui_.enable_window(owner, true);
    // The owner is active again once its dialog is gone.
    if (owner != kNoWindow && ui_.is_window(owner) &&
        (ui_.get_active_window() == kNoWindow || ui_.get_active_window() == dialog))
        ui_.set_active_window(owner);
    return ended;
}

}  // namespace zvk::ui
