// The scroll bar gadget (SCROLL): a stand-alone horizontal or vertical
// scroll bar whose VALUE is a number in SCROLLRANGE, stepped by the small
// and big steps of SCROLLBY.  Its attributes with their defaults and
// codecs, and the mapping between the program's real numbers and the
// control's whole positions.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "mwapi/model/gadget.h"
#include "mwapi/values/scalars.h"

namespace zvk::mw {

// How a range and two steps map to a control's positions: the unit (the
// smaller step) is one position; the control runs from 0 to max_pos and
// pages by `page` positions.  Numbers are single precision, as the
// attributes keep them; positions are truncated toward zero.  A range
// with more positions than a control's int holds with a page to spare
// (kMaxScrollPos, 2^30) gets a coarser unit, so the whole range stays in
// reach.
struct ScrollMap {
    float min = 0;
    float unit = 0;
    int max_pos = 0;
    int page = 0;
    // The position of a value (held to the range first) and the value of
    // a position (held to 0..max_pos first).
    int PositionOf(float value, float max) const;
    float ValueAt(int pos) const;
};
inline constexpr int kMaxScrollPos = 1 << 30;
ScrollMap MapScroll(float min, float max, float small_step, float big_step);

class MeScrollBar : public MeTitledGadget {
  public:
    MeScrollBar(MElementRef self, MElementRef parent);

    bool SpecialGet(int id, std::string& out) override;
    bool SpecialSet(int id, std::string_view text, bool* ok) override;
    bool SpecialKill(int id) override;

    bool Vertical() const { return vertical_; }
    // The apply's part: an absent SCROLLBY becomes 1 and a fifth of the
    // range (a missing big step that fifth); true when the steps or the
    // range changed (or SCROLLBY was absent), so the control takes them.
    bool TakeSteps();
    ScrollMap Map() const;
    // VALUE applied (absent: the minimum): held to the range, snapped to
    // its position, and kept as that position's value; answers the
    // position.
    int SnapValue(const ScrollMap& map);
    float Value() const { return value_; }
    // The user moved the bar to a value: VALUE takes it (not applied back
    // to the control); answers whether it differs from the value before.
    bool TakeUserValue(float value);
    // CHANGED becomes 1 (the user moved it).
    void MarkUserChange();

  private:
    void StoreSteps();
    void StoreRange();
    void StoreValue(bool changed);

    bool vertical_ = false;
    bool steps_present_ = false;
    FactorPair steps_;
    FloatPair range_{0, 100};
    bool value_present_ = false;
    float value_ = 0;
};

std::unique_ptr<MEntity> MakeScrollBarEntity(MElementRef self, MElementRef parent);

}  // namespace zvk::mw
