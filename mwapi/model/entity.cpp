// Entities, the entity factory and the attribute level of an element.
#include "mwapi/model/entity.h"

#include <new>

#include "mwapi/model/app_window.h"
#include "mwapi/model/display.h"
#include "mwapi/model/event_spec.h"
#include "mwapi/model/keywords.h"
#include "mwapi/model/model.h"
#include "mwapi/model/terminal_element.h"
#include "mwapi/model/timer_element.h"
#include "mwapi/model/update_walk.h"

namespace zvk::mw {

// Creates elements and carries out M's reads, SETs and KILLs of their attributes. CreateEntity
// checks type, parent and name, takes a table slot and has the entity made by built-in code or a
// registered maker; the presentation comes later, from a separate factory per type. MAttrNode
// handles YATTRS itself, offers other attributes to the entity's Special hooks first and then
// follows the table's rules, raising the table's changed flag when a change needs applying. It
// holds a reference instead of a pointer and resolves it on each call, so a node may outlive its
// element.
MEntity::MEntity(MElementRef self, MElementRef parent, const MAttrRule* rules, int count, int type)
    : table_(rules, count, self, parent, type) {}

MEntity::~MEntity() = default;

namespace {
MPresentationFactory factories[etype::COUNT] = {};
MEntityMaker makers[etype::COUNT] = {};
}  // namespace

// Calls for APPLICATION, DISPLAY or a type out of range are ignored without a sign. Registering
// null withdraws a maker, after which TIMER falls back to the model's own.
void SetEntityMaker(int type, MEntityMaker maker) {
    if (type >= 0 && type < etype::COUNT && type != etype::APPLICATION && type != etype::DISPLAY)
        makers[type] = maker;
}

MEntityMaker GetEntityMaker(int type) {
    return type >= 0 && type < etype::COUNT ? makers[type] : nullptr;
}

void SetPresentationFactory(int type, MPresentationFactory factory) {
    if (type >= 0 && type < etype::COUNT) factories[type] = factory;
}

MPresentationFactory GetPresentationFactory(int type) {
    return type >= 0 && type < etype::COUNT ? factories[type] : nullptr;
}

bool MEntity::MakePresentation() {
    MPresentationFactory factory = GetPresentationFactory(table_.type);
    // True here does not mean that a presentation exists: callers must still test Presentation()
    // for null.
    if (factory == nullptr) return true;
    try {
        presentation_ = factory(*this);
    } catch (const std::bad_alloc&) {
        // Drops any earlier presentation, so that the result below is false when the factory ran
        // out of memory.
        presentation_.reset();
    }
    return presentation_ != nullptr;
}

std::unique_ptr<MSsvnNode> MEntity::GetNode() { return std::make_unique<MAttrNode>(this); }

bool MEntity::QueryShown(int id, std::string& out) {
    if (!presentation_) return false;
    // Only a value M gave counts: a presentation may mark an absent one
    // that it derives for the next apply.
    if (table_.Rule(id) != nullptr && table_.Present(id) && table_.Value(id).changed && AwaitsCommandEnd(Self()))
        return false;
    return presentation_->QueryAttribute(id, out);
}

bool MEntity::IsActive() {
    // The answer is recursive: one inactive ancestor makes everything below it inactive. A type
    // without an ACTIVE rule does not block by itself, and the climb ends with true where there is
    // no valid parent.
    if (table_.Rule(kw::ACTIVE) && !table_.Truth(kw::ACTIVE)) return false;
    MElementRef parent = table_.parent;
    if (!parent.IsValid()) return true;
    return parent.GetEntity()->IsActive();
}

void MEntity::SetAttrError(int id, int code) { MModel::Get().Errors().SetAttribute(code, Self(), id); }

// ---- the factory -----------------------------------------------------------------------

int CreateEntity(MElementRef* out, int type, MElementRef parent, const std::string* name) {
    *out = MElementRef();
    if (type < 0 || type >= etype::COUNT) return 47;
    const Category category = MTypeNames::CategoryOf(type);
    // Windows go under the display, the display under nothing and without a name, and every other
    // category directly under a window, so a gadget cannot be the parent of a gadget. These
    // refusals come before a slot or serial is taken and leave the table as it was.
    if (category == Category::Window) {
        if (!parent.IsDisplay() || !name) return 47;
    } else if (category == Category::Display) {
        if (!parent.IsNull() || name) return 47;
    } else if (!parent.IsWindow() || !name) {
        return 47;
    }
    // The plain window, the terminal windows and the display are made
    // here, a timer by the model's own maker unless another was
    // registered; the other element types by the makers the layers above
    // the model register.
    const MEntityMaker maker = makers[type] ? makers[type] : type == etype::TIMER ? MakeTimerEntity : nullptr;
    const bool terminal = type == etype::MTERM || type == etype::ZMTERM;
    if (type != etype::APPLICATION && type != etype::DISPLAY && !terminal && !maker) return 47;
    MElementTable& table = MElementTable::Get();
    std::uint16_t index;
    try {
        index = table.AllocSlot();
    } catch (const std::bad_alloc&) {
        return -1;
    }
    MElementSlot* slot = table.Slot(index);
    const MElementRef ref(table.TakeSerial(), index);
    // Serial and type are set before the entity is made: the slot then counts as taken if the
    // constructor creates further elements, and the new reference is already valid inside it.
    slot->serial = ref.serial();
    slot->type = type;
    try {
        if (name) slot->name = *name;
        if (type == etype::DISPLAY)
            slot->entity = std::make_unique<MeDisplay>(ref);
        else if (type == etype::APPLICATION)
            slot->entity = std::make_unique<MeAppWin>(ref, parent);
        else if (terminal)
            slot->entity = MakeTerminalEntity(type, ref, parent);
        else
            slot->entity = maker(ref, parent);
        // A maker that returns null is treated like exhausted memory, so the caller gets -1 and
        // not 47.
        if (!slot->entity) throw std::bad_alloc();
    } catch (const std::bad_alloc&) {
        // The slot is looked up again by index, as the table may have grown and moved its slots
        // meanwhile. The serial already taken is not given back.
        table.Slot(index)->Free();
        return -1;
    }
    *out = ref;
    return 0;
}

// ---- the attribute level ------------------------------------------------------------------

MAttrNode::MAttrNode(MEntity* entity)
    : MSsvnAttrNode(entity->Table().Ids().data(), int(entity->Table().Ids().size()),
                    &entity->Table().UserAttrs()),
      ref_(entity->Self()) {}

int MAttrNode::Data() {
    MEntity* e = Entity();
    // YATTRS is answered even when found_ is false or the element is gone; other attributes then
    // give 0.
    if (!found_ || !e) return current_ == kw::YATTRS ? YAttrsData() : 0;
    if (current_ == kw::YATTRS) return YAttrsData();
    int data = 0;
    if (e->SpecialData(current_, &data)) return data;
    const MAttrRule* r = e->Table().Rule(current_);
    if (!r) return 0;
    // Under the Present rule the answer follows whether a value is there; any other rule gives 1
    // even for an absent value.
    if (r->data == DataRule::Present) return e->Table().Present(current_) ? 1 : 0;
    return 1;
}

bool MAttrNode::HasValue() {
    if (current_ == kw::YATTRS) return user_pos_ >= 0;
    return found_;
}

void MAttrNode::GetValue(std::string& out) {
    MEntity* e = Entity();
    if (!found_ || !e) return;
    if (current_ == kw::YATTRS) {
        GetYAttrs(out);
        return;
    }
    if (e->SpecialGet(current_, out)) return;
    // Appends, so text already in the caller's string stays in front of the value.
    out += e->Table().Text(current_);
}

bool MAttrNode::SetValue(std::string_view text) {
    MEntity* e = Entity();
    if (!e) return false;
    MAttrTbl& t = e->Table();
    if (current_ == kw::YATTRS) {
        if (!SetYAttrs(text)) return false;
        t.changed = true;
        return true;
    }
    bool ok = true;
    // ok starts as true, so a hook that handles the SET without touching it has accepted the text.
    // A refusal leaves the changed flag alone.
    if (e->SpecialSet(current_, text, &ok)) {
        if (ok) t.changed = true;
        return ok;
    }
    const MAttrRule* r = t.Rule(current_);
    // A SET that the rules do not allow is passed over silently: it reports success and stores
    // nothing. The same holds for a Creation attribute once the element is realized.
    if (!r || r->set == SetRule::No) return true;
    if (r->set == SetRule::Creation && e->Realized()) return true;
    std::string stored;
    switch (ParseAttrText(r->form, text, MeDisplay::OemMode(), &stored)) {
    case AttrParse::Stored: t.Store(current_, std::move(stored)); break;
    case AttrParse::Refused: return false;
    // False does not always mean that nothing happened: here the old value is dropped and the
    // change is still to be applied, while Refused leaves the table untouched.
    case AttrParse::Reset:
        t.MarkAbsent(current_);
        t.changed = true;
        return false;
    }
    t.changed = true;
    return true;
}

void MAttrNode::Kill() {
    MEntity* e = Entity();
    if (!e || !found_) return;
    MAttrTbl& t = e->Table();
    if (current_ == kw::YATTRS) {
        KillYAttrs();
        return;
    }
    if (e->SpecialKill(current_)) {
        t.changed = true;
        return;
    }
    const MAttrRule* r = t.Rule(current_);
    if (!r || r->kill == KillRule::None) return;
    // Default puts the initial value back, while the remaining kill rules leave the attribute
    // without a value.
    if (r->kill == KillRule::Default)
        t.ResetToInitial(current_);
    else
        t.MarkAbsent(current_);
    t.changed = true;
}

std::unique_ptr<MSsvnNode> MAttrNode::GetSubNode() {
    MEntity* e = Entity();
    // A level of the attribute's own takes precedence over its event list; with neither, the
    // result is null and there is nothing below the attribute.
    if (e && found_)
        if (auto own = e->SubNodeFor(current_)) return own;
    MEventList* list = GetEventList();
    return list ? list->GetNode() : nullptr;
}

MEventList* MAttrNode::GetEventList() {
    MEntity* e = Entity();
    return e && found_ ? e->EventListFor(current_) : nullptr;
}

}  // namespace zvk::mw
