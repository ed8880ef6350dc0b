// The automation client: making and finding objects for $CREATEOBJECT and
// $GETOBJECT, and the member calls of M's member chains, with their
// arguments and results converted between M values and Variants.
#pragma once
#include <cstdint>

#include "base/mval.h"
#include "engine/xcall/xcall.h"

namespace zvk {

// An object value holds its interface; these add and drop one reference.
void ole_addref(void* iface);
void ole_release(void* iface);

// Mask bit 0: the name was given (else 0x800F0002).  A name that starts
// with "{" is a class identifier, any other a ProgID; only its first 127
// characters are used.  The class is made in-process when it has a
// library, else by its local server.  The result is an owned object value,
// or undefined after a failure, whose code is returned.
uint32_t ole_create(unsigned mask, mval* out, const mval* name);
// Mask 1: the object running under the path's name, else one of the class
// its extension names, loaded from the file.  2: the active object of the
// class.  3: a new object of the class, loaded from the path unless it is
// empty.  0: 0x800F0002.
uint32_t ole_getobject(unsigned mask, mval* out, const mval* path, const mval* cls);

// The ids of the call's member and named arguments.
uint32_t ole_getids(ObjCall* call);
// Invokes the call.  A result that is an array, or a text longer than the
// job's string limit, is kept in a new temporary array local, whose name is
// the result.  By-reference arguments are rebuilt after the call.  Returns
// 0, the result code of the call (the exception's code when the member
// raised one), a conversion code, or 8 for the empty object.
uint32_t ole_invoke(ObjCall* call, uint16_t flags, mval* result);

}  // namespace zvk
