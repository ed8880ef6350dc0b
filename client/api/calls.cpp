// Running M code on the server: execute a command line and collect its
// output, call a routine with arguments, set the partition size, and get,
// set and kill local variables.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "client/api/connection.h"
#include "client/api/decorated.h"
#include "client/api/errors.h"
#include "client/api/include/zvkapi.h"
#include "client/api/request.h"
#include "client/api/wire.h"

namespace m::client_api {
namespace {

// The marker travels to the server as the second field of the "X" request, and collect_output
// looks for the same text in what comes back.
constexpr std::string_view kOutputEnd = "<XEND>";
// This must stay below the connection's receive buffer size. A larger read bypasses that buffer,
// and give_back could then not rewind over the bytes read past the reply.
constexpr size_t kOutputRead = 1024;

// The bytes after the output's end marker, then the connection.
class AfterMarker {
  public:
    AfterMarker(int32_t connection, std::string pending)
        : connection_(connection), pending_(std::move(pending)) {}

    // Pending bytes are used up before the connection is read. With 3 bytes pending and 4 wanted,
    // 3 are copied and 1 is received; when pending covers the request, the connection is not
    // touched.
    int32_t take(char* out, size_t n) {
        const size_t from_pending = n < pending_.size() - used_ ? n : pending_.size() - used_;
        std::memcpy(out, pending_.data() + used_, from_pending);
        used_ += from_pending;
        return receive_exact(connection_, out + from_pending, n - from_pending);
    }

    int32_t skip(uint64_t n) {
        const uint64_t left = pending_.size() - used_;
        const uint64_t from_pending = n < left ? n : left;
        used_ += size_t(from_pending);
        return skip_exact(connection_, n - from_pending);
    }

    // Bytes taken from the connection with the marker but not read: more
    // than the reply held (the next reply's, when a late reply is passed
    // over).
    size_t surplus() const { return pending_.size() - used_; }

    int32_t length_word(uint32_t* length) {
        unsigned char w[4];
        if (int32_t rc = take(reinterpret_cast<char*>(w), 4)) return rc;
        *length = uint32_t(w[0]) << 24 | uint32_t(w[1]) << 16 | uint32_t(w[2]) << 8 | w[3];
        return 0;
    }

  private:
    int32_t connection_;
    std::string pending_;
    // Bytes of pending_ already handed out. It never passes pending_.size(), which keeps the
    // unsigned subtractions above from wrapping.
    size_t used_ = 0;
};

// Reads the output stream up to the end marker; what came after the
// marker is handed back in *after.
int32_t collect_output(int32_t connection, OutputSink& sink, std::string* after) {
    std::string window;
    char chunk[kOutputRead];
    for (;;) {
        size_t got = 0;
        // A time-out or a closed connection ends the search, and the caller still gets the output
        // that came before it.
        if (int32_t rc = receive_some(connection, chunk, sizeof chunk, &got)) {
            // No marker is coming: what was held back was output.
            sink.put(window.data(), window.size());
            return rc;
        }
        window.append(chunk, got);
        // The search runs over the held-back tail and the new bytes together. If "ab<XE" comes
        // first and "ND>" next, the first round puts nothing out, and the second finds the marker
        // at 2 and puts out "ab".
        const size_t at = window.find(kOutputEnd);
        if (at != std::string::npos) {
            sink.put(window.data(), at);
            *after = window.substr(at + kOutputEnd.size());
            return 0;
        }
        // The last five bytes may be the start of a marker split across reads.
        const size_t keep = window.size() < kOutputEnd.size() - 1 ? window.size() : kOutputEnd.size() - 1;
        sink.put(window.data(), window.size() - keep);
        // Only the held-back tail stays, so the window never grows past five bytes plus one read,
        // however long the output is.
        window.erase(0, window.size() - keep);
    }
}

}  // namespace

// Two results are kept apart: the return value tells whether the reply could be read, and
// *server_error carries the error the server reported. When the return value is not 0,
// *server_error is 0.
int32_t read_output_reply(int32_t connection, OutputSink& sink, int32_t* server_error) {
    *server_error = 0;
    std::string after;
    if (int32_t rc = collect_output(connection, sink, &after)) return rc;

    // The reply after the marker is read at fixed places: a type field of
    // one byte, then a count field of one digit.
    AfterMarker reply(connection, std::move(after));
    uint32_t length = 0;
    char type = 0;
    if (int32_t rc = reply.length_word(&length)) return rc;
    if ((length & 0xFFFFu) != 1) return ZVK_E_REPLY;
    if (int32_t rc = reply.take(&type, 1)) return rc;
    if (type == 'O') {
        // The count field is read too (its value is not looked at), so that
        // the reply is taken to its end and the connection stays in step.
        if (int32_t rc = reply.length_word(&length)) return rc;
        // The limit keeps a malformed length from making the skip wait for bytes that will never
        // come.
        if (length > kIntegerCapacity) return ZVK_E_REPLY;
        if (int32_t rc = reply.skip(length)) return rc;
        // A read may have run on into the next reply. Those bytes go back to the connection's
        // buffer, or the next reader would start in the middle of a reply.
        give_back(connection, reply.surplus());
        return 0;
    }
    if (type != 'E') return ZVK_E_REPLY;
    char digit = 0;
    if (int32_t rc = reply.length_word(&length)) return rc;
    if (length != 1) return ZVK_E_REPLY;
    if (int32_t rc = reply.take(&digit, 1)) return rc;
    if (digit != '1') return ZVK_E_REPLY;
    if (int32_t rc = reply.length_word(&length)) return rc;
    if (length < 1) return ZVK_E_REPLY;
    // At most 1024 bytes of the error text are kept, but all of it must be taken off the
    // connection: of 1500 bytes, 1024 are read here and 476 skipped below.
    std::string text(length < 1024 ? length : 1024, '\0');
    if (int32_t rc = reply.take(text.data(), text.size())) return rc;
    if (int32_t rc = reply.skip(length - text.size())) return rc;
    give_back(connection, reply.surplus());
    // The error text takes the output's place.
    sink.stored = 0;
    sink.put(text.data(), text.size());
    *server_error = error_number_of(text.c_str());
    return 0;
}

namespace {

int32_t xecute(int32_t connection, const char* command, char* output, int32_t* capacity_length) {
    if (!command || !*command) return ZVK_E_ARGUMENT;
    if (int32_t rc = check_connection(connection)) return rc;
    const int32_t capacity = capacity_length ? *capacity_length : 0;
    // One byte of the caller's buffer is set aside for the terminator, so a capacity of 128 holds
    // 127 bytes of output. Without a buffer or a positive capacity the sink gets a null pointer
    // and no room.
    OutputSink sink{output && capacity > 0 ? output : nullptr,
                    output && capacity > 0 ? size_t(capacity - 1) : 0};
    // Each exit once the request has begun goes through here, so the output is closed, its length
    // reported and the connection finished on failure as well. The argument checks above return
    // without touching *capacity_length.
    auto done = [&](int32_t rc) {
        sink.close();
        if (capacity_length) *capacity_length = int32_t(sink.stored);
        return finish(connection, rc);
    };
    // The form is recorded before the send: if the wait times out before a byte has come, the late
    // reply must later be passed over by its end marker, not as plain fields.
    begin_request(connection, ReplyForm::output);
    if (int32_t rc = send_all(connection, request_of("X", {command, std::string(kOutputEnd)})))
        return done(rc);
    if (int32_t rc = await_reply(connection)) return done(rc);
    int32_t server_error = 0;
    if (int32_t rc = read_output_reply(connection, sink, &server_error)) return done(rc);
    return done(server_error);
}

// Splits a comma-separated argument text: no quoting, so a null text is no
// argument and an empty text one empty argument.
std::vector<std::string> split_arguments(const char* arguments) {
    std::vector<std::string> pieces;
    if (!arguments) return pieces;
    std::string_view rest(arguments);
    for (;;) {
        // Each comma ends a piece, even an empty one: "a,,b" gives "a", "" and "b", and "1," gives
        // "1" and "".
        const size_t comma = rest.find(',');
        pieces.emplace_back(rest.substr(0, comma));
        if (comma == std::string_view::npos) return pieces;
        rest.remove_prefix(comma + 1);
    }
}

int32_t call_with_text(int32_t connection, const char* routine, const char* arguments, char* result,
                       int32_t capacity) {
    if (!routine || !*routine) return ZVK_E_ARGUMENT;
    if (int32_t rc = check_connection(connection)) return rc;
    const std::vector<std::string> pieces = split_arguments(arguments);
    std::string request;
    append_text(request, "D");
    // Every argument is sent as two fields, its type and its value, and the routine name adds one:
    // two arguments are announced as 5.
    append_integer(request, int64_t(2 * pieces.size() + 1));
    append_text(request, routine);
    for (const std::string& piece : pieces) {
        // Text arguments all go out as type 0, not the type 1 that call_with_block treats as
        // by-reference, so nothing is written back to them.
        append_text(request, "0");
        append_text(request, piece);
    }
    ReplyHeader header;
    if (int32_t rc = exchange(connection, request, &header)) return finish(connection, rc);
    int32_t stored = 0;
    if (header.type == 'E' && header.count == 1) {
        std::string text;
        if (int32_t rc = read_string(connection, &text, 1024)) return finish(connection, rc);
        if (result && capacity >= 0) {
            // Here capacity does not include the terminator: the caller's buffer must have room
            // for capacity + 1 bytes. This differs from xecute, whose capacity includes it.
            const size_t n = text.size() < size_t(capacity) ? text.size() : size_t(capacity);
            std::memcpy(result, text.data(), n);
            result[n] = 0;
        }
        return finish(connection, error_number_of(text.c_str()));
    }
    if (header.type != 'R') return finish(connection, ZVK_E_REPLY);
    if (header.count == 1) return finish(connection, read_text(connection, result, capacity, &stored));
    return finish(connection, 0);
}

int32_t call_with_block(int32_t connection, const char* routine, zvk_do2_block* block, char* result,
                        int32_t* capacity_length) {
    if (!routine || !*routine) return ZVK_E_ARGUMENT;
    // The caller fills in size, and a block of any other layout is turned away before its pointers
    // are used. All checks of the block come before the request is built, so a refused block sends
    // nothing.
    if (!block || block->size != int32_t(sizeof(zvk_do2_block)) || block->count < 0 || block->count > 9999)
        return ZVK_E_ARGUMENT_BLOCK;
    const int32_t n = block->count;
    // With a count of 0 the arrays are never read and may be null.
    if (n > 0 && (!block->types || !block->lengths || !block->capacities || !block->data))
        return ZVK_E_ARGUMENT_BLOCK;
    // A null data pointer is allowed for an argument of length 0.
    for (int32_t i = 0; i < n; ++i)
        if (block->lengths[i] < 0 || (block->lengths[i] > 0 && !block->data[i])) return ZVK_E_ARGUMENT_BLOCK;
    if (int32_t rc = check_connection(connection)) return rc;

    std::string request;
    append_text(request, "D");
    append_integer(request, 2 * int64_t(n) + 1);
    append_text(request, routine);
    for (int32_t i = 0; i < n; ++i) {
        append_integer(request, block->types[i]);
        append_field(request, block->data[i], size_t(block->lengths[i]));
    }
    ReplyHeader header;
    if (int32_t rc = exchange(connection, request, &header)) return finish(connection, rc);
    const int32_t capacity = capacity_length ? *capacity_length : 0;
    int32_t stored = 0;
    if (header.type == 'E' && header.count == 1) {
        std::string text;
        if (int32_t rc = read_string(connection, &text, 1024)) return finish(connection, rc);
        if (result && capacity >= 0) {
            stored = int32_t(text.size() < size_t(capacity) ? text.size() : size_t(capacity));
            std::memcpy(result, text.data(), size_t(stored));
            result[stored] = 0;
            if (capacity_length) *capacity_length = stored;
        }
        return finish(connection, error_number_of(text.c_str()));
    }
    if (header.type != 'R') return finish(connection, ZVK_E_REPLY);
    // A routine without a result leaves both the result buffer and *capacity_length as they were.
    if (header.count == 0) return finish(connection, 0);
    if (int32_t rc = read_text(connection, result, capacity, &stored)) return finish(connection, rc);
    if (capacity_length) *capacity_length = stored;
    // Each further field is the result of the next by-reference argument.
    int32_t argument = 0;
    // Field 0 was the result read above. With types 0, 1, 0, 1 and a count of 3, field 1 goes to
    // argument 1 and field 2 to argument 3; fields beyond the last by-reference argument are not
    // read here.
    for (int32_t field = 1; field < header.count; ++field) {
        while (argument < n && block->types[argument] != 1) ++argument;
        if (argument == n) break;
        int32_t kept = 0;
        const int32_t room = block->capacities[argument];
        if (int32_t rc = read_text(connection, block->data[argument], room, &kept))
            return finish(connection, rc);
        // The entry changes meaning from room available to length received, so a caller must set
        // the capacities again before using the block for another call. If a later field fails,
        // the arguments before it have already been updated.
        if (block->data[argument]) block->capacities[argument] = kept;
        ++argument;
    }
    return finish(connection, 0);
}

// Only the length is checked, 1 to 8 bytes; the characters are left to the server.
bool local_name_ok(const char* name) { return name && *name && std::strlen(name) <= 8; }

}  // namespace
}  // namespace m::client_api

using namespace m::client_api;

extern "C" {

int32_t ZVK_XECUTE2(int32_t connection, const char* command, char* output, int32_t* capacity_length) {
    return xecute(connection, command, output, capacity_length);
}

int32_t ZVK_XECUTE(int32_t connection, const char* command, char* output, int32_t capacity) {
    // The length is written back into this function's own copy of capacity, so the caller learns
    // it only from the text. ZVK_XECUTE2 is the call that reports it.
    return xecute(connection, command, output, &capacity);
}

int32_t ZVK_DO(int32_t connection, const char* routine, const char* arguments, char* result,
               int32_t capacity) {
    return call_with_text(connection, routine, arguments, result, capacity);
}

int32_t ZVK_DO2(int32_t connection, const char* routine, const char* arguments, char* result,
                int32_t capacity) {
    return call_with_text(connection, routine, arguments, result, capacity);
}

int32_t _zvk_do2(int32_t connection, const char* routine, zvk_do2_block* block, char* result,
                 int32_t* capacity_length) {
    return call_with_block(connection, routine, block, result, capacity_length);
}

int32_t ZVK_PARTSIZE(int32_t connection, int32_t kilobytes) {
    if (kilobytes < 20 || kilobytes > 16384) return ZVK_E_PARTITION;
    char command[128];
    // The doubled percent signs come out single: for 512 the command begins "N %K S %K=512 D
    // INT^%PARTSIZ". The closing W writes the number that is compared below.
    std::snprintf(command, sizeof command, "N %%K S %%K=%d D INT^%%PARTSIZ K %%K W $V(108,$J,4)/1024",
                  int(kilobytes));
    char output[128];
    const int32_t rc = ZVK_XECUTE(connection, command, output, sizeof output);
    if (rc) return rc;
    // A command that ran without error is not enough: the size written back must equal the one
    // asked for, or the change is reported as unconfirmed.
    return decimal_value(output, std::strlen(output)) == kilobytes ? 0 : ZVK_E_PARTITION_UNCONFIRMED;
}

int32_t ZVK_LOCAL_GET(int32_t connection, const char* name, char* buffer, int32_t capacity) {
    if (!local_name_ok(name)) return ZVK_E_NAME;
    // The buffer is required even though the reply may be an error, because the error text is read
    // into it and the error number is then worked out from there.
    if (!buffer) return ZVK_E_ARGUMENT;
    if (int32_t rc = check_connection(connection)) return rc;
    ReplyHeader header;
    if (int32_t rc = exchange(connection, request_of("2", {name}), &header)) return finish(connection, rc);
    int32_t stored = 0;
    if (header.type == 'E' && header.count == 1) {
        // The error text is left in the caller's buffer.
        if (int32_t rc = read_text(connection, buffer, capacity, &stored)) return finish(connection, rc);
        return finish(connection, error_number_of(buffer));
    }
    if (header.type != 'R') return finish(connection, ZVK_E_REPLY);
    // A reply without a field leaves the caller's buffer unchanged, so old contents are not a
    // value.
    if (header.count == 0) return finish(connection, 0);
    return finish(connection, read_text(connection, buffer, capacity, &stored));
}

// Shared by set and kill, whose replies carry nothing to hand back: 'R' means done, and an 'E'
// with one field is turned into its error number.
static int32_t local_request(int32_t connection, const char* name, const std::string& request) {
    if (!local_name_ok(name)) return ZVK_E_NAME;
    if (int32_t rc = check_connection(connection)) return rc;
    ReplyHeader header;
    if (int32_t rc = exchange(connection, request, &header)) return finish(connection, rc);
    if (header.type == 'E' && header.count == 1) return finish(connection, error_reply(connection));
    return finish(connection, header.type == 'R' ? 0 : ZVK_E_REPLY);
}

int32_t ZVK_LOCAL_SET(int32_t connection, const char* name, const char* value) {
    // The name must be checked before request_of uses it. The same check in local_request comes
    // too late for that, since the request is built before the call is entered.
    if (!local_name_ok(name)) return ZVK_E_NAME;
    // A null value is sent as an empty one, so it sets the variable to the empty string and does
    // not kill it.
    return local_request(connection, name, request_of("1", {name, value ? value : ""}));
}

int32_t ZVK_LOCAL_KILL(int32_t connection, const char* name) {
    if (!local_name_ok(name)) return ZVK_E_NAME;
    return local_request(connection, name, request_of("8", {name}));
}

}  // extern "C"

// ZVK_DO2 is absent from this list because _zvk_do2 above is a function of its own, taking an
// argument block instead of a text.
ZVK_DECORATED(ZVK_XECUTE2, _zvk_xecute2);
ZVK_DECORATED(ZVK_XECUTE, _zvk_xecute);
ZVK_DECORATED(ZVK_DO, _zvk_do);
ZVK_DECORATED(ZVK_PARTSIZE, _zvk_partsize);
ZVK_DECORATED(ZVK_LOCAL_GET, _zvk_local_get);
ZVK_DECORATED(ZVK_LOCAL_SET, _zvk_local_set);
ZVK_DECORATED(ZVK_LOCAL_KILL, _zvk_local_kill);
