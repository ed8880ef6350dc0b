// The client library's table of M error names and their numbers.
#pragma once

#include <cstdint>

namespace m::client_api {

// The number of an M error text by the first table name it begins with;
// 10035 when none matches or the text is null.
int32_t error_number_of(const char* text);

}  // namespace m::client_api
