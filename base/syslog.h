// The system log: stamped trace lines and the system-error report.
//
// A message has one level; the fixed log_table decides which files receive
// it, and error and critical messages are also shown to the user as an alert
// with the caption "ZVK System Error".  Each record starts with a 23-character
// prefix: the stamp "[mon-dd-yy hh:mm:ss]" (local time) and a 3-character tag.
// A message at level 0 continues the previous one: it adds to the same line
// when that one did not end with a newline, else it starts a line prefixed by
// 20 dots and the previous message's tag.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <ctime>

namespace zvk {

// Levels (one bit each).
enum : int {
    LOG_LEVEL_CONTINUE = 0,
    LOG_LEVEL_INFO = 1,       // tag "   "
    LOG_LEVEL_WARNING = 2,    // tag " W "
    LOG_LEVEL_ERROR = 4,      // tag " E ", alert
    LOG_LEVEL_CRITICAL = 8,   // tag " C ", alert
    LOG_LEVEL_DEBUG = 16,     // tag " d "; any other level: "?? "
};

// One log file: receives every message whose level shares a bit with the
// mask.  An empty name is the standard output stream.  The entry whose mask
// has LOG_LAST_ENTRY ends the table (and is itself examined).
struct log_entry {
    uint16_t mask;
    char name[64];
};
constexpr uint16_t LOG_LAST_ENTRY = 0x8000;

// Debug messages go to "zvklog.dbg"; nothing else goes to a file.
extern const log_entry log_table[2];

constexpr const char* LOG_ALERT_CAPTION = "ZVK System Error";

// Writes the message (printf format and values) to the log files, then
// shows it as an alert when the level is 4 or 8.  Returns 0.
int ntLog(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// The file writer behind ntLog.  Returns 0.
int log_write(int level, const char* fmt, va_list ap);

// Refreshes the stamp from the current local time; a time that cannot be
// converted leaves the previous stamp.
void log_stamp();

// The alert of levels 4 and 8: formats the message (cut at 1023 bytes) into
// a block of its own and passes it to alert_box.  Other levels show nothing.
void log_alert(int level, const char* fmt, va_list ap);

// Shows text (a block made with new[]) under "ZVK System Error", then frees it.
void alert_box(char* text);

// Logs "System error: %s, code=%u, GetLastError=%u, job=%u\n" at level 4
// with the text, the caller's code, the calling thread's host last error (as
// it was on entry) and the current job number (0 without a job).  Returns 0.
int ntSysErrorLog(const char* text, unsigned code);

// The source of the current job number in that report, installed by the
// engine; null reports job 0.
using log_job_fn = unsigned (*)();
extern log_job_fn log_job_number;

// Logs at level 1 the format "%d:%d:%d.%d %s" filled with the UTC hour,
// minute, second and millisecond and text; a and b are the values for
// conversions inside text.  Returns 0.
int ntZvklog_time(const char* text, int a, int b);

// ---- configuration and test support ----

// The folder in which the table's named files are written; null or empty
// is the current directory (the default).
void log_set_dir(const char* dir);

// The clock the stamp reads; null restores the real clock.
using log_clock_fn = time_t (*)();
void log_set_clock(log_clock_fn fn);

// Puts the writer state back as at process start: remembered level 0,
// line start, the stamp reading as its template.
void log_reset();

}  // namespace zvk
