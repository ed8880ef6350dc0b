// The label gadget (LABEL): a static text, its TITLE, in the title font
// and the label's colours, with a thin border when FRAMED; no events, no
// focus of its own: its mnemonic hands the focus to the gadget NEXTG
// names, as a prompt before an input field does.
#pragma once
#include <memory>

#include "mwapi/model/gadget.h"

namespace zvk::mw {

class MeLabel : public MeTitledGadget {
  public:
    MeLabel(MElementRef self, MElementRef parent);
    // A mnemonic of the label is answered by the gadget NEXTG names, when
    // that one is shown and active; otherwise by nothing.
    void Notify(MNotification& n) override;
};

std::unique_ptr<MEntity> MakeLabelEntity(MElementRef self, MElementRef parent);

// The gadget a mnemonic of a label or frame passes the focus to: the one
// its NEXTG names, when shown and active; null otherwise.
MElementRef MnemonicTarget(MeGadget& prompt, unsigned character);

}  // namespace zvk::mw
