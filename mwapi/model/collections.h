// A window's collections of elements: its gadgets (G), menus (M), timers
// (T) and toolbars (TB), each an element list in name order with a node
// through which M code walks, creates, reaches and deletes members; and
// the build-mode selection of its gadgets (ZVALUE), whose marks the
// gadgets keep (MEntity's selection operations).
#pragma once
#include <memory>
#include <string>

#include "mwapi/model/element.h"
#include "mwapi/model/ssvn_node.h"

namespace zvk::mw {

// The keyword of a collection and the element type its members have
// (-1 for G, whose members take the type their TYPE text names).
struct MCollectionKind {
    int keyword;
    int member_type;
};

// The level below G, M, T or TB: member names.  A new name is created as
// a member: a gadget needs its TYPE text as the value (52 without, 47 for
// a text that is no type); a menu, timer or toolbar takes no value (46
// with one).
class MSsvnCollectionNode : public MSsvnNameNode {
  public:
    MSsvnCollectionNode(MElementList* list, MElementRef owner, MCollectionKind kind)
        : MSsvnNameNode(list), owner_(owner), kind_(kind) {}
    MElementRef GetRef() override;
    int Create(const std::string_view* type_text, MElementRef* out) override;
    // A CUSTOM gadget whose control exists has a value: the control's
    // automation object ($DATA 11).
    int Data() override;
    com::Dispatch* GetObject() override;

  private:
    com::Dispatch* HostedControl();
    MElementRef owner_;
    MCollectionKind kind_;
};

// The build-mode selection over a window's gadget list.
class MGadgetSelection {
  public:
    explicit MGadgetSelection(MElementList* gadgets) : gadgets_(gadgets) {}
    // The number of selected gadgets (the value of ZVALUE).
    int Count() const;
    // 3 when any gadget is selected, else 1 ($DATA 11 or 1).
    int State() const { return Count() ? 3 : 1; }
    void DeselectAll();
    // The first primary gadget; the null reference when none.
    MElementRef GetCurrent() const;
    // Makes a gadget the primary selection; the one that was primary
    // stays selected.  Nothing changes when it is primary already.
    void MakePrimary(MElementRef gadget);
    // The node below ZVALUE: the selected gadgets by name.
    std::unique_ptr<MSsvnNode> GetNode();
    // The build-mode Tab (forward) and Shift+Tab: the primary selection
    // moves through the selected gadgets, or through all of them when at
    // most one is selected.  `dragging`: the mouse is captured, nothing
    // happens.
    void CycleSelection(bool forward, bool dragging);
    // Carried by the build-mode events; counts the cycling steps.
    static unsigned& OperationCounter();

  private:
    MElementList* gadgets_;
};

// The four collections and the selection of one window.
class MWindowCollections {
  public:
    explicit MWindowCollections(MElementRef owner) : owner_(owner), selection_(&gadgets_) {}
    // Deletes the timers, menus, gadgets and toolbars, in that order.
    ~MWindowCollections();
    MWindowCollections(const MWindowCollections&) = delete;
    MWindowCollections& operator=(const MWindowCollections&) = delete;

    MElementList& Gadgets() { return gadgets_; }
    MElementList& Menus() { return menus_; }
    MElementList& Timers() { return timers_; }
    MElementList& Toolbars() { return toolbars_; }
    MGadgetSelection& Selection() { return selection_; }

    // The window's attributes G, M, T, TB and ZVALUE: each answers false
    // for another id.
    bool Data(int id, int* data);
    bool Get(int id, std::string& out);
    bool Kill(int id);
    std::unique_ptr<MSsvnNode> SubNode(int id);
    // A member being deleted leaves its list; no menu keeps a menu that
    // goes as its submenu.
    void RemoveChild(MElementRef child);
    // Asks every member of a list to apply its changes now; false when
    // one of them failed.
    static bool Realize(MElementList& members);

  private:
    MElementList* ListOf(int id);
    void DeleteAll(MElementList& list);
    MElementRef owner_;
    MElementList gadgets_, menus_, timers_, toolbars_;
    MGadgetSelection selection_;
};

// The collections of a plain window, an MDI frame or an MDI child; null
// for any other element.
MWindowCollections* CollectionsOf(MElementRef window);

}  // namespace zvk::mw
