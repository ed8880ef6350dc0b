// The user's time locale on POSIX (newlocale, nl_langinfo_l, strftime_l).
#include "platform/host_locale.h"

#include <langinfo.h>
#include <locale.h>

namespace zvk {

namespace {
// Null until first use and again after a reload; nothing locks it, so callers must not overlap a
// reload with other calls here.
locale_t g_time_locale = nullptr;

locale_t time_locale() {
    if (!g_time_locale) {
        g_time_locale = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
        // newlocale gives null when the environment names a locale that is not installed.
        if (!g_time_locale) g_time_locale = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(nullptr));
    }
    return g_time_locale;
}
}  // namespace

const char* host_time_format(time_format_item item) {
    switch (item) {
    case time_format_item::date_and_time_full: return nl_langinfo_l(_DATE_FMT, time_locale());
    case time_format_item::date: return nl_langinfo_l(D_FMT, time_locale());
    case time_format_item::time: return nl_langinfo_l(T_FMT, time_locale());
    case time_format_item::time_am_pm: return nl_langinfo_l(T_FMT_AMPM, time_locale());
    }
    return nullptr;
}

// A result of 0 can also mean empty text, such as "%p" where the locale has no AM/PM strings.
size_t host_format_time(char* out, size_t cap, const char* fmt, const tm& t) {
    return strftime_l(out, cap, fmt, &t, time_locale());
}

// Strings from host_time_format point into this locale's data, so don't use them after this call.
void host_time_locale_reload() {
    if (g_time_locale) freelocale(g_time_locale);
    g_time_locale = nullptr;
}

}  // namespace zvk
