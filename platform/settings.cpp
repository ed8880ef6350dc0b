// The settings tree on disk.  Folder and file names are the lower-cased key
// and value names with every byte outside [a-z0-9_-] written as %XX, so any
// name maps to one safe file name and names that differ only in case meet.
// A key folder holds ".name" (the key's name as created); a value file
// "v.<encoded>" holds three parts: the type line ("string" or "number"),
// the name line, then the data.  Both files end with a line end after
// the name or the data, which reading drops, so a file written by hand
// with a text editor or echo reads as what it shows.
#include "platform/settings.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace zvk {
namespace {

std::mutex g_mu;
std::string g_root;

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string encode(std::string_view name) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char c0 : name) {
        char c = lower(c0);
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-') {
            out += c;
        } else {
            auto u = static_cast<unsigned char>(c);
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 15];
        }
    }
    return out;
}

bool split_key(std::string_view key, std::vector<std::string_view>& parts) {
    size_t i = 0;
    while (i <= key.size()) {
        size_t j = i;
        while (j < key.size() && key[j] != '/' && key[j] != '\\') ++j;
        std::string_view p = key.substr(i, j - i);
        if (!p.empty()) {
            if (p == "." || p == ".." || p.find('\0') != std::string_view::npos) return false;
            parts.push_back(p);
        }
        i = j + 1;
    }
    return true;
}

std::string root_locked() {
    if (!g_root.empty()) return g_root;
    if (const char* e = std::getenv("ZVK_SETTINGS"); e && *e) return e;
    if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.zvk/settings";
    return "/tmp/zvk-settings-" + std::to_string(getuid());
}

bool make_dir(const std::string& path) {
    if (mkdir(path.c_str(), 0700) == 0) return true;
    struct stat st;
    return errno == EEXIST && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder of a key; with create, makes it and the folders above it.
bool key_dir(std::string_view key, bool create, std::string& dir) {
    std::vector<std::string_view> parts;
    if (!split_key(key, parts)) return false;
    dir = root_locked();
    if (create) {
        // The root's own parents (such as ~/.zvk) are made too.
        for (size_t i = 1; i < dir.size(); ++i)
            if (dir[i] == '/') make_dir(dir.substr(0, i));
        if (!make_dir(dir)) return false;
    }
    for (auto p : parts) {
        dir += '/';
        dir += encode(p);
        struct stat st;
        if (stat(dir.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) return false;
            continue;
        }
        if (!create || !make_dir(dir)) return false;
        std::string nm = dir + "/.name";
        if (FILE* f = std::fopen(nm.c_str(), "wb")) {
            std::fwrite(p.data(), 1, p.size(), f);
            std::fputc('\n', f);
            std::fclose(f);
        }
    }
    struct stat st;
    return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder of a key as a path, without looking at the disk.
bool key_path(std::string_view key, std::string& dir) {
    std::vector<std::string_view> parts;
    if (!split_key(key, parts)) return false;
    dir = root_locked();
    for (auto p : parts) {
        dir += '/';
        dir += encode(p);
    }
    return true;
}

bool read_file(const std::string& path, std::string& out) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    out.clear();
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) != 0) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        out.append(buf, size_t(n));
    }
    close(fd);
    return n == 0;
}

// Drops the line end that closes a file's last line.
void drop_line_end(std::string& s) {
    if (!s.empty() && s.back() == '\n') s.pop_back();
}

struct value_file {
    std::string type, name, data;
};

bool parse_value(const std::string& text, value_file& v) {
    size_t a = text.find('\n');
    if (a == std::string::npos) return false;
    size_t b = text.find('\n', a + 1);
    if (b == std::string::npos) return false;
    v.type = text.substr(0, a);
    v.name = text.substr(a + 1, b - a - 1);
    v.data = text.substr(b + 1);
    drop_line_end(v.data);
    return v.type == "string" || v.type == "number";
}

bool read_value(std::string_view key, std::string_view name, value_file& v) {
    std::string dir, text;
    if (name.find('\n') != std::string_view::npos) return false;
    // The value file opens only where every folder on its path is one, so
    // a read looks at no folder first (a start reads several values).
    return key_path(key, dir) && read_file(dir + "/v." + encode(name), text) && parse_value(text, v);
}

bool write_value(std::string_view key, std::string_view name, const char* type,
                 std::string_view data) {
    if (name.find('\n') != std::string_view::npos || name.find('\0') != std::string_view::npos)
        return false;
    std::lock_guard<std::mutex> lk(g_mu);
    std::string dir;
    if (!key_dir(key, true, dir)) return false;
    std::string path = dir + "/v." + encode(name);
    std::string tmp = path + ".tmp" + std::to_string(getpid());
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return false;
    std::string text = std::string(type) + "\n" + std::string(name) + "\n";
    text.append(data.data(), data.size());
    text += '\n';
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = (std::fclose(f) == 0) && ok;
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

bool less_nocase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return lower(x) < lower(y); });
}

bool remove_tree(const std::string& path) {
    DIR* d = opendir(path.c_str());
    if (!d) return std::remove(path.c_str()) == 0;
    bool ok = true;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        ok = remove_tree(path + "/" + n) && ok;
    }
    closedir(d);
    return rmdir(path.c_str()) == 0 && ok;
}

}  // namespace

std::string settings_root() {
    std::lock_guard<std::mutex> lk(g_mu);
    return root_locked();
}

void settings_set_root(std::string dir) {
    std::lock_guard<std::mutex> lk(g_mu);
    g_root = std::move(dir);
}

bool settings_get_string(std::string_view key, std::string_view name, std::string& out) {
    std::lock_guard<std::mutex> lk(g_mu);
    value_file v;
    if (!read_value(key, name, v)) return false;
    out = v.data;
    return true;
}

bool settings_get_number(std::string_view key, std::string_view name, uint32_t& out) {
    std::lock_guard<std::mutex> lk(g_mu);
    value_file v;
    if (!read_value(key, name, v) || v.data.empty()) return false;
    // Decimal, or hexadecimal after "0x"; a leading zero is no octal mark.
    const char* s = v.data.c_str();
    const bool hex = s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    char* end = nullptr;
    errno = 0;
    unsigned long long n = std::strtoull(s, &end, hex ? 16 : 10);
    if (errno || *end || n > 0xFFFFFFFFull || *s == '-' || *s == '+' || *s == ' ') return false;
    out = static_cast<uint32_t>(n);
    return true;
}

bool settings_set_string(std::string_view key, std::string_view name, std::string_view v) {
    return write_value(key, name, "string", v);
}

bool settings_set_number(std::string_view key, std::string_view name, uint32_t v) {
    return write_value(key, name, "number", std::to_string(v));
}

bool settings_delete_value(std::string_view key, std::string_view name) {
    std::lock_guard<std::mutex> lk(g_mu);
    std::string dir;
    if (!key_dir(key, false, dir)) return false;
    return std::remove((dir + "/v." + encode(name)).c_str()) == 0;
}

bool settings_delete_key(std::string_view key) {
    std::lock_guard<std::mutex> lk(g_mu);
    std::vector<std::string_view> parts;
    std::string dir;
    if (!split_key(key, parts) || parts.empty()) return false;  // never the root itself
    if (!key_dir(key, false, dir)) return false;
    return remove_tree(dir);
}

bool settings_list_keys(std::string_view key, std::vector<std::string>& out) {
    std::lock_guard<std::mutex> lk(g_mu);
    std::string dir;
    out.clear();
    if (!key_dir(key, false, dir)) return false;
    DIR* d = opendir(dir.c_str());
    if (!d) return false;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n.empty() || n[0] == '.' || n.compare(0, 2, "v.") == 0) continue;
        std::string sub = dir + "/" + n, name;
        struct stat st;
        if (stat(sub.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        if (read_file(sub + "/.name", name)) drop_line_end(name);
        if (name.empty()) name = n;
        out.push_back(name);
    }
    closedir(d);
    std::sort(out.begin(), out.end(), less_nocase);
    return true;
}

bool settings_list_values(std::string_view key, std::vector<std::string>& out) {
    std::lock_guard<std::mutex> lk(g_mu);
    std::string dir;
    out.clear();
    if (!key_dir(key, false, dir)) return false;
    DIR* d = opendir(dir.c_str());
    if (!d) return false;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name, text;
        if (n.compare(0, 2, "v.") != 0 || n.find(".tmp") != std::string::npos) continue;
        value_file v;
        if (read_file(dir + "/" + n, text) && parse_value(text, v)) out.push_back(v.name);
    }
    closedir(d);
    std::sort(out.begin(), out.end(), less_nocase);
    return true;
}

}  // namespace zvk
