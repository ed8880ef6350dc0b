// The frame every request of the library shares: start (putting the
// connection in step), send, pass over late replies, read the reply
// header; and the end of the frame after the reply.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "client/api/wire.h"

namespace m::client_api {

// Puts the connection in step, sends the request and reads the reply's
// header.  The connection must have been checked.
int32_t exchange(int32_t connection, const std::string& request, ReplyHeader* header);

// After a request was sent, passes over the late replies of earlier
// requests that timed out, so that the next byte read is the request's own
// reply's.
int32_t await_reply(int32_t connection);

// Keeps an Xecute's output up to the caller's capacity less one; the rest
// is dropped (a null buffer keeps nothing).
struct OutputSink {
    char* buffer;
    size_t room;
    size_t stored = 0;

    void put(const char* bytes, size_t n) {
        const size_t k = n < room - stored ? n : room - stored;
        if (k) std::memcpy(buffer + stored, bytes, k);
        stored += k;
    }
    void close() {
        if (buffer) buffer[stored] = 0;
    }
};

// Reads an Xecute's reply after its request: the output up to the end
// marker into sink (may hold nothing), then the fields behind it.  Answers
// 0 or the failure of the read; *server_error gets the error number of an
// error reply (0 for none), whose text then stands in the sink.
int32_t read_output_reply(int32_t connection, OutputSink& sink, int32_t* server_error);

// Reads and drops one whole reply of the fields form.
int32_t skip_fields_reply(int32_t connection);

// Reads an 'E' reply's text and gives its error number.
int32_t error_reply(int32_t connection);

// Ends the request's frame and passes rc on: what is left of the reply in
// the read buffer is dropped, and the next request drains what may still
// be on its way (see end_request).
int32_t finish(int32_t connection, int32_t rc);

// A request of a command and text fields.
std::string request_of(const char* command, std::initializer_list<std::string> fields);

}  // namespace m::client_api
