// The debugger's call points in the engine: level tracing and the ZZVK
// controls.
//
// The debugger is not available yet: tracing is off (lvl_trace_on answers
// false, so callers build no trace text) and the controls do nothing.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zvk {

// Whether the job's level trace is on; the texts the trace writes go to
// lvl_trace.
constexpr bool lvl_trace_on() { return false; }
void lvl_trace(const char* text, size_t len);

// ZZVK codes that the command itself does not handle (the diagnostic dumps
// and the debugger's controls): the code, the second operand and the
// operand count.
void debug_zzvk(int32_t code, int32_t arg, int argc);

}  // namespace zvk
