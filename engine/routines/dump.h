// Diagnostic dumps of the local symbol table in their short form: the
// output of ZWRITE and of WRITE without arguments.  Each defined node is
// written as name(subscripts)=value and a new line; strings are written
// between double quotes (their inner quotes as they are) when the current
// device is of the terminal family (class 2), bare otherwise.
#pragma once
#include <cstdint>

namespace zvk {

struct DV;
struct NAMESTE;
struct SUBSTE;

// A value and, unless value_only, its subscript blocks.  A killed value
// writes only a new line; an undefined one writes nothing of itself.
void dump_value_short(const DV* dv, bool value_only);
// A variable: nothing when killed; "name=" and the value unless the value
// is of the undefined type; then its subtree.
void dump_name_short(const NAMESTE* entry);
// A subscript node and its subtree; the variable is the job's last name
// entry.
void dump_subs_short(const SUBSTE* entry);
// Every defined variable, in name order.
void dump_locals_short();

// ZWRITE (command table row 49).
int cmd_zwrite(uint16_t word);

}  // namespace zvk
