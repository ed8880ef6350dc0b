// The per-command compile routines: the compile column of the command table.
//
// Each routine is called with the cursor at the start of one argument and
// writes that argument's words.  It returns the character class that ended
// the argument (consumed), CC_ERROR after an error word, or -e for the
// command error (2,e), which the argument-list compiler writes.
#pragma once

namespace zvk::cmdc {

using CompileRoutine = int (*)();

int c_none();         // ELSE, HALT, ZGO: no argument
int c_zero_or_int();  // BREAK, IF: a 0 word when empty, else an integer
int c_device();       // CLOSE, OPEN, USE, ZUSE
int c_do();
int c_for();
int c_goto();
int c_hang();
int c_h();  // "H", "HA": HALT or HANG by its argument
int c_job();
int c_kill();
int c_lock();
int c_zallocate();  // ZALLOCATE, ZDEALLOCATE
int c_merge();
int c_new();
int c_quit_any();
int c_zquit();
int c_read();
int c_write();
int c_set();  // SET and its fast forms
int c_assign();
int c_tstart();
int c_trans_end();  // TCOMMIT, TRESTART, TROLLBACK
int c_view();
int c_xecute();
int c_zcall();
int c_zflush();
int c_zinsert();
int c_zload();
int c_print();  // PRINT, ZPRINT, ZREMOVE
int c_zsave();
int c_zzvk();
int c_ztrap();
int c_znew();
int c_zwrite();
int c_zsync();
int c_estart();
int c_estop();
int c_etrigger();
int c_extension();  // a name no keyword takes

}  // namespace zvk::cmdc
