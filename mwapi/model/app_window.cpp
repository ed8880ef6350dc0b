// The plain window's attributes and its apply.
#include "mwapi/model/app_window.h"

#include <vector>

#include "mwapi/model/gadget.h"
#include "mwapi/model/keywords.h"
#include "mwapi/model/modal_rules.h"
#include "mwapi/model/model.h"
#include "mwapi/model/notification.h"
#include "mwapi/values/scalars.h"

namespace zvk::mw {

namespace {

using Form = AttrForm;
constexpr auto A = SetRule::Any;
constexpr auto C = SetRule::Creation;
constexpr auto N = SetRule::No;

// Each row gives the attribute's id, the form ParseAttrText checks its text against, its initial
// text, and the rules for setting, killing and $DATA. A row with an initial text makes the
// attribute present and changed as soon as MAttrTbl is built; nullptr leaves it absent until
// something stores it. The order of rows carries no meaning, because Rule searches by id and the
// table sorts its own list of ids. An id should have one row: Rule stops at the first match.
constexpr MAttrRule kRules[] = {
    {kw::ACTIVE, Form::Truth, "1", A, KillRule::Default, DataRule::One},
    {kw::BCOLOR, Form::Colour, nullptr, A, KillRule::Absent, DataRule::One},
    {kw::COLOR, Form::Colour, nullptr, A, KillRule::Absent, DataRule::One},
    {kw::DEFBUTTON, Form::Name, nullptr, A, KillRule::Absent, DataRule::Present},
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
    {kw::TIED, Form::Truth, "0", C, KillRule::None, DataRule::One},
    {kw::TITLE, Form::Text, nullptr, A, KillRule::Absent, DataRule::Present},
    {kw::TYPE, Form::Text, nullptr, N, KillRule::None, DataRule::One},
    {kw::UNITS, Form::Units, nullptr, A, KillRule::Absent, DataRule::One},
    {kw::VISIBLE, Form::Truth, "1", A, KillRule::Default, DataRule::One},
    {kw::YATTRS, Form::Text, nullptr, A, KillRule::None, DataRule::One},
    {kw::ZBEVENT, Form::Text, nullptr, N, KillRule::None, DataRule::Special},
    {kw::ZBLDMODE, Form::Text, nullptr, A, KillRule::None, DataRule::Present},
    {kw::ZCANCELBUTTON, Form::Name, nullptr, A, KillRule::Absent, DataRule::Present},
    {kw::ZGRID, Form::Size, nullptr, A, KillRule::Absent, DataRule::Present},
    {kw::ZMAX, Form::Truth, "0", A, KillRule::Default, DataRule::One},
    {kw::ZMESSAGE, Form::Text, nullptr, A, KillRule::Absent, DataRule::Present},
    {kw::ZNEXTG, Form::OptionalName, nullptr, A, KillRule::Absent, DataRule::Present},
    {kw::ZPROTECT, Form::Truth, "0", A, KillRule::Default, DataRule::One},
    {kw::ZPSELECT, Form::Name, nullptr, A, KillRule::Absent, DataRule::Present},
    {kw::ZSTATUSBAR, Form::Text, nullptr, N, KillRule::None, DataRule::Special},
    {kw::ZVALUE, Form::Text, nullptr, N, KillRule::None, DataRule::One},
};

// The events a window takes under EVENT. The link events stand only here and not in the build mode
// list, which has the gadget selection, move and resize events instead.
constexpr int kEventIds[] = {
    kw::CHAR,  kw::CLICK,     kw::CLOSE,       kw::DBLCLICK, kw::FOCUS,  kw::HELP,    kw::KEYDOWN,
    kw::KEYUP, kw::LINKCLOSE, kw::LINKEXECUTE, kw::LINKOPEN, kw::MAX,    kw::MIN,     kw::MOVE,
    kw::PDOWN, kw::PDRAG,     kw::PMOVE,       kw::PUP,      kw::RESIZE, kw::RESTORE, kw::UNFOCUS,
};
constexpr int kBuildEventIds[] = {
    kw::CHAR,       kw::CLICK,  kw::CLOSE,    kw::DBLCLICK, kw::FOCUS,     kw::HELP,
    kw::KEYDOWN,    kw::KEYUP,  kw::MAX,      kw::MIN,      kw::MOVE,      kw::PDOWN,
    kw::PDRAG,      kw::PMOVE,  kw::PUP,      kw::RESIZE,   kw::RESTORE,   kw::UNFOCUS,
    kw::ZGDESELECT, kw::ZGMOVE, kw::ZGRESIZE, kw::ZGSELECT, kw::ZMCOMMAND, kw::ZTRACK,
};

// The level below ZGRID: its switches SNAPPOS, SNAPSIZE and VISIBLE.  A
// switch set on a window without a grid gives it one character cell; a
// change of VISIBLE has the window apply its grid again.
constexpr int kGridIds[] = {kw::SNAPPOS, kw::SNAPSIZE, kw::VISIBLE};

// The node holds references to the window's own table and switch byte, so it must not outlive the
// window it was made for. It acts only while found_ is set. With no switch found, a set reports
// success and changes nothing, a get appends nothing and a kill does nothing.
class MSnapGridNode : public MSsvnIdNode {
  public:
    MSnapGridNode(MAttrTbl& table, std::uint8_t& flags)
        : MSsvnIdNode(kGridIds, int(std::size(kGridIds))), table_(table), flags_(flags) {}
    // Refuses with code 46 whatever the arguments, so the switches stay the fixed set of kGridIds.
    int Create(const std::string_view*, MElementRef*) override { return 46; }
    // The flags start at 7, with every switch on. Setting SNAPSIZE to a false text gives 7 & ~2 =
    // 5 and leaves the grid alone, while setting VISIBLE to a false text gives 7 & ~4 = 3 and also
    // marks the grid as changed. Setting VISIBLE to the state it already has marks nothing.
    bool SetValue(std::string_view text) override {
        if (!found_) return true;
        if (!table_.Present(kw::ZGRID)) {
            table_.Store(kw::ZGRID, "1,1,CHAR");
            table_.changed = true;
        }
        const bool was = (flags_ & Bit()) != 0, on = parse_truth(text);
        flags_ = std::uint8_t(on ? flags_ | Bit() : flags_ & ~Bit());
        if (current_ == kw::VISIBLE && was != on) GridChanged();
        return true;
    }
    void GetValue(std::string& out) override {
        if (found_) out += (flags_ & Bit()) ? '1' : '0';
    }
    // A killed switch goes back to on, its starting state, not to off. The old bit is tested
    // before it is set, so the grid is marked only when VISIBLE really goes from off to on.
    void Kill() override {
        if (!found_) return;
        if (current_ == kw::VISIBLE && !(flags_ & Bit())) GridChanged();
        flags_ = std::uint8_t(flags_ | Bit());
    }

  private:
    // Whatever is neither SNAPPOS nor SNAPSIZE falls through to the visible bit, so callers test
    // found_ before they rely on the result.
    std::uint8_t Bit() const {
        return current_ == kw::SNAPPOS ? MeAppWin::kSnapPos
               : current_ == kw::SNAPSIZE ? MeAppWin::kSnapSize
                                          : MeAppWin::kGridVisible;
    }
    // Both marks are needed: the one on the attribute says that the grid changed, and without the
    // one on the table MeAppWin::ApplyChanges returns before it looks at any attribute. The grid's
    // text and presence stay as they are.
    void GridChanged() {
        table_.Value(kw::ZGRID).changed = true;
        table_.changed = true;
    }
    MAttrTbl& table_;
    std::uint8_t& flags_;
};

}  // namespace

// ZGRID and ZSTATUSBAR have their level below in the window itself; any other id is left to the
// collections of menus, gadgets, timers and the like.
std::unique_ptr<MSsvnNode> MeAppWin::SubNodeFor(int id) {
    if (id == kw::ZGRID) return std::make_unique<MSnapGridNode>(table_, grid_flags_);
    if (id == kw::ZSTATUSBAR) return status_bar_.GetNode();
    return collections_.SubNode(id);
}

MeAppWin::MeAppWin(MElementRef self, MElementRef parent)
    : MEntity(self, parent, kRules, int(sizeof kRules / sizeof kRules[0]), etype::APPLICATION),
      event_(false, kEventIds, int(sizeof kEventIds / sizeof kEventIds[0])),
      zbevent_(true, kBuildEventIds, int(sizeof kBuildEventIds / sizeof kBuildEventIds[0])),
      collections_(self) {}

MeAppWin::~MeAppWin() {
    // Its child windows cannot stand without it (a dialog over it among
    // them): they go before its window, each with its own children.
    MElementList& windows = MModel::Get().Roots().windows;
    // The children are collected first and deleted afterwards, because deleting takes entries out
    // of the list being walked, and a child window's own destructor takes out its children too.
    // Only direct children are gathered, so no reference here is deleted by one of the others on
    // its way down.
    std::vector<MElementRef> children;
    for (std::size_t i = 0; i < windows.Count(); ++i) {
        const MElementRef w = windows.At(i);
        if (w.IsValid() && w.GetType() == etype::APPLICATION && w.GetParentRef() == Self()) children.push_back(w);
    }
    for (MElementRef child : children) {
        windows.Remove(child);
        MElementRef::Delete(child, false);
    }
}

// Both lists can be reached by name in either mode; which of them events are looked up in is
// decided by ActiveEvents. An id that names no event list gives null.
MEventList* MeAppWin::EventListFor(int id) {
    if (id == kw::EVENT) return &event_;
    if (id == kw::ZBEVENT) return &zbevent_;
    return nullptr;
}

// Enable and Modal may come before the first apply has made a presentation, hence the null test;
// the child windows are told in either case. Codes not listed here stop at this window.
void MeAppWin::Notify(MNotification& n) {
    switch (n.Code()) {
    case NotifyCode::Enable:
    case NotifyCode::Modal:
        if (presentation_) presentation_->Notify(n);
        NotifyChildWindows(Self(), n);
        return;
    case NotifyCode::Timers: TellTimers(n); return;
    default: return;
    }
}

// A child window of this type comes back here through its own Notify, so the news travels down the
// tree, at each level to the timers first and then to the windows below.
void MeAppWin::TellTimers(MNotification& n) {
    NotifyAll(collections_.Timers(), n);
    NotifyChildWindows(Self(), n);
}

// Presence of ZBLDMODE is the mark of build mode, even when its text is empty. Such a window
// counts as active whatever ACTIVE says.
bool MeAppWin::IsActive() { return table_.Present(kw::ZBLDMODE) || MEntity::IsActive(); }

// The numbers are those of $DATA: 0 for nothing, 1 for a value, 2 for a level below, 3 for both.
// ZPSELECT is answered from the live selection and not from the stored name, to agree with
// SpecialGet.
bool MeAppWin::SpecialData(int id, int* data) {
    switch (id) {
    case kw::EVENT: *data = event_.Empty() ? 0 : 2; return true;
    case kw::ZBEVENT: *data = zbevent_.Empty() ? 0 : 2; return true;
    case kw::ZPSELECT: *data = collections_.Selection().GetCurrent().IsNull() ? 0 : 1; return true;
    // A grid has its switches below it.
    case kw::ZGRID: *data = table_.Present(kw::ZGRID) ? 3 : 0; return true;
    // The status bar's attributes are below it while it is present.
    case kw::ZSTATUSBAR: *data = status_bar_.Present() ? 2 : 0; return true;
    default: return collections_.Data(id, data);
    }
}

// True means that the value was appended to out here; false leaves the id to the general way of
// reading. What the presentation reports wins over what the table holds.
bool MeAppWin::SpecialGet(int id, std::string& out) {
    // Where the window is and how big, as its presentation sees it now.
    if (QueryShown(id, out)) return true;
    switch (id) {
    case kw::ID: Self().AppendHex(out); return true;
    case kw::TYPE: out += "APPLICATION"; return true;
    case kw::ZVALUE: return collections_.Get(id, out);
    case kw::ZPSELECT: {
        // The primary selection as it is now, however it was made.
        const MElementRef current = collections_.Selection().GetCurrent();
        if (current.IsValid()) out += current.GetName();
        return true;
    }
    case kw::ZBLDMODE: out += table_.Text(kw::ZBLDMODE) == "TARGET" ? "TARGET" : ""; return true;
    default: return false;
    }
}

// The return value says whether the id was handled here, and ok whether the text was accepted.
// Empty text asks for plain build mode and TARGET for target mode; other text is refused and the
// table keeps what it had. The admit flag is cleared by a first apply that finds no ZBLDMODE, so
// from then on both texts are refused as well.
bool MeAppWin::SpecialSet(int id, std::string_view text, bool* ok) {
    if (id != kw::ZBLDMODE) return false;
    // Build mode is set before the window's first apply, or not at all;
    // a window in build mode switches target mode at any time.
    *ok = bldmode_admit_ && (text.empty() || text == "TARGET");
    if (*ok) table_.Store(kw::ZBLDMODE, std::string(text));
    return true;
}

bool MeAppWin::SpecialKill(int id) {
    switch (id) {
    case kw::EVENT: event_.DeleteAll(); return true;
    case kw::ZBEVENT: zbevent_.DeleteAll(); return true;
    case kw::ZSTATUSBAR: status_bar_.MakeAbsent(); return true;
    case kw::ZGRID:
        // No grid, and every switch on again.
        table_.MarkAbsent(kw::ZGRID);
        // 1 | 2 | 4 = 7, the value the member starts with, so a grid set later does not take over
        // switches from the killed one.
        grid_flags_ = kSnapPos | kSnapSize | kGridVisible;
        return true;
    case kw::ZBLDMODE:
        // Only TARGET is cleared; the window stays in build mode.
        if (table_.Present(kw::ZBLDMODE)) table_.Store(kw::ZBLDMODE, "");
        return true;
    default: return collections_.Kill(id);
    }
}

// Fills absent attributes with copies, without setting their changed marks. ApplyChanges calls it
// after the parent's own apply, so a value the parent has just inherited reaches this window too.
// A copy counts as present: a child that took FSIZE 12 keeps 12 when the parent later goes to 14.
bool MeAppWin::InheritDefaults() {
    if (!table_.Present(kw::ITITLE) && table_.Present(kw::TITLE)) {
        MAttrValue& v = table_.Value(kw::ITITLE);
        v.present = true;
        v.text = table_.Text(kw::TITLE);
    }
    MElementRef parent = table_.parent;
    if (!parent.IsValid()) return true;
    MAttrTbl& p = parent.GetEntity()->Table();
    auto inherit = [&](int id, int from) {
        if (table_.Present(id) || !p.Present(from)) return;
        MAttrValue& v = table_.Value(id);
        v.present = true;
        v.text = p.Text(from);
    };
    inherit(kw::BCOLOR, kw::BCOLOR);
    inherit(kw::FCOLOR, kw::FCOLOR);
    inherit(kw::COLOR, kw::COLOR);
    inherit(kw::TBCOLOR, kw::TBCOLOR);
    inherit(kw::TFCOLOR, kw::TFCOLOR);
    inherit(kw::FSIZE, kw::FSIZE);
    inherit(kw::FSTYLE, kw::FSTYLE);
    inherit(kw::FFACE, kw::FFACE);
    inherit(kw::UNITS, kw::UNITS);
    return true;
}

// An absent name clears the selection and succeeds. A name that is no gadget of this window
// records error 48 and fails.
bool MeAppWin::ApplyPrimarySelection() {
    MGadgetSelection& selection = collections_.Selection();
    if (!table_.Present(kw::ZPSELECT)) {
        selection.DeselectAll();
        return true;
    }
    const MElementRef named = FindGadget(Self(), table_.Text(kw::ZPSELECT));
    if (named.IsNull()) {
        // The selection stays as it was.
        SetAttrError(kw::ZPSELECT, 48);
        return false;
    }
    selection.MakePrimary(named);
    return true;
}

// The first apply does more than later ones: it settles the parent, checks the creation
// attributes, makes the presentation and realizes the gadgets. Faults the window cannot live with
// delete it and return false at once; others clear result and the work goes on, so the window can
// be up although the call returns false.
bool MeAppWin::ApplyChanges() {
    if (!table_.changed) return true;
    // Cleared before the work, so that a nested call for this window, such as one from a child
    // that applies its parent first, returns true at once.
    table_.changed = false;
    MErrorState& errors = MModel::Get().Errors();
    const bool first = !realized_;
    bool result = true;
    if (first) {
        // Fixed here for the window's life, because ActiveEvents chooses its list by it; setting
        // or clearing TARGET later does not change the choice.
        build_mode_at_start_ = table_.Present(kw::ZBLDMODE);
        if (table_.Present(kw::PARENT)) {
            std::size_t at;
            MSsvnRootState& roots = MModel::Get().Roots();
            if (!roots.windows.Find(table_.Text(kw::PARENT), &at)) {
                SetAttrError(kw::PARENT, 48);
                // The window deletes itself here, through a local copy of its reference. After the
                // Delete no member may be touched, so the function returns straight away; the
                // other places below that delete the window do the same.
                MElementRef self = Self();
                MElementRef::Delete(self, true);
                return false;
            }
            MElementRef parent = roots.windows.At(at);
            if (parent.GetType() != etype::APPLICATION && parent.GetType() != etype::ZMDI) {
                SetAttrError(kw::PARENT, 47);
                MElementRef self = Self();
                MElementRef::Delete(self, true);
                return false;
            }
            // A window may not become its own ancestor.
            bool loop = false;
            // Climbs from the proposed parent to the top. If B already stands under A and A names
            // B as its parent, the walk meets B and then A and stops; a window that names itself
            // is caught at the first step. On a loop the parent in the table is left as it was.
            for (MElementRef up = parent; up.IsValid() && !loop; up = up.GetParentRef()) loop = up == Self();
            if (loop) {
                SetAttrError(kw::PARENT, 47);
                result = false;
            } else {
                table_.parent = parent;
            }
        }
    }
    // Read from the table again, since the block above may just have set it. The parent is applied
    // first because this window takes defaults from its table.
    MElementRef parent = table_.parent;
    if (parent.IsValid() && !parent.GetEntity()->ApplyChanges()) return false;
    if (first) {
        // No other DISPLAY is taken: the error is recorded and 300 put back, but the apply does
        // not fail for it.
        if (table_.Text(kw::DISPLAY) != "300") {
            SetAttrError(kw::DISPLAY, 47);
            table_.Store(kw::DISPLAY, "300");
        }
        // TIED without a PARENT is an error. Under a parent that is no window it is only switched
        // off, with no error.
        if (table_.Truth(kw::TIED)) {
            if (!table_.Present(kw::PARENT)) {
                SetAttrError(kw::TIED, 47);
                result = false;
            } else if (!table_.parent.IsWindow()) {
                table_.Store(kw::TIED, "0");
            }
        }
        // Build mode can be asked for only before the first apply; a
        // window made in build mode may go in and out of target mode.
        if (!table_.Present(kw::ZBLDMODE)) bldmode_admit_ = false;
        // Asked before the presentation is made, so a window refused for its modality has not been
        // shown.
        if (ModalConflict(Self())) {
            SetAttrError(kw::MODAL, 54);
            MElementRef self = Self();
            MElementRef::Delete(self, true);
            return false;
        }
    }
    // Must come before the presentation is made and realized, so that it finds the inherited
    // colours, font and units already in the table.
    InheritDefaults();
    // The presentation shows the window: made at the first apply, it then
    // applies what changed (frame, caption, colours, font, size, position,
    // enabled state, visibility).
    if (first && !MakePresentation()) {
        errors.SetElement(-1, Self());
        MElementRef self = Self();
        MElementRef::Delete(self, true);
        return false;
    }
    // A window with a topic serves its text fields to other programs.
    if (first) MakeLinkTopic(table_, Self(), dde_topic_);
    // The presentation takes the change of ACTIVE; the timers hear of it
    // after the window was applied.
    const bool active_changed = table_.Value(kw::ACTIVE).changed;
    // Menus before the frame, toolbars after it; gadgets once the window
    // exists; timers last.
    if (!MWindowCollections::Realize(collections_.Menus())) result = false;
    if (presentation_ && !presentation_->Realize(first)) result = false;
    table_.Value(kw::ACTIVE).changed = false;
    if (table_.Value(kw::ZPSELECT).TakeChanged() && !ApplyPrimarySelection()) result = false;
    if (!MWindowCollections::Realize(collections_.Toolbars())) result = false;
    // Gadgets are realized from here at the first apply only, while menus, toolbars and timers are
    // gone through at each one.
    if (first && !MWindowCollections::Realize(collections_.Gadgets())) result = false;
    if (!MWindowCollections::Realize(collections_.Timers())) result = false;
    // Its timers and those of its child windows decide again whether they
    // run, the windows around them active or not.
    if ((first || active_changed) && !table_.Present(kw::ZBLDMODE)) {
        MNotification timers(NotifyCode::Timers);
        TellTimers(timers);
    }
    // NEXTG and ZNEXTG must name a gadget of the window.
    if (table_.Value(kw::NEXTG).TakeChanged() && table_.Present(kw::NEXTG) &&
        FindGadget(Self(), table_.Text(kw::NEXTG)).IsNull()) {
        SetAttrError(kw::NEXTG, 47);
        result = false;
    }
    // Unlike NEXTG, ZNEXTG may be present with empty text, which names no gadget and is no error.
    if (table_.Value(kw::ZNEXTG).TakeChanged() && table_.Present(kw::ZNEXTG) &&
        !table_.Text(kw::ZNEXTG).empty() && FindGadget(Self(), table_.Text(kw::ZNEXTG)).IsNull()) {
        SetAttrError(kw::ZNEXTG, 47);
        result = false;
    }
    // Set even when result is false, so the parent, display and modal checks are not run again and
    // the next apply counts as a later one.
    realized_ = true;
    return result;
}

}  // namespace zvk::mw
