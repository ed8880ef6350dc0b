// The roots of the window variables and their first levels.
#include "mwapi/model/roots.h"

#include "mwapi/model/entity.h"
#include "mwapi/model/keywords.h"
#include "mwapi/model/queued_event.h"
#include "mwapi/values/mvalue.h"

namespace zvk::mw {

namespace {

// Serves the top levels of the window variables: which variable is meant, whether it has data,
// walking its keys, and creating or killing what lies below. The root node must have a kind
// selected first, since its other methods switch on that; its sub node is then bound to the shared
// root state or to the current event. In the nodes below, a key step sets found_, and reading,
// descending and killing depend on it. The display node treats its single name as a list of one,
// the window node edits the shared window list, and the event node asks the event itself.
constexpr int kEventIds[] = {
    kw::CHOICE, kw::CLASS,    kw::COL,        kw::ELEMENT,    kw::KEY,        kw::LINKCOMMAND,
    kw::LINKID, kw::LINKITEM, kw::LINKREASON, kw::LINKSOURCE, kw::LINKSTATUS, kw::NEXTFOCUS,
    kw::OK,     kw::PARAMS,   kw::PBUTTON,    kw::PPOS,       kw::PRIORFOCUS, kw::PROPERTY,
    kw::PSTATE, kw::ROW,      kw::SEQUENCE,   kw::TYPE,       kw::WINDOW,     kw::ZBOTTOMROW,
    kw::ZGROUP, kw::ZLEFTCOL, kw::ZMDICHILD,  kw::ZPRIORPOS,  kw::ZPSELECT,   kw::ZRIGHTCOL,
    kw::ZSYNC,  kw::ZTOPROW,  kw::ZTRACKPOS,  kw::ZTRACKSIZE, kw::ZTRIGGER,
};

}  // namespace

// ---- roots -------------------------------------------------------------------------

bool MSsvnRoot::SelectRoot(int kind) {
    kind_ = kind;
    static const char* const kNames[] = {"", "^$DISPLAY", "$EREF", "^$EVENT", "^$WINDOW"};
    // The range test keeps the index inside the five names; a kind outside 1 to 4 gets an empty
    // key.
    key_ = kind >= 1 && kind <= 4 ? kNames[kind] : "";
    if (kind == kEvent) {
        // ^$EVENT exists only while an event is current, so selecting it can fail where the other
        // kinds succeed.
        found_ = MModel::Get().Loop().GetCurrentEvent() != nullptr;
        return found_;
    }
    found_ = true;
    return true;
}

// Answers in $DATA terms: 2 is descendants without a value, 1 a value alone, 0 nothing. Only $EREF
// can give 1.
int MSsvnRoot::Data() {
    switch (kind_) {
    case kDisplay: return 2;
    case kEref: return MModel::Get().Errors().Reference().empty() ? 0 : 1;
    case kEvent: return MModel::Get().Loop().GetCurrentEvent() ? 2 : 0;
    case kWindow: return state_->windows.Empty() ? 0 : 2;
    default: return 0;
    }
}

void MSsvnRoot::GetValue(std::string& out) {
    if (kind_ == kEref) out += MModel::Get().Errors().Reference();
}

std::unique_ptr<MSsvnNode> MSsvnRoot::GetSubNode() {
    switch (kind_) {
    case kDisplay: return std::make_unique<MSsvnDisplayNode>(&state_->display_name);
    case kEvent: {
        // Asked afresh instead of trusting found_ from SelectRoot. The node keeps this bare
        // pointer, so it must not be used after the event is gone.
        MQEvent* e = MModel::Get().Loop().GetCurrentEvent();
        if (!e) return nullptr;
        return std::make_unique<MSsvnEventNode>(e);
    }
    case kWindow: return std::make_unique<MSsvnWindowNode>(&state_->windows);
    default: return nullptr;
    }
}

void MSsvnRoot::Kill() {
    if (kind_ == kDisplay) {
        MElementRef d = MModel::Get().DisplayRef();
        // The same call as MSsvnDisplayNode::Kill makes, so killing ^$DISPLAY and killing its one
        // name have the same effect. No attribute id is meant, hence -1.
        if (d.IsValid()) d.GetEntity()->SpecialKill(-1);
    } else if (kind_ == kWindow) {
        // Every top-level window goes, except those protected by ZPROTECT;
        // a terminal window that a device has open stops it there.
        MElementList& list = state_->windows;
        // The index moves on only past protected windows. With A protected, then B and C: A is
        // skipped, B removed, the walk restarts, A is skipped again, C removed, and it ends at
        // index 1 of 1.
        for (std::size_t i = 0; i < list.Count();) {
            MElementRef w = list.At(i);
            if (w.IsValid() && w.GetEntity()->Table().Truth(kw::ZPROTECT)) {
                ++i;
                continue;
            }
            if (w.IsValid() && w.GetEntity()->OpenAsDevice()) {
                // Windows removed earlier in the walk stay removed; this one and those after it
                // are kept.
                MModel::Get().Errors().SetElement(51, w);
                return;
            }
            list.RemoveAt(i);
            MElementRef::Delete(w, false);
            // A window may take others with it (an MDI frame its children,
            // protected or not), anywhere in the list: look again from the
            // start, so that none is passed over.
            i = 0;
        }
    }
}

// ---- the display's name --------------------------------------------------------------

bool MSsvnDisplayNode::SetKey(std::string_view key) {
    if (key.empty()) {
        ClearKey();
        return false;
    }
    // The key is kept even when it is not the display's name, so that NextKey and PrevKey can step
    // from it.
    key_.assign(key.data(), key.size());
    found_ = collate(key, *name_) == 0;
    return found_;
}

bool MSsvnDisplayNode::PrevKey() {
    // Stepping back reaches the name from an empty key or from one that collates after it; from
    // the name itself or anything before it the walk ends. NextKey is the mirror image.
    if (!key_.empty() && collate(key_, *name_) <= 0) {
        ClearKey();
        return false;
    }
    key_ = *name_;
    found_ = true;
    return true;
}

bool MSsvnDisplayNode::NextKey() {
    if (!key_.empty() && collate(key_, *name_) >= 0) {
        ClearKey();
        return false;
    }
    key_ = *name_;
    found_ = true;
    return true;
}

std::unique_ptr<MSsvnNode> MSsvnDisplayNode::GetSubNode() {
    MElementRef d = MModel::Get().DisplayRef();
    if (!found_ || !d.IsValid()) return nullptr;
    return d.GetEntity()->GetNode();
}

void MSsvnDisplayNode::Kill() {
    MElementRef d = MModel::Get().DisplayRef();
    if (found_ && d.IsValid()) d.GetEntity()->SpecialKill(-1);
}

// ---- top-level windows -----------------------------------------------------------------

int MSsvnWindowNode::Create(const std::string_view* type_text, MElementRef* out) {
    // Failures are told apart by the result: 46 for a bad name, 47 for an unknown type, -1 when
    // the list refuses the window, otherwise whatever CreateEntity reports. Without a type text
    // the window is an APPLICATION.
    if (!IsValidElementName(key_)) return 46;
    int type = etype::APPLICATION;
    if (type_text) {
        type = MTypeNames::Parse(*type_text);
        if (type < 0) return 47;
    }
    MElementRef created;
    const int status = CreateEntity(&created, type, MModel::Get().DisplayRef(), &key_);
    if (status != 0) return status;
    if (!list_->InsertAt(index_, created)) {
        // A window that is in no list could never be reached or killed.
        MElementRef::Delete(created, false);
        return -1;
    }
    // The node now stands on the new window: index_ is where it was inserted and where Kill looks
    // for it.
    found_ = true;
    *out = created;
    return 0;
}

void MSsvnWindowNode::Kill() {
    // These tests also guard the At below against an index past the end of the list.
    if (key_.empty() || !found_ || index_ >= list_->Count()) return;
    MElementRef w = list_->At(index_);
    if (w.IsValid() && w.GetEntity()->OpenAsDevice()) {
        MModel::Get().Errors().SetElement(51, w);
        return;
    }
    MSsvnNameNode::Kill();
}

// ---- the event being processed ---------------------------------------------------------

MSsvnEventNode::MSsvnEventNode(MQEvent* event)
    : MSsvnIdNode(kEventIds, int(sizeof kEventIds / sizeof kEventIds[0])), event_(event) {}

bool MSsvnEventNode::SetKey(std::string_view key) {
    // The event is not consulted here; whether it carries the attribute shows in Data.
    MSsvnIdNode::SetKey(key);
    return found_;
}

bool MSsvnEventNode::PrevKey() {
    // Steps over the ids this event does not carry, so a walk of ^$EVENT shows only attributes
    // that have data.
    while (StepPrev())
        if (event_->HasAttr(current_)) return true;
    return false;
}

bool MSsvnEventNode::NextKey() {
    while (StepNext())
        if (event_->HasAttr(current_)) return true;
    return false;
}

int MSsvnEventNode::Data() { return found_ ? event_->HasAttr(current_) : 0; }

void MSsvnEventNode::GetValue(std::string& out) {
    if (found_) event_->GetAttr(current_, out);
}

std::unique_ptr<MSsvnNode> MSsvnEventNode::GetSubNode() { return found_ ? event_->GetSubNode(current_) : nullptr; }

void MSsvnEventNode::Kill() {
    // OK goes back to 0, its initial value; a KILL of another attribute is ignored.
    if (found_ && current_ == kw::OK) event_->ok = 0;
}

}  // namespace zvk::mw
