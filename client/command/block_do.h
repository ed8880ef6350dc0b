// The array-capable Do over TCP/IP: arguments typed for the server, arrays
// element by element, sparse arrays as raw streams, and the values of
// by-reference arguments read back from the reply.
#pragma once
#include <cstdint>
#include <string_view>

#include "client/command/command_state.h"

namespace zvk::command {

// The type field an argument is sent with, or -1 when it cannot be sent
// (an array of an element type the server does not take).
int32_t block_do_type(const CommandState& s, const com::Variant& arg);

HRESULT block_do(CommandState& s, std::u16string_view routine, com::Variant* const* args, uint32_t count,
                 bool wants_result, com::Variant* result);

}  // namespace zvk::command
