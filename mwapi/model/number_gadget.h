// The number gadget (ZNUM): a one-line field for a number with an up and
// a down arrow.  Its attributes with their defaults and codecs (SCROLLBY
// the step, whose written decimals are the decimals the field shows;
// SCROLLRANGE the bounds; VALUE the number), and the steps and clamping
// the user's keys, arrows and leaving make.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "mwapi/model/gadget.h"
#include "mwapi/values/scalars.h"

namespace zvk::mw {

class MeZNum : public MeTitledGadget {
  public:
    MeZNum(MElementRef self, MElementRef parent);

    bool SpecialGet(int id, std::string& out) override;
    bool SpecialSet(int id, std::string_view text, bool* ok) override;
    bool SpecialKill(int id) override;

    float Value() const { return value_; }
    float Step() const { return step_; }
    int Decimals() const { return decimals_; }
    float Low() const { return range_.first; }
    float High() const { return range_.second; }
    // A number held to SCROLLRANGE.
    float Clamp(float v) const;
    // The text the field shows for a number: the step's decimals.
    std::string Shown(float v) const;

    // The apply's part: an absent SCROLLBY becomes the step 1.
    void TakeStepDefault();
    // VALUE or SCROLLRANGE changed since the last apply (both marks are
    // taken); VALUE is then held to the range (not applied again).
    bool TakeValueChange();

    // The user's number (typed, stepped or clamped): VALUE takes it
    // without being applied back, and CHANGED becomes 1.
    void TakeUserValue(float v);
    void MarkUserChange();
    // The target of `count` steps up or down from `current`, held to the
    // range.
    float Stepped(float current, bool up, int count) const;

  private:
    void StoreValue(bool changed);

    float step_ = 1;
    int decimals_ = 0;
    bool step_present_ = false;
    FloatPair range_{0, 100};
    float value_ = 0;
};

// The number a field's text starts with (an optional sign, digits, a point
// and digits); what follows is ignored, and a text that does not start
// with a number gives 0.
float LeadingNumber(std::string_view text);

std::unique_ptr<MEntity> MakeZNumEntity(MElementRef self, MElementRef parent);

}  // namespace zvk::mw
