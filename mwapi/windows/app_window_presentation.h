// The plain window's presentation: a top-level window of the window layer
// with the window's caption, colours, font, position, size, enabled state
// and visibility; its input becomes the window's events, and closing it
// fires CLOSE or deletes the element.  Modal windows disable the windows
// their MODAL names while they are shown.
#pragma once
#include <cstdint>

#include "mwapi/windows/presentation.h"

namespace zvk::mw {

class MeAppWin;

class MpAppWin : public MpWindow {
  public:
    explicit MpAppWin(MEntity& entity);
    ~MpAppWin() override;

    bool Realize(bool create) override;
    bool QueryAttribute(int id, std::string& out) override;
    MEventList* Events() override;
    // The enabled state worked out again (a window's enabled state
    // changed, or a modal window closed).
    void Notify(MNotification& n) override;
    ui::Size ReferenceSize() override { return GetSize(); }

    // The number of shown modal windows that disable this one.
    int DisableCount();
    // Re-evaluates the enabled state of every plain window.
    static void ReevaluateAll();
    // APPLICATION-modal windows shown now.
    static int AppModalCount();

  private:
    bool CreateWnd();
    ui::LResult Proc(ui::Hwnd hwnd, std::uint32_t message, ui::WParam w, ui::LParam l);
    void Paint();
    void OnClose();
    bool FireWindowEvent(int id);
    bool IsModal();
    bool IsAppModal();
    bool Disables(MpAppWin& other);
    ui::Colour Background();

    ui::Size last_client_{-1, -1};
    std::int32_t show_sequence_ = -1;
    bool shown_ = false;
};

// Registers the presentations of the plain window and the display.
void RegisterWindowPresentations();

}  // namespace zvk::mw
