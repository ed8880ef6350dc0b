// Notifications: what one entity asks of or announces to another (its
// parent, its children, the windows that present it).  A notification is
// built on the sender's stack, handed to one element or to every element
// of a list, and read back by the sender when it carries a result; it is
// delivered at once and never queued.  An entity ignores every code it
// does not handle.
#pragma once
#include <cstdint>
#include <vector>

#include "mwapi/model/element.h"

namespace zvk::mw {

enum class NotifyCode : std::int32_t {
    Realize = 1,        // apply the changes now (MRealizeNotification)
    ShowChanged = 2,    // a window's show state changed (to its gadgets)
    Submenu = 4,        // a menu is going away (MSubmenuNotification)
    Enable = 5,         // a window's enabled state changed (MWinNotification)
    Enclose = 6,        // the extent of a window's gadgets (MEncloseNotification)
    Mnemonic = 7,       // which gadget a mnemonic character names (MMnemonicNotification)
    Move = 8,           // the window's frame moved (MMoveNotification)
    Modal = 9,          // a modal window opened or closed (MModalNotification)
    Visible = 10,       // visibility of child windows (MVisibleNotification)
    Activate = 11,      // activation changed (MWinNotification)
    Timers = 12,        // each timer decides again whether it runs
    Brushes = 13,       // presentations acquire their brushes again
    Palette = 14,       // palette realization (MPaletteNotification)
    PaletteReset = 15,  // GENERIC boxes reset their palette state
    BuildMove = 16,     // build mode moved a gadget's frame (MBldMoveNotification)
    QueryActivate = 17, // activation query between MDI children (MQueryActivate)
};

class MNotification {
  public:
    explicit MNotification(NotifyCode code) : code_(code) {}
    virtual ~MNotification() = default;
    NotifyCode Code() const { return code_; }

  private:
    NotifyCode code_;
};

// Asks each receiver to apply its changes now; a receiver whose apply
// failed sets the result to 1.
struct MRealizeNotification : MNotification {
    MRealizeNotification() : MNotification(NotifyCode::Realize) {}
    std::int32_t result = 0;
};

// The menu that is going away: no menu may keep it as a submenu.
struct MSubmenuNotification : MNotification {
    explicit MSubmenuNotification(MElementRef m) : MNotification(NotifyCode::Submenu), menu(m) {}
    MElementRef menu;
};

// Enabled state (code 5) or activation (code 11): each window receiving it
// works out its own state and passes it on to its child windows.
struct MWinNotification : MNotification {
    MWinNotification(NotifyCode code, bool on) : MNotification(code), enabled(on) {}
    bool enabled;
};

// Each visible, realized gadget adds its rectangle to the union.
struct MEncloseNotification : MNotification {
    MEncloseNotification() : MNotification(NotifyCode::Enclose) {}
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool empty = true;
    void Add(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b);
};

// The gadget whose mnemonic is the character writes its reference.
struct MMnemonicNotification : MNotification {
    explicit MMnemonicNotification(std::uint32_t ch) : MNotification(NotifyCode::Mnemonic), character(ch) {}
    std::uint32_t character;
    MElementRef match;
};

struct MMoveNotification : MNotification {
    MMoveNotification(std::int32_t a, std::int32_t b) : MNotification(NotifyCode::Move), x(a), y(b) {}
    std::int32_t x, y;
};

// A modal window opened (on) or closed (off) at a level.
struct MModalNotification : MNotification {
    MModalNotification(bool o, std::int32_t l) : MNotification(NotifyCode::Modal), on(o), level(l) {}
    bool on;
    std::int32_t level;
};

struct MVisibleNotification : MNotification {
    explicit MVisibleNotification(std::int32_t* r) : MNotification(NotifyCode::Visible), result(r) {}
    std::int32_t* result;
};

struct MPaletteNotification : MNotification {
    MPaletteNotification(std::int32_t* r, bool bg) : MNotification(NotifyCode::Palette), result(r), background(bg) {}
    std::int32_t* result;
    bool background;
};

// Each selected, movable gadget adds the windows that follow the move
// (its build frame, control and title windows).
struct MBldMoveNotification : MNotification {
    MBldMoveNotification() : MNotification(NotifyCode::BuildMove) {}
    std::vector<std::uint32_t> move_list;
};

struct MQueryActivate : MNotification {
    explicit MQueryActivate(std::int32_t v) : MNotification(NotifyCode::QueryActivate), value(v) {}
    std::int32_t value;
};

// Hands a notification to one element; nothing for an invalid reference.
void Notify(MElementRef to, MNotification& n);
// Hands it to every element of a list, in list order, skipping invalid
// references; a receiver may delete elements of the list meanwhile.
void NotifyAll(const MElementList& list, MNotification& n);
// Hands it to the windows whose parent is `parent` (the null reference:
// the windows that have no parent window), in name order.
void NotifyChildWindows(MElementRef parent, MNotification& n);

}  // namespace zvk::mw
