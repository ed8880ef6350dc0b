// The CUSTOM gadget's attributes, control events, property events and
// exclusive groups.
#include "mwapi/model/custom_gadget.h"

#include "mwapi/model/keywords.h"
#include "mwapi/model/label.h"
#include "mwapi/model/model.h"
#include "mwapi/model/ssvn_node.h"

namespace zvk::mw {

namespace {

constexpr auto A = SetRule::Any;
constexpr auto N = SetRule::No;

// Built on the first call and shared by every CUSTOM gadget afterwards.
const std::vector<MAttrRule>& custom_rules() {
    static const std::vector<MAttrRule> rules = GadgetRules(
        false,
        {kw::ACTIVE, kw::CANCEL, kw::EVENT, kw::ID, kw::NEXTG, kw::POS, kw::SIZE, kw::TYPE, kw::UNITS, kw::VISIBLE,
         kw::YATTRS, kw::ZBLDMODE, kw::ZMESSAGE},
        {
            {kw::CEVENT, AttrForm::Text, nullptr, N, KillRule::None, DataRule::Special},
            {kw::ZEXCLUSIVE, AttrForm::Text, nullptr, A, KillRule::Absent, DataRule::Present},
        });
    return rules;
}

// The events known by keyword, which the constructor hands to the base class. The control's own
// events are not among them: they are kept by name in cevent_.
constexpr int kCustomEvents[] = {kw::FOCUS, kw::HELP, kw::PROPCHANGED, kw::PROPCHANGING, kw::UNFOCUS};

// ^$EVENT("PARAMS", name): the arguments passed, in the parameters' name
// order.
class MSsvnParamsNode : public MSsvnNode {
  public:
    MSsvnParamsNode(MCtlEventArgs* args, bool synchronous) : args_(args), synchronous_(synchronous) {}
    // A parameter counts as found only when the caller passed it. For one that was not passed,
    // before_ is its own index; for an unknown name, it is that of the last name sorting before
    // it. With parameters Button, Shift and X, where only Button and X were passed, Shift gives
    // before_ 1: PrevKey then reaches Button (0) and NextKey reaches X (2).
    bool SetKey(std::string_view key) override {
        key_.assign(key);
        index_ = -1;
        found_ = false;
        if (key.empty() || !args_) return false;
        int i = -1;
        if (args_->Event().FindParam(key, &i) && args_->Passed(i)) {
            index_ = i;
            found_ = true;
        } else {
            before_ = i;  // where an absent name stands
        }
        return found_;
    }
    // PrevArg includes the index it is given, so a found argument starts one lower to leave itself
    // out, while before_ can be used as it stands.
    bool PrevKey() override {
        if (!args_) return false;
        int i;
        if (key_.empty())
            i = args_->LastArg();
        else
            i = args_->PrevArg(found_ ? index_ - 1 : before_);
        return Take(i);
    }
    bool NextKey() override {
        if (!args_) return false;
        int i;
        if (key_.empty())
            i = args_->FirstArg();
        else
            i = args_->NextArg(found_ ? index_ : before_);
        // NextArg answers Size() when nothing follows, but Take knows the end only as a negative
        // index.
        return Take(i >= args_->Size() ? -1 : i);
    }
    int Data() override { return found_ ? 1 : 0; }
    void GetValue(std::string& out) override {
        if (found_) out += args_->GetArgText(index_);
    }
    // True does not mean that the text was stored: a parameter that was not passed, a by-value
    // argument and an event nobody waits for all accept the SET and drop it. Only an object
    // argument refuses.
    bool SetValue(std::string_view text) override {
        if (!found_) return true;
        // An object argument takes only an object, which no text is.
        if (args_->GetArgType(index_) == com::VT_DISPATCH) return false;
        // Only a caller that waits for the callback sees a change, and only
        // in an argument it passed by reference.
        if (synchronous_ && args_->IsByRef(index_)) args_->SetArgText(index_, text);
        return true;
    }

  private:
    bool Take(int i) {
        if (i < 0) {
            ClearKey();
            index_ = -1;
            return false;
        }
        index_ = i;
        found_ = true;
        key_ = args_->Event().GetParamName(std::size_t(i));
        return true;
    }
    MCtlEventArgs* args_;
    bool synchronous_;
    int index_ = -1;
    int before_ = -1;
};

}  // namespace

// ---- the entity ----------------------------------------------------------------------------

MeCustom::MeCustom(MElementRef self, MElementRef parent)
    : MeUntitledGadget(self, parent, custom_rules(), etype::CUSTOM, kCustomEvents, int(std::size(kCustomEvents))) {}

MeCustom::~MeCustom() {
    // The presentation goes before this entity's own members: it unbinds
    // the CEVENT list from the control's type table as it goes.
    AttachPresentation(nullptr);
}

std::unique_ptr<MEntity> MakeCustomEntity(MElementRef self, MElementRef parent) {
    return std::make_unique<MeCustom>(self, parent);
}

// Reading clears the mark, so each change is reported to one caller only.
bool MeCustom::TakeControlEventsChanged() {
    const bool was = cevent_changed_;
    cevent_changed_ = false;
    return was;
}

bool MeCustom::ApplyChanges() {
    // Must come before the base call, so that the base sees the gadget as changed. cevent_changed_
    // itself stays set until TakeControlEventsChanged reads it.
    if (cevent_changed_) Table().changed = true;
    return MeUntitledGadget::ApplyChanges();
}

bool MeCustom::SpecialData(int id, int* data) {
    if (id == kw::CEVENT) {
        *data = cevent_.Count() ? 2 : 0;
        return true;
    }
    return MeUntitledGadget::SpecialData(id, data);
}

bool MeCustom::SpecialSet(int id, std::string_view text, bool* ok) {
    if (id == kw::CEVENT) {
        // Specifications are set under the event names only.
        *ok = true;
        return true;
    }
    return MeUntitledGadget::SpecialSet(id, text, ok);
}

bool MeCustom::SpecialKill(int id) {
    if (id == kw::CEVENT) {
        while (cevent_.Count()) cevent_.Remove(cevent_.At(cevent_.Count() - 1));
        cevent_changed_ = true;
        return true;
    }
    return MeUntitledGadget::SpecialKill(id);
}

// The node gets the address of cevent_changed_, so creating a specification through it also marks
// this gadget. It points into the gadget and must not outlive it.
std::unique_ptr<MSsvnNode> MeCustom::SubNodeFor(int id) {
    if (id == kw::CEVENT) return cevent_.GetNode(&cevent_changed_);
    return MeUntitledGadget::SubNodeFor(id);
}

// The control is asked last, and only when it is hosted, visible and active. Notify relies on a
// true answer to mean that custom_view_ is set.
bool MeCustom::MatchesMnemonic(unsigned character) {
    if (!custom_view_ || !IsVisibleChain(Self(), true) || !IsActive()) return false;
    return custom_view_->MatchesControlMnemonic(character);
}

void MeCustom::Notify(MNotification& n) {
    switch (n.Code()) {
    case NotifyCode::ShowChanged:
        if (custom_view_ && custom_view_->ShowPending()) custom_view_->ShowAgain();
        return;
    case NotifyCode::Mnemonic: {
        auto& m = static_cast<MMnemonicNotification&>(n);
        if (!MatchesMnemonic(m.character)) return;
        if (!custom_view_->ActsLikeLabel()) {
            m.match = Self();
            return;
        }
        // A control that acts as a label hands its mnemonic to the gadget
        // NEXTG names, when that one can take the focus.
        MElementRef target = NextRef();
        // g stays null for an invalid target, one that is not a gadget or one of another entity
        // type; m.match is then left as it came.
        auto* g = target.IsValid() && target.IsGadget() ? dynamic_cast<MeGadget*>(target.GetEntity()) : nullptr;
        if (g && g->IsActive() && IsVisibleChain(target, true)) m.match = target;
        return;
    }
    default: MeUntitledGadget::Notify(n); return;
    }
}

bool MeCustom::CanBeDefault() { return custom_view_ && custom_view_->ActsLikeButton(); }

void MeCustom::SetDefault(bool on) {
    if (custom_view_) custom_view_->SetDefaultButton(on);
}

// The control reports an event by id, while specifications are kept by name, so the type table
// translates between them. The arguments are built only after a specification that may fire is
// found.
void MeCustom::FireControlEvent(const std::shared_ptr<MCtlEventList>& types, com::DispId id,
                                com::DispParams* params) {
    if (!types) return;
    const MCtlEventInfo* info = types->FindByDispid(id);
    if (!info) return;
    MESpecCustom* spec = cevent_.FindSpec(info->Name());
    if (!spec || !spec->CanFire()) return;
    // The arguments refer to the event description inside the type table; passing types along as
    // the holder keeps that table alive as long as they are.
    auto args = MCtlEventArgs::Build(params, *info, types);
    if (!args) return;
    auto event = std::make_unique<MQEventCustom>(spec->Callback(), Self(), info->Name(), std::move(args), params);
    MModel::Get().Loop().Enqueue(std::move(event));
}

// The answer starts at 1 and changes only when the event is delivered synchronously: OnDelivered
// then copies the event's ok into it. A callback that leaves ok at 0 makes this return 0.
int MeCustom::FirePropChanging(const std::string& property) {
    MEventList* list = CurrentEvents();
    MESpec* spec = list ? list->FindSpec(kw::PROPCHANGING) : nullptr;
    if (!spec || !spec->CanFire()) return 1;
    int answer = 1;
    auto event = std::make_unique<MQEventProp>(kw::PROPCHANGING, spec->Callback(), Self(), property, &answer);
    // Set before Enqueue takes the event over, so a callback that does not touch ok lets the
    // change happen.
    event->ok = 1;
    MModel::Get().Loop().Enqueue(std::move(event));
    return answer;
}

// Passes no result pointer, so OnDelivered has nothing to store and the callback cannot hold back
// the change.
void MeCustom::FirePropChanged(const std::string& property) {
    MEventList* list = CurrentEvents();
    MESpec* spec = list ? list->FindSpec(kw::PROPCHANGED) : nullptr;
    if (!spec || !spec->CanFire()) return;
    MModel::Get().Loop().Enqueue(
        std::make_unique<MQEventProp>(kw::PROPCHANGED, spec->Callback(), Self(), property, nullptr));
}

// With gadgets whose ZEXCLUSIVE texts are A, A and B, and a fourth without the attribute, a call
// on the first resets only the second.
void MeCustom::ResetExclusiveGroup() {
    if (!table_.Present(kw::ZEXCLUSIVE)) return;
    const std::string group = table_.Text(kw::ZEXCLUSIVE);
    const MElementList gadgets = GadgetsOf(table_.parent);
    for (std::size_t i = 0; i < gadgets.Count(); ++i) {
        MElementRef g = gadgets.At(i);
        if (g == Self() || !g.IsValid()) continue;
        auto* other = dynamic_cast<MeCustom*>(g.GetEntity());
        if (!other || !other->custom_view_) continue;
        // Presence is tested apart from the text, so a gadget without the attribute is not taken
        // for a member of a group whose text is empty.
        if (!other->table_.Present(kw::ZEXCLUSIVE) || other->table_.Text(kw::ZEXCLUSIVE) != group) continue;
        other->custom_view_->ResetExclusive();
    }
}

// ---- the queued events ------------------------------------------------------------------------

MQEventCustom::MQEventCustom(std::string callback, MElementRef element, std::string name,
                             std::unique_ptr<MCtlEventArgs> args, com::DispParams* params)
    : MQEvent(kw::CEVENT, kClassCustom, std::move(callback), element),
      name_(std::move(name)),
      args_(std::move(args)),
      params_(params) {}

void MQEventCustom::OnDelivered() {
    // Only a caller that waited still has its arguments.
    if (synchronous && args_ && params_) args_->WriteBack(params_);
    // The array belongs to the control's call, which ends after delivery; with the pointer
    // cleared, a repeated call writes nothing.
    params_ = nullptr;
}

// PARAMS always has a value, the count of passed arguments, so it answers 1 even with none; 3 adds
// the level of names below it.
int MQEventCustom::HasAttr(int id) const {
    if (id == kw::PARAMS) return args_ && args_->Used() ? 3 : 1;
    return MQEvent::HasAttr(id);
}

void MQEventCustom::GetAttr(int id, std::string& out) const {
    if (id == kw::TYPE) {
        out += name_;
        return;
    }
    if (id == kw::PARAMS) {
        out += std::to_string(args_ ? args_->Used() : 0);
        return;
    }
    MQEvent::GetAttr(id, out);
}

// The node borrows the arguments, so it must not outlive this event. It also takes the synchronous
// state as it is now: one made before DeliverNow would drop every change.
std::unique_ptr<MSsvnNode> MQEventCustom::GetSubNode(int id) {
    if (id != kw::PARAMS) return nullptr;
    return std::make_unique<MSsvnParamsNode>(args_.get(), synchronous != 0);
}

MQEventProp::MQEventProp(int type, std::string callback, MElementRef element, std::string property, int* result)
    : MQEvent(type, kClassWindow, std::move(callback), element), property_(std::move(property)), result_(result) {}

void MQEventProp::OnDelivered() {
    // The answer goes to a request that still waits for it.
    if (synchronous && result_) *result_ = ok;
    // For PROPCHANGING this points at a local variable of FirePropChanging, so it must not be kept
    // after delivery.
    result_ = nullptr;
}

int MQEventProp::HasAttr(int id) const {
    if (id == kw::PROPERTY) return 1;
    return MQEvent::HasAttr(id);
}

void MQEventProp::GetAttr(int id, std::string& out) const {
    if (id == kw::PROPERTY) {
        out += property_;
        return;
    }
    MQEvent::GetAttr(id, out);
}

}  // namespace zvk::mw
