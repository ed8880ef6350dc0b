// Automation objects in values: the calls the engine makes on them.
//
// Objects are not available yet: every call here answers as the engine
// behaves without an object package (callers raise their own errors on a
// false or null answer).
#pragma once
#include <cstdint>

#include "base/mval.h"

namespace zvk {

// Replaces an object value by its default value; false when it cannot
// (the value is left as it is).
bool obj_default_value(mval* v);

// Resolves the object member chain whose word (0x17EF) has just been read
// into a property record; null when objects are not available (nothing is
// read then).
void* obj_prop_ref(uint16_t word);

// Puts the value into a property record; false when objects are not
// available.
bool obj_prop_put(void* prop, const mval* value);

}  // namespace zvk
