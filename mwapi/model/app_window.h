// The plain window (type APPLICATION): its attributes with their defaults
// and the checks of its first apply.  Its frame and view are shown by the
// window presentation above the model.
#pragma once
#include <cstdint>

#include "mwapi/model/collections.h"
#include "mwapi/model/command_table.h"
#include "mwapi/model/dde_links.h"
#include "mwapi/model/entity.h"
#include "mwapi/model/event_spec.h"
#include "mwapi/model/status_bar.h"

namespace zvk::mw {

class MeAppWin : public MEntity {
  public:
    MeAppWin(MElementRef self, MElementRef parent);
    ~MeAppWin() override;
    bool ApplyChanges() override;
    bool SpecialData(int id, int* data) override;
    bool SpecialGet(int id, std::string& out) override;
    bool SpecialSet(int id, std::string_view text, bool* ok) override;
    bool SpecialKill(int id) override;
    MEventList* EventListFor(int id) override;
    std::unique_ptr<MSsvnNode> SubNodeFor(int id) override;
    void RemoveChild(MElementRef child) override { collections_.RemoveChild(child); }
    MWindowCollections& Collections() { return collections_; }
    MStatusBarValue& StatusBar() { return status_bar_; }
    MCommandTable* GetCommandTable() override { return &commands_; }
    MAccelTable* GetAccelTable() override { return &accelerators_; }
    bool IsActive() override;
    // Enabled state and modal changes reach the presentation and then the
    // child windows.
    void Notify(MNotification& n) override;
    // The list that events are looked up in: ZBEVENT in build mode.
    MEventList& ActiveEvents() { return build_mode_at_start_ ? zbevent_ : event_; }
    // The snap grid's switches under ZGRID, for build mode.
    static constexpr std::uint8_t kSnapPos = 1, kSnapSize = 2, kGridVisible = 4;
    std::uint8_t GridFlags() const { return grid_flags_; }

  private:
    bool InheritDefaults();
    // Code 12 to the window's timers and its child windows.
    void TellTimers(MNotification& n);
    // ZPSELECT applied: the named gadget becomes the primary selection;
    // absent, every gadget is deselected.
    bool ApplyPrimarySelection();
    MEventList event_;
    MEventList zbevent_;
    MStatusBarValue status_bar_{table_};
    // Outlive the members, which give back their slots and accelerators
    // when they are deleted.
    MCommandTable commands_;
    MAccelTable accelerators_;
    // Its members are deleted before the event lists and the presentation.
    MWindowCollections collections_;
    std::uint8_t grid_flags_ = kSnapPos | kSnapSize | kGridVisible;
    bool bldmode_admit_ = true;
    bool build_mode_at_start_ = false;
    // The topic named by LINKTOPIC, under which other programs reach the
    // window's text fields; it goes first, before the gadgets.
    std::unique_ptr<MDdeWindowTopic> dde_topic_;
};

}  // namespace zvk::mw
