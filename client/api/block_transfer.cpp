// Block transfer: a routine call built field by field in the caller's
// buffer, with runs of empty fields sent compressed to servers that take
// them, and its reply read field by field.  All the state (buffer, fill,
// run counter) is the caller's.
#include <cstring>

#include "client/api/connection.h"
#include "client/api/include/zvkapi.h"
#include "client/api/request.h"
#include "client/api/wire.h"

namespace m::client_api {
namespace {

// Writes the empty fields held back: one as an empty field, more as the
// run mark and their count.
void write_run(BufferedRequest& request, int32_t* run_count) {
    // A null counter means the caller holds no runs back. A counter of -1, which PTDO2FIELD takes
    // as runs switched off, leaves here unchanged too.
    if (!run_count || *run_count <= 0) return;
    // Mark and count take two words, so a single empty field goes out cheaper as its own zero
    // length. A count of 3 goes out as the mark, then 3.
    if (*run_count == 1) {
        request.length_word(0);
    } else {
        request.length_word(kRunMark);
        request.length_word(uint32_t(*run_count));
    }
    *run_count = 0;
}

int32_t start(int32_t connection, const char* routine, char* buffer, int32_t capacity, int32_t* fill,
              int32_t field_count, const char* code) {
    if (!routine || !*routine) return ZVK_E_ARGUMENT;
    if (int32_t rc = check_connection(connection)) return rc;
    // This comes before anything is put in the buffer: it clears what an earlier reply left on the
    // connection and records that this reply has no framing known to the connection layer.
    begin_request(connection, ReplyForm::unframed);
    BufferedRequest request(connection, buffer, capacity, fill);
    request.text(code);
    // The extra one is the routine name, so a field_count of 4 is announced as 5.
    request.integer(int64_t(field_count) + 1);
    request.text(routine);
    return request.status();
}

int32_t send_and_read_header(int32_t connection, char* buffer, int32_t capacity, int32_t* fill,
                             int32_t* reply_type, int32_t* reply_count) {
    if (int32_t rc = check_connection(connection)) return rc;
    BufferedRequest request(connection, buffer, capacity, fill);
    // The caller's buffer may still hold the tail of the request, and the server cannot answer
    // before it has gone out.
    if (int32_t rc = request.flush()) return rc;
    if (int32_t rc = await_reply(connection)) return rc;
    ReplyHeader header;
    if (int32_t rc = read_header(connection, &header)) return rc;
    // Going through unsigned char keeps a type byte above 127 from reaching the caller as a
    // negative number.
    if (reply_type) *reply_type = static_cast<unsigned char>(header.type);
    if (reply_count) *reply_count = header.count;
    return 0;
}

}  // namespace
}  // namespace m::client_api

using namespace m::client_api;

extern "C" {

int32_t PTDO2START(int32_t connection, const char* routine, char* buffer, int32_t capacity, int32_t* fill,
                   int32_t field_count) {
    return start(connection, routine, buffer, capacity, fill, field_count, "D");
}

int32_t PTDO2START2(int32_t connection, const char* routine, char* buffer, int32_t capacity, int32_t* fill,
                    int32_t field_count, int32_t call_kind) {
    const char* code = call_kind == 1 ? "DD" : call_kind == 2 ? "DE" : "D";
    return start(connection, routine, buffer, capacity, fill, field_count, code);
}

int32_t PTDO2FIELD(int32_t connection, char* buffer, int32_t capacity, int32_t* fill, int32_t type,
                   const char* data, int32_t length, int32_t* run_count) {
    if (length < 0 || (length > 0 && !data)) return ZVK_E_ARGUMENT;
    if (int32_t rc = check_connection(connection)) return rc;
    BufferedRequest request(connection, buffer, capacity, fill);
    if (type != -1) request.integer(type);
    // An empty field is only counted here, not written. Field lengths 5, 0, 0, 0, 2 raise the
    // counter to 3, and the last field then sends the mark and 3 ahead of itself.
    if (length == 0 && server_takes_compressed_runs() && run_count && *run_count != -1) {
        // After a failed write the field is not counted, so the counter covers only fields that
        // were accepted.
        if (request.status() == 0) ++*run_count;
        return request.status();
    }
    // Held-back fields stand before this one in the order of the call, so they must be written
    // first. An empty field that may not be held back also comes this way and is sent as an
    // ordinary field.
    write_run(request, run_count);
    request.field(data, size_t(length));
    return request.status();
}

int32_t PTDO2BLOCK(int32_t connection, char* buffer, int32_t capacity, int32_t* fill, int32_t type,
                   const char* data, int32_t length) {
    if (length < 0 || (length > 0 && !data)) return ZVK_E_ARGUMENT;
    if (int32_t rc = check_connection(connection)) return rc;
    BufferedRequest request(connection, buffer, capacity, fill);
    if (type != -1) request.integer(type);
    // There is no run counter among the parameters, so a pending run must be written by
    // PTDO2ENDARRAY beforehand, or these bytes would overtake it.
    request.raw(data, size_t(length));
    return request.status();
}

int32_t PTDO2ENDARRAY(int32_t connection, char* buffer, int32_t capacity, int32_t* fill, int32_t* run_count) {
    if (int32_t rc = check_connection(connection)) return rc;
    BufferedRequest request(connection, buffer, capacity, fill);
    // Empty fields at the end of an array exist only in the counter, and the send calls never see
    // it; without this step they would be missing from the request.
    write_run(request, run_count);
    // This also turns a counter of -1 into 0, so a caller who wants runs kept off must set -1
    // again before the next array.
    if (request.status() == 0 && run_count) *run_count = 0;
    return request.status();
}

int32_t PTDO2SEND(int32_t connection, char* buffer, int32_t capacity, int32_t* fill, int32_t* reply_type,
                  int32_t* reply_count, int32_t) {
    return send_and_read_header(connection, buffer, capacity, fill, reply_type, reply_count);
}

int32_t PTDO2SEND2(int32_t connection, char* buffer, int32_t, int32_t* fill, int32_t* reply_type,
                   int32_t* reply_count, int32_t, char* header, int32_t header_capacity) {
    // The request buffer's own capacity is not passed: the fill counter
    // says how much of it to send.
    if (!header || header_capacity <= 0) return ZVK_E_ARGUMENT;
    // A null or non-positive fill counter gives a capacity of 1, so the request is never set up
    // with a capacity of zero or less.
    const int32_t capacity = fill && *fill > 0 ? *fill : 1;
    return send_and_read_header(connection, buffer, capacity, fill, reply_type, reply_count);
}

int32_t PTDO2FIELDLENGTH(int32_t connection, char* buffer, int32_t capacity, int32_t* length) {
    if (!buffer || capacity < 4) return ZVK_E_ARGUMENT;
    if (int32_t rc = check_connection(connection)) return rc;
    uint32_t word = 0;
    if (int32_t rc = read_length(connection, &word)) return rc;
    // The caller gets the word high byte first, whatever the machine's byte order: 258 is stored
    // as 0, 0, 1, 2. The bytes are in place even when the word is then refused.
    buffer[0] = char(word >> 24);
    buffer[1] = char(word >> 16);
    buffer[2] = char(word >> 8);
    buffer[3] = char(word);
    // A length is a field's size or the run mark; after the mark comes a
    // count.  Neither may have the top bit set otherwise.
    bool& count_next = expecting_run_count(connection);
    // The flag covers just the one word after a mark, so it is copied and cleared before the
    // tests. For a run of 3, the first call returns the mark and sets it, and the second returns 3
    // and leaves it clear.
    const bool was_count = count_next;
    count_next = false;
    if (word == kRunMark && !was_count) {
        count_next = true;
    } else if (word > 0x7FFFFFFFu) {
        return ZVK_E_REPLY;
    }
    if (length) *length = int32_t(word);
    return 0;
}

int32_t PTDO2FIELDDATA(int32_t connection, char* buffer, int32_t capacity, int32_t* length) {
    // On entry *length is the number of bytes to read, as PTDO2FIELDLENGTH gave it; on return it
    // is the number stored, also when the read failed.
    if (!length || *length < 0) return ZVK_E_ARGUMENT;
    if (int32_t rc = check_connection(connection)) return rc;
    if (*length == 0) return 0;
    int32_t stored = 0;
    const int32_t rc = read_data(connection, uint32_t(*length), buffer, capacity, &stored);
    *length = stored;
    return rc;
}

int32_t PTDO2FINISH(int32_t connection) {
    // The drain does not wait for bytes still on their way. It also clears the run-count flag, so
    // the next block's first length is not taken for a count. An unknown handle is passed over and
    // still answers 0.
    drain(connection);
    return 0;
}

}  // extern "C"
