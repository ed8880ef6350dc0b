// A window's status bar as the window layer's status bar peer: made at
// the window's first apply after ZSTATUSBAR came into being, then its
// panes (with their STYLE), font, MESSAGE, side and visibility kept in
// line with the description; a TIME pane shows the clock, refreshed every
// 10 seconds from the model's timer list, and the key panes (CAPS, NUM,
// SCROLL, OVR) follow their keys as the keys come.  While a menu of the
// window is open the bar is in menu mode: it shows the message pane, with
// the help of the item the user is on, and its own panes come back when
// the menu closes.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mwapi/model/status_bar.h"
#include "mwapi/model/timers.h"
#include "platform/ui/peers.h"

namespace zvk::mw {

class MpWindow;

class MpStatusBar {
  public:
    MpStatusBar(MpWindow& window, MStatusBarValue& value);
    ~MpStatusBar();
    MpStatusBar(const MpStatusBar&) = delete;
    MpStatusBar& operator=(const MpStatusBar&) = delete;

    // The description lives on without the bar (ZSTATUSBAR killed, or the
    // bar could not be made): it is told the bar went.
    void Forget();
    // Applies what changed in the description; false when the bar could
    // not be made.  The caller lays the window's bars out afterwards.
    bool Update();
    // Where it docks and how thick it is (0 while hidden).
    bool AtTop() const { return top_; }
    int Thickness() const;
    ui::Hwnd Hwnd() const { return peer_ ? peer_->hwnd() : ui::kNoWindow; }
    ui::StatusBarPeer* Peer() { return peer_.get(); }
    // The message pane's text (menu help, the focused element's help):
    // the single pane's, or the MESSAGE pane's among the bar's own panes;
    // nothing while the bar shows MESSAGE.
    void SetMessageText(const std::string& text);
    // Menu mode: a menu of the window opens (WM_INITMENU) and closes.  A
    // shown bar with panes of its own shows the single message pane
    // meanwhile; leaving gives back the panes, their texts and widths, or
    // the message pane's text from before.
    void EnterMenuMode();
    void LeaveMenuMode();
    bool InMenuMode() const { return menu_mode_; }
    // The clock pane's text: the time of day without seconds.
    void UpdateTimePane();
    // The time text the clock pane shows now.
    static std::string TimeText();
    // A key message taken from the queue: when it is one of the keys the
    // key panes show, every bar's key panes are shown again.
    static bool OnKeyMessage(const ui::Msg& msg);

  private:
    class Clock : public MTimer {
      public:
        explicit Clock(MpStatusBar& bar) : MTimer(10000, true, false), bar_(bar) {}
        bool Fire(std::uint32_t now) override {
            bar_.UpdateTimePane();
            return Restart(now);
        }

      private:
        MpStatusBar& bar_;
    };
    bool Make();
    void ShowSinglePane(const std::string& text);
    void ShowPanes(bool forced);
    void UpdateIndicators();
    int MeasurePane(const MStatusPane& pane);
    int TextWidth(const std::string& text);
    void StartClock();
    void StopClock();

    MpWindow& window_;
    MStatusBarValue& value_;
    std::unique_ptr<ui::StatusBarPeer> peer_;
    ui::FontSpec font_;
    bool top_ = false;
    // Panes of its own shown (else the single message pane).
    bool panes_shown_ = false;
    std::vector<std::uint32_t> shown_ids_;
    Clock clock_{*this};
    bool menu_mode_ = false;
    // Menu mode put the message pane in place of the bar's own panes.
    bool message_added_ = false;
    std::string message_before_;  // the message pane's text at menu mode's start
    std::string message_text_;    // what a MESSAGE pane among the bar's own shows
};

}  // namespace zvk::mw
