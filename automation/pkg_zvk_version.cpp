// GetVersionInfo: the version information of this program's own file.  Other
// files carry none.  Values are found by path: "\" the fixed version record,
// "\VarFileInfo\Translation" the language and code page, and
// "\StringFileInfo\040904E4\<name>" the strings (names without regard to case).
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "automation/pkg_zvk_internal.h"
#include "platform/host_codepage.h"

namespace zvk {
namespace {

constexpr const char* kStringTable = "\\StringFileInfo\\040904E4\\";
constexpr uint16_t kLanguage = 0x0409, kCodePage = 0x04E4;
constexpr uint16_t kVersion[4] = {2, 0, 0, 0};

struct VersionString {
    const char* name;
    const char* value;
};
constexpr VersionString kStrings[] = {
    {"CompanyName", "Brendlewick"}, {"FileDescription", "Zorvantis M system"},
    {"FileVersion", "2.0.0a"},      {"InternalName", "zvkgui"},
    {"OriginalFilename", "zvkgui"}, {"ProductName", "Zorvantis"},
    {"ProductVersion", "2.0.0a"},
};

bool is_this_program(const char* file) {
    char mine[PATH_MAX], theirs[PATH_MAX];
    if (!realpath("/proc/self/exe", mine) || !realpath(file, theirs)) return false;
    return std::strcmp(mine, theirs) == 0;
}

void put32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// The value at path: its bytes (a string with its NUL); false when none.
bool query(std::string_view path, std::string* out) {
    if (path == "\\") {
        // The fixed version record: signature, record version, file and
        // product versions (two 32-bit halves each), flag mask and flags,
        // system, file type (an application), subtype, date.
        unsigned char rec[52] = {};
        uint32_t ms = uint32_t(kVersion[0]) << 16 | kVersion[1],
                 ls = uint32_t(kVersion[2]) << 16 | kVersion[3];
        uint32_t fields[13] = {0xFEEF04BDu, 0x00010000u, ms, ls, ms, ls, 0x3Fu, 0, 0, 1, 0, 0, 0};
        for (int i = 0; i < 13; ++i) put32(rec + 4 * i, fields[i]);
        out->assign(reinterpret_cast<const char*>(rec), sizeof rec);
        return true;
    }
    if (host_equal_any_case(path, "\\VarFileInfo\\Translation")) {
        unsigned char t[4] = {uint8_t(kLanguage), uint8_t(kLanguage >> 8), uint8_t(kCodePage),
                              uint8_t(kCodePage >> 8)};
        out->assign(reinterpret_cast<const char*>(t), sizeof t);
        return true;
    }
    std::string_view prefix = kStringTable;
    if (path.size() <= prefix.size() || !host_equal_any_case(path.substr(0, prefix.size()), prefix))
        return false;
    std::string_view name = path.substr(prefix.size());
    for (const VersionString& s : kStrings) {
        if (host_equal_any_case(name, s.name)) {
            out->assign(s.value, std::strlen(s.value) + 1);
            return true;
        }
    }
    return false;
}

}  // namespace

int32_t zvk_getversioninfo(const char* file, const char* path, unsigned char* value) {
    value[0] = value[1] = 0;
    if (!is_this_program(file)) return 0;
    std::string v;
    if (!query(path, &v) || v.size() > 256) return 0;
    if (v.empty()) return -1;
    size_t len = v.size();
    if (std::strlen(path) > 1 && path[1] == 'S') --len;  // a string drops its NUL
    value[0] = uint8_t(len);
    value[1] = uint8_t(len >> 8);
    std::memcpy(value + 2, v.data(), len);
    return 1;
}

}  // namespace zvk
