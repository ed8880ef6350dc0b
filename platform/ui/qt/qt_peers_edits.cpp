// The edit peer on the toolkit: one-line fields (masked, limited to the room
// they have) and multi-line boxes.
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QTextOption>
#include <QValidator>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/qt/qt_keys.h"
#include "platform/ui/qt/qt_peer_common.h"

namespace zvk::ui::qt_peer {
namespace {

// The character a password field masks its text with: the desktop's
// style with another mask.
class MaskStyle : public QProxyStyle {
  public:
    explicit MaskStyle(char32_t mask) : mask_(mask) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        // The hint travels as an int, so the mask's code point is cast; other hints fall through
        // to the desktop's style.
        if (hint == SH_LineEdit_PasswordCharacter) return static_cast<int>(mask_);
        return QProxyStyle::styleHint(hint, option, widget, data);
    }

  private:
    char32_t mask_;
};

// What the user may type, paste or replace in a one-line field: nothing
// that makes the text longer than the limit, or than the program's longer
// text.  The program's own text passes (the toolkit checks it without
// refusing it).
class RoomValidator : public QValidator {
  public:
    // The limit and the length are held by reference, so a later set_limit or set_text counts at
    // the next check without a new validator. Both must stay valid for as long as the toolkit can
    // call validate.
    RoomValidator(QObject* owner, const int& limit, const int& length)
        : QValidator(owner), limit_(limit), length_(length) {}
    State validate(QString& input, int&) const override {
        // With a limit of 5 and a length of 3, a sixth character is refused. With a limit of 5 and
        // a program text of 8, edits may still reach 8 but not 9. A limit of 0 lets any length
        // pass.
        return limit_ > 0 && input.size() > std::max(limit_, length_) ? Invalid : Acceptable;
    }

  private:
    const int& limit_;
    const int& length_;
};

// One peer for both kinds of field. The constructor sets either single_ or multi_ and leaves the
// other null, and the methods branch on that. Since both pointers are null once the widget is
// gone, live() has to be checked before either is used.
class QEditPeer : public QPeer<EditPeer> {
  public:
    QEditPeer(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect, std::uint32_t style)
        : QPeer(ui, PeerKind::edit, parent, id, rect, style) {
        QWidget* w;
        if (style & ES_MULTILINE) {
            auto* e = new QPlainTextEdit;
            e->setReadOnly(style & ES_READONLY);
            // The scroll bars the style asks for show always; without the
            // horizontal one the lines wrap at the field's edge.
            e->setVerticalScrollBarPolicy((style & WS_VSCROLL) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
            e->setHorizontalScrollBarPolicy((style & WS_HSCROLL) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
            e->setLineWrapMode((style & WS_HSCROLL) ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
            e->setFrameShape((style & WS_BORDER) ? QFrame::StyledPanel : QFrame::NoFrame);
            // textChanged also fires for changes the program makes, so set_text and
            // replace_selection block the signals around theirs; otherwise each would be reported
            // as EN_CHANGE.
            QObject::connect(e, &QPlainTextEdit::textChanged, e, [this] { changed(); });
            multi_ = e;
            w = e;
        } else {
            auto* e = new QLineEdit;
            e->setReadOnly(style & ES_READONLY);
            // QLineEdit has a maximum length of its own and cuts the program's text to it. Lifting
            // it leaves the limit to the validator and the key watcher, which both allow a longer
            // program text.
            e->setMaxLength(INT_MAX);
            e->setFrame((style & WS_BORDER) != 0);
            e->setValidator(new RoomValidator(e, limit_, length_));
            if (style & ES_PASSWORD) {
                e->setEchoMode(QLineEdit::Password);
                // The style's own mask is read here so that password_char answers correctly before
                // any set_password_char.
                mask_ = e->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, e);
            }
            QObject::connect(e, &QLineEdit::textEdited, e, [this] {
                // The length follows each edit, so the room of an over-long text shrinks as the
                // user deletes: with a limit of 5, a text of 8 cut to 7 can grow back to 7, not to
                // 8.
                length_ = length();
                post_command(EN_CHANGE);
            });
            single_ = e;
            w = e;
        }
        // Typing past the limit is refused here, with EN_MAXTEXT, so both
        // kinds of field behave alike.
        new Watcher(w, QEvent::KeyPress, [this](QEvent* e) {
            auto* k = static_cast<QKeyEvent*>(e);
            if (limit_ == 0 || read_only()) return false;
            bool inserts = !k->text().isEmpty() && k->text().at(0) >= QChar(' ');
            // Return puts a line break into a multi-line field, but its text is a control
            // character below the space, so it has to be recognised by its key.
            if (multi_ && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) inserts = true;
            if (!inserts) return false;
            int start = 0, end = 0;
            selection(start, end);
            // With a limit of 10, a full field and 2 characters selected, a key gives 10 - 2 + 1 =
            // 9 and passes. Without a selection it gives 11 and is refused with EN_MAXTEXT. A
            // program text of 12 may be typed over but not lengthened.
            if (length() - (end - start) + 1 <= std::max(limit_, length())) return false;
            post_command(EN_MAXTEXT);
            return true;
        });
        // With the keys through the window, the toolkit's keys go to the
        // window's widget, which hands them to the facade; they come back
        // to the field as the window's messages (on_message).
        for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
            new Watcher(w, type, [this](QEvent* e) {
                // While on_message replays a key into the field, replaying_ lets it through;
                // without that test the key would go back to the window again and never reach the
                // field.
                if (!keys_through_window_ || replaying_ || !widget_ || !widget_->parentWidget()) return false;
                QCoreApplication::sendEvent(widget_->parentWidget(), e);
                return true;
            });
        adopt(w, parent, rect);
        // This must follow adopt: it works on widget_ and returns at once while that is null.
        hide_selection_unfocused();
    }
    std::string text() const override {
        if (!live()) return {};
        return us(single_ ? single_->text() : multi_->toPlainText());
    }
    std::string display_text() const override {
        if (!live()) return {};
        // In a password field displayText gives the mask characters where text() gives the real
        // ones; a multi-line field has no mask, so both answer alike there.
        return us(single_ ? single_->displayText() : multi_->toPlainText());
    }
    bool set_password_char(char32_t c) override {
        if (!live() || !single_) return false;
        mask_ = c;
        if (c == 0) {
            // The mask style stays installed, as it matters to masked fields alone; the next
            // nonzero character replaces it.
            single_->setEchoMode(QLineEdit::Normal);
            return true;
        }
        // The style goes first: the field takes its mask as the echo mode
        // changes and as its style changes.
        QStyle* before = mask_style_;
        mask_style_ = new MaskStyle(c);
        // setStyle does not take ownership, so the field is made the style's parent and deletes it
        // with itself.
        mask_style_->setParent(single_);
        single_->setStyle(mask_style_);
        // The old style may go now that the field uses the new one; deleting it before setStyle
        // would leave the field with a dead style. The first time it is null, and the delete does
        // nothing.
        delete before;
        single_->setEchoMode(QLineEdit::Password);
        return true;
    }
    char32_t password_char() const override { return live() && single_ ? mask_ : 0; }
    bool set_text(const std::string& text) override {
        if (!live()) return false;
        QString t = one_line(qs(text));
        // Set ahead of the text, so the validator already grants the program's text its full
        // length when the field checks it.
        length_ = static_cast<int>(t.size());
        if (single_) {
            QSignalBlocker hold(single_);
            single_->setText(t);
            // setText leaves the caret at the end; a text set by the program starts with the caret
            // before its first character.
            single_->setCursorPosition(0);
        } else {
            QSignalBlocker hold(multi_);
            multi_->setPlainText(t);
        }
        return true;
    }
    int limit() const override { return live() ? limit_ : -1; }
    bool set_limit(int characters) override {
        if (!live() || characters < 0) return false;
        limit_ = characters;
        // Text already longer than the new limit is kept, not cut, and its present length becomes
        // the room for later edits.
        length_ = length();
        return true;
    }
    bool read_only() const override {
        if (!live()) return false;
        return single_ ? single_->isReadOnly() : multi_->isReadOnly();
    }
    bool set_read_only(bool on) override {
        if (!live()) return false;
        if (single_) single_->setReadOnly(on);
        else multi_->setReadOnly(on);
        return true;
    }
    // Gives the selection as [start, end), or the caret's place in both when nothing is selected.
    bool selection(int& start, int& end) const override {
        if (!live()) return false;
        if (single_) {
            // QLineEdit answers -1 as the start when nothing is selected, hence the separate case;
            // a QTextCursor gives its position for both ends by itself.
            if (single_->hasSelectedText()) {
                start = static_cast<int>(single_->selectionStart());
                end = static_cast<int>(single_->selectionEnd());
            } else {
                start = end = static_cast<int>(single_->cursorPosition());
            }
        } else {
            QTextCursor c = multi_->textCursor();
            start = c.selectionStart();
            end = c.selectionEnd();
        }
        return true;
    }
    bool set_selection(int start, int end) override {
        if (!live()) return false;
        int n = length();
        // In a text of 10, (0, -1) selects everything and (-1, 4) just puts the caret at 4. A
        // start beyond the end, such as (7, 3), is kept: the same characters are selected with the
        // caret at 3.
        if (end < 0 || end > n) end = n;
        if (start < 0) start = end;
        start = std::min(start, n);
        if (single_) {
            QSignalBlocker hold(single_);
            if (start == end) single_->setCursorPosition(end);
            else single_->setSelection(start, end - start);
        } else {
            QSignalBlocker hold(multi_);
            // textCursor hands out a copy, so nothing moves until setTextCursor gives it back. The
            // first setPosition places the anchor, the second drags the caret away from it.
            QTextCursor c = multi_->textCursor();
            c.setPosition(start);
            c.setPosition(end, QTextCursor::KeepAnchor);
            multi_->setTextCursor(c);
        }
        return true;
    }
    int caret() const override {
        if (!live()) return -1;
        return single_ ? static_cast<int>(single_->cursorPosition()) : multi_->textCursor().position();
    }
    bool replace_selection(const std::string& text) override {
        if (!live()) return false;
        int start = 0, end = 0;
        selection(start, end);
        QString with = single_ ? one_line(qs(text)) : qs(text);
        // The text is cut silently to the room left. With a limit of 10, 9 characters and 2 of
        // them selected, 10 - (9 - 2) = 3 characters fit. If the program's text already exceeds
        // the limit, it can be replaced but not lengthened.
        if (limit_ > 0) with = with.left(std::max(0, std::max(limit_, length()) - (length() - (end - start))));
        // The validator reads length_ during the insert, so it gets the expected length first;
        // afterwards the field's own count takes its place.
        length_ = length() - (end - start) + static_cast<int>(with.size());
        if (single_) {
            QSignalBlocker hold(single_);
            single_->insert(with);
        } else {
            QSignalBlocker hold(multi_);
            multi_->insertPlainText(with);
        }
        length_ = length();
        return true;
    }
    int line_count() const override {
        if (!live()) return 0;
        // Blocks are the lines between line breaks; a long line that wraps counts once.
        return single_ ? 1 : multi_->document()->blockCount();
    }
    int first_visible_line() const override {
        if (!live()) return -1;
        // A QPlainTextEdit scrolls vertically by lines, not pixels, so the bar's value serves as a
        // line index.
        return single_ ? 0 : multi_->verticalScrollBar()->value();
    }
    bool scroll_lines(int lines) override {
        if (!live() || !multi_) return false;
        QScrollBar* bar = multi_->verticalScrollBar();
        // The bar clamps the value to its range, so scrolling past either end stops there and
        // still answers true. Negative counts scroll up.
        bar->setValue(bar->value() + lines);
        return true;
    }
    bool user_type(const std::string& text) override {
        if (!live() || read_only() || !ui_.is_window_enabled(hwnd())) return false;
        std::string before = this->text();
        send_text(widget_, text);
        // Success means the text is different: keys refused at the limit answer false, and so does
        // typing the selected letter over itself.
        return this->text() != before;
    }
    bool user_click(int position) override {
        if (!live() || !ui_.is_window_enabled(hwnd())) return false;
        take_focus();
        // Taking the focus can run the owner's handlers, which may destroy this field, so it is
        // checked again.
        if (!live()) return false;
        int at = std::clamp(position, 0, length());
        if (single_) {
            single_->setCursorPosition(at);
        } else {
            QTextCursor c = multi_->textCursor();
            c.setPosition(at);
            multi_->setTextCursor(c);
        }
        return true;
    }

    // Plays a key as a keyboard would: modifiers down, key down and up, modifiers up. Ctrl with C
    // carries the character 'C' - 'A' + 1 = 3. True means that the key was sent, not that it
    // changed anything.
    bool user_key(std::uint32_t vk, bool ctrl, bool shift) override {
        if (!live() || !ui_.is_window_enabled(hwnd())) return false;
        const int key = qt_key_of(vk);
        if (key == Qt::Key_unknown) return false;
        Qt::KeyboardModifiers held;
        if (ctrl) held |= Qt::ControlModifier;
        if (shift) held |= Qt::ShiftModifier;
        // Ctrl with a letter types its control character, as on a desktop.
        const QString text = ctrl && vk >= 'A' && vk <= 'Z' ? QString(QChar(char16_t(vk - 'A' + 1))) : QString();
        auto send = [this](QEvent::Type type, int code, Qt::KeyboardModifiers mods, const QString& t) {
            QKeyEvent e(type, code, mods, t);
            // A handler of an earlier key may have destroyed the field, so each event checks the
            // widget anew.
            if (widget_) QCoreApplication::sendEvent(widget_, &e);
        };
        if (ctrl) send(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier, {});
        if (shift) send(QEvent::KeyPress, Qt::Key_Shift, held, {});
        send(QEvent::KeyPress, key, held, text);
        send(QEvent::KeyRelease, key, held, text);
        // The modifiers come up in reverse order, each release carrying those still held: after
        // Shift is released, Ctrl alone remains.
        if (shift) send(QEvent::KeyRelease, Qt::Key_Shift, held & ~Qt::ShiftModifier, {});
        if (ctrl) send(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier, {});
        return true;
    }

    bool set_tab_stops(std::vector<int> stops) override {
        if (!live() || !multi_) return false;
        tabs_ = std::move(stops);
        // Starting from the document's present option keeps its other settings, such as the
        // wrapping. The stops go in unscaled, unlike a list's, which are multiplied by the average
        // character width.
        QTextOption option = multi_->document()->defaultTextOption();
        QList<qreal> at;
        for (int x : tabs_) at.append(qreal(x));
        option.setTabArray(at);
        multi_->document()->setDefaultTextOption(option);
        return true;
    }
    std::vector<int> tab_stops() const override { return live() ? tabs_ : std::vector<int>{}; }

  protected:
    // The window's keys (keys_through_window) go into the field as the
    // toolkit's key events: a key with the modifiers the facade has down
    // (editing keys, the clipboard and undo shortcuts), a character as its
    // text.  Alt's keys are the window's.
    bool on_message(std::uint32_t message, WParam w, LParam, LResult&) override {
        if (!keys_through_window_ || !live()) return false;
        if (message != WM_KEYDOWN && message != WM_KEYUP && message != WM_CHAR) return false;
        std::unique_ptr<QKeyEvent> key;
        if (message == WM_CHAR) {
            key = field_char_event(w);
            // A character that yields no key event is still taken, so the default handling does
            // not see it.
            if (!key) return true;
        } else {
            // Backspace does its work as WM_CHAR; replaying its key message as well would delete
            // twice.
            if (w == VK_BACK) return false;
            Qt::KeyboardModifiers held;
            // The high bit of the key state says that the key is down.
            if (ui_.get_key_state(VK_CONTROL) & 0x8000) held |= Qt::ControlModifier;
            if (ui_.get_key_state(VK_SHIFT) & 0x8000) held |= Qt::ShiftModifier;
            const int code = qt_key_of(static_cast<std::uint32_t>(w));
            if (code == Qt::Key_unknown) return false;
            // Tab carries its character, which a multi-line field types.
            const QString text = code == Qt::Key_Tab ? QStringLiteral("\t") : QString();
            key = std::make_unique<QKeyEvent>(message == WM_KEYDOWN ? QEvent::KeyPress : QEvent::KeyRelease, code, held,
                                              text);
        }
        // Keeps the constructor's key watchers from sending the replayed key back to the window.
        replaying_ = true;
        replay_key(widget_, key.get());
        replaying_ = false;
        // The default handling follows a key (F1 asks for help).
        return message == WM_CHAR;
    }
    void on_colours(Colour text, Colour background) override {
        QPeer::on_colours(text, background);
        // Runs after the base class, so the hidden selection is worked out from the new colours
        // rather than the old ones.
        hide_selection_unfocused();
    }

  private:
    // Counts UTF-16 units, so a character outside the basic plane counts as two. The caller must
    // have checked live(), since without single_ this goes straight to multi_.
    int length() const { return static_cast<int>(single_ ? single_->text().size() : multi_->toPlainText().size()); }
    QString one_line(QString t) const {
        if (single_) {
            // A one-line field keeps what stands before the first break: "ab\r\ncd" becomes "ab".
            qsizetype nl = t.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
            if (nl >= 0) t.truncate(nl);
        }
        return t;
    }
    // Without ES_NOHIDESEL the selection does not show while the field
    // has no focus.
    void hide_selection_unfocused() {
        if (!widget_ || (style() & ES_NOHIDESEL)) return;
        QPalette p = widget_->palette();
        // An unfocused selection painted in the field's own background and text colours looks like
        // unselected text, while the selection itself stays and shows again with the focus.
        p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Inactive, QPalette::Base));
        p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Inactive, QPalette::Text));
        widget_->setPalette(p);
    }
    void changed() {
        // A paste past the limit (or past the program's longer text) is
        // cut back.
        const int room = std::max(limit_, length_);
        // With a limit of 10 and an earlier length of 8, a paste that makes 14 is cut to the first
        // 10, and EN_MAXTEXT goes out before EN_CHANGE. The cut takes the end of the whole text,
        // even when the paste went into the middle.
        if (limit_ > 0 && multi_->toPlainText().size() > room) {
            // Without the block, setPlainText would call this method again from inside itself.
            QSignalBlocker hold(multi_);
            multi_->setPlainText(multi_->toPlainText().left(room));
            // setPlainText puts the caret at the start, so it is moved to where the text was cut.
            multi_->moveCursor(QTextCursor::End);
            post_command(EN_MAXTEXT);
        }
        length_ = length();
        post_command(EN_CHANGE);
    }

    QPointer<QLineEdit> single_;
    QPointer<QPlainTextEdit> multi_;
    std::vector<int> tabs_;
    // The most characters the user may enter; 0 means no limit.
    int limit_ = 0;
    // The length of the text as the program or the user last left it.
    int length_ = 0;
    // The mask's code point, 0 while the text shows plainly.
    char32_t mask_ = 0;
    QPointer<QStyle> mask_style_;
    bool replaying_ = false;
};

}  // namespace

std::unique_ptr<EditPeer> make_edit(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect, std::uint32_t style) {
    return std::make_unique<QEditPeer>(ui, parent, id, rect, style);
}

}  // namespace zvk::ui::qt_peer
