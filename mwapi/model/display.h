// The display element, ^$DISPLAY(300): the screen, its colours and fonts,
// the clipboard, the keyboard focus, the pointer and the defaults that
// top-level windows inherit.
#pragma once
#include <cstdint>

#include "mwapi/model/entity.h"

namespace zvk::mw {

class MeDisplay : public MEntity {
  public:
    explicit MeDisplay(MElementRef self);
    bool ApplyChanges() override;
    bool SpecialData(int id, int* data) override;
    bool SpecialGet(int id, std::string& out) override;
    bool SpecialSet(int id, std::string_view text, bool* ok) override;
    // id -1: KILL of the display itself, which restores every default.
    bool SpecialKill(int id) override;
    // LINKSOURCE and LINKID: the lists of the data exchange.
    std::unique_ptr<MSsvnNode> SubNodeFor(int id) override;
    // The OEM-character mode that ZOEMDB sets.
    static bool OemMode();
};

// SPECTRUM: the number of colours of a screen depth, as a signed 32-bit
// number; depths of 31 bits and more report the largest such number.
std::int32_t DisplaySpectrum(int bits_per_pixel);

}  // namespace zvk::mw
