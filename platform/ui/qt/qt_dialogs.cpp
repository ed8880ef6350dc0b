// The host dialogs on the toolkit's message box and file dialog.
#include "platform/ui/qt/qt_dialogs.h"

#include <algorithm>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QSpinBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QStyle>
#include <QTimer>

#include "platform/host_codepage.h"
#include "platform/ui/qt/qt_x_window.h"

namespace zvk::ui {

namespace {

// Runs the message box, the file dialog and the print dialog as modal toolkit dialogs, turning a
// spec of plain values into widgets and the user's choice back into plain values. Captions and
// labels pass through the host code page, file names through the toolkit's file name encoding.
// Each dialog is a local of the method that runs it, which blocks in exec() until the answer. The
// methods ending in _later only start a timer; it fires inside that nested event loop, looks up
// the open modal widget and acts on it, so they are called before the blocking call. Some of them
// also record what they found in seen_.
QString ansi_text(const std::string& s) {
    QString out;
    out.reserve(static_cast<qsizetype>(s.size()));
    for (unsigned char c : s) out.append(QChar(host_ansi_char(c)));
    return out;
}

// Paths do not go through the code page: decodeName here and encodeName in path_bytes are each
// other's counterpart, so a path handed in and a path handed back use the same encoding.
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
// Searched in both directions by standard_of and id_of, so an id or a button listed twice would be
// found only at its first place.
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

// Zero is not an id in the table, so message_box can read it as "no known button was clicked".
int id_of(QMessageBox::StandardButton b) {
    for (const ButtonMap& m : kButtons)
        if (m.button == b) return m.id;
    return 0;
}

// "Text files" and "*.txt;*.log" as the toolkit's "Text files (*.txt *.log)".
QString name_filter(const FileFilter& f) {
    QString patterns = ansi_text(f.patterns);
    // The toolkit separates patterns by spaces. A closing semicolon, as in "*.txt;", becomes a
    // trailing space that trimmed() takes off below.
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    return ansi_text(f.description) + QStringLiteral(" (") + patterns.trimmed() + QLatin1Char(')');
}

// The top-level widget of the window a dialog belongs to (a window of the
// program's), else the active one.
QWidget* owner_widget(Hwnd owner) {
    if (owner != kNoWindow)
        for (QWidget* w : QApplication::allWidgets()) {
            bool ok = false;
            // A widget without the property converts to 0 with ok false, so ok has to be tested
            // too before the value counts as a handle. The property may sit on an inner widget;
            // window() climbs to its top level.
            if (w->property(kWindowProperty).toUInt(&ok) == owner && ok) return w->window();
        }
    return QApplication::activeWindow();
}

// The dialog a test acts in: the modal one open now.
QWidget* open_dialog() { return QApplication::activeModalWidget(); }

// A message box without a Cancel button (Yes/No, Abort/Retry/Ignore) has
// to be answered: Escape and the desktop's close do nothing (the toolkit
// would take No, or Abort, for them).  A close that a button's answer
// makes goes through.
class MustAnswer : public QObject {
  public:
    // Keeps a reference only, so the box must outlive the filter.
    explicit MustAnswer(QMessageBox& box) : box_(box) {}
    bool eventFilter(QObject*, QEvent* e) override {
        // A key that the focused button does not use travels up to the box, where this filter sees
        // it; returning true ends it there.
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) return true;
        if (e->type() == QEvent::Close && box_.clickedButton() == nullptr) {
            // A close event starts out accepted, and close() would hide the box even though the
            // event was filtered. Ignoring it is what makes close() give up.
            e->ignore();
            return true;
        }
        return false;
    }

  private:
    QMessageBox& box_;
};

// The toolkit sizes a message box to its text only, so a caption longer
// than the text was cut in the title bar: the box is made wide enough
// for the caption beside the title bar's icon and buttons, within the
// screen.
void widen_for_caption(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    // The spacer below needs the box's layout to be a grid. With another layout, or without a
    // caption, the box keeps its own size.
    if (grid == nullptr || box.windowTitle().isEmpty()) return;
    QFont bold = box.font();
    bold.setBold(true);
    const int bar = box.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &box);
    // The caption is measured in bold, and four bar heights of at least 16 pixels each are added
    // for the icon and buttons. A caption of 300 pixels with a bar of 24 wants 300 + 4 * 24 = 396.
    int want = QFontMetrics(bold).horizontalAdvance(box.windowTitle()) + 4 * std::max(bar, 16);
    if (const QScreen* screen = box.screen()) want = std::min(want, screen->availableGeometry().width());
    // A spacer of no height in a new last row, spanning all columns, forces the width without
    // moving anything else. The layout takes ownership of it.
    grid->addItem(new QSpacerItem(want, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

}  // namespace

std::unique_ptr<QtDialogs> QtDialogs::create() {
    // The instance may be a plain QCoreApplication, which cannot carry widgets; the cast turns
    // that case into null as well.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return nullptr;
    // The constructor is private, so std::make_unique could not reach it.
    return std::unique_ptr<QtDialogs>(new QtDialogs());
}

QtDialogs::~QtDialogs() = default;

int QtDialogs::message_box(const MessageBoxSpec& spec) {
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(ansi_text(spec.caption));
    box.setText(ansi_text(spec.text));
    // The icon is a field of several bits inside style, so it is masked out and compared as a
    // whole. A style without an icon leaves the box without one.
    switch (spec.style & MB_ICONMASK) {
    case MB_ICONHAND: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONASTERISK: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    const std::vector<int> buttons = message_box_buttons(spec.style);
    for (int id : buttons) box.addButton(standard_of(id));
    // Both the flag and a callback are required, because the loop below calls spec.help() when
    // this button is clicked.
    const bool help = (spec.style & MB_HELP) != 0 && spec.help;
    if (help) box.addButton(QMessageBox::Help);
    box.setDefaultButton(standard_of(message_box_default(spec.style)));
    // Declared after the box so that it is destroyed before the box it refers to.
    MustAnswer must_answer(box);
    // An escape id of 0 means that no button may stand for Escape or a close. Such a box loses its
    // close button and gets the filter instead.
    if (int esc = message_box_escape(spec.style)) {
        box.setEscapeButton(standard_of(esc));
    } else {
        // No close box in the title bar either.
        box.setWindowFlags(box.windowFlags() & ~Qt::WindowCloseButtonHint);
        box.installEventFilter(&must_answer);
    }
    widen_for_caption(box);
    // winId() creates the native window, which has to exist before its close can be forbidden.
    // That is why this comes after the flags and the layout are settled.
    if (message_box_escape(spec.style) == 0) qt_x_forbid_close(static_cast<std::uint32_t>(box.winId()));
    // The Help button shows the help and leaves the box open.
    for (;;) {
        box.exec();
        QAbstractButton* clicked = box.clickedButton();
        // The answer is read from the clicked button, not from what exec() returns. It is 0 when
        // the box ended without a click or with a button outside the table.
        const int id = clicked != nullptr ? id_of(box.standardButton(clicked)) : 0;
        if (id == IDHELP) {
            spec.help();
            continue;
        }
        if (id != 0) return id;
        // Without a usable click the caller still gets a real id: the escape button's, or the
        // default button's for a box that has no escape.
        const int esc = message_box_escape(spec.style);
        return esc != 0 ? esc : message_box_default(spec.style);
    }
}

// A cancelled dialog returns the answer as it was first constructed. The result is set to 1 only
// after the chosen files have been copied into it.
FileDialogAnswer QtDialogs::file_dialog(const FileDialogSpec& spec) {
    FileDialogAnswer answer;
    QFileDialog dialog(QApplication::activeWindow());
    // The toolkit's own dialog, so that every option below takes effect
    // the same way on every desktop.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(spec.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Tested first, so multiple selection decides the mode whatever OFN_FILEMUSTEXIST says.
    if (spec.flags & OFN_ALLOWMULTISELECT)
        dialog.setFileMode(QFileDialog::ExistingFiles);
    else if (!spec.save && (spec.flags & OFN_FILEMUSTEXIST))
        dialog.setFileMode(QFileDialog::ExistingFile);
    else
        dialog.setFileMode(QFileDialog::AnyFile);
    // The toolkit asks before overwriting on its own, so the question has to be switched off when
    // the caller did not request it.
    if (spec.save && (spec.flags & OFN_OVERWRITEPROMPT) == 0)
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!spec.title.empty()) dialog.setWindowTitle(ansi_text(spec.title));
    if (!spec.initial_dir.empty()) dialog.setDirectory(path_text(spec.initial_dir));
    QStringList filters;
    for (const FileFilter& f : spec.filters) filters << name_filter(f);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // The caller counts filters from 1 and the list from 0. With three filters, 2 selects
        // index 1, while 0 or 5 falls back to the first.
        const int index =
            spec.filter_index >= 1 && spec.filter_index <= filters.size() ? spec.filter_index - 1 : 0;
        dialog.selectNameFilter(filters[index]);
    }
    if (!spec.default_ext.empty()) dialog.setDefaultSuffix(ansi_text(spec.default_ext));
    // Follows setDirectory because a bare name belongs to the directory set there; a full path
    // moves the dialog to its own directory.
    if (!spec.file.empty()) dialog.selectFile(path_text(spec.file));
    QCheckBox* read_only = nullptr;
    if (!spec.save && (spec.flags & OFN_HIDEREADONLY) == 0) {
        // The check box needs the grid layout of the toolkit's own dialog. If there is none, the
        // pointer stays null and the answer reports read-only as false.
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
            // Declining runs the same dialog again, so the user can choose another name instead of
            // losing the whole choice.
            if (reply != QMessageBox::Yes) continue;
        }
        // cleanPath removes redundant parts before the name is handed back: "/a/./b//c.txt"
        // becomes "/a/b/c.txt".
        for (const QString& f : chosen) answer.files.push_back(path_bytes(QDir::cleanPath(f)));
        break;
    }
    answer.result = 1;
    answer.read_only = read_only != nullptr && read_only->isChecked();
    return answer;
}

// The spec presets the widgets, and they are read back only after OK; Cancel returns the untouched
// answer. answer_print_later finds the dialog, the printer list, the copies and the orientation
// buttons by object name, so a name changed here must be changed there too.
PrintDialogAnswer QtDialogs::print_dialog(const PrintDialogSpec& spec) {
    PrintDialogAnswer answer;
    // A dialog of its owner's, with a close button only, of the size its
    // contents take (the desktop neither resizes nor maximises it).
    QDialog dialog(owner_widget(spec.owner), Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    dialog.setObjectName(QStringLiteral("printDialog"));
    dialog.setWindowTitle(QStringLiteral("Print"));
    auto* form = new QFormLayout(&dialog);
    form->setSizeConstraint(QLayout::SetFixedSize);
    auto* printer = new QComboBox(&dialog);
    printer->setObjectName(QStringLiteral("printer"));
    for (const std::string& p : spec.printers) printer->addItem(ansi_text(p));
    // findText gives -1 for a printer that is not listed, and the list then stays on its first
    // entry. The paper below works the same way.
    if (const int at = printer->findText(ansi_text(spec.printer)); at >= 0) printer->setCurrentIndex(at);
    form->addRow(QStringLiteral("&Printer:"), printer);
    auto* paper = new QComboBox(&dialog);
    paper->setObjectName(QStringLiteral("paper"));
    for (const std::string& p : spec.papers) paper->addItem(ansi_text(p));
    if (const int at = paper->findText(ansi_text(spec.paper)); at >= 0) paper->setCurrentIndex(at);
    form->addRow(QStringLiteral("Pape&r:"), paper);
    auto* portrait = new QRadioButton(QStringLiteral("P&ortrait"), &dialog);
    auto* landscape = new QRadioButton(QStringLiteral("&Landscape"), &dialog);
    portrait->setObjectName(QStringLiteral("portrait"));
    landscape->setObjectName(QStringLiteral("landscape"));
    (spec.landscape ? landscape : portrait)->setChecked(true);
    auto* turn = new QHBoxLayout;
    turn->addWidget(portrait);
    turn->addWidget(landscape);
    // Radio buttons under one parent exclude each other by default, and all four here share the
    // dialog. Separate groups keep the orientation from clearing the page choice.
    auto* turn_group = new QButtonGroup(&dialog);
    turn_group->addButton(portrait);
    turn_group->addButton(landscape);
    form->addRow(QStringLiteral("Orientation:"), turn);
    auto* copies = new QSpinBox(&dialog);
    copies->setObjectName(QStringLiteral("copies"));
    copies->setRange(1, 9999);
    copies->setValue(std::max(1, spec.copies));
    form->addRow(QStringLiteral("&Copies:"), copies);
    auto* collate = new QCheckBox(QStringLiteral("Co&llate"), &dialog);
    collate->setObjectName(QStringLiteral("collate"));
    collate->setChecked(spec.collate);
    form->addRow(QString(), collate);
    auto* all = new QRadioButton(QStringLiteral("&All"), &dialog);
    auto* pages = new QRadioButton(QStringLiteral("Pa&ges"), &dialog);
    all->setObjectName(QStringLiteral("all"));
    pages->setObjectName(QStringLiteral("pages"));
    auto* range_group = new QButtonGroup(&dialog);
    range_group->addButton(all);
    range_group->addButton(pages);
    (spec.page_range ? pages : all)->setChecked(true);
    auto* from = new QSpinBox(&dialog);
    auto* to = new QSpinBox(&dialog);
    from->setObjectName(QStringLiteral("from"));
    to->setObjectName(QStringLiteral("to"));
    // The range comes before the values because setValue clamps. Under a spin box's default range
    // of 0 to 99, a from_page of 150 would already be cut to 99.
    from->setRange(spec.min_page, spec.max_page);
    to->setRange(spec.min_page, spec.max_page);
    from->setValue(spec.from_page);
    to->setValue(spec.to_page);
    auto* range = new QHBoxLayout;
    range->addWidget(all);
    range->addWidget(pages);
    range->addWidget(from);
    range->addWidget(new QLabel(QStringLiteral("to"), &dialog));
    range->addWidget(to);
    form->addRow(QStringLiteral("Print range:"), range);
    // Captures the widget pointers by value; the dialog owns those widgets, and it is also the
    // connection's context object.
    auto enable_range = [=] {
        from->setEnabled(pages->isChecked());
        to->setEnabled(pages->isChecked());
    };
    QObject::connect(pages, &QRadioButton::toggled, &dialog, enable_range);
    // The buttons were checked before the signal was connected, so the first state has to be set
    // by hand.
    enable_range();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted) return answer;
    // The lists were filled in the spec's order, so the index leads back to the caller's own bytes
    // instead of text converted for display. An empty list has index -1 and leaves the name as it
    // was.
    if (printer->currentIndex() >= 0) answer.printer = spec.printers[std::size_t(printer->currentIndex())];
    if (paper->currentIndex() >= 0) answer.paper = spec.papers[std::size_t(paper->currentIndex())];
    answer.landscape = landscape->isChecked();
    answer.copies = copies->value();
    answer.collate = collate->isChecked();
    answer.page_range = pages->isChecked();
    answer.from_page = from->value();
    // A range entered backwards shrinks to its first page: from 7 to 3 is answered as 7 to 7.
    answer.to_page = std::max(from->value(), to->value());
    answer.ok = true;
    return answer;
}

void QtDialogs::answer_print_later(const std::string& printer, int copies, bool landscape, bool ok, int delay_ms,
                                   const std::string& png_path) {
    // The timer captures this and has no context object, so the QtDialogs must still exist when it
    // fires.
    QTimer::singleShot(delay_ms, [this, printer, copies, landscape, ok, png_path] {
        QWidget* open = open_dialog();
        auto* dialog = qobject_cast<QDialog*>(open);
        // If another modal dialog or none is open at that moment, nothing is pressed and seen_
        // keeps its earlier contents.
        if (dialog == nullptr || dialog->objectName() != QStringLiteral("printDialog")) return;
        seen_ = Seen{};
        seen_.visible = dialog->isVisible();
        seen_.title = dialog->windowTitle().toStdString();
        auto* box = dialog->findChild<QComboBox*>(QStringLiteral("printer"));
        if (box) {
            // The printers are recorded whether or not the requested one is among them; an
            // unlisted name leaves the selection alone.
            for (int i = 0; i < box->count(); ++i) seen_.buttons.push_back(box->itemText(i).toStdString());
            if (const int at = box->findText(QString::fromStdString(printer)); at >= 0) box->setCurrentIndex(at);
        }
        if (auto* c = dialog->findChild<QSpinBox*>(QStringLiteral("copies"))) c->setValue(copies);
        if (auto* r = dialog->findChild<QRadioButton*>(QString::fromLatin1(landscape ? "landscape" : "portrait")))
            r->setChecked(true);
        // Taken after the choices are made and before the dialog ends, so the picture shows them.
        if (!png_path.empty()) dialog->grab().save(QString::fromStdString(png_path), "PNG");
        if (ok) dialog->accept();
        else dialog->reject();
    });
}

void QtDialogs::sound(std::uint32_t kind) {
    (void)kind;  // the toolkit has one sound
    QApplication::beep();
}

void QtDialogs::press_later(int id, int delay_ms, const std::string& png_path) {
    QTimer::singleShot(delay_ms, [this, id, png_path] {
        auto* box = qobject_cast<QMessageBox*>(open_dialog());
        if (box == nullptr) return;
        // Starts from a blank record, so nothing from an earlier box remains in it.
        seen_ = Seen{};
        seen_.visible = box->isVisible();
        seen_.title = box->windowTitle().toStdString();
        seen_.text = box->text().toStdString();
        seen_.width = box->width();
        // The same bold font as in widen_for_caption, so that the recorded title width can be
        // compared with the box's width.
        QFont bold = box->font();
        bold.setBold(true);
        seen_.title_width = QFontMetrics(bold).horizontalAdvance(box->windowTitle());
        if (const QScreen* screen = box->screen()) seen_.screen_width = screen->availableGeometry().width();
        for (QAbstractButton* b : box->buttons()) seen_.buttons.push_back(b->text().toStdString());
        seen_.closable = (box->windowFlags() & Qt::WindowCloseButtonHint) != 0;
        if (!png_path.empty()) box->grab().save(QString::fromStdString(png_path), "PNG");
        // Must come last, as the click may end the box. An id whose button the box does not have
        // presses nothing, and the box stays open.
        if (QAbstractButton* b = box->button(standard_of(id))) b->click();
    });
}

void QtDialogs::dismiss_later(bool by_escape, int delay_ms) {
    QTimer::singleShot(delay_ms, [this, by_escape] {
        QPointer<QMessageBox> box = qobject_cast<QMessageBox*>(open_dialog());
        if (box == nullptr) return;
        // Only this field is renewed; the others keep what an earlier call recorded.
        seen_.closable = (box->windowFlags() & Qt::WindowCloseButtonHint) != 0;
        if (by_escape) {
            // Where a user's key goes: the box's focused button, then the
            // box.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
            QWidget* to = box->focusWidget() != nullptr ? box->focusWidget() : box.data();
            QCoreApplication::sendEvent(to, &press);
            // The key press may already have ended the box, so the release is sent only while the
            // box still exists and is visible.
            if (box && box->isVisible()) QCoreApplication::sendEvent(to, &release);
        } else {
            box->close();  // as the title bar's close box asks
        }
    });
}

void QtDialogs::choose_file_later(const std::string& path, int delay_ms) {
    // Captures only the path: this one records nothing in seen_.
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
        // QFileDialog keeps accept() protected. Through the QDialog base it can be called, and
        // being virtual it still runs the file dialog's version.
        static_cast<QDialog*>(dialog)->accept();  // the file dialog's own checks run
    });
}

}  // namespace zvk::ui
