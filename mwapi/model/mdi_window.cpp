// The MDI frame's and the MDI child's attributes, their apply and the
// frame's choice of its active child.
#include "mwapi/model/mdi_window.h"

#include <vector>

#include "mwapi/model/gadget.h"
#include "mwapi/model/keywords.h"
#include "mwapi/model/modal_rules.h"
#include "mwapi/model/model.h"
#include "mwapi/model/notification.h"

namespace zvk::mw {

namespace {

using Form = AttrForm;
// The one-letter names keep each table row on one line: a row gives an attribute's id, its form, a
// default text or null, then how SET, KILL and $DATA treat it.
constexpr auto A = SetRule::Any;
constexpr auto C = SetRule::Creation;
constexpr auto N = SetRule::No;

// The rows stand in alphabetical order of keyword; keep it when adding one. Rows with
// DataRule::Special (EVENT, G, M, T, TB, ZSTATUSBAR) get their $DATA from MeMDI::SpecialData, so a
// new row of that kind needs an answer there or in the collections. The "300" of DISPLAY is
// repeated in ApplyChanges and both must agree.
constexpr MAttrRule kFrameRules[] = {
    {kw::ACTIVE, Form::Truth, "1", A, KillRule::Default, DataRule::One},
    {kw::BCOLOR, Form::Colour, nullptr, A, KillRule::Absent, DataRule::One},
    {kw::COLOR, Form::Colour, nullptr, A, KillRule::Absent, DataRule::One},
    {kw::DISPLAY, Form::UShort, "300", C, KillRule::None, DataRule::One},
    {kw::EVENT, Form::Text, nullptr, N, KillRule::None, DataRule::Special},
    {kw::FCOLOR, Form::Colour, nullptr, A, KillRule::Absent, DataRule::One},
    {kw::FFACE, Form::FontFace, nullptr, A, KillRule::Absent, DataRule::One},
    {kw::FSIZE, Form::FontSize, nullptr, A, KillRule::Absent, DataRule::One},
    {kw::FSTYLE, Form::FontStyle, nullptr, A, KillRule::Absent, DataRule::One},
    {kw::G, Form::Text, nullptr, N, KillRule::None, DataRule::Special},
    {kw::ICON, Form::Icon, nullptr, A, KillRule::Absent, DataRule::Present},
    {kw::ICONIFY, Form::Truth, "1", C, KillRule::None, DataRule::One},
    {kw::ID, Form::Text, nullptr, N, KillRule::None, DataRule::One},
    {kw::ITITLE, Form::Text, nullptr, A, KillRule::Absent, DataRule::Present},
    {kw::LINKTOPIC, Form::Text, nullptr, C, KillRule::None, DataRule::Present},
    {kw::M, Form::Text, nullptr, N, KillRule::None, DataRule::Special},
    {kw::MENUBAR, Form::OptionalName, nullptr, A, KillRule::Absent, DataRule::Present},
    {kw::MIN, Form::Truth, "0", A, KillRule::Default, DataRule::One},
    {kw::MODAL, Form::Modal, nullptr, C, KillRule::None, DataRule::Present},
    {kw::POS, Form::Pos, nullptr, A, KillRule::Absent, DataRule::One},
    {kw::PTYPE, Form::Pointer, nullptr, A, KillRule::Absent, DataRule::Present},
    {kw::RESIZE, Form::Truth, "1", C, KillRule::None, DataRule::One},
    {kw::SIZE, Form::Size, nullptr, A, KillRule::Absent, DataRule::One},
    {kw::SIZEMIN, Form::Size, nullptr, A, KillRule::Absent, DataRule::One},
    {kw::SIZEWIN, Form::Size, nullptr, A, KillRule::Absent, DataRule::One},
    {kw::T, Form::Text, nullptr, N, KillRule::None, DataRule::Special},
    {kw::TB, Form::Text, nullptr, N, KillRule::None, DataRule::Special},
    {kw::TBCOLOR, Form::Colour, nullptr, A, KillRule::Absent, DataRule::Present},
    {kw::TFCOLOR, Form::Colour, nullptr, A, KillRule::Absent, DataRule::Present},
    {kw::TITLE, Form::Text, nullptr, A, KillRule::Absent, DataRule::Present},
    {kw::TYPE, Form::Text, nullptr, N, KillRule::None, DataRule::One},
    {kw::UNITS, Form::Units, nullptr, A, KillRule::Absent, DataRule::One},
    {kw::VISIBLE, Form::Truth, "1", A, KillRule::Default, DataRule::One},
    {kw::YATTRS, Form::Text, nullptr, A, KillRule::None, DataRule::One},
    {kw::ZACOLOR, Form::Colour, nullptr, A, KillRule::Absent, DataRule::One},
    {kw::ZMAX, Form::Truth, "0", A, KillRule::Default, DataRule::One},
    {kw::ZMDIACTIVE, Form::Text, nullptr, N, KillRule::None, DataRule::One},
    {kw::ZMESSAGE, Form::Text, nullptr, A, KillRule::Absent, DataRule::Present},
    {kw::ZPROTECT, Form::Truth, "0", A, KillRule::Default, DataRule::One},
    {kw::ZSTATUSBAR, Form::Text, nullptr, N, KillRule::None, DataRule::Special},
    {kw::ZWINMENU, Form::OptionalName, nullptr, A, KillRule::Absent, DataRule::Present},
};

// Unlike the frame, a child has PARENT, SCROLL, DEFBUTTON, ZCANCELBUTTON, NEXTG and ZNEXTG, and it
// has no DISPLAY, MODAL, ZSTATUSBAR, ZWINMENU, ZACOLOR or ZMDIACTIVE. PARENT can be set at
// creation only, so a child stays in one frame.
constexpr MAttrRule kChildRules[] = {
    {kw::ACTIVE, Form::Truth, "1", A, KillRule::Default, DataRule::One},
    {kw::BCOLOR, Form::Colour, nullptr, A, KillRule::Absent, DataRule::One},
    {kw::COLOR, Form::Colour, nullptr, A, KillRule::Absent, DataRule::One},
    {kw::DEFBUTTON, Form::Name, nullptr, A, KillRule::Absent, DataRule::Present},
    {kw::EVENT, Form::Text, nullptr, N, KillRule::None, DataRule::Special},
    {kw::FCOLOR, Form::Colour, nullptr, A, KillRule::Absent, DataRule::One},
    {kw::FFACE, Form::FontFace, nullptr, A, KillRule::Absent, DataRule::One},
    {kw::FSIZE, Form::FontSize, nullptr, A, KillRule::Absent, DataRule::One},
    {kw::FSTYLE, Form::FontStyle, nullptr, A, KillRule::Absent, DataRule::One},
    {kw::G, Form::Text, nullptr, N, KillRule::None, DataRule::Special},
    {kw::ICON, Form::Icon, nullptr, A, KillRule::Absent, DataRule::Present},
    {kw::ICONIFY, Form::Truth, "1", C, KillRule::None, DataRule::One},
    {kw::ID, Form::Text, nullptr, N, KillRule::None, DataRule::One},
    {kw::ITITLE, Form::Text, nullptr, A, KillRule::Absent, DataRule::Present},
    {kw::LINKTOPIC, Form::Text, nullptr, C, KillRule::None, DataRule::Present},
    {kw::M, Form::Text, nullptr, N, KillRule::None, DataRule::Special},
    {kw::MENUBAR, Form::OptionalName, nullptr, A, KillRule::Absent, DataRule::Present},
    {kw::MIN, Form::Truth, "0", A, KillRule::Default, DataRule::One},
    {kw::NEXTG, Form::Name, nullptr, A, KillRule::Absent, DataRule::Present},
    {kw::PARENT, Form::Name, nullptr, C, KillRule::None, DataRule::Present},
    {kw::POS, Form::Pos, nullptr, A, KillRule::Absent, DataRule::One},
    {kw::PTYPE, Form::Pointer, nullptr, A, KillRule::Absent, DataRule::Present},
    {kw::RESIZE, Form::Truth, "1", C, KillRule::None, DataRule::One},
    {kw::SCROLL, Form::Truth, "1", C, KillRule::None, DataRule::One},
    {kw::SIZE, Form::Size, nullptr, A, KillRule::Absent, DataRule::One},
    {kw::SIZEMIN, Form::Size, nullptr, A, KillRule::Absent, DataRule::One},
    {kw::SIZEWIN, Form::Size, nullptr, A, KillRule::Absent, DataRule::One},
    {kw::T, Form::Text, nullptr, N, KillRule::None, DataRule::Special},
    {kw::TB, Form::Text, nullptr, N, KillRule::None, DataRule::Special},
    {kw::TBCOLOR, Form::Colour, nullptr, A, KillRule::Absent, DataRule::Present},
    {kw::TFCOLOR, Form::Colour, nullptr, A, KillRule::Absent, DataRule::Present},
    {kw::TITLE, Form::Text, nullptr, A, KillRule::Absent, DataRule::Present},
    {kw::TYPE, Form::Text, nullptr, N, KillRule::None, DataRule::One},
    {kw::UNITS, Form::Units, nullptr, A, KillRule::Absent, DataRule::One},
    {kw::VISIBLE, Form::Truth, "1", A, KillRule::Default, DataRule::One},
    {kw::YATTRS, Form::Text, nullptr, A, KillRule::None, DataRule::One},
    {kw::ZCANCELBUTTON, Form::Name, nullptr, A, KillRule::Absent, DataRule::Present},
    {kw::ZMAX, Form::Truth, "0", A, KillRule::Default, DataRule::One},
    {kw::ZMESSAGE, Form::Text, nullptr, A, KillRule::Absent, DataRule::Present},
    {kw::ZNEXTG, Form::OptionalName, nullptr, A, KillRule::Absent, DataRule::Present},
    {kw::ZPROTECT, Form::Truth, "0", A, KillRule::Default, DataRule::One},
};

// Both types have the same events.
constexpr int kEventIds[] = {
    kw::CHAR,  kw::CLICK,     kw::CLOSE,       kw::DBLCLICK, kw::FOCUS,  kw::HELP,    kw::KEYDOWN,
    kw::KEYUP, kw::LINKCLOSE, kw::LINKEXECUTE, kw::LINKOPEN, kw::MAX,    kw::MIN,     kw::MOVE,
    kw::PDOWN, kw::PDRAG,     kw::PMOVE,       kw::PUP,      kw::RESIZE, kw::RESTORE, kw::UNFOCUS,
};

// Realizes a window's members around its presentation: menus before the
// frame, toolbars after it, gadgets at the first apply, timers last.
bool realize_window(MEntity& e, MWindowCollections& c, bool first) {
    // A step that fails does not stop the later ones: ok only ever drops to false, so one bad menu
    // still leaves the window with its frame, toolbars and timers. A missing presentation is
    // passed over and is not a failure.
    bool ok = MWindowCollections::Realize(c.Menus());
    if (MPresentation* p = e.Presentation(); p && !p->Realize(first)) ok = false;
    if (!MWindowCollections::Realize(c.Toolbars())) ok = false;
    if (first && !MWindowCollections::Realize(c.Gadgets())) ok = false;
    if (!MWindowCollections::Realize(c.Timers())) ok = false;
    return ok;
}

}  // namespace

// ---- the frame -----------------------------------------------------------------------------

MeMDI::MeMDI(MElementRef self, MElementRef parent)
    : MEntity(self, parent, kFrameRules, int(std::size(kFrameRules)), etype::ZMDI),
      event_(false, kEventIds, int(std::size(kEventIds))),
      collections_(self) {}

MeMDI::~MeMDI() {
    // Its children cannot stand without it: they go before its window.
    MElementList& windows = MModel::Get().Roots().windows;
    // Children returns a vector of its own, so taking entries out of the root window list inside
    // the loop does not upset the walk. The false asks for hidden and disabled children too, since
    // they must go as well.
    for (MElementRef child : Children(false)) {
        windows.Remove(child);
        MElementRef gone = child;
        MElementRef::Delete(gone, false);
    }
}

MEventList* MeMDI::EventListFor(int id) { return id == kw::EVENT ? &event_ : nullptr; }

std::unique_ptr<MSsvnNode> MeMDI::SubNodeFor(int id) {
    if (id == kw::ZSTATUSBAR) return status_bar_.GetNode();
    return collections_.SubNode(id);
}

void MeMDI::Notify(MNotification& n) {
    switch (n.Code()) {
    // The frame's own presentation hears of the change before its child windows do. The Modal code
    // is passed on too, though MeMDIChild::Notify does nothing with it.
    case NotifyCode::Enable:
    case NotifyCode::Modal:
        if (presentation_) presentation_->Notify(n);
        NotifyChildWindows(Self(), n);
        return;
    case NotifyCode::Timers:
        // Timers of the frame and of its children are told in one pass, because a change of the
        // frame's ACTIVE concerns them all.
        NotifyAll(collections_.Timers(), n);
        NotifyChildWindows(Self(), n);
        return;
    default: return;
    }
}

// Answers in the sense of $DATA: 2 for nodes below but no value, 1 for a value alone, 0 for
// nothing. Ids not handled here go to the collections.
bool MeMDI::SpecialData(int id, int* data) {
    switch (id) {
    case kw::EVENT: *data = event_.Empty() ? 0 : 2; return true;
    // The status bar's attributes are below it while it is present.
    case kw::ZSTATUSBAR: *data = status_bar_.Present() ? 2 : 0; return true;
    // ZMDIACTIVE counts as defined even while no child is active; reading it then gives empty
    // text.
    case kw::ZMDIACTIVE: *data = 1; return true;
    default: return collections_.Data(id, data);
    }
}

bool MeMDI::SpecialGet(int id, std::string& out) {
    // Attributes that QueryShown answers come from there and not from the cases below. The cases
    // append to out and do not clear it first.
    if (QueryShown(id, out)) return true;
    switch (id) {
    case kw::ID: Self().AppendHex(out); return true;
    case kw::TYPE: out += "ZMDI"; return true;
    case kw::ZMDIACTIVE:
        // With no active child nothing is appended, yet the read still succeeds.
        if (MElementRef a = ActiveChild(); a.IsValid()) out += a.GetName();
        return true;
    default: return false;
    }
}

// EVENT and ZSTATUSBAR are emptied in place, as they are members of this object; the collections
// decide about the rest.
bool MeMDI::SpecialKill(int id) {
    switch (id) {
    case kw::EVENT: event_.DeleteAll(); return true;
    case kw::ZSTATUSBAR: status_bar_.MakeAbsent(); return true;
    default: return collections_.Kill(id);
    }
}

bool MeMDI::ApplyChanges() {
    if (!table_.changed) return true;
    // Cleared before any work, not after: members realized further down apply their parent first
    // (see MeMenu::ApplyChanges) and so call back into this method. They must find the flag down
    // and return at once, or the two would call each other without end.
    table_.changed = false;
    const bool first = !realized_;
    bool result = true;
    if (first) {
        // Another display is reported with 47 but does not stop the creation: the value goes back
        // to "300" and the frame is made there.
        if (table_.Text(kw::DISPLAY) != "300") {
            SetAttrError(kw::DISPLAY, 47);
            table_.Store(kw::DISPLAY, "300");
        }
        // A conflict ends the frame before it has any presentation. Delete takes this object down
        // through a local reference, so nothing of it may be touched afterwards and the method
        // must return at once.
        if (ModalConflict(Self())) {
            SetAttrError(kw::MODAL, 54);
            MElementRef self = Self();
            MElementRef::Delete(self, true);
            return false;
        }
        // ITITLE is filled from TITLE at the first apply only; a TITLE set later does not change
        // it.
        if (!table_.Present(kw::ITITLE) && table_.Present(kw::TITLE)) table_.Store(kw::ITITLE, table_.Text(kw::TITLE));
        // The error is recorded while Self() can still be asked, then the element deletes itself.
        // As with the modal conflict, only the return may follow.
        if (!MakePresentation()) {
            MModel::Get().Errors().SetElement(-1, Self());
            MElementRef self = Self();
            MElementRef::Delete(self, true);
            return false;
        }
    }
    // Done once, which is enough because LINKTOPIC can be set at creation only.
    if (first) MakeLinkTopic(table_, Self(), dde_topic_);
    // Taken now because the flag is lowered after the realize, and the timers below still need to
    // know.
    const bool active_changed = table_.Value(kw::ACTIVE).changed;
    if (!realize_window(*this, collections_, first)) result = false;
    table_.Value(kw::ACTIVE).changed = false;
    // Notify passes this on to the children, so their timers learn of a frame that was enabled or
    // disabled.
    if (first || active_changed) {
        MNotification timers(NotifyCode::Timers);
        Notify(timers);
    }
    // Set even when a member failed: the presentation exists by now, and the next apply must not
    // go through the creation steps again.
    realized_ = true;
    return result;
}

bool MeMDI::CanBeActive(MElementRef child) {
    // The entity is fetched only after these tests pass, so an empty reference or a window of
    // another type simply yields false.
    if (!child.IsValid() || child.GetType() != etype::ZMDICHILD || !child.GetEntityFlag()) return false;
    MEntity* e = child.GetEntity();
    // Judged by the model's attributes and not by what is on the screen, so the answer is right
    // even before the presentation has caught up.
    return e->Table().Truth(kw::VISIBLE) && e->IsActive();
}

std::vector<MElementRef> MeMDI::Children(bool only_activatable) const {
    std::vector<MElementRef> out;
    // Children are kept in the model's root window list beside all other windows, not in the
    // frame's collections, so they are picked out by type and parent. The result keeps the order
    // of that list, which Reactivate relies on when it takes the first sibling.
    MElementList& windows = MModel::Get().Roots().windows;
    for (std::size_t i = 0; i < windows.Count(); ++i) {
        MElementRef w = windows.At(i);
        if (!w.IsValid() || w.GetType() != etype::ZMDICHILD || w.GetParentRef() != Self()) continue;
        if (!only_activatable || CanBeActive(w)) out.push_back(w);
    }
    return out;
}

MElementRef MeMDI::ActiveChild() const {
    // active_ may still hold a child that has gone, so it is tested at each call. Code that wants
    // the active child should come through here and not read active_ itself.
    return active_.IsValid() && active_.GetType() == etype::ZMDICHILD ? active_ : MElementRef();
}

void MeMDI::ChangeActive(MElementRef now, MPresentation* before, bool deleting) {
    // The model is switched first, so a view that asks for ActiveChild while showing the change
    // already gets the new one. With no presentation, or one that is no MMdiFrameView, the cast
    // gives null and only the model changes.
    active_ = now;
    if (auto* view = dynamic_cast<MMdiFrameView*>(presentation_.get())) view->ShowActiveChild(before, now, deleting);
}

void MeMDI::ActivateChild(MElementRef child, bool can) {
    MEntity* e = child.IsValid() ? child.GetEntity() : nullptr;
    // The child's own presentation goes along as the one that was active. It is used only if this
    // child now loses the activation.
    Reactivate(child, can, e ? e->Presentation() : nullptr, false);
}

// Only two cases change anything: the active child can no longer be active, or nobody is active
// and this child can be. With children a (active), b (hidden) and c, hiding a activates c; showing
// b afterwards changes nothing, as c holds the activation. Hiding c then gives it to b.
void MeMDI::Reactivate(MElementRef child, bool can, MPresentation* view, bool deleting) {
    const MElementRef current = ActiveChild();
    if (current == child && !can) {
        // The first sibling that can take it does, in name order.
        MElementRef next;
        // The child itself has to be skipped by hand: while it is being deleted its attributes may
        // still say that it can be active. If no sibling is left, next stays empty and the frame
        // has no active child.
        for (MElementRef c : Children(true))
            if (c != child) {
                next = c;
                break;
            }
        ChangeActive(next, view, deleting);
    } else if (current.IsNull() && can) {
        // No child was active, so there is no earlier presentation to pass.
        ChangeActive(child, nullptr, false);
    }
}

void MeMDI::ChildMade(MElementRef child) {
    // Unlike Reactivate, this takes the activation away from a sibling that holds it. A child made
    // hidden or disabled leaves things as they are.
    if (!CanBeActive(child) || ActiveChild() == child) return;
    const MElementRef before = ActiveChild();
    // The earlier child's presentation is looked up before the change, so that the view can take
    // the active look from it.
    MEntity* e = before.IsValid() ? before.GetEntity() : nullptr;
    ChangeActive(child, e ? e->Presentation() : nullptr, false);
}

void MeMDI::UserActivated(MElementRef child) {
    // Sets active_ directly and does not go through ChangeActive, because the request comes from
    // the presentation, which already shows the child; calling the view again would answer it with
    // its own news. A child of another frame is ignored.
    if (CanBeActive(child) && child.GetParentRef() == Self()) active_ = child;
}

void MeMDI::ChildGone(MElementRef child, MPresentation* view) {
    // Deleting a child that is not active changes nothing. The false given for can holds whatever
    // the child's attributes say.
    if (active_ == child) Reactivate(child, false, view, true);
}

// ---- the child -----------------------------------------------------------------------------

MeMDIChild::MeMDIChild(MElementRef self, MElementRef parent)
    : MEntity(self, parent, kChildRules, int(std::size(kChildRules)), etype::ZMDICHILD),
      event_(false, kEventIds, int(std::size(kEventIds))),
      collections_(self) {}

MeMDIChild::~MeMDIChild() {
    // A sibling takes the activation before this child's window goes.
    if (MeMDI* frame = Frame()) frame->ChildGone(Self(), presentation_.get());
}

MeMDI* MeMDIChild::Frame() {
    MElementRef p = table_.parent;
    // The type test is what makes the static_cast valid. Callers must expect null, as when the
    // child is deleted because CheckParent refused it.
    return p.IsValid() && p.GetType() == etype::ZMDI ? static_cast<MeMDI*>(p.GetEntity()) : nullptr;
}

MCommandTable* MeMDIChild::GetCommandTable() {
    // Menus of a child take their slots in the frame's table, so their command ids share one
    // numbering with the frame's own menus. Null without a frame, and such a menu then gets no
    // slot.
    MeMDI* frame = Frame();
    return frame ? frame->GetCommandTable() : nullptr;
}

MAccelTable* MeMDIChild::GetAccelTable() {
    MeMDI* frame = Frame();
    return frame ? frame->GetAccelTable() : nullptr;
}

void MeMDIChild::RemoveChild(MElementRef child) {
    // The category is read before the removal, and the presentation is told after it, so that it
    // measures the gadgets that remain.
    const bool gadget = child.GetCategory() == Category::Gadget;
    collections_.RemoveChild(child);
    if (gadget && presentation_) presentation_->GadgetsChanged();
}

MEventList* MeMDIChild::EventListFor(int id) { return id == kw::EVENT ? &event_ : nullptr; }

void MeMDIChild::Notify(MNotification& n) {
    switch (n.Code()) {
    case NotifyCode::Enable:
        // Nothing is passed further down here, since a child window has no child windows of its
        // own.
        if (presentation_) presentation_->Notify(n);
        return;
    case NotifyCode::Timers: NotifyAll(collections_.Timers(), n); return;
    default: return;
    }
}

bool MeMDIChild::SpecialData(int id, int* data) {
    if (id == kw::EVENT) {
        *data = event_.Empty() ? 0 : 2;
        return true;
    }
    return collections_.Data(id, data);
}

bool MeMDIChild::SpecialGet(int id, std::string& out) {
    if (QueryShown(id, out)) return true;
    switch (id) {
    case kw::ID: Self().AppendHex(out); return true;
    case kw::TYPE: out += "ZMDICHILD"; return true;
    default: return false;
    }
}

bool MeMDIChild::SpecialKill(int id) {
    if (id == kw::EVENT) {
        event_.DeleteAll();
        return true;
    }
    return collections_.Kill(id);
}

// PARENT must name a ZMDI window: absent 52, no window of that name 48,
// another type 47.  The child cannot stand without its frame.
bool MeMDIChild::CheckParent() {
    // The code stays 0 while all is well; any other value is reported on PARENT and deletes the
    // child. After a false the object is gone, so the caller must return without touching it.
    int code = 0;
    MElementRef frame;
    if (!table_.Present(kw::PARENT)) {
        code = 52;
    } else {
        std::size_t at;
        MElementList& windows = MModel::Get().Roots().windows;
        if (!windows.Find(table_.Text(kw::PARENT), &at))
            code = 48;
        else if (frame = windows.At(at); frame.GetType() != etype::ZMDI)
            code = 47;
    }
    if (code != 0) {
        SetAttrError(kw::PARENT, code);
        MElementRef self = Self();
        MElementRef::Delete(self, true);
        return false;
    }
    // From here on Frame() finds the frame, and with it its command table and accelerators.
    table_.parent = frame;
    return true;
}

// Appearance and UNITS come from the frame unless given.
void MeMDIChild::InheritDefaults() {
    // This runs at each apply, but a value once present is left alone, so ITITLE does not follow
    // later changes of TITLE.
    if (!table_.Present(kw::ITITLE) && table_.Present(kw::TITLE)) table_.Store(kw::ITITLE, table_.Text(kw::TITLE));
    MElementRef parent = table_.parent;
    if (!parent.IsValid()) return;
    MAttrTbl& p = parent.GetEntity()->Table();
    for (int id : {kw::BCOLOR, kw::FCOLOR, kw::COLOR, kw::TBCOLOR, kw::TFCOLOR, kw::FSIZE, kw::FSTYLE, kw::FFACE,
                   kw::UNITS}) {
        // The child's own value wins, and what the frame lacks is not copied. A copy then counts
        // as the child's own: if the child took BCOLOR from the frame, a later BCOLOR of the frame
        // does not reach it. A child still without one picks it up at its next apply.
        if (table_.Present(id) || !p.Present(id)) continue;
        // Written straight into the value, leaving its changed flag as it was.
        MAttrValue& v = table_.Value(id);
        v.present = true;
        v.text = p.Text(id);
    }
}

bool MeMDIChild::ApplyChanges() {
    // A new or deleted event counts: the child's close button follows
    // CLOSE.
    if (!table_.changed && !event_.changed) return true;
    // Both flags go down before the work starts, for the same reason as in the frame: members
    // being realized apply their parent and must not start this again.
    table_.changed = false;
    event_.changed = false;
    const bool first = !realized_;
    bool result = true;
    // On false CheckParent has already deleted this object, hence the bare return.
    if (first && !CheckParent()) return false;
    MElementRef parent = table_.parent;
    if (!parent.IsValid()) return false;
    // The frame comes first: the child's window stands inside the frame's, and the defaults below
    // are read from the frame's table. A frame without pending changes answers true at once.
    if (!parent.GetEntity()->ApplyChanges()) return false;
    InheritDefaults();
    // Comes after InheritDefaults so that the presentation is made with the inherited colours,
    // font and units.
    if (first && !MakePresentation()) {
        MModel::Get().Errors().SetElement(-1, Self());
        MElementRef self = Self();
        MElementRef::Delete(self, true);
        return false;
    }
    if (first) MakeLinkTopic(table_, Self(), dde_topic_);
    // The frame decides again which child is active when this one was
    // made, shown, hidden, enabled or disabled.
    const bool activation = first || table_.Value(kw::ACTIVE).changed || table_.Value(kw::VISIBLE).changed;
    // MENUBAR names one of the frame's menus.
    if (table_.Value(kw::MENUBAR).changed && table_.Present(kw::MENUBAR) && !table_.Text(kw::MENUBAR).empty()) {
        // The name is looked up among the frame's menus, not the child's own, and an empty name
        // needs no menu. The changed flag is only read here, so it is still up when the
        // presentation is realized below. A wrong name is reported, but the apply goes on.
        std::size_t at;
        MeMDI* frame = Frame();
        if (frame == nullptr || !frame->Collections().Menus().Find(table_.Text(kw::MENUBAR), &at)) {
            SetAttrError(kw::MENUBAR, 47);
            result = false;
        }
    }
    if (!realize_window(*this, collections_, first)) result = false;
    // Both flags have done their work: activation above keeps what they said for the call to the
    // frame at the end.
    table_.Value(kw::ACTIVE).changed = false;
    table_.Value(kw::VISIBLE).changed = false;
    if (first) {
        MNotification timers(NotifyCode::Timers);
        Notify(timers);
    }
    // NEXTG and ZNEXTG must name a gadget of the window.
    if (table_.Value(kw::NEXTG).TakeChanged() && table_.Present(kw::NEXTG) &&
        FindGadget(Self(), table_.Text(kw::NEXTG)).IsNull()) {
        SetAttrError(kw::NEXTG, 47);
        result = false;
    }
    // Unlike NEXTG, an empty ZNEXTG is accepted without a search.
    if (table_.Value(kw::ZNEXTG).TakeChanged() && table_.Present(kw::ZNEXTG) &&
        !table_.Text(kw::ZNEXTG).empty() && FindGadget(Self(), table_.Text(kw::ZNEXTG)).IsNull()) {
        SetAttrError(kw::ZNEXTG, 47);
        result = false;
    }
    realized_ = true;
    // Last of all, when the child is realized and its presentation can be shown as active. A new
    // child takes the activation from its siblings; a changed one gets it only if nobody has it,
    // or gives it up if it no longer can hold it.
    if (MeMDI* frame = Frame(); frame && activation) {
        if (first)
            frame->ChildMade(Self());
        else
            frame->ActivateChild(Self(), MeMDI::CanBeActive(Self()));
    }
    return result;
}

std::unique_ptr<MEntity> MakeMdiFrameEntity(MElementRef self, MElementRef parent) {
    return std::make_unique<MeMDI>(self, parent);
}
std::unique_ptr<MEntity> MakeMdiChildEntity(MElementRef self, MElementRef parent) {
    return std::make_unique<MeMDIChild>(self, parent);
}

}  // namespace zvk::mw
