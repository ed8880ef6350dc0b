// Client-library results as HRESULTs.
#include "client/command/report_error.h"

#include <string>

#include "platform/com/error_info.h"

namespace zvk::command {

namespace {

// The decimal number at the start of piece n (1-based) of text split at
// ':'; 0 when the piece is missing or starts with no digit.
uint32_t colon_piece_number(std::string_view text, int n) {
    size_t start = 0;
    for (int i = 1; i < n; ++i) {
        size_t c = text.find(':', start);
        if (c == std::string_view::npos) return 0;
        start = c + 1;
    }
    uint32_t v = 0;
    for (size_t i = start; i < text.size() && text[i] >= '0' && text[i] <= '9' && v < 100000; ++i)
        v = v * 10 + uint32_t(text[i] - '0');
    return v;
}

}  // namespace

HRESULT library_error_hresult(int32_t result, std::string_view error_text) {
    if (result > 10048) {
        // Class and code lie between the third and fourth, and the fourth
        // and fifth colons; without a fifth colon the code is not there.
        size_t colons = 0;
        for (char c : error_text) colons += c == ':';
        uint32_t error_class = colons >= 4 ? colon_piece_number(error_text, 4) : 0;
        uint32_t code = colons >= 5 ? colon_piece_number(error_text, 5) : 0;
        return m_error_result(error_class & 0xFF, code & 0xFF);
    }
    return library_result(result);
}

HRESULT raise_error(HRESULT code, std::string_view description) {
    com::ErrorFields f;
    f.guid = kCommandClsid;
    f.source = kErrorSource;
    f.description = std::string(description);
    return com::error_info_raise(code, f);
}

HRESULT report_error(int32_t result, std::string_view error_text) {
    if (result == 0) return com::S_OK;
    return raise_error(library_error_hresult(result, error_text), error_text);
}

}  // namespace zvk::command
