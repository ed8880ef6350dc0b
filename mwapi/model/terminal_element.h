// The terminal windows as elements: MTERM and ZMTERM under ^$WINDOW.  A
// terminal device (31-37) finds or makes its window's element when it
// opens, binds itself to it and lets go when it closes; M code can make,
// read and change the element like any window.  ZMTERM is MTERM with an
// icon, a minimised state and its title, and the choice of a close box.
// The frame that shows the terminal is the presentation's, above the
// model.
#pragma once
#include <cstdint>
#include <string>

#include "mwapi/model/entity.h"

namespace zvk::mw {

class MeMTermBase : public MEntity {
  public:
    // The terminal state word.
    static constexpr std::uint16_t kExistedBefore = 1;  // stays when its device closes
    static constexpr std::uint16_t kBound = 2;          // a device opened it
    static constexpr std::uint16_t kAttached = 4;       // its frame shows the device's screen

    bool ApplyChanges() override;
    bool SpecialGet(int id, std::string& out) override;
    bool SpecialSet(int id, std::string_view text, bool* ok) override;
    bool SpecialKill(int id) override;
    bool OpenAsDevice() const override { return (state_ & kBound) != 0; }
    // A modal window came or went: the presentation works out whether the
    // window is enabled.
    void Notify(MNotification& n) override;

    // A device opens the window: false when one has it already.  created:
    // the device made the element now (it goes again with the device).
    bool Bind(bool created);
    // The device let go: the state is cleared; answers whether the
    // element is to stay (it existed before the device opened it).
    bool Unbind();
    std::uint16_t State() const { return state_; }
    void SetAttached(bool on) { state_ = std::uint16_t(on ? state_ | kAttached : state_ & ~kAttached); }
    // The device's geometry and title, in character cells: stored as POS,
    // SIZE, ZSCROLLAREA (not while a frame shows the screen) or TITLE and
    // applied at once.
    void SetPos(int row, int column);
    void SetSize(int rows, int columns);
    void SetScrollArea(int rows, int columns);
    void SetTitle(const std::string& text);
    // Whether M code gave ZVTAREA itself (else a size the device gives
    // before its window shows is the size of the screen).
    bool ScreenGiven() const { return screen_given_; }

    // The entity of a terminal element, or null.
    static MeMTermBase* FromRef(MElementRef ref);

  protected:
    MeMTermBase(MElementRef self, MElementRef parent, const MAttrRule* rules, int count, int type);

  private:
    bool Apply();
    std::uint16_t state_ = 0;
    bool screen_given_ = false;
};

class MeMTerm : public MeMTermBase {
  public:
    MeMTerm(MElementRef self, MElementRef parent);
};

class MeZMTerm : public MeMTermBase {
  public:
    MeZMTerm(MElementRef self, MElementRef parent);
};

// The entity factory's maker of both types.
std::unique_ptr<MEntity> MakeTerminalEntity(int type, MElementRef self, MElementRef parent);

}  // namespace zvk::mw
