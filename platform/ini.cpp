// INI files: parsed into lines, changed line by line, written back whole.
#include "platform/ini.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/settings.h"

namespace zvk {
namespace {

// Folds only A to Z, by hand, so the result doesn't depend on the locale: "Key" equals "KEY",
// while bytes outside ASCII must match exactly.
bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// One line as the rules see it.
struct Line {
    enum Kind { kOther, kSection, kKey } kind = kOther;
    std::string_view name;   // section or key name
    std::string_view value;  // key value
};

// The returned views point into raw, so they hold only while that line is neither changed nor
// freed. A line starting with "[" is a section even if it contains "=", and a line with neither is
// kOther, which the callers pass over. The split is at the first "=", so "a=b=c" gives the name
// "a" and the value "b=c".
Line classify(std::string_view raw) {
    Line l;
    std::string_view t = trim(raw);
    if (t.empty() || t.front() == ';') return l;
    if (t.front() == '[') {
        size_t close = t.find(']');
        l.kind = Line::kSection;
        // Text after the bracket is ignored, and a missing bracket is tolerated: "[abc] x" has
        // close 4 and takes 3 characters, "[abc" has size 4 and also takes 3, both giving "abc".
        l.name = trim(t.substr(1, close == std::string_view::npos ? t.size() - 1 : close - 1));
        return l;
    }
    size_t eq = t.find('=');
    if (eq == std::string_view::npos) return l;
    l.kind = Line::kKey;
    l.name = trim(t.substr(0, eq));
    l.value = trim(t.substr(eq + 1));
    return l;
}

// Line ends are stripped here and store() adds CR LF to each line, so a file with bare LF ends is
// converted by its first rewrite.
bool load(std::string_view file, std::vector<std::string>* lines) {
    std::ifstream in(ini_path(file), std::ios::binary);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines->push_back(line);
    }
    return true;
}

// The settings root and the folders above it, made when missing (mode
// 0700), so a profile written on a fresh system finds its folder.
void make_root_folders(const std::string& path) {
    const size_t last = path.find_last_of('/');
    if (last == std::string::npos || last == 0) return;
    for (size_t i = 1; i <= last; ++i)
        if (i == last || path[i] == '/') mkdir(path.substr(0, i).c_str(), 0700);
}

bool store(std::string_view file, const std::vector<std::string>& lines) {
    std::string path = ini_path(file);
    // Only the settings root is ours to make; an absolute name's folder is
    // the user's.
    if (file.empty() || file.front() != '/') make_root_folders(path);
    // The temporary file lies in the target's own folder because rename cannot cross file systems;
    // the process id keeps two processes from writing the same one.
    std::string tmp = path + ".tmp" + std::to_string(getpid());
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        for (const std::string& l : lines) out << l << "\r\n";
        // Flushing brings out errors of buffered writes while they can still be tested. The
        // block's end then closes the file before it is renamed.
        out.flush();
        if (!out) {
            std::remove(tmp.c_str());
            return false;
        }
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

// The line range [first, end) of a section's body; first is npos when the
// section is missing.  `header` gets the section line's index.
struct Range {
    size_t header = std::string::npos, first = std::string::npos, end = 0;
};

// For the lines "[a]", "x=1", "[b]", section a gives header 0, first 1, end 2, and section b gives
// first 3, end 3, an empty body. When the section is missing, end is still the line count, so
// callers must test first before using the range.
Range find_section(const std::vector<std::string>& lines, std::string_view section) {
    Range r;
    for (size_t i = 0; i < lines.size(); ++i) {
        Line l = classify(lines[i]);
        if (l.kind != Line::kSection) continue;
        // Tested before the name, so a second section of the same name ends the range instead of
        // restarting it.
        if (r.first != std::string::npos) {
            r.end = i;
            return r;
        }
        if (same_name(l.name, section)) {
            r.header = i;
            r.first = i + 1;
        }
    }
    r.end = lines.size();
    return r;
}

// Takes off one pair only, and after trimming, so quotes keep the blanks inside them. The size
// test leaves a lone quote character as it is.
std::string_view unquote(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

}  // namespace

std::string ini_path(std::string_view file) {
    if (!file.empty() && file.front() == '/') return std::string(file);
    return settings_root() + "/" + std::string(file);
}

// out is assigned only on a match, so a default placed there beforehand survives a false return.
bool ini_read(std::string_view file, std::string_view section, std::string_view key, std::string* out) {
    std::vector<std::string> lines;
    if (!load(file, &lines)) return false;
    Range r = find_section(lines, section);
    if (r.first == std::string::npos) return false;
    for (size_t i = r.first; i < r.end; ++i) {
        Line l = classify(lines[i]);
        if (l.kind == Line::kKey && same_name(l.name, key)) {
            *out = std::string(unquote(l.value));
            return true;
        }
    }
    return false;
}

std::vector<std::string> ini_sections(std::string_view file) {
    std::vector<std::string> lines, names;
    if (!load(file, &lines)) return names;
    for (const std::string& raw : lines) {
        Line l = classify(raw);
        if (l.kind == Line::kSection) names.emplace_back(l.name);
    }
    return names;
}

std::vector<std::string> ini_keys(std::string_view file, std::string_view section) {
    std::vector<std::string> lines, names;
    if (!load(file, &lines)) return names;
    Range r = find_section(lines, section);
    if (r.first == std::string::npos) return names;
    for (size_t i = r.first; i < r.end; ++i) {
        Line l = classify(lines[i]);
        if (l.kind == Line::kKey) names.emplace_back(l.name);
    }
    return names;
}

bool ini_write(std::string_view file, std::string_view section, std::string_view key,
               std::string_view value) {
    std::vector<std::string> lines;
    // With a missing file lines stays empty, no section is found, and the file is created from the
    // new header and entry.
    load(file, &lines);
    std::string entry(key);
    entry += '=';
    entry += value;
    Range r = find_section(lines, section);
    if (r.first == std::string::npos) {
        std::string header = "[";
        header += section;
        header += ']';
        lines.push_back(std::move(header));
        lines.push_back(entry);
        return store(file, lines);
    }
    // Starting at the header puts the first key of an empty section right below it. Otherwise the
    // new key follows the last one, ahead of trailing blank lines and comments: for "[a]", "x=1",
    // "", "[b]" last_key is 1 and the entry goes in at index 2.
    size_t last_key = r.header;
    for (size_t i = r.first; i < r.end; ++i) {
        Line l = classify(lines[i]);
        if (l.kind != Line::kKey) continue;
        if (same_name(l.name, key)) {
            // The whole line is replaced, so the key takes the caller's spelling and the old
            // spacing and quotes go.
            lines[i] = entry;
            return store(file, lines);
        }
        last_key = i;
    }
    lines.insert(lines.begin() + long(last_key + 1), entry);
    return store(file, lines);
}

bool ini_delete_key(std::string_view file, std::string_view section, std::string_view key) {
    std::vector<std::string> lines;
    if (!load(file, &lines)) return true;
    Range r = find_section(lines, section);
    if (r.first == std::string::npos) return true;
    for (size_t i = r.first; i < r.end; ++i) {
        Line l = classify(lines[i]);
        if (l.kind == Line::kKey && same_name(l.name, key)) {
            // Only the first match goes; a later duplicate in the section then becomes the one
            // that is read.
            lines.erase(lines.begin() + long(i));
            return store(file, lines);
        }
    }
    return true;
}

bool ini_delete_section(std::string_view file, std::string_view section) {
    std::vector<std::string> lines;
    if (!load(file, &lines)) return true;
    Range r = find_section(lines, section);
    if (r.first == std::string::npos) return true;
    // The range runs up to the next section line, so comments and blank lines in between are
    // removed too.
    lines.erase(lines.begin() + long(r.header), lines.begin() + long(r.end));
    return store(file, lines);
}

}  // namespace zvk
