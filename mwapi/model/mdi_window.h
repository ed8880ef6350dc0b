// The MDI frame (type ZMDI) and its document windows (type ZMDICHILD).
// A frame is a top-level window whose client area holds its children; a
// child names its frame in PARENT, shows only inside it and goes with it.
// The frame keeps which of its children is the active one (ZMDIACTIVE):
// the model decides it, the presentation shows it.
#pragma once
#include <cstdint>

#include "mwapi/model/collections.h"
#include "mwapi/model/command_table.h"
#include "mwapi/model/dde_links.h"
#include "mwapi/model/entity.h"
#include "mwapi/model/event_spec.h"
#include "mwapi/model/status_bar.h"

namespace zvk::mw {

// What the frame asks of its presentation: show that the active child
// changed to `now` (none: no child is active).  `before` is the
// presentation of the child that was active (null: none); it is still
// there when that child is being deleted (`deleting`), which happens
// with events held: the new child takes the focus after it has gone.
class MMdiFrameView {
  public:
    virtual ~MMdiFrameView() = default;
    virtual void ShowActiveChild(MPresentation* before, MElementRef now, bool deleting) = 0;
};

class MeMDI : public MEntity {
  public:
    MeMDI(MElementRef self, MElementRef parent);
    // Its children go first, then its members and its frame.
    ~MeMDI() override;
    bool ApplyChanges() override;
    bool SpecialData(int id, int* data) override;
    bool SpecialGet(int id, std::string& out) override;
    bool SpecialKill(int id) override;
    MEventList* EventListFor(int id) override;
    std::unique_ptr<MSsvnNode> SubNodeFor(int id) override;
    void RemoveChild(MElementRef child) override { collections_.RemoveChild(child); }
    void Notify(MNotification& n) override;
    MWindowCollections& Collections() { return collections_; }
    MEventList& Events() { return event_; }
    MStatusBarValue& StatusBar() { return status_bar_; }
    // The frame's commands and accelerators serve its children too.
    MCommandTable* GetCommandTable() override { return &commands_; }
    MAccelTable* GetAccelTable() override { return &accelerators_; }

    // The active child, none when no child is (or it has gone).
    MElementRef ActiveChild() const;
    // A child's ACTIVE or VISIBLE changed, or it was made: `can` says
    // whether it can be the active child now.  A child that can while
    // none is active becomes it; the active child that no longer can
    // hands the activation to the first sibling (in name order) that can,
    // or to none.
    void ActivateChild(MElementRef child, bool can);
    // A child was made: when it can be active it becomes the active one,
    // as a new document window does.
    void ChildMade(MElementRef child);
    // The user activated a child (a click, Ctrl+Tab): it becomes the
    // active one without asking the others.  The presentation shows it.
    void UserActivated(MElementRef child);
    // A child is being deleted (its presentation still stands): a sibling
    // takes the activation.
    void ChildGone(MElementRef child, MPresentation* view);
    // The frame's children that can be the active one, in name order.
    std::vector<MElementRef> Children(bool only_activatable) const;
    static bool CanBeActive(MElementRef child);

  private:
    void ChangeActive(MElementRef now, MPresentation* before, bool deleting);
    void Reactivate(MElementRef child, bool can, MPresentation* view, bool deleting);
    MEventList event_;
    MElementRef active_;
    MStatusBarValue status_bar_{table_};
    // Outlive the members, which give back their slots and accelerators
    // when they are deleted.
    MCommandTable commands_;
    MAccelTable accelerators_;
    MWindowCollections collections_;
    // The topic named by LINKTOPIC; it goes first, before the gadgets.
    std::unique_ptr<MDdeWindowTopic> dde_topic_;
};

class MeMDIChild : public MEntity {
  public:
    MeMDIChild(MElementRef self, MElementRef parent);
    ~MeMDIChild() override;
    bool ApplyChanges() override;
    bool SpecialData(int id, int* data) override;
    bool SpecialGet(int id, std::string& out) override;
    bool SpecialKill(int id) override;
    MEventList* EventListFor(int id) override;
    std::unique_ptr<MSsvnNode> SubNodeFor(int id) override { return collections_.SubNode(id); }
    // A gadget that goes leaves the extent a scrolling child follows.
    void RemoveChild(MElementRef child) override;
    void Notify(MNotification& n) override;
    MWindowCollections& Collections() { return collections_; }
    MEventList& Events() { return event_; }
    // The frame it stands in (none before its first apply).
    MeMDI* Frame();
    // A child's menus and tool bars command through its frame's table.
    MCommandTable* GetCommandTable() override;
    MAccelTable* GetAccelTable() override;

  private:
    bool CheckParent();
    void InheritDefaults();
    MEventList event_;
    MWindowCollections collections_;
    // The topic named by LINKTOPIC; it goes first, before the gadgets.
    std::unique_ptr<MDdeWindowTopic> dde_topic_;
};

std::unique_ptr<MEntity> MakeMdiFrameEntity(MElementRef self, MElementRef parent);
std::unique_ptr<MEntity> MakeMdiChildEntity(MElementRef self, MElementRef parent);

}  // namespace zvk::mw
