// Alerts on standard error, or through the handler a front end installs.
#include "platform/ui_alert.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace zvk {

namespace {

// One line per alert (more when the text has line breaks of its own):
// "*** " caption " *** " text ("*** " text for a box without a caption),
// ended by a newline unless the text ends so.
void alert_to_stderr(const char* text, const char* caption) {
    size_t len = strlen(text);
    bool ends_line = len > 0 && text[len - 1] == '\n';
    if (*caption)
        fprintf(stderr, "*** %s *** %s%s", caption, text, ends_line ? "" : "\n");
    else
        fprintf(stderr, "*** %s%s", text, ends_line ? "" : "\n");
    fflush(stderr);
}

std::atomic<ui_alert_fn> g_handler{alert_to_stderr};

}  // namespace

void ui_alert(const char* text, const char* caption) {
    g_handler.load()(text ? text : "", caption ? caption : "");
}

ui_alert_fn ui_set_alert_handler(ui_alert_fn fn) {
    return g_handler.exchange(fn ? fn : alert_to_stderr);
}

}  // namespace zvk
