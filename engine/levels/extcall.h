// DO of an external call ("$&", form 9) and of an object method (form 10):
// the calls the level code makes for them, with the reference at pcodep.
//
// Neither the external-call package nor objects are available yet:
// do_extcall steps over the reference and its postconditional and does
// nothing; do_method raises (5,28) <OBJCT>.  Both return the line result.
#pragma once

namespace zvk {

int do_extcall();
int do_method();

}  // namespace zvk
