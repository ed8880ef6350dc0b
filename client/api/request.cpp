// The frame every request of the library shares.
#include "client/api/request.h"

#include "client/api/connection.h"
#include "client/api/errors.h"

namespace m::client_api {

int32_t exchange(int32_t connection, const std::string& request, ReplyHeader* header) {
    drain(connection);
    if (int32_t rc = send_all(connection, request)) return rc;
    return read_header(connection, header);
}

int32_t error_reply(int32_t connection) {
    std::string text;
    if (int32_t rc = read_string(connection, &text, 1024)) return rc;
    return error_number_of(text.c_str());
}

int32_t finish(int32_t connection, int32_t rc) {
    drop_buffered(connection);
    return rc;
}

std::string request_of(const char* command, std::initializer_list<std::string> fields) {
    std::string request;
    append_text(request, command);
    append_integer(request, int64_t(fields.size()));
    for (const std::string& field : fields) append_text(request, field);
    return request;
}

}  // namespace m::client_api
