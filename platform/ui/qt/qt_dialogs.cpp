// The host dialogs on the toolkit's message box and file dialog.
#include "platform/ui/qt/qt_dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>

#include "platform/host_codepage.h"

namespace zvk::ui {

namespace {

QString ansi_text(const std::string& s) {
    QString out;
    out.reserve(static_cast<qsizetype>(s.size()));
    for (unsigned char c : s) out.append(QChar(host_ansi_char(c)));
    return out;
}

QString path_text(const std::string& s) {
    return QFile::decodeName(QByteArray(s.data(), qsizetype(s.size())));
}

std::string path_bytes(const QString& s) {
    const QByteArray b = QFile::encodeName(s);
    return std::string(b.constData(), std::size_t(b.size()));
}

struct ButtonMap {
    int id;
    QMessageBox::StandardButton button;
};
constexpr ButtonMap kButtons[] = {
    {IDOK, QMessageBox::Ok},       {IDCANCEL, QMessageBox::Cancel}, {IDABORT, QMessageBox::Abort},
    {IDRETRY, QMessageBox::Retry}, {IDIGNORE, QMessageBox::Ignore}, {IDYES, QMessageBox::Yes},
    {IDNO, QMessageBox::No},       {IDHELP, QMessageBox::Help},
};

QMessageBox::StandardButton standard_of(int id) {
    for (const ButtonMap& m : kButtons)
        if (m.id == id) return m.button;
    return QMessageBox::NoButton;
}

int id_of(QMessageBox::StandardButton b) {
    for (const ButtonMap& m : kButtons)
        if (m.button == b) return m.id;
    return 0;
}

// "Text files" and "*.txt;*.log" as the toolkit's "Text files (*.txt *.log)".
QString name_filter(const FileFilter& f) {
    QString patterns = ansi_text(f.patterns);
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    return ansi_text(f.description) + QStringLiteral(" (") + patterns.trimmed() + QLatin1Char(')');
}

// The dialog a test acts in: the modal one open now.
QWidget* open_dialog() { return QApplication::activeModalWidget(); }

}  // namespace

std::unique_ptr<QtDialogs> QtDialogs::create() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return nullptr;
    return std::unique_ptr<QtDialogs>(new QtDialogs());
}

QtDialogs::~QtDialogs() = default;

int QtDialogs::message_box(const MessageBoxSpec& spec) {
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(ansi_text(spec.caption));
    box.setText(ansi_text(spec.text));
    switch (spec.style & MB_ICONMASK) {
    case MB_ICONHAND: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONASTERISK: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    const std::vector<int> buttons = message_box_buttons(spec.style);
    for (int id : buttons) box.addButton(standard_of(id));
    const bool help = (spec.style & MB_HELP) != 0 && spec.help;
    if (help) box.addButton(QMessageBox::Help);
    box.setDefaultButton(standard_of(message_box_default(spec.style)));
    if (int esc = message_box_escape(spec.style)) box.setEscapeButton(standard_of(esc));
    // The Help button shows the help and leaves the box open.
    for (;;) {
        box.exec();
        QAbstractButton* clicked = box.clickedButton();
        const int id = clicked != nullptr ? id_of(box.standardButton(clicked)) : 0;
        if (id == IDHELP) {
            spec.help();
            continue;
        }
        if (id != 0) return id;
        const int esc = message_box_escape(spec.style);
        return esc != 0 ? esc : message_box_default(spec.style);
    }
}

FileDialogAnswer QtDialogs::file_dialog(const FileDialogSpec& spec) {
    FileDialogAnswer answer;
    QFileDialog dialog(QApplication::activeWindow());
    // The toolkit's own dialog, so that every option below takes effect
    // the same way on every desktop.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(spec.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (spec.flags & OFN_ALLOWMULTISELECT)
        dialog.setFileMode(QFileDialog::ExistingFiles);
    else if (!spec.save && (spec.flags & OFN_FILEMUSTEXIST))
        dialog.setFileMode(QFileDialog::ExistingFile);
    else
        dialog.setFileMode(QFileDialog::AnyFile);
    if (spec.save && (spec.flags & OFN_OVERWRITEPROMPT) == 0)
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!spec.title.empty()) dialog.setWindowTitle(ansi_text(spec.title));
    if (!spec.initial_dir.empty()) dialog.setDirectory(path_text(spec.initial_dir));
    QStringList filters;
    for (const FileFilter& f : spec.filters) filters << name_filter(f);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        const int index =
            spec.filter_index >= 1 && spec.filter_index <= filters.size() ? spec.filter_index - 1 : 0;
        dialog.selectNameFilter(filters[index]);
    }
    if (!spec.default_ext.empty()) dialog.setDefaultSuffix(ansi_text(spec.default_ext));
    if (!spec.file.empty()) dialog.selectFile(path_text(spec.file));
    QCheckBox* read_only = nullptr;
    if (!spec.save && (spec.flags & OFN_HIDEREADONLY) == 0) {
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
            read_only = new QCheckBox(QStringLiteral("Open as &read-only"), &dialog);
            read_only->setChecked((spec.flags & OFN_READONLY) != 0);
            grid->addWidget(read_only, grid->rowCount(), 0, 1, -1);
        }
    }
    for (;;) {
        if (dialog.exec() != QDialog::Accepted) return answer;
        const QStringList chosen = dialog.selectedFiles();
        if (chosen.isEmpty()) return answer;
        // A name that does not exist yet is created only when the user
        // agrees.
        if (!spec.save && (spec.flags & OFN_CREATEPROMPT) && !QFileInfo::exists(chosen.front())) {
            const auto reply = QMessageBox::question(
                &dialog, dialog.windowTitle(),
                QStringLiteral("%1\nThis file does not exist.\nDo you want to create it?")
                    .arg(chosen.front()));
            if (reply != QMessageBox::Yes) continue;
        }
        for (const QString& f : chosen) answer.files.push_back(path_bytes(QDir::cleanPath(f)));
        break;
    }
    answer.result = 1;
    answer.read_only = read_only != nullptr && read_only->isChecked();
    return answer;
}

void QtDialogs::sound(std::uint32_t kind) {
    (void)kind;  // the toolkit has one sound
    QApplication::beep();
}

void QtDialogs::press_later(int id, int delay_ms, const std::string& png_path) {
    QTimer::singleShot(delay_ms, [this, id, png_path] {
        auto* box = qobject_cast<QMessageBox*>(open_dialog());
        if (box == nullptr) return;
        seen_ = Seen{};
        seen_.visible = box->isVisible();
        seen_.title = box->windowTitle().toStdString();
        seen_.text = box->text().toStdString();
        for (QAbstractButton* b : box->buttons()) seen_.buttons.push_back(b->text().toStdString());
        if (!png_path.empty()) box->grab().save(QString::fromStdString(png_path), "PNG");
        if (QAbstractButton* b = box->button(standard_of(id))) b->click();
    });
}

void QtDialogs::choose_file_later(const std::string& path, int delay_ms) {
    QTimer::singleShot(delay_ms, [path] {
        auto* dialog = qobject_cast<QFileDialog*>(open_dialog());
        if (dialog == nullptr) return;
        if (path.empty()) {
            dialog->reject();
            return;
        }
        // Typed into the name box, as a user would.
        if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            edit->setText(path_text(path));
        else
            dialog->selectFile(path_text(path));
        static_cast<QDialog*>(dialog)->accept();  // the file dialog's own checks run
    });
}

}  // namespace zvk::ui
