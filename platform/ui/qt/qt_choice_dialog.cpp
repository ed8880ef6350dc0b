// The choice dialog on the toolkit: an icon beside the texts, the buttons
// in a row below, right-aligned, the default one taking Enter.
#include "platform/ui/qt/qt_choice_dialog.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <vector>

#include "platform/host_codepage.h"

namespace zvk::ui {

namespace {

// Builds a modal dialog from a ChoiceDialog, runs it and returns the id of the button that was
// clicked. The dialog is a local of the function that runs it and owns its widgets, so nothing is
// freed by hand. A click stores its id in a local and accepts; an ending without a click leaves
// that local at cancel_id. A scripted answer waits in the file-level pending slot until the next
// run takes it and plays it from a timer inside the dialog's own event loop, so it has to be armed
// before that run.
struct PendingAnswer {
    bool armed = false;
    std::uint32_t id = 0;
    int delay_ms = 0;
    std::string* seen = nullptr;
    std::string png;
} pending;

// One byte makes one QChar. The unsigned loop variable matters from 0x80 up: 0xE9 is passed on as
// 233, where a signed char would give a negative value.
QString ansi(const std::string& s) {
    QString out;
    out.reserve(static_cast<qsizetype>(s.size()));
    for (unsigned char c : s) out.append(QChar(host_ansi_char(c)));
    return out;
}

// Icon::none would also land in the default case, so the caller tests for it before asking.
QStyle::StandardPixmap pixmap_of(ChoiceDialog::Icon icon) {
    switch (icon) {
    case ChoiceDialog::Icon::error: return QStyle::SP_MessageBoxCritical;
    case ChoiceDialog::Icon::warning: return QStyle::SP_MessageBoxWarning;
    default: return QStyle::SP_MessageBoxInformation;
    }
}

}  // namespace

std::uint32_t qt_run_choice_dialog(const ChoiceDialog& spec) {
    // Widgets cannot exist without the application object, so the question counts as cancelled. An
    // armed answer stays armed for a later call.
    if (QApplication::instance() == nullptr) return spec.cancel_id;
    QDialog dialog;
    dialog.setObjectName(QString::fromLatin1(kChoiceDialogName));
    Qt::WindowFlags flags = Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    if (spec.topmost) flags |= Qt::WindowStaysOnTopHint;
    dialog.setWindowFlags(flags);
    dialog.setWindowTitle(ansi(spec.title));
    dialog.setModal(true);

    auto* outer = new QVBoxLayout(&dialog);
    auto* body = new QHBoxLayout();
    outer->addLayout(body);
    if (spec.icon != ChoiceDialog::Icon::none) {
        auto* icon = new QLabel(&dialog);
        const int side = dialog.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &dialog);
        icon->setPixmap(dialog.style()->standardIcon(pixmap_of(spec.icon), nullptr, &dialog).pixmap(side, side));
        icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
        body->addWidget(icon, 0, Qt::AlignTop);
        body->addSpacing(12);
    }
    auto* texts = new QVBoxLayout();
    body->addLayout(texts, 1);
    for (const std::string& p : spec.paragraphs) {
        auto* label = new QLabel(ansi(p), &dialog);
        label->setWordWrap(true);
        label->setTextFormat(Qt::PlainText);
        label->setMinimumWidth(380);
        texts->addWidget(label);
    }

    outer->addSpacing(8);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    outer->addLayout(row);
    std::uint32_t chosen = spec.cancel_id;
    std::vector<std::pair<std::uint32_t, QPushButton*>> buttons;
    for (const ChoiceButton& b : spec.buttons) {
        auto* button = new QPushButton(ansi(b.label), &dialog);
        // An auto-default button takes Enter whenever it has the focus; with this off, only the
        // is_default button does.
        button->setAutoDefault(false);
        if (b.is_default) {
            button->setDefault(true);
            button->setFocus();
        }
        const std::uint32_t id = b.id;
        QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog, &chosen, id] {
            chosen = id;
            dialog.accept();
        });
        row->addWidget(button);
        buttons.emplace_back(id, button);
    }
    dialog.setSizeGripEnabled(false);
    dialog.adjustSize();
    dialog.setFixedSize(dialog.sizeHint());

    if (pending.armed) {
        // Copied and disarmed before the event loop starts, so one answer serves one dialog and a
        // dialog opened meanwhile does not pick it up.
        const PendingAnswer answer = pending;
        pending = PendingAnswer{};
        // The dialog is the timer's context object: if it is gone first, the timer never fires,
        // which keeps the captured references to locals valid.
        QTimer::singleShot(answer.delay_ms < 0 ? 0 : answer.delay_ms, &dialog, [&dialog, &spec, &buttons, answer] {
            if (answer.seen != nullptr) {
                std::string text = dialog.windowTitle().toStdString() + "\n";
                for (const std::string& p : spec.paragraphs) text += p + "\n";
                for (const auto& [id, button] : buttons) text += button->text().toStdString() + "\n";
                *answer.seen = text;
            }
            if (!answer.png.empty()) dialog.grab().save(QString::fromStdString(answer.png), "PNG");
            // A real click() runs the same handler as the user's. With duplicate ids the first
            // button wins.
            for (const auto& [id, button] : buttons) {
                if (id == answer.id) {
                    button->click();
                    return;
                }
            }
            dialog.reject();
        });
    }
    dialog.exec();
    return chosen;
}

// Replaces an answer still waiting. The pointer in seen is kept as it is, so its string must live
// until the dialog has been answered.
void qt_answer_next_choice_dialog(std::uint32_t id, int delay_ms, std::string* seen, const std::string& png) {
    pending = PendingAnswer{true, id, delay_ms, seen, png};
}

}  // namespace zvk::ui
