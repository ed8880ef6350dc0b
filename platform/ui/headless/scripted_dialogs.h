// The dialogs of the headless back end: nothing is shown; each dialog
// takes the next of a list of scripted answers and is recorded, so tests
// (and a program run without a display) get answers a user would give.
//
// An answer list is a text of answers separated by ";":
//   OK CANCEL ABORT RETRY IGNORE YES NO   a message box's button (or its number)
//   HELP                                  presses Help, then the next answer closes the box
//   file=PATH[,PATH...]                   a file dialog's choice
//   readonly=PATH[,PATH...]               the same with the read-only box checked
//   cancel                                a file dialog cancelled
//   error=N                               a file dialog failing with extended error N
//   printer=NAME[,copies=N][,landscape|,portrait][,collate][,pages=F-T|,all][,paper=NAME]
//                                         the printer dialog's OK with these choices
//                                         (an empty NAME keeps the printer it showed)
//   cancel                                the printer dialog cancelled
// A dialog without a fitting answer (none left, a button the box does not
// show, an answer of the other kind) takes the box's default button or
// cancels the file dialog.  The program's provider reads its list from
// ZVK_DIALOG_ANSWERS once.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/dialogs.h"

namespace zvk::ui {

class ScriptedDialogs : public Dialogs {
  public:
    ScriptedDialogs() = default;
    explicit ScriptedDialogs(std::string_view answers) { add_answers(answers); }

    void add_answers(std::string_view answers);
    std::size_t answers_left() const { return answers_.size(); }
    // Whether help requests succeed here (default: no viewer).
    void set_help_available(bool on) { help_ok_ = on; }
    // Whether what was shown is kept in the records below (the program's
    // own provider keeps nothing, so a long run does not grow them).
    void set_recording(bool on) { recording_ = on; }

    int message_box(const MessageBoxSpec& spec) override;
    FileDialogAnswer file_dialog(const FileDialogSpec& spec) override;
    PrintDialogAnswer print_dialog(const PrintDialogSpec& spec) override;
    bool help_available() override { return help_ok_; }
    bool show_help(const HelpRequest& request) override;
    void sound(std::uint32_t kind) override {
        if (recording_) sounds.push_back(kind);
    }

    // What was shown and asked, oldest first.
    std::vector<MessageBoxSpec> boxes;
    std::vector<FileDialogSpec> file_dialogs;
    std::vector<PrintDialogSpec> print_dialogs;
    std::vector<HelpRequest> help_requests;
    std::vector<std::uint32_t> sounds;

  private:
    std::deque<std::string> answers_;
    bool help_ok_ = false;
    bool recording_ = true;
};

// The process's scripted provider (answers from ZVK_DIALOG_ANSWERS).
ScriptedDialogs& scripted_dialogs();

}  // namespace zvk::ui
