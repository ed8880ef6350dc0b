// The GENERIC gadget: a drawing area whose picture M describes as the
// commands of its DRAW list (mwapi/model/draw_list.h), shown on the
// screen (DRAWTYPE "MDRAW") or written to a bitmap file at every redraw
// ("ZBITMAP," and the file name; the gadget itself is then never shown);
// it fires the pointer, key and focus events.
#pragma once
#include <memory>

#include "mwapi/model/draw_list.h"
#include "mwapi/model/gadget.h"
#include "mwapi/values/images.h"

namespace zvk::mw {

class MeGenericBox : public MeUntitledGadget {
  public:
    MeGenericBox(MElementRef self, MElementRef parent);

    MDrawList& Draw() { return draw_; }
    // DRAWTYPE as it was made.
    DrawType GetDrawType() const;

    bool SpecialData(int id, int* data) override;
    bool SpecialGet(int id, std::string& out) override;
    bool SpecialSet(int id, std::string_view text, bool* ok) override;
    bool SpecialKill(int id) override;
    std::unique_ptr<MSsvnNode> SubNodeFor(int id) override;

  private:
    MDrawList draw_;
};

std::unique_ptr<MEntity> MakeGenericBoxEntity(MElementRef self, MElementRef parent);

}  // namespace zvk::mw
