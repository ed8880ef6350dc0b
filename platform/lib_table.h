// Tables of a shared library's functions, filled when the program first
// needs them rather than by the loader at start: a library named here is
// not a dependency of the program, so neither it nor the libraries it
// needs are mapped and linked by a program that never calls it.
#pragma once

#include "platform/host_dl.h"

namespace zvk {

// Fills table from the library of the run-time name soname; fill(lib,
// table) looks each function up (lib_table_entry) and answers whether all
// were found.  Null when the library or any function is missing; the
// library stays loaded for the life of the process once the table is full.
template <class Table, class Fill>
const Table* lib_table_load(const char* soname, Table& table, Fill fill) {
    void* lib = host_dl_load(soname, nullptr);
    if (!lib) return nullptr;
    if (!fill(lib, table)) {
        host_dl_close(lib);
        return nullptr;
    }
    return &table;
}

// Looks one function up: in the library and in the libraries it needs.
template <class F>
bool lib_table_entry(void* lib, const char* name, F& slot) {
    slot = reinterpret_cast<F>(host_dl_symbol(lib, name));
    return slot != nullptr;
}

}  // namespace zvk

// One table member per function, of the function's own type, and its
// look-up: ZVK_LIB_FUNCTION in a struct's member list, ZVK_LIB_LOOK_UP in
// a fill with `lib`, `t` and `ok` in scope.
#define ZVK_LIB_FUNCTION(f) decltype(&::f) f;
#define ZVK_LIB_LOOK_UP(f) ok = ::zvk::lib_table_entry(lib, #f, t.f) && ok;
