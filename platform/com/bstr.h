// Strings of the object layer: 16-bit code units (char16_t, never wchar_t)
// after a 4-byte prefix holding the length in bytes, with a zero code unit
// after the text.  A Bstr points at the first code unit; a null Bstr is the
// empty string.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace zvk::com {

using Bstr = char16_t*;

// The longest string we allocate, in bytes: a length from a peer or a
// caller beyond it fails as out of memory instead of being attempted.
constexpr uint32_t kBstrMaxBytes = 0x7FFFFFF0u;

// New strings; null when the memory cannot be had (or the length is beyond
// the limit).  bstr_alloc_len copies len code units (none when text is
// null: the units are zero); bstr_alloc_byte_len copies bytes and may give
// an odd byte length.
Bstr bstr_alloc(std::u16string_view text);
Bstr bstr_alloc_len(const char16_t* text, uint32_t len);
Bstr bstr_alloc_byte_len(const char* bytes, uint32_t len);
void bstr_free(Bstr s);
// Length in code units (byte length / 2) and in bytes; 0 for null.
uint32_t bstr_len(const char16_t* s);
uint32_t bstr_byte_len(const char16_t* s);
inline std::u16string_view bstr_view(const char16_t* s) { return {s ? s : u"", bstr_len(s)}; }

// UTF-8 and UTF-16 for the layer's own texts (registry names, messages).
// An unpaired surrogate becomes U+FFFD; bad UTF-8 bytes each become U+FFFD.
std::u16string utf8_to_utf16(std::string_view s);
std::string utf16_to_utf8(std::u16string_view s);
Bstr bstr_from_utf8(std::string_view s);

// Case-insensitive equality of names: ASCII letters fold, other units
// compare as they are.
bool names_equal(std::u16string_view a, std::string_view b);

}  // namespace zvk::com
