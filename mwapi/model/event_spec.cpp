// Event specifications, event lists and their subscript levels: EVENT
// (or ZBEVENT) with its events, and below each event ENABLE and FILTERIN.
#include "mwapi/model/event_spec.h"

#include <algorithm>
#include <cstdlib>

#include "mwapi/model/event_guard.h"
#include "mwapi/model/keywords.h"
#include "mwapi/values/keys.h"

namespace zvk::mw {

namespace {

// Holds the callback, enabled state and input filter of each event in a list, and shows them to M
// as two levels of subscripts. The list node finds, creates and kills specifications by event; its
// GetSubNode leads to the ENABLE and FILTERIN node of one specification. The event's id fixes the
// kind of filter, which decides whether FILTERIN exists and how SetFilter reads its text. When
// input arrives, CanFire, IsFilteredOut and Accepts answer from that stored state. The nodes keep
// plain pointers, so they must not be used after their list or specification is gone.
MESpec::Filter filter_of(int id) {
    switch (id) {
    case kw::CHAR: return MESpec::Filter::Char;
    case kw::KEYDOWN:
    case kw::KEYUP: return MESpec::Filter::Key;
    case kw::CLICK:
    case kw::DBLCLICK:
    case kw::PDOWN:
    case kw::PDRAG:
    case kw::PMOVE:
    case kw::PUP: return MESpec::Filter::Pointer;
    default: return MESpec::Filter::None;
    }
}

// Empty pieces are kept: "A,,B" gives three and an empty text gives one empty piece. The pieces
// are views into the text, which must outlive them.
std::vector<std::string_view> pieces(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        const auto comma = text.find(',', start);
        out.push_back(
            text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) return out;
        start = comma + 1;
    }
}

// A pointer-button name: modifier names joined by "+" ending in a button.
bool pointer_name(std::string_view s) {
    // Each round strips one modifier: CTRL+SHIFT+PB1 passes, while PB1+CTRL fails because PB1 is
    // not a modifier, and CTRL alone fails because the last part must be a button.
    for (;;) {
        const auto plus = s.find('+');
        std::string_view part = s.substr(0, plus);
        if (plus == std::string_view::npos) return part == "PB1" || part == "PB2" || part == "PB3";
        if (part != "ALT" && part != "CTRL" && part != "SHIFT") return false;
        s.remove_prefix(plus + 1);
    }
}

constexpr int kEnableIds[] = {kw::ENABLE};
constexpr int kFilteredIds[] = {kw::ENABLE, kw::FILTERIN};

// ENABLE and FILTERIN of one specification.
class MSsvnSpecNode : public MSsvnIdNode {
  public:
    // The filter kind picks the admitted keys: events without one offer ENABLE alone, the others
    // FILTERIN as well.
    explicit MSsvnSpecNode(MESpec* spec)
        : MSsvnIdNode(spec->FilterKind() == MESpec::Filter::None ? kEnableIds : kFilteredIds,
                      spec->FilterKind() == MESpec::Filter::None ? 1 : 2),
          spec_(spec) {}
    int Data() override {
        if (!found_) return 0;
        // FILTERIN exists only while it has text, whereas ENABLE has a value for as long as the
        // specification does.
        if (current_ == kw::FILTERIN) return spec_->FilterText().empty() ? 0 : 1;
        return 1;
    }
    bool PrevKey() override {
        // Keys without data are stepped over, so a walk does not show FILTERIN when no filter is
        // set.
        while (StepPrev())
            if (Data()) return true;
        return false;
    }
    bool NextKey() override {
        while (StepNext())
            if (Data()) return true;
        return false;
    }
    int Create(const std::string_view*, MElementRef* out) override {
        *out = MElementRef();
        // Nothing has to be made, as both values live in the specification; an admitted key is
        // enough, and another key answers code 46.
        return position_ >= 0 ? 0 : 46;
    }
    void GetValue(std::string& out) override {
        if (current_ == kw::ENABLE)
            out += spec_->Enabled() ? "1" : "0";
        else if (current_ == kw::FILTERIN)
            out += spec_->FilterText();
    }
    bool SetValue(std::string_view text) override {
        if (current_ == kw::FILTERIN) return spec_->SetFilter(text);
        if (current_ != kw::ENABLE) return false;
        // An unsigned decimal below 2.
        if (text.empty() || text.size() > 5) return false;
        for (char c : text)
            if (c < '0' || c > '9') return false;
        const long v = std::strtol(std::string(text).c_str(), nullptr, 10);
        if (v > 1) return false;
        spec_->SetEnabled(v == 1);
        if (spec_->FilterKind() == MESpec::Filter::None) spec_->Owner()->changed = true;
        return true;
    }
    void Kill() override {
        // Killing a value restores its default: enabled, or no filter.
        if (current_ == kw::ENABLE)
            spec_->SetEnabled(true);
        else if (current_ == kw::FILTERIN)
            spec_->ClearFilter();
    }

  private:
    MESpec* spec_;
};

}  // namespace

// The events of one list, visiting only those with a specification.
class MSsvnEventListNode : public MSsvnIdNode {
  public:
    explicit MSsvnEventListNode(MEventList* list) : MSsvnIdNode(list->ids_, list->count_), list_(list) {}
    bool SetKey(std::string_view key) override {
        const bool admitted = MSsvnIdNode::SetKey(key);
        // The key counts as found only if the list has a specification for it. An admitted event
        // without one answers false, yet its position remains for Create to use.
        found_ = admitted && list_->FindSpec(current_);
        return found_;
    }
    bool PrevKey() override {
        while (StepPrev())
            if (list_->FindSpec(current_)) return true;
        return false;
    }
    bool NextKey() override {
        while (StepNext())
            if (list_->FindSpec(current_)) return true;
        return false;
    }
    int Data() override {
        MESpec* s = found_ ? list_->FindSpec(current_) : nullptr;
        if (!s) return 0;
        // These are $DATA values: ENABLE is always below a specification, so the answer is 2
        // without a callback and 3 with one.
        return s->Callback().empty() ? 2 : 3;
    }
    int Create(const std::string_view*, MElementRef* out) override {
        *out = MElementRef();
        if (position_ < 0) return 46;
        try {
            // The new specification starts without a callback; SetValue supplies it afterwards. An
            // allocation failure is answered as -1, the code for memory errors.
            if (!list_->Add(std::make_unique<MESpec>(current_, list_))) return -1;
        } catch (const std::bad_alloc&) {
            return -1;
        }
        list_->changed = true;
        found_ = true;
        return 0;
    }
    void GetValue(std::string& out) override {
        if (MESpec* s = found_ ? list_->FindSpec(current_) : nullptr) out += s->Callback();
    }
    bool SetValue(std::string_view text) override {
        MESpec* s = found_ ? list_->FindSpec(current_) : nullptr;
        return s && s->SetCallback(text);
    }
    void Kill() override {
        MESpec* s = found_ ? list_->FindSpec(current_) : nullptr;
        if (!s) return;
        // This destroys the specification, so a sub-node obtained for it earlier must not be used
        // again. Reset then takes this node off the removed key.
        list_->Remove(s);
        list_->changed = true;
        Reset();
    }
    std::unique_ptr<MSsvnNode> GetSubNode() override {
        MESpec* s = found_ ? list_->FindSpec(current_) : nullptr;
        if (!s) return nullptr;
        return s->GetNode();
    }
    MEventList* GetEventList() override { return list_; }

  private:
    MEventList* list_;
};

// ---- specifications ----------------------------------------------------------------

MESpec::MESpec(int event_id, MEventList* owner)
    : id_(event_id), owner_(owner), filter_(filter_of(event_id)) {}

bool MESpec::SetCallback(std::string_view text) {
    // An empty callback is refused and the old one kept; removing a callback means killing the
    // specification.
    if (text.empty()) return false;
    owner_->changed = true;
    callback_.assign(text.data(), text.size());
    flags_ |= 2;
    return true;
}

// Both the process-wide flag and the event's own setting must allow it, so while an MEventGuard is
// alive this is false whatever ENABLE says.
bool MESpec::CanFire() const { return EventFiringFlag() && IsEnabled(); }

std::unique_ptr<MSsvnNode> MESpec::GetNode() { return std::make_unique<MSsvnSpecNode>(this); }

// The text and its parsed forms go together, otherwise FILTERIN would read back something other
// than what is being matched.
void MESpec::ClearFilter() {
    filter_text_.clear();
    filter_chars_.clear();
    filter_names_.clear();
}

bool MESpec::SetFilter(std::string_view text) {
    // The old filter goes first, so a refused text leaves no filter at all rather than the
    // previous one.
    ClearFilter();
    filter_text_.assign(text.data(), text.size());
    // One bad piece refuses the whole text. An empty text is refused too, since it yields one
    // empty piece, and so is any text for an event without a filter kind.
    for (std::string_view p : pieces(text)) {
        bool ok = false;
        if (filter_ == Filter::Char) {
            // For characters, X,COMMA,Z13 admits X, the comma and the character with code 13.
            // COMMA is needed because the comma itself separates pieces, and a lone Z is the
            // letter.
            if (p.size() == 1) {
                filter_chars_ += p[0];
                ok = true;
            } else if (p == "COMMA") {
                filter_chars_ += ',';
                ok = true;
            } else if (p.size() > 1 && p[0] == 'Z') {
                ok = true;
                long v = 0;
                for (char c : p.substr(1)) {
                    // Stopping once v passes 255 keeps long digit strings from overflowing. Z256
                    // gets through the loop with v at 256 and is caught by the range test after
                    // it; Z2560 already fails here on its last digit.
                    if (c < '0' || c > '9' || v > 255)
                        ok = false;
                    else
                        v = v * 10 + (c - '0');
                }
                ok = ok && v <= 255;
                if (ok) filter_chars_ += char(v);
            }
        } else if (filter_ == Filter::Pointer) {
            ok = pointer_name(p);
            if (ok) filter_names_.emplace_back(p);
        } else if (filter_ == Filter::Key) {
            // Key names are checked by the key-name codec; until then any
            // nonempty name is kept as written.
            ok = !p.empty();
            if (ok) filter_names_.emplace_back(p);
        }
        if (!ok) {
            ClearFilter();
            return false;
        }
    }
    return true;
}

bool MESpec::IsFilteredOut(unsigned char character) const {
    // No character filter means that nothing is filtered out. Otherwise the stored characters are
    // the ones let through.
    if (filter_chars_.empty()) return false;
    return filter_chars_.find(char(character)) == std::string::npos;
}

bool MESpec::Accepts(unsigned code) const {
    // The sense is the reverse of IsFilteredOut: true lets the event through, and without names
    // every code passes.
    if (filter_names_.empty()) return true;
    for (const std::string& name : filter_names_) {
        KeyCode k;
        // Names are parsed on each call with the codec for the filter kind. A name that does not
        // parse matches no code, so a filter made only of such names accepts nothing.
        const bool parsed = filter_ == Filter::Pointer ? parse_button(name, k) : parse_key(name, k);
        if (parsed && k.code == code) return true;
    }
    return false;
}

// ---- lists -------------------------------------------------------------------------

MEventList::MEventList(bool build, const int* admitted, int count)
    : build_(build), ids_(admitted), count_(count) {}

MESpec* MEventList::FindSpec(int id) const {
    // The event id is the key here; null means the event has no specification, even if the list
    // admits it.
    for (const auto& s : specs_)
        if (s->EventId() == id) return s.get();
    return nullptr;
}

bool MEventList::Admits(int id) const { return std::find(ids_, ids_ + count_, id) != ids_ + count_; }

bool MEventList::Add(std::unique_ptr<MESpec> spec) {
    // The list stays in ascending id order: adding 5 to 3 and 7 gives 3, 5, 7. Equal ids are not
    // checked for; a second one would go in front and hide the first from FindSpec, so callers
    // should look first.
    auto at = specs_.begin();
    while (at != specs_.end() && (*at)->EventId() < spec->EventId()) ++at;
    specs_.insert(at, std::move(spec));
    return true;
}

void MEventList::Remove(MESpec* spec) {
    for (auto it = specs_.begin(); it != specs_.end(); ++it) {
        // Matched by address, not by event id. Erasing destroys the specification, and the caller
        // sets the changed flag.
        if (it->get() == spec) {
            specs_.erase(it);
            return;
        }
    }
}

void MEventList::DeleteAll() {
    specs_.clear();
    // Set here, unlike in Remove, and even when the list was already empty.
    changed = true;
}

std::unique_ptr<MSsvnNode> MEventList::GetNode() { return std::make_unique<MSsvnEventListNode>(this); }

}  // namespace zvk::mw
