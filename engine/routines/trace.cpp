// The diagnostic printer trace_printf, raw key text and the dump addresses.
#include "engine/routines/routine.h"

#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "base/stringstack.h"
#include "base/mval.h"
#include "devices/io.h"
#include "engine/job/jobs.h"

namespace zvk {

namespace {

// Formats diagnostic text at the top of the string stack and writes it to the current device, a
// line at a time. trace_vprintf walks a format with its own backslash and percent forms and
// collects output in a Line, whose text runs from start to stap. Pointers are shown as 32-bit
// values: dump_addr hands out handles for addresses that do not fit, and dump_addr_target turns
// them back through two tables that must grow in step.
constexpr char kHexDigits[] = "0123456789ABCDEF";

// Handles of addresses above 4 GB, kept for the life of the process so that
// one address always shows the same value.
std::unordered_map<uintptr_t, uint32_t>& handles() {
    static std::unordered_map<uintptr_t, uint32_t> table;
    return table;
}
// The addresses by handle number (handle - 0xF0000000).
std::vector<uintptr_t>& handle_targets() {
    static std::vector<uintptr_t> targets;
    return targets;
}

// The line being built: from `start` to stap.
struct Line {
    // The text has no length field: it is whatever lies between start and stap, so other pushes
    // made while a line is being built would become part of it.
    char* start;

    void put(char c) { *stap_push(1) = c; }
    void put(const char* p, size_t n) {
        if (n) std::memcpy(stap_push(n), p, n);
    }
    // Writes the text built so far and starts again.
    void write() {
        const size_t n = size_t(stap - start);
        if (n) io_wtext(start, n);
        stap = start;
    }
    void padded(const char* digits, size_t n, unsigned width) {
        for (size_t i = n; i < width; ++i) put(' ');
        put(digits, n);
    }
    // Digits are filled in from the end of the buffer, and the do loop gives "0" for zero. Twelve
    // bytes are enough for base 10 and 16: a 32-bit value needs at most 10 digits.
    void unsigned_text(uint32_t v, unsigned base, unsigned width) {
        char buf[12];
        size_t n = 0;
        do {
            buf[sizeof buf - 1 - n++] = kHexDigits[v % base];
            v /= base;
        } while (v);
        padded(buf + sizeof buf - n, n, width);
    }
    void signed_text(int32_t v, unsigned width) {
        char buf[12];
        size_t n = 0;
        // Negating as unsigned avoids overflow for the lowest value: -2147483648 gives 2147483648.
        // With the sign that is 11 characters.
        uint32_t m = v < 0 ? 0u - uint32_t(v) : uint32_t(v);
        do {
            buf[sizeof buf - 1 - n++] = char('0' + m % 10);
            m /= 10;
        } while (m);
        if (v < 0) buf[sizeof buf - 1 - n++] = '-';
        padded(buf + sizeof buf - n, n, width);
    }
};

}  // namespace

uint32_t dump_addr(const void* p) {
    const auto a = reinterpret_cast<uintptr_t>(p);
    if (a <= 0xFFFFFFFFu) return uint32_t(a);
    auto& table = handles();
    auto it = table.find(a);
    if (it != table.end()) return it->second;
    // The handles run out after 2^28 addresses: later ones all show the
    // last handle, which then stands for no address.
    auto& targets = handle_targets();
    if (targets.size() >= 0x0FFFFFFFu) {
        if (targets.size() == 0x0FFFFFFFu) targets.push_back(0);
        return 0xFFFFFFFFu;
    }
    // The handle is the index the address is about to get in targets, so the size must be read
    // before the push: the third address stored gets 0xF0000002.
    const uint32_t h = 0xF0000000u + uint32_t(targets.size());
    table.emplace(a, h);
    targets.push_back(a);
    return h;
}

// Values below 0xF0000000 are the address itself; from there on they index the handle table, and a
// handle never given out yields 0.
uintptr_t dump_addr_target(uint32_t shown) {
    if (shown < 0xF0000000u) return shown;
    const auto& targets = handle_targets();
    const size_t i = shown - 0xF0000000u;
    return i < targets.size() ? targets[i] : 0;
}

// Sets both the number and the pointer, so the same argument serves conversions that print an
// address and those that read what it points to.
TraceArg::TraceArg(const void* ptr) : n(ptr ? dump_addr(ptr) : 0), p(ptr) {}

void trace_vprintf(const char* format, const TraceArg* args, size_t count) {
    if (!startup_complete || !cur_job || !format) return;
    StapMark mark;
    stap_need(256);
    Line line{stap};
    size_t next = 0;
    // When the format asks for more arguments than were passed, the shared default one is used
    // instead of reading past the array.
    auto take = [&]() -> const TraceArg& {
        static const TraceArg none;
        return next < count ? args[next++] : none;
    };
    for (const char* f = format; *f;) {
        const char c = *f++;
        if (c == '\\') {
            if (!*f) break;
            const char e = *f++;
            // Text collected so far must go out before the line end, or the two would appear in
            // the wrong order.
            if (e == 'n') {
                line.write();
                io_wnl();
            } else {
                line.put(e == 'r' ? '\r' : e == 't' ? '\t' : e);
            }
            continue;
        }
        if (c != '%') {
            line.put(c);
            continue;
        }
        unsigned width = 0;
        while (*f >= '0' && *f <= '9') {
            width = width * 10 + unsigned(*f++ - '0');
            // The cap keeps the width from overflowing however many digits follow; the loop still
            // consumes them all.
            if (width > 4096) width = 4096;
        }
        if (*f == 'l') ++f;
        if (!*f) break;
        const char conv = *f++;
        const TraceArg& arg = take();
        switch (conv) {
        // Here the width is a count of bytes, not of columns: %3X over bytes 01 AB 00 shows
        // 01AB00, and no width means one byte. The caller must pass a pointer to at least that
        // many.
        case 'X': {
            if (!arg.p) break;
            const auto* b = static_cast<const unsigned char*>(arg.p);
            for (unsigned i = 0; i < (width ? width : 1); ++i) {
                line.put(kHexDigits[b[i] >> 4]);
                line.put(kHexDigits[b[i] & 15]);
            }
            break;
        }
        case 'Z':
        case 'z': {
            // Values that are not strings print nothing; they are not converted.
            const auto* v = static_cast<const mval*>(arg.p);
            if (v && v->type == MV_STR && v->str) line.put(v->str, v->len);
            break;
        }
        case 'a':
        case 'x':
            line.unsigned_text(arg.n, 16, width);
            break;
        case 'c':
            line.put(char(arg.n & 0xFF));
            break;
        case 'd':
            line.signed_text(int32_t(arg.n), width);
            break;
        case 'u':
            // The top bit is dropped before printing, so 0x80000005 shows as 5.
            line.unsigned_text(arg.n & 0x7FFFFFFFu, 10, width);
            break;
        case 's':
            if (arg.p) line.put(static_cast<const char*>(arg.p), std::strlen(static_cast<const char*>(arg.p)));
            break;
        default:
            line.put(conv);
            break;
        }
    }
    // Writes what follows the last line end; no line end is added.
    line.write();
    std::fflush(stdout);
}

// Gives one visible character per byte: key bytes 01 41 00 show as `A/. The bytes are passed as
// arguments, never as the format, so a percent sign or backslash in a key prints as itself.
void trace_rawkey(const void* key, size_t len) {
    const auto* b = static_cast<const unsigned char*>(key);
    for (size_t i = 0; i < len; ++i) {
        const unsigned char c = b[i];
        const int shown = c == 0 ? '/' : c < 32 ? '`' : c >= 127 ? '~' : c;
        trace_printf("%c", shown);
    }
}

}  // namespace zvk
