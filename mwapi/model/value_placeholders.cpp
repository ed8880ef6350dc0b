// Minimal stand-ins for the value codecs (see the header).
#include "mwapi/model/value_placeholders.h"

#include <cstdlib>
#include <vector>

namespace zvk::mw::placeholder {

namespace {

// An empty text is refused, so a caller that allows an empty part has to test for it before
// calling, as decimal does for both sides of the point.
bool digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// A plain decimal: optional sign, digits, optional point and digits.
bool decimal(std::string_view s, double* value) {
    // The shape is checked by hand before strtod runs, because strtod alone would also take
    // exponents, leading spaces and trailing text. *value is written only on success.
    std::string_view t = s;
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) t.remove_prefix(1);
    const auto point = t.find('.');
    std::string_view whole = t.substr(0, point);
    std::string_view frac = point == std::string_view::npos ? std::string_view() : t.substr(point + 1);
    // One side of the point may be missing but not both: "5." and ".5" pass, while ".", "-" and
    // the empty text fail.
    if (whole.empty() && frac.empty()) return false;
    if (!whole.empty() && !digits(whole)) return false;
    if (point != std::string_view::npos && !frac.empty() && !digits(frac)) return false;
    *value = std::strtod(std::string(s).c_str(), nullptr);
    return true;
}

// The pieces are views into the text, so they must not outlive it. Empty pieces are kept: "a,,b"
// gives three, and the empty text gives one empty piece, so the result has at least one element.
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

bool one_of(std::string_view s, std::initializer_list<std::string_view> names) {
    for (auto n : names)
        if (s == n) return true;
    return false;
}

// Checks the unit words from index `from` to the end of the list; leftover pieces count as an
// error. Form::Units starts at 0, Pos and Size at 2, after their two numbers.
bool units(const std::vector<std::string_view>& p, std::size_t from) {
    if (from >= p.size()) return false;
    const std::string_view u = p[from];
    const std::size_t rest = p.size() - from - 1;
    double v;
    if (u == "PIXEL" || u == "POINT" || u == "ZDLG") return rest == 0;
    // The one optional piece after CHAR is accepted whatever it holds.
    if (u == "CHAR") return rest <= 1;
    // Only the shape of the two numbers matters here; v is scratch and its value is dropped. The
    // count is tested first so that both indexes exist.
    if (u == "REL") return rest == 2 && decimal(p[from + 1], &v) && decimal(p[from + 2], &v);
    return false;
}

}  // namespace

bool IsCanonicNumber(std::string_view t) {
    if (t.empty()) return false;
    std::string_view s = t;
    if (s[0] == '-') {
        s.remove_prefix(1);
        // A lone "-" and "-0" are not canonic.
        if (s.empty() || s == "0") return false;
    }
    const auto point = s.find('.');
    std::string_view whole = s.substr(0, point);
    // digits runs first and refuses an empty text, which makes whole[0] valid. "0" and "70" pass,
    // "07" does not.
    if (point == std::string_view::npos) return digits(whole) && (whole == "0" || whole[0] != '0');
    std::string_view frac = s.substr(point + 1);
    if (!whole.empty()) return false;  // canonic fractions below 1 have no leading 0; others are whole
    // ".5" passes and ".50" fails. digits must come first, since it stops "." before back() would
    // be called on an empty view.
    return digits(frac) && frac.back() != '0';
}

int Collate(std::string_view a, std::string_view b) {
    const bool na = IsCanonicNumber(a), nb = IsCanonicNumber(b);
    if (na && nb) {
        // Comparing as numbers puts "9" before "10", which byte order would reverse.
        const double x = std::strtod(std::string(a).c_str(), nullptr);
        const double y = std::strtod(std::string(b).c_str(), nullptr);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    // Just one side is canonic, and it sorts first whatever the bytes are: "10" comes before "07",
    // which counts as text.
    if (na != nb) return na ? -1 : 1;
    return a.compare(b) < 0 ? -1 : a == b ? 0 : 1;
}

// *stored is written only when the text is accepted; a refusal leaves the previous value in place.
bool Parse(Form form, std::string_view text, std::string* stored) {
    const auto p = pieces(text);
    double v = 0;
    switch (form) {
    case Form::Text: stored->assign(text.data(), text.size()); return true;
    case Form::Truth: {
        // An M truth value: the number at the text's start (signs, digits,
        // a point and digits) is not zero.
        std::size_t i = 0;
        while (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        // The scan ends at the first character that cannot continue the number, a second point
        // included. "-0.50" gives "1"; "abc", "0x5" and "0.0.5" give "0". No text is refused.
        bool nonzero = false, point = false;
        for (; i < text.size(); ++i) {
            const char c = text[i];
            if (c == '.' && !point) {
                point = true;
            } else if (c >= '0' && c <= '9') {
                nonzero = nonzero || c != '0';
            } else {
                break;
            }
        }
        stored->assign(1, nonzero ? '1' : '0');
        return true;
    }
    case Form::Colour:
        // This has to precede the count test, because the empty text splits into one piece and
        // would be refused there.
        if (text.empty()) {
            stored->clear();
            return true;
        }
        if (p.size() != 3) return false;
        // A digit string too long for a long still fails, since strtol then returns the largest
        // long, which is above 65535.
        for (auto c : p)
            if (!digits(c) || std::strtol(std::string(c).c_str(), nullptr, 10) > 65535) return false;
        stored->assign(text.data(), text.size());
        return true;
    case Form::FontFace:
        if (text.empty()) return false;
        stored->assign(text.data(), text.size());
        return true;
    case Form::FontSize:
        // Adding a half before the cast, which truncates, rounds to the nearest whole point: 10.4
        // is stored as "10" and 10.5 as "11".
        if (!decimal(text, &v) || v <= 0 || v > 32767) return false;
        *stored = std::to_string(long(v + 0.5));
        return true;
    case Form::FontStyle:
        // NORMAL is accepted only as the whole text; "NORMAL,BOLD" falls to the loop below and is
        // refused there. Repeated words such as "BOLD,BOLD" pass.
        if (text == "NORMAL") {
            stored->assign(text.data(), text.size());
            return true;
        }
        for (auto s : p)
            if (!one_of(s, {"BOLD", "ITALIC", "ULINE"})) return false;
        stored->assign(text.data(), text.size());
        return true;
    case Form::Units:
        if (!units(p, 0)) return false;
        stored->assign(text.data(), text.size());
        return true;
    case Form::Pos:
    case Form::Size:
        if (p.size() < 2 || !decimal(p[0], &v)) return false;
        // v is reused for both numbers, so the sign of the first must be tested before the second
        // is parsed.
        if (form == Form::Size && v < 0) return false;
        if (!decimal(p[1], &v) || (form == Form::Size && v < 0)) return false;
        // For "10,20,REL,1,2" the check starts at REL. A trailing comma, as in "10,20,", leaves an
        // empty unit word and is refused.
        if (p.size() > 2 && !units(p, 2)) return false;
        stored->assign(text.data(), text.size());
        return true;
    case Form::Pointer:
        // The fixed names are tried first, since the shared reference check below would refuse
        // their "M" and "Z" prefixes.
        if (one_of(text, {"M,CROSS", "M,IBEAM", "M,WAIT", "Z,POINTER"})) {
            stored->assign(text.data(), text.size());
            return true;
        }
        [[fallthrough]];
    case Form::Icon:
        // The size tests guard the reads of p[1] and p[2]. A comma inside a path would split it,
        // so it is read as the start of the index.
        if (p.size() < 2 || p.size() > 3 || (p[0] != "R" && p[0] != "F") || p[1].empty()) return false;
        if (p.size() == 3 && !digits(p[2])) return false;
        stored->assign(text.data(), text.size());
        return true;
    case Form::Modal:
        if (!one_of(text, {"ANCESTORS", "APPLICATION", "PARENT", "ZSUPER"})) return false;
        stored->assign(text.data(), text.size());
        return true;
    case Form::UShort:
        // The length limit counts leading zeros: "00042" is accepted and stored as "42", while
        // "000042" is refused.
        if (!digits(text) || text.size() > 5 || std::strtol(std::string(text).c_str(), nullptr, 10) > 65535)
            return false;
        *stored = std::to_string(std::strtol(std::string(text).c_str(), nullptr, 10));
        return true;
    case Form::Name: stored->assign(text.data(), text.size()); return true;
    }
    return false;
}

}  // namespace zvk::mw::placeholder
