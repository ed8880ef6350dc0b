// A window's status bar as its ZSTATUSBAR attribute describes it: the
// bar's own attributes (font, MESSAGE, SBPOS, STRETCH, UNITS, VISIBLE),
// its panes under FIELD with their TYPE, STYLE, WIDTH and text, and the
// three subscript levels M walks.  The window's presentation shows it.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mwapi/model/attr_table.h"
#include "mwapi/model/ssvn_node.h"
#include "mwapi/values/keyed_list.h"
#include "mwapi/values/units.h"

namespace zvk::mw {

struct MStatusPane {
    // The indicator a pane shows (its id on the bar); text panes are 0.
    enum : std::uint32_t {
        kText = 0,
        kCaps = 59137,
        kNum = 59138,
        kScroll = 59139,
        kOverwrite = 59140,
        kTime = 59142,
        kMessage = 59143,
    };
    // STYLE bits.
    enum : std::uint32_t { kNormal = 0, kNoBorders = 0x100, kPopOut = 0x200 };

    MValue key;  // the pane's name
    std::uint32_t type = kText;
    std::uint32_t style = kNormal;
    bool width_present = false;
    UnitValue width;      // WIDTH as set, in the bar's UNITS unless it names its own
    int width_px = -1;    // the width last computed (-1: never)
    std::string text;     // a text pane's value
    bool pane_changed = true;
    bool text_changed = true;
    bool stretch = false;  // it is the STRETCH pane
    bool is_new = true;
};

// TYPE keywords and their indicator ids.
bool ParsePaneType(std::string_view text, std::uint32_t* type);
const char* PaneTypeName(std::uint32_t type);

class MStatusBarValue {
  public:
    // `window` is the owning window's table: changes mark it changed, and
    // its UNITS give the bar's default.
    explicit MStatusBarValue(MAttrTbl& window);

    bool Present() const { return present_; }
    // The first SET below ZSTATUSBAR: present with every default.
    void MakePresent();
    // KILL of the window's ZSTATUSBAR: absent, without panes.
    void MakeAbsent();
    // The UNITS default: the window's UNITS, else PIXEL.
    void ResetUnits();
    // Marks the bar and its window changed.
    void Touch();

    MAttrTbl& Attrs() { return attrs_; }
    KeyedList<MStatusPane>& Panes() { return panes_; }
    bool PanesPresent() const { return panes_present_; }
    // The pane ids in order, or a single 0 when there are none.
    std::vector<std::uint32_t> GetIndicators() const;
    // Whether a pane's type or style, or the pane structure, changed since
    // last asked (each clears its mark).
    bool TakeAnyPaneChanged();
    bool TakeStructureChanged();
    bool TakeChanged();

    // Makes a pane (FIELD's Create): 0, or 47 when its indicator type is
    // taken already.
    int CreatePane(std::string_view name, const std::string_view* type_text);
    void DeletePane(std::size_t index);
    void DeleteAllPanes();

    // Whether the window has made its bar (SBPOS counts only before).
    bool created = false;
    // How the window's presentation writes a width in pixels in the bar's
    // UNITS; unset, the pixel count is written as it is.
    std::function<std::string(int pixels)> format_width;

    std::unique_ptr<MSsvnNode> GetNode();

  private:
    void MarkAllPanes();
    MAttrTbl& window_;
    MAttrTbl attrs_;
    KeyedList<MStatusPane> panes_;
    bool present_ = false;
    bool changed_ = false;
    bool panes_present_ = false;
    bool structure_changed_ = false;
};

}  // namespace zvk::mw
