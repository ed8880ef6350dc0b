// The system's alert: a message the user must see, outside any M device.
// Without a window system it is written to standard error as a marked line;
// a window front end installs its own handler (a modal message box).
#pragma once

namespace zvk {

// Shows the text under the caption; returns when the user has seen it.
void ui_alert(const char* text, const char* caption);

// Replaces the way alerts are shown; null restores standard error.  Returns
// the handler in force before.
using ui_alert_fn = void (*)(const char* text, const char* caption);
ui_alert_fn ui_set_alert_handler(ui_alert_fn fn);

}  // namespace zvk
