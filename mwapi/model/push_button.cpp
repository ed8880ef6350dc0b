// The push button gadget's attributes, its click and its default-button
// part.
#include "mwapi/model/push_button.h"

#include "mwapi/model/keywords.h"
#include "mwapi/values/images.h"
#include "mwapi/values/scalars.h"

namespace zvk::mw {

namespace {

// Validates the button's own attributes and turns a click into a new ZVALUE and an event to fire.
// The attribute table is the only store for style and checked state, so ButtonStyle parses the
// style again at each call and OnClick reads and writes ZVALUE there. Only the default-button flag
// is held in the object itself.
constexpr auto A = SetRule::Any;

const std::vector<MAttrRule>& push_button_rules() {
    static const std::vector<MAttrRule> rules = GadgetRules(
        true,
        {kw::ACTIVE, kw::CANCEL, kw::EVENT, kw::ID, kw::NEXTG, kw::POS, kw::PTYPE, kw::SITE, kw::SIZE, kw::TFFACE,
         kw::TFSIZE, kw::TFSTYLE, kw::TITLE, kw::TYPE, kw::UNITS, kw::VISIBLE, kw::YATTRS, kw::ZBLDMODE,
         kw::ZMESSAGE, kw::ZTOOLTIP},
        {
            {kw::RESOURCE, AttrForm::Text, nullptr, A, KillRule::Absent, DataRule::Present},
            {kw::ZIMAGE, AttrForm::Text, "FACE,,1", A, KillRule::Default, DataRule::Present},
            {kw::ZSTYLE, AttrForm::Text, "PUSH", A, KillRule::Default, DataRule::One},
            {kw::ZVALUE, AttrForm::Truth, "0", A, KillRule::Default, DataRule::One},
        });
    return rules;
}

constexpr int kPushButtonEvents[] = {kw::FOCUS, kw::HELP, kw::SELECT, kw::UNFOCUS, kw::ZDESELECT};

}  // namespace

MePushButton::MePushButton(MElementRef self, MElementRef parent)
    : MeTitledGadget(self, parent, push_button_rules(), etype::BUTTON, kPushButtonEvents,
                     int(std::size(kPushButtonEvents))) {}

std::unique_ptr<MEntity> MakePushButtonEntity(MElementRef self, MElementRef parent) {
    return std::make_unique<MePushButton>(self, parent);
}

// Each case parses the text and stores it formatted anew, so the table holds one normal form; text
// that fails to parse leaves the old value in place.
bool MePushButton::SpecialSet(int id, std::string_view text, bool* ok) {
    switch (id) {
    case kw::ZSTYLE: {
        int code = 0;
        *ok = parse_keyword(text, kButtonStyleWords, code) == status::ok;
        if (*ok) table_.Store(id, std::string(format_keyword(kButtonStyleWords, code)));
        return true;
    }
    case kw::ZIMAGE: {
        ImagePlacement v;
        *ok = parse_image_placement(text, v) == status::ok;
        if (*ok) table_.Store(id, format_image_placement(v));
        return true;
    }
    case kw::RESOURCE: {
        // A bitmap unless the reference names another kind; whether it
        // can be shown is found when the button is applied.
        ImageSource v;
        *ok = parse_image_source(text, 'B', "", v) == status::ok;
        if (*ok) table_.Store(id, format_image_source(v));
        return true;
    }
    default: return MeTitledGadget::SpecialSet(id, text, ok);
    }
}

int MePushButton::ButtonStyle() const {
    int code = kPush;
    // The style falls back to kPush if the stored text does not parse; code is set again in case
    // the parser wrote to it.
    if (parse_keyword(table_.Text(kw::ZSTYLE), kButtonStyleWords, code) != status::ok) code = kPush;
    return code;
}

// Null has two meanings for the caller: a latched radio button where nothing changed, or a click
// with no event to fire. In the second case ZVALUE may have changed all the same.
MESpec* MePushButton::OnClick() {
    int fire = kw::SELECT;
    const int style = ButtonStyle();
    if (style != kPush) {
        const bool on = table_.Truth(kw::ZVALUE);
        // A radio button latches: only M code clears it.
        if (style == kRadio && on) return nullptr;
        // Chosen from the state before the flip: a CHECK with ZVALUE 1 fires ZDESELECT and ends at
        // 0, one with 0 fires SELECT and ends at 1.
        if (style == kCheck && on) fire = kw::ZDESELECT;
        MAttrValue& v = table_.Value(kw::ZVALUE);
        v.present = true;
        // This also drops a mark left by an earlier set that was not yet applied, so the click
        // wins over it.
        v.changed = false;
        // A radio button gets here only when off, so for it this writes 1.
        v.text.assign(1, on ? '0' : '1');
    }
    MEventList* list = CurrentEvents();
    MESpec* spec = list ? list->FindSpec(fire) : nullptr;
    return spec && spec->CanFire() ? spec : nullptr;
}

// A button without a view cannot be pressed, even when it is active and visible.
bool MePushButton::CanPressAsButton() { return View() != nullptr && IsActive() && IsVisibleChain(Self(), true); }

void MePushButton::SetDefault(bool on) {
    // Remembered even without a view, so IsDefault answers correctly before there is anything to
    // draw.
    default_ = on;
    if (View()) View()->ShowDefault(on);
}

}  // namespace zvk::mw
