// The symbol gadget on the window layer: the back end's picture static
// showing the desktop's message icon or the icon file of RESOURCE (the
// program's icon when that cannot be read: MWAPI error 47); it is never
// larger than its icon and never takes the focus.
#pragma once
#include <memory>

#include "mwapi/gadgets/passive_gadget.h"
#include "mwapi/windows/graphic_cache.h"
#include "platform/ui/peers.h"

namespace zvk::mw {

class MpSymbol : public MpPassiveGadget {
  public:
    explicit MpSymbol(MEntity& entity);
    ~MpSymbol() override;

    ui::StaticPeer* Peer() { return peer_.get(); }

    bool Realize(bool create) override;
    void SetSize(ui::Size size) override;
    void FitToContent() override;

  protected:
    bool CreateWnd() override;
    ui::ControlPeer& Control() override { return *peer_; }

  private:
    std::unique_ptr<ui::StaticPeer> peer_;
    // The icon file's image, held from the graphic cache while shown.
    MGraphic* icon_ = nullptr;
    // The icon's size in pixels.
    ui::Size image_{kIconSize, kIconSize};
    static constexpr int kIconSize = 32;
};

void RegisterSymbol();

}  // namespace zvk::mw
