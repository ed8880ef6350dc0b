// The frame every request of the library shares: drain, send, read the
// reply header; and the drain after the reply.
#pragma once

#include <cstdint>
#include <string>

#include "client/api/wire.h"

namespace m::client_api {

// Puts the connection in step, sends the request and reads the reply's
// header.  The connection must have been checked.
int32_t exchange(int32_t connection, const std::string& request, ReplyHeader* header);

// Reads an 'E' reply's text and gives its error number.
int32_t error_reply(int32_t connection);

// Drops what is left of the reply in the read buffer and passes rc on
// (the drain before the next request takes what is still on its way).
int32_t finish(int32_t connection, int32_t rc);

// A request of a command and text fields.
std::string request_of(const char* command, std::initializer_list<std::string> fields);

}  // namespace m::client_api
