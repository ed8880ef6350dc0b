// The provider of the host dialogs in force, and the buttons of the
// message box styles.
#include "platform/ui/dialogs.h"

#include "platform/ui/headless/scripted_dialogs.h"

namespace zvk::ui {

namespace {
Dialogs* installed = nullptr;
}  // namespace

std::vector<int> message_box_buttons(std::uint32_t style) {
    switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};  // MB_OK and the types this system does not know
    }
}

int message_box_default(std::uint32_t style) {
    const std::vector<int> buttons = message_box_buttons(style);
    const std::size_t n = (style & MB_DEFMASK) >> 8;
    return n < buttons.size() ? buttons[n] : buttons[0];
}

int message_box_escape(std::uint32_t style) {
    const std::vector<int> buttons = message_box_buttons(style);
    if (buttons.size() == 1) return buttons[0];
    for (int b : buttons)
        if (b == IDCANCEL) return b;
    return 0;
}

Dialogs& dialogs() { return installed != nullptr ? *installed : scripted_dialogs(); }

Dialogs* set_dialogs(Dialogs* provider) {
    Dialogs* before = installed;
    installed = provider;
    return before;
}

}  // namespace zvk::ui
