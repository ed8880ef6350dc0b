// The radio button set's attributes, its choices, VALUE and its click.
#include "mwapi/model/radio_set.h"

#include "mwapi/model/keywords.h"

namespace zvk::mw {

namespace {

constexpr auto A = SetRule::Any;

const std::vector<MAttrRule>& radio_rules() {
    static const std::vector<MAttrRule> rules = GadgetRules(
        true,
        {kw::ACTIVE, kw::BCOLOR, kw::CANCEL, kw::CANCHANGE, kw::CHANGED, kw::EVENT, kw::FCOLOR, kw::FFACE, kw::FSIZE,
         kw::FSTYLE, kw::ID, kw::NEXTG, kw::POS, kw::PTYPE, kw::SITE, kw::SIZE, kw::TBCOLOR, kw::TFCOLOR, kw::TFFACE,
         kw::TFSIZE, kw::TFSTYLE, kw::TITLE, kw::TPOS, kw::TYPE, kw::UNITS, kw::VISIBLE, kw::YATTRS, kw::ZBLDMODE,
         kw::ZMESSAGE, kw::ZTOOLTIP},
        {
            // The choices are set through the level below; a SET of the
            // attribute itself does nothing.
            {kw::CHOICE, AttrForm::Text, nullptr, SetRule::No, KillRule::None, DataRule::Special},
            {kw::FRAMED, AttrForm::Truth, "1", A, KillRule::Default, DataRule::One},
            {kw::ROWCOL, AttrForm::Text, "COL,1,V", SetRule::Creation, KillRule::None, DataRule::One},
            // Read from the chosen choice; a SET waits for the apply.
            {kw::VALUE, AttrForm::Text, nullptr, A, KillRule::None, DataRule::One},
        });
    return rules;
}

constexpr int kRadioEvents[] = {kw::CHANGE, kw::DESELECT, kw::FOCUS, kw::HELP, kw::SELECT, kw::UNFOCUS};

}  // namespace

MeRadioButtonSet::MeRadioButtonSet(MElementRef self, MElementRef parent)
    : MeTitledGadget(self, parent, radio_rules(), etype::RADIO, kRadioEvents, int(std::size(kRadioEvents))),
      choices_(table_) {}

// The presentation goes before the choices it shows.
MeRadioButtonSet::~MeRadioButtonSet() { presentation_.reset(); }

std::unique_ptr<MEntity> MakeRadioButtonSetEntity(MElementRef self, MElementRef parent) {
    return std::make_unique<MeRadioButtonSet>(self, parent);
}

RowColStep MeRadioButtonSet::Grid() const {
    RowColStep v;
    if (parse_row_col_step(table_.Text(kw::ROWCOL), v) != status::ok) v = RowColStep{true, false, 1};
    return v;
}

// ---- attributes ------------------------------------------------------------------------

bool MeRadioButtonSet::SpecialData(int id, int* data) {
    if (id != kw::CHOICE) return MeTitledGadget::SpecialData(id, data);
    *data = choices_.AnyLive() ? 10 : 0;
    return true;
}

bool MeRadioButtonSet::SpecialGet(int id, std::string& out) {
    if (id != kw::VALUE) return MeTitledGadget::SpecialGet(id, out);
    // A VALUE that waits for the set's apply reads as the choice it names
    // (the text given when it names none yet: the apply decides).
    if (table_.Value(kw::VALUE).changed) {
        const ChoiceItem* item = pending_value_.empty() ? nullptr : choices_.Find(pending_value_);
        out += item ? std::string_view(item->key.text()) : std::string_view(pending_value_);
        return true;
    }
    out += choices_.List().format_selected();
    return true;
}

bool MeRadioButtonSet::SpecialSet(int id, std::string_view text, bool* ok) {
    switch (id) {
    case kw::ROWCOL: {
        // Given when the set is made; later the rule accepts and ignores it.
        if (realized_) return false;
        RowColStep v;
        *ok = parse_row_col_step(text, v) == status::ok;
        if (*ok) table_.Store(kw::ROWCOL, format_row_col_step(v));
        return true;
    }
    case kw::VALUE:
        // Resolved against the choices when the set is applied.
        pending_value_.assign(text.data(), text.size());
        table_.Value(kw::VALUE).changed = true;
        *ok = true;
        return true;
    default: return MeTitledGadget::SpecialSet(id, text, ok);
    }
}

bool MeRadioButtonSet::SpecialKill(int id) {
    switch (id) {
    case kw::CHOICE: choices_.DeleteAll(); return true;
    case kw::VALUE:
        // No choice is chosen, and a VALUE set before in the command is
        // forgotten.
        Choose(nullptr);
        pending_value_.clear();
        table_.Value(kw::VALUE).changed = true;
        return true;
    default: return MeTitledGadget::SpecialKill(id);
    }
}

std::unique_ptr<MSsvnNode> MeRadioButtonSet::SubNodeFor(int id) {
    if (id == kw::CHOICE) return MakeChoiceNode(choices_, Self());
    return nullptr;
}

bool MeRadioButtonSet::MatchesMnemonic(unsigned character) {
    if (!IsVisibleChain(Self(), true) || !IsActive()) return false;
    // The set's title shows its mnemonic as every gadget's does: it takes
    // the focus into the set, where a choice's own mnemonic chooses it too.
    if (MeTitledGadget::MatchesMnemonic(character)) return true;
    const auto& items = choices_.Items();
    for (std::size_t i = 0; i < items.size(); ++i)
        if (!items[i].removed() && !items[i].inactive() && TextHasMnemonic(items[i].text, character)) return true;
    return false;
}

// ---- VALUE and clicks ------------------------------------------------------------------

void MeRadioButtonSet::Choose(ChoiceItem* item) {
    // The set's own apply (or the user) chooses: nothing is left to apply.
    const bool was_changed = table_.changed;
    const int chosen = choices_.List().first_selected();
    if (chosen >= 0) choices_.SetSelected(choices_.Items()[std::size_t(chosen)], false);
    if (item) choices_.SetSelected(*item, true);
    // The buttons of both show the change at the next apply (a click's
    // show it at once).
    table_.changed = was_changed;
}

bool MeRadioButtonSet::ApplyValue() {
    if (!table_.Value(kw::VALUE).TakeChanged()) return true;
    const std::string wanted = std::move(pending_value_);
    pending_value_.clear();
    if (wanted.empty()) {
        Choose(nullptr);
        return true;
    }
    ChoiceItem* item = choices_.Find(wanted);
    if (item == nullptr) {
        SetAttrError(kw::VALUE, 48);
        return false;
    }
    if (!item->selected) Choose(item);
    return true;
}

bool MeRadioButtonSet::OnClick(const MValue& key, std::vector<Firing>* out) {
    if (!table_.Truth(kw::CANCHANGE)) return false;
    std::size_t at;
    if (!choices_.Items().find(key, at) || choices_.Items()[at].removed()) return false;
    ChoiceItem& clicked = choices_.Items()[at];
    MEventList* list = CurrentEvents();
    auto fire = [&](int id, const ChoiceItem& item) {
        MESpec* spec = list ? list->FindSpec(id) : nullptr;
        if (spec && spec->CanFire()) out->push_back(Firing{spec, std::string(item.key.text())});
    };
    const int chosen = choices_.List().first_selected();
    if (chosen >= 0) fire(kw::DESELECT, choices_.Items()[std::size_t(chosen)]);
    Choose(&clicked);
    StoreFromUser(kw::CHANGED, true);
    fire(kw::SELECT, clicked);
    return true;
}

}  // namespace zvk::mw
