// Client-library results as the command object's HRESULTs, with the error
// information its callers read.
#pragma once
#include <cstdint>
#include <string_view>

#include "client/command/command_ids.h"

namespace zvk::command {

// The HRESULT of a non-zero client-library result whose error text came
// back: an M error (a result above 10048) becomes 0x80040400 + class * 256
// + code, read from the text's fourth and fifth colon-separated pieces
// (0 when they are missing); anything else 0x80040300 + (result - 10000).
HRESULT library_error_hresult(int32_t result, std::string_view error_text);

// Sets the thread's error information (source "ZVK", the text, the
// object's class) and returns code.
HRESULT raise_error(HRESULT code, std::string_view description);

// library_error_hresult with the error information set; S_OK for 0.
HRESULT report_error(int32_t result, std::string_view error_text);

}  // namespace zvk::command
