// The host dialogs of the window layer: the message box, the file-open and
// file-save dialogs, the help viewer and the message sounds.  One provider
// serves the process at a time: the scripted one of the headless back end
// (headless/scripted_dialogs.h) unless a display's provider is installed
// (qt/qt_dialogs.h).  Every call is modal and runs on the UI thread.
//
// Texts are the system's ANSI bytes as M gives them; file names are POSIX
// paths as bytes, used as given.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/ui_types.h"

namespace zvk::ui {

// Message box styles: the buttons (low four bits), the icon, the default
// button, the Help button.
inline constexpr std::uint32_t MB_OK = 0x0000;
inline constexpr std::uint32_t MB_OKCANCEL = 0x0001;
inline constexpr std::uint32_t MB_ABORTRETRYIGNORE = 0x0002;
inline constexpr std::uint32_t MB_YESNOCANCEL = 0x0003;
inline constexpr std::uint32_t MB_YESNO = 0x0004;
inline constexpr std::uint32_t MB_RETRYCANCEL = 0x0005;
inline constexpr std::uint32_t MB_TYPEMASK = 0x000F;
inline constexpr std::uint32_t MB_ICONHAND = 0x0010;
inline constexpr std::uint32_t MB_ICONQUESTION = 0x0020;
inline constexpr std::uint32_t MB_ICONEXCLAMATION = 0x0030;
inline constexpr std::uint32_t MB_ICONASTERISK = 0x0040;
inline constexpr std::uint32_t MB_ICONMASK = 0x00F0;
inline constexpr std::uint32_t MB_DEFMASK = 0x0F00;  // MB_DEFBUTTON1..4: 0x000, 0x100, 0x200, 0x300
inline constexpr std::uint32_t MB_HELP = 0x4000;

// The button that closed a message box.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
inline constexpr int IDHELP = 9;

// The buttons a style shows, left to right (the Help button not among them).
std::vector<int> message_box_buttons(std::uint32_t style);
// The button Enter presses: the one MB_DEFBUTTONn names, else the first.
int message_box_default(std::uint32_t style);
// The button Escape or the close box presses; 0 when the box cannot be
// closed that way (Yes/No and Abort/Retry/Ignore boxes).
int message_box_escape(std::uint32_t style);

// The simple beep of the message sounds.
inline constexpr std::uint32_t kSimpleBeep = 0xFFFFFFFFu;

struct MessageBoxSpec {
    Hwnd owner = kNoWindow;
    std::string text;
    std::string caption;  // empty: the box has no caption text
    std::uint32_t style = MB_OK;
    // Pressing Help calls this (the box stays open); only with MB_HELP.
    std::function<void()> help;
};

// File dialog options (the flags the caller asks for).
inline constexpr std::uint32_t OFN_READONLY = 0x00000001;
inline constexpr std::uint32_t OFN_OVERWRITEPROMPT = 0x00000002;
inline constexpr std::uint32_t OFN_HIDEREADONLY = 0x00000004;
inline constexpr std::uint32_t OFN_NOCHANGEDIR = 0x00000008;
inline constexpr std::uint32_t OFN_ALLOWMULTISELECT = 0x00000200;
inline constexpr std::uint32_t OFN_PATHMUSTEXIST = 0x00000800;
inline constexpr std::uint32_t OFN_FILEMUSTEXIST = 0x00001000;
inline constexpr std::uint32_t OFN_CREATEPROMPT = 0x00002000;
inline constexpr std::uint32_t OFN_NONETWORKBUTTON = 0x00020000;
inline constexpr std::uint32_t OFN_EXPLORER = 0x00080000;
inline constexpr std::uint32_t OFN_LONGNAMES = 0x00200000;

// Extended error codes of a failed file dialog.
inline constexpr int FNERR_INVALIDFILENAME = 0x3002;
inline constexpr int FNERR_BUFFERTOOSMALL = 0x3003;

struct FileFilter {
    std::string description;
    std::string patterns;  // "*.txt;*.log"
};

struct FileDialogSpec {
    bool save = false;
    Hwnd owner = kNoWindow;
    std::string file;  // the name the dialog starts with
    std::vector<FileFilter> filters;
    int filter_index = 0;  // 1-based; 0: the first
    std::string initial_dir;
    std::string title;        // empty: the dialog's own title
    std::string default_ext;  // added to a chosen name without an extension
    std::uint32_t flags = 0;
};

struct FileDialogAnswer {
    // 1 chosen, 0 cancelled, or the negative of an extended error code.
    int result = 0;
    // The chosen files as full paths (several only with OFN_ALLOWMULTISELECT).
    std::vector<std::string> files;
    bool read_only = false;  // the read-only box was checked
};

// The printer dialog: which printer, how many copies, which pages, the
// paper and its orientation.  Pages are counted from 1; `max_page` is the
// highest page the user may give.
struct PrintDialogSpec {
    Hwnd owner = kNoWindow;
    std::vector<std::string> printers;  // the choices, in order
    std::string printer;                // the one chosen first (empty: the first)
    std::vector<std::string> papers;
    std::string paper;
    bool landscape = false;
    int copies = 1;
    bool collate = false;
    bool page_range = false;  // "Pages" chosen rather than "All"
    int from_page = 1, to_page = 1;
    int min_page = 1, max_page = 32767;
};

struct PrintDialogAnswer {
    bool ok = false;  // false: cancelled, nothing else holds
    std::string printer;
    std::string paper;
    bool landscape = false;
    int copies = 1;
    bool collate = false;
    bool page_range = false;
    int from_page = 1, to_page = 1;
};

// What a help request asks of the help viewer.
struct HelpRequest {
    std::string file;
    std::uint32_t command = 0;  // HELP_CONTEXT (1) and the others
    std::uint32_t number = 0;   // a context number
    std::string text;           // a keyword, a macro, a multi-key phrase, a member name
    char key_table = 0;         // a multi-key request's key table
    std::int32_t x = 0, y = 0, dx = 0, dy = 0;
    std::int32_t show = 0;  // a window-position request's show state
};

class Dialogs {
  public:
    virtual ~Dialogs() = default;
    // The button that closed the box (IDOK and the others).
    virtual int message_box(const MessageBoxSpec& spec) = 0;
    virtual FileDialogAnswer file_dialog(const FileDialogSpec& spec) = 0;
    // The printer dialog (a provider without one cancels it).
    virtual PrintDialogAnswer print_dialog(const PrintDialogSpec& spec) {
        (void)spec;
        return {};
    }
    // Whether help files can be shown at all here.
    virtual bool help_available() { return false; }
    virtual bool show_help(const HelpRequest& request) {
        (void)request;
        return false;
    }
    // A message sound: an MB_ICON* value, MB_OK or kSimpleBeep.
    virtual void sound(std::uint32_t kind) = 0;
};

// The provider in force.
Dialogs& dialogs();
// Installs a provider (null: the scripted one again); answers the one
// installed before (null when it was the scripted one).
Dialogs* set_dialogs(Dialogs* provider);

}  // namespace zvk::ui
