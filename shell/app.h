// The application object: the one object of the program that starts the
// window side, runs the engine and ends the run; it owns the state that the
// pump, the waits and the window model share (exit flags, the wait and
// early-wake flags, the focus pair, the document templates, the settings'
// defaults).  Its window side lives on the thread that runs M code: the
// window layer is attached there (InitInstance) the first time that thread
// pumps with a display; without one the pump and the waits stay the
// console's and only the exit road runs through here.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/choice_dialog.h"
#include "platform/ui/image.h"
#include "platform/ui/ui_types.h"
#include "platform/ui/wake_state.h"

namespace zvk {

namespace ui {
class Ui;
class Backend;
}  // namespace ui

class CDocTemplate;
class CDocument;
class CMainFrame;

// Thrown to end the engine's run normally; carries the exit code.  Only
// the application's run catches it.
struct CZVKExitException {
    int code;
};

// The engine as the application calls it.  The program's entries are the
// engine's own (app_engine_of_build); tests put in their own.
struct AppEngine {
    void (*main)(void* instance, void* main_window) = nullptr;  // runs the engine; ends by the exit exception
    void (*exit_flush)() = nullptr;  // writes back modified buffers, closes the journals
    void (*periodic)() = nullptr;    // network circuit poll and the journal's service
    void (*gui_break)() = nullptr;   // raises the error that ends the running job; does not return
    void (*interrupt)() = nullptr;   // raises the interrupt error in the job; does not return
};
AppEngine app_engine_of_build();

// What the application drives of the window model, which lies above it;
// the program fills these once (an empty one does nothing).
struct AppModelHooks {
    std::function<bool()> estart_active;     // an ESTART level is active
    std::function<void()> dispatch_pending;  // deliver queued window events (waiting engine only)
    std::function<void()> scan_timers;       // the model's timer list, every main-frame tick
    // A close request the user chose to pass on: an idle ESTART level is
    // marked to end (true); false when none could take it.
    std::function<bool()> end_idle_estart;
    std::function<void()> destroy_windows;   // every top-level window and the display, forced
    std::function<void(std::uint32_t window, std::uint32_t gadget)> focus_changed;
    // Creates the principal display element (applied at once); answers
    // the creation status (0 made) and gives the element's name.
    std::function<int(std::string& name)> create_display;
};

class CMApp {
  public:
    CMApp();
    ~CMApp();
    CMApp(const CMApp&) = delete;
    CMApp& operator=(const CMApp&) = delete;

    // The program's application object.
    static CMApp& Get();

    void SetEngine(const AppEngine& engine) { engine_ = engine; }
    AppModelHooks& Hooks() { return hooks_; }

    // ---- start-up, run and exit ----------------------------------------------
    // The window side, on the thread that will pump: registers the four
    // document templates and opens the main document, whose frame becomes
    // the main window.  `ask` shows the choice dialogs (the close request).
    // False when the main frame could not be made.
    bool InitInstance(ui::Ui& ui, std::function<std::uint32_t(const ui::ChoiceDialog&)> ask);
    // Forgets the window side (the window layer is going away).
    void DetachWindowLayer();
    bool HasWindowLayer() const { return ui_ != nullptr; }
    // Whether the calling thread is the one the window side lives on.
    bool OnUiThread() const { return ui_ != nullptr && std::this_thread::get_id() == ui_thread_; }
    ui::Ui* WindowLayer() { return ui_; }
    // Pumps what is queued, runs the engine until it asks to exit, then
    // ExitInstance; answers the exit code.
    int Run();
    int ExitInstance();
    // The normal end of the run: the exit code and flags, WM_CLOSE to the
    // main window and its message loop to the end (EndApp), then the exit
    // exception.  EndApp alone returns: the engine returns from its main
    // after it, and Run ends as it does on the exception.
    [[noreturn]] void ExitApp(int code);
    void EndApp(int code);
    bool ExitFlag() const { return exit_flag_.load(); }
    bool Exiting() const { return exiting_.load(); }
    int ExitCode() const { return exit_code_; }
    // An exception that escaped a window procedure: the exit flag is set and,
    // unless it is the exit exception, it is reported and the job halted.
    // Answers what the window procedure returns.
    ui::LResult ProcessWndProcException(std::exception_ptr e, const ui::Msg& msg);

    // ---- pump, wake and wait -----------------------------------------------
    // One pass for the engine; `wait` is the flag a wait watches (0: none).
    void PumpRound(const std::atomic<int>& wait, bool light);
    bool PumpMessages(const std::atomic<int>& wait);
    bool PumpOneMessage(const std::atomic<int>& wait);
    void PeriodicEngineCall();
    const std::atomic<int>& BeginWait() { return wake_.begin_wait(); }
    void Wake();  // any thread
    // A device thread's wake-up: also ends a timed wait.
    void WakeFromIo();
    void WakeEventWait();
    // Waits up to `seconds` whole seconds counted by a one-second timer;
    // ends early when the timed-wait flag drops or *stop becomes non-zero
    // (seen at the next wake-up).  Answers the seconds not waited.
    int WaitWithTimer(int seconds, volatile int* stop);
    // The network transport's wait.  Inside an event callback only
    // messages for `window` and the close request are served, so that no
    // event, key or timer reaches M code; outside one the pump runs as for
    // any wait.  It ends on WakeEventWait; with `ready` (asked whether what
    // the transport watches is ready, waiting up to the milliseconds it is
    // given) also when that answers true, when timeout_ms (negative: no
    // limit) has passed, or, outside an event callback, on a wake-up.
    void TransportWait(ui::Hwnd window, const std::function<bool(int)>& ready = {}, int timeout_ms = -1);
    const ui::WakeState& WakeStateForTest() const { return wake_; }
    bool TimedWaitFlag() const { return timed_wait_.load(); }
    bool TransportWaitFlag() const { return transport_wait_.load(); }
    // A check the wait runs at every main-frame tick, for wake-ups that came
    // another way (the platform's wake-up pipe): true ends the wait.
    void SetExternalWakeCheck(std::function<bool()> check) { external_wake_ = std::move(check); }
    void CheckExternalWake();
    // Work the pump does when the queue is empty, and a look at each
    // message before it is dispatched (true: taken, not dispatched).
    void AddIdleWork(std::function<void()> work) { idle_work_.push_back(std::move(work)); }
    // The idle work, run by a wait of the program's own before it sleeps.
    void RunIdleWork() {
        for (auto& work : idle_work_) work();
    }
    void AddPreTranslate(std::function<bool(const ui::Msg&)> f) { pre_translate_.push_back(std::move(f)); }
    // Hands a message taken from the queue to its window: the looks above,
    // translation, dispatch; a failure (std::exception) of a window
    // procedure goes through ProcessWndProcException, the engine's own
    // unwinding (M errors and the like) passes on.
    void DispatchMessage(const ui::Msg& m) { Dispatch(m); }
    // Whether a window layer is attached (any thread).
    bool WindowLayerAttached() const { return waker_.load() != nullptr; }
    void ClearHandlersForTest();

    // ---- the main frame and the templates ----------------------------------
    CMainFrame* MainFrame() { return main_frame_; }
    ui::Hwnd MainWindow() const;
    void SetMainFrame(CMainFrame* frame) { main_frame_ = frame; }
    void EnableMainFrameTimer(bool on);
    const std::vector<std::unique_ptr<CDocTemplate>>& Templates() const { return templates_; }
    // The frames of the visible windows, for a window element's presentation:
    // the document of the first template of that class, or null.
    CDocument* CreateAppWinFrame(void* presentation);
    CDocument* CreateMTermFrame(void* presentation);
    CDocument* CreateMDIChildFrame(void* presentation);
    // Asks the user through a choice dialog (scripted without a display).
    std::uint32_t Ask(const ui::ChoiceDialog& dialog);
    // The close request of the main frame: the dialog's choice carried out.
    void OnCloseRequest();
    // The user chose Interrupt: an idle ESTART level ends, else every wait
    // ends and the job gets the interrupt error.
    void OnAppClose();

    // ---- focus and pending action --------------------------------------------
    void SetFocusPair(std::uint32_t window, std::uint32_t gadget);
    std::uint32_t FocusWindow() const { return focus_window_; }
    std::uint32_t FocusGadget() const { return focus_gadget_; }
    void SetForceFocusEvents() { force_focus_events_ = true; }
    bool TakeForceFocusEvent();
    void SetPendingAction(std::uint32_t element, const ui::Msg* msg);
    void ClearPendingAction();
    std::uint32_t PendingActionElement() const { return pending_element_; }
    std::uint8_t PendingActionFlag() const { return pending_flag_; }
    const ui::Msg& PendingActionMessage() const { return pending_msg_; }

    // ---- settings --------------------------------------------------------------
    // The slots of the settings: the faces of the four font kinds, then
    // the terminal section's scalable face and its list of sizes.
    static constexpr int kSettingDefaultFace = 0, kSettingFixedFace = 1, kSettingSansFace = 2,
                         kSettingSerifFace = 3, kSettingTerminalFace = 4, kSettingTerminalSizes = 5;
    // The six settings of the fonts and the terminal face: built-in
    // defaults, overridden by the product's machine key, overridden by the
    // application profile; read once.  Slot out of range: the empty text.
    const std::string& GetRegistryDefault(int slot);
    void LoadRegistryDefaults();
    bool RegistryDefaultsLoaded() const { return defaults_loaded_; }
    void ForgetRegistryDefaultsForTest();
    // The application profile's names and values (the profile functions of
    // the system package keep them; these are the application's view).
    void SetAppName(const std::string& text);
    void SetRegistryKey(const std::string& text);
    void SetProfileName(const std::string& text);
    std::string GetProfileValue(std::int32_t root, const std::string& section, const std::string& entry,
                                const char* def);
    bool WriteProfileValue(std::int32_t root, const std::string& section, const char* entry, const char* value);

    // ---- the principal display -------------------------------------------------
    // Creates the principal display element once the database is open.
    // The window model lives on the thread that shows the windows: when
    // that thread's window layer is still to come (`on_window_layer`), the
    // element is made as the layer attaches (InitInstance).  True when it
    // was made, or is to be made there.
    bool StartPrincipalDisplay(bool on_window_layer);
    bool PrincipalDisplayDue() const { return display_due_; }
    int PrincipalDisplayStatus() const { return display_status_; }
    const std::string& PrincipalDisplayName() const { return display_name_; }
    void SetPrincipalDisplay(int status, const std::string& name) {
        display_status_ = status;
        display_name_ = name;
    }

  private:
    void ReportUnhandled(const std::string& name);
    bool OnIdle(int count);
    bool PreTranslateMessage(const ui::Msg& m);
    void Dispatch(const ui::Msg& m);
    void RegisterTemplates();
    CDocument* CreateFrameOfKind(int kind, void* presentation);

    AppEngine engine_;
    AppModelHooks hooks_;
    ui::Ui* ui_ = nullptr;
    std::atomic<ui::Backend*> waker_{nullptr};
    std::thread::id ui_thread_;
    std::function<std::uint32_t(const ui::ChoiceDialog&)> ask_;
    std::function<bool()> external_wake_;
    std::vector<std::function<void()>> idle_work_;
    std::vector<std::function<bool(const ui::Msg&)>> pre_translate_;

    // Exit.
    std::atomic<bool> exit_flag_{false};
    std::atomic<bool> exiting_{false};
    int exit_code_ = 0;

    // Wait and wake.
    ui::WakeState wake_;
    std::atomic<bool> timed_wait_{false};
    std::atomic<bool> transport_wait_{false};
    std::uint32_t last_periodic_ = 0;
    ui::Msg current_{};

    // Windows.
    std::vector<std::unique_ptr<CDocTemplate>> templates_;
    CMainFrame* main_frame_ = nullptr;

    // Focus and the pending action.
    std::uint32_t focus_window_ = 0;
    std::uint32_t focus_gadget_ = 0;
    bool force_focus_events_ = false;
    std::uint32_t pending_element_ = 0;
    std::uint8_t pending_flag_ = 0;
    ui::Msg pending_msg_{};

    // Settings.
    bool defaults_loaded_ = false;
    std::string defaults_[6];

    bool MakePrincipalDisplay();

    int display_status_ = -3;
    std::string display_name_;
    bool display_due_ = false;
};

// The program's icon (its own icon resource, decoded), shown on every
// frame; null when it cannot be read.
ui::SharedImage app_icon();

// Set when the regional settings changed; the date gadgets read and clear it.
extern std::atomic<int> DateFormatStale;

}  // namespace zvk
