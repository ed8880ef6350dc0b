// The package MWIN: the message box, the file-open and file-save dialogs of
// the window layer's dialog provider, for M code.
#include <cstring>
#include <string>
#include <string_view>

#include "platform/ui/dialogs.h"
#include "shell/host_packages.h"

namespace zvk {

namespace {

// The room of OPENFILE's file-name buffer: the registered size of the
// argument, whatever the hidden size argument says.
constexpr std::size_t kFileBuffer = 260;

std::vector<ui::FileFilter> parse_filter(const char* text) {
    // "description|pattern|description|pattern"; a description without its
    // pattern is dropped, as the host's list would end there.
    std::vector<ui::FileFilter> out;
    std::string_view rest = text != nullptr ? text : "";
    while (!rest.empty()) {
        size_t bar = rest.find('|');
        if (bar == std::string_view::npos) break;
        ui::FileFilter f;
        f.description = std::string(rest.substr(0, bar));
        rest.remove_prefix(bar + 1);
        size_t end = rest.find('|');
        f.patterns = std::string(rest.substr(0, end));
        out.push_back(std::move(f));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return out;
}

std::int32_t file_dialog(bool save, char* file, std::int32_t buffer_size, std::int32_t* name_offset,
                         const char* filter, std::int32_t filter_index, std::uint32_t options,
                         const char* default_ext, const char* initial_dir, const char* title) {
    std::size_t room =
        buffer_size > 0 && std::size_t(buffer_size) < kFileBuffer ? std::size_t(buffer_size) : kFileBuffer;
    ui::FileDialogSpec spec;
    spec.save = save;
    if (file != nullptr) spec.file.assign(file, strnlen(file, room));
    spec.filters = parse_filter(filter);
    spec.filter_index = filter_index;
    spec.initial_dir = initial_dir != nullptr ? initial_dir : "";
    spec.title = title != nullptr ? title : "";
    spec.default_ext = default_ext != nullptr ? default_ext : "";
    spec.flags = mwin_dialog_flags(options);
    ui::FileDialogAnswer answer = ui::dialogs().file_dialog(spec);
    if (answer.result != 1 || answer.files.empty()) return answer.result > 0 ? 0 : answer.result;

    // One file: its full path.  Several: the directory and the names
    // joined by "|".
    std::string text;
    std::size_t offset = 0;
    if (answer.files.size() == 1) {
        text = answer.files[0];
        size_t slash = text.rfind('/');
        offset = slash == std::string::npos ? 0 : slash + 1;
    } else {
        const std::string& first = answer.files[0];
        size_t slash = first.rfind('/');
        // The directory: up to the last "/", or "/" itself for the root.
        if (slash != std::string::npos) text.assign(first, 0, slash == 0 ? 1 : slash);
        offset = text.size() + 1;
        for (const std::string& f : answer.files) {
            size_t s = f.rfind('/');
            text += '|';
            text.append(f, s == std::string::npos ? 0 : s + 1, std::string::npos);
        }
    }
    // The buffer holds the text and its NUL; a longer answer is the
    // dialog's own failure, and the variables keep their values.
    if (text.size() + 1 > room || offset > 0xFFFF) return -ui::FNERR_BUFFERTOOSMALL;
    if (file != nullptr) {
        std::memcpy(file, text.data(), text.size());
        file[text.size()] = 0;
    }
    if (name_offset != nullptr) *name_offset = std::int32_t(offset);
    return answer.read_only ? 2 : 1;
}

}  // namespace

std::uint32_t mwin_dialog_flags(std::uint32_t options) {
    static constexpr std::uint32_t kFlags[] = {
        ui::OFN_CREATEPROMPT, ui::OFN_FILEMUSTEXIST,    ui::OFN_NONETWORKBUTTON,
        ui::OFN_HIDEREADONLY, ui::OFN_ALLOWMULTISELECT, ui::OFN_PATHMUSTEXIST,
        ui::OFN_READONLY,     ui::OFN_OVERWRITEPROMPT,  ui::OFN_NOCHANGEDIR,
    };
    std::uint32_t flags = ui::OFN_EXPLORER | ui::OFN_LONGNAMES;
    for (std::size_t bit = 0; bit < std::size(kFlags); ++bit)
        if (options & (1u << bit)) flags |= kFlags[bit];
    return flags;
}

std::uint32_t mwin_msgbox(const char* message, std::int32_t style, const char* caption, const char* help_file,
                          std::int32_t help_context, std::uint32_t owner) {
    ui::MessageBoxSpec spec;
    spec.owner = owner;
    spec.text = message != nullptr ? message : "";
    spec.caption = caption != nullptr ? caption : "";
    spec.style = std::uint32_t(style);
    // A Help button shows the help file at the context; without a help
    // file, or where no help viewer exists, the box shows none.
    std::string file = help_file != nullptr ? help_file : "";
    if (!file.empty() && ui::dialogs().help_available()) {
        spec.help = [file, help_context] {
            ui::HelpRequest request;
            request.file = file;
            request.command = 1;  // HELP_CONTEXT
            request.number = std::uint32_t(help_context);
            ui::dialogs().show_help(request);
        };
    } else {
        spec.style &= ~ui::MB_HELP;
    }
    return std::uint32_t(ui::dialogs().message_box(spec));
}

std::int32_t mwin_openfile(char* file, std::int32_t buffer_size, std::int32_t* name_offset,
                           const char* filter, std::int32_t filter_index, std::uint32_t options,
                           const char* default_ext, const char* initial_dir, const char* title) {
    return file_dialog(false, file, buffer_size, name_offset, filter, filter_index, options, default_ext,
                       initial_dir, title);
}

std::int32_t mwin_savefile(char* file, std::int32_t buffer_size, std::int32_t* name_offset,
                           const char* filter, std::int32_t filter_index, std::uint32_t options,
                           const char* default_ext, const char* initial_dir, const char* title) {
    return file_dialog(true, file, buffer_size, name_offset, filter, filter_index, options, default_ext,
                       initial_dir, title);
}

}  // namespace zvk
