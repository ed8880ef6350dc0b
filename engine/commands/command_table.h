// The command table: one row per command code with its keywords, flags,
// compile routine and run-time handler.
//
// The compiler's keyword lookup and per-command compile dispatch, the
// executor's dispatch and the p-code disassembler all read this table;
// nothing fills or replaces a row at run time.  A command whose subsystem
// is not built yet names its handler all the same (cmd_pending.h).
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "engine/commands/commands.h"
#include "engine/commands/cmd_kill.h"
#include "engine/commands/cmd_lock.h"
#include "engine/commands/cmd_merge.h"
#include "engine/commands/cmd_pending.h"
#include "engine/commands/cmd_set.h"
#include "engine/compiler/compiler.h"
#include "engine/compiler/pcode.h"
#include "engine/levels/levels.h"
#include "engine/routines/routine.h"
#include "engine/vm/vm.h"

namespace zvk {

// Command flags.
inline constexpr uint16_t CF_POSTCOND = 0x100;  // a postconditional is allowed
inline constexpr uint16_t CF_TRANSFER = 0x200;  // transfers control (DO, GOTO, XECUTE)
inline constexpr uint16_t CF_ARGIND = 0x400;    // argument indirection allowed

// The layout of one argument's words, which the disassembler follows.
enum ArgForm : uint8_t {
    AF_CONTROL,          // a control word: the disassembler reads it itself
    AF_NONE,             // no words (ELSE, HALT, ZGO)
    AF_OPERAND,          // one operand (HANG)
    AF_ZERO_OR_OPERAND,  // a 0 word when empty, else one operand or variable
    AF_FLAG_OPERAND,     // 0 when empty, else 1 and an operand (QUIT, ZQUIT)
    AF_XECUTE,           // a 0 word, the operand, the argument's condition or 0
    AF_DEVICE,           // device operand, count, {group, position} word and operand each
    AF_COUNTED,          // 0 when empty, else a count and that many operands (ZTRAP)
    AF_FORMAT,           // WRITE format items
    AF_ASSIGN,           // target and value (SET, ASSIGN)
    AF_ENTRY,            // an entry reference, then the argument's condition or 0 (DO, GOTO)
    AF_OTHER,            // a layout of its own: shown as words
};

struct CommandRow {
    pcode::Cmd code;
    const char* name;  // in listings: the keyword, or what the row is
    // The keyword and the fewest of its letters that select it; a second
    // keyword for the same code (ZJOB, ZPRINT, ZSETOBJ).  Null: no keyword
    // gives this code (control words, the fast SET forms).
    const char* keyword;
    uint8_t shortest;
    const char* alias;
    uint8_t alias_shortest;
    uint16_t word;                 // the command word the compiler writes for it, 0 for control rows
    uint16_t flags;                // CF_*
    cmdc::CompileRoutine compile;  // null: the compiler never reaches this row
    cmd_handler run;
    ArgForm args;
};

namespace cmdtab_detail {
using namespace pcode;
using namespace cmdc;
constexpr uint16_t PA = CF_POSTCOND | CF_ARGIND;
constexpr uint16_t PAT = CF_POSTCOND | CF_ARGIND | CF_TRANSFER;
constexpr uint16_t P = CF_POSTCOND;
constexpr uint16_t A = CF_ARGIND;
constexpr uint16_t W(unsigned code) { return uint16_t(code << 4); }

// "H" and "HA" compile as HALT or HANG by their argument (row 69), so
// HALT itself needs three letters.
inline constexpr std::array<CommandRow, C_COUNT> kCommands = {{
    {C_NONE, "end", nullptr, 0, nullptr, 0, 0, 0, nullptr, exec_end_line, AF_CONTROL},
    {C_COND, "cond", nullptr, 0, nullptr, 0, 0, 0, nullptr, exec_cond, AF_CONTROL},
    {C_REPEAT, "repeat", nullptr, 0, nullptr, 0, 0, 0, nullptr, exec_repeat, AF_CONTROL},
    {C_COMMENT_END, "end;", nullptr, 0, nullptr, 0, 0, 0, nullptr, exec_end_line, AF_CONTROL},
    {C_ERR1, "error1", nullptr, 0, nullptr, 0, 0, 0, nullptr, exec_err1, AF_CONTROL},
    {C_ERR2, "error2", nullptr, 0, nullptr, 0, 0, 0, nullptr, exec_err2, AF_CONTROL},
    {C_ARGIND, "argind", nullptr, 0, nullptr, 0, 0, 0, nullptr, cmd_argind, AF_CONTROL},
    {C_INDEND, "indirect-end", nullptr, 0, nullptr, 0, 0, 0, nullptr, exec_ind_end, AF_CONTROL},
    {C_INVALID8, "invalid8", nullptr, 0, nullptr, 0, 0, 0, nullptr, exec_invalid, AF_CONTROL},
    {C_BREAK, "BREAK", "BREAK", 1, nullptr, 0, W(9), PA, c_zero_or_int, cmd_break, AF_ZERO_OR_OPERAND},
    {C_CLOSE, "CLOSE", "CLOSE", 1, nullptr, 0, W(10), PA, c_device, cmd_close, AF_DEVICE},
    {C_DO, "DO", "DO", 1, nullptr, 0, W(11), PAT, c_do, cmd_do, AF_ENTRY},
    {C_ELSE, "ELSE", "ELSE", 1, nullptr, 0, W(12), 0, c_none, cmd_else, AF_NONE},
    {C_FOR, "FOR", "FOR", 1, nullptr, 0, W(13), 0, c_for, cmd_for, AF_OTHER},
    {C_GOTO, "GOTO", "GOTO", 1, nullptr, 0, W(14), PAT, c_goto, cmd_goto, AF_ENTRY},
    {C_HALT, "HALT", "HALT", 3, nullptr, 0, W(15), P, c_none, cmd_halt, AF_NONE},
    {C_HANG, "HANG", "HANG", 3, nullptr, 0, W(16), PA, c_hang, cmd_hang, AF_OPERAND},
    {C_IF, "IF", "IF", 1, nullptr, 0, W(17), A, c_zero_or_int, cmd_if, AF_ZERO_OR_OPERAND},
    {C_JOB, "JOB", "JOB", 1, "ZJOB", 2, W(18), PA, c_job, cmd_job, AF_OTHER},
    {C_KILL, "KILL", "KILL", 1, nullptr, 0, W(19), PA, c_kill, cmd_kill, AF_ZERO_OR_OPERAND},
    {C_LOCK, "LOCK", "LOCK", 1, nullptr, 0, W(20), PA, c_lock, cmd_lock, AF_OTHER},
    {C_MERGE, "MERGE", "MERGE", 1, nullptr, 0, W(21), PA, c_merge, cmd_merge, AF_OTHER},
    {C_NEW, "NEW", "NEW", 1, nullptr, 0, W(22), PA, c_new, cmd_new, AF_ZERO_OR_OPERAND},
    {C_OPEN, "OPEN", "OPEN", 1, nullptr, 0, W(23), PA, c_device, cmd_open, AF_DEVICE},
    {C_PRINT_DUP, "PRINT(24)", nullptr, 0, nullptr, 0, W(40), PA, c_print, cmd_print, AF_OTHER},
    {C_QUIT, "QUIT", "QUIT", 1, nullptr, 0, W(25), PA, c_quit_any, cmd_quit, AF_FLAG_OPERAND},
    {C_READ, "READ", "READ", 1, nullptr, 0, W(26), PA, c_read, cmd_read_write, AF_OTHER},
    {C_SET, "SET", "SET", 1, nullptr, 0, W(27), PA, c_set, cmd_set, AF_ASSIGN},
    {C_INVALID28, "invalid28", nullptr, 0, nullptr, 0, 0, 0, nullptr, exec_invalid, AF_CONTROL},
    {C_USE, "USE", "USE", 1, nullptr, 0, W(29), PA, c_device, cmd_use, AF_DEVICE},
    {C_VIEW, "VIEW", "VIEW", 1, nullptr, 0, W(30), PA, c_view, cmd_view, AF_OTHER},
    {C_WRITE, "WRITE", "WRITE", 1, nullptr, 0, W(31), PA, c_write, cmd_read_write, AF_FORMAT},
    {C_XECUTE, "XECUTE", "XECUTE", 1, nullptr, 0, W(32), PAT, c_xecute, cmd_xecute, AF_XECUTE},
    {C_INVALID33, "invalid33", nullptr, 0, nullptr, 0, 0, 0, nullptr, exec_invalid, AF_CONTROL},
    {C_ZALLOCATE, "ZALLOCATE", "ZALLOCATE", 2, nullptr, 0, W(34), PA, c_zallocate, cmd_zallocate, AF_OTHER},
    {C_ZDEALLOCATE, "ZDEALLOCATE", "ZDEALLOCATE", 2, nullptr, 0, W(35), PA, c_zallocate, cmd_zdeallocate,
     AF_OTHER},
    {C_ZFLUSH, "ZFLUSH", "ZFLUSH", 2, nullptr, 0, W(36), PA, c_zflush, cmd_zflush, AF_OTHER},
    {C_ZINSERT, "ZINSERT", "ZINSERT", 2, nullptr, 0, W(37), PA, c_zinsert, cmd_zinsert, AF_OTHER},
    {C_ZLOAD, "ZLOAD", "ZLOAD", 2, nullptr, 0, W(38), PA, c_zload, cmd_zload, AF_OTHER},
    {C_INVALID39, "invalid39", nullptr, 0, nullptr, 0, 0, 0, nullptr, exec_invalid, AF_CONTROL},
    {C_PRINT, "PRINT", "PRINT", 1, "ZPRINT", 2, W(40), PA, c_print, cmd_print, AF_OTHER},
    {C_ZREMOVE, "ZREMOVE", "ZREMOVE", 2, nullptr, 0, W(41), PA, c_print, cmd_zremove, AF_OTHER},
    {C_ZSAVE, "ZSAVE", "ZSAVE", 2, nullptr, 0, W(42), PA, c_zsave, cmd_zsave, AF_OTHER},
    // "ZZ" or "ZZVK"; other names of three or more letters beginning with
    // "ZZ" are extension commands.
    {C_ZZVK, "ZZVK", "ZZVK", 2, nullptr, 0, W(43), PA, c_zzvk, cmd_zzvk, AF_OTHER},
    {C_SET_LOCAL, "SET(local)", nullptr, 0, nullptr, 0, W(44), PA, c_set, cmd_set_local, AF_ASSIGN},
    {C_SET_GLOBAL, "SET(global)", nullptr, 0, nullptr, 0, W(45), PA, c_set, cmd_set_global, AF_ASSIGN},
    {C_ZUSE, "ZUSE", "ZUSE", 2, nullptr, 0, W(46), PA, c_device, cmd_zuse, AF_DEVICE},
    {C_ZQUIT, "ZQUIT", "ZQUIT", 2, nullptr, 0, W(47), P, c_zquit, cmd_zquit, AF_FLAG_OPERAND},
    {C_ZGO, "ZGO", "ZGO", 2, nullptr, 0, W(48), P, c_none, cmd_zgo, AF_NONE},
    {C_ZWRITE, "ZWRITE", "ZWRITE", 2, nullptr, 0, W(49), PA, c_zwrite, cmd_zwrite, AF_OTHER},
    {C_ZTRAP, "ZTRAP", "ZTRAP", 2, nullptr, 0, W(50), PA, c_ztrap, cmd_ztrap, AF_COUNTED},
    {C_ZNEW, "ZNEW", "ZNEW", 2, nullptr, 0, W(51), PA, c_znew, cmd_znew, AF_OTHER},
    {C_ZSYNC, "ZSYNC", "ZSYNC", 3, nullptr, 0, W(52), PA, c_zsync, cmd_zsync, AF_OTHER},
    {C_ZCALL, "ZCALL", "ZCALL", 2, nullptr, 0, W(53), PA, c_zcall, cmd_zcall, AF_OTHER},
    {C_TROLLBACK, "TROLLBACK", "TROLLBACK", 3, nullptr, 0, W(54), PA, c_trans_end, cmd_trollback, AF_OTHER},
    {C_TCOMMIT, "TCOMMIT", "TCOMMIT", 2, nullptr, 0, W(55), PA, c_trans_end, cmd_tcommit, AF_OTHER},
    {C_TRESTART, "TRESTART", "TRESTART", 3, nullptr, 0, W(56), PA, c_trans_end, cmd_trestart, AF_OTHER},
    {C_TSTART, "TSTART", "TSTART", 2, nullptr, 0, W(57), PA, c_tstart, cmd_tstart, AF_OTHER},
    {C_ZCMD_OLD, "Z-command(58)", nullptr, 0, nullptr, 0, W(58), PA, nullptr, cmd_zext, AF_OTHER},
    {C_ASSIGN, "ASSIGN", "ASSIGN", 1, "ZSETOBJ", 3, W(59), PA, c_assign, cmd_assign, AF_ASSIGN},
    {C_FORMALS, "formals", nullptr, 0, nullptr, 0, 0, 0, nullptr, exec_formals, AF_CONTROL},
    {C_EXTENDED, "extended", nullptr, 0, nullptr, 0, 0, 0, nullptr, exec_bytecode, AF_CONTROL},
    {C_INVALID62, "invalid62", nullptr, 0, nullptr, 0, 0, 0, nullptr, exec_invalid, AF_CONTROL},
    {C_LEVEL, "level", nullptr, 0, nullptr, 0, 0, 0, nullptr, exec_dot_level_word, AF_CONTROL},
    {C_ESTART, "ESTART", "ESTART", 4, nullptr, 0, W(61), PA, c_estart, cmd_estart, AF_OTHER},
    {C_ESTOP, "ESTOP", "ESTOP", 4, nullptr, 0, W(61), PA, c_estop, cmd_estop, AF_OTHER},
    {C_ETRIGGER, "ETRIGGER", "ETRIGGER", 3, nullptr, 0, W(61), PA, c_etrigger, cmd_etrigger, AF_OTHER},
    // A name that is no keyword: the user-defined Z commands.
    {C_EXTENSION, "Z-command", nullptr, 0, nullptr, 0, W(61), P, c_extension, cmd_zext, AF_OTHER},
    {C_EXT_ARGIND, "extended-argind", nullptr, 0, nullptr, 0, W(61), 0, nullptr, cmd_ext_argind, AF_OTHER},
    {C_H, "H", "HA", 1, nullptr, 0, W(16), PA, c_h, exec_invalid, AF_ZERO_OR_OPERAND},
}};

constexpr size_t length(const char* s) {
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

// (That every row has a handler and a name is checked by a test: with
// sanitizers a function address is no constant to compare.)
constexpr bool rows_in_code_order() {
    for (size_t i = 0; i < kCommands.size(); ++i)
        if (kCommands[i].code != i) return false;
    return true;
}

// Two keywords of the same initial are ambiguous when some text of at least
// both shortest forms is a prefix of both; the lookup then could not
// choose without depending on row order.
constexpr bool keywords_ambiguous(const char* a, size_t amin, const char* b, size_t bmin) {
    size_t need = amin > bmin ? amin : bmin;
    size_t la = length(a), lb = length(b);
    if (need > la || need > lb) return false;
    for (size_t i = 0; i < need; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

constexpr bool keywords_unambiguous() {
    struct K {
        const char* name;
        size_t min;
    };
    std::array<K, 2 * C_COUNT> all{};
    size_t n = 0;
    for (const CommandRow& r : kCommands) {
        if (r.keyword) all[n++] = {r.keyword, r.shortest};
        if (r.alias) all[n++] = {r.alias, r.alias_shortest};
    }
    for (size_t i = 0; i < n; ++i) {
        if (all[i].min < 1 || all[i].min > length(all[i].name)) return false;
        for (size_t j = i + 1; j < n; ++j)
            if (keywords_ambiguous(all[i].name, all[i].min, all[j].name, all[j].min)) return false;
    }
    return true;
}

static_assert(rows_in_code_order(), "one row per command code, in code order");
static_assert(keywords_unambiguous(), "every keyword text selects at most one row");

constexpr std::array<cmd_handler, C_COUNT> handlers() {
    std::array<cmd_handler, C_COUNT> h{};
    for (size_t i = 0; i < kCommands.size(); ++i) h[i] = kCommands[i].run;
    return h;
}
}  // namespace cmdtab_detail

using cmdtab_detail::kCommands;

// The executor's dispatch: the handler column indexed by command code.
inline constexpr std::array<cmd_handler, pcode::C_COUNT> kCommandHandlers = cmdtab_detail::handlers();

// The keywords of the table (first and second keywords) with their lengths,
// grouped by initial letter: the compiler looks a command name up for every
// command it compiles, XECUTE text included, so the lookup visits only the
// keywords of the name's initial and measures no text.
struct KeywordEntry {
    const char* text;
    uint8_t length;
    uint8_t shortest;
    uint8_t row;  // index into kCommands
};

namespace cmdtab_detail {
constexpr size_t keyword_count() {
    size_t n = 0;
    for (const CommandRow& r : kCommands) n += (r.keyword != nullptr) + (r.alias != nullptr);
    return n;
}

// Row numbers and entry positions are kept in bytes.
static_assert(pcode::C_COUNT <= 256 && keyword_count() < 256, "the keyword index counts in bytes");

struct KeywordIndex {
    std::array<KeywordEntry, keyword_count()> entries{};
    // The keywords of initial 'A' + i are entries [first[i], first[i + 1]).
    std::array<uint8_t, 27> first{};
};

constexpr KeywordIndex keyword_index() {
    KeywordIndex ix{};
    size_t n = 0;
    for (char initial = 'A'; initial <= 'Z'; ++initial) {
        ix.first[size_t(initial - 'A')] = uint8_t(n);
        for (size_t i = 0; i < kCommands.size(); ++i) {
            const CommandRow& r = kCommands[i];
            if (r.keyword && r.keyword[0] == initial)
                ix.entries[n++] = {r.keyword, uint8_t(length(r.keyword)), r.shortest, uint8_t(i)};
            if (r.alias && r.alias[0] == initial)
                ix.entries[n++] = {r.alias, uint8_t(length(r.alias)), r.alias_shortest, uint8_t(i)};
        }
    }
    ix.first[26] = uint8_t(n);
    return ix;
}
}  // namespace cmdtab_detail

inline constexpr cmdtab_detail::KeywordIndex kKeywordIndex = cmdtab_detail::keyword_index();
static_assert(kKeywordIndex.first[26] == kKeywordIndex.entries.size(),
              "every keyword begins with a letter A-Z");

// The row whose keyword or second keyword `text` (upper case, `len`
// letters) selects; null when none does.  At most one does
// (keywords_unambiguous), so the order of the candidates does not matter.
constexpr const CommandRow* command_by_keyword(const char* text, size_t len) {
    if (len == 0 || text[0] < 'A' || text[0] > 'Z') return nullptr;
    const size_t initial = size_t(text[0] - 'A');
    for (size_t k = kKeywordIndex.first[initial]; k < kKeywordIndex.first[initial + 1]; ++k) {
        const KeywordEntry& e = kKeywordIndex.entries[k];
        if (len < e.shortest || len > e.length) continue;
        size_t i = 1;
        while (i < len && e.text[i] == text[i]) ++i;
        if (i == len) return &kCommands[e.row];
    }
    return nullptr;
}

}  // namespace zvk
