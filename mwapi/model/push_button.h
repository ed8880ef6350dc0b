// The push button gadget (BUTTON): its attributes with their defaults and
// codecs (ZSTYLE PUSH, RADIO or CHECK with its checked state in ZVALUE,
// the image of RESOURCE placed by ZIMAGE), its events (FOCUS, HELP,
// SELECT, UNFOCUS, ZDESELECT), what a click does to ZVALUE and which event
// it fires, and its part as a window's default or cancel button.
#pragma once
#include <memory>

#include "mwapi/model/gadget.h"

namespace zvk::mw {

class MePushButton : public MeTitledGadget {
  public:
    enum Style : int { kPush = 0, kRadio = 1, kCheck = 2 };

    MePushButton(MElementRef self, MElementRef parent);

    bool SpecialSet(int id, std::string_view text, bool* ok) override;
    bool CanBeDefault() override { return true; }
    // Enter on the window's default button, Esc on its cancel button: the
    // button is clicked when it is visible and active.
    bool CanPressAsButton() override;
    void SetDefault(bool on) override;
    bool IsDefault() const { return default_; }

    // ZSTYLE as a code.
    int ButtonStyle() const;
    // A click: RADIO sets ZVALUE (a second click does nothing), CHECK
    // flips it; ZVALUE changes before the event is queued and is not sent
    // back to the control.  The SELECT (or, for a CHECK going off,
    // ZDESELECT) specification to fire, or null when none may fire.
    MESpec* OnClick();

  private:
    bool default_ = false;
};

std::unique_ptr<MEntity> MakePushButtonEntity(MElementRef self, MElementRef parent);

}  // namespace zvk::mw
