// Reader of the compiler's golden table (tests/golden/compile_golden.txt):
// M source lines with the exact p-code words they compile to.  Shared by
// the compiler's tests and by tests of the executor that run the same
// lines.
//
// Format, one item per line:
//   # text                 comment
//   @direct                following sources are direct-mode lines (the default)
//   @routine               following sources are routine lines, up to @end:
//                          "LABEL body" or " body"; labels resolve to line numbers
//   @end                   ends a routine
//   @formals               the next source is a label with its formal list
//   @swapped on|off        compile in the swapped byte order
//   < source               the M source (everything after "< "); {N*TEXT}
//                          stands for TEXT repeated N times
//   > hex words ...        expected p-code words, hexadecimal, native order;
//                          several ">" lines concatenate; {N*WORD} repeats
//   = NAME ...             expected compiled-local table names, slot order
//   % LINE POS | none      expected first error position of the source
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/compiler/compiler.h"
#include "engine/compiler/disasm.h"
#include "engine/job/job.h"
#include "base/stringstack.h"

namespace zvk::test {

struct GoldenCase {
    int file_line = 0;          // line of the "<" item
    std::string mode = "direct";   // "direct", "routine" or "formals"
    bool swapped = false;
    int routine = -1;           // index of the routine the line belongs to
    std::string source;
    std::vector<uint16_t> words;
    bool has_names = false;
    std::vector<std::string> names;
    bool has_errpos = false;
    int err_line = 0, err_pos = -1;   // -1: no error position expected
};

// Expand {N*TEXT} repetitions.
inline std::string golden_expand(const std::string& s) {
    std::string out;
    size_t i = 0;
    while (i < s.size()) {
        if (s[i] == '{') {
            size_t star = s.find('*', i);
            size_t close = s.find('}', i);
            if (star != std::string::npos && close != std::string::npos && star < close) {
                int n = std::atoi(s.substr(i + 1, star - i - 1).c_str());
                std::string text = s.substr(star + 1, close - star - 1);
                for (int k = 0; k < n; k++) out += text;
                i = close + 1;
                continue;
            }
        }
        out += s[i++];
    }
    return out;
}

inline std::vector<GoldenCase> golden_read(const std::string& path) {
    std::vector<GoldenCase> cases;
    std::ifstream in(path);
    std::string line;
    std::string mode = "direct";
    bool swapped = false;
    bool formals_next = false;
    int routine = -1;
    int routines = 0;
    int lineno = 0;
    while (std::getline(in, line)) {
        lineno++;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '@') {
            std::istringstream ss(line.substr(1));
            std::string cmd, arg;
            ss >> cmd >> arg;
            if (cmd == "direct") {
                mode = "direct";
                routine = -1;
            } else if (cmd == "routine") {
                mode = "routine";
                routine = routines++;
            } else if (cmd == "end") {
                mode = "direct";
                routine = -1;
            } else if (cmd == "formals") {
                formals_next = true;
            } else if (cmd == "swapped") {
                swapped = arg == "on";
            }
            continue;
        }
        if (line.size() < 2 && line[0] != '<') continue;   // "<" alone: an empty source
        std::string rest = line.size() > 2 ? line.substr(2) : std::string();
        if (line[0] == '<') {
            GoldenCase c;
            c.file_line = lineno;
            c.mode = formals_next ? "formals" : mode;
            c.routine = formals_next ? -1 : routine;
            c.swapped = swapped;
            c.source = golden_expand(rest);
            formals_next = false;
            cases.push_back(c);
        } else if (line[0] == '>' && !cases.empty()) {
            std::istringstream ss(golden_expand(rest));
            std::string w;
            while (ss >> w) cases.back().words.push_back(uint16_t(std::strtoul(w.c_str(), nullptr, 16)));
        } else if (line[0] == '=' && !cases.empty()) {
            std::istringstream ss(rest);
            std::string n;
            cases.back().has_names = true;
            while (ss >> n) cases.back().names.push_back(n);
        } else if (line[0] == '%' && !cases.empty()) {
            cases.back().has_errpos = true;
            if (rest.rfind("none", 0) == 0) {
                cases.back().err_pos = -1;
            } else {
                std::istringstream ss(rest);
                ss >> cases.back().err_line >> cases.back().err_pos;
            }
        }
    }
    return cases;
}

struct GoldenResult {
    std::vector<uint16_t> words;
    std::vector<std::string> names;
    bool has_err = false;
    int err_line = 0, err_pos = -1;
};

inline std::vector<std::string> golden_table_names(const uint8_t* t) {
    std::vector<std::string> names;
    uint16_t n;
    std::memcpy(&n, t, 2);
    for (uint16_t i = 0; i < n; i++) {
        const uint8_t* e = t + 4 + 4 * i;
        uint16_t off;
        std::memcpy(&off, e + 2, 2);
        names.emplace_back(reinterpret_cast<const char*>(t + off), e[1]);
    }
    return names;
}

// Compile case i as the system would: a direct-mode line through
// compile_text, a routine line within its whole routine (label table and
// a 500-byte compiled-local table), a formal list through cmp_formals.
// The string stack is set to [area, area + size).
inline GoldenResult golden_compile(const std::vector<GoldenCase>& cases, size_t i, char* area, size_t size) {
    const GoldenCase& c = cases[i];
    GoldenResult res;
    job_rec* saved_job = cur_job;
    static job_rec swap_job;
    std::memset(&swap_job, 0, sizeof swap_job);
    swap_job.errstate = ES_BYTE_SWAP;
    if (c.swapped) cur_job = &swap_job;
    else if (cur_job && (cur_job->errstate & ES_BYTE_SWAP)) cur_job = nullptr;
    char* saved_stap = stap;
    char* saved_limit = stap_limit;
    stap = area;
    stap_limit = area + size - 512;
    auto fill = [&](const char* from, const char* to) {
        for (const char* p = from; p < to; p += 2) {
            uint16_t w;
            std::memcpy(&w, p, 2);
            res.words.push_back(w);
        }
    };
    int32_t line = 0, pos = 0;
    if (c.mode == "direct") {
        CompiledText t = compile_text(c.source.data(), c.source.size());
        fill(t.code, t.end + 2);
        res.names = golden_table_names(t.clvntbl);
    } else if (c.mode == "formals") {
        uint8_t* table = reinterpret_cast<uint8_t*>(area);
        clvn_init(table, CLVN_ROUTINE_CAPACITY);
        char* out = area + CLVN_ROUTINE_CAPACITY;
        cmp_begin(out, stap_limit, table, nullptr);
        cmp_set_origin(c.source.data(), 0, 1);
        cmp_formals(c.source.data(), c.source.size());
        fill(out, cmp_out());
        res.names = golden_table_names(table);
    } else {
        // The routine's lines, with the label table built from them.
        std::vector<size_t> lines;
        for (size_t k = 0; k < cases.size(); k++)
            if (cases[k].routine == c.routine && cases[k].mode == "routine") lines.push_back(k);
        std::vector<uint8_t> labels;
        std::vector<std::pair<std::string, std::string>> split;
        for (size_t n = 0; n < lines.size(); n++) {
            const std::string& s = cases[lines[n]].source;
            size_t sep = s.find_first_of(" \t");
            std::string label = sep == std::string::npos ? s : s.substr(0, sep);
            std::string body = sep == std::string::npos ? std::string() : s.substr(sep + 1);
            split.emplace_back(label, body);
            if (!label.empty()) {
                std::string stored = label.substr(0, 8);
                uint8_t sum = 0;
                for (char ch : stored) sum = uint8_t(sum + uint8_t(ch));
                labels.push_back(uint8_t(stored.size()));
                labels.push_back(sum);
                labels.insert(labels.end(), stored.begin(), stored.end());
                labels.push_back(uint8_t(n >> 8));
                labels.push_back(uint8_t(n));
            }
        }
        labels.push_back(0);
        uint8_t* table = reinterpret_cast<uint8_t*>(area);
        clvn_init(table, CLVN_ROUTINE_CAPACITY);
        char* out = area + CLVN_ROUTINE_CAPACITY;
        cmp_begin(out, stap_limit, table, labels.data());
        int level = 0;
        unsigned flags = 0;
        for (size_t n = 0; n < lines.size(); n++) {
            const std::string& body = split[n].second;
            cmp_set_origin(body.data(), int32_t(split[n].first.size() + 1), int32_t(n + 1));
            char* start = cmp_out();
            level = cmp_line_prefix(body.data(), int32_t(body.size()), level, flags);
            flags = cmp_line_flags();
            if (lines[n] == i) fill(start, cmp_out());
        }
        res.names = golden_table_names(table);
    }
    if (cmp_error_pos(&line, &pos)) {
        res.has_err = true;
        res.err_line = line;
        res.err_pos = pos;
    }
    stap = saved_stap;
    stap_limit = saved_limit;
    cur_job = saved_job;
    return res;
}

inline std::string golden_hex(const std::vector<uint16_t>& words) {
    std::string s;
    char buf[8];
    for (size_t k = 0; k < words.size(); k++) {
        std::snprintf(buf, sizeof buf, "%s%04X", k ? " " : "", words[k]);
        s += buf;
    }
    return s;
}

// The expected and the actual words of a line that differ, in hexadecimal
// and disassembled.
inline std::string golden_difference(const std::vector<uint16_t>& expected, const std::vector<uint16_t>& actual) {
    return "\n  expected " + golden_hex(expected) + "\n" + disassemble(expected.data(), expected.size()) +
           "  actual   " + golden_hex(actual) + "\n" + disassemble(actual.data(), actual.size());
}

}  // namespace zvk::test
