// DO of an external call ("$&", form 9) and of an object method (form 10):
// the calls the level code makes for them, with the reference at pcodep.
//
// do_extcall calls the external reference through the automation layer's
// dispatcher, dropping its result; with no registry it steps over the
// reference and its postconditional and does nothing.  do_method calls
// the method through the executor's object code.  Both return the line
// result.
#pragma once

namespace zvk {

int do_extcall();
int do_method();

}  // namespace zvk
