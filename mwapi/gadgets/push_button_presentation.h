// The push button gadget on the window layer: the back end's own push
// button (platform/ui/peers.h) with TITLE as its caption in the title
// font, its default-button look, a click that sets ZVALUE by ZSTYLE and
// fires SELECT or ZDESELECT after the focus came to it, and the
// character-unit margin of its size.  A button with an image (RESOURCE,
// placed by ZIMAGE) is the owner-drawn CMPushButton instead; the window
// changes when the image comes or goes.
#pragma once
#include <memory>

#include "mwapi/gadgets/button_press.h"
#include "mwapi/gadgets/gadget_presentation.h"
#include "mwapi/gadgets/push_button_window.h"
#include "mwapi/model/push_button.h"
#include "platform/ui/peers.h"

namespace zvk::mw {

class MpPushButton : public MpUntitledGadget {
  public:
    explicit MpPushButton(MEntity& entity);
    ~MpPushButton() override;

    MePushButton& Button() { return static_cast<MePushButton&>(Entity()); }
    ui::ButtonPeer* Peer() { return peer_.get(); }
    // The owner-drawn window of a button with an image (null without one).
    CMPushButton* Drawn() { return drawn_.get(); }
    const MGraphic* Image() const { return image_; }

    bool Realize(bool create) override;
    bool QueryAttribute(int id, std::string& out) override;
    void SizeInUnits(const UnitValue& size) override;
    void FitToContent() override;
    // A mnemonic, or Enter or Esc pressing the button: it clicks.
    void OnMnemonic(unsigned character) override;
    void ShowDefault(bool on) override;
    bool OnControlNotify(std::uint32_t code) override;
    void ClearPendingPointer() override;
    bool RedrawIfDirtyGadget(bool first) override;

    // The click: ZVALUE by ZSTYLE, then SELECT or ZDESELECT.
    void Click();

  protected:
    bool CreateWnd() override;
    bool OnControlMessage(std::uint32_t message, ui::WParam w, ui::LParam l, ui::LResult* result) override;

  private:
    // The margin a size in character units leaves around the caption.
    ui::Size CharMargin() const;
    bool InCharUnits();
    void ShowCheck();
    // RESOURCE into the cache; false (MWAPI error 47) when it names no
    // bitmap or icon that loads.
    bool TakeImage();
    // The owner-drawn window for an image, the back end's button without
    // one: the window is made anew where the old one stood.
    bool ChooseWindow();
    ImagePlacement Placement();

    std::unique_ptr<ui::ButtonPeer> peer_;
    std::unique_ptr<CMPushButton> drawn_;
    MGraphic* image_ = nullptr;
    // The press that takes the focus first, and a click held until the
    // focus came.
    ButtonPress press_;
};

// The entity maker and presentation factory of BUTTON.
void RegisterPushButton();

}  // namespace zvk::mw
