// The frame gadget (FRAME): a group box with an optional caption, or a
// separator line when its SIZE has a zero width or height; it groups
// gadgets by the look only, has no events and never takes the focus; its
// caption's mnemonic hands the focus to the gadget NEXTG names.
#pragma once
#include <memory>

#include "mwapi/model/gadget.h"

namespace zvk::mw {

class MeGroupFrame : public MeTitledGadget {
  public:
    MeGroupFrame(MElementRef self, MElementRef parent);
    // A SIZE needs both its width and its height, not both zero (MWAPI
    // error 47 on SIZE; the size stays as it was).
    bool ApplyChanges() override;
    void Notify(MNotification& n) override;
};

std::unique_ptr<MEntity> MakeGroupFrameEntity(MElementRef self, MElementRef parent);

}  // namespace zvk::mw
