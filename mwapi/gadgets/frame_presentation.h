// The frame gadget on the window layer: the back end's group box with
// the caption (mnemonic marks taken out) in the title font, or, when its
// SIZE has a zero width or height, a separator line two pixels thick that
// reads back as zero thick and shows no caption.  It stands below the
// window's other gadgets and never takes the focus.
#pragma once
#include <memory>

#include "mwapi/gadgets/passive_gadget.h"
#include "platform/ui/peers.h"

namespace zvk::mw {

class MpGroupFrame : public MpPassiveGadget {
  public:
    enum Shape { kBox, kVertical, kHorizontal };

    explicit MpGroupFrame(MEntity& entity);
    ~MpGroupFrame() override;

    ui::ButtonPeer* Peer() { return peer_.get(); }

    bool Realize(bool create) override;
    bool QueryAttribute(int id, std::string& out) override;
    void SizeInUnits(const UnitValue& size) override;
    void FitToContent() override;

  protected:
    bool CreateWnd() override;
    ui::ControlPeer& Control() override { return *peer_; }

  private:
    void ShowCaption();

    std::unique_ptr<ui::ButtonPeer> peer_;
    Shape shape_ = kBox;
};

void RegisterGroupFrame();

}  // namespace zvk::mw
