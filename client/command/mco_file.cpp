// Reading and writing connection files.
#include "client/command/mco_file.h"

#include <filesystem>
#include <fstream>
#include <vector>

#include "client/command/command_ids.h"
#include "platform/ini.h"
#include "platform/settings.h"

namespace zvk::command {

namespace {

constexpr char kSection[] = "M.Command";
constexpr size_t kMaxValue = 255;

bool readable(const std::filesystem::path& p) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(p, ec)) return false;
    std::ifstream f(p);
    return f.good();
}

// The file to read: the name as given, or with ".mco" added when it has no
// extension (the name a save of it wrote), then the same names in the
// settings folder (where the host keeps its profile files); empty when none
// can be read.  The name's letters are used as they are.
std::string find_file(std::string_view filename) {
    if (filename.empty()) return {};
    std::vector<std::filesystem::path> names{std::filesystem::path(filename)};
    if (const std::string saved = mco_save_name(filename); saved != filename) names.emplace_back(saved);
    std::error_code ec;
    for (const std::filesystem::path& named : names)
        if (readable(named)) return std::filesystem::absolute(named, ec).string();
    for (const std::filesystem::path& named : names) {
        if (!named.is_relative()) continue;
        std::filesystem::path there = std::filesystem::path(settings_root()) / named;
        if (readable(there)) return there.string();
    }
    return {};
}

// A decimal integer at the start of text (a sign, then digits; reading
// stops at the first other character), kept to 16 bits.
int16_t number_of(const std::string& text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        v = v * 10 + (text[i] - '0');
        if (v > 0xFFFFFFFFll) v = 0xFFFFFFFFll;
    }
    if (negative) v = -v;
    return int16_t(uint16_t(uint64_t(v) & 0xFFFF));
}

}  // namespace

std::string mco_save_name(std::string_view filename) {
    std::string name(filename);
    if (name.empty() || std::filesystem::path(name).has_extension()) return name;
    return name + ".mco";
}

HRESULT mco_save(const CommandState& s, std::string_view filename) {
    std::error_code ec;
    std::string path = std::filesystem::absolute(std::filesystem::path(mco_save_name(filename)), ec).string();
    const CommandProps& p = s.props;
    auto text = [&](const char* key, const std::string& v) {
        // An empty text removes its key.
        if (v.empty())
            ini_delete_key(path, kSection, key);
        else
            ini_write(path, kSection, key, v.substr(0, kMaxValue));
    };
    auto number = [&](const char* key, int v) { ini_write(path, kSection, key, std::to_string(v)); };
    text("SERVER", p.server);
    text("UCI", p.uci);
    text("VOL", p.volgrp);
    ini_delete_key(path, kSection, "PASSWORD");
    text("USERNAME", p.username);
    text("TYPE", p.type);
    text("VERSION", kVersion);
    text("PARAMS", p.params);
    number("PORT", p.port);
    number("TIMEOUT", p.timeout);
    number("LOCALTIMEOUT", p.local_timeout);
    number("BUFFERLEN", p.bufferlen);
    number("PARTSIZE", p.partsize);
    number("DOMODE", p.do_mode);
    number("ARRAYMODE", p.array_mode);
    number("ISUNICODE", p.is_unicode);
    number("EXPLICITCALLTYPE", p.explicit_call_type ? 1 : 0);
    return com::S_OK;
}

HRESULT mco_load(CommandState& s, std::string_view filename, bool* do_mode_given) {
    std::string path = find_file(filename);
    if (path.empty()) return kErrNoFile;
    auto get = [&](const char* key) {
        std::string v;
        if (!ini_read(path, kSection, key, &v)) v.clear();
        if (v.size() > kMaxValue) v.resize(kMaxValue);
        return v;
    };
    std::string server = get("SERVER"), uci = get("UCI"), vol = get("VOL"), password = get("PASSWORD"),
                username = get("USERNAME"), type = get("TYPE"), params = get("PARAMS"),
                version = get("VERSION"), port = get("PORT"), timeout = get("TIMEOUT"),
                local_timeout = get("LOCALTIMEOUT"), partsize = get("PARTSIZE"), bufferlen = get("BUFFERLEN"),
                do_mode = get("DOMODE"), array_mode = get("ARRAYMODE"), is_unicode = get("ISUNICODE"),
                explicit_call = get("EXPLICITCALLTYPE");
    if (type.empty()) type = "TCPIP";
    if (type == "LOCAL") return kErrLocalInFile;
    if (server.empty()) return kErrNoServerInFile;
    CommandProps& p = s.props;
    p.server = server;
    if (!uci.empty()) p.uci = uci;
    if (!vol.empty()) p.volgrp = vol;
    if (!password.empty()) p.password = password;
    if (!username.empty()) p.username = username;
    p.type = type;
    if (!params.empty()) p.params = params;
    s.file_version = version.empty() ? std::string(kVersion) : version;
    // A port is unsigned: 65535 (or the -1 an older file has for it) is
    // 65535.
    if (!port.empty()) p.port = uint16_t(number_of(port));
    if (!timeout.empty()) p.timeout = number_of(timeout);
    p.local_timeout = local_timeout.empty() ? int16_t(30) : number_of(local_timeout);
    if (!partsize.empty()) p.partsize = number_of(partsize);
    if (!bufferlen.empty()) p.bufferlen = std::max<int16_t>(0, number_of(bufferlen));
    if (!do_mode.empty()) p.do_mode = number_of(do_mode);
    if (!array_mode.empty()) p.array_mode = number_of(array_mode);
    if (!is_unicode.empty()) p.is_unicode = number_of(is_unicode);
    if (!explicit_call.empty()) p.explicit_call_type = number_of(explicit_call) ? 1 : 0;
    if (do_mode_given) *do_mode_given = !do_mode.empty();
    return com::S_OK;
}

}  // namespace zvk::command
