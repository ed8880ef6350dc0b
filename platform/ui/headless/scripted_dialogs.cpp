// Scripted answers for the host dialogs.
#include "platform/ui/headless/scripted_dialogs.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace zvk::ui {

namespace {

// Answers the host dialogs from a queue of strings in place of a user. add_answers() splits a list
// at its semicolons onto answers_, and message_box(), file_dialog() and print_dialog() each look
// at the front entry. An entry of another kind stays queued and the dialog gives its default
// answer, so the answers must stand in the order in which the dialogs open. "cancel" is understood
// by all three. While recording is on, each request is also kept for later inspection.
bool equal_nocase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

// The button an answer names; 0 when it names none.
int button_of(std::string_view a) {
    static constexpr std::pair<std::string_view, int> kNames[] = {
        {"OK", IDOK},         {"CANCEL", IDCANCEL}, {"ABORT", IDABORT}, {"RETRY", IDRETRY},
        {"IGNORE", IDIGNORE}, {"YES", IDYES},       {"NO", IDNO},       {"HELP", IDHELP},
    };
    for (const auto& [name, id] : kNames)
        if (equal_nocase(a, name)) return id;
    // A single digit is taken as the button's id itself, so "6" gives 6. 0 is free to mean no
    // button.
    if (a.size() == 1 && a[0] >= '1' && a[0] <= '9') return a[0] - '0';
    return 0;
}

bool has_extension(const std::string& path) {
    size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    // The dot must belong to the last part of the path and not open it: "a.d/report" and
    // "/home/.rc" both have no extension.
    return dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
}

}  // namespace

void ScriptedDialogs::add_answers(std::string_view answers) {
    while (!answers.empty()) {
        size_t semi = answers.find(';');
        // Without a semicolon the length is npos and the rest is taken. Empty pieces are dropped,
        // so "yes;;no" queues two answers.
        std::string_view a = answers.substr(0, semi);
        if (!a.empty()) answers_.emplace_back(a);
        if (semi == std::string_view::npos) break;
        answers.remove_prefix(semi + 1);
    }
}

int ScriptedDialogs::message_box(const MessageBoxSpec& spec) {
    if (recording_) boxes.push_back(spec);
    const std::vector<int> shown = message_box_buttons(spec.style);
    const bool help_shown = (spec.style & MB_HELP) != 0 && spec.help;
    // The loop goes round again only after a help answer, as help leaves the box open: "help;yes"
    // calls the help function and then returns IDYES. An answer naming a button this box lacks is
    // used up, and the box gives its default.
    while (!answers_.empty()) {
        const int b = button_of(answers_.front());
        if (b == 0) break;  // an answer for another kind of dialog
        answers_.pop_front();
        if (b == IDHELP) {
            if (help_shown) spec.help();
            continue;
        }
        if (std::find(shown.begin(), shown.end(), b) != shown.end()) return b;
        break;
    }
    return message_box_default(spec.style);
}

FileDialogAnswer ScriptedDialogs::file_dialog(const FileDialogSpec& spec) {
    if (recording_) file_dialogs.push_back(spec);
    FileDialogAnswer answer;
    if (answers_.empty()) return answer;
    const std::string a = answers_.front();
    size_t eq = a.find('=');
    std::string_view key = std::string_view(a).substr(0, eq);
    std::string value = eq == std::string::npos ? std::string() : a.substr(eq + 1);
    if (equal_nocase(key, "cancel")) {
        answers_.pop_front();
        return answer;
    }
    if (equal_nocase(key, "error")) {
        answers_.pop_front();
        int code = std::atoi(value.c_str());
        // The result is negative whatever the text: "error=5" gives -5, and a missing, zero or
        // unreadable code gives -1.
        answer.result = code > 0 ? -code : -1;
        return answer;
    }
    bool read_only = equal_nocase(key, "readonly");
    if (!read_only && !equal_nocase(key, "file")) return answer;  // not a file dialog's answer
    answers_.pop_front();
    size_t start = 0;
    // Splits at commas: with the default extension "txt", "file=a,b.doc" gives a.txt and b.doc.
    // Empty pieces add nothing.
    while (start <= value.size()) {
        size_t comma = value.find(',', start);
        std::string path =
            value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // A name typed without an extension gets the default one.
        if (!path.empty() && !spec.default_ext.empty() && !has_extension(path)) {
            path += '.';
            path += spec.default_ext;
        }
        if (!path.empty()) answer.files.push_back(path);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // An answer without names is used up but returns the default answer. Leaving here also means
    // that the resize below can only shorten the list, never add an empty name.
    if (answer.files.empty()) return answer;
    if ((spec.flags & OFN_ALLOWMULTISELECT) == 0) answer.files.resize(1);
    answer.result = 1;
    answer.read_only = read_only;
    return answer;
}

PrintDialogAnswer ScriptedDialogs::print_dialog(const PrintDialogSpec& spec) {
    if (recording_) print_dialogs.push_back(spec);
    PrintDialogAnswer answer;
    if (answers_.empty()) return answer;
    // A copy, because the parts are still cut from it after the queue entry is gone.
    const std::string a = answers_.front();
    if (equal_nocase(a, "cancel")) {
        answers_.pop_front();
        return answer;
    }
    // 8 is the length of "printer=", and the splitting below starts at the same offset.
    if (a.size() < 8 || !equal_nocase(std::string_view(a).substr(0, 8), "printer=")) return answer;
    answers_.pop_front();
    // What the dialog showed, then the user's changes.
    answer.printer = spec.printer.empty() && !spec.printers.empty() ? spec.printers.front() : spec.printer;
    answer.paper = spec.paper;
    answer.landscape = spec.landscape;
    answer.copies = spec.copies;
    answer.collate = spec.collate;
    answer.page_range = spec.page_range;
    answer.from_page = spec.from_page;
    answer.to_page = spec.to_page;
    std::vector<std::string> parts;
    // At least one part is always pushed, so parts[0] exists even for a bare "printer=", which
    // keeps the printer the dialog showed.
    for (size_t start = 8;;) {
        size_t comma = a.find(',', start);
        parts.push_back(a.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // Returns the list's own spelling and not the script's, or an empty string when there is no
    // match.
    auto among = [](const std::vector<std::string>& list, const std::string& v) -> std::string {
        for (const std::string& e : list)
            if (equal_nocase(e, v)) return e;
        return {};
    };
    if (!parts[0].empty()) {
        // A name the list lacks is not a choice the dialog offers: it keeps its own.
        std::string p = among(spec.printers, parts[0]);
        if (!p.empty()) answer.printer = p;
    }
    for (size_t i = 1; i < parts.size(); ++i) {
        const std::string& p = parts[i];
        size_t eq = p.find('=');
        std::string_view key = std::string_view(p).substr(0, eq);
        std::string value = eq == std::string::npos ? std::string() : p.substr(eq + 1);
        // Text that is not a number reads as 0 and is raised to 1.
        if (equal_nocase(key, "copies")) answer.copies = std::clamp(std::atoi(value.c_str()), 1, 9999);
        else if (equal_nocase(key, "landscape")) answer.landscape = true;
        else if (equal_nocase(key, "portrait")) answer.landscape = false;
        else if (equal_nocase(key, "collate")) answer.collate = true;
        else if (equal_nocase(key, "all")) answer.page_range = false;
        else if (equal_nocase(key, "paper")) {
            std::string paper = among(spec.papers, value);
            if (!paper.empty()) answer.paper = paper;
        } else if (equal_nocase(key, "pages")) {
            size_t dash = value.find('-');
            int from = std::atoi(value.c_str());
            // A single page is a range of one: "pages=5" gives 5 to 5.
            int to = dash == std::string::npos ? from : std::atoi(value.c_str() + dash + 1);
            answer.page_range = true;
            answer.from_page = std::clamp(from, spec.min_page, spec.max_page);
            // The lower bound is the page just set, so the range cannot run backwards: with pages
            // 1 to 10, "8-20" becomes 8 to 10 and "8-3" becomes 8 to 8.
            answer.to_page = std::clamp(to, answer.from_page, spec.max_page);
        }
    }
    answer.ok = true;
    return answer;
}

bool ScriptedDialogs::show_help(const HelpRequest& request) {
    if (recording_) help_requests.push_back(request);
    return help_ok_;
}

ScriptedDialogs& scripted_dialogs() {
    // The environment is read once, at the first call, and later changes to it have no effect.
    // Recording is off, so the request lists do not grow during the run.
    static ScriptedDialogs provider = [] {
        const char* env = std::getenv("ZVK_DIALOG_ANSWERS");
        ScriptedDialogs d(env != nullptr ? env : "");
        d.set_recording(false);
        return d;
    }();
    return provider;
}

}  // namespace zvk::ui
