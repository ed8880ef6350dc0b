// The text helpers the export writers share: UTF-8 taken apart into code
// points, as the host layer reads it (a broken byte is U+FFFD, one byte).
#include "controls/report/engine/export_files.h"
#include "platform/host_codepage.h"

namespace zvk::prneng {

char32_t next_code_point(std::string_view s, size_t* at) {
    char32_t cp = 0;
    *at += host_utf8_step(s, *at, &cp);
    return cp;
}

}  // namespace zvk::prneng
