// The frame every request of the library shares.
#include "client/api/request.h"

#include "client/api/connection.h"
#include "client/api/errors.h"
#include "client/api/include/zvkapi.h"

namespace m::client_api {

// Carries one request and its reply over a connection whose state lives behind the handle. A
// request is built as a single string and sent after begin_request, and its header is read only
// once replies still owed to earlier requests have been consumed. The caller then reads the fields
// and ends with finish. A non-zero code stops the sequence at the step that failed.
int32_t exchange(int32_t connection, const std::string& request, ReplyHeader* header) {
    begin_request(connection, ReplyForm::fields);
    if (int32_t rc = send_all(connection, request)) return rc;
    if (int32_t rc = await_reply(connection)) return rc;
    return read_header(connection, header);
}

int32_t skip_fields_reply(int32_t connection) {
    ReplyHeader header;
    if (int32_t rc = read_header(connection, &header)) return rc;
    for (int32_t i = 0; i < header.count; ++i) {
        uint32_t length = 0;
        if (int32_t rc = read_length(connection, &length)) return rc;
        // Lengths with the top bit set are refused, kRunMark among them, so a run mark is not
        // taken for a byte count to skip.
        if (length > 0x7FFFFFFFu) return ZVK_E_REPLY;
        if (int32_t rc = skip_exact(connection, length)) return rc;
    }
    return 0;
}

int32_t await_reply(int32_t connection) {
    ReplyForm form;
    while (next_late_reply(connection, &form)) {
        int32_t rc = 0;
        if (form == ReplyForm::output) {
            OutputSink nowhere{nullptr, 0};
            int32_t server_error = 0;
            rc = read_output_reply(connection, nowhere, &server_error);
        } else {
            rc = skip_fields_reply(connection);
        }
        // Called before rc is tested, so the connection's record learns of a failed read as well
        // as a good one.
        late_reply_passed(connection, rc);
        if (rc) return rc;
    }
    return 0;
}

int32_t error_reply(int32_t connection) {
    std::string text;
    if (int32_t rc = read_string(connection, &text, 1024)) return rc;
    return error_number_of(text.c_str());
}

int32_t finish(int32_t connection, int32_t rc) {
    end_request(connection, rc);
    return rc;
}

std::string request_of(const char* command, std::initializer_list<std::string> fields) {
    std::string request;
    append_text(request, command);
    // The count travels as decimal text: two fields give a count field of length 1 holding "2".
    append_integer(request, int64_t(fields.size()));
    for (const std::string& field : fields) append_text(request, field);
    return request;
}

}  // namespace m::client_api
