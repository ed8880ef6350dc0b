// The modal effect of the top-level windows.
#include "mwapi/windows/modal_windows.h"

#include <algorithm>
#include <vector>

#include "mwapi/model/modal_rules.h"
#include "mwapi/model/model.h"
#include "mwapi/windows/presentation.h"

namespace zvk::mw {

namespace {

std::int32_t show_counter = 0;

// Every plain window, MDI frame and terminal window, in the order they
// were made.  Never destroyed: the model's windows may go after the
// statics at the program's exit.
std::vector<ModalWindow*>& modal_windows() {
    static auto* all = new std::vector<ModalWindow*>;
    return *all;
}

}  // namespace

ModalWindow::ModalWindow() { modal_windows().push_back(this); }

ModalWindow::~ModalWindow() { std::erase(modal_windows(), this); }

// Both read the table only: they also serve the destructors.
bool ModalWindow::IsModal() { return ::zvk::mw::IsModal(ModalTable()); }

bool ModalWindow::IsAppModal() { return ModalIs(ModalTable(), "APPLICATION"); }

void ModalWindow::SetModalShown(bool shown) {
    if (shown && !modal_shown_) show_sequence_ = show_counter++;
    modal_shown_ = shown;
}

void ModalWindow::SetDesktopOwner(ui::Ui& ui, ui::Hwnd top) {
    const bool modal = IsModal();
    ui::Hwnd owner = ui.get_owner(top);
    if (owner != ui::kNoWindow && !ui.is_window(owner)) owner = ui::kNoWindow;
    if (modal && IsAppModal()) {
        const ui::Hwnd active = ui.get_active_window();
        MElementRef them = active != top ? LookupWindowRef(active) : MElementRef();
        if (them.IsValid() && Disables(them, -1)) owner = active;
    }
    if (!modal || owner != ui::kNoWindow) {
        ui.set_owner(top, owner, modal);
        return;
    }
    // A modal window with no window of its own to stand over (made without
    // PARENT while window #1 or no window of the application was active):
    // still a dialog of the application, over its active window or else
    // the first one shown (window #1), so the desktop gives it neither a
    // minimise nor a maximise button.  It leaves the input of a window it
    // does not disable alone.
    owner = DialogOwner(ui, top);
    const MElementRef them = owner != ui::kNoWindow ? LookupWindowRef(owner) : MElementRef();
    ui.set_owner(top, owner, modal, them.IsValid() && Disables(them, -1));
}

ui::Hwnd ModalWindow::DialogOwner(ui::Ui& ui, ui::Hwnd top) {
    const auto shown_top = [&](ui::Hwnd h) {
        h = ui.get_top_level(h);
        return h != ui::kNoWindow && h != top && ui.is_window_visible(h) ? h : ui::kNoWindow;
    };
    const ui::Hwnd active = ui.get_active_window();
    if (LookupWindowRef(active).IsValid())
        if (const ui::Hwnd h = shown_top(active); h != ui::kNoWindow) return h;
    for (ModalWindow* w : modal_windows()) {
        if (w == this) continue;
        MpWindow* shown = WindowPresentation(w->ModalSelf());
        if (const ui::Hwnd h = shown ? shown_top(shown->Hwnd()) : ui::kNoWindow; h != ui::kNoWindow) return h;
    }
    return ui::kNoWindow;
}

bool ModalWindow::Disables(MElementRef them, std::int32_t them_since) {
    if (!modal_shown_ || !IsModal()) return false;
    MElementRef self = ModalSelf();
    if (them == self) return false;
    if (IsAppModal()) {
        if (ModalIs(them, "ZSUPER") || HasSuperAncestor(them)) return false;
        // A modal window shown later is not disabled by an earlier one.
        return them_since <= show_sequence_;
    }
    if (ModalIs(ModalTable(), "PARENT")) return WindowParent(self) == them;
    return IsWindowAncestor(them, self);  // ANCESTORS
}

int ModalWindow::DisableCount() {
    const MElementRef self = ModalSelf();
    const std::int32_t since = modal_shown_ && IsAppModal() ? show_sequence_ : -1;
    int n = 0;
    for (ModalWindow* w : modal_windows())
        if (w != this && w->Disables(self, since)) ++n;
    return n;
}

int ModalWindow::AppModalCount() {
    int n = 0;
    for (ModalWindow* w : modal_windows())
        if (w->modal_shown_ && w->IsAppModal()) ++n;
    return n;
}

MElementRef ModalWindow::NewestAppModal() {
    ModalWindow* newest = nullptr;
    for (ModalWindow* w : modal_windows())
        if (w->modal_shown_ && w->IsAppModal() &&
            (newest == nullptr || w->show_sequence_ > newest->show_sequence_))
            newest = w;
    return newest != nullptr ? newest->ModalSelf() : MElementRef();
}

void ModalWindow::ReevaluateAll() {
    MWinNotification changed(NotifyCode::Enable, true);
    NotifyChildWindows(MElementRef(), changed);
}

bool ModalWindow::EnabledFor(MNotification& n, bool active, bool build, bool* enabled) {
    if (n.Code() == NotifyCode::Enable) {
        *enabled = static_cast<MWinNotification&>(n).enabled && (build || (active && DisableCount() == 0));
        return true;
    }
    if (n.Code() == NotifyCode::Modal && !static_cast<MModalNotification&>(n).on) {
        *enabled = active && DisableCount() == 0;
        return true;
    }
    return false;
}

void ModalWindow::ModalGone() {
    const bool was_modal = modal_shown_ && IsModal();
    modal_shown_ = false;
    if (was_modal && MModel::Running()) {
        MModalNotification closed(false, AppModalCount());
        NotifyChildWindows(MElementRef(), closed);
    }
}

}  // namespace zvk::mw
