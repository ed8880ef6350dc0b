// The toolkit's dialogs on the display-free platform: a message box
// appears with its text, caption and buttons and answers the button a
// user presses; Help keeps it open; the file dialog answers the file a
// user chooses.  The box's picture is kept as qt_msgbox.png.
#include "platform/ui/qt/qt_dialogs.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>

#include "platform/ui/dialogs.h"
#include "platform/ui/qt/qt_backend.h"

namespace zvk::ui {
namespace {

class QtDialogsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        backend_ = QtBackend::connect(true);
        if (!backend_) GTEST_SKIP() << "no toolkit";
        dialogs_ = QtDialogs::create();
        ASSERT_TRUE(dialogs_);
    }
    std::unique_ptr<QtBackend> backend_;
    std::unique_ptr<QtDialogs> dialogs_;
};

TEST_F(QtDialogsTest, MessageBoxAppearsAndAnswersTheButtonPressed) {
    dialogs_->press_later(IDNO, 50, "qt_msgbox.png");
    MessageBoxSpec spec{kNoWindow, "Replace the file?", "Files", MB_YESNOCANCEL | MB_ICONQUESTION, {}};
    EXPECT_EQ(dialogs_->message_box(spec), IDNO);
    const QtDialogs::Seen seen = dialogs_->last_seen();
    EXPECT_TRUE(seen.visible);
    EXPECT_EQ(seen.title, "Files");
    EXPECT_EQ(seen.text, "Replace the file?");
    EXPECT_EQ(seen.buttons.size(), 3u);
    EXPECT_TRUE(std::filesystem::exists("qt_msgbox.png"));
    // The system's ANSI text reaches the box as its characters.
    dialogs_->press_later(IDOK, 50);
    EXPECT_EQ(dialogs_->message_box({kNoWindow, "caf\xE9", "", MB_OK, {}}), IDOK);
    EXPECT_EQ(dialogs_->last_seen().text, "caf\xC3\xA9");
}

// A caption longer than the text widens the box so that the title bar
// shows it whole; a very long one stops at the screen's width.
TEST_F(QtDialogsTest, MessageBoxIsWideEnoughForItsCaption) {
    const std::string caption = "Cancel appointment";
    dialogs_->press_later(IDNO, 50, "qt_msgbox_caption.png");
    EXPECT_EQ(dialogs_->message_box({kNoWindow, "Cancel appointment 1?", "", MB_YESNO | MB_ICONQUESTION, {}}), IDNO);
    const int plain = dialogs_->last_seen().width;
    dialogs_->press_later(IDNO, 50);
    EXPECT_EQ(dialogs_->message_box({kNoWindow, "Cancel appointment 1?", caption, MB_YESNO | MB_ICONQUESTION, {}}),
              IDNO);
    const int captioned = dialogs_->last_seen().width;
    EXPECT_GT(captioned, plain);
    EXPECT_GT(captioned, dialogs_->last_seen().title_width + 60);
    dialogs_->press_later(IDOK, 50);
    EXPECT_EQ(dialogs_->message_box({kNoWindow, "Saved.", std::string(400, 'W'), MB_OK, {}}), IDOK);
    EXPECT_GT(dialogs_->last_seen().screen_width, 0);
    EXPECT_LE(dialogs_->last_seen().width, dialogs_->last_seen().screen_width);
}

// Escape and the title bar's close box answer Cancel, or OK in a box
// with OK alone; a box without Cancel (Yes/No, Abort/Retry/Ignore) has no
// close box and stays open until a button answers it.
TEST_F(QtDialogsTest, EscapeAndTheCloseBoxAnswerCancelOrNothing) {
    struct Case {
        std::uint32_t style;
        int escape;  // 0: the box stays open
        int then;    // the button pressed afterwards when it stays
    };
    const Case cases[] = {
        {MB_OK, IDOK, 0},
        {MB_OKCANCEL, IDCANCEL, 0},
        {MB_ABORTRETRYIGNORE | MB_ICONHAND, 0, IDRETRY},
        {MB_YESNOCANCEL, IDCANCEL, 0},
        {MB_YESNO | MB_ICONQUESTION, 0, IDYES},
        {MB_RETRYCANCEL | MB_HELP, IDCANCEL, 0},
    };
    for (const Case& c : cases)
        for (const bool by_escape : {true, false}) {
            SCOPED_TRACE(testing::Message() << "style " << c.style << (by_escape ? " Escape" : " close box"));
            dialogs_->dismiss_later(by_escape, 50);
            if (c.then != 0) dialogs_->press_later(c.then, 300);
            MessageBoxSpec spec{kNoWindow, "Go on?", "Box", c.style, [] {}};
            EXPECT_EQ(dialogs_->message_box(spec), c.escape != 0 ? c.escape : c.then);
            const QtDialogs::Seen seen = dialogs_->last_seen();
            EXPECT_EQ(seen.closable, c.escape != 0);
            if (c.then != 0) EXPECT_TRUE(seen.visible);  // the press found it open
        }
}

TEST_F(QtDialogsTest, HelpKeepsTheBoxOpen) {
    int helped = 0;
    dialogs_->press_later(IDHELP, 50);
    dialogs_->press_later(IDRETRY, 400);
    MessageBoxSpec spec{kNoWindow, "Disk not ready", "", MB_RETRYCANCEL | MB_HELP, [&] { ++helped; }};
    EXPECT_EQ(dialogs_->message_box(spec), IDRETRY);
    EXPECT_EQ(helped, 1);
    EXPECT_EQ(dialogs_->last_seen().buttons.size(), 3u);  // Retry, Cancel and Help
}

TEST_F(QtDialogsTest, FileDialogAnswersTheChosenFileOrACancel) {
    const auto dir = std::filesystem::temp_directory_path() / ("qt_dialogs_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "notes.txt").string();
    std::ofstream(file) << "x";
    FileDialogSpec spec;
    spec.initial_dir = dir.string();
    spec.filters = {{"Text", "*.txt"}, {"All", "*"}};
    spec.flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    dialogs_->choose_file_later(file, 100);
    FileDialogAnswer a = dialogs_->file_dialog(spec);
    EXPECT_EQ(a.result, 1);
    ASSERT_EQ(a.files.size(), 1u);
    EXPECT_EQ(a.files[0], file);
    dialogs_->choose_file_later("", 100);
    EXPECT_EQ(dialogs_->file_dialog(spec).result, 0);
    // Saving: the default extension is added to a bare name.
    spec.save = true;
    spec.default_ext = "log";
    dialogs_->choose_file_later((dir / "out").string(), 100);
    a = dialogs_->file_dialog(spec);
    EXPECT_EQ(a.result, 1);
    ASSERT_EQ(a.files.size(), 1u);
    EXPECT_EQ(a.files[0], (dir / "out.log").string());
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zvk::ui
