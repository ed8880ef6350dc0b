#include "engine/job/jobs.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include "database/database.h"
#include "database/repltab.h"
#include "devices/io.h"
#include "engine/commands/commands.h"
#include "base/errors.h"
#include "engine/levels/levels.h"
#include "engine/locals/locals.h"
#include "base/memory.h"
#include "base/perfcount.h"
#include "base/syslog.h"
#include "engine/functions/functions.h"
#include "engine/xcall/xcall.h"
#include "platform/console.h"
#include "platform/gui_bridge.h"
#include "platform/host_thread.h"
#include "platform/host_time.h"

namespace zvk {

// Option names must be written in full (the minimum length is the whole
// name), in any letter case.
const opt_row opt_tab[] = {
    {"ZVKIXX", 6, OPT_FLAG, P_ZVKIXX},
    {"ZVKDBXX", 7, OPT_STR, P_ZVKDBXX},
    {"ZVKAPPLID", 9, OPT_STR, P_ZVKAPPLID},
    {"ZVKAPPLDB", 9, OPT_STR, P_ZVKAPPLDB},
    {"BUFFERS", 7, OPT_NUM, P_BUFFERS},
    {"STACKSIZE", 9, OPT_NUM, P_STACKSIZE},
    {"STAPSIZE", 8, OPT_NUM, P_STAPSIZE},
    {"PARTSIZE", 8, OPT_NUM, P_PARTSIZE},
    {"ZVKVOLGRP", 9, OPT_STR, P_ZVKVOLGRP},
    {nullptr, 0, 0, 0},
};

param_block params;
char cmd_tail[kTailSize];

namespace {
char str_pool[kStrPoolSize];
size_t str_pool_used;
bool tail_has_words;

// A file name option is copied into a 64-byte field by the database open;
// a longer name is refused here instead of being cut or overrunning it.
constexpr size_t kMaxFileOption = 63;

void params_defaults() {
    std::memset(&params, 0, sizeof params);
    static const char* const db_default = "database.zvk";
    static const char* const applid_default = "CONF.EXE";
    static const char* const appldb_default = "./CONFIG.zvk";
    params.slot[P_ZVKDBXX] = reinterpret_cast<intptr_t>(db_default);
    params.slot[P_ZVKAPPLID] = reinterpret_cast<intptr_t>(applid_default);
    params.slot[P_ZVKAPPLDB] = reinterpret_cast<intptr_t>(appldb_default);
    params.slot[P_BUFFERS] = 128;
    params.slot[P_STACKSIZE] = 16;
    params.slot[P_STAPSIZE] = 16;
    params.slot[P_PARTSIZE] = 8;
}

void tail_append(const char* word) {
    size_t used = std::strlen(cmd_tail);
    size_t n = std::strlen(word);
    // The new blank, the word and the terminator must fit.
    if (used + 1 + n + 1 > kTailSize) return;
    cmd_tail[used] = ' ';
    std::memcpy(cmd_tail + used + 1, word, n + 1);
    tail_has_words = true;
}

inline bool given(int index) { return (params.given >> index) & 1u; }
}  // namespace

bool param_given(int index) { return given(index); }
long param_num(int index) { return long(params.slot[index]); }
const char* param_str(int index) { return reinterpret_cast<const char*>(params.slot[index]); }
void param_set_num(int index, long value) {
    params.slot[index] = value;
    params.given |= 1u << index;
}

void opt_reset() {
    params_defaults();
    std::memset(str_pool, 0, sizeof str_pool);
    str_pool_used = 0;
    cmd_tail[0] = 0;
    tail_has_words = false;
}

int opt_match(const char* text, const char* name) {
    int n = 0;
    for (; text[n] && text[n] != '='; ++n) {
        char c = text[n];
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        if (name[n] == 0 || c != name[n]) return 0;
    }
    return n;
}

const opt_row* opt_find(const char* text, size_t* value_offset) {
    for (const opt_row* row = opt_tab; row->name; ++row) {
        int n = opt_match(text, row->name);
        if (n > 0 && n >= row->minlen) {
            size_t namelen = std::strlen(row->name);
            // Offset within the whole argument, counting the "+" or "/".
            *value_offset = (text[namelen] == '=') ? namelen + 2 : 0;
            return row;
        }
    }
    return nullptr;
}

bool opt_wants_value_word(const char* word) {
    if (word[0] != '+' && word[0] != '/') return false;
    size_t voff = 0;
    const opt_row* row = opt_find(word + 1, &voff);
    return row && row->kind != OPT_FLAG && voff == 0;
}

const char* opt_num(const char* text, int index) {
    while (*text == ' ') ++text;
    if (*text == 0 || *text == ',') return text;
    long v = 0;
    if (*text == 'X' || *text == 'x') {
        ++text;
        for (;; ++text) {
            int d;
            if (*text >= '0' && *text <= '9') d = *text - '0';
            else if (*text >= 'A' && *text <= 'F') d = *text - 'A' + 10;
            else if (*text >= 'a' && *text <= 'f') d = *text - 'a' + 10;
            else break;
            v = (v * 16 + d) & 0xFFFFFFFFL;
        }
    } else {
        for (; *text >= '0' && *text <= '9'; ++text) v = (v * 10 + (*text - '0')) & 0xFFFFFFFFL;
    }
    if (!given(index)) {
        params.slot[index] = long(int32_t(uint32_t(v)));
        params.given |= 1u << index;
    }
    while (*text == ' ') ++text;
    if (*text == ',') ++text;
    return text;
}

const char* opt_str(const char* text, int index) {
    while (*text == ' ') ++text;
    if (*text == 0 || *text == ',') return text;
    size_t n = std::strlen(text);
    const char* end = text + n;
    if (given(index)) return end;
    if (str_pool_used + n >= kStrPoolSize || (index == P_ZVKAPPLDB && n > kMaxFileOption)) {
        mterm_printf("parameter too long: ...%s\n", text);
        return end;
    }
    char* dst = str_pool + str_pool_used;
    std::memcpy(dst, text, n + 1);
    str_pool_used += n + 1;
    params.slot[index] = reinterpret_cast<intptr_t>(dst);
    params.given |= 1u << index;
    return end;
}

void opt_parse(int argc, char** argv) {
    cmd_tail[0] = 0;
    tail_has_words = false;
    if (argc >= 2) {
        std::strncpy(cmd_tail, argv[0], kTailSize - 1);
        cmd_tail[kTailSize - 1] = 0;
    }
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const opt_row* row = nullptr;
        size_t voff = 0;
        if (arg[0] == '+' || arg[0] == '/') row = opt_find(arg + 1, &voff);
        if (!row) {
            tail_append(arg);
            continue;
        }
        if (given(row->param)) {
            // A repeated option keeps its first value; its value word goes too.
            if (row->kind != OPT_FLAG && voff == 0) ++i;
            continue;
        }
        if (row->kind == OPT_FLAG) {
            params.given |= 1u << row->param;
            params.slot[row->param] = 1;
            continue;
        }
        const char* value;
        if (voff) {
            value = arg + voff;
        } else {
            if (i + 1 >= argc) {
                mterm_printf("\r\nZVK: missing value for '%s'\n\r", row->name);
                return;   // the tail is left as built so far
            }
            value = argv[++i];
        }
        if (row->kind == OPT_NUM) opt_num(value, row->param);
        else opt_str(value, row->param);
    }
    if (!tail_has_words) cmd_tail[0] = 0;
}

// ---------------------------------------------------------------------------

uint16_t sys_flags = 0x004A;
uint16_t sys_options = 0;
uint16_t sys_status = 0;
uint16_t job_defaults = 0;
uint16_t job_options_default = 2048;
bool startup_complete = false;

uint32_t job_strsize;
uint32_t job_cstack;
uint32_t part_kb = 256;
uint32_t buffer_count;
uint32_t hash_mask;
uint32_t sys_limit_word;
uint32_t start_stamp;

int32_t horolog_day;
int32_t horolog_sec;

void horolog_refresh() {
    static time_t last = -1;
    time_t t = time_t(host_now().sec);
    if (t == last) return;
    last = t;
    struct tm lt {};
    host_local_time(t, &lt);
    // Local seconds since 1970; 47117 is the $HOROLOG day of 1 January 1970.
    long long local = (long long)t + lt.tm_gmtoff;
    long long day = local / 86400;
    long long sec = local % 86400;
    if (sec < 0) { sec += 86400; --day; }
    horolog_day = int32_t(day + 47117);
    horolog_sec = int32_t(sec);
}

void mualloc_failed(int err) {
    std::fputs("\n\r", stderr);
    std::fputs("mualloc: insufficient memory", stderr);
    std::fprintf(stderr, "\n\rerrno=%d\n\r", err);
    mterm_printf("\n\r*** Initialization aborted. Hit any key to exit. ***\n");
    console_wait_key();
    eng_exit(1);
}

void* mualloc(size_t size) {
    size = (size + 7) & ~size_t(7);
    void* p = std::calloc(1, size ? size : 8);
    if (!p) mualloc_failed(errno);
    return p;
}

// ZVKVOLGRP=FILE[,FILE...]: each file, a whole volume, is mounted as the
// next volume group after group 0.  A file that cannot be mounted ends the
// start-up with its reason, as a first file that does not open does.
static void mount_volume_groups() {
    if (!param_given(P_ZVKVOLGRP)) return;
    std::string list = param_str(P_ZVKVOLGRP);
    size_t at = 0;
    while (at <= list.size()) {
        size_t comma = list.find(',', at);
        if (comma == std::string::npos) comma = list.size();
        std::string file = list.substr(at, comma - at);
        std::string msg;
        if (vol_mount_group(file.c_str(), &msg) < 0) {
            mterm_printf("\r\nZVK: %s\n\r", msg.c_str());
            eng_exit(1);
        }
        at = comma + 1;
    }
}

static uint32_t clamp_kb(long kb) {
    if (kb < 8) kb = 8;
    if (kb > 256) kb = 256;
    return uint32_t(kb) * 1024;
}

namespace {
void open_and_size() {
    if (param_given(P_PARTSIZE)) part_kb = uint32_t(param_num(P_PARTSIZE));
    db_options o;
    if (param_given(P_ZVKDBXX)) o.file = param_str(P_ZVKDBXX);
    if (param_given(P_ZVKAPPLID)) o.app_id = param_str(P_ZVKAPPLID);
    if (param_given(P_ZVKAPPLDB)) o.app_db = param_str(P_ZVKAPPLDB);
    o.maintenance = param_given(P_ZVKIXX);
    o.alerts = !gui_bridge.is_automation_start();
    db_open_result r = db_start(o);
    switch (r.outcome) {
    case db_open_outcome::failed:
        // A maintenance start goes on without a database.
        if (o.maintenance) {
            sys_status |= 0x8000;
            return;
        }
        eng_exit(1);
    case db_open_outcome::defaults:
        param_set_num(P_STAPSIZE, 64);
        param_set_num(P_STACKSIZE, 64);
        param_set_num(P_BUFFERS, 1024);
        return;
    case db_open_outcome::opened:
        // The configuration block's sizes, unless the command line gave them.
        if (r.buffers && !param_given(P_BUFFERS)) param_set_num(P_BUFFERS, long(r.buffers));
        if (r.partsize_kb) part_kb = r.partsize_kb;
        if (param_given(P_PARTSIZE)) part_kb = uint32_t(param_num(P_PARTSIZE));
        if (r.stapsize && !param_given(P_STAPSIZE)) param_set_num(P_STAPSIZE, long(r.stapsize));
        if (r.stacksize && !param_given(P_STACKSIZE)) param_set_num(P_STACKSIZE, long(r.stacksize));
        return;
    }
}
}  // namespace

// The largest partition whose byte count fits the job's 32-bit limit.
constexpr uint32_t kMaxPartKb = (1u << 22) - 1;

void db_open() {
    open_and_size();
    if (part_kb > kMaxPartKb) part_kb = kMaxPartKb;
}

void buf_pool_sizes() {
    job_strsize = clamp_kb(param_num(P_STAPSIZE));
    job_cstack = clamp_kb(param_num(P_STACKSIZE));
    long b = param_num(P_BUFFERS);
    if (b < 64) b = 64;
    buffer_count = uint32_t(b);
    uint32_t h = 31;
    while (h < buffer_count) h = h * 2 + 1;
    hash_mask = h;
}

void sys_init() {
    // Start time stamp: the system time as a 64-bit file time (100 ns units
    // since 1601) divided by 1024, cut to 31 bits.
    host_timespec ts = host_now();
    uint64_t ft = (uint64_t(ts.sec) + 11644473600ull) * 10000000ull + uint64_t(ts.nsec / 100);
    start_stamp = uint32_t((ft >> 10) & 0x7FFFFFFF);

    buf_pool_sizes();
    try {
        db_pool_init(buffer_count, hash_mask);
    } catch (const std::bad_alloc&) {
        // More buffers than the host can give: the start-up allocation
        // failure, not a crash.
        mualloc_failed(ENOMEM);
    }
    dev_table_init(job_io_services());
    jrnl_ctl_init(8192, 8);
    horolog_refresh();
    automation_services.xcall_init();
}

void sys_defaults() {
    sys_limit_word = 400;
    job_strsize = clamp_kb(param_num(P_STAPSIZE));
    job_cstack = clamp_kb(param_num(P_STACKSIZE));
    locals_init();   // the partition heap's tidy-up of the symbol table
    exec_hook_install();
    levels_init();   // DO, GOTO, XECUTE, extrinsic calls and indirection
    perf_map_init();
    void gvn_init(); gvn_init();   // the global services of the functions
    tp_init();   // $TLEVEL and $TRESTART
    void rtn_store_init(); rtn_store_init();   // routine directory and stored routine chains
}

// ---------------------------------------------------------------------------

job_rec startup_job_storage;

void eng_main(void* instance, void* main_window) {
    (void)instance;
    // The option table's defaults hold until the command line or the
    // configuration block gives a value.
    opt_reset();
    // 2. Split the command line in two passes and parse the options.
    int argc = 0;
    int bytes = gui_bridge.build_argv(0, &argc, nullptr, nullptr);
    // Kept for the life of the process (its words may be referred to).
    static char* block;
    block = static_cast<char*>(mualloc(size_t(bytes) + 4 * size_t(argc) + 4 + sizeof(char*) * (size_t(argc) + 1)));
    char** argv = reinterpret_cast<char**>(block);
    char* text = block + sizeof(char*) * (size_t(argc) + 1);
    gui_bridge.build_argv(1, &argc, argv, text);
    opt_parse(argc, argv);

    // 3. Maintenance start.
    if (param_given(P_ZVKIXX)) {
        sys_options |= 0x20;
        job_defaults = JF_DIRECT | JF_INTR;
    }

    // 4. A main window is required.
    if (!main_window) {
        mterm_printf("Create Main Window Failed, Errno=%d", errno);
        eng_exit(1);
    }

    // 5. Until start-up is complete every M error lands here.
    try {
        db_open();                 // 6
        gui_bridge.engine_startup();   // 7
        sys_init();                // 8
        job_rec* j = &startup_job_storage;   // 9
        job_init(j);
        startup_job_setup(j);
        sys_defaults();            // 10
        automation_services.sysobj_init();
        if (vol_mount_label() != 0) eng_exit(1);   // 11
        // A lock table planted beside the volume by another user would
        // leave this process locking alone: the open fails instead.
        if (std::string why = lock_table_refusal(); !why.empty()) {
            mterm_printf("\r\nZVK: %s\n\r", why.c_str());
            eng_exit(1);
        }
        mount_volume_groups();
        // The replication sets and translation lists of the configuration.
        cfg_tables_load();
        // The before-image journal that the volume records starts again,
        // rolling the volume back to its last checkpoint after a crash; a
        // refusal, or a rollback the user must know of, is said.
        std::string bij_msg, bij_note;
        (void)bij_autostart(&bij_msg, &bij_note);
        if (!bij_msg.empty()) mterm_printf("\n\r%s", bij_msg.c_str());
        if (!bij_note.empty()) ntLog(LOG_LEVEL_INFO, "%s", bij_note.c_str());
    } catch (const MError& e) {
        mterm_printf("\n\r*** ZVK-NT: Error #%d during initialization ***", e.value());
        eng_exit(1);
    }
    startup_complete = true;       // 12
    // 13. The console job runs on a thread whose stack is sized from
    // STACKSIZE; its normal end (eng_end) returns here, any other end of
    // the program (eng_exit) comes back here as the exception it throws.
    // Without such a thread it runs here.
    if (!host_run_on_thread(engine_stack_size(job_cstack), [](void*) { logon_job(); }, nullptr))
        logon_job();
}

void eng_exit(int code) {
    eng_exit_flush();
    gui_bridge.quit(code);
    for (;;) gui_bridge.wait_for_wake();
}

void eng_end(int code) {
    eng_exit_flush();
    gui_bridge.end(code);
}

void eng_exit_flush() {
    if (db_mounted()) db_flush_all();
}

// ---------------------------------------------------------------------------

// A message of start-up: formatted into at most 255 characters and shown
// on the console, or queued until the console is bound to the terminal.
void mterm_printf(const char* fmt, ...) {
    char buf[kMessageRoom + 1];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n < 0) return;
    mterm_message(buf, std::min(size_t(n), sizeof buf - 1));
}

void mterm_flush_held(bool at_exit) { mterm_show_queued(at_exit); }

}  // namespace zvk
