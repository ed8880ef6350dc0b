// The system log writer, the alert of error messages and the system-error
// report.
#include "base/syslog.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "platform/host.h"
#include "platform/host_time.h"
#include "platform/ui_alert.h"

namespace zvk {

log_job_fn log_job_number = nullptr;

const log_entry log_table[2] = {
    {0x0010, "zvklog.dbg"},
    {LOG_LAST_ENTRY, ""},
};

namespace {

constexpr size_t kStampLen = 20;
constexpr size_t kTagLen = 3;
constexpr size_t kPrefixLen = kStampLen + kTagLen;
constexpr char kStampTemplate[] = "[mon-dd-yy hh:mm:ss]";
constexpr size_t kAlertBlock = 1024;

// Writer state, shared by every thread that logs (the engine and the device
// I/O threads); g_writer_mutex keeps records whole and the state consistent.
std::mutex g_writer_mutex;
int32_t g_level = 0;         // level of the last new record
bool g_line_start = true;    // the last message ended its line
char g_stamp[kStampLen + 1] = "[mon-dd-yy hh:mm:ss]";
int g_last_result = 0;       // the writer's last result, which ntLog returns
std::string g_dir;           // folder of the named log files, empty = current
log_clock_fn g_clock = nullptr;

// Serialises ntZvklog_time's callers.
std::mutex g_time_mutex;

const char* tag_of(int32_t level) {
    switch (level) {
        case LOG_LEVEL_INFO: return "   ";
        case LOG_LEVEL_WARNING: return " W ";
        case LOG_LEVEL_ERROR: return " E ";
        case LOG_LEVEL_CRITICAL: return " C ";
        case LOG_LEVEL_DEBUG: return " d ";
        default: return "?? ";
    }
}

// ctime's text is "Www Mmm dd hh:mm:ss yyyy\n"; the day has a leading blank
// below 10.  Called with the writer mutex held.
void refresh_stamp() {
    time_t now = g_clock ? g_clock() : time_t(host_now().sec);
    char text[64];
    if (!host_time_text(now, text)) return;
    size_t len = strlen(text);
    while (len > 0 && (text[len - 1] == '\n' || text[len - 1] == ' ')) --len;
    if (len < 24) return;
    memcpy(g_stamp + 1, text + 4, 3);                  // month
    g_stamp[5] = text[8] == ' ' ? '0' : text[8];       // day
    g_stamp[6] = text[9];
    memcpy(g_stamp + 8, text + len - 2, 2);            // last two digits of the year
    memcpy(g_stamp + 11, text + 11, 2);                // hours
    memcpy(g_stamp + 14, text + 14, 2);                // minutes
    memcpy(g_stamp + 17, text + 17, 2);                // seconds
}

// A format cut short may end inside a conversion ("...%l"); drop such a
// tail so that the cut text is still a sound format.
void trim_partial_conversion(char* fmt) {
    for (char* p = fmt; *p; ++p) {
        if (*p != '%') continue;
        if (p[1] == '%') {
            ++p;
            continue;
        }
        char* q = p + 1;
        while (*q && !strchr("diouxXeEfFgGaAcspnm", *q)) ++q;
        if (*q == 0) {
            *p = 0;
            return;
        }
        p = q;
    }
}

}  // namespace

int ntLog(int level, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    va_list for_alert;
    va_copy(for_alert, ap);
    int result = log_write(level, fmt, ap);
    log_alert(level, fmt, for_alert);
    va_end(for_alert);
    va_end(ap);
    return result;
}

int log_write(int level, const char* fmt, va_list ap) {
    std::lock_guard<std::mutex> lock(g_writer_mutex);
    char prefix[kPrefixLen + 1];
    if (level != LOG_LEVEL_CONTINUE) {
        refresh_stamp();
        g_level = level;
        memcpy(prefix, g_stamp, kStampLen);
    } else {
        memset(prefix, '.', kStampLen);
    }
    memcpy(prefix + kStampLen, tag_of(g_level), kTagLen);
    prefix[kPrefixLen] = 0;

    for (const log_entry& entry : log_table) {
        if (g_level & entry.mask) {
            FILE* out = stdout;
            if (entry.name[0] != 0) {
                char path[PATH_MAX];
                if (g_dir.empty())
                    snprintf(path, sizeof path, "%s", entry.name);
                else
                    snprintf(path, sizeof path, "%s/%s", g_dir.c_str(), entry.name);
                if (FILE* f = fopen(path, "a")) out = f;
            }
            if (level != LOG_LEVEL_CONTINUE) {
                if (!g_line_start) fputc('\n', out);
                fputs(prefix, out);
            } else if (g_line_start) {
                fputs(prefix, out);
            }
            va_list aq;
            va_copy(aq, ap);
            vfprintf(out, fmt, aq);
            va_end(aq);
            if (out == stdout)
                fflush(out);
            else
                fclose(out);
        }
        if (entry.mask & LOG_LAST_ENTRY) break;
    }
    size_t len = strlen(fmt);
    g_line_start = len > 0 && fmt[len - 1] == '\n';
    g_last_result = 0;
    return g_last_result;
}

void log_stamp() {
    std::lock_guard<std::mutex> lock(g_writer_mutex);
    refresh_stamp();
}

void log_alert(int level, const char* fmt, va_list ap) {
    if (level != LOG_LEVEL_ERROR && level != LOG_LEVEL_CRITICAL) return;
    char* text = new (std::nothrow) char[kAlertBlock];
    if (text == nullptr) return;
    va_list aq;
    va_copy(aq, ap);
    vsnprintf(text, kAlertBlock, fmt, aq);
    va_end(aq);
    alert_box(text);
}

void alert_box(char* text) {
    ui_alert(text, LOG_ALERT_CAPTION);
    delete[] text;
}

int ntSysErrorLog(const char* text, unsigned code) {
    unsigned host_error = host_last_error();
    unsigned job = log_job_number ? log_job_number() : 0;
    return ntLog(LOG_LEVEL_ERROR, "System error: %s, code=%u, GetLastError=%u, job=%u\n", text,
                 code, host_error, job);
}

int ntZvklog_time(const char* text, int a, int b) {
    char* block = new (std::nothrow) char[kAlertBlock];
    if (block == nullptr) {
        ntSysErrorLog("ntZvklog_time: LocalAlloc() failed", 10302);
        return 0;
    }
    {
        std::lock_guard<std::mutex> lock(g_time_mutex);
        host_timespec now = host_now();
        tm utc{};
        host_utc_time(time_t(now.sec), &utc);
        int n = snprintf(block, kAlertBlock, "%d:%d:%d.%d %s", utc.tm_hour, utc.tm_min,
                         utc.tm_sec, int(now.nsec / 1000000), text);
        if (n >= int(kAlertBlock)) trim_partial_conversion(block);
        ntLog(LOG_LEVEL_INFO, block, a, b);
    }
    // Freeing a block cannot fail here, so the "ntZvklog_time: LocalFree()
    // failed" report (10303) has no occasion.
    delete[] block;
    return 0;
}

void log_set_dir(const char* dir) {
    std::lock_guard<std::mutex> lock(g_writer_mutex);
    g_dir = dir ? dir : "";
}

void log_set_clock(log_clock_fn fn) {
    std::lock_guard<std::mutex> lock(g_writer_mutex);
    g_clock = fn;
}

void log_reset() {
    std::lock_guard<std::mutex> lock(g_writer_mutex);
    g_level = 0;
    g_line_start = true;
    memcpy(g_stamp, kStampTemplate, sizeof kStampTemplate);
}

}  // namespace zvk
