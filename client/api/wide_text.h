// Texts of the Unicode client library: UTF-16 units to the bytes of the
// server's character set (the ANSI code page, CP1252) and back.  Every
// byte has a unit and comes back as the same byte; a unit the code page
// lacks becomes "?".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace m::client_api {

char16_t unit_of_byte(uint8_t byte);
uint8_t byte_of_unit(char16_t unit);

// A zero-terminated text of units as bytes; a null text stays null (the
// flag), so the ANSI entry sees what the caller gave.
struct NarrowText {
    std::string bytes;
    bool null = true;
    const char* c_str() const { return null ? nullptr : bytes.c_str(); }
};
NarrowText narrow(const char16_t* units);
std::string narrow(std::u16string_view units);

// Writes n bytes as n units to out.
void widen_into(const char* bytes, size_t n, char16_t* out);

}  // namespace m::client_api
