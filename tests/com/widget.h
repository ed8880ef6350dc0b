// The test class of the object layer's tests: one automation class that
// takes and returns every value type, by value and by reference, arrays,
// objects, errors in both forms, an enumerator, and loads from a file.
// It is built into an in-process server library and a local server
// program.
#pragma once
#include <atomic>

#include "platform/com/dispatch_table.h"
#include "platform/com/error_info.h"

namespace widget {

using namespace zvk::com;

inline constexpr Guid kClsid = guid("{6A1C0B32-7E55-4C1A-9F0D-3B8E2D4C5A01}");
inline constexpr Guid kIid = guid("{6A1C0B33-7E55-4C1A-9F0D-3B8E2D4C5A01}");
inline constexpr char kProgId[] = "ZvkTest.Widget.1";
inline constexpr char kVersionIndependent[] = "ZvkTest.Widget";

// A second class whose type information names an interface above the
// client libraries' type library and which has the SparseAware property:
// callers pass it local arrays as sparse-array strings while that is true.
inline constexpr Guid kSparseClsid = guid("{6A1C0B34-7E55-4C1A-9F0D-3B8E2D4C5A01}");
inline constexpr Guid kSparseIid = guid("{395EB4FF-7E55-4C1A-9F0D-3B8E2D4C5A01}");
inline constexpr char kSparseProgId[] = "ZvkTest.Sparse.1";

// A class of the local server program alone whose names are its own
// (SharedNames) and which then breaks that promise on purpose, as a
// server whose names change would: Where (a name the widget has too, at
// another DISPID: 22) gives "shifting", Go (DISPID 20 at first) gives
// "went", and Move(n) gives Go the DISPID n, or no name at all for 0.
inline constexpr Guid kShiftingClsid = guid("{6A1C0B35-7E55-4C1A-9F0D-3B8E2D4C5A01}");
inline constexpr Guid kShiftingIid = guid("{6A1C0B36-7E55-4C1A-9F0D-3B8E2D4C5A01}");

// Objects alive (the member Objects tells) and server locks in this module.
extern std::atomic<int> g_objects;
extern std::atomic<int> g_locks;
// "inproc" or "local": what Where answers.
extern const char* g_where;

Ref<ClassFactory> make_factory();
Ref<ClassFactory> make_sparse_factory();

}  // namespace widget
