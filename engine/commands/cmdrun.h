// Run-time handlers of the commands that act on devices and on the job
// itself: WRITE and READ (one handler), HALT, HANG, QUIT and ZTRAP, and
// argument indirection.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/mval.h"

namespace zvk {

int cmd_argind(uint16_t word);
int cmd_read_write(uint16_t word);
int cmd_halt(uint16_t word);
int cmd_hang(uint16_t word);
int cmd_quit(uint16_t word);
int cmd_ztrap(uint16_t word);

// ---- call points of other subsystems -------------------------------------

struct cmd_hooks {
    // Decodes the global reference whose kind-8 word has just been read into
    // a record on the string stack, and stores a value there.  While null the
    // reference is walked and (7,37) <NODEV> raised before anything is read.
    void* (*gvn_ref)(uint16_t word);
    void (*gvn_store)(void* gref, const mval* value);
    // WRITE /control: performs the control whose compiled name and
    // evaluated parameters are given, on the current device.  While null the
    // current device has no mnemonic space: (5,14) <MODER>.
    void (*io_wmnem)(uint16_t code, const char* name, size_t len, const mval* params, int nparams);
    // The argumentless WRITE: every local variable as ZWRITE writes it.
    void (*write_all_locals)();
    // Whether the job's innermost FOR belongs to the current level.
    bool (*in_for_of_level)();
    // The open transaction's level when it was started at the current
    // level, else 0.
    int (*tp_level_here)();
};
extern cmd_hooks cmd_hook;

}  // namespace zvk
