// The TOOLBAR element, ^$WINDOW(window,"TB",toolbar): a row of buttons
// docked to one side of its window, its buttons the CHOICE below it
// (^$WINDOW(window,"TB",toolbar,"CHOICE",button)), their commands coming
// back through the window's command table.  The bar itself shows through
// the presentation the windows above the model register (MToolbarView).
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "mwapi/model/command_table.h"
#include "mwapi/model/entity.h"
#include "mwapi/model/event_spec.h"
#include "mwapi/values/keyed_list.h"
#include "mwapi/values/keys.h"
#include "mwapi/values/toolbar_values.h"

namespace zvk::mw {

struct MToolbarButton {
    MToolbarButton();
    MValue key;           // the button's name
    std::string caption;  // stored and reported only: the bar shows images
    bool accel_present = false;
    std::string accel_text;
    KeyCode accel_key;
    bool accel_changed = false;
    bool active = true;
    bool aid_present = false;
    std::string aid;
    MEventList events;  // DESELECT, HELP, SELECT
    std::uint16_t image = 0;
    MButtonStyleValue style;
    std::uint16_t value = 0;
    bool tip_present = false;
    std::string tooltip;
    // The bar must be given the button again.
    bool changed = true;
};

class MToolbarButtonList {
  public:
    KeyedList<MToolbarButton>& Buttons() { return buttons_; }
    // Removes every button (KILL of CHOICE).
    void Clear();
    bool button_changed = false;
    bool structure_changed = false;
    bool TakeButtonChanged() {
        const bool was = button_changed;
        button_changed = false;
        return was;
    }
    bool TakeStructureChanged() {
        const bool was = structure_changed;
        structure_changed = false;
        return was;
    }

  private:
    KeyedList<MToolbarButton> buttons_;
};

// What the toolbar asks of its presentation.
class MToolbarView {
  public:
    virtual ~MToolbarView() = default;
    // Button n (index + 1) was pressed; `spec` fires instead of the
    // button's own specification when given.
    virtual void OnCommand(int n, MESpec* spec) = 0;
    virtual bool UpdateCommandUI(int n, MCommandUI& ui) = 0;
};

class MeToolbar : public MEntity, public MCommandOwner {
  public:
    MeToolbar(MElementRef self, MElementRef parent);
    ~MeToolbar() override;
    bool ApplyChanges() override;
    void Notify(MNotification& n) override;
    bool SpecialData(int id, int* data) override;
    bool SpecialGet(int id, std::string& out) override;
    bool SpecialSet(int id, std::string_view text, bool* ok) override;
    bool SpecialKill(int id) override;
    MEventList* EventListFor(int id) override;
    std::unique_ptr<MSsvnNode> SubNodeFor(int id) override;

    // The window's command table hands the bar its commands.
    void OnCommand(int n, MESpec* spec) override;
    bool UpdateCommandUI(int n, MCommandUI& ui) override;
    // Button n's ZTOOLTIP (empty without); false when n names no button.
    bool TooltipText(int n, std::string* out) override;

    MToolbarButtonList& ButtonList() { return buttons_; }
    MEventList& Events() { return event_; }
    // The list events fire through: the window's in build mode.
    MEventList& FiringEvents();
    // The sizes and side as they stand.
    MSizePairValue ButtonSize() const { return bsize_; }
    MSizePairValue ImageSize() const { return isize_; }
    MDockSideValue Side() const { return tbpos_; }
    bool bsize_changed = false;
    bool isize_changed = true;
    bool tbpos_changed = true;

  private:
    MToolbarView* View();
    MEventList event_;
    MToolbarButtonList buttons_;
    MSizePairValue bsize_;
    MSizePairValue isize_;
    MDockSideValue tbpos_;
    bool fire_through_window_ = false;
};

std::unique_ptr<MEntity> MakeToolbarEntity(MElementRef self, MElementRef parent);

}  // namespace zvk::mw
