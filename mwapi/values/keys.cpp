// Key codes and their names.
#include "mwapi/values/keys.h"

#include "mwapi/values/text.h"

namespace zvk::mw {

namespace {

// Converts between names of keys or pointer buttons and 16-bit codes, whose low byte is the key or
// button and whose higher bits are modifiers and flags. Parsing splits a name at "+", gathers
// modifier bits from one sorted table and looks the key up in a second, then tries the F, NUM, PF
// and Z patterns. Formatting goes the other way, putting the modifiers before a key name in one of
// three styles. Both directions read the current character table, so set_key_chars changes how
// later calls resolve and print characters, while codes already made keep their value.
struct NamedCode {
    std::string_view name;
    uint16_t code;
};

constexpr uint16_t kExt = KeyCode::kExtended;
constexpr uint16_t kNone = KeyCode::kNoKey;

// Sorted by name.  COMMA is the key that types ",".
constexpr NamedCode kModifiers[] = {
    {"ALT", KeyCode::kAlt},     {"ALTR", kNone},          {"COMMAND", kNone}, {"COMPOSE", kNone},
    {"COMPOSER", kNone},        {"CTRL", KeyCode::kCtrl}, {"CTRLR", kNone},   {"OPTION", kNone},
    {"SHIFT", KeyCode::kShift}, {"SHIFTR", kNone},
};
// Marks COMMA in the table, because the key that types "," depends on the layout and is looked up
// when the name is parsed. format_key masks its code to 0x8FF before comparing, so this value
// never matches there and the comma key prints as its character.
constexpr uint16_t kCommaKey = 0xFFFF;
// find_named halves this table, so the entries must stay in byte order of their names. The
// extended bit separates keys that share a virtual-key code: 46 with it is DEL, without it NUMDEL.
// format_key also scans the table from code to name, and the first entry with a code gives the
// printed name.
constexpr NamedCode kKeyNames[] = {
    {"BACKSPC", 8},
    {"BREAK", 3},
    {"CAPSLOCK", 20},
    {"COMMA", kCommaKey},
    {"DEL", 46 | kExt},
    {"DOWN", 40 | kExt},
    {"END", 35 | kExt},
    {"ENTER", 13},
    {"ESC", 27},
    {"FIND", kNone},
    {"HOME", 36 | kExt},
    {"INS", 45 | kExt},
    {"LEFT", 37 | kExt},
    {"NEXT", kNone},
    {"NUMDEC", 110},
    {"NUMDEL", 46},
    {"NUMDIV", 111 | kExt},
    {"NUMENTER", 13 | kExt},
    {"NUMLOCK", 144 | kExt},
    {"NUMMINUS", 109},
    {"NUMMULT", 106},
    {"NUMPLUS", 107},
    {"PAGEDOWN", 34 | kExt},
    {"PAGEUP", 33 | kExt},
    {"PAUSE", 19},
    {"RET", kNone},
    {"RIGHT", 39 | kExt},
    {"SCRLLOCK", 145},
    {"SEL", kNone},
    {"TAB", 9},
    {"UP", 38 | kExt},
};

// Narrows the half-open range from lo to hi. The answer points into a constant table, so parse_key
// may keep it after moving to the next piece.
const NamedCode* find_named(std::span<const NamedCode> table, std::string_view name) {
    size_t lo = 0, hi = table.size();
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        int c = name.compare(table[mid].name);
        if (c == 0) return &table[mid];
        if (c < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return nullptr;
}

KeyCharTable g_key_chars = default_key_chars();

// The first virtual key that types the character, or the no-key code.
uint16_t key_of_char(char c) {
    const KeyCharTable& t = key_chars();
    // Going upwards settles duplicates: when two keys type the same character, the lower code
    // wins. A zero entry means that the key types nothing, so c == 0 must not match one.
    for (int vk = 0; vk < 256; ++vk)
        if (t[size_t(vk)] == c && c != 0) return uint16_t(vk);
    return kNone;
}

bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// A key piece other than the modifiers; false when it names no key.
bool key_piece(std::string_view p, uint16_t& key) {
    // A single character is accepted even when no key types it, and then gets the no-key code, as
    // "a" does in the default table of capitals. The piece must not be empty, since the later
    // tests read p[0].
    if (p.size() == 1) {
        key = key_of_char(p[0]);
        return true;
    }
    if (const NamedCode* n = find_named(kKeyNames, p)) {
        key = n->code == kCommaKey ? key_of_char(',') : n->code;
        return true;
    }
    // FIND was already taken by the table. "F5" gives 111 + 5 = 116, while "F05" fails on its
    // leading zero and "F25" on the range.
    if (p[0] == 'F' && all_digits(p.substr(1)) && p.size() <= 3 && p[1] != '0') {
        int n = std::stoi(std::string(p.substr(1)));
        if (n >= 1 && n <= 24) {
            key = uint16_t(111 + n);
            return true;
        }
        return false;
    }
    // "NUM5" gives 96 + 5 = 101; the longer NUM names were found in the table.
    if (p.size() == 4 && p.substr(0, 3) == "NUM" && p[3] >= '0' && p[3] <= '9') {
        key = uint16_t(96 + (p[3] - '0'));
        return true;
    }
    if (p.size() == 3 && p.substr(0, 2) == "PF" && p[2] >= '1' && p[2] <= '4') {
        key = kNone;
        return true;
    }
    // Gives a virtual-key code directly: "Z65" is 65 and "Z256" is refused. The extended bit
    // cannot be written this way.
    if (p[0] == 'Z' && all_digits(p.substr(1))) {
        uint32_t n;
        int sign;
        if (!parse_int(p.substr(1), n, sign) || n > 255) return false;
        key = uint16_t(n);
        return true;
    }
    return false;
}

// Codes whose MWAPI name is the character the key types.
bool is_char_key(int vk) {
    return vk == 32 || (vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z') || vk == 42 ||
           (vk >= 186 && vk <= 192) || (vk >= 219 && vk <= 228) || vk == 230 || (vk >= 233 && vk <= 244);
}

void append_modifiers(std::string& s, uint16_t code, std::string_view alt, std::string_view ctrl,
                      std::string_view shift) {
    // Each modifier brings its own "+", so the caller can append the key name straight after.
    if (code & KeyCode::kAlt) (s += alt) += '+';
    if (code & KeyCode::kCtrl) (s += ctrl) += '+';
    if (code & KeyCode::kShift) (s += shift) += '+';
}

// Local key names a user reads, by virtual-key code.
std::string_view local_name(int vk) {
    switch (vk) {
    case 3: return "Break";
    case 8: return "BkSpc";
    case 9: return "Tab";
    case 13: return "Enter";
    case 16: return "Shift";
    case 17: return "Ctrl";
    case 18: return "Alt";
    case 19: return "Pause";
    case 20: return "CapsLock";
    case 27: return "Esc";
    case 32: return "Space";
    case 33: return "PgUp";
    case 34: return "PgDn";
    case 35: return "End";
    case 36: return "Home";
    case 37: return "Left";
    case 38: return "Up";
    case 39: return "Right";
    case 40: return "Down";
    case 42: return "PrtSc";
    case 45: return "Ins";
    case 46: return "Del";
    case 106: return "NumMult";
    case 107: return "NumPlus";
    case 109: return "NumMinus";
    case 110: return "NumDec";
    case 111: return "NumDiv";
    case 144: return "NumLock";
    case 145: return "ScrlLock";
    default: return {};
    }
}

}  // namespace

// ---- character table -----------------------------------------------------------------------

const KeyCharTable& default_key_chars() {
    // Built on the first call, so the table is ready when the initialiser of g_key_chars asks for
    // it.
    static const KeyCharTable table = [] {
        KeyCharTable t{};
        t[32] = ' ';
        for (int c = '0'; c <= '9'; ++c) t[size_t(c)] = char(c);
        for (int c = 'A'; c <= 'Z'; ++c) t[size_t(c)] = char(c);
        const std::pair<int, char> punctuation[] = {
            {186, ';'}, {187, '='}, {188, ','},  {189, '-'}, {190, '.'},  {191, '/'},
            {192, '`'}, {219, '['}, {220, '\\'}, {221, ']'}, {222, '\''},
        };
        for (auto [vk, c] : punctuation) t[size_t(vk)] = c;
        return t;
    }();
    return table;
}

const KeyCharTable& key_chars() { return g_key_chars; }
// Copies into the shared table, so references already obtained from key_chars() see the new layout
// too.
void set_key_chars(const KeyCharTable& table) { g_key_chars = table; }

// ---- keys ----------------------------------------------------------------------------------

KeyCode key_from_event(int vk, bool extended, bool alt, bool ctrl, bool shift) {
    uint16_t code = uint16_t(vk & 0xFF);
    // The bits must agree with what parse_key builds, so that codes compare equal: Shift with the
    // extended Left key gives 37 + 2048 + 256 = 2341, as "SHIFT+LEFT" does.
    if (vk != 16 && vk != 17 && vk != 18) {
        if (extended) code |= KeyCode::kExtended;
        if (alt) code |= KeyCode::kAlt;
        if (ctrl && vk != 3) code |= KeyCode::kCtrl;
        if (shift) code |= KeyCode::kShift;
    }
    return KeyCode{code};
}

bool parse_key(std::string_view t, KeyCode& out) {
    if (t.empty()) return false;
    // Taken before the split because "+" alone would fall into two empty pieces with no modifier
    // and be refused.
    if (t.size() == 1) {
        out.code = key_of_char(t[0]);
        return true;
    }
    uint16_t bits = 0;
    int modifiers = 0;
    const NamedCode* last_modifier = nullptr;
    PieceIter it(t, '+');
    do {
        std::string_view p = it.piece();
        // The continue still runs it.next() in the loop condition, so it moves to the next piece.
        // A modifier such as CTRLR adds the no-key bit, which makes the whole name valid but
        // unmatched.
        if (const NamedCode* m = find_named(kModifiers, p)) {
            bits |= m->code;
            ++modifiers;
            last_modifier = m;
            continue;
        }
        uint16_t key;
        if (p.empty()) {
            // "CTRL++": an empty piece followed by exactly one more empty
            // piece, after a modifier, names the "+" key.
            if (modifiers == 0 || !it.next() || !it.piece().empty() || it.more()) return false;
            // No key types "+" in the default table, so there "CTRL++" becomes 4096 + 512 = 4608,
            // a code without a key.
            key = key_of_char('+');
        } else if (!key_piece(p, key)) {
            return false;
        }
        // "CTRL+F5" gives 116 + 512 = 628. `out` is written only when the name is accepted.
        out.code = uint16_t(key | bits);
        return true;
    } while (it.next());
    // Modifier names only: exactly one names that key itself.
    if (modifiers != 1) return false;
    // The modifier's own key code replaces the gathered bits, so "CTRL" is 17 and not 512,
    // matching what key_from_event gives for that key. Two modifiers alone, even "ALT+ALT", were
    // refused above.
    if (last_modifier->code == KeyCode::kAlt)
        out.code = 18;
    else if (last_modifier->code == KeyCode::kCtrl)
        out.code = 17;
    else if (last_modifier->code == KeyCode::kShift)
        out.code = 16;
    else
        out.code = kNone;
    return true;
}

std::string format_key(KeyCode k) {
    std::string s;
    append_modifiers(s, k.code, "ALT", "CTRL", "SHIFT");
    int vk = k.virtual_key();
    // Also drops the no-key bit, so table entries holding kNone cannot match in the scan below.
    uint16_t without_modifiers = uint16_t(k.code & (0xFF | KeyCode::kExtended));
    if (vk == 16 || vk == 17 || vk == 18) {
        s += vk == 16 ? "SHIFT" : vk == 17 ? "CTRL" : "ALT";
        return s;
    }
    for (const NamedCode& n : kKeyNames) {
        if (n.code == without_modifiers) {
            s += n.name;
            return s;
        }
    }
    if (without_modifiers == (13 | KeyCode::kExtended)) {
        s += "NUMENTER";
        return s;
    }
    if (vk == 13) {
        s += "ENTER";
        return s;
    }
    if (vk >= 112 && vk <= 135) {
        s += 'F';
        append_int(s, vk - 111);
        return s;
    }
    if (vk >= 96 && vk <= 105) {
        s += "NUM";
        s += char('0' + vk - 96);
        return s;
    }
    // A key whose table entry is 0 falls through to the Z form: with the default table 42 prints
    // as "Z42", which parse_key reads back as 42.
    if (is_char_key(vk) && key_chars()[size_t(vk)] != 0) {
        s += key_chars()[size_t(vk)];
        return s;
    }
    s += 'Z';
    append_int(s, vk);
    return s;
}

std::string format_key_local(KeyCode k) {
    // Must come first, because a no-key code can still hold a real key in its low byte: "CTRLR+A"
    // is 65 + 4096 and would otherwise show as "A".
    if (k.code & KeyCode::kNoKey) return {};
    int vk = k.virtual_key();
    std::string name(local_name(vk));
    if (name.empty()) {
        if (vk >= 96 && vk <= 105) {
            name += "Num";
            name += char('0' + vk - 96);
        } else if (vk >= 112 && vk <= 135) {
            name += 'F';
            append_int(name, vk - 111);
        } else if (key_chars()[size_t(vk)] != 0) {
            name += key_chars()[size_t(vk)];
        }
    }
    // Checked before the modifiers are added, so that a nameless key gives an empty text and not a
    // bare "Ctrl+".
    if (name.empty()) return {};
    std::string s;
    append_modifiers(s, k.code, "Alt", "Ctrl", "Shift");
    s += name;
    return s;
}

namespace {

// The desktop's names of keys whose local name differs.
std::string_view shortcut_name(int vk, bool extended) {
    switch (vk) {
    case 8: return "Backspace";
    case 13: return extended ? "Enter" : "Return";
    case 20: return "CapsLock";
    case 33: return "PgUp";
    case 34: return "PgDown";
    case 42: return "Print";
    case 144: return "NumLock";
    case 145: return "ScrollLock";
    default: return {};
    }
}

}  // namespace

std::string format_key_shortcut(KeyCode k) {
    if (k.code & KeyCode::kNoKey) return {};
    const int vk = k.virtual_key();
    std::string name(shortcut_name(vk, (k.code & KeyCode::kExtended) != 0));
    if (name.empty()) {
        // The local name without its modifiers.
        name = format_key_local(
            KeyCode{std::uint16_t(k.code & ~(KeyCode::kAlt | KeyCode::kCtrl | KeyCode::kShift))});
    }
    // With the default table, code 95 with Ctrl has no local name and comes out as "CTRL+Z95",
    // modifiers included, so none are added here.
    if (name.empty()) return format_key(k);
    std::string s;
    if (k.code & KeyCode::kCtrl) s += "Ctrl+";
    if (k.code & KeyCode::kAlt) s += "Alt+";
    if (k.code & KeyCode::kShift) s += "Shift+";
    return s + name;
}

// ---- pointer buttons -------------------------------------------------------------------------

KeyCode button_from_event(int button, bool alt, bool ctrl, bool shift) {
    uint16_t code = uint16_t(button & 0xFF);
    if (alt) code |= KeyCode::kAlt;
    if (ctrl) code |= KeyCode::kCtrl;
    if (shift) code |= KeyCode::kShift;
    return KeyCode{code};
}

bool parse_button(std::string_view t, KeyCode& out) {
    uint16_t bits = 0;
    PieceIter it(t, '+');
    do {
        std::string_view p = it.piece();
        // Modifiers alone end in a refusal here, whereas parse_key takes a lone one as a key.
        if (const NamedCode* m = find_named(kModifiers, p)) {
            bits |= m->code;
            continue;
        }
        if (p == "PB1" || p == "PB2" || p == "PB3") {
            // "CTRL+PB3" gives 2 + 512 = 514; pieces after the button are not looked at.
            out.code = uint16_t((p[2] - '1') | bits);
            return true;
        }
        return false;
    } while (it.next());
    return false;
}

std::string format_button(KeyCode k) {
    int b = k.virtual_key();
    if (b > 2) return {};
    std::string s;
    append_modifiers(s, k.code, "ALT", "CTRL", "SHIFT");
    s += "PB";
    s += char('1' + b);
    return s;
}

std::string format_button_state(unsigned bits) {
    std::string s;
    auto add = [&](unsigned bit, std::string_view name) {
        if (!(bits & bit)) return;
        if (!s.empty()) s += ',';
        s += name;
    };
    // Called in PB order, which is not bit order: the middle button is bit 16 but comes second.
    // Bits 1 and 2 together give "PB1,PB3".
    add(kLeftButton, "PB1");
    add(kMiddleButton, "PB2");
    add(kRightButton, "PB3");
    return s;
}

int button_from_flags(unsigned bits) {
    // Other state bits are masked off first, so 5 still answers 0, while left and right together
    // (3) answer -1.
    unsigned held = bits & (kLeftButton | kRightButton | kMiddleButton);
    if (held == kLeftButton) return 0;
    if (held == kMiddleButton) return 1;
    if (held == kRightButton) return 2;
    return -1;
}

}  // namespace zvk::mw
