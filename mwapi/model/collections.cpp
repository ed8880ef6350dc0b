// A window's collections and its build-mode selection.
#include "mwapi/model/collections.h"

#include <vector>

#include "mwapi/model/app_window.h"
#include "mwapi/model/custom_gadget.h"
#include "mwapi/model/entity.h"
#include "mwapi/model/keywords.h"
#include "mwapi/model/mdi_window.h"
#include "mwapi/model/notification.h"
#include "platform/com/dispatch.h"

namespace zvk::mw {

namespace {

constexpr int kSelected = MEntity::kSelectedBit;
constexpr int kPrimary = MEntity::kPrimaryBit;

// An invalid reference or one without an entity reads as 0, so callers can test a bit without
// first checking that the gadget still exists.
int BitsOf(MElementRef ref) {
    MEntity* e = ref.IsValid() ? ref.GetEntity() : nullptr;
    return e ? e->SelectionBits() : 0;
}

MEntity* EntityOf(MElementRef ref) { return ref.IsValid() ? ref.GetEntity() : nullptr; }

// The level below ZVALUE: only selected gadgets are visited.
class MSsvnSelectionNode : public MSsvnNameNode {
  public:
    explicit MSsvnSelectionNode(MElementList* gadgets) : MSsvnNameNode(gadgets) {}
    // A gadget that exists but is not selected answers 0, just like a name that is not in the
    // list.
    int Data() override { return found_ && Selected(index_) ? 1 : 0; }
    bool PrevKey() override {
        // The base class steps through all names and moves index_; the loop goes on until it lands
        // on a selected gadget. With A, B and C in the list and only A and C selected, a step back
        // from C passes B and stops at A.
        while (MSsvnNameNode::PrevKey())
            if (Selected(index_)) return true;
        return false;
    }
    bool NextKey() override {
        while (MSsvnNameNode::NextKey())
            if (Selected(index_)) return true;
        return false;
    }
    // Nothing can be created through the selection: a name that is no gadget is refused with 46.
    int Create(const std::string_view*, MElementRef*) override { return 46; }
    bool SetValue(std::string_view text) override {
        // A name without a gadget is accepted and changes nothing. For an existing gadget only the
        // empty text selects it.
        if (!found_) return true;
        if (!text.empty()) return false;
        MEntity* e = EntityOf(list_->At(index_));
        if (!e) return false;
        MGadgetSelection selection(list_);
        const MElementRef current = selection.GetCurrent();
        // The gadget becomes primary only when no other one is. If nothing is primary, setting B
        // makes B primary; setting C after that marks C as selected and leaves B primary.
        if (current.IsNull() || current == list_->At(index_))
            e->MarkPrimary();
        else
            e->MarkSelected();
        return true;
    }
    void Kill() override {
        if (!found_) return;
        // Only the mark goes; the gadget itself stays in the window.
        if (MEntity* e = EntityOf(list_->At(index_))) e->ClearSelected();
        MGadgetSelection selection(list_);
        // If that left no primary gadget, the first one still selected in list order takes over.
        // With A, B and C selected and B primary, killing B makes A primary.
        if (selection.GetCurrent().IsNull()) {
            for (std::size_t i = 0; i < list_->Count(); ++i) {
                if (Selected(i)) {
                    // Selected(i) was true, which needs an entity to read the bits from, so the
                    // pointer is not null here.
                    EntityOf(list_->At(i))->MarkPrimary();
                    break;
                }
            }
        }
        Reset();
    }
    std::unique_ptr<MSsvnNode> GetSubNode() override { return nullptr; }

  private:
    // The range is tested before the list is read, so an index left over from a longer list counts
    // as not selected.
    bool Selected(std::size_t i) const { return i < list_->Count() && (BitsOf(list_->At(i)) & kSelected); }
};

}  // namespace

// ---- collection nodes -------------------------------------------------------------

MElementRef MSsvnCollectionNode::GetRef() {
    return found_ && index_ < list_->Count() ? list_->At(index_) : MElementRef();
}

com::Dispatch* MSsvnCollectionNode::HostedControl() {
    // Only G has a negative member type, and only gadgets can host a control, so menus, timers and
    // toolbars stop here.
    if (kind_.member_type >= 0) return nullptr;
    auto* custom = dynamic_cast<MeCustom*>(EntityOf(GetRef()));
    MCustomView* view = custom ? custom->CustomView() : nullptr;
    return view ? view->ControlDispatch() : nullptr;
}

int MSsvnCollectionNode::Data() {
    if (!found_) return 0;
    // 2 stands for a member with a level below it but no value of its own; a hosted control adds
    // the value and makes it 3.
    return HostedControl() ? 3 : 2;
}

com::Dispatch* MSsvnCollectionNode::GetObject() {
    // The caller's own reference: a variable that keeps the object keeps
    // the control alive after the gadget is gone.
    com::Dispatch* d = HostedControl();
    if (d) d->add_ref();
    return d;
}

int MSsvnCollectionNode::Create(const std::string_view* type_text, MElementRef* out) {
    *out = MElementRef();
    // The name is checked before the type. On this and each later failure the caller's reference
    // stays null.
    if (!IsValidElementName(key_)) return 46;
    int type = kind_.member_type;
    std::string_view control_text;
    if (type < 0) {
        // A gadget is made by its TYPE.
        if (!type_text) return 52;
        // "CUSTOM," and the control it hosts; plain "CUSTOM" names none.
        constexpr std::string_view kCustom = "CUSTOM,";
        // The text must be longer than the prefix. "CUSTOM,X" gives type CUSTOM with control text
        // "X", while "CUSTOM," alone goes on to the type parser.
        if (type_text->size() > kCustom.size() && type_text->substr(0, kCustom.size()) == kCustom) {
            type = etype::CUSTOM;
            control_text = type_text->substr(kCustom.size());
        } else {
            type = MTypeNames::Parse(*type_text);
            // The CUSTOM type is taken only from the prefix form above, so the parser's own CUSTOM
            // is refused like an unknown type.
            if (type < 0 || type == etype::CUSTOM) return 47;
        }
    } else if (type_text) {
        return 46;
    }
    MElementRef created;
    const int status = CreateEntity(&created, type, owner_, &key_);
    if (status != 0) return status;
    if (auto* custom = dynamic_cast<MeCustom*>(created.GetEntity())) custom->SetControlText(control_text);
    // The element exists before it is in the list, so when the insertion fails it must be deleted
    // here, or no collection would ever delete it.
    if (!list_->InsertAt(index_, created)) {
        MElementRef::Delete(created, false);
        return -1;
    }
    // The node now stands on the new member, so GetRef and Data answer for it without another
    // search.
    found_ = true;
    *out = created;
    return 0;
}

// ---- the selection ----------------------------------------------------------------------

int MGadgetSelection::Count() const {
    int n = 0;
    for (std::size_t i = 0; i < gadgets_->Count(); ++i)
        if (BitsOf(gadgets_->At(i)) & kSelected) ++n;
    return n;
}

void MGadgetSelection::DeselectAll() {
    for (std::size_t i = 0; i < gadgets_->Count(); ++i)
        if (MEntity* e = EntityOf(gadgets_->At(i))) e->ClearSelected();
}

MElementRef MGadgetSelection::GetCurrent() const {
    for (std::size_t i = 0; i < gadgets_->Count(); ++i)
        if (BitsOf(gadgets_->At(i)) & kPrimary) return gadgets_->At(i);
    return {};
}

void MGadgetSelection::MakePrimary(MElementRef gadget) {
    // The old primary gadget is demoted before the new one is marked, so that two are not primary
    // at once. A null gadget demotes the current one and puts none in its place.
    const MElementRef current = GetCurrent();
    if (current == gadget) return;
    if (MEntity* e = EntityOf(current)) e->MarkSelected();
    if (MEntity* e = EntityOf(gadget)) e->MarkPrimary();
}

std::unique_ptr<MSsvnNode> MGadgetSelection::GetNode() { return std::make_unique<MSsvnSelectionNode>(gadgets_); }

unsigned& MGadgetSelection::OperationCounter() {
    // One counter serves the selections of all windows. Being unsigned, it wraps to 0 after its
    // largest value.
    static unsigned counter = 0;
    return counter;
}

void MGadgetSelection::CycleSelection(bool forward, bool dragging) {
    if (dragging) return;
    ++OperationCounter();
    // Signed indexes let -1 mean "none" and let the backward loop below run past 0 and end.
    const long n = long(gadgets_->Count());
    auto bits = [&](long i) { return BitsOf(gadgets_->At(std::size_t(i))); };
    auto entity = [&](long i) { return EntityOf(gadgets_->At(std::size_t(i))); };
    long selected = 0, primary = -1, first_selected = -1;
    for (long i = 0; i < n; ++i) {
        if (bits(i) & kSelected) {
            ++selected;
            if (first_selected < 0) first_selected = i;
        }
        if (bits(i) & kPrimary) primary = i;
    }
    // Selected gadgets without a primary one: the first of them stands
    // for it.
    if (primary < 0) primary = first_selected;
    // With several selected, the set stays as it is and only the primary mark moves, wrapping at
    // both ends. With gadgets 0, 2 and 3 of four selected and 3 primary, forward gives (3 + 1) % 4
    // = 0, which is selected and becomes primary.
    if (selected > 1) {
        entity(primary)->MarkSelected();
        long i = primary;
        do {
            // Adding n before the subtraction keeps the backward index from going negative: from 0
            // of four it is (0 + 4 - 1) % 4 = 3.
            i = forward ? (i + 1) % n : (i + n - 1) % n;
        } while (!(bits(i) & kSelected) && i != primary);
        entity(i)->MarkPrimary();
        return;
    }
    // With nothing selected, the walk starts just outside the list, so its first step lands on the
    // first or the last gadget.
    long start = forward ? -1 : n;
    if (selected == 1) {
        entity(primary)->ClearSelected();
        start = primary;
    }
    // This walk does not wrap. Going forward from the last gadget leaves nothing selected, and the
    // next call starts again at the first.
    for (long i = forward ? start + 1 : start - 1; forward ? i < n : i >= 0; i += forward ? 1 : -1) {
        entity(i)->MarkPrimary();
        // The mark is read back: a gadget that did not take it is passed over and the next one is
        // tried.
        if (bits(i) & kPrimary) return;
    }
}

// ---- the collections of a window -------------------------------------------------------------

MWindowCollections::~MWindowCollections() {
    DeleteAll(timers_);
    DeleteAll(menus_);
    DeleteAll(gadgets_);
    DeleteAll(toolbars_);
}

void MWindowCollections::DeleteAll(MElementList& list) {
    // The references are copied and the list emptied before anything is deleted. RemoveChild, when
    // a deletion leads to it, then finds the list empty and cannot shift the members being walked.
    std::vector<MElementRef> refs;
    for (std::size_t i = 0; i < list.Count(); ++i) refs.push_back(list.At(i));
    list.Clear();
    for (MElementRef ref : refs) MElementRef::Delete(ref, false);
}

MElementList* MWindowCollections::ListOf(int id) {
    switch (id) {
    case kw::G: return &gadgets_;
    case kw::M: return &menus_;
    case kw::T: return &timers_;
    case kw::TB: return &toolbars_;
    default: return nullptr;
    }
}

bool MWindowCollections::Data(int id, int* data) {
    if (id == kw::ZVALUE) {
        *data = selection_.State();
        return true;
    }
    MElementList* list = ListOf(id);
    if (!list) return false;
    *data = list->Empty() ? 0 : 2;
    return true;
}

bool MWindowCollections::Get(int id, std::string& out) {
    if (id == kw::ZVALUE) {
        out += std::to_string(selection_.Count());
        return true;
    }
    // A collection is a known attribute without a value: the answer is true, but nothing is added
    // to the text.
    return ListOf(id) != nullptr;
}

bool MWindowCollections::Kill(int id) {
    if (id == kw::ZVALUE) {
        // Killing ZVALUE clears the marks and deletes no gadget, unlike killing G.
        selection_.DeselectAll();
        return true;
    }
    MElementList* list = ListOf(id);
    if (!list) return false;
    DeleteAll(*list);
    return true;
}

std::unique_ptr<MSsvnNode> MWindowCollections::SubNode(int id) {
    switch (id) {
    case kw::G: return std::make_unique<MSsvnCollectionNode>(&gadgets_, owner_, MCollectionKind{kw::G, -1});
    case kw::M: return std::make_unique<MSsvnCollectionNode>(&menus_, owner_, MCollectionKind{kw::M, etype::MENU});
    case kw::T: return std::make_unique<MSsvnCollectionNode>(&timers_, owner_, MCollectionKind{kw::T, etype::TIMER});
    case kw::TB:
        return std::make_unique<MSsvnCollectionNode>(&toolbars_, owner_, MCollectionKind{kw::TB, etype::TOOLBAR});
    case kw::ZVALUE: return selection_.GetNode();
    default: return nullptr;
    }
}

bool MWindowCollections::Realize(MElementList& members) {
    MRealizeNotification realize;
    // One notification object passes through the whole list, so a failure noted by a member is
    // still in its result afterwards.
    NotifyAll(members, realize);
    return realize.result == 0;
}

void MWindowCollections::RemoveChild(MElementRef child) {
    // This only takes the child out of its list and does not delete it.
    switch (child.GetCategory()) {
    case Category::Gadget: gadgets_.Remove(child); return;
    case Category::Menu: {
        // No menu keeps the one that goes as its submenu.
        MSubmenuNotification going(child);
        NotifyAll(menus_, going);
        menus_.Remove(child);
        return;
    }
    case Category::Timer: timers_.Remove(child); return;
    case Category::Toolbar: toolbars_.Remove(child); return;
    default: return;
    }
}

MWindowCollections* CollectionsOf(MElementRef window) {
    // An invalid reference becomes a null pointer, on which each cast below fails, so the answer
    // is null. The collections belong to the window, and the pointer must not outlive it.
    MEntity* e = window.IsValid() ? window.GetEntity() : nullptr;
    if (auto* w = dynamic_cast<MeAppWin*>(e)) return &w->Collections();
    if (auto* f = dynamic_cast<MeMDI*>(e)) return &f->Collections();
    if (auto* c = dynamic_cast<MeMDIChild*>(e)) return &c->Collections();
    return nullptr;
}

}  // namespace zvk::mw
