// The DRAW list: parsing and formatting the drawing commands, the list in
// key order with its change tracking, and the subscript level below DRAW.
#include "mwapi/model/draw_list.h"

#include <cmath>
#include <new>

#include "mwapi/model/attr_table.h"
#include "mwapi/model/display.h"
#include "mwapi/values/text.h"

namespace zvk::mw {

namespace {

// Indexed by the numeric value of DrawKind: DrawKeyword reads a name by kind, and ParseDrawCommand
// casts the position it finds back to a kind. The order here and in the enum must therefore change
// together, or commands would parse as the wrong kind.
constexpr std::string_view kKeywords[kDrawKindCount] = {
    "ARC",    "BCOLOR", "BITMAP", "BOX",     "DMODE",   "DRAWTEXT", "FCOLOR", "FFACE", "FILLPAT", "FSIZE",
    "FSTYLE", "ICON",   "LINE",   "OVAL",    "PENSIZE", "PICTURE",  "PIE",    "POINT", "UNITS"};

constexpr std::string_view kPatternNames[] = {"BDIAGONAL", "CROSSHATCH", "DCROSSHATCH", "FDIAGONAL",
                                              "HORIZONTAL", "NONE",      "SOLID",       "VERTICAL"};
// Runs parallel to kPatternNames, so entry 2 (DCROSSHATCH) has code 5. A command stores the index,
// not the code.
constexpr int kPatternCodes[] = {2, 4, 5, 3, 0, 6, 7, 1};

// Being a function-local static, the one shared loader is constructed on first use, whatever order
// other statics are initialised in.
DrawImageLoader& loader() {
    static DrawImageLoader l;
    return l;
}

// Exactly `count` numbers in the rest of the text, separated by commas.
bool parse_numbers(std::string_view rest, float* out, int count) {
    // The iterator already stands on the first piece, so next() is called only from the second
    // number on. A failure may leave out partly filled; the caller then drops the whole command.
    PieceIter it(rest);
    for (int i = 0; i < count; ++i) {
        if (i > 0 && !it.next()) return false;
        if (!parse_number(it.piece(), out[i]) || !std::isfinite(out[i])) return false;
    }
    // Anything left over is an error: BOX takes four numbers, so a fifth one refuses the command.
    return !it.more();
}

// Two numbers, a comma, and whatever follows (the text or the image).
bool parse_point_and_rest(std::string_view rest, float* out, std::string_view* tail) {
    // Both commas are required, but the tail may contain commas of its own: "10,20,a,b" gives 10,
    // 20 and the tail "a,b".
    PieceIter it(rest);
    if (!parse_number(it.piece(), out[0]) || !std::isfinite(out[0]) || !it.next()) return false;
    if (!parse_number(it.piece(), out[1]) || !std::isfinite(out[1]) || !it.next()) return false;
    it.take_rest();
    *tail = it.piece();
    return true;
}

// Parsing, Format and TextLengthBound all take their count from here, so a changed count alters
// what is accepted, what is written back and the length bound at once. Kinds that return 0 carry
// no coordinates.
int number_count(DrawKind k) {
    switch (k) {
    case DrawKind::ARC:
    case DrawKind::PIE: return 5;
    case DrawKind::BOX:
    case DrawKind::LINE:
    case DrawKind::OVAL: return 4;
    case DrawKind::POINT:
    case DrawKind::DRAWTEXT:
    case DrawKind::BITMAP:
    case DrawKind::ICON:
    case DrawKind::PICTURE: return 2;
    default: return 0;
    }
}

}  // namespace

std::string_view DrawKeyword(DrawKind kind) { return kKeywords[int(kind)]; }
std::string_view FillPatternName(int index) { return name_at(kPatternNames, index); }
// An index out of range gets 6, the same code as NONE.
int FillPatternCode(int index) { return index >= 0 && index < 8 ? kPatternCodes[index] : 6; }

// A command's destructor uses the loader set at that moment, not the one that acquired its image.
// Commands that outlive a change of loader hand their images to the new release function.
void SetDrawImageLoader(const DrawImageLoader& l) { loader() = l; }
const DrawImageLoader& GetDrawImageLoader() { return loader(); }

// ---- commands --------------------------------------------------------------------------------

MDrawCommand::~MDrawCommand() {
    if (image != nullptr && loader().release != nullptr) loader().release(image);
}

// Returns null for any bad keyword, missing comma or bad operand, and the half-built command is
// freed on the way out. Set turns that null into bad_value before it touches the list.
std::unique_ptr<MDrawCommand> ParseDrawCommand(std::string_view text, bool oem_mode) {
    PieceIter it(text);
    const int kind = lookup_name(kKeywords, it.piece());
    // The keyword must be followed by a comma.
    if (kind < 0 || !it.next()) return nullptr;
    auto c = std::make_unique<MDrawCommand>(DrawKind(kind));
    it.take_rest();
    const std::string_view rest = it.piece();
    switch (c->Kind()) {
    case DrawKind::ARC:
    case DrawKind::PIE:
    case DrawKind::BOX:
    case DrawKind::LINE:
    case DrawKind::OVAL:
    case DrawKind::POINT:
        if (!parse_numbers(rest, c->number, number_count(c->Kind()))) return nullptr;
        break;
    case DrawKind::DRAWTEXT: {
        std::string_view tail;
        if (!parse_point_and_rest(rest, c->number, &tail)) return nullptr;
        // The text is held in ANSI form from here on. Format converts it back by the OEM mode in
        // force when it is read, which may differ from the mode at the time of the SET.
        c->text = oem_to_ansi_if(tail, oem_mode);
        break;
    }
    case DrawKind::BITMAP:
    case DrawKind::ICON:
    case DrawKind::PICTURE: {
        std::string_view tail;
        if (!parse_point_and_rest(rest, c->number, &tail)) return nullptr;
        const char letter = c->Kind() == DrawKind::BITMAP ? 'B' : c->Kind() == DrawKind::ICON ? 'I' : 'P';
        const std::uint16_t wanted = c->Kind() == DrawKind::BITMAP ? ImageSource::kBitmap
                                     : c->Kind() == DrawKind::ICON ? ImageSource::kIcon
                                                                   : ImageSource::kPicture;
        // The source must parse under the kind's letter and then also report the matching image
        // kind, so an ICON command cannot end up holding a bitmap.
        if (parse_image_source(tail, letter, "", c->image_source) != status::ok) return nullptr;
        if (c->image_source.image_kind() != wanted || loader().acquire == nullptr) return nullptr;
        // The image is acquired while parsing, so one that cannot be loaded makes the SET fail.
        // From here the command owns it and its destructor releases it.
        c->image = loader().acquire(c->image_source, &c->image_width, &c->image_height);
        if (c->image == nullptr) return nullptr;
        break;
    }
    case DrawKind::FCOLOR:
        if (parse_color(rest, c->colour) != status::ok) return nullptr;
        break;
    case DrawKind::BCOLOR: {
        // The colour (one empty piece or three numbers), then the mode.
        const std::size_t comma = rest.rfind(',');
        // The split is at the last comma because the colour has commas itself:
        // "65535,0,0,TRANSPARENT" gives the colour "65535,0,0", and ",OPAQUE" gives the empty
        // colour.
        if (comma == std::string_view::npos) return nullptr;
        const std::string_view mode = rest.substr(comma + 1);
        if (mode == "TRANSPARENT")
            c->flag = true;
        else if (mode != "OPAQUE")
            return nullptr;
        if (parse_color(rest.substr(0, comma), c->colour) != status::ok) return nullptr;
        break;
    }
    case DrawKind::DMODE:
        // The same flag means SOLID here and TRANSPARENT for BCOLOR; Format picks the word by
        // kind.
        if (rest == "SOLID")
            c->flag = true;
        else if (rest != "XOR")
            return nullptr;
        break;
    case DrawKind::FILLPAT: {
        const int p = lookup_name(kPatternNames, rest);
        if (p < 0) return nullptr;
        c->pattern = std::uint8_t(p);
        break;
    }
    case DrawKind::PENSIZE:
        if (!parse_short(rest, c->pen_width)) return nullptr;
        break;
    case DrawKind::FFACE:
        // Kept as given: a generic face reads back by its keyword.
        if (parse_font_face(rest, c->face) != status::ok) return nullptr;
        c->text.assign(rest);
        break;
    case DrawKind::FSIZE:
        if (parse_font_size(rest, c->font_size) != status::ok) return nullptr;
        break;
    case DrawKind::FSTYLE:
        if (parse_font_style(rest, c->font_style) != status::ok) return nullptr;
        break;
    case DrawKind::UNITS:
        if (parse_units(rest, c->units, oem_mode) != status::ok) return nullptr;
        break;
    }
    return c;
}

// Appends to out without clearing it. Kinds with numbers need another comma before their text or
// image, while the others follow the keyword's comma directly.
void MDrawCommand::Format(std::string& out) const {
    out += DrawKeyword(kind_);
    out += ',';
    const int numbers = number_count(kind_);
    for (int i = 0; i < numbers; ++i) {
        if (i > 0) out += ',';
        append_float(out, number[i]);
    }
    switch (kind_) {
    case DrawKind::DRAWTEXT:
        out += ',';
        out += ansi_to_oem_if(text, MeDisplay::OemMode());
        break;
    case DrawKind::BITMAP:
    case DrawKind::ICON:
    case DrawKind::PICTURE:
        out += ',';
        out += format_image_source(image_source);
        break;
    case DrawKind::FCOLOR: out += format_color(colour); break;
    case DrawKind::BCOLOR:
        out += format_color(colour);
        out += flag ? ",TRANSPARENT" : ",OPAQUE";
        break;
    case DrawKind::DMODE: out += flag ? "SOLID" : "XOR"; break;
    case DrawKind::FILLPAT: out += FillPatternName(pattern); break;
    case DrawKind::PENSIZE: append_int(out, pen_width); break;
    case DrawKind::FFACE: out += text; break;
    case DrawKind::FSIZE: out += format_font_size(font_size); break;
    case DrawKind::FSTYLE: out += format_font_style(font_style); break;
    case DrawKind::UNITS: out += format_units(units, MeDisplay::OemMode()); break;
    default: break;
    }
}

int MDrawCommand::TextLengthBound() const {
    const int numbers = number_count(kind_);
    // Keyword, comma, up to 40 characters for each number and the commas between them: LINE comes
    // to 4 + 1 + 160 + 3 = 168.
    int n = int(DrawKeyword(kind_).size()) + 1 + 40 * numbers + (numbers > 0 ? numbers - 1 : 0);
    switch (kind_) {
    case DrawKind::DRAWTEXT: return n + 1 + int(text.size());
    case DrawKind::BITMAP:
    case DrawKind::ICON:
    case DrawKind::PICTURE: return n + 1 + image_source_text_length(image_source);
    case DrawKind::FFACE: return n + int(text.size());
    case DrawKind::UNITS: return n + units_text_length(units) + 1;
    // The constants from here on replace n and count the keyword too. A new, longer name must
    // still fit: "DMODE,SOLID" fills its 11 exactly, and "FILLPAT,DCROSSHATCH" takes 19 of 20.
    case DrawKind::BCOLOR: return colour.is_default ? 20 : 37;
    case DrawKind::FCOLOR: return colour.is_default ? 8 : 25;
    case DrawKind::DMODE: return 11;
    case DrawKind::FILLPAT: return 20;
    case DrawKind::FSIZE: return 9;
    case DrawKind::FSTYLE: return 25;
    case DrawKind::PENSIZE: return 15;
    default: return n;
    }
}

// ---- the list ---------------------------------------------------------------------------------

MDrawList::~MDrawList() {
    if (pending_owned_) delete pending_;
}

// For a missing key the index is still set, to the place where the key would be inserted. Set,
// Kill and the subscript node rely on that.
bool MDrawList::Find(std::string_view key, std::size_t* index) const {
    return find_collated(
        commands_.size(), [this](std::size_t i) { return commands_[i]->key.text(); }, key, index);
}

// The previous pointers are raw and must be renewed whenever a neighbour changes. An index past
// the end is ignored, so Set can pass index + 1 even after appending.
void MDrawList::Relink(std::size_t index) {
    if (index >= commands_.size()) return;
    commands_[index]->previous = index == 0 ? nullptr : commands_[index - 1].get();
}

status MDrawList::Set(std::string_view key, std::string_view text, bool oem_mode) {
    std::size_t index = 0;
    const bool found = Find(key, &index);
    // A full list still accepts a new value for a key it already holds.
    if (!found && commands_.size() >= kMaxCommands) return status::bad_value;
    std::unique_ptr<MDrawCommand> c;
    try {
        c = ParseDrawCommand(text, oem_mode);
        if (!c) return status::bad_value;
        c->key.assign(key);
        // Whatever can throw comes before the existing commands are altered. The empty slot made
        // here is filled below, outside the try block.
        if (!found) commands_.insert(commands_.begin() + long(index), nullptr);
    } catch (const std::bad_alloc&) {
        return status::no_memory;
    }
    MDrawCommand* candidate = nullptr;
    bool owned = false;
    if (found) {
        // The old command leaves the list; its window object still marks
        // where the window's drawing is cut.
        candidate = commands_[index].release();
        owned = true;
    } else if (index + 1 < commands_.size()) {
        candidate = commands_[index + 1].get();
    } else {
        owned = true;  // appended: nothing after it
    }
    commands_[index] = std::move(c);
    Relink(index);
    Relink(index + 1);
    changed_ = true;
    owner_.changed = true;
    NoteChange(candidate, long(index), owned);
    return status::ok;
}

void MDrawList::Kill(std::string_view key) {
    std::size_t index = 0;
    MDrawCommand* removed = nullptr;
    if (Find(key, &index)) {
        // Released before the erase so that the object, and the window object it records, outlives
        // its place in the list.
        removed = commands_[index].release();
        commands_.erase(commands_.begin() + long(index));
        Relink(index);
    } else if (index < commands_.size()) {
        // Nothing goes, but the place still counts as changed.
        removed = commands_[index].get();
        changed_ = true;
        owner_.changed = true;
        NoteChange(removed, long(index), false);
        return;
    }
    // Also reached for a missing key that sorts after every command, or on an empty list: removed
    // is then null and the index equals the count.
    changed_ = true;
    owner_.changed = true;
    NoteChange(removed, long(index), true);
}

void MDrawList::Clear() {
    // An empty list is left unmarked, unlike in Kill, which always records a change.
    if (commands_.empty()) return;
    // The first command stays alive as the pending one: its window object
    // marks where the window's drawing is cut.
    MDrawCommand* first = commands_.front().release();
    commands_.clear();
    changed_ = true;
    owner_.changed = true;
    NoteChange(first, 0, true);
}

// Alters no command but asks for a replay from index 0, even when the list is empty. The pending
// command still belongs to the list here, so it is marked as not owned.
void MDrawList::MarkAllChanged() {
    if (pending_owned_) delete pending_;
    pending_ = commands_.empty() ? nullptr : commands_.front().get();
    pending_owned_ = false;
    lowest_ = 0;
    changed_ = true;
    owner_.changed = true;
}

void MDrawList::CountText(std::string& out) const { append_int(out, static_cast<long long>(commands_.size())); }

void MDrawList::NoteChange(MDrawCommand* command, long index, bool owned) {
    // A lowest_ of -1 means nothing has changed since the last reset. After that only the lowest
    // index counts: changes at 5, 7 and 2 leave first 5, still 5, then 2.
    if (lowest_ < 0) {
        lowest_ = index;
        pending_ = command;
        pending_owned_ = owned;
        return;
    }
    if (index >= lowest_) {
        // Everything from the lowest index on is replayed anyway.
        if (owned) delete command;
        return;
    }
    if (pending_owned_) delete pending_;
    lowest_ = index;
    pending_ = command;
    pending_owned_ = owned;
}

// Frees an owned pending command, so its window object must be read before this call. The changed_
// flag is left as it is.
void MDrawList::ResetTracking() {
    if (pending_owned_) delete pending_;
    pending_ = nullptr;
    pending_owned_ = false;
    lowest_ = -1;
}

// Commands without a window object are skipped; 0 means none from that position on has one.
std::uint64_t MDrawList::FindWindowObject(std::size_t from) const {
    for (std::size_t i = from; i < commands_.size(); ++i)
        if (commands_[i]->window_object != 0) return commands_[i]->window_object;
    return 0;
}

// ---- the level below DRAW ----------------------------------------------------------------------

namespace {

// A cursor over the list. With an empty key it stands outside the list, so NextKey starts at the
// first command and PrevKey at the last. Otherwise index_ is the key's position or, when found_ is
// false, the place where it would go.
class MSsvnDrawNode : public MSsvnNode {
  public:
    explicit MSsvnDrawNode(MDrawList& list) : list_(list) {}
    bool SetKey(std::string_view key) override {
        index_ = 0;
        found_ = false;
        key_.assign(key);
        if (key.empty()) return false;
        found_ = list_.Find(key, &index_);
        return found_;
    }
    bool PrevKey() override {
        std::size_t i;
        if (key_.empty()) {
            if (list_.Count() == 0) return End();
            i = list_.Count() - 1;
        } else {
            if (index_ == 0) return End();
            // Right for a missing key too, since index_ then names the first command after it.
            i = index_ - 1;
        }
        return Take(i);
    }
    bool NextKey() override {
        std::size_t i;
        if (key_.empty())
            i = 0;
        else
            i = found_ ? index_ + 1 : index_;
        if (i >= list_.Count()) return End();
        return Take(i);
    }
    // In $DATA terms, 1 is a value with nothing below it.
    int Data() override { return found_ ? 1 : 0; }
    int Create(const std::string_view* type_text, MElementRef* out) override {
        (void)type_text;
        *out = MElementRef();
        return 0;
    }
    bool SetValue(std::string_view text) override {
        if (key_.empty()) return false;
        const status s = list_.Set(key_, text, MeDisplay::OemMode());
        if (s != status::ok) return false;
        // A new key has just been inserted, so the position is looked up again and found_ becomes
        // true for a following read.
        found_ = list_.Find(key_, &index_);
        return true;
    }
    void GetValue(std::string& out) override {
        // The list can shrink by other routes after the key was looked up, hence the check of the
        // index.
        if (found_ && index_ < list_.Count()) list_.At(index_)->Format(out);
    }
    void Kill() override {
        if (key_.empty()) return;
        list_.Kill(key_);
        found_ = false;
        // Keeps the key and finds its insertion place again, so a walk that kills as it goes
        // misses nothing: after killing 3 of 1, 3 and 5, index 1 holds 5 and NextKey returns it.
        list_.Find(key_, &index_);
    }

  private:
    bool End() {
        ClearKey();
        index_ = 0;
        return false;
    }
    bool Take(std::size_t i) {
        index_ = i;
        key_.assign(list_.At(i)->key.text());
        found_ = true;
        return true;
    }
    // Held by reference, so the list must outlive the node.
    MDrawList& list_;
    std::size_t index_ = 0;
};

}  // namespace

std::unique_ptr<MSsvnNode> MakeDrawNode(MDrawList& list) { return std::make_unique<MSsvnDrawNode>(list); }

}  // namespace zvk::mw
