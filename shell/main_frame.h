// The main frame: a hidden window that owns the program's 100 ms timer,
// which scans the window model's timers, runs the engine's periodic work
// and bounds every wait; it receives the close requests of the system and
// asks the user what to do with the running M program; it shows popup
// menus on request.  Its document and view hold nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "platform/ui/choice_dialog.h"
#include "platform/ui/messages.h"
#include "shell/doc_template.h"

namespace zvk::ui {
class Ui;
class Menus;
}  // namespace zvk::ui

namespace zvk {

class CMApp;

// The main frame's own messages.
inline constexpr std::uint32_t WM_ZVK_STARTTIMER = ui::WM_USER + 1000;
inline constexpr std::uint32_t WM_ZVK_TRACKPOPUP = ui::WM_USER + 1004;
// The main frame's timer.
inline constexpr std::uintptr_t kMainTimerId = 99;
inline constexpr std::uint32_t kMainTimerMs = 100;
// The system command that closes a window.
inline constexpr ui::WParam SC_CLOSE = 0xF060;

// The close request dialog's buttons (Close is IDOK).
inline constexpr std::uint32_t kCloseResume = 107;
inline constexpr std::uint32_t kCloseInterrupt = 105;
// The dialog, titled with the application's name.
ui::ChoiceDialog close_request_dialog(const std::string& title);

class CMainDoc : public CDocument {};

class CMainFrame : public CFrame {
  public:
    explicit CMainFrame(CMApp& app) : app_(app) {}
    ~CMainFrame() override;
    bool LoadFrame(void* presentation, const CCreateContext& context) override;
    ui::Hwnd Window() const override { return hwnd_; }
    // The running timer's identifier, 0 when none runs.
    std::uintptr_t TimerId() const { return timer_; }
    void EnableTimer(bool on);

  private:
    ui::LResult Proc(ui::Hwnd hwnd, std::uint32_t message, ui::WParam w, ui::LParam l);

    CMApp& app_;
    ui::Hwnd hwnd_ = ui::kNoWindow;
    std::uintptr_t timer_ = 0;
};

// A request to show a popup menu at a screen point for an owner window,
// made on the heap by the menu code and deleted when it has been served.
// The window layer's menu table shows it (`menus`); a tracker set for
// tests stands in for the user.
struct CPopupRequest {
    std::uint32_t menu = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    ui::Hwnd owner = ui::kNoWindow;
    ui::Ui* ui = nullptr;        // the window layer the owner lives in
    ui::Menus* menus = nullptr;  // the menu table that holds `menu`

    CPopupRequest(std::uint32_t menu, std::int32_t x, std::int32_t y, ui::Hwnd owner, ui::Ui* ui,
                  ui::Menus* menus = nullptr);
    ~CPopupRequest();
    CPopupRequest(const CPopupRequest&) = delete;
    CPopupRequest& operator=(const CPopupRequest&) = delete;

    using Tracker = std::function<void(std::uint32_t menu, std::int32_t x, std::int32_t y, ui::Hwnd owner,
                                       int default_item)>;
    static void SetTracker(Tracker tracker);
    // Whether a pointer names a request made and not yet served (what a
    // WM_ZVK_TRACKPOPUP carries is looked up before it is used).
    static bool IsPending(const CPopupRequest* request);
    // Shows the menu (a default item other than -1, by position, made the
    // default for the time it is shown) when the owner is still a window,
    // and deletes the request in every case.
    void Track(int default_item);
    // Serves the request from the main frame's queue: posted to the main
    // window as WM_ZVK_TRACKPOPUP, or tracked at once when there is none.
    void Post(CMApp& app);
};

}  // namespace zvk
