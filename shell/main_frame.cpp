// The main frame's window procedure: its timer, the close request, the
// popup requests, activation and the regional settings.
#include "shell/main_frame.h"

#include <memory>
#include <set>

#include "platform/ui/menus.h"
#include "platform/ui/ui.h"
#include "platform/ui_alert.h"
#include "shell/app.h"

namespace zvk {

// Starts at 1, as though the regional settings had just changed; WM_WININICHANGE sets it again.
std::atomic<int> DateFormatStale{1};

ui::ChoiceDialog close_request_dialog(const std::string& title) {
    ui::ChoiceDialog d;
    d.title = title;
    d.icon = ui::ChoiceDialog::Icon::error;
    d.topmost = true;
    d.paragraphs = {
        "This application has been asked to close.",
        "Press Close to force the application to close immediately.",
        "Press Resume to ignore the close request and continue the application.",
        "Press Interrupt to notify the application that a close request has been received.  The effect of "
        "this is application-dependent.",
    };
    d.buttons = {{ui::IDOK, "&Close", true}, {kCloseResume, "&Resume", false}, {kCloseInterrupt, "&Interrupt", false}};
    // The cancel answer is not the identifier of any of the three buttons, so dismissing the
    // dialog can be told apart from choosing Close.
    d.cancel_id = ui::IDCANCEL;
    return d;
}

CMainFrame::~CMainFrame() {
    ui::Ui* ui = app_.WindowLayer();
    if (ui != nullptr && ui->is_window(hwnd_)) {
        // The procedure is removed first because it holds a pointer to this frame. Otherwise the
        // messages of the destruction would run Proc on an object that is being destroyed, and
        // WM_NCDESTROY would post a quit.
        ui->set_window_proc(hwnd_, {});
        ui->destroy_window(hwnd_);
    }
    // Another frame may have been registered since, and it must stay registered.
    if (app_.MainFrame() == this) app_.SetMainFrame(nullptr);
}

bool CMainFrame::LoadFrame(void*, const CCreateContext&) {
    ui::Ui* ui = app_.WindowLayer();
    if (ui == nullptr) return false;
    ui::CreateParams p;
    // A tool-window popup of no size, never shown: it exists for its timer
    // and its messages, not to be seen.
    p.style = ui::WS_POPUP | ui::WS_SYSMENU;
    p.ex_style = ui::WS_EX_TOOLWINDOW;
    p.class_style = ui::CS_VREDRAW | ui::CS_HREDRAW | ui::CS_DBLCLKS | ui::CS_NOCLOSE;
    p.rect = ui::Rect{0, 0, 0, 0};
    p.text = "zvk";
    // The procedure captures this frame, so the frame must outlive the window or detach from it as
    // the destructor does.
    p.proc = [this](ui::Hwnd h, std::uint32_t m, ui::WParam w, ui::LParam l) { return Proc(h, m, w, l); };
    hwnd_ = ui->create_window(p);
    return hwnd_ != ui::kNoWindow;
}

void CMainFrame::EnableTimer(bool on) {
    ui::Ui* ui = app_.WindowLayer();
    if (ui == nullptr || !ui->is_window(hwnd_)) return;
    if (on) {
        // A zero from set_timer means that no timer runs, and WM_ZVK_STARTTIMER tests for it after
        // this call.
        timer_ = ui->set_timer(hwnd_, kMainTimerId, kMainTimerMs);
    } else if (timer_ != 0) {
        ui->kill_timer(hwnd_, timer_);
        timer_ = 0;
    }
}

ui::LResult CMainFrame::Proc(ui::Hwnd hwnd, std::uint32_t message, ui::WParam w, ui::LParam l) {
    // The window layer is used without a check, so it must exist for as long as this window can
    // receive messages.
    ui::Ui& ui = *app_.WindowLayer();
    switch (message) {
    case ui::WM_CREATE:
        hwnd_ = hwnd;
        app_.SetMainFrame(this);
        // Posted rather than called, so the timer starts from the message loop after the window
        // has been created.
        ui.post_message(hwnd, WM_ZVK_STARTTIMER, 0, 0);
        return 0;
    case WM_ZVK_STARTTIMER:
        EnableTimer(true);
        if (timer_ == 0) {
            ui_alert("No timer available.", "zvk");
            // Without a timer the frame asks for its own closing along the usual path:
            // WM_SYSCOMMAND, then WM_CLOSE, then OnCloseRequest.
            ui.post_message(hwnd, ui::WM_SYSCOMMAND, SC_CLOSE, 0);
        }
        return 0;
    case ui::WM_TIMER:
        // A tick still queued after the timer was stopped finds `timer_` at 0 and goes to the
        // default handling, as do the ticks of other timers.
        if (timer_ != 0 && w == timer_) {
            if (app_.Hooks().scan_timers) app_.Hooks().scan_timers();
            app_.PeriodicEngineCall();
            // A wait also ends on a wake-up that came through the
            // platform's pipe (device threads, the transport).
            app_.CheckExternalWake();
            return 0;
        }
        return ui.def_window_proc(hwnd, message, w, l);
    case ui::WM_DESTROY:
        if (timer_ != 0) {
            ui.kill_timer(hwnd, timer_);
            timer_ = 0;
        }
        return 0;
    case ui::WM_NCDESTROY:
        // The main window's end ends the message loop.
        hwnd_ = ui::kNoWindow;
        // Only the registered main frame ends the loop; the end of a frame that has been replaced
        // leaves the program running.
        if (app_.MainFrame() == this) ui.post_quit_message(0);
        return 0;
    case ui::WM_QUERYOPEN: return 1;
    case ui::WM_ACTIVATEAPP:
        // A nonzero `w` means the application is being activated; losing activation changes
        // nothing here.
        if (w != 0) app_.SetForceFocusEvents();
        return 0;
    case ui::WM_WININICHANGE:
        DateFormatStale.store(1);
        return 0;
    case ui::WM_SYSCOMMAND:
        // The system uses the low four bits of the command for itself, so they are masked off:
        // 0xF063 still counts as SC_CLOSE.
        if ((w & 0xFFF0) == SC_CLOSE) {
            ui.send_message(hwnd, ui::WM_CLOSE, 0, 0);
            return 0;
        }
        return ui.def_window_proc(hwnd, message, w, l);
    case ui::WM_CLOSE:
        // The message does not reach the default handling, which would destroy the window. What
        // happens next is left to the application.
        app_.OnCloseRequest();
        return 0;
    case WM_ZVK_TRACKPOPUP: {
        // Only a request this program made and has not served yet.
        auto* request = reinterpret_cast<CPopupRequest*>(l);
        // The message carries a bare address whose request may have been deleted since, so it is
        // looked up before it is used. Track deletes the request, which must not be touched
        // afterwards.
        if (CPopupRequest::IsPending(request)) request->Track(-1);
        return 0;
    }
    default: return ui.def_window_proc(hwnd, message, w, l);
    }
}

namespace {

CPopupRequest::Tracker& tracker() {
    static CPopupRequest::Tracker t;
    return t;
}

std::set<const CPopupRequest*>& pending_requests() {
    static std::set<const CPopupRequest*> pending;
    return pending;
}

}  // namespace

CPopupRequest::CPopupRequest(std::uint32_t menu_, std::int32_t x_, std::int32_t y_, ui::Hwnd owner_,
                             ui::Ui* ui_, ui::Menus* menus_)
    : menu(menu_), x(x_), y(y_), owner(owner_), ui(ui_), menus(menus_) {
    // Membership lasts from construction to destruction, so a request still counts as pending
    // while its menu is being shown.
    pending_requests().insert(this);
}

CPopupRequest::~CPopupRequest() { pending_requests().erase(this); }

void CPopupRequest::SetTracker(Tracker t) { tracker() = std::move(t); }

bool CPopupRequest::IsPending(const CPopupRequest* request) {
    return request != nullptr && pending_requests().count(request) != 0;
}

// The request takes ownership of itself here, so it must have been made with new, and no caller
// may use it after this call.
void CPopupRequest::Track(int default_item) {
    // Deleted however the showing ends (a window procedure's M error
    // passes through here).
    std::unique_ptr<CPopupRequest> self(this);
    // The owner is checked now because its window may have gone between the posting and the
    // serving.
    if (ui == nullptr || owner == ui::kNoWindow || !ui->is_window(owner) || menu == 0) return;
    // An installed tracker is called before the menu table is looked at, so it also serves
    // requests whose `menus` is null.
    if (tracker()) {
        tracker()(menu, x, y, owner, default_item);
        return;
    }
    if (menus == nullptr || !menus->is_menu(menu)) return;
    const bool with_default =
        default_item != -1 && menus->set_default_item(menu, std::uint32_t(default_item), ui::MF_BYPOSITION);
    // The reset sits in a destructor so that it also runs when an exception leaves track_popup. It
    // acts only if a default was really set and the menu still exists, since the menu may be
    // destroyed while it is shown.
    struct ResetDefault {
        ui::Menus* menus;
        ui::Hmenu menu;
        bool armed;
        ~ResetDefault() {
            if (armed && menus->is_menu(menu))
                menus->set_default_item(menu, ui::kNoMenuItem, ui::MF_BYCOMMAND);
        }
    } reset{menus, menu, with_default};
    menus->track_popup(menu, ui::TPM_RIGHTBUTTON, ui::Point{x, y}, owner);
}

// Once posted, the request belongs to the message and is deleted by the Track call that serves it.
// If there is no main window or the posting fails, Track runs here instead, so either way the
// caller must let go of the pointer.
void CPopupRequest::Post(CMApp& app) {
    ui::Ui* layer = app.WindowLayer();
    const ui::Hwnd main = app.MainWindow();
    if (layer != nullptr && main != ui::kNoWindow &&
        layer->post_message(main, WM_ZVK_TRACKPOPUP, 0, reinterpret_cast<ui::LParam>(this)))
        return;
    Track(-1);
}

}  // namespace zvk
