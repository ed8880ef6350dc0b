// The symbol gadget (SYMBOL): one icon, a message icon ("M,ERROR",
// "M,INFO", "M,QUEST", "M,WARN") or an icon file named by RESOURCE; no
// caption, no events, never the focus: the icon beside a message in a
// dialog M builds.
#pragma once
#include <memory>

#include "mwapi/model/gadget.h"

namespace zvk::mw {

class MeSymbol : public MeUntitledGadget {
  public:
    MeSymbol(MElementRef self, MElementRef parent);
    bool SpecialSet(int id, std::string_view text, bool* ok) override;
};

std::unique_ptr<MEntity> MakeSymbolEntity(MElementRef self, MElementRef parent);

}  // namespace zvk::mw
