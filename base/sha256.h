// SHA-256 digests: the password store of the client server keeps salted
// digests of passwords, never the passwords.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zvk {

// The 32-byte digest of the bytes.
std::array<uint8_t, 32> sha256(std::string_view bytes);
// The digest as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

}  // namespace zvk
