// The host dialogs on the headless back end (scripted answers, what each
// dialog was asked to show) and the MWIN functions over them: the message
// box's buttons and Help, the file dialogs' flags, filters and results.
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/ui/dialogs.h"
#include "platform/ui/headless/scripted_dialogs.h"
#include "shell/host_packages.h"

namespace zvk {
namespace {

using namespace zvk::ui;

TEST(MessageBoxStyles, ButtonsDefaultAndEscapeFollowTheStyle) {
    struct Case {
        std::uint32_t style;
        std::vector<int> buttons;
        int dflt, escape;
    };
    const Case cases[] = {
        {MB_OK, {IDOK}, IDOK, IDOK},
        {MB_OKCANCEL | 0x100, {IDOK, IDCANCEL}, IDCANCEL, IDCANCEL},
        {MB_ABORTRETRYIGNORE | 0x200, {IDABORT, IDRETRY, IDIGNORE}, IDIGNORE, 0},
        {MB_YESNOCANCEL | MB_ICONQUESTION, {IDYES, IDNO, IDCANCEL}, IDYES, IDCANCEL},
        {MB_YESNO | 0x300, {IDYES, IDNO}, IDYES, 0},  // no fourth button: the first
        {MB_RETRYCANCEL | MB_HELP, {IDRETRY, IDCANCEL}, IDRETRY, IDCANCEL},
        {0xE, {IDOK}, IDOK, IDOK},  // a type this system does not know
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        EXPECT_EQ(message_box_buttons(c.style), c.buttons);
        EXPECT_EQ(message_box_default(c.style), c.dflt);
        EXPECT_EQ(message_box_escape(c.style), c.escape);
    }
}

TEST(ScriptedDialogs, MessageBoxesTakeAFittingAnswerElseTheirDefault) {
    ScriptedDialogs d("no;7;3;file=/x;OK");
    int helped = 0;
    MessageBoxSpec yes_no{kNoWindow, "Replace?", "Files", MB_YESNO, {}};
    EXPECT_EQ(d.message_box(yes_no), IDNO);   // by name, any case
    EXPECT_EQ(d.message_box(yes_no), IDNO);   // by number
    EXPECT_EQ(d.message_box(yes_no), IDYES);  // Abort is not shown: consumed, default
    EXPECT_EQ(d.message_box(yes_no), IDYES);  // a file answer is left for a file dialog
    EXPECT_EQ(d.answers_left(), 2u);
    d = ScriptedDialogs("HELP;HELP;CANCEL");
    MessageBoxSpec with_help{kNoWindow, "t", "", MB_OKCANCEL | MB_HELP, [&] { ++helped; }};
    EXPECT_EQ(d.message_box(with_help), IDCANCEL);  // Help keeps the box open
    EXPECT_EQ(helped, 2);
    EXPECT_EQ(d.message_box(with_help), IDOK);  // nothing left: the default
    ASSERT_EQ(d.boxes.size(), 2u);
    EXPECT_EQ(d.boxes[0].text, "t");
}

TEST(ScriptedDialogs, FileDialogsTakeChoicesCancelsAndErrors) {
    ScriptedDialogs d(
        "file=/d/report;readonly=/d/a.m,/d/b.m;file=/d/a.m,/d/b.m;cancel;error=12290;YES;file=");
    FileDialogSpec save;
    save.save = true;
    save.default_ext = "txt";
    FileDialogAnswer a = d.file_dialog(save);
    EXPECT_EQ(a.result, 1);
    EXPECT_EQ(a.files, std::vector<std::string>{"/d/report.txt"});  // the default extension added
    FileDialogSpec open;
    a = d.file_dialog(open);  // several names without multiple selection: the first
    EXPECT_EQ(a.result, 1);
    EXPECT_TRUE(a.read_only);
    EXPECT_EQ(a.files, std::vector<std::string>{"/d/a.m"});
    open.flags = OFN_ALLOWMULTISELECT;
    a = d.file_dialog(open);
    EXPECT_EQ(a.files, (std::vector<std::string>{"/d/a.m", "/d/b.m"}));
    EXPECT_FALSE(a.read_only);
    EXPECT_EQ(d.file_dialog(open).result, 0);
    EXPECT_EQ(d.file_dialog(open).result, -12290);
    EXPECT_EQ(d.file_dialog(open).result, 0);  // a button answer is not taken
    EXPECT_EQ(d.answers_left(), 2u);
    EXPECT_EQ(d.message_box({kNoWindow, "", "", MB_YESNO, {}}), IDYES);
    EXPECT_EQ(d.file_dialog(open).result, 0);  // an empty choice is no choice
    EXPECT_EQ(d.file_dialogs.size(), 7u);
}

// MWIN over a scripted provider installed for the test.
class Mwin : public ::testing::Test {
  protected:
    void SetUp() override { before_ = set_dialogs(&dialogs_); }
    void TearDown() override { set_dialogs(before_); }
    ScriptedDialogs dialogs_;
    Dialogs* before_ = nullptr;
};

TEST_F(Mwin, MessageBoxShowsHelpOnlyWithAFileAndAViewer) {
    dialogs_.add_answers("HELP;OK;HELP;OK");
    dialogs_.set_help_available(true);
    EXPECT_EQ(mwin_msgbox("m", int(MB_OK | MB_HELP), "c", "guide.hlp", 42, 0), std::uint32_t(IDOK));
    ASSERT_EQ(dialogs_.help_requests.size(), 1u);
    EXPECT_EQ(dialogs_.help_requests[0].file, "guide.hlp");
    EXPECT_EQ(dialogs_.help_requests[0].command, 1u);  // the help file's context
    EXPECT_EQ(dialogs_.help_requests[0].number, 42u);
    EXPECT_EQ(dialogs_.boxes.back().style & MB_HELP, MB_HELP);
    // No help file: the box loses its Help button, and Help does nothing.
    EXPECT_EQ(mwin_msgbox("m", int(MB_OK | MB_HELP), "", "", 0, 0), std::uint32_t(IDOK));
    EXPECT_EQ(dialogs_.boxes.back().style & MB_HELP, 0u);
    EXPECT_EQ(dialogs_.help_requests.size(), 1u);
    // Without a viewer neither.
    dialogs_.set_help_available(false);
    mwin_msgbox("m", int(MB_HELP), "", "guide.hlp", 1, 0);
    EXPECT_EQ(dialogs_.boxes.back().style & MB_HELP, 0u);
    EXPECT_EQ(dialogs_.boxes.back().caption, "");
}

TEST_F(Mwin, OptionBitsBecomeDialogFlags) {
    EXPECT_EQ(mwin_dialog_flags(0), OFN_EXPLORER | OFN_LONGNAMES);
    const std::uint32_t expected[] = {OFN_CREATEPROMPT, OFN_FILEMUSTEXIST,    OFN_NONETWORKBUTTON,
                                      OFN_HIDEREADONLY, OFN_ALLOWMULTISELECT, OFN_PATHMUSTEXIST,
                                      OFN_READONLY,     OFN_OVERWRITEPROMPT,  OFN_NOCHANGEDIR};
    for (unsigned bit = 0; bit < 9; ++bit)
        EXPECT_EQ(mwin_dialog_flags(1u << bit), expected[bit] | OFN_EXPLORER | OFN_LONGNAMES) << bit;
    EXPECT_EQ(mwin_dialog_flags(0xFFFFFE00u), OFN_EXPLORER | OFN_LONGNAMES);  // unknown bits ignored
}

TEST_F(Mwin, FileDialogGetsItsSpecificationAndWritesTheChoiceBack) {
    dialogs_.add_answers("file=/home/u/notes.txt;file=/home/u/a.m,/home/u/b.m;cancel");
    char file[264] = "start.txt";
    std::int32_t offset = 99;
    EXPECT_EQ(mwin_openfile(file, 260, &offset, "Text|*.txt;*.log|All|*|Orphan", 2, 2 | 8, "txt", "/home/u",
                            "Pick"),
              1);
    EXPECT_STREQ(file, "/home/u/notes.txt");
    EXPECT_EQ(offset, 8);
    const FileDialogSpec& spec = dialogs_.file_dialogs.back();
    EXPECT_FALSE(spec.save);
    EXPECT_EQ(spec.file, "start.txt");
    ASSERT_EQ(spec.filters.size(), 2u);  // a description without its pattern is dropped
    EXPECT_EQ(spec.filters[0].description, "Text");
    EXPECT_EQ(spec.filters[0].patterns, "*.txt;*.log");
    EXPECT_EQ(spec.filters[1].patterns, "*");
    EXPECT_EQ(spec.filter_index, 2);
    EXPECT_EQ(spec.flags, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_EXPLORER | OFN_LONGNAMES);
    EXPECT_EQ(spec.initial_dir, "/home/u");
    EXPECT_EQ(spec.title, "Pick");
    EXPECT_EQ(mwin_savefile(file, 260, &offset, "", 0, 16, "", "", ""), 1);
    EXPECT_TRUE(dialogs_.file_dialogs.back().save);
    EXPECT_STREQ(file, "/home/u|a.m|b.m");
    EXPECT_EQ(offset, 8);
    EXPECT_EQ(mwin_openfile(file, 260, &offset, "", 0, 0, "", "", ""), 0);
    EXPECT_STREQ(file, "/home/u|a.m|b.m");  // a cancel leaves both as they were
    EXPECT_EQ(offset, 8);
}

TEST_F(Mwin, AChoiceThatDoesNotFitTheBufferFailsAndChangesNothing) {
    const std::string long_name = "/" + std::string(258, 'x');  // 259 bytes and the NUL: fits
    dialogs_.add_answers("file=" + long_name + ";file=" + long_name + "y");
    std::vector<char> file(264, 0);
    std::int32_t offset = 5;
    EXPECT_EQ(mwin_openfile(file.data(), 260, &offset, "", 0, 0, "", "", ""), 1);
    EXPECT_EQ(std::string(file.data()), long_name);
    std::strcpy(file.data(), "keep");
    EXPECT_EQ(mwin_openfile(file.data(), 260, &offset, "", 0, 0, "", "", ""), -FNERR_BUFFERTOOSMALL);
    EXPECT_STREQ(file.data(), "keep");
    EXPECT_EQ(offset, 1);
}

}  // namespace
}  // namespace zvk
