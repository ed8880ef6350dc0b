// The one table of intrinsic functions, special variables and the operators
// of operand kinds 10-14, and the dispatch arrays derived from it.
//
// Each row names a p-code slot (operand kind, column in bits 0-3 of the
// word, and the sub-function in bits 8-15 where a column is shared) with
// its run-time handler.  A function or special variable has exactly one
// primary row (its code, keyword, shortest form, argument counts and
// compile routine); further words that the same code compiles to are
// "form" rows, further keywords "name" rows.  Operators and the internal
// operand forms (literal forms, by-reference actuals, "$$") are rows too.
//
// From the rows, at compile time:
//   - optab, the arrays the operand fetch calls through (one pointer per
//     column, as fast as a hand-written array);
//   - for a column whose rows are marked by sub-function (Slot::by_sub), a
//     256-entry array by bits 8-15, reached through one trampoline;
//   - the name lookup of the scanner and the compile dispatch of the
//     compiler (by code).
// Nothing installs handlers at start-up.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "base/mval.h"
#include "engine/compiler/pcode.h"

namespace zvk {

// ---- entry types ---------------------------------------------------------------------

// Kinds 10 (truth) and 11 (integer) answer an int; 12 (number), 13
// (string) and 14 (any value) write an mval.
using op_truth_fn = int32_t (*)(uint16_t word);
using op_int_fn = int32_t (*)(uint16_t word);
using op_num_fn = void (*)(uint16_t word, mval* out);
using op_str_fn = void (*)(uint16_t word, mval* out);
using op_val_fn = void (*)(uint16_t word, mval* out);

// Compile routine of a function: `code` is the function code, `word_at`
// the reserved function word (the routine writes it), `start` where the
// function's code began.  Returns 0 or an expression error code.
using fn_compile_fn = int (*)(int code, char* word_at, char* start);

// ---- the handlers, by home ----------------------------------------------------------

// Operators and operand forms (engine/vm/optab.cpp).
int32_t op_t_not(uint16_t w);
int32_t op_t_eq(uint16_t w);
int32_t op_t_lt(uint16_t w);
int32_t op_t_gt(uint16_t w);
int32_t op_t_contains(uint16_t w);
int32_t op_t_follows(uint16_t w);
int32_t op_t_and(uint16_t w);
int32_t op_t_or(uint16_t w);
int32_t op_t_sorts_after(uint16_t w);
int32_t op_i_obsolete(uint16_t w);
void op_n_plus(uint16_t w, mval* out);
void op_n_minus(uint16_t w, mval* out);
void op_n_add(uint16_t w, mval* out);
void op_n_sub(uint16_t w, mval* out);
void op_n_mul(uint16_t w, mval* out);
void op_n_div(uint16_t w, mval* out);
void op_n_idiv(uint16_t w, mval* out);
void op_n_mod(uint16_t w, mval* out);
void op_n_power(uint16_t w, mval* out);
void op_s_concat(uint16_t w, mval* out);
void op_s_copy(uint16_t w, mval* out);
void op_s_long_literal(uint16_t w, mval* out);
// A sub-function of a shared string column that no row names: internal
// error 407.
void op_s_bad_subcode(uint16_t w, mval* out);
// A sub-function of the value dispatcher column that no row names: (5,12).
void op_v_bad_subcode(uint16_t w, mval* out);
// An operation this build does not provide: (3,1).
int32_t op_unavailable_int(uint16_t w);
void op_unavailable_val(uint16_t w, mval* out);
// A column that holds no operation: the p-code words around pcodep are
// dumped and internal error 8002 raised.
int32_t op_none_int(uint16_t w);
void op_none_val(uint16_t w, mval* out);

// Pattern match (engine/functions/pattern.cpp).
int32_t op_pattern_atoms(uint16_t w);
int32_t op_pattern_general(uint16_t w);

// Intrinsic functions (engine/functions/fn_*.cpp).
namespace fn {
int32_t fn_ascii1(uint16_t w);
int32_t fn_ascii2(uint16_t w);
int32_t fn_data(uint16_t w);
int32_t fn_find(uint16_t w);
int32_t fn_find4(uint16_t w);
int32_t fn_length1(uint16_t w);
int32_t fn_length2(uint16_t w);
int32_t fn_qlength(uint16_t w);
void fn_random(uint16_t w, mval* out);
void fn_char(uint16_t w, mval* out);
void fn_char_counted(uint16_t w, mval* out);
void fn_fnumber(uint16_t w, mval* out);
void fn_extract_const(uint16_t w, mval* out);
void fn_extract(uint16_t w, mval* out);
void fn_justify2(uint16_t w, mval* out);
void fn_justify3(uint16_t w, mval* out);
void fn_name(uint16_t w, mval* out);
void fn_reverse(uint16_t w, mval* out);
void fn_piece_const(uint16_t w, mval* out);
void fn_piece(uint16_t w, mval* out);
void fn_translate(uint16_t w, mval* out);
void fn_order1(uint16_t w, mval* out);
void fn_order2(uint16_t w, mval* out);
void fn_select(uint16_t w, mval* out);
void fn_get(uint16_t w, mval* out);
void fn_get_or_next(uint16_t w, mval* out);
void fn_dollar_n(uint16_t w, mval* out);
void fn_qsubscript(uint16_t w, mval* out);
void fn_stack(uint16_t w, mval* out);
void fn_local_object(uint16_t w, mval* out);
void fn_objreference(uint16_t w, mval* out);
void fn_createobject(uint16_t w, mval* out);
void fn_getobject(uint16_t w, mval* out);
// $ZOS: host file operations (zos.cpp).
void fn_zos(uint16_t w, mval* out);
// Functions whose subsystem is not in this build yet (fn_later.cpp): each
// raises (3,1) as for a function that is not known.
void fn_view(uint16_t w, mval* out);
void fn_zuci(uint16_t w, mval* out);
void fn_zbc(uint16_t w, mval* out);
void fn_znet(uint16_t w, mval* out);
void fn_zzvk(uint16_t w, mval* out);
void fn_zverify(uint16_t w, mval* out);
void fn_window_text(uint16_t w, mval* out);
void fn_object_members(uint16_t w, mval* out);
}  // namespace fn

// $Z functions (engine/functions/zfunctions*.cpp).
namespace zfn {
void zbn_ref_entry(uint16_t w, mval* out);
void zbn_block_entry(uint16_t w, mval* out);
void zposition_entry(uint16_t w, mval* out);
void zwidth_entry(uint16_t w, mval* out);
void zlcase_entry(uint16_t w, mval* out);
void zucase_entry(uint16_t w, mval* out);
void zchar_entry(uint16_t w, mval* out);
void zdevice_entry(uint16_t w, mval* out);
void bits_word_entry(uint16_t w, mval* out);
void xcall_entry(uint16_t w, mval* out);
void zboolean_entry(uint16_t w, mval* out);
void zhex_entry(uint16_t w, mval* out);
void zcrc_entry(uint16_t w, mval* out);
void horolog_entry(uint16_t w, mval* out);
void zdate_entry(uint16_t w, mval* out);
// A sub-function of the $ZBN / $ZPOSITION / $ZWIDTH column that no row
// names: (2,6).
void no_such_function(uint16_t w, mval* out);
}  // namespace zfn

// Special variables (engine/functions/specvars.cpp).
namespace sv {
int32_t test(uint16_t w);
int32_t principal(uint16_t w);
int32_t x(uint16_t w);
int32_t y(uint16_t w);
int32_t io(uint16_t w);
int32_t zlevel(uint16_t w);
int32_t quit(uint16_t w);
int32_t ztimer(uint16_t w);
int32_t tlevel(uint16_t w);
int32_t trestart(uint16_t w);
int32_t stack(uint16_t w);
int32_t estack(uint16_t w);
void storage(uint16_t w, mval* out);
void job(uint16_t w, mval* out);
void za(uint16_t w, mval* out);
void zb(uint16_t w, mval* out);
void zc(uint16_t w, mval* out);
void device(uint16_t w, mval* out);
void key(uint16_t w, mval* out);
void system(uint16_t w, mval* out);
void etrap(uint16_t w, mval* out);
void ecode(uint16_t w, mval* out);
void eref(uint16_t w, mval* out);
void zerror(uint16_t w, mval* out);
void zname(uint16_t w, mval* out);
void ztrap(uint16_t w, mval* out);
void zversion(uint16_t w, mval* out);
void zorder(uint16_t w, mval* out);
void zreference(uint16_t w, mval* out);
void zvkobjects(uint16_t w, mval* out);
void io_object(uint16_t w, mval* out);
void job_object(uint16_t w, mval* out);
void system_object(uint16_t w, mval* out);
void pdisplay(uint16_t w, mval* out);
}  // namespace sv

// Other rooms and layers.
void op_byref(uint16_t w, mval* out);       // engine/levels: ".name" actual
void op_extrinsic(uint16_t w, mval* out);   // engine/levels: "$$"
void text_fn(uint16_t w, mval* out);        // engine/routines: $TEXT
void zext_function(uint16_t w, mval* out);  // engine/commands: user $Z extension function
void zext_svar(uint16_t w, mval* out);      // engine/commands: user $Z extension variable
void zhost(uint16_t w, mval* out);          // zhost.cpp: $ZHOST

// Compile routines (engine/compiler/intrinsic_compile.cpp).
namespace fncompile {
int ascii(int code, char* w, char* start);
int char_(int code, char* w, char* start);
int data(int code, char* w, char* start);
int extract(int code, char* w, char* start);
int find(int code, char* w, char* start);
int fnumber(int code, char* w, char* start);
int get(int code, char* w, char* start);
int justify(int code, char* w, char* start);
int length(int code, char* w, char* start);
int order(int code, char* w, char* start);
int zprevious(int code, char* w, char* start);
int piece(int code, char* w, char* start);
int random(int code, char* w, char* start);
int select(int code, char* w, char* start);
int text(int code, char* w, char* start);
int translate(int code, char* w, char* start);
int view(int code, char* w, char* start);
int zbn(int code, char* w, char* start);
int zboolean(int code, char* w, char* start);
int zcrc(int code, char* w, char* start);
int zcall(int code, char* w, char* start);
int zdate(int code, char* w, char* start);
int zhex(int code, char* w, char* start);
int znet(int code, char* w, char* start);
int zos(int code, char* w, char* start);
int zuci(int code, char* w, char* start);
int zverify(int code, char* w, char* start);
int zwidth(int code, char* w, char* start);
int zbc(int code, char* w, char* start);
int zhost(int code, char* w, char* start);
int zposition(int code, char* w, char* start);
int zzvk(int code, char* w, char* start);
int name(int code, char* w, char* start);
int zdevice(int code, char* w, char* start);
int bits_two(int code, char* w, char* start);  // $ZBAND, $ZBOR, $ZBXOR
int zbcount(int code, char* w, char* start);
int zbfind(int code, char* w, char* start);
int zbget(int code, char* w, char* start);
int bits_one(int code, char* w, char* start);  // $ZBLEN, $ZBNOT
int zbset(int code, char* w, char* start);
int zbstr(int code, char* w, char* start);
int zhl(int code, char* w, char* start);
int one_text(int code, char* w, char* start);  // $REVERSE, $ZLCASE, $ZUCASE, $QLENGTH
int qsubscript(int code, char* w, char* start);
int stack(int code, char* w, char* start);
int objreference(int code, char* w, char* start);
int object(int code, char* w, char* start);       // $CREATEOBJECT, $GETOBJECT
int window_text(int code, char* w, char* start);  // $WFONT, $WTFIT, $WTWIDTH
int zchar(int code, char* w, char* start);
int args_refused(int code, char* w, char* start);  // reserved names: (args)
int unknown(int code, char* w, char* start);       // reserved names: (funct)
}  // namespace fncompile

// ---- rows ---------------------------------------------------------------------------

namespace fntab {

enum class What : uint8_t {
    Function,      // the primary row of a function code
    Variable,      // the primary row of a special-variable code
    FunctionName,  // a further keyword of a function code
    VariableName,  // a further keyword of a special-variable code
    FunctionForm,  // a further word a function code compiles to
    VariableForm,  // a further word of a special variable (its object form)
    Operator,      // an operator; the name is its text
    Internal,      // an operand form of the compiler's own (literals, actuals, "$$")
    OtherSubs,     // what a shared column does with a sub-function no row names
};

inline constexpr int16_t kAnySub = -1;     // the handler serves every sub-function
inline constexpr int16_t kOtherSubs = -2;  // the rest of a shared column
inline constexpr uint16_t kUnbounded = 0xFFFF;

struct Slot {
    uint8_t kind = 0;  // operand kind 10-14; 0: the code compiles to no word
    uint8_t column = 0;
    int16_t sub = kAnySub;  // the sub-function the row names, kAnySub or kOtherSubs
    bool by_sub = false;    // the column is dispatched by sub-function, this row's sub here
};

// The word exactly, in a column dispatched by sub-function.
constexpr Slot word(uint16_t w) { return {uint8_t((w >> 4) & 15u), uint8_t(w & 15u), int16_t(w >> 8), true}; }
// The column of the word: the handler serves every sub-function (there a
// count or a form).
constexpr Slot column(uint16_t w) { return {uint8_t((w >> 4) & 15u), uint8_t(w & 15u), kAnySub, false}; }
// The same, the row naming the word's own sub-function (for disassembly).
constexpr Slot column_of(uint16_t w) {
    return {uint8_t((w >> 4) & 15u), uint8_t(w & 15u), int16_t(w >> 8), false};
}
// The sub-functions of a column dispatched by sub-function that no row names.
constexpr Slot others(uint16_t w) { return {uint8_t((w >> 4) & 15u), uint8_t(w & 15u), kOtherSubs, true}; }
inline constexpr Slot kNoSlot{};

// A handler of either form.  `form` says which one is set: the checks below
// read it rather than compare a handler's address with null, which some
// compilers do not fold at compile time (instrumented builds).
struct Run {
    enum Form : uint8_t { None, Int, Val };
    op_int_fn i = nullptr;
    op_val_fn v = nullptr;
    Form form = None;
    constexpr Run() = default;
    constexpr Run(op_int_fn f) : i(f), form(Int) {}
    constexpr Run(op_val_fn f) : v(f), form(Val) {}
};

struct Row {
    What what;
    uint8_t code;      // pcode::FnCode or pcode::SvCode; 255 for the others
    const char* name;  // keyword (without "$") or operator text; null for forms
    uint8_t shortest;  // shortest abbreviation accepted; 0 for rows without a keyword
    uint16_t min_args;
    uint16_t max_args;
    fn_compile_fn compile;  // functions only
    Slot slot;
    Run run;
};

constexpr Row func(pcode::FnCode code, const char* name, uint8_t shortest, uint16_t min_args,
                   uint16_t max_args, fn_compile_fn compile, Slot slot, Run run) {
    return {What::Function, code, name, shortest, min_args, max_args, compile, slot, run};
}
constexpr Row func_name(pcode::FnCode code, const char* name, uint8_t shortest) {
    return {What::FunctionName, code, name, shortest, 0, 0, nullptr, kNoSlot, {}};
}
constexpr Row func_form(pcode::FnCode code, Slot slot, Run run) {
    return {What::FunctionForm, code, nullptr, 0, 0, 0, nullptr, slot, run};
}
// A special variable in a column dispatched by sub-function (var), or in a
// column of its own (var_column).
constexpr Row var(pcode::SvCode code, const char* name, uint8_t shortest, Run run) {
    return {What::Variable, code, name, shortest, 0, 0, nullptr, word(pcode::kSvWord[code]), run};
}
constexpr Row var_column(pcode::SvCode code, const char* name, uint8_t shortest, Run run) {
    return {What::Variable, code, name, shortest, 0, 0, nullptr, column_of(pcode::kSvWord[code]), run};
}
constexpr Row var_name(pcode::SvCode code, const char* name, uint8_t shortest) {
    return {What::VariableName, code, name, shortest, 0, 0, nullptr, kNoSlot, {}};
}
constexpr Row var_form(pcode::SvCode code, Slot slot, Run run) {
    return {What::VariableForm, code, nullptr, 0, 0, 0, nullptr, slot, run};
}
constexpr Row op(const char* text, Slot slot, Run run) {
    return {What::Operator, 255, text, 0, 0, 0, nullptr, slot, run};
}
constexpr Row internal(const char* what, Slot slot, Run run) {
    return {What::Internal, 255, what, 0, 0, 0, nullptr, slot, run};
}
constexpr Row rest_of(Slot slot, Run run) {
    return {What::OtherSubs, 255, nullptr, 0, 0, 0, nullptr, slot, run};
}

using namespace pcode;
namespace c = fncompile;
constexpr uint16_t U = kUnbounded;

// Keyword rows (primary and name rows) are in lookup order: a name given in
// the source selects the first keyword row of its letter (of its first two
// letters for $Z names) of which it is a prefix at least `shortest` long,
// of the kind wanted (a function when "(" follows).
inline constexpr auto kRows = std::to_array<Row>({
    func(FN_ASCII, "ASCII", 1, 1, 2, c::ascii, column(F_ASCII1), fn::fn_ascii1),
    func_form(FN_ASCII, column(F_ASCII2), fn::fn_ascii2),
    func(FN_CHAR, "CHAR", 1, 1, U, c::char_, column(F_CHAR), fn::fn_char),
    func_form(FN_CHAR, word(F_CHAR_LONG), fn::fn_char_counted),
    func(FN_CREATEOBJECT, "CREATEOBJECT", 2, 0, 16, c::object, word(F_CREATEOBJECT), fn::fn_createobject),
    func(FN_DATA, "DATA", 1, 1, 1, c::data, column(F_DATA), fn::fn_data),
    var(SV_DEVICE, "DEVICE", 1, sv::device),
    func(FN_EXTRACT, "EXTRACT", 1, 1, 3, c::extract, column(F_EXTRACT_CONST), fn::fn_extract_const),
    func_form(FN_EXTRACT, column(F_EXTRACT2), fn::fn_extract),
    var(SV_ESTACK, "ESTACK", 2, sv::estack),
    var(SV_ETRAP, "ETRAP", 2, sv::etrap),
    var(SV_ECODE, "ECODE", 2, sv::ecode),
    var(SV_EREF, "EREF", 2, sv::eref),
    func(FN_FIND, "FIND", 1, 2, 4, c::find, column(F_FIND2), fn::fn_find),
    func_form(FN_FIND, word(F_FIND4), fn::fn_find4),
    func(FN_FNUMBER, "FNUMBER", 2, 2, 3, c::fnumber, column(F_FNUMBER2), fn::fn_fnumber),
    func(FN_GET, "GET", 1, 1, 2, c::get, column(F_GET1), fn::fn_get),
    func(FN_GETOBJECT, "GETOBJECT", 4, 0, 16, c::object, word(F_GETOBJECT), fn::fn_getobject),
    var_column(SV_HOROLOG, "HOROLOG", 1, zfn::horolog_entry),
    var_column(SV_IO, "IO", 1, sv::io),
    var_form(SV_IO, word(SV_IO_OBJECT), sv::io_object),
    var_column(SV_JOB, "JOB", 1, sv::job),
    var_form(SV_JOB, word(SV_JOB_OBJECT), sv::job_object),
    func(FN_JUSTIFY, "JUSTIFY", 1, 2, 3, c::justify, column(F_JUSTIFY2), fn::fn_justify2),
    func_form(FN_JUSTIFY, column(F_JUSTIFY3), fn::fn_justify3),
    var(SV_KEY, "KEY", 1, sv::key),
    func(FN_LENGTH, "LENGTH", 1, 1, 2, c::length, column(F_LENGTH1), fn::fn_length1),
    func_form(FN_LENGTH, column(F_LENGTH2), fn::fn_length2),
    func(FN_NEXT, "NEXT", 1, 1, 2, c::order, column_of(ORD_NEXT << 8 | F_ORDER1), fn::fn_order1),
    func_form(FN_NEXT, column_of(ORD_NEXT << 8 | F_ORDER2), fn::fn_order2),
    func(FN_NAME, "NAME", 2, 1, 2, c::name, word(F_NAME1), fn::fn_name),
    func_form(FN_NAME, word(F_NAME2), fn::fn_name),
    func(FN_ORDER, "ORDER", 1, 1, 2, c::order, column_of(ORD_ORDER << 8 | F_ORDER1), fn::fn_order1),
    func_form(FN_ORDER, column_of(ORD_ORDER << 8 | F_ORDER2), fn::fn_order2),
    func(FN_OBJREFERENCE, "OBJREFERENCE", 2, 1, 2, c::objreference, word(F_OBJREFERENCE),
         fn::fn_objreference),
    func(FN_PIECE, "PIECE", 1, 2, 4, c::piece, column(F_PIECE_CONST), fn::fn_piece_const),
    func_form(FN_PIECE, column(F_PIECE), fn::fn_piece),
    var_column(SV_PRINCIPAL, "PRINCIPAL", 1, sv::principal),
    var(SV_PDISPLAY, "PDISPLAY", 2, sv::pdisplay),
    func(FN_QUERY, "QUERY", 1, 1, 2, c::order, column_of(ORD_QUERY << 8 | F_ORDER1), fn::fn_order1),
    func_form(FN_QUERY, column_of(ORD_QUERY << 8 | F_ORDER2), fn::fn_order2),
    var_column(SV_QUIT, "QUIT", 1, sv::quit),
    func(FN_QLENGTH, "QLENGTH", 2, 1, 1, c::one_text, column_of(F_QLENGTH), fn::fn_qlength),
    func(FN_QSUBSCRIPT, "QSUBSCRIPT", 2, 2, 2, c::qsubscript, word(F_QSUBSCRIPT), fn::fn_qsubscript),
    func(FN_RANDOM, "RANDOM", 1, 1, 1, c::random, column(F_RANDOM), fn::fn_random),
    func(FN_REPLACE, "REPLACE", 3, 0, 0, c::args_refused, kNoSlot, {}),
    func(FN_REVERSE, "REVERSE", 2, 1, 1, c::one_text, word(F_REVERSE), fn::fn_reverse),
    func(FN_SELECT, "SELECT", 1, 1, U, c::select, column(F_SELECT), fn::fn_select),
    // Before STORAGE: "$ST" is $STACK.
    func(FN_STACK, "STACK", 2, 1, 2, c::stack, word(F_STACK), fn::fn_stack),
    var(SV_STACK, "STACK", 2, sv::stack),
    var_column(SV_STORAGE, "STORAGE", 1, sv::storage),
    var(SV_SYSTEM, "SYSTEM", 2, sv::system),
    var_form(SV_SYSTEM, word(SV_SYSTEM_OBJECT), sv::system_object),
    var_column(SV_TEST, "TEST", 1, sv::test),
    func(FN_TEXT, "TEXT", 1, 1, 1, c::text, column(F_TEXT), text_fn),
    var(SV_TLEVEL, "TLEVEL", 2, sv::tlevel),
    var(SV_TRESTART, "TRESTART", 2, sv::trestart),
    func(FN_TRANSLATE, "TRANSLATE", 2, 2, 3, c::translate, column(F_TRANSLATE), fn::fn_translate),
    func(FN_VIEW, "VIEW", 1, 1, 4, c::view, column(F_VIEW), fn::fn_view),
    func(FN_WFONT, "WFONT", 1, 1, U, c::window_text, word(F_WFONT), fn::fn_window_text),
    func(FN_WTFIT, "WTFIT", 3, 1, U, c::window_text, word(F_WTFIT), fn::fn_window_text),
    func(FN_WTWIDTH, "WTWIDTH", 3, 1, U, c::window_text, word(F_WTWIDTH), fn::fn_window_text),
    var_column(SV_X, "X", 1, sv::x),
    var_column(SV_Y, "Y", 1, sv::y),
    var_column(SV_ZA, "ZA", 2, sv::za),
    func(FN_ZASCII, "ZASCII", 3, 1, 2, c::ascii, column(F_ASCII1), fn::fn_ascii1),
    func_form(FN_ZASCII, column(F_ASCII2), fn::fn_ascii2),
    var_column(SV_ZB, "ZB", 2, sv::zb),
    func(FN_ZBOOLEAN, "ZBOOLEAN", 2, 3, 3, c::zboolean, column(F_ZBOOLEAN), zfn::zboolean_entry),
    func(FN_ZBN, "ZBN", 3, 1, 4, c::zbn, word(F_ZBN_VAR), zfn::zbn_ref_entry),
    func_form(FN_ZBN, word(F_ZBN_NUM1), zfn::zbn_block_entry),
    func_form(FN_ZBN, word(F_ZBN_NUM2), zfn::zbn_block_entry),
    func_form(FN_ZBN, word(F_ZBN_NUM3), zfn::zbn_block_entry),
    func(FN_ZBNOT, "ZBNOT", 4, 1, 1, c::bits_one, word(F_ZBNOT), zfn::bits_word_entry),
    func(FN_ZBC, "ZBC", 3, 1, 4, c::zbc, column(F_ZBC), fn::fn_zbc),
    func(FN_ZBCOUNT, "ZBCOUNT", 4, 1, 2, c::zbcount, word(F_ZBCOUNT1), zfn::bits_word_entry),
    func_form(FN_ZBCOUNT, word(F_ZBCOUNT2), zfn::bits_word_entry),
    func(FN_ZBAND, "ZBAND", 3, 2, 2, c::bits_two, word(F_ZBAND), zfn::bits_word_entry),
    func(FN_ZBFIND, "ZBFIND", 3, 2, 3, c::zbfind, word(F_ZBFIND2), zfn::bits_word_entry),
    func_form(FN_ZBFIND, word(F_ZBFIND3), zfn::bits_word_entry),
    func(FN_ZBGET, "ZBGET", 3, 2, 2, c::zbget, word(F_ZBGET), zfn::bits_word_entry),
    func(FN_ZBLEN, "ZBLEN", 3, 1, 1, c::bits_one, word(F_ZBLEN), zfn::bits_word_entry),
    func(FN_ZBOR, "ZBOR", 4, 2, 2, c::bits_two, word(F_ZBOR), zfn::bits_word_entry),
    func(FN_ZBSET, "ZBSET", 4, 3, 3, c::zbset, word(F_ZBSET), zfn::bits_word_entry),
    func(FN_ZBSTR, "ZBSTR", 4, 1, 2, c::zbstr, word(F_ZBSTR1), zfn::bits_word_entry),
    func_form(FN_ZBSTR, word(F_ZBSTR2), zfn::bits_word_entry),
    func(FN_ZBXOR, "ZBXOR", 3, 2, 2, c::bits_two, word(F_ZBXOR), zfn::bits_word_entry),
    var_column(SV_ZC, "ZC", 2, sv::zc),
    func(FN_ZCALL, "ZCALL", 2, 0, U, c::zcall, column(W_EXTCALL), zfn::xcall_entry),
    func(FN_ZCRC, "ZCRC", 3, 1, 255, c::zcrc, column(F_ZCRC), zfn::zcrc_entry),
    func_name(FN_CREATEOBJECT, "ZCREATEOBJECT", 4),
    func(FN_ZCHAR, "ZCHAR", 3, 1, U, c::zchar, word(F_ZCHAR), zfn::zchar_entry),
    func(FN_ZDATE, "ZDATE", 2, 1, 3, c::zdate, column(F_ZDATE), zfn::zdate_entry),
    func(FN_ZDEVICE, "ZDEVICE", 3, 1, 1, c::zdevice, word(F_ZDEVICE), zfn::zdevice_entry),
    var(SV_ZERROR, "ZERROR", 2, sv::zerror),
    func(FN_ZGET, "ZGET", 2, 0, 0, c::unknown, kNoSlot, {}),
    func_name(FN_GETOBJECT, "ZGETOBJECT", 5),
    func(FN_ZHEX, "ZHEX", 2, 1, 1, c::zhex, column(F_ZHEX), zfn::zhex_entry),
    func(FN_ZHOST, "ZHOST", 3, 2, 2, c::zhost, column(F_ZHOST), zhost),
    // $ZHL: as a variable the same as $HOROLOG.
    var_name(SV_HOROLOG, "ZHL", 3),
    func(FN_ZHL, "ZHL", 3, 1, 3, c::zhl, column(F_ZHL), zfn::horolog_entry),
    var_column(SV_ZLEVEL, "ZLEVEL", 2, sv::zlevel),
    func(FN_ZLCASE, "ZLCASE", 3, 1, 1, c::one_text, word(F_ZLCASE), zfn::zlcase_entry),
    var(SV_ZNAME, "ZNAME", 2, sv::zname),
    func(FN_ZNEXT, "ZNEXT", 2, 1, 2, c::order, column_of(ORD_ZNEXT << 8 | F_ORDER1), fn::fn_order1),
    func_form(FN_ZNEXT, column_of(ORD_ZNEXT << 8 | F_ORDER2), fn::fn_order2),
    func(FN_ZNET, "ZNET", 4, 1, 2, c::znet, column(F_ZNET1), fn::fn_znet),
    // $ZORDER: a variable of its own, and as a function the same as $QUERY.
    var(SV_ZORDER, "ZORDER", 2, sv::zorder),
    func_name(FN_QUERY, "ZORDER", 2),
    func(FN_ZOS, "ZOS", 3, 1, 3, c::zos, column(F_ZOS), fn::fn_zos),
    func_name(FN_OBJREFERENCE, "ZOBJREFERENCE", 3),
    // $ZPREVIOUS(v) compiles as $ORDER(v,-1).
    func(FN_ZPREVIOUS, "ZPREVIOUS", 2, 1, 1, c::zprevious, column_of(ORD_ORDER << 8 | F_ORDER2),
         fn::fn_order2),
    func(FN_ZPOSITION, "ZPOSITION", 3, 2, 3, c::zposition, word(F_ZPOSITION2), zfn::zposition_entry),
    func_form(FN_ZPOSITION, word(F_ZPOSITION3), zfn::zposition_entry),
    var(SV_ZREFERENCE, "ZREFERENCE", 2, sv::zreference),
    // $ZSORT compiles as $ORDER.
    func(FN_ZSORT, "ZSORT", 2, 1, 2, c::order, column_of(ORD_ORDER << 8 | F_ORDER1), fn::fn_order1),
    func_form(FN_ZSORT, column_of(ORD_ORDER << 8 | F_ORDER2), fn::fn_order2),
    var(SV_ZTRAP, "ZTRAP", 2, sv::ztrap),
    var(SV_ZTIMER, "ZTIMER", 3, sv::ztimer),
    func(FN_ZTEXT, "ZTEXT", 2, 0, 0, c::args_refused, kNoSlot, {}),
    func(FN_ZUCI, "ZUCI", 2, 1, 2, c::zuci, column(F_ZUCI1), fn::fn_zuci),
    func(FN_ZUCASE, "ZUCASE", 4, 1, 1, c::one_text, word(F_ZUCASE), zfn::zucase_entry),
    var(SV_ZVERSION, "ZVERSION", 2, sv::zversion),
    func(FN_ZVERIFY, "ZVERIFY", 2, 1, 4, c::zverify, word(F_ZVERIFY), fn::fn_zverify),
    var(SV_ZVKOBJECTS, "ZVKOBJECTS", 10, sv::zvkobjects),  // only in full
    func(FN_ZWIDTH, "ZWIDTH", 2, 1, 2, c::zwidth, word(F_ZWIDTH), zfn::zwidth_entry),
    var_name(SV_X, "ZX", 2),
    // Only in full: other $ZZ names are extensions.
    func(FN_ZZVK, "ZZVK", 4, 1, U, c::zzvk, word(F_ZZVK), fn::fn_zzvk),

    // Operators.
    op("'", column(OP_NOT), op_t_not),
    op("=", column(OP_EQ), op_t_eq),
    op("<", column(OP_LT), op_t_lt),
    op(">", column(OP_GT), op_t_gt),
    op("[", column(OP_CONTAINS), op_t_contains),
    op("]", column(OP_FOLLOWS), op_t_follows),
    op("&", column(OP_AND), op_t_and),
    op("!", column(OP_OR), op_t_or),
    op("?", column(OP_PATTERN), op_pattern_atoms),
    op("?", column(OP_PATTERN_GENERAL), op_pattern_general),
    op("]]", column(OP_SORTS_AFTER), op_t_sorts_after),
    op("+", column(OP_PLUS), op_n_plus),
    op("-", column(OP_MINUS), op_n_minus),
    op("+", column(OP_ADD), op_n_add),
    op("-", column(OP_SUB), op_n_sub),
    op("*", column(OP_MUL), op_n_mul),
    op("/", column(OP_DIV), op_n_div),
    op("\\", column(OP_INTDIV), op_n_idiv),
    op("#", column(OP_MOD), op_n_mod),
    op("**", word(OP_POWER), op_n_power),
    op("_", column(OP_CONCAT), op_s_concat),

    // The compiler's own operand forms.
    internal("obsolete operand", column(0x00BE), op_i_obsolete),
    internal("copy", word(W_COPY), op_s_copy),
    internal("long string", word(W_STR_HUGE), op_s_long_literal),
    internal(".name", column(W_BYREF), op_byref),
    internal("$$", column(W_EXTRINSIC), op_extrinsic),
    internal("$n", word(W_DOLLAR_N), fn::fn_dollar_n),
    internal("extension function", word(W_EXT_FUNC), zext_function),
    internal("extension variable", word(W_EXT_SVAR), zext_svar),
    internal("value or next", word(0x15EF), fn::fn_get_or_next),
    internal("members", word(W_MEMBERS), fn::fn_object_members),
    internal(".name value", word(W_DOT_NAME), fn::fn_local_object),

    // Sub-functions of the shared columns that no row names.
    rest_of(others(F_FIND4), op_unavailable_int),
    rest_of(others(F_ZBN_VAR), zfn::no_such_function),
    rest_of(others(W_COPY), op_s_bad_subcode),
    rest_of(others(F_ZVERIFY), op_unavailable_val),
    rest_of(others(F_ZZVK), op_v_bad_subcode),
});

// ---- derived: dispatch --------------------------------------------------------------

constexpr bool has_run(const Row& r) { return r.slot.kind != 0; }
constexpr bool int_kind(unsigned kind) { return kind == 10 || kind == 11; }

enum class ColumnForm : uint8_t { Empty, Single, Shared };

constexpr ColumnForm column_form(unsigned kind, unsigned col) {
    bool any = false;
    for (const Row& r : kRows) {
        if (!has_run(r) || r.slot.kind != kind || r.slot.column != col) continue;
        if (r.slot.by_sub) return ColumnForm::Shared;
        any = true;
    }
    return any ? ColumnForm::Single : ColumnForm::Empty;
}

constexpr Run column_run(unsigned kind, unsigned col) {
    for (const Row& r : kRows)
        if (has_run(r) && r.slot.kind == kind && r.slot.column == col) return r.run;
    return {};
}

// The handler of each sub-function of a shared column.
constexpr std::array<Run, 256> sub_runs(unsigned kind, unsigned col) {
    std::array<Run, 256> a{};
    Run rest = int_kind(kind) ? Run(op_unavailable_int) : Run(op_unavailable_val);
    for (const Row& r : kRows)
        if (has_run(r) && r.slot.kind == kind && r.slot.column == col && r.slot.sub == kOtherSubs)
            rest = r.run;
    for (Run& e : a) e = rest;
    for (const Row& r : kRows)
        if (has_run(r) && r.slot.kind == kind && r.slot.column == col && r.slot.by_sub && r.slot.sub >= 0)
            a[size_t(r.slot.sub)] = r.run;
    return a;
}

template <unsigned K, unsigned C>
constexpr std::array<op_int_fn, 256> sub_ints() {
    std::array<op_int_fn, 256> out{};
    const auto runs = sub_runs(K, C);
    for (size_t s = 0; s < 256; ++s) out[s] = runs[s].i;
    return out;
}
template <unsigned K, unsigned C>
constexpr std::array<op_val_fn, 256> sub_vals() {
    std::array<op_val_fn, 256> out{};
    const auto runs = sub_runs(K, C);
    for (size_t s = 0; s < 256; ++s) out[s] = runs[s].v;
    return out;
}
template <unsigned K, unsigned C>
inline constexpr std::array<op_int_fn, 256> kSubInts = sub_ints<K, C>();
template <unsigned K, unsigned C>
inline constexpr std::array<op_val_fn, 256> kSubVals = sub_vals<K, C>();

// The column entry of a shared column: one more indexed call by bits 8-15.
template <unsigned K, unsigned C>
int32_t shared_int(uint16_t w) {
    return kSubInts<K, C>[w >> 8](w);
}
template <unsigned K, unsigned C>
void shared_val(uint16_t w, mval* out) {
    kSubVals<K, C>[w >> 8](w, out);
}

template <unsigned K, unsigned C>
constexpr op_int_fn int_column() {
    constexpr ColumnForm form = column_form(K, C);
    if constexpr (form == ColumnForm::Shared)
        return &shared_int<K, C>;
    else if constexpr (form == ColumnForm::Single)
        return column_run(K, C).i;
    else
        return &op_none_int;
}
template <unsigned K, unsigned C>
constexpr op_val_fn val_column() {
    constexpr ColumnForm form = column_form(K, C);
    if constexpr (form == ColumnForm::Shared)
        return &shared_val<K, C>;
    else if constexpr (form == ColumnForm::Single)
        return column_run(K, C).v;
    else
        return &op_none_val;
}

template <unsigned K, size_t... C>
constexpr std::array<op_int_fn, 16> int_row(std::index_sequence<C...>) {
    return {int_column<K, C>()...};
}
template <unsigned K, size_t... C>
constexpr std::array<op_val_fn, 16> val_row(std::index_sequence<C...>) {
    return {val_column<K, C>()...};
}

// ---- derived: checks ----------------------------------------------------------------

constexpr size_t text_length(const char* s) {
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

constexpr bool is_primary(const Row& r) { return r.what == What::Function || r.what == What::Variable; }
constexpr bool is_function_row(const Row& r) {
    return r.what == What::Function || r.what == What::FunctionName || r.what == What::FunctionForm;
}
constexpr bool has_keyword(const Row& r) {
    return r.what == What::Function || r.what == What::Variable || r.what == What::FunctionName ||
           r.what == What::VariableName;
}

constexpr int primary_rows(bool function, unsigned code) {
    int n = 0;
    for (const Row& r : kRows)
        if (is_primary(r) && (r.what == What::Function) == function && r.code == code) ++n;
    return n;
}

constexpr bool one_primary_row_per_code() {
    for (unsigned code = FN_ASCII; code <= FN_ZCHAR; ++code)
        if (primary_rows(true, code) != 1) return false;
    for (unsigned code = 0; code < SV_COUNT; ++code)
        if (primary_rows(false, code) != 1) return false;
    for (const Row& r : kRows)
        if (!is_primary(r) && r.code != 255 && primary_rows(is_function_row(r), r.code) != 1) return false;
    return true;
}

// In a column dispatched by sub-function no two rows take the same one.
// (Rows naming the same word in a column of one handler are checked to
// name the same handler by the unit tests: compilers do not all compare
// function addresses at compile time.)
constexpr bool one_row_per_sub() {
    for (size_t i = 0; i < kRows.size(); ++i)
        for (size_t j = i + 1; j < kRows.size(); ++j) {
            const Slot& a = kRows[i].slot;
            const Slot& b = kRows[j].slot;
            if (a.kind && a.by_sub && b.by_sub && a.kind == b.kind && a.column == b.column && a.sub == b.sub)
                return false;
        }
    return true;
}

// A shared column names each sub-function: no row of it takes the whole column.
constexpr bool shared_columns_by_sub() {
    for (const Row& r : kRows)
        if (has_run(r) && !r.slot.by_sub && column_form(r.slot.kind, r.slot.column) == ColumnForm::Shared)
            return false;
    return true;
}

constexpr bool handlers_fit_kinds() {
    for (const Row& r : kRows) {
        if (!has_run(r)) {
            if (r.run.form != Run::None) return false;
            continue;
        }
        if (r.slot.kind < 10 || r.slot.kind > 14 || r.slot.column > 15) return false;
        if (r.run.form != (int_kind(r.slot.kind) ? Run::Int : Run::Val)) return false;
    }
    return true;
}

constexpr bool keywords_well_formed() {
    for (const Row& r : kRows) {
        if (has_keyword(r)) {
            const size_t n = text_length(r.name);
            if (r.shortest < 1 || r.shortest > n || n > 23) return false;
            for (size_t k = 0; k < n; ++k)
                if (r.name[k] < 'A' || r.name[k] > 'Z') return false;
            if (r.name[0] == 'Z' && r.shortest < 2) return false;
        }
        // Only func() takes a compile routine, and it must be given one.
        if (r.what == What::Function && r.min_args > r.max_args) return false;
    }
    return true;
}

static_assert(one_primary_row_per_code(), "every function and special-variable code has one primary row");
static_assert(one_row_per_sub(), "a sub-function of a shared column has one row");
static_assert(shared_columns_by_sub(), "a shared column is dispatched by sub-function only");
static_assert(handlers_fit_kinds(), "kinds 10 and 11 answer an int, kinds 12-14 an mval");
static_assert(keywords_well_formed(), "keywords are upper-case letters with a shortest form");

// Index of the primary row of each code.
template <bool Function>
constexpr std::array<uint16_t, 256> primary_index() {
    std::array<uint16_t, 256> a{};
    for (auto& e : a) e = 0xFFFF;
    for (size_t i = 0; i < kRows.size(); ++i)
        if (is_primary(kRows[i]) && (kRows[i].what == What::Function) == Function)
            a[kRows[i].code] = uint16_t(i);
    return a;
}
inline constexpr std::array<uint16_t, 256> kFunctionRow = primary_index<true>();
inline constexpr std::array<uint16_t, 256> kVariableRow = primary_index<false>();

// The primary row of a function or special-variable code, or null.
constexpr const Row* function_row(unsigned code) {
    return code < 256 && kFunctionRow[code] != 0xFFFF ? &kRows[kFunctionRow[code]] : nullptr;
}
constexpr const Row* variable_row(unsigned code) {
    return code < 256 && kVariableRow[code] != 0xFFFF ? &kRows[kVariableRow[code]] : nullptr;
}

// The keyword rows with their lengths, grouped by kind (function or special
// variable) and initial letter, each group in table order: the compiler
// looks up every "$" name it compiles, XECUTE text included, so the lookup
// visits only the candidates of the name's kind and initial and measures no
// text.
struct KeywordEntry {
    const char* name;
    uint8_t length;
    uint8_t shortest;
    uint16_t row;  // index into kRows
};

constexpr size_t keyword_row_count() {
    size_t n = 0;
    for (const Row& r : kRows) n += has_keyword(r);
    return n;
}

static_assert(kRows.size() < 0xFFFF && keyword_row_count() < 0xFFFF, "the keyword index counts in 16 bits");

struct KeywordIndex {
    std::array<KeywordEntry, keyword_row_count()> entries{};
    // The keywords of initial 'A' + i are entries [first[g], first[g + 1])
    // with g = i for special variables and 26 + i for functions.
    std::array<uint16_t, 53> first{};
};

constexpr KeywordIndex keyword_index() {
    KeywordIndex ix{};
    size_t n = 0;
    for (size_t group = 0; group < 52; ++group) {
        const bool function = group >= 26;
        const char initial = char('A' + group % 26);
        ix.first[group] = uint16_t(n);
        for (size_t i = 0; i < kRows.size(); ++i) {
            const Row& r = kRows[i];
            if (has_keyword(r) && is_function_row(r) == function && r.name[0] == initial)
                ix.entries[n++] = {r.name, uint8_t(text_length(r.name)), r.shortest, uint16_t(i)};
        }
    }
    ix.first[52] = uint16_t(n);
    return ix;
}

inline constexpr KeywordIndex kKeywordIndex = keyword_index();
static_assert(kKeywordIndex.first[52] == kKeywordIndex.entries.size(),
              "every keyword begins with a letter A-Z");

// The keyword row that a "$" name selects (letters upper-cased, `len` of
// them), a function when `function`; null when none.
const Row* keyword_lookup(const char* name, size_t len, bool function);

// The row that describes a kind 10-14 word: the row of exactly that word,
// else the row of its column; for a form row, its code's primary row is
// where the keyword is.  Null for a column that holds no operation.
const Row* word_row(uint16_t word);
// The keyword or operator text of a word ("" when it has none): for a
// function or special variable its keyword, for an operator its text.
const char* word_name(uint16_t word);

}  // namespace fntab

// ---- the operator table -------------------------------------------------------------

// One entry per column of each of the operand kinds 10-14; the operand
// fetch calls optab.<kind>[word & 15](word).
struct optab_rows {
    std::array<op_truth_fn, 16> truth;  // kind 10
    std::array<op_int_fn, 16> integer;  // kind 11
    std::array<op_num_fn, 16> number;   // kind 12
    std::array<op_str_fn, 16> string;   // kind 13
    std::array<op_val_fn, 16> value;    // kind 14
};

inline constexpr optab_rows optab = {
    fntab::int_row<10>(std::make_index_sequence<16>{}), fntab::int_row<11>(std::make_index_sequence<16>{}),
    fntab::val_row<12>(std::make_index_sequence<16>{}), fntab::val_row<13>(std::make_index_sequence<16>{}),
    fntab::val_row<14>(std::make_index_sequence<16>{}),
};

namespace fntab {
// The handler that optab ends in for a kind 10-14 word (through the
// sub-function array of a shared column); empty for other kinds.  For
// tests and the disassembler, not for the executor.
Run dispatched(uint16_t word);
}  // namespace fntab

}  // namespace zvk
