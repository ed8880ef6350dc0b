// The 32-bit numbers M code holds for libraries and entry points of this
// 64-bit process: a table that maps each number to its native pointer.
// Numbers start at kXcFirstHandle, so a small integer is never one; a
// number that was never given out, or whose library was freed, maps to
// nothing and is never called.
#pragma once
#include <cstdint>

namespace zvk {

inline constexpr uint32_t kXcFirstHandle = 0x00010000;

// A library loaded by LOADLIB: its handle (the same one for every load of
// one library, counted), 0 when the table is full.
uint32_t xc_library_add(void* lib);
void* xc_library(uint32_t handle);
// Counts one free; at the last one the handle and the entry handles of the
// library go.  Returns the native library to close, null for an unknown handle.
void* xc_library_release(uint32_t handle);

// An entry point of a library (FINDENTRY); 0 when the table is full.
uint32_t xc_entry_add(uint32_t library, void* entry);
void* xc_entry(uint32_t handle);

}  // namespace zvk
