// The system package ZVK: other libraries (load, find, call, free), waits
// that other code ends, the printer list, this program's version
// information, host error texts, the packet-driver service's registration
// and the screen-buffer functions of the terminal window.  The profile and
// registry functions are in pkg_zvk_profile.cpp.
//
// Every function here is called through the default gate with the C types
// its signature gives; none raises an M error itself (an exception must not
// cross the gate): they defer what must be raised to the dispatcher.
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <crypt.h>
#include <new>
#include <string>
#include <unistd.h>

#include "automation/pkg_zvk_internal.h"
#include "automation/xc_handles.h"
#include "automation/xc_registry.h"
#include "base/sha256.h"
#include "devices/io.h"
#include "engine/functions/functions.h"
#include "engine/job/job.h"
#include "engine/job/jobs.h"
#include "engine/levels/levels.h"
#include "engine/locals/locals.h"
#include "platform/gui_bridge.h"
#include "platform/lib_table.h"
#include "platform/host_dl.h"
#include "platform/host_errors.h"
#include "platform/host_memory.h"
#include "platform/print.h"
#include "platform/settings.h"

namespace zvk {

// Host error numbers the library functions record.
inline constexpr uint32_t kErrInvalidHandle = 6;
inline constexpr uint32_t kErrModNotFound = 126;
inline constexpr uint32_t kErrProcNotFound = 127;
inline constexpr uint32_t kErrBadFormat = 193;
inline constexpr uint32_t kErrFileNotFound = 2;
inline constexpr uint32_t kErrAccessDenied = 5;
inline constexpr uint32_t kErrNoMoreItems = 259;

void zvk_host_error(uint32_t code) {
    job_rec* j = cur_job;
    if (!j) return;
    j->hosterr[0] = code;
    j->flags |= JF_OUT_STATE1;
}

char zvk_text_result[256];

void zvk_set_text_result(std::string_view text) {
    size_t n = text.size() < sizeof zvk_text_result - 1 ? text.size() : sizeof zvk_text_result - 1;
    std::memcpy(zvk_text_result, text.data(), n);
    zvk_text_result[n] = 0;
}

namespace {

// ---- libraries ----------------------------------------------------------------

int32_t zvk_loadlib(const char* file) {
    bool missing = false;
    void* lib = host_dl_load(file, &missing);
    if (!lib) {
        zvk_host_error(missing ? kErrModNotFound : kErrBadFormat);
        return 0;
    }
    uint32_t h = xc_library_add(lib);
    if (!h) {
        host_dl_close(lib);
        zvk_host_error(kErrInvalidHandle);
    }
    return int32_t(h);
}

int32_t zvk_freelib(uint32_t handle) {
    void* lib = xc_library_release(handle);
    if (!lib) {
        zvk_host_error(kErrInvalidHandle);
        return 0;
    }
    host_dl_close(lib);
    return 1;
}

// The entry of a library by name; null with the host error recorded.
void* find_entry(uint32_t handle, const char* name) {
    void* lib = xc_library(handle);
    if (!lib) {
        zvk_host_error(kErrInvalidHandle);
        return nullptr;
    }
    void* entry = host_dl_symbol(lib, name);
    if (!entry) zvk_host_error(kErrProcNotFound);
    return entry;
}

uint32_t zvk_findentry(uint32_t handle, const char* name) {
    void* entry = find_entry(handle, name);
    if (!entry) return 0;
    uint32_t h = xc_entry_add(handle, entry);
    if (!h) zvk_host_error(kErrInvalidHandle);
    return h;
}

int32_t zvk_callentry(int32_t handle, const char* name, const unsigned char* packed) {
    void* entry = find_entry(uint32_t(handle), name);
    job_rec* j = cur_job;
    if (!entry) {
        if (j) j->test = 0;
        return -1;
    }
    if (j) j->test = 1;
    // Up to 10 words, each from 4 bytes of the text, the first byte most
    // significant; bytes past the last whole word are ignored.
    size_t len = size_t(packed[0]) | size_t(packed[1]) << 8;
    size_t count = len / 4 < 10 ? len / 4 : 10;
    uint32_t words[10] = {};
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* b = packed + 2 + 4 * i;
        words[i] = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    }
    xc_call call{};
    call.count = int32_t(count);
    call.args = words;
    call.entry = entry;
    call.result_type = 2;
    xc_call_default(&call);
    return int32_t(call.result.word);
}

void zvk_xcinit(uint32_t address) {
    // Only an entry that FINDENTRY gave out is ever called.
    void* entry = address ? xc_entry(address) : nullptr;
    if (!entry) return;
    xc_call call{};
    call.entry = entry;
    call.result_type = 2;
    xc_call_default(&call);
}

uint32_t zvk_loadxcfile(const char*) { return 0; }

// ---- waits that other code ends -------------------------------------------------

std::atomic<uint32_t> g_wake_word{0};

// The wait record handed to other libraries.  Its fields keep the system's
// order; in this 64-bit process the two addresses are 64-bit pointers, so
// the wake-up function's field is aligned to 8 and follows four bytes of
// padding.  The record lies below 4 GB, so its address fits the 32-bit
// number M code receives.
struct WaitRecord {
    uint16_t tag;  // 4
    uint16_t pad;
    uint32_t pad64;
    void (*wake)(uint32_t code);  // the wake-up function
    void* domumps;                // x_domumps
};
static_assert(sizeof(WaitRecord) == 24);

WaitRecord* g_wait_record = nullptr;

}  // namespace

int32_t zvk_longwait(int32_t interruptible) {
    for (;;) {
        uint32_t code = g_wake_word.exchange(0);
        if (code) return int32_t(code);
        if (interruptible && intr_pending.load(std::memory_order_acquire)) {
            xc_defer_interrupt();
            return 0;
        }
        gui_bridge.wait_for_wake();
    }
}

namespace {

uint32_t zvk_longwait_addr() {
    if (!g_wait_record) {
        g_wait_record = static_cast<WaitRecord*>(host_alloc_low(sizeof(WaitRecord)));
        if (!g_wait_record) return 0;
    }
    g_wait_record->wake = zvk_wake;
    g_wait_record->domumps = reinterpret_cast<void*>(&x_domumps);
    g_wait_record->tag = 4;
    g_wake_word.store(0);
    return uint32_t(reinterpret_cast<uintptr_t>(g_wait_record));
}

// ---- printers, version information, error texts ----------------------------------------

uint32_t zvk_enumprinters(char* list, int32_t size) {
    std::string names;
    for (const std::string& p : print_printers()) {
        if (!names.empty()) names += '^';
        names += p;
    }
    size_t room = size > 0 ? size_t(size) - 1 : 0;
    if (names.size() > room) names.resize(room);
    std::memcpy(list, names.data(), names.size());
    list[names.size()] = 0;
    return 1;
}

const char* zvk_geterrormsg(int32_t code) {
    std::string text;
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08X", uint32_t(code));
    if (host_error_text(uint32_t(code), &text)) {
        zvk_set_text_result(text);
        return zvk_text_result;
    }
    // No text: the lookup's own failure is "no message text" (317), whose
    // text takes the number and the message file's name as inserts.
    std::string missing;
    if (!host_error_text(kHostNoMessageText, &missing)) {
        zvk_set_text_result(std::string("FormatMessage") + digits);
        return zvk_text_result;
    }
    std::string out;
    for (size_t i = 0; i < missing.size(); ++i) {
        if (missing[i] == '%' && i + 1 < missing.size() && (missing[i + 1] == '1' || missing[i + 1] == '2')) {
            out += missing[i + 1] == '1' ? digits : "Windows";
            ++i;
        } else {
            out += missing[i];
        }
    }
    if (out.size() > 241) out.resize(241);
    zvk_set_text_result("FormatMessage:" + out);
    return zvk_text_result;
}

const char* zvk_getfilenameofmodule() {
    static char path[260];
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n < 0) n = 0;
    size_t len = size_t(n) < sizeof path - 1 ? size_t(n) : sizeof path - 1;
    std::memcpy(path, buf, len);
    path[len] = 0;
    return path;
}

// ---- the client server's helpers ----------------------------------------------------
//
// SHA256 hashes a text counted by its 16-bit length (any bytes); the
// client server's older password digests were made by it (PWHASH below
// makes the ones it keeps now).  TCPWAIT waits
// for one of the job's TCP circuits to be ready, so that one M job can
// serve many connections: see tcp_wait_ready.

const char* zvk_sha256(const unsigned char* packed) {
    const size_t len = size_t(packed[0]) | size_t(packed[1]) << 8;
    zvk_set_text_result(sha256_hex(std::string_view(reinterpret_cast<const char*>(packed + 2), len)));
    return zvk_text_result;
}

// The system's crypt library, loaded at the first password hashed or
// checked: a job that handles none starts without it.
// clang-format off
#define ZVK_CRYPT_FUNCTIONS(X) X(crypt_gensalt_rn) X(crypt_rn)
// clang-format on

struct crypt_lib {
    ZVK_CRYPT_FUNCTIONS(ZVK_LIB_FUNCTION)
};

// Null when the library cannot be loaded (remembered: not tried again);
// then no hash can be made and no password matches.
const crypt_lib* crypt_functions() {
    static crypt_lib table;
    static const crypt_lib* loaded = lib_table_load(ZVK_CRYPT_SONAME, table, [](void* lib, crypt_lib& t) {
        bool ok = true;
        ZVK_CRYPT_FUNCTIONS(ZVK_LIB_LOOK_UP)
        return ok;
    });
    return loaded;
}

// PWHASH makes the stored form of a password: a yescrypt hash ("$y$...")
// under a fresh random salt, slow to try guesses against; "" when the
// system's crypt cannot make one.  PWCHECK is 1 when a password matches
// such a stored form, 0 otherwise (a malformed stored form included).  The
// password itself is wiped from the work buffers before they return.
const char* zvk_pwhash(const unsigned char* packed) {
    const size_t len = size_t(packed[0]) | size_t(packed[1]) << 8;
    std::string pass(reinterpret_cast<const char*>(packed + 2), len);
    zvk_set_text_result("");
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    crypt_data* work = nullptr;
    const crypt_lib* lib = crypt_functions();
    if (lib && pass.find('\0') == std::string::npos &&
        lib->crypt_gensalt_rn("$y$", 0, nullptr, 0, setting, sizeof setting) &&
        (work = new (std::nothrow) crypt_data{}) != nullptr) {
        const char* out = lib->crypt_rn(pass.c_str(), setting, work, sizeof *work);
        if (out && out[0] == '$') zvk_set_text_result(out);
        explicit_bzero(work, sizeof *work);
        delete work;
    }
    explicit_bzero(pass.data(), pass.size());
    return zvk_text_result;
}

int32_t zvk_pwcheck(const unsigned char* packed, const char* stored) {
    const size_t len = size_t(packed[0]) | size_t(packed[1]) << 8;
    std::string pass(reinterpret_cast<const char*>(packed + 2), len);
    int32_t same = 0;
    crypt_data* work = nullptr;
    const crypt_lib* lib = crypt_functions();
    if (lib && pass.find('\0') == std::string::npos && std::strncmp(stored, "$y$", 3) == 0 &&
        (work = new (std::nothrow) crypt_data{}) != nullptr) {
        const char* out = lib->crypt_rn(pass.c_str(), stored, work, sizeof *work);
        const size_t n = std::strlen(stored);
        if (out && out[0] == '$' && std::strlen(out) == n) {
            unsigned char diff = 0;
            for (size_t i = 0; i < n; ++i) diff |= static_cast<unsigned char>(out[i] ^ stored[i]);
            same = diff == 0;
        }
        explicit_bzero(work, sizeof *work);
        delete work;
    }
    explicit_bzero(pass.data(), pass.size());
    return same;
}

const char* zvk_tcpwait(const char* ids, int32_t timeout_ms) {
    zvk_set_text_result(tcp_wait_ready(ids, timeout_ms));
    return zvk_text_result;
}

// LOCALSET makes the job's set of local variables named by the text
// current until the calling level ends (a new name starts an empty set;
// "" is the job's first set); LOCALFREE frees a set's variables (1), or
// marks a set in use to go when the job leaves it (0).  The client server
// gives each client a set of its own this way; names that begin with
// %zvkcs are the same in every set.  See engine/locals/locals.h.
int32_t zvk_localset(const unsigned char* packed) {
    const size_t len = size_t(packed[0]) | size_t(packed[1]) << 8;
    try {
        lvl_locals_enter(reinterpret_cast<const char*>(packed + 2), len);
    } catch (const MError& e) {
        xc_defer_m_error(e);
        return 0;
    } catch (const std::bad_alloc&) {
        xc_defer_error(6, 1);
        return 0;
    }
    return 1;
}

int32_t zvk_localfree(const unsigned char* packed) {
    const size_t len = size_t(packed[0]) | size_t(packed[1]) << 8;
    job_rec* j = cur_job;
    try {
        return lvn_set_free(j, reinterpret_cast<const char*>(packed + 2), len);
    } catch (const MError& e) {
        xc_defer_m_error(e);
        return 0;
    }
}

// ---- the terminal window's screen buffer --------------------------------------------
//
// These copy rectangles between M text and the screen of the terminal
// window that the job's current device shows in; 1 answers every refusal
// (no terminal window, bad bounds, a text too short for the rectangle).
// A window that has gone under its device ends the job's use of it with
// the device's disconnect error once the call is back.

// The rectangle's bytes: width x height cells, two bytes a cell for both.
uint64_t video_bytes(uint32_t width, uint32_t height, uint32_t what) {
    return uint64_t(width) * height * (what == 2 ? 2 : 1);
}

// Unsigned arguments past the signed range stand for negative M values:
// they stay negative, so the bridge refuses them.
int as_int(uint32_t v) { return int(int32_t(v)); }

uint32_t current_window(const term_window_bridge** bridge) {
    *bridge = term_windows();
    if (!*bridge) return 0;
    int io = 0;
    return dev_term_window(io_current(&io));
}

int32_t video_answer(int r) {
    if (r == kTermWinGone) xc_defer_error(6, 12);
    return r == 1 ? 0 : 1;
}

int32_t zvk_readvideo(unsigned char* buffer, uint32_t, uint32_t column, uint32_t row, uint32_t width,
                      uint32_t height, uint32_t what) {
    const size_t len = size_t(buffer[0]) | size_t(buffer[1]) << 8;
    if (len < video_bytes(width, height, what)) return 1;
    const term_window_bridge* b;
    const uint32_t h = current_window(&b);
    if (!h) return 1;
    return video_answer(b->read_video(h, buffer + 2, as_int(column), as_int(row), as_int(width),
                                      as_int(height), as_int(what)));
}

// The data must hold the whole rectangle: a shorter text would have the
// window take bytes that are not there.
int32_t zvk_writevideo(const unsigned char* data, uint32_t, uint32_t column, uint32_t row, uint32_t width,
                       uint32_t height, uint32_t what) {
    const size_t len = size_t(data[0]) | size_t(data[1]) << 8;
    if (len < video_bytes(width, height, what)) return 1;
    const term_window_bridge* b;
    const uint32_t h = current_window(&b);
    if (!h) return 1;
    return video_answer(b->write_video(h, data + 2, as_int(column), as_int(row), as_int(width),
                                       as_int(height), as_int(what)));
}

// The attribute is the text's number, an integer from 0 to 255 (such as
// 16*4+15, white on red); any other text is refused.
int32_t zvk_writeattr(const unsigned char* attribute, uint32_t, uint32_t column, uint32_t row, uint32_t width,
                      uint32_t height) {
    const size_t len = attribute[0];
    if (len == 0 || len > 3) return 1;
    int value = 0;
    for (size_t i = 0; i < len; ++i) {
        const unsigned char c = attribute[1 + i];
        if (c < '0' || c > '9' || (i == 0 && c == '0' && len > 1)) return 1;
        value = value * 10 + (c - '0');
    }
    if (value > 255) return 1;
    const term_window_bridge* b;
    const uint32_t h = current_window(&b);
    if (!h) return 1;
    return video_answer(
        b->write_attr(h, uint8_t(value), as_int(column), as_int(row), as_int(width), as_int(height)));
}

}  // namespace

extern "C" void zvk_wake(uint32_t code) {
    g_wake_word.store(code ? code : 1);
    gui_bridge.wake();
}

xc_pkg* xc_package_zvk() {
    auto e = [](auto f) { return reinterpret_cast<void*>(f); };
    std::vector<xc_fn_spec> fns = {
        {"CALLENTRY", "int", {"in int", "in text", "in text16"}, e(zvk_callentry)},
        {"ENUMPRINTERS", "ulong", {"out text[4092]", "hidden in int=4092"}, e(zvk_enumprinters)},
        {"FINDENTRY", "uint", {"in uint", "in text"}, e(zvk_findentry)},
        {"FREELIB", "int", {"in uint"}, e(zvk_freelib)},
        {"GetErrorMsg", "text*", {"in long"}, e(zvk_geterrormsg)},
        {"GetFileNameOfModule", "text*", {}, e(zvk_getfilenameofmodule)},
        {"GetVersionInfo", "long", {"in text", "in text", "out text16[256]"}, e(zvk_getversioninfo)},
        {"LOADLIB", "int", {"in text"}, e(zvk_loadlib)},
        {"LOADXCFILE", "ulong", {"in text"}, e(zvk_loadxcfile)},
        {"LONGWAIT", "int", {"in int=1"}, e(zvk_longwait)},
        {"LONGWAIT_ADDR", "uint", {}, e(zvk_longwait_addr)},
        {"READVIDEO",
         "int",
         {"inout text16[4000]", "in uint", "in uint", "in uint", "in uint", "in uint", "in uint"},
         e(zvk_readvideo)},
        {"SHA256", "text*", {"in text16"}, e(zvk_sha256)},
        {"PWHASH", "text*", {"in text16"}, e(zvk_pwhash)},
        {"PWCHECK", "int", {"in text16", "in text"}, e(zvk_pwcheck)},
        {"TCPWAIT", "text*", {"in text", "in int=1000"}, e(zvk_tcpwait)},
        {"LOCALSET", "int", {"in text16"}, e(zvk_localset)},
        {"LOCALFREE", "int", {"in text16"}, e(zvk_localfree)},
        {"REG_DEL_PKT_LINK", "long", {"in text", "out &long"}, e(zvk_reg_del_pkt_link)},
        {"REG_LIST_PKT_LINKS", "text*", {"out &long"}, e(zvk_reg_list_pkt_links)},
        {"REG_NET_CARDS", "text*", {"out &long"}, e(zvk_reg_net_cards)},
        {"REG_SET_PKT_LINK", "long", {"in text", "out &long", "out &long"}, e(zvk_reg_set_pkt_link)},
        {"WRITEATTR",
         "int",
         {"in text8", "in uint", "in uint", "in uint", "in uint", "in uint"},
         e(zvk_writeattr)},
        {"WRITEVIDEO",
         "int",
         {"in text16", "in uint", "in uint", "in uint", "in uint", "in uint", "in uint"},
         e(zvk_writevideo)},
        {"XCINIT", "none", {"in uint"}, e(zvk_xcinit)},
    };
    zvk_profile_functions(&fns);
    zvk_csread_functions(&fns);
    return xc_package_build("ZVK", fns);
}

}  // namespace zvk
