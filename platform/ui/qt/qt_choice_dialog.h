// The choice dialog (platform/ui/choice_dialog.h) as a real modal dialog of
// the toolkit.  The toolkit's application object must exist on the calling
// thread (a QtBackend connected there).  This header names no toolkit type.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/choice_dialog.h"

namespace zvk::ui {

// Shows the dialog and runs the toolkit until the user answers; the
// identifier of the button pressed, or the dialog's cancel_id for Escape
// and the window's close button.  Toolkit events of other windows are
// collected meanwhile, as during any wait, and handed on afterwards.
std::uint32_t qt_run_choice_dialog(const ChoiceDialog& dialog);
// The object name of the dialog's widget, by which the back end knows it.
inline constexpr char kChoiceDialogName[] = "choiceDialog";

// For tests: the next dialog shown is answered `delay_ms` after it
// appears, as if the user pressed the button `id` (IDCANCEL: Escape).  When
// `seen` is given it receives what the dialog showed: its title, then each
// text, then each button's label, one a line; when `png` is not empty the
// dialog as shown is saved there first.
void qt_answer_next_choice_dialog(std::uint32_t id, int delay_ms, std::string* seen, const std::string& png = {});

}  // namespace zvk::ui
