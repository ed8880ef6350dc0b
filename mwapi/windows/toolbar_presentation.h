// A TOOLBAR element's presentation: the window layer's tool bar peer
// docked on one side of its window, its buttons (images from RESOURCE or
// the bar's own picture, styles, states, tooltips, accelerators) put into
// it under the command ids of the toolbar's slot in the window's command
// table, the commands of its buttons fired as SELECT and DESELECT, and the
// pointer on the bar fired as its own pointer events.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "mwapi/model/toolbar.h"
#include "mwapi/windows/presentation.h"
#include "platform/ui/peers.h"

namespace zvk::mw {

class MpToolbar : public MpWindow, public MToolbarView {
  public:
    explicit MpToolbar(MeToolbar& bar);
    ~MpToolbar() override;

    // Takes a slot in the window's command table and makes the bar; false
    // when the window has no slot left or the bar cannot be made.
    bool CreateWnd();
    bool Realize(bool full) override;
    bool QueryAttribute(int id, std::string& out) override;
    MEventList* Events() override { return &bar_.FiringEvents(); }

    // F1 at a point of the bar: true when a button is there (its HELP
    // fired when it has one).
    bool HelpHitTest(ui::Point client);
    void OnCommand(int n, MESpec* spec) override;
    bool UpdateCommandUI(int n, MCommandUI& ui) override;

    // For the window's layout: the side, and the thickness while shown
    // (0 hidden).
    MDockSideValue::Side Side() const { return bar_.Side().side; }
    int Thickness();
    ui::ToolBarPeer* Peer() { return peer_.get(); }
    int Slot() const { return slot_; }
    // The toolbar of a window whose bar is `bar` (null: none).
    static MpToolbar* OfBar(MElementRef window, ui::Hwnd bar);

  private:
    ui::LResult Proc(ui::Hwnd hwnd, std::uint32_t message, ui::WParam w, ui::LParam l);
    bool ApplyResource();
    void PutButtons();
    void LayOut();
    void FireButton(MToolbarButton& button, int event_id, MESpec* spec);
    std::uint32_t CommandOf(std::size_t index) const;

    MeToolbar& bar_;
    MElementRef window_;
    std::unique_ptr<ui::ToolBarPeer> peer_;
    ui::WindowProc peer_proc_;
    int slot_ = -1;
    // The RESOURCE bitmap, else the program's own bitmap of one picture.
    GraphicHold image_;
    // Whether image_ is the program's own bitmap (no RESOURCE shown).
    bool own_picture_ = true;
    // Holds the program's own bitmap in image_.
    void TakeOwnPicture();
};

// Registers the toolbar's entity maker and presentation.
void RegisterToolbarPresentations();

}  // namespace zvk::mw
