// The TOOLBAR element: its attributes, its buttons under CHOICE, its
// apply, and the commands, states and tooltips of its buttons.
#include "mwapi/model/toolbar.h"

#include "mwapi/model/display.h"
#include "mwapi/model/keyed_node.h"
#include "mwapi/model/keywords.h"
#include "mwapi/model/model.h"
#include "mwapi/model/notification.h"
#include "mwapi/values/images.h"
#include "mwapi/values/scalars.h"
#include "mwapi/values/text.h"

namespace zvk::mw {

namespace {

using Form = AttrForm;
constexpr auto A = SetRule::Any;
constexpr auto C = SetRule::Creation;
constexpr auto N = SetRule::No;

// The initial texts of BSIZE, ISIZE and TBPOS stand here and again in the MeToolbar constructor,
// and those of the two sizes in SpecialKill as well. They must change together, or the table would
// report one size while the bar uses another.
constexpr MAttrRule kRules[] = {
    {kw::BSIZE, Form::Text, "24,22", A, KillRule::Default, DataRule::One},
    {kw::CHOICE, Form::Text, nullptr, N, KillRule::None, DataRule::Special},
    {kw::EVENT, Form::Text, nullptr, N, KillRule::None, DataRule::Special},
    {kw::ISIZE, Form::Text, "16,15", A, KillRule::Default, DataRule::One},
    {kw::POS, Form::Text, nullptr, N, KillRule::None, DataRule::One},
    {kw::RESOURCE, Form::Text, nullptr, A, KillRule::Absent, DataRule::Present},
    {kw::TBPOS, Form::Text, "TOP", C, KillRule::None, DataRule::One},
    {kw::TBSIZE, Form::UShort, nullptr, A, KillRule::Absent, DataRule::Present},
    {kw::VISIBLE, Form::Truth, "1", A, KillRule::Default, DataRule::One},
    {kw::YATTRS, Form::Text, nullptr, A, KillRule::None, DataRule::One},
    {kw::ZBLDMODE, Form::Text, nullptr, C, KillRule::None, DataRule::Present},
};

constexpr int kEventIds[] = {kw::CLICK, kw::DBLCLICK, kw::HELP, kw::PDOWN, kw::PDRAG, kw::PMOVE, kw::PUP};
constexpr int kButtonEventIds[] = {kw::DESELECT, kw::HELP, kw::SELECT};
constexpr int kButtonIds[] = {kw::ACCELERATOR, kw::ACTIVE, kw::AID,   kw::EVENT,
                              kw::IMAGE,       kw::STYLE,  kw::VALUE, kw::ZTOOLTIP};

// ZBLDMODE: a comma list of MOVE, SIZE and TARGET.
bool build_mode_words(std::string_view text) {
    // "MOVE,SIZE" checks MOVE, cuts the text to SIZE, finds no further comma and leaves the loop.
    // An empty text passes without a turn. Order and repeats do not matter, but the words must
    // match exactly: a lower-case word or one with a blank beside it is refused.
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view word = text.substr(0, comma);
        if (word != "MOVE" && word != "SIZE" && word != "TARGET") return false;
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return true;
}

// The number goes through a local, so *out is written only on success. The IMAGE case relies on
// this: it passes the button's own field, which must keep its old number when the text is refused.
bool parse_ushort_text(std::string_view text, std::uint16_t* out) {
    std::uint16_t n = 0;
    if (parse_ushort_value(text, n) != status::ok) return false;
    *out = n;
    return true;
}

// A button's attributes.
class MToolbarButtonAttrNode : public MSsvnIdNode {
  public:
    // The node holds plain references to the bar and the button, so it must not outlive the
    // button. Killing the button, or all of CHOICE, leaves them dangling.
    MToolbarButtonAttrNode(MeToolbar& bar, MToolbarButton& button)
        : MSsvnIdNode(kButtonIds, int(std::size(kButtonIds))), bar_(bar), button_(button), ref_(bar.Self()) {}
    MElementRef GetRef() override { return ref_; }
    // The answer is made of bits: 1 for a value, 2 for something below. HasValue tests the first
    // and Walk::Descend the second. EVENT has no value, so it answers 2 or 0; ACTIVE, IMAGE, STYLE
    // and VALUE have a value in every button and answer 1.
    int Data() override {
        if (!found_) return 0;
        switch (current_) {
        case kw::ACCELERATOR: return button_.accel_present ? 1 : 0;
        case kw::AID: return button_.aid_present ? 1 : 0;
        case kw::ZTOOLTIP: return button_.tip_present ? 1 : 0;
        case kw::EVENT: return button_.events.Empty() ? 0 : 2;
        default: return 1;
        }
    }
    bool HasValue() override { return (Data() & 1) != 0; }
    // $ORDER steps over the attributes that are undefined (ACCELERATOR,
    // AID and ZTOOLTIP while absent, EVENT without specifications).
    bool PrevKey() override { return StepDefined(false); }
    bool NextKey() override { return StepDefined(true); }
    // An attribute is no element of its own, so out is left empty and nothing is made. The answer
    // is 46 when a type text is given or position_ is negative, otherwise 0.
    int Create(const std::string_view* type_text, MElementRef* out) override {
        *out = MElementRef();
        return type_text || position_ < 0 ? 46 : 0;
    }
    void GetValue(std::string& out) override {
        if (!found_) return;
        switch (current_) {
        case kw::ACCELERATOR: out += button_.accel_text; return;
        case kw::ACTIVE: out += button_.active ? '1' : '0'; return;
        case kw::AID: out += button_.aid; return;
        case kw::IMAGE: out += std::to_string(button_.image); return;
        case kw::STYLE: out += button_.style.Format(); return;
        case kw::VALUE: out += std::to_string(button_.value); return;
        case kw::ZTOOLTIP: out += ansi_to_oem_if(button_.tooltip, MeDisplay::OemMode()); return;
        default: return;
        }
    }
    bool SetValue(std::string_view text) override {
        if (!found_) return true;
        // Stays true when the bar must be given the button again. AID, or an ACTIVE that does not
        // change, clears it; the table is still marked changed below.
        bool redraw = true;
        switch (current_) {
        case kw::ACCELERATOR: {
            // Parsed into a local first: a refused text leaves the old accelerator whole, its text
            // and its key still belonging together.
            KeyCode k;
            if (!parse_key(text, k)) return false;
            button_.accel_present = true;
            button_.accel_text = std::string(text);
            button_.accel_key = k;
            button_.accel_changed = true;
            break;
        }
        case kw::ACTIVE: {
            const bool on = parse_truth(text);
            // The comparison must come before the assignment, or it would find no difference.
            redraw = on != button_.active;
            button_.active = on;
            break;
        }
        case kw::AID:
            button_.aid_present = true;
            button_.aid = std::string(text);
            redraw = false;
            break;
        // EVENT takes no value here: its text is ignored without an error, and returning early
        // leaves the change flags alone.
        case kw::EVENT: return true;
        case kw::IMAGE:
            if (!parse_ushort_text(text, &button_.image)) return false;
            break;
        case kw::STYLE: {
            // Parse works on a copy, so a text that fails leaves the button's style as it was.
            MButtonStyleValue style = button_.style;
            if (style.Parse(text) != status::ok) return false;
            button_.style = style;
            // The old value may be outside the new style's range, as a 2 from CHECK is for RADIO,
            // so each SET of STYLE starts again from 0.
            button_.value = 0;
            break;
        }
        case kw::VALUE: {
            // The range comes from the style the button has now, so STYLE must be set before a
            // VALUE that needs it. On a RADIO button "1" is stored, while "2" fails and the old
            // value stays.
            std::uint16_t v;
            if (!parse_ushort_text(text, &v)) return false;
            // CHECK takes 0 to 2, RADIO 0 or 1, the others only 0.
            const int most = button_.style.kind == MButtonStyleValue::kCheck   ? 2
                             : button_.style.kind == MButtonStyleValue::kRadio ? 1
                                                                               : 0;
            if (v > most) return false;
            button_.value = v;
            break;
        }
        case kw::ZTOOLTIP:
            // The bar is given its buttons' tips with them: a new tip is
            // given again as a changed button is.
            redraw = !button_.tip_present || button_.tooltip != oem_to_ansi_if(text, MeDisplay::OemMode());
            button_.tip_present = true;
            button_.tooltip = oem_to_ansi_if(text, MeDisplay::OemMode());
            break;
        default: return true;
        }
        // Two levels of flags: Changed tells the presentation which button to take again, and the
        // table's flag lets MeToolbar::ApplyChanges get past its first test. Without the second
        // nothing would be applied.
        if (redraw) Changed();
        bar_.Table().changed = true;
        return true;
    }
    void Kill() override {
        // The fields go back to the values a new button starts with: ACTIVE to true, IMAGE and
        // VALUE to 0, the optional ones to absent.
        if (!found_) return;
        switch (current_) {
        case kw::ACCELERATOR:
            button_.accel_present = false;
            button_.accel_text.clear();
            button_.accel_key = KeyCode{};
            button_.accel_changed = true;
            break;
        case kw::ACTIVE: button_.active = true; break;
        case kw::AID: button_.aid_present = false; button_.aid.clear(); break;
        case kw::EVENT: button_.events.DeleteAll(); break;
        case kw::IMAGE: button_.image = 0; break;
        case kw::STYLE:
            button_.style.kind = MButtonStyleValue::kPush;
            button_.value = 0;
            break;
        case kw::VALUE: button_.value = 0; break;
        case kw::ZTOOLTIP: button_.tip_present = false; button_.tooltip.clear(); break;
        default: return;
        }
        // The bar needs neither the AID nor the event list to draw a button, so killing them does
        // not mark it for a new pass, only the table.
        if (current_ != kw::AID && current_ != kw::EVENT) Changed();
        bar_.Table().changed = true;
    }
    // EVENT is the only attribute with levels below it. The node is handed out even while there
    // are no specifications; a read does not get this far then, as Walk::Descend tests Data first.
    std::unique_ptr<MSsvnNode> GetSubNode() override {
        return found_ && current_ == kw::EVENT ? button_.events.GetNode() : nullptr;
    }
    MEventList* GetEventList() override { return found_ && current_ == kw::EVENT ? &button_.events : nullptr; }

  private:
    // Goes on in the asked direction until an attribute with nonzero Data is reached, or answers
    // false at the end. A new button thus shows only ACTIVE, IMAGE, STYLE and VALUE.
    bool StepDefined(bool forward) {
        while (forward ? StepNext() : StepPrev())
            if (Data() != 0) return true;
        return false;
    }

    // Both flags are needed: the list's flag says that some button changed, the button's own says
    // which one.
    void Changed() {
        button_.changed = true;
        bar_.ButtonList().button_changed = true;
    }
    MeToolbar& bar_;
    MToolbarButton& button_;
    MElementRef ref_;
};

// CHOICE: the buttons by name; a button's value is its caption.
class MToolbarChoiceNode : public MKeyedNode<MToolbarButton> {
  public:
    explicit MToolbarChoiceNode(MeToolbar& bar)
        : MKeyedNode(bar.ButtonList().Buttons()), bar_(bar), ref_(bar.Self()) {}
    MElementRef GetRef() override { return ref_; }
    // 11 has bits 1 and 2 both set: the button has a value, its caption, and attributes below, so
    // HasValue and Walk::Descend both accept it.
    int Data() override { return Current() ? 11 : 0; }
    bool HasValue() override { return Current() != nullptr; }
    int Create(const std::string_view* type_text, MElementRef* out) override {
        *out = MElementRef();
        // A button takes no type text and needs a name; 46 is answered before anything is made.
        if (type_text || key_.empty()) return 46;
        // A button's command carries its number in one byte.
        if (list_.size() >= std::size_t(MCommandTable::kMaxItems)) return -1;
        // find also fills in the place where a missing name belongs. insert_at uses that place to
        // keep the list in key order, so nothing may change the list between the two calls.
        std::size_t at;
        const MValue key(key_);
        // An existing button is a success and stays untouched, with no change flag raised.
        if (list_.find(key, at)) return 0;
        auto button = std::make_unique<MToolbarButton>();
        button->key = key;
        // Until a SET gives a caption the name serves as one, so a button made only by setting an
        // attribute still has a value.
        button->caption = key_;
        list_.insert_at(at, std::move(button));
        bar_.ButtonList().structure_changed = true;
        bar_.Table().changed = true;
        // Looks the name up again so that the node stands on the new button. A SetValue or
        // GetSubNode that follows works on Current and would otherwise miss it.
        SetKey(key_);
        return 0;
    }
    void Uncreate() override { Kill(); }
    bool SetValue(std::string_view text) override {
        MToolbarButton* b = Current();
        if (!b) return true;
        b->caption = oem_to_ansi_if(text, MeDisplay::OemMode());
        // The button's own changed flag is left alone, because the bar shows images and does not
        // draw the caption.
        bar_.ButtonList().button_changed = true;
        bar_.Table().changed = true;
        return true;
    }
    void GetValue(std::string& out) override {
        if (MToolbarButton* b = Current()) out += ansi_to_oem_if(b->caption, MeDisplay::OemMode());
    }
    std::unique_ptr<MSsvnNode> GetSubNode() override {
        MToolbarButton* b = Current();
        return b ? std::make_unique<MToolbarButtonAttrNode>(bar_, *b) : nullptr;
    }
    void Kill() override {
        if (!Current()) return;
        // Removal moves the later buttons down, and a button's number is its index plus 1: killing
        // the second of three makes the third number 2. That is why the structure, not just a
        // button, is marked as changed. Reset follows because index_ would now name a neighbour or
        // the end.
        list_.remove_at(index_);
        bar_.ButtonList().structure_changed = true;
        bar_.Table().changed = true;
        Reset();
    }

  private:
    MeToolbar& bar_;
    MElementRef ref_;
};

}  // namespace

MToolbarButton::MToolbarButton() : events(false, kButtonEventIds, int(std::size(kButtonEventIds))) {}

void MToolbarButtonList::Clear() {
    buttons_.clear();
    structure_changed = true;
}

MeToolbar::MeToolbar(MElementRef self, MElementRef parent)
    : MEntity(self, parent, kRules, int(std::size(kRules)), etype::TOOLBAR),
      event_(false, kEventIds, int(std::size(kEventIds))) {
    // Gives the members the same starting values that the table takes from kRules.
    bsize_.Parse("24,22");
    isize_.Parse("16,15");
    tbpos_.Parse("TOP");
}

// The presentation goes before the buttons it shows.
MeToolbar::~MeToolbar() { presentation_.reset(); }

// Null while there is no presentation, and also when the one there is no MToolbarView; callers
// must test for it.
MToolbarView* MeToolbar::View() { return dynamic_cast<MToolbarView*>(presentation_.get()); }

MEventList* MeToolbar::EventListFor(int id) { return id == kw::EVENT ? &event_ : nullptr; }

// Falls back to the bar's own list when the window is gone or has no ZBEVENT list, so there is
// always a list to fire through. The choice of the window is made once, in the first ApplyChanges.
MEventList& MeToolbar::FiringEvents() {
    if (fire_through_window_) {
        MElementRef window = table_.parent;
        if (window.IsValid())
            if (MEventList* list = window.GetEntity()->EventListFor(kw::ZBEVENT)) return *list;
    }
    return event_;
}

std::unique_ptr<MSsvnNode> MeToolbar::SubNodeFor(int id) {
    if (id == kw::CHOICE) return std::make_unique<MToolbarChoiceNode>(*this);
    return nullptr;
}

// Neither id has a value of its own: CHOICE answers 10, or 0 without buttons, and EVENT 2 or 0.
// The result false means the id is not handled here and *data was not written.
bool MeToolbar::SpecialData(int id, int* data) {
    switch (id) {
    case kw::CHOICE: *data = buttons_.Buttons().empty() ? 0 : 10; return true;
    case kw::EVENT: *data = event_.Empty() ? 0 : 2; return true;
    default: return false;
    }
}

bool MeToolbar::SpecialGet(int id, std::string& out) {
    switch (id) {
    case kw::POS:
        // Where the bar is in the frame; 0,0 before it shows.
        if (QueryShown(kw::POS, out)) return true;
        out += "0,0,PIXEL";
        return true;
    case kw::ID: Self().AppendHex(out); return true;
    default: return false;
    }
}

// Two answers: the result says whether the id is handled here, *ok whether the text was accepted.
// A refused text therefore still returns true, with *ok false.
bool MeToolbar::SpecialSet(int id, std::string_view text, bool* ok) {
    switch (id) {
    case kw::BSIZE:
    case kw::ISIZE: {
        MSizePairValue& v = id == kw::BSIZE ? bsize_ : isize_;
        // Parsed into a copy, so a bad text changes neither the member nor the table. On success
        // both are set together, the table getting the formatted value and not the text as given.
        MSizePairValue next = v;
        *ok = next.Parse(text) == status::ok;
        if (*ok) {
            v = next;
            table_.Store(id, v.Format());
            (id == kw::BSIZE ? bsize_changed : isize_changed) = true;
        }
        return true;
    }
    case kw::TBPOS: {
        MDockSideValue side;
        *ok = side.Parse(text) == status::ok;
        // The side is the bar's own until it first shows.
        if (*ok && !realized_) {
            tbpos_ = side;
            table_.Store(kw::TBPOS, std::string(side.Format()));
            tbpos_changed = true;
        }
        return true;
    }
    case kw::ZBLDMODE:
        *ok = build_mode_words(text);
        // ApplyChanges reads this once, when the bar is first realized. Later texts are still
        // checked but no longer stored.
        if (*ok && !realized_) table_.Store(kw::ZBLDMODE, std::string(text));
        return true;
    case kw::RESOURCE: {
        // Only a source that parses as a bitmap is taken; any other kind fails and the old entry
        // stays. The table keeps the formatted source.
        ImageSource img;
        *ok = parse_image_source(text, 'B', "", img) == status::ok && img.image_kind() == ImageSource::kBitmap;
        if (*ok) table_.Store(kw::RESOURCE, format_image_source(img));
        return true;
    }
    default: return false;
    }
}

bool MeToolbar::SpecialKill(int id) {
    switch (id) {
    case kw::CHOICE: buttons_.Clear(); return true;
    case kw::EVENT: event_.DeleteAll(); return true;
    // Member, table entry and flag go together: the presentation reads the member, a read of the
    // attribute the table.
    case kw::BSIZE:
        bsize_.Parse("24,22");
        table_.ResetToInitial(kw::BSIZE);
        bsize_changed = true;
        return true;
    case kw::ISIZE:
        isize_.Parse("16,15");
        table_.ResetToInitial(kw::ISIZE);
        isize_changed = true;
        return true;
    default: return false;
    }
}

void MeToolbar::Notify(MNotification& n) {
    // The code is tested first, so other notifications apply nothing and the cast is made only for
    // a realize notification. After ApplyChanges only n is used, since a refused bar has been
    // deleted by then.
    if (n.Code() == NotifyCode::Realize && !ApplyChanges()) static_cast<MRealizeNotification&>(n).result = 1;
}

bool MeToolbar::ApplyChanges() {
    if (!table_.changed) return true;
    const bool first = !realized_;
    // A toolbar made in the same SET as its window docks in it once the
    // window is there.  The window applies its toolbars before it takes
    // its size (its SIZE is what the bars leave), this one among them.
    MElementRef window = table_.parent;
    if (first && window.IsValid() && !window.GetEntity()->Realized()) {
        // The window's apply comes back into this function for this bar and may delete it. The
        // copy outlives the bar, so it has to be tested before any member is read.
        const MElementRef self = Self();
        const bool applied = window.GetEntity()->ApplyChanges();
        if (!self.IsValid()) return false;
        // A cleared flag means the nested call has already done the work, and realized_ tells how
        // it ended. If the flag is still set and the window applied, the bar goes on and realizes
        // itself below.
        if (!table_.changed) return realized_;
        if (!applied) {
            table_.changed = false;
            return false;
        }
    }
    // Cleared before the work starts, so that a call coming back in during Realize returns at the
    // first test.
    table_.changed = false;
    if (first && !MakePresentation()) {
        // No window, or no slot left in the window's command table: the
        // toolbar is refused rather than left with buttons that reach no
        // one.
        MModel::Get().Errors().SetElement(-1, Self());
        // Deleting the element ends this object, so it is the last step and no member may be used
        // after it.
        MElementRef self = Self();
        MElementRef::Delete(self, true);
        return false;
    }
    const bool ok = presentation_ ? presentation_->Realize(first) : true;
    if (first) {
        // In build mode the bar fires through the plain window's list.
        fire_through_window_ = table_.Present(kw::ZBLDMODE) && table_.parent.IsValid() &&
                               table_.parent.GetType() == etype::APPLICATION;
        // Set whatever Realize answered: the first apply happens once, and from here TBPOS and
        // ZBLDMODE are fixed.
        realized_ = true;
    }
    return ok;
}

void MeToolbar::OnCommand(int n, MESpec* spec) {
    // Without a view the command is dropped.
    if (MToolbarView* view = View()) view->OnCommand(n, spec);
}

bool MeToolbar::UpdateCommandUI(int n, MCommandUI& ui) {
    MToolbarView* view = View();
    return view && view->UpdateCommandUI(n, ui);
}

bool MeToolbar::TooltipText(int n, std::string* out) {
    KeyedList<MToolbarButton>& list = buttons_.Buttons();
    // Numbers start at 1: with three buttons 3 reads list[2], while 0 and 4 answer false. The test
    // comes before the subtraction, which would otherwise wrap for 0.
    if (n <= 0 || std::size_t(n) > list.size()) return false;
    out->assign(list[std::size_t(n - 1)].tooltip);
    return true;
}

std::unique_ptr<MEntity> MakeToolbarEntity(MElementRef self, MElementRef parent) {
    return std::make_unique<MeToolbar>(self, parent);
}

}  // namespace zvk::mw
