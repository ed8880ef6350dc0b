/*
 * Parses and formats the size pair, button style and dock side, and maps them to the numbers the
 * window layer's tool bar takes. Each Parse works on local copies, stores them only once the whole
 * text is accepted, then sets the present and changed flags; nothing here clears those flags. The
 * two keyword tables serve both directions, so a name added to one is parsed and formatted alike.
 */
#include "mwapi/values/toolbar_values.h"

#include "mwapi/values/text.h"

namespace zvk::mw {

namespace {

constexpr Keyword kButtonStyleNames[] = {
    {"SEPARATOR", MButtonStyleValue::kSeparator},
    {"PUSH", MButtonStyleValue::kPush},
    {"CHECK", MButtonStyleValue::kCheck},
    {"RADIO", MButtonStyleValue::kRadio},
};
constexpr Keyword kDockSideNames[] = {
    {"TOP", MDockSideValue::kTop},
    {"BOTTOM", MDockSideValue::kBottom},
    {"LEFT", MDockSideValue::kLeft},
    {"RIGHT", MDockSideValue::kRight},
};

// A piece of a size pair: empty keeps `out`; otherwise 0..32767.
bool ParseSizePiece(std::string_view piece, int16_t& out) {
    if (piece.empty()) return true;
    int16_t v = 0;
    // The text goes into a local first, so `out` still holds the old number when a negative such
    // as "-1" is refused.
    if (!parse_short(piece, v) || v < 0) return false;
    out = v;
    return true;
}

}  // namespace

status MSizePairValue::Parse(std::string_view text) {
    PieceIter it(text);
    // Starting from the current numbers lets an empty piece keep its side: with 16,15 stored,
    // "24," gives 24,15. Even the empty text succeeds and sets the flags.
    int16_t w = width, h = height;
    if (!ParseSizePiece(it.piece(), w)) return status::bad_value;
    if (it.next()) {
        if (it.more() || !ParseSizePiece(it.piece(), h)) return status::bad_value;
    }
    width = w;
    height = h;
    flags |= kValuePresent | kValueChanged;
    return status::ok;
}

std::string MSizePairValue::Format() const {
    std::string s;
    append_int(s, width);
    s += ',';
    append_int(s, height);
    return s;
}

status MButtonStyleValue::Parse(std::string_view text) {
    int code = 0;
    if (parse_keyword(text, kButtonStyleNames, code) != status::ok) return status::bad_value;
    kind = Kind(code);
    flags |= kValuePresent | kValueChanged;
    return status::ok;
}

std::string_view MButtonStyleValue::Format() const { return format_keyword(kButtonStyleNames, kind); }

uint32_t MButtonStyleValue::ToolbarStyle() const {
    switch (kind) {
        case kSeparator: return kStyleSeparator;
        case kCheck:
        case kRadio: return kStyleCheck;
        case kPush: break;
    }
    return kStyleButton;
}

uint32_t ButtonStateFromValue(int value) {
    if (value == 1) return kButtonStateChecked;
    if (value == 2) return kButtonStateIndeterminate;
    return 0;
}

status MDockSideValue::Parse(std::string_view text) {
    int code = 0;
    if (parse_keyword(text, kDockSideNames, code) != status::ok) return status::bad_value;
    side = Side(code);
    flags |= kValuePresent | kValueChanged;
    return status::ok;
}

std::string_view MDockSideValue::Format() const { return format_keyword(kDockSideNames, side); }

uint32_t MDockSideValue::BarStyle() const {
    // The return after the switch gives a side outside the enumerators the TOP style.
    switch (side) {
        case kTop: return 0x2800;
        case kBottom: return 0x8200;
        case kLeft: return 0x1400;
        case kRight: return 0x4100;
    }
    return 0x2800;
}

}  // namespace zvk::mw
