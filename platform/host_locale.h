// The user's time locale: its date and time formats and time formatting in
// it.  Made once from the environment (LC_ALL, LC_TIME, LANG) without
// touching the process's own locale; the C locale when the environment
// names none that exists.
#pragma once
#include <cstddef>
#include <ctime>

namespace zvk {

enum class time_format_item {
    date_and_time_full,  // the full date-and-time format (day and month names)
    date,                // the short date format
    time,                // the time format with seconds
    time_am_pm,          // the 12-hour time format
};

// The locale's format for the item; may be null or empty when it has none.
const char* host_time_format(time_format_item item);

// Formats t with fmt (strftime conversions) in the user's time locale into
// out; returns the length, 0 when the text does not fit in cap - 1 bytes.
size_t host_format_time(char* out, size_t cap, const char* fmt, const tm& t);

// Forgets the locale made, so that the next call reads the environment again.
void host_time_locale_reload();

}  // namespace zvk
