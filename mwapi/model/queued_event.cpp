// Queued events and their ^$EVENT attributes.
#include "mwapi/model/queued_event.h"

#include "mwapi/model/keywords.h"
#include "mwapi/model/timer_element.h"

namespace zvk::mw {

namespace {

// Answers attribute queries on events in layers: the base event derives its values from its own
// fields, a select event adds its choice, and a trigger event puts a map of given texts in front.
// HasAttr says whether an attribute exists, and GetAttr appends its text to the caller's string,
// adding nothing when there is none. A trigger event fills its map through SetAttr, directly or as
// a name followed by a value, and Admits decides what fits the event's type. The names here are
// indexed by class_kind, so their order matters.
constexpr const char* kClassNames[] = {"CUSTOM", "WINDOW", "ZDATA", "ZBUILD", "LINK"};

bool pointer_type(int t) {
    return t == kw::CLICK || t == kw::DBLCLICK || t == kw::PDOWN || t == kw::PDRAG || t == kw::PMOVE ||
           t == kw::PUP;
}

}  // namespace

MQEvent::MQEvent(int type_id, int kind, std::string text, MElementRef ref)
    : type(type_id), class_kind(kind), callback(std::move(text)), element(ref) {}

// The timer is started from delivery, not from queueing. The element may have gone while the event
// waited, so the reference is checked before its entity is used.
void MQEventTimer::OnDelivered() {
    if (!element.IsValid() || element.GetType() != etype::TIMER) return;
    if (auto* timer = dynamic_cast<MeTimer*>(element.GetEntity())) timer->StartTimer();
}

MQEventSelect::MQEventSelect(int type_id, int kind, std::string text, MElementRef ref, std::string chosen,
                             bool sync)
    : MQEvent(type_id, kind, std::move(text), ref), choice(std::move(chosen)) {
    synchronous = sync ? 1 : 0;
}

int MQEventSelect::HasAttr(int id) const { return id == kw::CHOICE ? 1 : MQEvent::HasAttr(id); }

void MQEventSelect::GetAttr(int id, std::string& out) const {
    if (id == kw::CHOICE)
        out += choice;
    else
        MQEvent::GetAttr(id, out);
}

// Only RESIZE and MOVE events can match a queued one; two otherwise equal clicks remain separate
// events.
bool MQEvent::IsSameAs(const MQEvent& queued) const {
    return SameBase(queued) && (type == kw::RESIZE || type == kw::MOVE);
}

int MQEvent::HasAttr(int id) const {
    switch (id) {
    case kw::CLASS:
    case kw::TYPE:
    case kw::SEQUENCE:
    case kw::ZSYNC: return 1;
    // An event on a window has WINDOW but no ELEMENT, and one on the display has neither.
    case kw::ELEMENT: return element.IsValid() && !element.IsWindow() && !element.IsDisplay() ? 1 : 0;
    case kw::WINDOW: return element.IsValid() && !element.IsDisplay() ? 1 : 0;
    case kw::OK: return ok == 1 ? 1 : 0;
    default: return 0;
    }
}

void MQEvent::GetAttr(int id, std::string& out) const {
    switch (id) {
    case kw::CLASS:
        // The bound must follow the length of kClassNames; a kind outside it gives empty text
        // instead of reading past the array.
        if (class_kind >= 0 && class_kind <= 4) out += kClassNames[class_kind];
        break;
    case kw::TYPE: out += MKeywordTable::Name(type); break;
    case kw::SEQUENCE: out += std::to_string(sequence); break;
    case kw::ZSYNC: out += synchronous ? "1" : "0"; break;
    case kw::ELEMENT:
        // This check also guarantees a valid reference before its category and name are read. A
        // gadget named b1 gives "G,b1".
        if (HasAttr(id)) {
            switch (element.GetCategory()) {
            case Category::Gadget: out += "G,"; break;
            case Category::Menu: out += "M,"; break;
            case Category::Timer: out += "T,"; break;
            case Category::Toolbar: out += "TB,"; break;
            default: break;
            }
            out += element.GetName();
        }
        break;
    case kw::WINDOW:
        // For anything but a window the name comes from the direct parent.
        if (HasAttr(id)) out += element.IsWindow() ? element.GetName() : element.GetParentRef().GetName();
        break;
    default: break;
    }
}

// ---- events of ETRIGGER ---------------------------------------------------------------

MQEventTrigger::MQEventTrigger(int type_id, int kind, std::string text, MElementRef ref)
    : MQEvent(type_id, kind, std::move(text), ref) {
    // Setting ok makes the OK attribute readable and also lets Admits accept NEXTFOCUS.
    if (type == kw::UNFOCUS || type == kw::CHANGE) ok = 1;
}

// Depends on the event's state as well as its type, so the order of sets can matter.
bool MQEventTrigger::Admits(int id) const {
    const int t = type;
    switch (id) {
    // The first CHOICE stays: once one is stored, later ones are refused.
    case kw::CHOICE: return (t == kw::SELECT || t == kw::DESELECT) && !attrs_.count(kw::CHOICE);
    case kw::ROW:
    case kw::COL: return element.IsValid() && element.GetType() == etype::TABLE;
    case kw::KEY: return t == kw::CHAR || t == kw::KEYDOWN || t == kw::KEYUP;
    case kw::NEXTFOCUS: return ok == 1;
    case kw::PBUTTON:
    case kw::PSTATE:
        return pointer_type(t) || t == kw::ZTRACK || t == kw::ZGSELECT || t == kw::ZGDESELECT ||
               t == kw::ZGMOVE;
    case kw::PPOS:
        // Pointer positions are refused for SCROLL gadgets, though PBUTTON and PSTATE are still
        // accepted there.
        return (pointer_type(t) || t == kw::ZTRACK) &&
               !(element.IsValid() && element.GetType() == etype::SCROLL);
    case kw::PRIORFOCUS: return t == kw::FOCUS;
    case kw::ZGROUP: return t == kw::ZGSELECT || t == kw::ZGDESELECT || t == kw::ZGMOVE;
    case kw::ZPRIORPOS: return t == kw::ZGMOVE;
    case kw::ZPSELECT: return t == kw::ZGSELECT || t == kw::ZGDESELECT;
    case kw::ZTRACKPOS:
    case kw::ZTRACKSIZE: return t == kw::ZTRACK;
    case kw::ZTRIGGER: return true;
    default: return false;
    }
}

bool MQEventTrigger::SetAttr(int id, std::string_view text) {
    // An attribute that does not fit the event is dropped without an error, so the caller sees
    // success either way.
    if (!Admits(id)) return true;
    attrs_[id].assign(text.data(), text.size());
    return true;
}

// First half of a pair: the id waits in pending_ for the next SetPendingValue, and a second name
// replaces it.
void MQEventTrigger::SetPendingName(std::string_view name) { pending_ = MKeywordTable::Lookup(name); }

bool MQEventTrigger::SetPendingValue(std::string_view text) {
    // A negative id means there is no usable name; its value is then ignored and counts as
    // success.
    const bool ok_set = pending_ < 0 || SetAttr(pending_, text);
    // Cleared after each value, so a further value without a new name cannot overwrite the last
    // attribute.
    pending_ = -1;
    return ok_set;
}

int MQEventTrigger::HasAttr(int id) const {
    // ZTRIGGER exists even when none was given; GetAttr then falls through to the base and appends
    // nothing.
    if (id == kw::ZTRIGGER || attrs_.count(id)) return 1;
    return MQEvent::HasAttr(id);
}

void MQEventTrigger::GetAttr(int id, std::string& out) const {
    // A stored text wins over the value the base would derive from its fields.
    auto it = attrs_.find(id);
    if (it != attrs_.end()) {
        out += it->second;
        return;
    }
    MQEvent::GetAttr(id, out);
}

}  // namespace zvk::mw
