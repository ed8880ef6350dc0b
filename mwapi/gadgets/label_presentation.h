// The label gadget on the window layer: the back end's static text with
// the title (its mnemonic marks taken out) in the title font and the
// label's colours, a thin border when FRAMED was set as it was made; it
// never takes the focus and sizes itself to its one line of text.
#pragma once
#include <memory>

#include "mwapi/gadgets/passive_gadget.h"
#include "platform/ui/peers.h"

namespace zvk::mw {

class MpLabel : public MpPassiveGadget {
  public:
    explicit MpLabel(MEntity& entity);
    ~MpLabel() override;

    ui::StaticPeer* Peer() { return peer_.get(); }

    bool Realize(bool create) override;
    bool QueryAttribute(int id, std::string& out) override;
    void SizeInUnits(const UnitValue& size) override;
    void FitToContent() override;

  protected:
    bool CreateWnd() override;
    ui::ControlPeer& Control() override { return *peer_; }

  private:
    // The border's room a size in character units leaves out.
    ui::Size BorderRoom();

    std::unique_ptr<ui::StaticPeer> peer_;
    bool bordered_ = false;
};

void RegisterLabel();

}  // namespace zvk::mw
