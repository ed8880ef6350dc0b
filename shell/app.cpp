// The application object: start-up of the window side, the run and its
// end, the pump, the wake-ups and the waits.
#include "shell/app.h"

#include <cxxabi.h>

#include <chrono>
#include <cstdlib>
#include <typeinfo>

#include "automation/profile.h"
#include "base/errors.h"
#include "engine/job/jobs.h"
#include "engine/levels/levels.h"
#include "platform/settings.h"
#include "platform/ui/messages.h"
#include "platform/ui/ui.h"
#include "platform/ui_alert.h"
#include "shell/doc_template.h"
#include "shell/fonts/terminal_fonts.h"
#include "shell/main_frame.h"

namespace zvk {

namespace {

[[noreturn]] void raise_gui_break() { err_gui_break(0); }
[[noreturn]] void raise_interrupt() { err_raise(err::INRPT_6_0); }

bool is_input_message(std::uint32_t m) {
    return (m >= ui::WM_KEYFIRST && m <= ui::WM_KEYLAST) || (m >= ui::WM_MOUSEMOVE && m <= ui::WM_MBUTTONDBLCLK);
}

// Every template is a document class, a view class and a frame class; the
// frames of the first three come from the subsystems that draw such windows.
enum TemplateOrder { kAppWin = 0, kMdiChild = 1, kMTerm = 2 };

std::string type_name(const std::type_info& t) {
    int status = 0;
    char* d = abi::__cxa_demangle(t.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && d != nullptr ? d : t.name();
    std::free(d);
    return name;
}

}  // namespace

AppEngine app_engine_of_build() {
    AppEngine e;
    e.main = [](void* instance, void* main_window) { eng_main(instance, main_window); };
    e.exit_flush = eng_exit_flush;
    e.periodic = periodic_engine_call;
    e.gui_break = raise_gui_break;
    e.interrupt = raise_interrupt;
    return e;
}

CMApp::CMApp() = default;

// The window layer, when one is still attached, must outlive the object.
CMApp::~CMApp() { DetachWindowLayer(); }

CMApp& CMApp::Get() {
    // Made on first use and kept for the process's life: threads that wake
    // the engine may still call it while the program ends.
    static CMApp* app = [] {
        auto* a = new CMApp();
        a->SetEngine(app_engine_of_build());
        // The terminal fonts' scalable face and sizes are the program's
        // settings of the terminal section.
        set_terminal_font_settings_source([] {
            CMApp& self = CMApp::Get();
            return terminal_font_settings{self.GetRegistryDefault(kSettingTerminalFace),
                                          self.GetRegistryDefault(kSettingTerminalSizes)};
        });
        return a;
    }();
    return *app;
}

// ---- start-up, run and exit ---------------------------------------------------------

void CMApp::RegisterTemplates() {
    templates_.clear();
    auto plain = [] { return std::make_unique<CDocument>(); };
    templates_.push_back(
        std::make_unique<CDocTemplate>(CDocTemplate::Kind::app_window, "CAppWinDocTemplate", plain, "CAppWinView"));
    templates_.push_back(std::make_unique<CDocTemplate>(CDocTemplate::Kind::mdi_child, "CMDIChildDocTemplate",
                                                        plain, "CMDIChildView"));
    templates_.push_back(
        std::make_unique<CDocTemplate>(CDocTemplate::Kind::terminal, "CMTermDocTemplate", plain, "CMTermView"));
    templates_.push_back(std::make_unique<CDocTemplate>(
        CDocTemplate::Kind::main, "CSingleDocTemplate", [] { return std::make_unique<CMainDoc>(); }, "CMainView",
        [this] { return std::make_unique<CMainFrame>(*this); }));
}

bool CMApp::InitInstance(ui::Ui& ui, std::function<std::uint32_t(const ui::ChoiceDialog&)> ask) {
    ui_ = &ui;
    ui_thread_ = std::this_thread::get_id();
    waker_.store(&ui.backend());
    ask_ = std::move(ask);
    // The program's icon goes on every frame it shows.
    ui.backend().set_application_icon(app_icon());
    RegisterTemplates();
    // The main document's frame becomes the main window.
    if (templates_.back()->OpenNewDocument() == nullptr) {
        templates_.clear();
        waker_.store(nullptr);
        ui_ = nullptr;
        return false;
    }
    if (display_due_) MakePrincipalDisplay();
    return true;
}

bool CMApp::StartPrincipalDisplay(bool on_window_layer) {
    if (on_window_layer && ui_ == nullptr) {
        display_due_ = true;
        return true;
    }
    return MakePrincipalDisplay();
}

bool CMApp::MakePrincipalDisplay() {
    display_due_ = false;
    if (!hooks_.create_display) return false;
    std::string name;
    const int status = hooks_.create_display(name);
    SetPrincipalDisplay(status, name);
    return status == 0;
}

void CMApp::DetachWindowLayer() {
    waker_.store(nullptr);
    // The frames end their windows while the window layer is still here.
    templates_.clear();
    main_frame_ = nullptr;
    ui_ = nullptr;
    ask_ = {};
}

void CMApp::ClearHandlersForTest() {
    idle_work_.clear();
    pre_translate_.clear();
    external_wake_ = {};
}

ui::Hwnd CMApp::MainWindow() const { return main_frame_ != nullptr ? main_frame_->Window() : ui::kNoWindow; }

int CMApp::Run() {
    // What is queued already is served first; a quit among it means the
    // engine never starts.
    if (ui_ != nullptr && OnUiThread()) {
        const std::atomic<int> no_wait{0};
        if (!PumpMessages(no_wait)) {
            return ExitInstance();
        }
    }
    try {
        // The engine only needs to know that a main window exists: the main
        // frame itself is made on the thread that runs M code.
        if (engine_.main) engine_.main(nullptr, this);
    } catch (const CZVKExitException&) {
    } catch (const std::exception& e) {
        ReportUnhandled(type_name(typeid(e)));
    } catch (const MError& e) {
        ReportUnhandled(type_name(typeid(e)));
    }
    return ExitInstance();
}

// Any other exception that ends the run is reported, and the program ends
// with a failure's exit code rather than the 0 of a normal end.
void CMApp::ReportUnhandled(const std::string& name) {
    std::string text = "Unhandled Exception ( ";
    text += name;
    text += " ) terminating application.";
    ui_alert(text.c_str(), "Exception During Processing");
    if (exit_code_ == 0) exit_code_ = 1;
}

int CMApp::ExitInstance() {
    // The windows end with the run, while everything they use is still
    // there: left to the end of the process, they would go after the
    // statics their ends still use.
    if (hooks_.destroy_windows) hooks_.destroy_windows();
    if (engine_.exit_flush) engine_.exit_flush();
    return exit_code_;
}

void CMApp::ExitApp(int code) {
    EndApp(code);
    throw CZVKExitException{code};
}

void CMApp::EndApp(int code) {
    exit_code_ = code;
    exiting_.store(true);
    exit_flag_.store(true);
    if (ui_ != nullptr && OnUiThread() && MainWindow() != ui::kNoWindow) {
        ui_->post_message(MainWindow(), ui::WM_CLOSE, 0, 0);
        // The main frame's close handler ends the windows and the frame,
        // whose end posts the quit that ends this loop.  The job has ended:
        // nothing that a window procedure throws now can reach M code.
        ui::Msg m;
        for (;;) {
            const int r = ui_->get_message(m, ui::kNoWindow, 0, 0);
            if (r <= 0) break;
            try {
                Dispatch(m);
            } catch (...) {
            }
        }
        // The windows are gone: what the toolkit keeps for this thread goes
        // too, here, not at the process's exit on the main thread.
        if (ui_ != nullptr) ui_->backend().end_thread_use();
    }
}

ui::LResult CMApp::ProcessWndProcException(std::exception_ptr e, const ui::Msg& msg) {
    const ui::LResult result = msg.message == ui::WM_COMMAND ? 1 : 0;
    exit_flag_.store(true);
    try {
        std::rethrow_exception(e);
    } catch (const CZVKExitException&) {
        return result;
    } catch (const std::bad_alloc&) {
        ui_alert("Out of memory.", "zvk");
    } catch (const std::exception& x) {
        std::string text = msg.message == ui::WM_COMMAND && msg.lparam == 0 ? "Command failed: "
                                                                               : "Internal failure: ";
        text += x.what();
        ui_alert(text.c_str(), "zvk");
    } catch (...) {
        ui_alert("Internal failure.", "zvk");
    }
    if (engine_.gui_break) engine_.gui_break();
    return result;
}

// ---- pump ----------------------------------------------------------------------------

void CMApp::Dispatch(const ui::Msg& m) {
    if (m.message == ui::kIdleKickMessage) return;
    if (PreTranslateMessage(m)) return;
    ui_->translate_message(m);
    // The engine's own unwinding (M errors, the trap and call unwinds, the
    // exit exception) goes on through the window procedure to the job; a
    // failure of the program's own code is reported.
    try {
        ui_->dispatch_message(m);
    } catch (const std::exception&) {
        ProcessWndProcException(std::current_exception(), m);
    }
}

bool CMApp::PreTranslateMessage(const ui::Msg& m) {
    for (auto& f : pre_translate_)
        if (f(m)) return true;
    return false;
}

bool CMApp::OnIdle(int count) {
    if (count == 0)
        for (auto& work : idle_work_) work();
    return false;
}

void CMApp::PumpRound(const std::atomic<int>& wait, bool light) {
    if (exit_flag_.load()) throw CZVKExitException{exit_code_};
    if (ui_ == nullptr || !OnUiThread()) return;
    // What the toolkit has gathered meanwhile joins the queue.
    ui_->backend().wait(0);
    // The close request comes before everything else, so that a user can
    // stop a busy program.
    const ui::Hwnd main = MainWindow();
    ui::Msg m;
    if (!exiting_.load() && main != ui::kNoWindow && ui_->peek_message(m, main, ui::WM_CLOSE, ui::WM_CLOSE, ui::PM_REMOVE)) {
        current_ = m;
        Dispatch(m);
        if (exit_flag_.load()) throw CZVKExitException{exit_code_};
        return;
    }
    // Inside an event callback the engine's yield only repaints and runs
    // the periodic work: no further event, key or command reaches M code in
    // the middle of a command.
    if (light && hooks_.estart_active && hooks_.estart_active()) {
        if (ui_->peek_message(m, ui::kNoWindow, ui::WM_PAINT, ui::WM_PAINT, ui::PM_NOREMOVE)) ui_->update_window(m.hwnd);
        PeriodicEngineCall();
        return;
    }
    if (!PumpMessages(wait) && engine_.gui_break) engine_.gui_break();
}

bool CMApp::PumpMessages(const std::atomic<int>& wait) {
    ui::Msg m;
    if (wait.load() == 0 && !ui_->peek_message(m, ui::kNoWindow, 0, 0, ui::PM_NOREMOVE)) return true;
    for (;;) {
        int idle_count = 0;
        bool idle = true;
        while (idle && !ui_->peek_message(m, ui::kNoWindow, 0, 0, ui::PM_NOREMOVE)) {
            if (!OnIdle(idle_count++)) idle = false;
        }
        do {
            const int before = wait.load();
            if (!PumpOneMessage(wait)) return false;
            if (wait.load() != before) return true;
            // The engine runs again after every key or mouse message, so
            // that the M program sees input promptly.
            if (wait.load() == 0 && is_input_message(current_.message)) return true;
        } while (ui_->peek_message(m, ui::kNoWindow, 0, 0, ui::PM_NOREMOVE));
        if (wait.load() == 0) return true;
    }
}

bool CMApp::PumpOneMessage(const std::atomic<int>& wait) {
    ui::Msg& m = current_;
    if (wait.load() != 0) {
        const int r = ui_->get_message(m, ui::kNoWindow, 0, 0);
        if (r == 0) return false;
        if (r < 0) {
            // Nothing can ever come: the wait ends rather than hang.
            Wake();
            return true;
        }
    } else {
        if (!ui_->peek_message(m, ui::kNoWindow, 0, 0, ui::PM_REMOVE)) return true;
        if (m.message == ui::WM_QUIT) return false;
    }
    // The end of the desktop session is asked as a close of the program:
    // the running job ends.
    if (m.message == ui::WM_QUERYENDSESSION) return false;
    Dispatch(m);
    if (exit_flag_.load()) throw CZVKExitException{exit_code_};
    if (wait.load() != 0 && hooks_.dispatch_pending) hooks_.dispatch_pending();
    return true;
}

void CMApp::PeriodicEngineCall() {
    if (ui_ == nullptr) return;
    const std::uint32_t now = ui_->tick_count();
    if (std::uint32_t(now - last_periodic_) <= 1000) return;
    last_periodic_ = now;
    if (engine_.periodic) engine_.periodic();
}

// ---- wake and wait ----------------------------------------------------------------------

void CMApp::Wake() {
    wake_.wake();
    if (ui::Backend* b = waker_.load()) b->wake();
}

void CMApp::CheckExternalWake() {
    if (wake_.wait_flag() != 0 && external_wake_ && external_wake_()) Wake();
}

void CMApp::WakeFromIo() {
    timed_wait_.store(false);
    Wake();
}

void CMApp::WakeEventWait() {
    if (!(hooks_.estart_active && hooks_.estart_active())) {
        Wake();
        return;
    }
    transport_wait_.store(false);
}

int CMApp::WaitWithTimer(int seconds, volatile int* stop) {
    if (seconds <= 0) return 0;
    if (ui_ == nullptr || !OnUiThread()) return seconds;
    timed_wait_.store(true);
    int countdown = seconds;
    std::uintptr_t id = 0;
    id = ui_->set_timer(ui::kNoWindow, 0, 1000, [this, &countdown, &id](ui::Hwnd, std::uint32_t, std::uintptr_t, std::uint32_t) {
        Wake();
        if (countdown > 0) --countdown;
        if (countdown == 0 && id != 0) {
            ui_->kill_timer(ui::kNoWindow, id);
            id = 0;
        }
    });
    struct Done {
        CMApp& app;
        std::uintptr_t& id;
        ~Done() {
            if (id != 0 && app.ui_ != nullptr) app.ui_->kill_timer(ui::kNoWindow, id);
            app.timed_wait_.store(false);
        }
    } done{*this, id};
    if (id == 0) return countdown;
    while (timed_wait_.load() && countdown != 0 && !(stop != nullptr && *stop != 0)) PumpRound(BeginWait(), false);
    return countdown;
}

void CMApp::TransportWait(ui::Hwnd window, const std::function<bool(int)>& ready, int timeout_ms) {
    const bool estart = hooks_.estart_active && hooks_.estart_active();
    if (ui_ == nullptr || !OnUiThread()) {
        if (ready) ready(timeout_ms);
        return;
    }
    if (!estart && !ready) {
        PumpRound(BeginWait(), false);
        return;
    }
    // Both sides are looked at in short slices: the socket between two
    // looks at the window layer, the window layer between two looks at the
    // socket.
    constexpr int kSliceMs = 20;
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
    auto slice = [&] {
        if (timeout_ms < 0) return kSliceMs;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
        return left <= 0 ? 0 : left < kSliceMs ? int(left) : kSliceMs;
    };
    auto time_up = [&] { return timeout_ms >= 0 && clock::now() >= deadline; };
    const ui::Msg saved = current_;
    struct Restore {
        CMApp& app;
        const ui::Msg& saved;
        bool disarm;
        ~Restore() {
            app.current_ = saved;
            app.transport_wait_.store(false);
            if (disarm) app.wake_.end_wait();
        }
    } restore{*this, saved, !estart};
    transport_wait_.store(true);
    if (!estart) {
        // Outside an event callback: a wait like any other, which a
        // wake-up ends too.
        const std::atomic<int>& flag = BeginWait();
        const std::atomic<int> no_wait{0};
        while (flag.load() != 0 && transport_wait_.load()) {
            PumpRound(no_wait, false);
            if (ready(0) || time_up()) return;
            ui_->backend().wait(slice());
        }
        return;
    }
    const ui::Hwnd main = MainWindow();
    do {
        ui::Msg m;
        bool got = window != ui::kNoWindow && ui_->peek_message(m, window, 0, 0, ui::PM_REMOVE);
        if (!got && main != ui::kNoWindow) got = ui_->peek_message(m, main, ui::WM_CLOSE, ui::WM_CLOSE, ui::PM_REMOVE);
        if (got) {
            if (m.message == ui::WM_QUIT || m.message == ui::WM_QUERYENDSESSION) {
                transport_wait_.store(false);
                if (main != ui::kNoWindow) ui_->post_message(main, m.message, m.wparam, m.lparam);
                current_ = saved;
                if (engine_.interrupt) engine_.interrupt();
                return;
            }
            current_ = m;
            Dispatch(m);
            if (exit_flag_.load()) throw CZVKExitException{exit_code_};
            if (ready && ready(0)) return;
        } else if (ready) {
            // Nothing for the transport's window: the socket for a slice,
            // then what the toolkit gathered meanwhile.
            if (ready(slice())) return;
            ui_->backend().wait(0);
        } else {
            // Nothing for the transport yet: let the back end run a little.
            ui_->backend().wait(0);
        }
        if (time_up()) return;
    } while (transport_wait_.load());
}

// ---- the main frame, the templates and the close request ------------------------------

void CMApp::EnableMainFrameTimer(bool on) {
    if (main_frame_ != nullptr) main_frame_->EnableTimer(on);
}

CDocument* CMApp::CreateFrameOfKind(int kind, void* presentation) {
    const auto want = static_cast<CDocTemplate::Kind>(kind);
    for (auto& t : templates_)
        if (t->GetKind() == want) return t->CreateFrameFor(presentation);
    return nullptr;
}

CDocument* CMApp::CreateAppWinFrame(void* presentation) { return CreateFrameOfKind(kAppWin, presentation); }
CDocument* CMApp::CreateMDIChildFrame(void* presentation) { return CreateFrameOfKind(kMdiChild, presentation); }
CDocument* CMApp::CreateMTermFrame(void* presentation) { return CreateFrameOfKind(kMTerm, presentation); }

std::uint32_t CMApp::Ask(const ui::ChoiceDialog& dialog) { return ask_ ? ask_(dialog) : dialog.cancel_id; }

void CMApp::OnCloseRequest() {
    if (!exiting_.load()) {
        std::string title = profile_app_name();
        if (title.empty()) title = "zvk";
        const std::uint32_t choice = Ask(close_request_dialog(title));
        if (choice == kCloseResume || choice == ui::IDCANCEL) return;
        if (choice == kCloseInterrupt) {
            OnAppClose();
            return;
        }
    }
    if (!exit_flag_.load()) {
        // Close: the running job ends, and its halt comes back here.
        if (engine_.gui_break) engine_.gui_break();
        return;
    }
    if (hooks_.destroy_windows) hooks_.destroy_windows();
    if (ui_ != nullptr && main_frame_ != nullptr) ui_->destroy_window(main_frame_->Window());
}

void CMApp::OnAppClose() {
    if (hooks_.end_idle_estart && hooks_.end_idle_estart()) return;
    Wake();
    transport_wait_.store(false);
    timed_wait_.store(false);
    if (engine_.interrupt) engine_.interrupt();
}

// ---- focus and the pending action -------------------------------------------------------

void CMApp::SetFocusPair(std::uint32_t window, std::uint32_t gadget) {
    focus_window_ = window;
    focus_gadget_ = gadget;
    if (window != 0 && hooks_.focus_changed) hooks_.focus_changed(window, gadget);
}

bool CMApp::TakeForceFocusEvent() {
    const bool was = force_focus_events_;
    force_focus_events_ = false;
    return was;
}

void CMApp::SetPendingAction(std::uint32_t element, const ui::Msg* msg) {
    pending_element_ = element;
    if (msg != nullptr) {
        pending_msg_ = *msg;
        pending_flag_ = static_cast<std::uint8_t>(msg->wparam & 0xFF);
    } else {
        pending_flag_ = 0;
    }
}

void CMApp::ClearPendingAction() {
    pending_element_ = 0;
    pending_flag_ = 0;
}

}  // namespace zvk
