// Entities: the model side of an element, owning its attribute table and
// (once realized) its presentation.  The entity factory is the one place
// where elements come into existence.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "mwapi/model/attr_table.h"
#include "mwapi/model/element.h"
#include "mwapi/model/ssvn_node.h"

namespace zvk::mw {

class MAccelTable;
class MCommandTable;
class MEventList;
class MNotification;

// What a presentation (the side that shows an element) offers the model;
// each element type's presentation derives from it.
class MPresentation {
  public:
    virtual ~MPresentation() = default;
    // Applies the changed attributes; create is set the first time.
    // False after recording an MWAPI error.
    virtual bool Realize(bool create) = 0;
    // A live value (POS, SIZE, SIZEWIN ...) as the element's units write
    // it; false when the stored value answers.
    virtual bool QueryAttribute(int id, std::string& out) {
        (void)id;
        (void)out;
        return false;
    }
    // The window of the window layer that shows the element (0: none),
    // and, for a gadget drawn with a separate title window, that window.
    virtual std::uint32_t GetWnd() const { return 0; }
    virtual std::uint32_t GetTitleWnd() const { return 0; }
    // A gadget's window was placed behind `window` in the z-order: its own
    // child windows follow it.
    virtual void OnPlacedBehind(std::uint32_t window) { (void)window; }
    // The client window of an MDI frame that holds its children (0: none).
    virtual std::uint32_t GetMdiClient() const { return 0; }
    // A notification its entity passes on; ignored unless handled.
    virtual void Notify(MNotification& n) { (void)n; }
    // One of the window's gadgets was made, moved, sized, shown, hidden or
    // deleted: a window that scrolls its gadgets takes their extent again.
    virtual void GadgetsChanged() {}
    // A SET (KILL: no text) of an attribute whose value lives on the
    // screen rather than in the table (the display's focus and clipboard):
    // -1 when the model keeps the value itself, 0 when done, else refused
    // (after recording any MWAPI error other than the SET's own 47).
    virtual int ApplyLive(int id, const std::string_view* text) {
        (void)id;
        (void)text;
        return -1;
    }
};

class MEntity;
// Makes the presentation of an element when it is first applied; null
// when none can be made.  The windows above the model register one per
// element type; a type without one is applied without a presentation.
using MPresentationFactory = std::unique_ptr<MPresentation> (*)(MEntity& entity);
void SetPresentationFactory(int type, MPresentationFactory factory);
MPresentationFactory GetPresentationFactory(int type);

class MEntity {
  public:
    MEntity(MElementRef self, MElementRef parent, const MAttrRule* rules, int count, int type);
    virtual ~MEntity();
    MEntity(const MEntity&) = delete;
    MEntity& operator=(const MEntity&) = delete;

    MAttrTbl& Table() { return table_; }
    MElementRef Self() const { return table_.self; }
    bool Realized() const { return realized_; }
    MPresentation* Presentation() { return presentation_.get(); }
    // The element's presentation from its type's factory (first apply);
    // false when the factory made none.
    bool MakePresentation();
    // Gives the element the presentation that shows it.
    void AttachPresentation(std::unique_ptr<MPresentation> p) { presentation_ = std::move(p); }

    // The attribute node of this element.
    virtual std::unique_ptr<MSsvnNode> GetNode();
    // Applies the changes of the last command; false after recording an
    // MWAPI error.
    virtual bool ApplyChanges() = 0;
    virtual bool IsActive();
    // A notification from the element's parent, a child or a window that
    // presents it (mwapi/model/notification.h); the base ignores them all.
    virtual void Notify(MNotification& n) { (void)n; }
    // A window removes a child element that is being deleted.
    virtual void RemoveChild(MElementRef child) { (void)child; }
    // The command table and accelerator list of a window that holds menus
    // and tool bars (mwapi/model/command_table.h); null for other elements.
    virtual MCommandTable* GetCommandTable() { return nullptr; }
    virtual MAccelTable* GetAccelTable() { return nullptr; }
    // A terminal window that a device has open: KILL leaves it (MWAPI
    // error 51).
    virtual bool OpenAsDevice() const { return false; }
    // Whether the element can be a window's default or cancel button (a
    // push button).
    virtual bool CanBeDefault() { return false; }
    // Whether Enter (default) or Esc (cancel) may press the element now:
    // a button that is active and shown.
    virtual bool CanPressAsButton() { return false; }

    // Attribute behaviour beyond the rules: each answers false when the
    // rules decide.
    virtual bool SpecialData(int id, int* data) {
        (void)id;
        (void)data;
        return false;
    }
    virtual bool SpecialGet(int id, std::string& out) {
        (void)id;
        (void)out;
        return false;
    }
    // *ok receives whether the text was accepted.
    virtual bool SpecialSet(int id, std::string_view text, bool* ok) {
        (void)id;
        (void)text;
        (void)ok;
        return false;
    }
    virtual bool SpecialKill(int id) {
        (void)id;
        return false;
    }
    virtual MEventList* EventListFor(int id) {
        (void)id;
        return nullptr;
    }
    // The level below an attribute that has one of its own (a window's
    // collections); null for the others.
    virtual std::unique_ptr<MSsvnNode> SubNodeFor(int id) {
        (void)id;
        return nullptr;
    }

    // The build-mode selection marks of a gadget (kSelectedBit,
    // kPrimaryBit); other elements are never selected.
    static constexpr int kSelectedBit = 0x20;
    static constexpr int kPrimaryBit = 0x40;
    virtual int SelectionBits() const { return 0; }
    virtual void MarkSelected() {}
    virtual void MarkPrimary() {}
    virtual void ClearSelected() {}

    // Records an MWAPI error on one attribute of this element.
    void SetAttrError(int id, int code);

  protected:
    // The value the presentation shows now (QueryAttribute); false, so
    // the stored value answers, while there is no presentation or a SET
    // of the attribute waits for the end of the running command: a
    // command of several arguments applies them at its end, and a later
    // argument reads what an earlier one set.
    bool QueryShown(int id, std::string& out);

    MAttrTbl table_;
    bool realized_ = false;
    std::unique_ptr<MPresentation> presentation_;
};

// Creates an element of a type under a parent with a name (none for the
// display): 0 and the new reference, or 47 (the type may not live there,
// or the name is missing or superfluous) or -1 (memory ran out), with a
// null reference.
int CreateEntity(MElementRef* out, int type, MElementRef parent, const std::string* name);

// Makes the entity of an element type that the layers above the model
// define (gadgets, menus, timers, toolbars); they register one per type.
// A type without one cannot be created (47).
using MEntityMaker = std::unique_ptr<MEntity> (*)(MElementRef self, MElementRef parent);
void SetEntityMaker(int type, MEntityMaker maker);
MEntityMaker GetEntityMaker(int type);

// The attribute level of an element: the rules of its table and the
// entity's own behaviour.
class MAttrNode : public MSsvnAttrNode {
  public:
    explicit MAttrNode(MEntity* entity);
    int Data() override;
    bool HasValue() override;
    MElementRef GetRef() override { return ref_; }
    bool SetValue(std::string_view text) override;
    void GetValue(std::string& out) override;
    std::unique_ptr<MSsvnNode> GetSubNode() override;
    void Kill() override;
    MEventList* GetEventList() override;

  private:
    MEntity* Entity() const { return ref_.IsValid() ? ref_.GetEntity() : nullptr; }
    MElementRef ref_;
};

}  // namespace zvk::mw
