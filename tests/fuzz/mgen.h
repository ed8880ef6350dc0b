// Random M input for the fuzzer: batches of direct-mode lines (commands,
// expressions, routine lines entered with ZLOAD, TAB and ZINSERT, calls of
// their labels, XECUTE, FOR, error traps) and a mutator that breaks lines.
//
// Every batch must end in bounded time when the system is sound, so a
// timeout means a fault:
// - calls (DO, GOTO, $$, entry references) go only to labels of a higher
//   rank than the line that makes them: ZLOAD labels L0-L9 rank 0-9, TAB
//   and ZINSERT labels T100.. rank 100 and up in order of creation, the
//   $ZTRAP label Z0 calls nothing.  So calls never form a cycle;
// - every routine line ends in QUIT and has no IF, ELSE or FOR of its own
//   (those go inside XECUTE text), so no line falls through to the next;
// - FOR counts are small and their control variables (%I1.., %C1..) are
//   written by nothing else; HANG waits 0; trap code cannot fail;
// - no READ, JOB or host commands; the only host function calls are a few
//   fixed ones that run "true" (kept whole, like FOR and HANG);
// - window lines (GenOptions::windows_percent) wait in ESTART only with a
//   time-out of 0, kept whole, and their event callbacks call nothing,
//   trigger nothing and start no ESTART; their walks ($ORDER and $QUERY
//   loops over ^$WINDOW) end when the system is sound.
// The mutator never changes a FOR or a HANG (they are marked while the
// lines are made); other mutated text may break these rules by chance, and
// a hang it causes shows in the reduced batch.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/rng.h"

namespace zvk::fuzz {

struct GenOptions {
    bool database = true;     // globals, ZSAVE and routines of the volume
    int mutate_percent = 25;  // share of direct lines given to the mutator
    // Leave out what reaches faults known and being mended elsewhere, so
    // that a short run finds new ones.  All of them fail in restoring a
    // level's saved names while an error unwinds: an error inside XECUTE
    // under a DO or $$ level with formal parameters or a NEW; an error on a
    // long line after a NEW in direct mode; a refused routine line after a
    // NEW in direct mode.  So: no formal parameters, no NEW, and no TABs put
    // into direct-mode lines by the mutator.
    bool skip_known = false;
    // Share of direct lines that drive the window model: SET, KILL and
    // MERGE of ^$WINDOW, ^$DISPLAY and ^$EVENT (windows, status bars and
    // their panes, toolbars, menus, timers, gadgets, event callbacks), reads
    // and walks of them, ESTART 0, ESTOP, ETRIGGER, $EREF, indirection of
    // window references, and $ZHOST calls.
    int windows_percent = 0;
};

class LineGen {
  public:
    LineGen(uint64_t seed, GenOptions opt) : r_(seed), opt_(opt) {}

    // The lines of one process's input, about `count` of them (a ZLOAD
    // block counts as its lines).
    std::vector<std::string> batch(int count);

  private:
    struct Label {
        std::string name;
        int rank;
        int formals;
        bool extrinsic;  // ends in QUIT with a value
    };
    struct Ctx {
        int rank = -1;         // -1 direct mode
        bool routine = false;  // a routine line: ends in QUIT, no IF/ELSE/FOR
        int calls = 2;         // transfers this line may still make
        int for_depth = 0;     // FOR loops around the command
        int xecute_depth = 0;  // XECUTE texts around the command
        bool offsets = true;   // label+offset targets allowed
    };

    void zload_block(std::vector<std::string>& out);
    std::string routine_line(Ctx c, const std::string& label, int formals, bool extrinsic);
    std::string tab_line();
    std::string direct_line();

    std::string commands(Ctx& c, int n);
    std::string command(Ctx& c);
    std::string postcond(Ctx& c);
    std::string set_arg(Ctx& c);
    std::string write_arg(Ctx& c);
    std::string for_cmd(Ctx& c);
    std::string xecute_text(Ctx& c);
    std::string trap_code();
    std::string entry_ref(Ctx& c, bool with_args, bool extrinsic);
    std::string label_target(Ctx& c, const Label** chosen);

    std::string expr(Ctx& c, int depth);
    std::string atom(Ctx& c, int depth);
    std::string function(Ctx& c, int depth);
    std::string number();
    std::string string_literal();
    std::string local_name();
    std::string local_ref(Ctx& c, int depth);
    std::string global_ref(Ctx& c, int depth);
    std::string var_ref(Ctx& c, int depth);
    std::string subscripts(Ctx& c, int depth);
    std::string pattern();
    std::string small_int();

    std::string window_line();
    std::string window_command(Ctx& c);
    std::string window_subs(bool for_set, std::string* last);
    std::string window_value(const std::string& last);
    std::string window_source();
    std::string window_callback();

    Rng r_;
    GenOptions opt_;
    std::vector<Label> labels_;
    int next_t_ = 100;
    bool saved_routine_ = false;
    bool last_argless_ = false;  // of the last commands() text
    bool plain_ = false;         // the line being made uses plain expressions
};

// Breaks a line: cuts, duplicates, swaps, TABs (unless `tabs` is false),
// random bytes, stray quotes and parentheses, outside the FOR and HANG
// commands the generator marked.  Never yields a line that runs a host
// command.
std::string mutate(Rng& r, std::string line, bool tabs);

// Rewrites what could reach the host (a leading "!", the host functions
// outside the calls the generator kept whole) so that no input line,
// generated or mutated, runs a host command of its own.
std::string defuse(std::string line);

// M string literal of `text` (quotes doubled).
std::string quoted(const std::string& text);

}  // namespace zvk::fuzz
