// The gadget entity bases: attributes, apply, tab chain, focus leave,
// mnemonics, notices and build-mode marks.
#include "mwapi/model/gadget.h"

#include <algorithm>
#include <new>

#include "mwapi/model/app_window.h"
#include "mwapi/model/collections.h"
#include "mwapi/model/display.h"
#include "mwapi/model/keywords.h"
#include "mwapi/model/mdi_window.h"
#include "mwapi/model/model.h"
#include "mwapi/values/mvalue.h"
#include "mwapi/values/scalars.h"
#include "mwapi/values/units.h"

namespace zvk::mw {

// The build-mode marks a gadget keeps are the selection bits its window's
// collection reads.
static_assert(kBuildSelected == MEntity::kSelectedBit && kBuildCurrent == MEntity::kPrimaryBit);

namespace {

using Form = AttrForm;
constexpr auto A = SetRule::Any;
constexpr auto C = SetRule::Creation;
constexpr auto N = SetRule::No;

// Every gadget's attributes with their defaults.  ZBLDMODE and TPOS have
// their own codecs in the entity.
constexpr MAttrRule kGadgetRules[] = {
    {kw::ACTIVE, Form::Truth, "1", A, KillRule::Default, DataRule::One},
    {kw::BCOLOR, Form::Colour, nullptr, A, KillRule::Absent, DataRule::One},
    {kw::CANCEL, Form::Truth, "0", A, KillRule::Default, DataRule::One},
    {kw::CANCHANGE, Form::Truth, "1", A, KillRule::Default, DataRule::One},
    {kw::CHANGED, Form::Truth, "0", A, KillRule::Default, DataRule::One},
    {kw::EVENT, Form::Text, nullptr, N, KillRule::None, DataRule::Special},
    {kw::FCOLOR, Form::Colour, nullptr, A, KillRule::Absent, DataRule::One},
    {kw::FFACE, Form::FontFace, nullptr, A, KillRule::Absent, DataRule::One},
    {kw::FSIZE, Form::FontSize, nullptr, A, KillRule::Absent, DataRule::One},
    {kw::FSTYLE, Form::FontStyle, nullptr, A, KillRule::Absent, DataRule::One},
    {kw::ID, Form::Text, nullptr, N, KillRule::None, DataRule::One},
    {kw::NEXTG, Form::Name, nullptr, A, KillRule::Absent, DataRule::Present},
    {kw::POS, Form::Pos, nullptr, A, KillRule::Absent, DataRule::One},
    {kw::PTYPE, Form::Pointer, nullptr, A, KillRule::Absent, DataRule::Present},
    {kw::SITE, Form::Name, nullptr, C, KillRule::None, DataRule::Present},
    {kw::SIZE, Form::Size, nullptr, A, KillRule::Absent, DataRule::One},
    {kw::TITLE, Form::Text, nullptr, A, KillRule::Absent, DataRule::Present},
    {kw::TYPE, Form::Text, nullptr, N, KillRule::None, DataRule::One},
    {kw::UNITS, Form::Units, nullptr, A, KillRule::Absent, DataRule::One},
    {kw::VISIBLE, Form::Truth, "1", A, KillRule::Default, DataRule::One},
    {kw::YATTRS, Form::Text, nullptr, A, KillRule::None, DataRule::One},
    {kw::ZBLDMODE, Form::Text, nullptr, C, KillRule::None, DataRule::Present},
    {kw::ZMESSAGE, Form::Text, nullptr, A, KillRule::Absent, DataRule::Present},
    {kw::ZTOOLTIP, Form::Text, nullptr, A, KillRule::Absent, DataRule::Present},
};

// What a gadget with a separate title window adds.
constexpr MAttrRule kTitledRules[] = {
    {kw::TBCOLOR, Form::Colour, nullptr, A, KillRule::Absent, DataRule::One},
    {kw::TFCOLOR, Form::Colour, nullptr, A, KillRule::Absent, DataRule::One},
    {kw::TFFACE, Form::FontFace, nullptr, A, KillRule::Absent, DataRule::One},
    {kw::TFSIZE, Form::FontSize, nullptr, A, KillRule::Absent, DataRule::One},
    {kw::TFSTYLE, Form::FontStyle, nullptr, A, KillRule::Absent, DataRule::One},
    {kw::TPOS, Form::Text, "TOP", A, KillRule::Default, DataRule::One},
};

// The gadget collection (G) of a window; null for anything else.
// The gadgets of a plain window, an MDI frame or an MDI child.
const MElementList* gadget_list(MElementRef window) {
    if (!window.IsWindow()) return nullptr;
    MEntity* e = window.GetEntity();
    if (auto* w = dynamic_cast<MeAppWin*>(e)) return &w->Collections().Gadgets();
    if (auto* c = dynamic_cast<MeMDIChild*>(e)) return &c->Collections().Gadgets();
    if (auto* f = dynamic_cast<MeMDI*>(e)) return &f->Collections().Gadgets();
    return nullptr;
}

MeGadget* gadget_of(MElementRef ref) {
    return ref.IsGadget() ? dynamic_cast<MeGadget*>(ref.GetEntity()) : nullptr;
}

// The character-case forms of a character of the ANSI code page.
unsigned fold_lower(unsigned c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    return c;
}
unsigned fold_upper(unsigned c) {
    if (c >= 'a' && c <= 'z') return c - 32;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
    return c;
}

}  // namespace

std::vector<MAttrRule> GadgetRules(bool titled, std::initializer_list<MAttrRule> own) {
    std::vector<MAttrRule> rules(std::begin(kGadgetRules), std::end(kGadgetRules));
    if (titled) rules.insert(rules.end(), std::begin(kTitledRules), std::end(kTitledRules));
    // A type's own row replaces the base row of the same attribute.
    for (const MAttrRule& r : own) {
        bool replaced = false;
        for (MAttrRule& b : rules) {
            if (b.id == r.id) {
                b = r;
                replaced = true;
            }
        }
        if (!replaced) rules.push_back(r);
    }
    return rules;
}

std::vector<MAttrRule> GadgetRules(bool titled, std::initializer_list<int> admitted,
                                   std::initializer_list<MAttrRule> own) {
    std::vector<MAttrRule> rules = GadgetRules(titled, own);
    std::erase_if(rules, [&](const MAttrRule& r) {
        for (const MAttrRule& o : own)
            if (o.id == r.id) return false;
        return std::find(admitted.begin(), admitted.end(), r.id) == admitted.end();
    });
    return rules;
}

// ---- construction ------------------------------------------------------------------------

MeGadget::MeGadget(MElementRef self, MElementRef parent, const std::vector<MAttrRule>& rules, int type,
                   const int* events, int event_count)
    : MEntity(self, parent, rules.data(), int(rules.size()), type), event_(false, events, event_count) {
    // The geometry is applied at the first apply whether given or not.
    table_.Value(kw::POS).changed = true;
    table_.Value(kw::SIZE).changed = true;
}

MeGadget::~MeGadget() {
    // The presentation goes first: it may still ask for the event lists.
    view_ = nullptr;
    presentation_.reset();
}

MeTitledGadget::MeTitledGadget(MElementRef self, MElementRef parent, const std::vector<MAttrRule>& rules,
                               int type, const int* events, int event_count)
    : MeGadget(self, parent, rules, type, events, event_count) {
    titled_ = true;
}

MEventList* MeGadget::EventListFor(int id) { return id == kw::EVENT ? &event_ : nullptr; }

bool MeGadget::UnderBuildMode() const { return (build_bits_ & kBuildApplied) != 0; }

std::unique_ptr<MPresentation> MeGadget::CreatePresentation() {
    MPresentationFactory factory = GetPresentationFactory(table_.type);
    return factory ? factory(*this) : nullptr;
}

// ---- attributes beyond the rules --------------------------------------------------------

bool MeGadget::SpecialData(int id, int* data) {
    switch (id) {
    case kw::EVENT: *data = event_.Empty() ? 0 : 2; return true;
    default: return false;
    }
}

bool MeGadget::SpecialGet(int id, std::string& out) {
    // Where the gadget is and how big, as its presentation sees it now.
    if ((id == kw::POS || id == kw::SIZE) && QueryShown(id, out)) return true;
    switch (id) {
    case kw::ID: Self().AppendHex(out); return true;
    case kw::TYPE: out += MTypeNames::Name(table_.type); return true;
    case kw::ZBLDMODE: out += format_move_size_target(build_bits_); return true;
    default: return false;
    }
}

bool MeGadget::SpecialSet(int id, std::string_view text, bool* ok) {
    switch (id) {
    case kw::ZBLDMODE: {
        // Given when the gadget is made; later it is accepted and ignored.
        *ok = true;
        if (realized_) return true;
        std::uint8_t bits = 0;
        if (parse_move_size_target(text, bits) != status::ok) {
            *ok = false;
            return true;
        }
        build_bits_ = bits;
        table_.Store(kw::ZBLDMODE, format_move_size_target(bits));
        return true;
    }
    case kw::TPOS: {
        int code = 0;
        *ok = parse_keyword(text, kTitlePosWords, code) == status::ok;
        if (*ok) table_.Store(kw::TPOS, std::string(format_keyword(kTitlePosWords, code)));
        return true;
    }
    default: return false;
    }
}

bool MeGadget::SpecialKill(int id) {
    if (id != kw::EVENT) return false;
    event_.DeleteAll();
    return true;
}

// ---- the window's defaults --------------------------------------------------------------

void MeGadget::InheritFromParent(MEntity& parent) {
    const MAttrTbl& w = parent.Table();
    auto inherit = [&](int id, int from) {
        if (table_.Present(id) || !w.Present(from)) return;
        table_.Store(id, w.Text(from));
    };
    inherit(kw::BCOLOR, kw::BCOLOR);
    inherit(kw::FCOLOR, kw::FCOLOR);
    inherit(kw::FSIZE, kw::FSIZE);
    inherit(kw::FSTYLE, kw::FSTYLE);
    inherit(kw::FFACE, kw::FFACE);
    // A label always has a title, if only an empty one.
    if (table_.type == etype::LABEL && !table_.Present(kw::TITLE)) table_.Store(kw::TITLE, "");
    inherit(kw::UNITS, kw::UNITS);
}

void MeTitledGadget::InheritFromParent(MEntity& parent) {
    MeGadget::InheritFromParent(parent);
    const MAttrTbl& w = parent.Table();
    auto inherit = [&](int id, int from) {
        if (table_.Present(id) || !w.Present(from)) return;
        table_.Store(id, w.Text(from));
    };
    inherit(kw::TFSIZE, kw::FSIZE);
    inherit(kw::TFSTYLE, kw::FSTYLE);
    inherit(kw::TFFACE, kw::FFACE);
    inherit(kw::TBCOLOR, w.Present(kw::TBCOLOR) ? kw::TBCOLOR : kw::COLOR);
    if (!table_.Present(kw::TFCOLOR)) {
        if (w.Present(kw::TFCOLOR))
            table_.Store(kw::TFCOLOR, w.Text(kw::TFCOLOR));
        else if (table_.Present(kw::FCOLOR))
            table_.Store(kw::TFCOLOR, table_.Text(kw::FCOLOR));
    }
}

// ---- apply -------------------------------------------------------------------------------

bool MeGadget::ApplyChanges() {
    if (!table_.changed) return true;
    const MElementRef self = Self();
    const MElementRef parent = table_.parent;
    MErrorState& errors = MModel::Get().Errors();
    bool result = true;
    // The window is realized first; when it fails the gadget still takes
    // its own changes but the apply fails.  A window made in the same
    // command makes this gadget itself in its first apply (it measures the
    // gadgets made with it for the sides its SIZE leaves open): the gadget
    // stays marked changed until then, and is done when the window made it.
    if (!parent.IsValid()) {
        table_.changed = false;
        return false;
    }
    if (!parent.GetEntity()->ApplyChanges()) {
        if (!self.IsValid()) return false;
        if (!parent.IsWindow()) {
            table_.changed = false;
            return false;
        }
        result = false;
    }
    if (!parent.IsValid() || !self.IsValid()) return false;
    if (!table_.changed) return result && realized_;
    table_.changed = false;
    const bool first = !realized_;
    MEntity& window = *parent.GetEntity();
    InheritFromParent(window);

    if (first) {
        std::unique_ptr<MPresentation> made;
        try {
            made = CreatePresentation();
        } catch (const std::bad_alloc&) {
            made.reset();
        }
        MGadgetView* view = dynamic_cast<MGadgetView*>(made.get());
        if (view == nullptr) {
            errors.SetElement(-1, self);
            MElementRef doomed = self;
            MElementRef::Delete(doomed, true);
            return false;
        }
        presentation_ = std::move(made);
        view_ = view;
    }
    // A creation that fails (its windows, its toolbar) deletes the gadget.
    if (!presentation_->Realize(first)) {
        if (first) {
            MElementRef doomed = self;
            MElementRef::Delete(doomed, true);
        }
        return false;
    }
    current_events_ = &event_;
    if (UnderBuildMode())
        if (MEventList* build = window.EventListFor(kw::ZBEVENT)) current_events_ = build;

    const bool oem = MeDisplay::OemMode();
    if (table_.Value(kw::POS).TakeChanged()) {
        // Both coordinates are needed to make the gadget; later one moves
        // it along one axis.
        UnitValue v;
        const bool given =
            table_.Present(kw::POS) && parse_position(table_.Text(kw::POS), v, oem) == status::ok;
        const bool both =
            (v.parts & (UnitValue::kFirst | UnitValue::kSecond)) == (UnitValue::kFirst | UnitValue::kSecond);
        if (given && (both || realized_)) {
            view_->MoveInUnits(v);
        } else {
            SetAttrError(kw::POS, 52);
            result = false;
        }
    }
    if (table_.Value(kw::SIZE).TakeChanged()) {
        UnitValue v;
        if (!table_.Present(kw::SIZE))
            view_->FitToContent();
        else if (parse_size(table_.Text(kw::SIZE), v, oem) == status::ok)
            view_->SizeInUnits(v);
    }
    if (first) {
        int w = 0, h = 0;
        view_->DeviceSize(&w, &h);
        width_ = w > 0 ? w : 1;
        height_ = h > 0 ? h : 1;
    }
    if (!view_->RedrawIfDirtyGadget(first)) result = false;
    // A window that scrolls its gadgets follows their extent.
    if (view_->TakeMoved() && parent.IsValid())
        if (MPresentation* shown = window.Presentation()) shown->GadgetsChanged();

    if (table_.Value(kw::NEXTG).TakeChanged()) {
        MElementRef found;
        if (table_.Present(kw::NEXTG)) {
            found = FindGadget(parent, table_.Text(kw::NEXTG));
            if (found.IsNull()) {
                SetAttrError(kw::NEXTG, 47);
                result = false;
            }
        }
        if (MeGadget* old = gadget_of(next_)) old->SetPriorRef(MElementRef());
        next_ = found;
        if (MeGadget* now = gadget_of(found)) now->SetPriorRef(self);
    }
    realized_ = true;
    return result;
}

// ---- notices, focus leave, mnemonics ----------------------------------------------------------

void MeGadget::Notify(MNotification& n) {
    switch (n.Code()) {
    case NotifyCode::Realize:
        // The apply may delete the gadget: nothing of it is used after.
        if (!ApplyChanges()) static_cast<MRealizeNotification&>(n).result = 1;
        return;
    case NotifyCode::Enclose: {
        if (!table_.Truth(kw::VISIBLE) || view_ == nullptr || table_.Present(kw::SITE)) return;
        const MGadgetRect r = view_->RectWithTitle();
        if (!r.Empty()) static_cast<MEncloseNotification&>(n).Add(r.left, r.top, r.right, r.bottom);
        return;
    }
    case NotifyCode::Mnemonic: {
        auto& m = static_cast<MMnemonicNotification&>(n);
        if (MatchesMnemonic(m.character)) m.match = Self();
        return;
    }
    case NotifyCode::Brushes:
        if (view_) view_->RefreshBrushes();
        return;
    case NotifyCode::BuildMove:
        if (view_ && (build_bits_ & kBuildSelected) && (build_bits_ & kBuildMove))
            view_->AddToMoveList(static_cast<MBldMoveNotification&>(n).move_list);
        return;
    default:
        // Palettes are realized only by the gadget types that draw
        // pictures; the others ignore what they do not know.
        return;
    }
}

void MeGadget::StoreFromUser(int id, bool on) {
    MAttrValue& v = table_.Value(id);
    v.present = true;
    v.changed = false;
    v.text.assign(1, on ? '1' : '0');
}

bool MeGadget::FireFocusLeave(MElementRef next, int context) {
    if (view_) view_->OnFocusLost(0);
    if (!sized_ || current_events_ == nullptr || view_ == nullptr) return false;
    MESpec* spec = nullptr;
    // CHANGE stands for UNFOCUS when the user changed the value and a
    // CHANGE can fire.
    if (table_.Truth(kw::CHANGED)) {
        spec = current_events_->FindSpec(kw::CHANGE);
        if (spec && !spec->CanFire()) spec = nullptr;
    }
    if (spec == nullptr) spec = current_events_->FindSpec(kw::UNFOCUS);
    if (spec == nullptr || !spec->CanFire()) return false;
    return view_->QueueFocusLeave(*spec, next, context);
}

bool MeGadget::FireChangeInPlace(MElementRef button) {
    if (view_) view_->CommitInput();
    if (!sized_ || current_events_ == nullptr || view_ == nullptr || !table_.Truth(kw::CHANGED)) return false;
    MESpec* spec = current_events_->FindSpec(kw::CHANGE);
    if (spec == nullptr || !spec->CanFire()) return false;
    return view_->QueueFocusLeave(*spec, button, kChangeInPlace);
}

bool MeGadget::MatchesMnemonic(unsigned character) {
    if (!IsVisibleChain(Self(), true) || !IsActive() || !table_.Present(kw::TITLE)) return false;
    return TextHasMnemonic(table_.Text(kw::TITLE), character);
}

bool TextHasMnemonic(std::string_view text, unsigned character) {
    const unsigned lower = fold_lower(character & 0xFF), upper = fold_upper(character & 0xFF);
    // "&&" is an ampersand, and an "&" at the end marks nothing.
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') continue;
        const unsigned c = static_cast<unsigned char>(text[i + 1]);
        if (c == lower || c == upper) return true;
        ++i;
    }
    return false;
}

// ---- build-mode marks --------------------------------------------------------------------

void MeGadget::MarkSelected() {
    BuildModeValue v{kValuePresent, build_bits_};
    mark_build_selected(v);
    build_bits_ = v.bits;
    if (view_) view_->ShowBuildFrame(true, false);
}

void MeGadget::MarkPrimary() {
    BuildModeValue v{kValuePresent, build_bits_};
    mark_build_current(v);
    build_bits_ = v.bits;
    if (view_) view_->ShowBuildFrame(true, true);
}

void MeGadget::ClearSelected() {
    build_bits_ = std::uint8_t(build_bits_ & ~(kBuildSelected | kBuildCurrent));
    if (view_) view_->ShowBuildFrame(false, false);
}

// ---- visibility and the gadgets of a window ----------------------------------------------------

bool IsVisibleChain(MElementRef ref, bool first_step) {
    for (;;) {
        if (!ref.IsValid()) return false;
        const MAttrTbl& t = ref.GetEntity()->Table();
        if (t.Rule(kw::VISIBLE) && !t.Truth(kw::VISIBLE)) return false;
        MElementRef parent = t.parent;
        if (!parent.IsValid() || parent.GetType() != etype::APPLICATION) return true;
        // A minimized window hides its child windows, not its gadgets.
        if (!(first_step && ref.IsGadget()) && parent.GetEntity()->Table().Truth(kw::MIN)) return false;
        ref = parent;
        first_step = false;
    }
}

MElementList GadgetsOf(MElementRef window) {
    const MElementList* list = gadget_list(window);
    return list ? *list : MElementList();
}

MElementRef FindGadget(MElementRef window, std::string_view name) {
    const MElementList* list = gadget_list(window);
    std::size_t at = 0;
    return list && list->Find(name, &at) ? list->At(at) : MElementRef();
}

void NotifyGadgets(MElementRef window, MNotification& n) { NotifyAll(GadgetsOf(window), n); }

MElementRef FindMnemonicGadget(MElementRef window, unsigned character) {
    MMnemonicNotification mnemonic(character);
    NotifyGadgets(window, mnemonic);
    return mnemonic.match;
}

}  // namespace zvk::mw
