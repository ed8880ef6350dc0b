// A modal dialog that asks the user to choose: a title, paragraphs of text,
// an icon and push buttons, each ending the dialog with its identifier.
// The toolkit back end shows it as a real dialog (qt/qt_choice_dialog.h);
// without a display a script answers it (ChoiceScript), so the code that
// asks runs the same way in tests.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/ui/dialogs.h"  // the dialog results IDOK, IDCANCEL, ...

namespace zvk::ui {

struct ChoiceButton {
    std::uint32_t id = 0;
    std::string label;  // "&" marks the mnemonic letter; "&&" is an ampersand
    bool is_default = false;
};

struct ChoiceDialog {
    enum class Icon { none, error, warning, information };
    std::string title;
    std::vector<std::string> paragraphs;
    Icon icon = Icon::none;
    std::vector<ChoiceButton> buttons;
    // What Escape or the window's close button answers.
    std::uint32_t cancel_id = IDCANCEL;
    // Kept above other windows while it is shown.
    bool topmost = false;
};

// The answers a display-free run gives, in order; with none left every
// dialog is cancelled.  It keeps the dialogs it was asked, for tests.
class ChoiceScript {
  public:
    void answer(std::uint32_t id) { answers_.push_back(id); }
    std::uint32_t ask(const ChoiceDialog& dialog) {
        asked_.push_back(dialog);
        if (answers_.empty()) return dialog.cancel_id;
        const std::uint32_t id = answers_.front();
        answers_.pop_front();
        return id;
    }
    const std::vector<ChoiceDialog>& asked() const { return asked_; }
    void clear() {
        answers_.clear();
        asked_.clear();
    }

  private:
    std::deque<std::uint32_t> answers_;
    std::vector<ChoiceDialog> asked_;
};

}  // namespace zvk::ui
