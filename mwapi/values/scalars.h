// Texts, names, characters, truth values, numbers, keyword choices, the
// build-mode words, the terminal font cell and the element TYPE: their M
// text forms.  Every parse answers status::ok or status::bad_value (MWAPI
// error 47) and leaves its output untouched when it refuses.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "mwapi/values/status.h"

namespace zvk::mw {

// ---- texts ------------------------------------------------------------------------------

// An element name (DEFBUTTON, NEXTG, PARENT, SITE, SUBMENU, ZCANCELBUTTON):
// 1 to 32 characters, an optional leading "%", then ASCII letters and digits
// only; a lone "%" passes.
bool is_element_name(std::string_view text);
status parse_name(std::string_view text, std::string& out);
// The empty text clears the name (MENUBAR, ZNEXTG, ZWINMENU).
status parse_optional_name(std::string_view text, std::string& out);
// Exactly one character (ZPASSWORDCHAR).
status parse_char(std::string_view text, char& out);

// ---- truth values -------------------------------------------------------------------------

// The M truth value of any text: signs and leading zeros are skipped, then
// a digit 1-9, or a "." followed (after zeros) by a digit 1-9, is true.
// Never refuses: a text that is no number is false.
bool parse_truth(std::string_view text);
inline std::string_view format_truth(bool v) { return v ? "1" : "0"; }

// ---- numbers ------------------------------------------------------------------------------

status parse_ushort_value(std::string_view text, uint16_t& out);  // 0..65535
status parse_short_value(std::string_view text, int16_t& out);    // -32768..32767
status parse_float_value(std::string_view text, float& out);      // SCROLLPOS, VALUE
// The ZNUM form: also how many characters follow the first "." (0 without).
status parse_float_keep_decimals(std::string_view text, float& out, int& decimals);
// A number greater than 0 (INTERVAL of timers).
status parse_positive(std::string_view text, float& out);

// SCROLLBY: a number, empty for 1, and an optional second number.
struct FactorPair {
    bool has_second = false;
    float first = 1;
    float second = 0;
};
status parse_factor_pair(std::string_view text, FactorPair& out);
std::string format_factor_pair(const FactorPair& v);

// SCROLLRANGE: low (empty for 1) and high (absent for 100), high > low.
struct FloatPair {
    float first = 1;
    float second = 100;
};
status parse_scale(std::string_view text, FloatPair& out);
std::string format_float_pair(const FloatPair& v);

// ---- keyword choices ----------------------------------------------------------------------

// The room the values of MODAL, TPOS and SBPOS need.
inline constexpr int kModalTextLength = 12;
inline constexpr int kTitlePosTextLength = 6;
inline int status_bar_pos_text_length(int code) { return code == 0 ? 4 : 7; }

struct Keyword {
    std::string_view text;
    int code;
};
inline constexpr Keyword kModalWords[] = {{"ANCESTORS", 0}, {"APPLICATION", 1}, {"PARENT", 2}, {"ZSUPER", 3}};
inline constexpr Keyword kTitlePosWords[] = {{"LEFT", 0}, {"RIGHT", 1}, {"TOP", 2}};       // TPOS
inline constexpr Keyword kStatusBarPosWords[] = {{"TOP", 0}, {"BOTTOM", 1}};               // SBPOS
inline constexpr Keyword kButtonStyleWords[] = {{"PUSH", 0}, {"RADIO", 1}, {"CHECK", 2}};  // ZSTYLE
inline constexpr Keyword kScrollDirWords[] = {{"V", 1}, {"H", 0}};                         // SCROLLDIR
inline constexpr Keyword kColorTypeWords[] = {{"COLOR", 0}, {"GREY", 1}, {"MONO", 2}};     // COLORTYPE
inline constexpr Keyword kLinkModeWords[] = {{"AUTOMATIC", 0}, {"MANUAL", 1}, {"NONE", 2}, {"NOTIFY", 3}};
inline constexpr Keyword kLinkActionWords[] = {{"POKE", 0}, {"REQUEST", 1}, {"EXECUTE", 2}};
// Exact upper-case match of the whole text.
status parse_keyword(std::string_view text, std::span<const Keyword> words, int& code);
// The word of a code; the empty text for a code the table lacks.
std::string_view format_keyword(std::span<const Keyword> words, int code);

// ---- build mode -----------------------------------------------------------------------------

// ZBLDMODE of gadgets: a comma list of MOVE, SIZE and TARGET in any order,
// adding their bits (MOVE 3, SIZE 5, TARGET 9: bit 1 build mode on, 2
// movable, 4 sizeable, 8 drop target); the empty text adds nothing.  The
// bits are added to `bits`, which the caller starts from 0.  Bits 16 (frame
// applied), 32 (selected) and 64 (current) belong to the build mode state
// and are left to the model.
enum : uint8_t {
    kBuildOn = 1,
    kBuildMove = 2,
    kBuildSize = 4,
    kBuildTarget = 8,
    kBuildApplied = 16,
    kBuildSelected = 32,
    kBuildCurrent = 64,
};
status parse_move_size_target(std::string_view text, uint8_t& bits);
// The words of bits 2, 4 and 8 in the order MOVE, SIZE, TARGET.
std::string format_move_size_target(uint8_t bits);
inline constexpr int kMoveSizeTargetTextLength = 32;

// The build-mode state a gadget's ZBLDMODE value carries beside its words,
// with the value's flags byte (kPresent, kChanged as every attribute value
// has them).
enum : uint8_t { kValuePresent = 1, kValueChanged = 2 };
struct BuildModeValue {
    uint8_t flags = 0;
    uint8_t bits = 0;
};
// Applying the build frame: a present value gains bit 16 and loses its
// changed flag; a value that is not present becomes present with build
// mode on, movable, sizeable and applied.  Removing it clears everything.
void update_build_mode(BuildModeValue& v, bool apply);
// Selected (32) without current (64), or both; only while build mode is on
// and applied.
void mark_build_selected(BuildModeValue& v);
void mark_build_current(BuildModeValue& v);
// ZBLDMODE of windows: "" clears, "TARGET" sets; a window that admits no
// target refuses every text.
status parse_target(std::string_view text, bool admits_target, bool& target);
inline std::string_view format_target(bool target) { return target ? "TARGET" : ""; }

// ---- terminal font cell (ZMTFONT) ------------------------------------------------------------

// Width 1-99, height 1-99, and "R" or "T"; either number may be empty
// (stored as 0) while the other is given.
struct FontCell {
    uint8_t width = 0;
    uint8_t height = 0;
    char kind = 'R';
};
// The default: the system's fixed OEM font cell, "R".
inline FontCell font_cell_from_stock(uint8_t char_width, uint8_t char_height) {
    return FontCell{char_width, char_height, 'R'};
}
status parse_font_cell(std::string_view text, FontCell& out);
// The form the table keeps (format_font_cell): a number left out is 0.
status parse_stored_font_cell(std::string_view text, FontCell& out);
std::string format_font_cell(const FontCell& v);

// ---- element types (TYPE) -------------------------------------------------------------------

// The 29 element type codes; the first 24 are in ascending byte order.
enum class ElementCategory : int {
    display = 0,
    window = 1,
    gadget = 2,
    menu = 3,
    timer = 4,
    status_bar = 5,
    toolbar = 6
};
inline constexpr int kTypeCount = 29;
inline constexpr int kTypeCustom = 3;
std::string_view type_name(int code);     // "?" outside 0..28
ElementCategory type_category(int code);  // display for a code outside 0..28

struct ElementType {
    int code = -1;
    std::string custom;  // the text after "CUSTOM,"
};
// One of the first 24 type names other than "CUSTOM", or "CUSTOM," and at
// least one character.
status parse_type(std::string_view text, ElementType& out);
// The name of the code, "?" for a code outside the first 24.
std::string_view format_type(int code);

// ---- read-only texts -------------------------------------------------------------------------

inline constexpr std::string_view kGuiVersion = "ZVK-GUI/32, Version 2.0.0";  // ZVERSION

}  // namespace zvk::mw
