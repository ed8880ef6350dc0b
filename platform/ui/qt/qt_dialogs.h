// The host dialogs on the toolkit: a message box with the style's buttons,
// icon and default button (and a Help button that stays in the box), and
// the file-open and file-save dialogs with their filters, default
// extension, multiple selection and read-only box, and the printer dialog
// (printer, paper, orientation, copies, collation, pages).  Each runs modal on the
// thread that owns the toolkit's application object.  This header names
// no toolkit type.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/dialogs.h"

namespace zvk::ui {

// The property of a window's widget that holds the window's handle (the
// back end sets it): a host dialog is shown over its owner's widget.
inline constexpr char kWindowProperty[] = "zvkHwnd";

class QtDialogs : public Dialogs {
  public:
    // Null when the toolkit has no application object (no display was
    // connected through QtBackend).
    static std::unique_ptr<QtDialogs> create();
    ~QtDialogs() override;

    int message_box(const MessageBoxSpec& spec) override;
    FileDialogAnswer file_dialog(const FileDialogSpec& spec) override;
    PrintDialogAnswer print_dialog(const PrintDialogSpec& spec) override;
    void sound(std::uint32_t kind) override;

    // For tests, as a user would act: `delay_ms` after this call, inside
    // the dialog that is open then, press the message box button `id` (an
    // IDOK-style number), or choose `path` in the file dialog ("" cancels).
    // What the box showed is kept (and its picture written to `png_path`
    // when one is given).
    void press_later(int id, int delay_ms, const std::string& png_path = {});
    void choose_file_later(const std::string& path, int delay_ms);
    // In the message box open then: Escape (else the title bar's close),
    // as a user would; last_seen() tells whether the box offered a close
    // box.
    void dismiss_later(bool by_escape, int delay_ms);
    // In the printer dialog open then: choose the printer (when it is
    // listed), the copies and the orientation, and press OK (or Cancel).
    // What it listed is kept in last_seen().buttons.
    void answer_print_later(const std::string& printer, int copies, bool landscape, bool ok, int delay_ms,
                            const std::string& png_path = {});
    struct Seen {
        bool visible = false;
        std::string title;  // UTF-8
        std::string text;
        std::vector<std::string> buttons;  // in the box's order
        int width = 0;                     // the box's, in pixels
        int title_width = 0;               // its title's in a bold font
        int screen_width = 0;              // its screen's room
        bool closable = false;             // a close box in its title bar
    };
    Seen last_seen() const { return seen_; }

  private:
    QtDialogs() = default;
    Seen seen_;
};

}  // namespace zvk::ui
