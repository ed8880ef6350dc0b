// The control peers as the toolkit's own widgets.  What the program sets
// goes in with the widget's signals blocked, so only the user's actions
// (the toolkit's input events, or the toolkit's own user-action calls such
// as a button's click) reach the signal handlers, which post the owner's
// notifications into the facade's queue.  List boxes, combo boxes and
// tables show models of ours through item-model adapters, so their
// entries cost no widgets.  A widget is held by a guarded pointer: when
// the toolkit deletes it with its parent widget first, the peer sees that.
#include <QAbstractItemView>
#include <QGridLayout>
#include <QFrame>
#include <QAbstractListModel>
#include <QAbstractTableModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QAbstractSpinBox>
#include <QStyleOptionSpinBox>
#include <QStyleOptionSlider>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <QStyleOptionTab>
#include <QToolButton>
#include <QTabBar>
#include <QTableView>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextOption>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QVBoxLayout>
#include <QToolBar>
#include <QToolTip>
#include <QValidator>
#include <algorithm>
#include <climits>
#include <map>
#include <type_traits>
#include <vector>
#include <utility>

#include "platform/host_codepage.h"
#include "platform/ui/grid_state.h"
#include "platform/ui/tab_layout.h"
#include "platform/ui/menus.h"
#include "platform/ui/qt/qt_image.h"
#include "platform/ui/qt/qt_keys.h"
#include "platform/ui/qt/qt_menus.h"
#include "platform/ui/qt/qt_peers.h"

namespace zvk::ui {
namespace {

QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string us(const QString& s) { return s.toUtf8().toStdString(); }

QWidget* parent_widget(Ui& ui, Hwnd parent) {
    return ui.is_window(parent) ? static_cast<QWidget*>(ui.backend().native_widget(parent)) : nullptr;
}

// A click as the pointer gives it: press and release at a point of the
// widget, with the keys held.
void send_click(QWidget* w, QPoint at, Qt::KeyboardModifiers keys, bool double_click = false) {
    QPointF local(at);
    QPointF global(w->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, keys);
    QCoreApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, keys);
    QCoreApplication::sendEvent(w, &release);
    if (!double_click) return;
    QMouseEvent twice(QEvent::MouseButtonDblClick, local, global, Qt::LeftButton, Qt::LeftButton, keys);
    QCoreApplication::sendEvent(w, &twice);
    QMouseEvent release2(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, keys);
    QCoreApplication::sendEvent(w, &release2);
}

// Typing: a key press and release a character; "\b" is Backspace and
// "\n" Return.
void send_text(QWidget* w, const std::string& text) {
    for (char32_t c : utf8_to_chars(text)) {
        int key = 0;
        QString typed;
        if (c == U'\b') {
            // As the desktop gives it: the key with its control character.
            key = Qt::Key_Backspace;
            typed = QStringLiteral("\b");
        } else if (c == U'\n' || c == U'\r') {
            key = Qt::Key_Return;
            typed = QStringLiteral("\r");
        } else {
            typed = QString::fromUcs4(&c, 1);
            key = c < 0x80 ? static_cast<int>(QChar(static_cast<char16_t>(c)).toUpper().unicode()) : Qt::Key_unknown;
        }
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, typed);
        QCoreApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, typed);
        QCoreApplication::sendEvent(w, &release);
    }
}

// Runs a function on every event of one type a watched object gets; the
// function answers whether the event is eaten.
class Watcher : public QObject {
  public:
    Watcher(QObject* watched, QEvent::Type type, std::function<bool(QEvent*)> fn)
        : QObject(watched), type_(type), fn_(std::move(fn)) {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* e) override { return e->type() == type_ && fn_(e); }

  private:
    QEvent::Type type_;
    std::function<bool(QEvent*)> fn_;
};

// A key the window procedure handed back goes into the control's widget
// alone.  Sent through the application, a key the widget ignores (Shift,
// Tab, a key a list does not use) would travel on to the parent windows,
// whose widgets hand it to the facade once more as new input: keys came
// twice and a modifier stayed down after it was let go.
void replay_key(QWidget* w, QKeyEvent* e) {
    static_cast<QObject*>(w)->event(e);
}

// A character the window hands to a text field, as the toolkit's key
// event: Backspace deletes as its character comes (a CHAR event may take
// it); null for the other control characters (Ctrl with a letter), which
// acted as keys.
std::unique_ptr<QKeyEvent> field_char_event(WParam w) {
    const char16_t c = host_ansi_char(static_cast<std::uint8_t>(w));
    if (c == 0x08) return std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    if (c < 0x20 || c == 0x7F) return nullptr;
    return std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(QChar(c)));
}

// Common part: the widget, placed in the parent's widget, following the
// facade window's geometry, visibility and enabled state.
template <class Base>
class QPeer : public Base {
  public:
    using Base::Base;
    ~QPeer() override { delete widget_.data(); }
    void* native() const override { return widget_.data(); }

  protected:
    // Takes the widget: into the parent window's widget, else kept off the
    // screen (a display-free test has no parent widget).
    void adopt(QWidget* w, Hwnd parent, const Rect& rect) {
        widget_ = w;
        if (QWidget* pw = parent_widget(this->ui_, parent)) {
            w->setParent(pw);
        } else {
            w->setAttribute(Qt::WA_DontShowOnScreen);
        }
        w->setGeometry(rect.left, rect.top, std::max(1, rect.width()), std::max(1, rect.height()));
        w->setEnabled((this->style() & WS_DISABLED) == 0);
        w->setVisible((this->style() & WS_VISIBLE) != 0);
    }
    // A back end that shows the control's own window as a widget gets the
    // control's widget inside that, filling it; otherwise it stands in the
    // parent's widget at the window's place.
    void on_attached() override {
        if (widget_) widget_->setProperty(kPeerWindowProperty, QVariant::fromValue(this->hwnd()));
        auto* own = static_cast<QWidget*>(this->ui_.backend().native_widget(this->hwnd()));
        if (!widget_ || !own) return;
        in_own_ = true;
        widget_->setAttribute(Qt::WA_DontShowOnScreen, false);
        widget_->setParent(own);
        on_rect(this->ui_.get_window_rect_in_parent(this->hwnd()));
        widget_->setVisible(true);
    }
    void on_rect(const Rect& r) override {
        if (!widget_ || held()) return;
        if (in_own_) widget_->setGeometry(0, 0, std::max(1, r.width()), std::max(1, r.height()));
        else widget_->setGeometry(r.left, r.top, std::max(1, r.width()), std::max(1, r.height()));
    }
    void on_visible(bool visible) override {
        // Inside its own window's widget it shows and hides with that; a
        // tool bar holding it places and shows it.
        if (widget_ && !in_own_ && !held()) widget_->setVisible(visible);
    }
    void on_enabled(bool enabled) override {
        if (widget_) widget_->setEnabled(enabled);
    }
    void on_gone() override {
        delete widget_.data();
        widget_ = nullptr;
    }
    void on_font(const FontSpec& f) override {
        if (!widget_) return;
        QFont q(qs(f.face));
        q.setPointSize(f.points);
        q.setBold(f.bold);
        q.setItalic(f.italic);
        q.setUnderline(f.underline);
        q.setStrikeOut(f.strikeout);
        widget_->setFont(q);
    }
    void on_colours(Colour text, Colour background) override {
        if (!widget_) return;
        QPalette p = widget_->palette();
        QColor fg(text.r, text.g, text.b), bg(background.r, background.g, background.b);
        for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) p.setColor(role, fg);
        for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button}) p.setColor(role, bg);
        widget_->setPalette(p);
        widget_->setAutoFillBackground(true);
    }
    // The keyboard follows the facade's focus: into the widget when its
    // window gains it (unless a part of the widget has it already, as
    // after a click into it), out when the window loses it, so typing
    // does not go on into a control the facade left.
    // The focus shows: the toolkit's styles draw a control's focus frame
    // only in a window whose keyboard moved by keys, and the facade moves
    // it itself (Tab, mnemonics), never through the toolkit's Tab.
    void on_focus() override {
        if (!widget_) return;
        widget_->window()->setAttribute(Qt::WA_KeyboardFocusChange);
        if (!keyboard_inside()) widget_->setFocus(Qt::OtherFocusReason);
        widget_->update();
    }
    void on_focus_lost() override {
        if (keyboard_inside()) widget_->window()->focusWidget()->clearFocus();
    }
    // Whether the keyboard of the widget's window goes into the widget
    // (its window keeps that while another window is active).
    bool keyboard_inside() const {
        if (!widget_) return false;
        QWidget* has = widget_->window()->focusWidget();
        return has && (has == widget_ || widget_->isAncestorOf(has));
    }
    bool held() const { return widget_ && qobject_cast<QToolBar*>(widget_->parentWidget()); }
    // Tab, Shift+Tab and a character typed with Alt (a mnemonic) are the
    // window's keys whatever part of the control has the keyboard: they go
    // to the widget of the control's own window, which hands them to the
    // facade, where the owner moves the focus or answers the mnemonic.
    // The toolkit's lists and combo boxes would take them as a search for
    // an item (and a combo box's field would drop them).
    void dialog_keys_to_window(QWidget* part) {
        new Watcher(part, QEvent::KeyPress, [this](QEvent* e) {
            auto* k = static_cast<QKeyEvent*>(e);
            const Qt::KeyboardModifiers mods = k->modifiers();
            if (mods & Qt::ControlModifier) return false;
            const bool tab = (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) && !(mods & Qt::AltModifier);
            const bool mnemonic = (mods & Qt::AltModifier) && !k->text().isEmpty() && k->text().at(0).isPrint();
            if (!tab && !mnemonic) return false;
            auto* own = in_own_ ? static_cast<QWidget*>(this->ui_.backend().native_widget(this->hwnd())) : nullptr;
            if (own == nullptr || !this->alive()) return false;
            QKeyEvent copy(k->type(), k->key(), mods, k->text(), k->isAutoRepeat(), k->count());
            QCoreApplication::sendEvent(own, &copy);
            return true;
        });
    }
    // The widget when the peer can act (its window and its widget live).
    QWidget* live() const { return this->alive() ? widget_.data() : nullptr; }

    QPointer<QWidget> widget_;
    bool in_own_ = false;
};

// --- buttons ---------------------------------------------------------------

// A check box or radio button whose click changes nothing unless the
// style makes it automatic.
// A click on an automatic 3-state box goes unchecked, checked,
// indeterminate; on an automatic radio button it always checks it.
// One that is not automatic leaves its keys to its owner: the arrow keys
// and its mnemonic go on to the facade's window (which moves the focus
// or acts as the program says) instead of moving the toolkit's focus or
// clicking it; Space still clicks it.
template <class W>
class StayButton : public W {
  public:
    explicit StayButton(bool automatic) : automatic_(automatic) {}
    void keyPressEvent(QKeyEvent* e) override {
        const int k = e->key();
        if (!automatic_ && (k == Qt::Key_Up || k == Qt::Key_Down || k == Qt::Key_Left || k == Qt::Key_Right)) {
            e->ignore();
            return;
        }
        W::keyPressEvent(e);
    }
    void show_text(const QString& text) {
        this->setText(text);
        // The "&" still marks the letter; the owner answers it.
        if (!automatic_) this->setShortcut(QKeySequence());
    }
    void nextCheckState() override {
        if (!automatic_) return;
        if constexpr (std::is_same_v<W, QCheckBox>) {
            if (this->isTristate()) {
                Qt::CheckState s = this->checkState();
                this->setCheckState(s == Qt::Unchecked ? Qt::Checked
                                    : s == Qt::Checked ? Qt::PartiallyChecked
                                                       : Qt::Unchecked);
                return;
            }
            W::nextCheckState();
        } else {
            this->setChecked(true);
        }
    }

  private:
    bool automatic_;
};

class QButtonPeer : public QPeer<ButtonPeer> {
  public:
    QButtonPeer(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect, std::uint32_t style, const std::string& text)
        : QPeer(ui, PeerKind::button, parent, id, rect, style) {
        std::uint32_t type = style & BS_TYPEMASK;
        if (type == BS_OWNERDRAW) return;  // the canvas draws it
        QWidget* w = nullptr;
        if (type == BS_GROUPBOX) {
            w = new QGroupBox(qs(text));
        } else {
            QAbstractButton* b = nullptr;
            if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE) {
                auto* c = new StayButton<QCheckBox>(type == BS_AUTOCHECKBOX || type == BS_AUTO3STATE);
                c->setTristate(type == BS_3STATE || type == BS_AUTO3STATE);
                b = c;
            } else if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) {
                auto* r = new StayButton<QRadioButton>(type == BS_AUTORADIOBUTTON);
                r->setAutoExclusive(false);
                b = r;
            } else {
                auto* p = new QPushButton;
                p->setDefault(type == BS_DEFPUSHBUTTON);
                b = p;
            }
            set_button_text(b, qs(text));
            QObject::connect(b, &QAbstractButton::clicked, b, [this] {
                if ((this->style() & BS_TYPEMASK) == BS_AUTORADIOBUTTON) uncheck_group();
                post_command(BN_CLICKED);
            });
            w = b;
        }
        adopt(w, parent, rect);
        text_ = text;
    }
    std::string text() const override {
        if (!alive()) return {};
        if (auto* b = qobject_cast<QAbstractButton*>(widget_.data())) return us(b->text());
        if (auto* g = qobject_cast<QGroupBox*>(widget_.data())) return us(g->title());
        return text_;
    }
    bool set_text(const std::string& text) override {
        if (!alive()) return false;
        text_ = text;
        if (auto* b = qobject_cast<QAbstractButton*>(widget_.data())) set_button_text(b, qs(text));
        if (auto* g = qobject_cast<QGroupBox*>(widget_.data())) g->setTitle(qs(text));
        if (!widget_) ui_.invalidate_rect(hwnd(), nullptr, false);
        return true;
    }
    int check() const override {
        if (!alive()) return -1;
        if (auto* c = qobject_cast<QCheckBox*>(widget_.data()))
            return c->checkState() == Qt::Checked ? BST_CHECKED
                                                  : c->checkState() == Qt::PartiallyChecked ? BST_INDETERMINATE
                                                                                            : BST_UNCHECKED;
        if (auto* b = qobject_cast<QAbstractButton*>(widget_.data())) return b->isChecked() ? BST_CHECKED : 0;
        return drawn_check_;
    }
    bool set_check(int state) override {
        if (!alive() || state < 0 || state > 2) return false;
        if (auto* c = qobject_cast<QCheckBox*>(widget_.data())) {
            QSignalBlocker hold(c);
            c->setCheckState(state == BST_CHECKED ? Qt::Checked
                                                  : state == BST_INDETERMINATE ? Qt::PartiallyChecked : Qt::Unchecked);
        } else if (auto* r = qobject_cast<QRadioButton*>(widget_.data())) {
            QSignalBlocker hold(r);
            r->setChecked(state == BST_CHECKED);
        } else if (!widget_) {
            drawn_check_ = state;
        } else if (auto* p = qobject_cast<QPushButton*>(widget_.data())) {
            // A push button shows a check as a button held down; one not
            // checked does not latch under a click.
            QSignalBlocker hold(p);
            p->setCheckable(state == BST_CHECKED);
            p->setChecked(state == BST_CHECKED);
            drawn_check_ = state;
        } else {
            // A group box keeps no state; the program's setting is kept as
            // given.
            drawn_check_ = state;
        }
        return true;
    }
    bool user_click() override {
        if (!alive() || !ui_.is_window_enabled(hwnd())) return false;
        if ((style() & BS_TYPEMASK) == BS_GROUPBOX) return false;
        // The press gives it the focus (the toolkit's click call does not).
        take_focus();
        if (auto* b = qobject_cast<QAbstractButton*>(widget_.data())) {
            b->click();
            return true;
        }
        // Drawn by the canvas: the layer itself makes the click.
        ui_.invalidate_rect(hwnd(), nullptr, false);
        return post_command(BN_CLICKED);
    }
    bool user_double_click() override {
        if (!user_click()) return false;
        return post_command(BN_DOUBLECLICKED);
    }
    bool set_default(bool on) override {
        auto* p = alive() ? qobject_cast<QPushButton*>(widget_.data()) : nullptr;
        if (!p) return false;
        p->setDefault(on);
        return true;
    }
    bool is_default() const override {
        auto* p = alive() ? qobject_cast<QPushButton*>(widget_.data()) : nullptr;
        return p && p->isDefault();
    }
    Size indicator_size() const override {
        QWidget* w = live();
        if (qobject_cast<QCheckBox*>(w))
            return Size{w->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, w) +
                            w->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, w),
                        w->style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, w)};
        if (qobject_cast<QRadioButton*>(w))
            return Size{w->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, w) +
                            w->style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, w),
                        w->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight, nullptr, w)};
        return Size{};
    }

  protected:
    // The facade takes the keyboard away while the pointer's button is
    // down on the widget (another gadget's leave callback holds the focus
    // up): the toolkit would forget the press, so the release that follows
    // over the button could not click it.  The press stays; the owner
    // holds the click until the focus came, or drops it.
    void on_focus_lost() override {
        auto* b = qobject_cast<QAbstractButton*>(live());
        const bool down = b != nullptr && b->isDown();
        QPeer::on_focus_lost();
        if (down && live() == b) b->setDown(true);
    }
    static void set_button_text(QAbstractButton* b, const QString& text) {
        if (auto* c = dynamic_cast<StayButton<QCheckBox>*>(b))
            c->show_text(text);
        else if (auto* r = dynamic_cast<StayButton<QRadioButton>*>(b))
            r->show_text(text);
        else
            b->setText(text);
    }
    void on_paint() override {
        if (widget_ || !painter_) return;
        if (Canvas* c = ui_.canvas(hwnd())) painter_(*c, ui_.get_client_rect(hwnd()), false, drawn_check_ == 1);
    }

  private:
    std::string text_;
    int drawn_check_ = BST_UNCHECKED;
};

// --- edits -----------------------------------------------------------------

// The character a password field masks its text with: the desktop's
// style with another mask.
class MaskStyle : public QProxyStyle {
  public:
    explicit MaskStyle(char32_t mask) : mask_(mask) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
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
    RoomValidator(QObject* owner, const int& limit, const int& length)
        : QValidator(owner), limit_(limit), length_(length) {}
    State validate(QString& input, int&) const override {
        return limit_ > 0 && input.size() > std::max(limit_, length_) ? Invalid : Acceptable;
    }

  private:
    const int& limit_;
    const int& length_;
};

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
            QObject::connect(e, &QPlainTextEdit::textChanged, e, [this] { changed(); });
            multi_ = e;
            w = e;
        } else {
            auto* e = new QLineEdit;
            e->setReadOnly(style & ES_READONLY);
            e->setMaxLength(INT_MAX);
            e->setFrame((style & WS_BORDER) != 0);
            e->setValidator(new RoomValidator(e, limit_, length_));
            if (style & ES_PASSWORD) {
                e->setEchoMode(QLineEdit::Password);
                mask_ = e->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, e);
            }
            QObject::connect(e, &QLineEdit::textEdited, e, [this] {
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
            if (multi_ && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) inserts = true;
            if (!inserts) return false;
            int start = 0, end = 0;
            selection(start, end);
            if (length() - (end - start) + 1 <= std::max(limit_, length())) return false;
            post_command(EN_MAXTEXT);
            return true;
        });
        // With the keys through the window, the toolkit's keys go to the
        // window's widget, which hands them to the facade; they come back
        // to the field as the window's messages (on_message).
        for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
            new Watcher(w, type, [this](QEvent* e) {
                if (!keys_through_window_ || replaying_ || !widget_ || !widget_->parentWidget()) return false;
                QCoreApplication::sendEvent(widget_->parentWidget(), e);
                return true;
            });
        adopt(w, parent, rect);
        hide_selection_unfocused();
    }
    std::string text() const override {
        if (!live()) return {};
        return us(single_ ? single_->text() : multi_->toPlainText());
    }
    std::string display_text() const override {
        if (!live()) return {};
        return us(single_ ? single_->displayText() : multi_->toPlainText());
    }
    bool set_password_char(char32_t c) override {
        if (!live() || !single_) return false;
        mask_ = c;
        if (c == 0) {
            single_->setEchoMode(QLineEdit::Normal);
            return true;
        }
        // The style goes first: the field takes its mask as the echo mode
        // changes and as its style changes.
        QStyle* before = mask_style_;
        mask_style_ = new MaskStyle(c);
        mask_style_->setParent(single_);
        single_->setStyle(mask_style_);
        delete before;
        single_->setEchoMode(QLineEdit::Password);
        return true;
    }
    char32_t password_char() const override { return live() && single_ ? mask_ : 0; }
    bool set_text(const std::string& text) override {
        if (!live()) return false;
        QString t = one_line(qs(text));
        length_ = static_cast<int>(t.size());
        if (single_) {
            QSignalBlocker hold(single_);
            single_->setText(t);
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
    bool selection(int& start, int& end) const override {
        if (!live()) return false;
        if (single_) {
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
        if (end < 0 || end > n) end = n;
        if (start < 0) start = end;
        start = std::min(start, n);
        if (single_) {
            QSignalBlocker hold(single_);
            if (start == end) single_->setCursorPosition(end);
            else single_->setSelection(start, end - start);
        } else {
            QSignalBlocker hold(multi_);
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
        if (limit_ > 0) with = with.left(std::max(0, std::max(limit_, length()) - (length() - (end - start))));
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
        return single_ ? 1 : multi_->document()->blockCount();
    }
    int first_visible_line() const override {
        if (!live()) return -1;
        return single_ ? 0 : multi_->verticalScrollBar()->value();
    }
    bool scroll_lines(int lines) override {
        if (!live() || !multi_) return false;
        QScrollBar* bar = multi_->verticalScrollBar();
        bar->setValue(bar->value() + lines);
        return true;
    }
    bool user_type(const std::string& text) override {
        if (!live() || read_only() || !ui_.is_window_enabled(hwnd())) return false;
        std::string before = this->text();
        send_text(widget_, text);
        return this->text() != before;
    }
    bool user_click(int position) override {
        if (!live() || !ui_.is_window_enabled(hwnd())) return false;
        take_focus();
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
            if (widget_) QCoreApplication::sendEvent(widget_, &e);
        };
        if (ctrl) send(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier, {});
        if (shift) send(QEvent::KeyPress, Qt::Key_Shift, held, {});
        send(QEvent::KeyPress, key, held, text);
        send(QEvent::KeyRelease, key, held, text);
        if (shift) send(QEvent::KeyRelease, Qt::Key_Shift, held & ~Qt::ShiftModifier, {});
        if (ctrl) send(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier, {});
        return true;
    }

    bool set_tab_stops(std::vector<int> stops) override {
        if (!live() || !multi_) return false;
        tabs_ = std::move(stops);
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
            if (!key) return true;
        } else {
            if (w == VK_BACK) return false;
            Qt::KeyboardModifiers held;
            if (ui_.get_key_state(VK_CONTROL) & 0x8000) held |= Qt::ControlModifier;
            if (ui_.get_key_state(VK_SHIFT) & 0x8000) held |= Qt::ShiftModifier;
            const int code = qt_key_of(static_cast<std::uint32_t>(w));
            if (code == Qt::Key_unknown) return false;
            // Tab carries its character, which a multi-line field types.
            const QString text = code == Qt::Key_Tab ? QStringLiteral("\t") : QString();
            key = std::make_unique<QKeyEvent>(message == WM_KEYDOWN ? QEvent::KeyPress : QEvent::KeyRelease, code, held,
                                              text);
        }
        replaying_ = true;
        replay_key(widget_, key.get());
        replaying_ = false;
        // The default handling follows a key (F1 asks for help).
        return message == WM_CHAR;
    }
    void on_colours(Colour text, Colour background) override {
        QPeer::on_colours(text, background);
        hide_selection_unfocused();
    }

  private:
    int length() const { return static_cast<int>(single_ ? single_->text().size() : multi_->toPlainText().size()); }
    QString one_line(QString t) const {
        if (single_) {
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
        p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Inactive, QPalette::Base));
        p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Inactive, QPalette::Text));
        widget_->setPalette(p);
    }
    void changed() {
        // A paste past the limit (or past the program's longer text) is
        // cut back.
        const int room = std::max(limit_, length_);
        if (limit_ > 0 && multi_->toPlainText().size() > room) {
            QSignalBlocker hold(multi_);
            multi_->setPlainText(multi_->toPlainText().left(room));
            multi_->moveCursor(QTextCursor::End);
            post_command(EN_MAXTEXT);
        }
        length_ = length();
        post_command(EN_CHANGE);
    }

    QPointer<QLineEdit> single_;
    QPointer<QPlainTextEdit> multi_;
    std::vector<int> tabs_;
    int limit_ = 0;
    // The length of the text as the program or the user last left it.
    int length_ = 0;
    char32_t mask_ = 0;
    QPointer<QStyle> mask_style_;
    bool replaying_ = false;
};

// --- list and combo boxes ----------------------------------------------------

// The canvas of a drawn item: the view's painter, in the view's coordinates.
class PainterCanvas : public Canvas {
  public:
    explicit PainterCanvas(QPainter& painter) : p_(painter) {}
    FontMetrics metrics(const FontSpec& f) override {
        QFontMetrics m(font(f));
        return {m.averageCharWidth(), m.height(), m.ascent()};
    }
    std::int32_t text_width(const std::string& text, const FontSpec& f) override {
        return QFontMetrics(font(f)).horizontalAdvance(qs(text));
    }
    void fill_rect(const Rect& r, Colour c) override { p_.fillRect(rect(r), colour(c)); }
    void frame_rect(const Rect& r, Colour c) override {
        if (r.empty()) return;
        p_.setPen(colour(c));
        p_.setBrush(Qt::NoBrush);
        p_.drawRect(r.left, r.top, r.width() - 1, r.height() - 1);
    }
    void line(Point from, Point to, Colour c) override {
        p_.setPen(colour(c));
        p_.drawLine(from.x, from.y, to.x, to.y);
    }
    void text(Point at, const std::string& text, const FontSpec& f, Colour fg, Colour bg, bool opaque) override {
        QFont qf = font(f);
        QFontMetrics m(qf);
        QString t = qs(text);
        if (opaque) p_.fillRect(at.x, at.y, m.horizontalAdvance(t), m.height(), colour(bg));
        p_.setFont(qf);
        p_.setPen(colour(fg));
        p_.drawText(QPoint(at.x, at.y + m.ascent()), t);
    }
    void invert_rect(const Rect& r) override {
        p_.save();
        p_.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p_.fillRect(rect(r), Qt::white);
        p_.restore();
    }

  protected:
    void clip_changed() override {
        if (const Rect* c = clip()) p_.setClipRect(rect(*c));
        else p_.setClipping(false);
    }

  private:
    static QRect rect(const Rect& r) { return QRect(r.left, r.top, r.width(), r.height()); }
    static QColor colour(Colour c) { return QColor(c.r, c.g, c.b); }
    static QFont font(const FontSpec& f) {
        QFont q(qs(f.face));
        q.setPointSize(std::max(1, f.points));
        q.setBold(f.bold);
        q.setItalic(f.italic);
        q.setUnderline(f.underline);
        q.setStrikeOut(f.strikeout);
        return q;
    }
    QPainter& p_;
};

// An item delegate that lets the peer draw an item itself (answering
// true), else leaves it to the toolkit.
class PeerDelegate : public QStyledItemDelegate {
  public:
    std::function<bool(QPainter*, const QStyleOptionViewItem&, const QModelIndex&)> draw;
    // The rows' height the program set (0: the style's).
    int row_height = 0;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (!draw || !draw(p, option, index)) QStyledItemDelegate::paint(p, option, index);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        if (row_height > 0) s.setHeight(row_height);
        return s;
    }
};

// The toolkit key and text of a key a list replays into its view; 0 for
// the keys it does not act on.
int list_key(std::uint32_t vk, bool shift, QString* text) {
    switch (vk) {
    case VK_UP: return Qt::Key_Up;
    case VK_DOWN: return Qt::Key_Down;
    case VK_LEFT: return Qt::Key_Left;
    case VK_RIGHT: return Qt::Key_Right;
    case VK_PRIOR: return Qt::Key_PageUp;
    case VK_NEXT: return Qt::Key_PageDown;
    case VK_HOME: return Qt::Key_Home;
    case VK_END: return Qt::Key_End;
    case VK_SPACE: *text = QStringLiteral(" "); return Qt::Key_Space;
    default: break;
    }
    if (vk >= 'A' && vk <= 'Z') {
        *text = QString(QChar(char16_t(shift ? vk : vk + 32)));
        return Qt::Key_A + static_cast<int>(vk - 'A');
    }
    if (vk >= '0' && vk <= '9') {
        *text = QString(QChar(char16_t(vk)));
        return Qt::Key_0 + static_cast<int>(vk - '0');
    }
    return 0;
}

// An item's text with its tabs at the stops, in average characters of the
// view's font (none: every 8 characters), over the style's item look.
void draw_tabbed_item(QPainter* p, const QStyleOptionViewItem& option, const QWidget* view, const ItemList::Item& item,
                      const std::vector<int>& stops) {
    QStyleOptionViewItem o = option;
    o.text.clear();
    QStyle* st = view ? view->style() : QApplication::style();
    st->drawControl(QStyle::CE_ItemViewItem, &o, p, view);
    QTextOption layout;
    QList<QTextOption::Tab> tabs;
    const int cell = option.fontMetrics.averageCharWidth();
    for (int stop : stops) tabs.append(QTextOption::Tab(stop * cell, QTextOption::LeftTab));
    if (tabs.isEmpty()) layout.setTabStopDistance(8 * cell);
    else layout.setTabs(tabs);
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    p->save();
    p->setPen(item.greyed ? option.palette.color(QPalette::Disabled, QPalette::Text)
                          : option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    p->drawText(QRectF(option.rect.adjusted(2, 0, -2, 0)), qs(item.text), layout);
    p->restore();
}

// A line edit's selection [start, end) in characters (the caret's place
// when none), as a combo box's field gives it.
bool field_selection(const QLineEdit* field, int& start, int& end) {
    if (!field) return false;
    const QString t = field->text();
    const auto chars = [&](int units) { return int(t.left(units).toUcs4().size()); };
    if (field->hasSelectedText()) {
        start = chars(field->selectionStart());
        end = chars(field->selectionEnd());
    } else {
        start = end = chars(field->cursorPosition());
    }
    return true;
}
void set_field_selection(QLineEdit* field, int start, int end) {
    const QList<uint> chars = field->text().toUcs4();
    const auto units = [&](int n) {
        n = std::clamp(n, 0, int(chars.size()));
        return int(QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData()), n).size());
    };
    const int from = units(std::min(start, end)), to = units(std::max(start, end));
    if (from == to) field->setCursorPosition(from);
    else field->setSelection(from, to - from);
}

// Our item list as the toolkit's list model.
class ItemModel : public QAbstractListModel {
  public:
    explicit ItemModel(bool sorted) : list(sorted) {}
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : list.count(); }
    QVariant data(const QModelIndex& index, int role) const override {
        const ItemList::Item* item = list.at(index.row());
        if (item && role == Qt::ForegroundRole && item->greyed)
            return QGuiApplication::palette().brush(QPalette::Disabled, QPalette::Text);
        if (!item || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
        return qs(item->text);
    }
    // A list box's greyed item is drawn disabled and takes no click.
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        const ItemList::Item* item = list.at(index.row());
        if (refuse_greyed && item && item->greyed) return Qt::ItemNeverHasChildren;
        return QAbstractListModel::flags(index) | Qt::ItemNeverHasChildren;
    }
    bool replace(int index, ItemList::Item item) {
        if (!list.replace(index, std::move(item))) return false;
        emit dataChanged(this->index(index), this->index(index));
        return true;
    }
    bool refuse_greyed = false;
    int insert(int index, ItemList::Item item) {
        if (index < -1 || index > list.count()) return -1;
        int at = list.sorted() ? list.place_for(item.text) : (index == -1 ? list.count() : index);
        beginInsertRows({}, at, at);
        list.insert(at, std::move(item));
        endInsertRows();
        return at;
    }
    bool remove(int index) {
        if (!list.at(index)) return false;
        beginRemoveRows({}, index, index);
        list.remove(index);
        endRemoveRows();
        return true;
    }
    void assign(std::vector<ItemList::Item> items) {
        beginResetModel();
        list.assign(std::move(items));
        endResetModel();
    }
    ItemList list;
};

template <class Base>
class QItemsPeer : public QPeer<Base> {
  public:
    QItemsPeer(Ui& ui, PeerKind kind, Hwnd parent, std::uint32_t id, Rect rect, std::uint32_t style, bool sorted)
        : QPeer<Base>(ui, kind, parent, id, rect, style), model_(new ItemModel(sorted)) {}
    ~QItemsPeer() override {
        delete this->widget_.data();
        this->widget_ = nullptr;
        delete model_;
    }
    int count() const override { return this->live() ? model_->list.count() : -1; }
    int add(const std::string& text, std::uintptr_t data) override { return insert(-1, text, data); }
    int insert(int index, const std::string& text, std::uintptr_t data) override {
        if (!this->live()) return -1;
        QSignalBlocker hold(selection_source());
        return model_->insert(index, {text, data});
    }
    bool remove(int index) override {
        if (!this->live()) return false;
        QSignalBlocker hold(selection_source());
        return model_->remove(index);
    }
    bool clear() override { return assign({}); }
    bool assign(std::vector<ItemList::Item> items) override {
        if (!this->live()) return false;
        QSignalBlocker hold(selection_source());
        model_->assign(std::move(items));
        return true;
    }
    std::string item_text(int index) const override {
        const ItemList::Item* it = this->live() ? model_->list.at(index) : nullptr;
        return it ? it->text : std::string();
    }
    std::uintptr_t item_data(int index) const override {
        const ItemList::Item* it = this->live() ? model_->list.at(index) : nullptr;
        return it ? it->data : 0;
    }
    bool set_item(int index, ItemList::Item item) override {
        if (!this->live()) return false;
        QSignalBlocker hold(selection_source());
        return model_->replace(index, std::move(item));
    }
    bool item_greyed(int index) const override {
        const ItemList::Item* it = this->live() ? model_->list.at(index) : nullptr;
        return it && it->greyed;
    }
    int find(const std::string& prefix, int start, bool exact) const override {
        return this->live() ? model_->list.find(prefix, start, exact) : -1;
    }

  protected:
    virtual QObject* selection_source() const = 0;
    ItemModel* model_;
};

// Item views lay their items out late (on the toolkit's next round); a
// peer answering now lays them out first.
template <class V>
class NowView : public V {
  public:
    void layout_now() { this->executeDelayedItemsLayout(); }
    // The user scrolls by lines, as the wheel or the scroll bar's arrows.
    void scroll_lines(int lines) {
        layout_now();
        for (int i = 0; i < std::abs(lines); ++i)
            this->verticalScrollBar()->triggerAction(lines > 0 ? QAbstractSlider::SliderSingleStepAdd
                                                               : QAbstractSlider::SliderSingleStepSub);
    }
};

class QListPeer : public QItemsPeer<ListPeer> {
  public:
    QListPeer(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect, std::uint32_t style)
        : QItemsPeer(ui, PeerKind::list_box, parent, id, rect, style, (style & LBS_SORT) != 0) {
        view_ = new NowView<QListView>;
        view_->setUniformItemSizes(true);
        view_->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
        view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        if (style & LBS_NOSCROLLBAR) {
            view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        }
        view_->setSelectionMode(style & LBS_EXTENDEDSEL   ? QAbstractItemView::ExtendedSelection
                                : style & LBS_MULTIPLESEL ? QAbstractItemView::MultiSelection
                                                          : QAbstractItemView::SingleSelection);
        model_->refuse_greyed = true;
        view_->setModel(model_);
        auto* delegate = new PeerDelegate;
        delegate->setParent(view_);
        delegate->draw = [this](QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) {
            return draw_item(p, o, i);
        };
        view_->setItemDelegate(delegate);
        QObject::connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, view_, [this] {
            if (this->style() & LBS_NOTIFY) post_command(LBN_SELCHANGE);
        });
        QObject::connect(view_, &QAbstractItemView::doubleClicked, view_, [this] {
            if (this->style() & LBS_NOTIFY) post_command(LBN_DBLCLK);
        });
        adopt(view_, parent, rect);
        delegate_ = delegate;
        // Keys through the window: the view's keys go to the widget of the
        // list's own window, which hands them to the facade as that
        // window's input; those that reach the window procedure come back
        // (on_message) and are replayed into the view.
        const auto pass_keys = [this](QEvent* e) {
            if (!keys_through_window() || replaying_ || !in_own_ || !view_) return false;
            QWidget* own = view_->parentWidget();
            if (own == nullptr) return false;
            auto* k = static_cast<QKeyEvent*>(e);
            QKeyEvent copy(k->type(), k->key(), k->modifiers(), k->text(), k->isAutoRepeat(), k->count());
            QCoreApplication::sendEvent(own, &copy);
            return true;
        };
        new Watcher(view_, QEvent::KeyPress, pass_keys);
        new Watcher(view_, QEvent::KeyRelease, pass_keys);
        dialog_keys_to_window(view_);
    }
    bool set_item_height(int pixels) override {
        if (!live() || pixels < 1 || !delegate_) return false;
        delegate_->row_height = pixels;
        view_->doItemsLayout();
        return true;
    }
    int rows_visible() const override {
        if (!live()) return -1;
        view_->layout_now();
        int row = delegate_ && delegate_->row_height > 0 ? delegate_->row_height : view_->sizeHintForRow(0);
        if (row <= 0) row = view_->fontMetrics().height();
        return std::max(1, view_->viewport()->height() / std::max(row, 1));
    }
    int current() const override {
        if (!live()) return -1;
        if (multi()) return view_->currentIndex().row();
        QModelIndexList rows = view_->selectionModel()->selectedIndexes();
        return rows.isEmpty() ? -1 : rows.first().row();
    }
    bool set_current(int index) override {
        if (!live() || index < -1 || index >= count()) return false;
        QSignalBlocker hold(view_->selectionModel());
        QModelIndex at = model_->index(index);
        if (multi()) {
            view_->selectionModel()->setCurrentIndex(at, QItemSelectionModel::NoUpdate);
        } else if (index < 0) {
            view_->selectionModel()->clear();
        } else {
            view_->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect);
        }
        if (index >= 0) view_->scrollTo(at);
        return true;
    }
    int top_index() const override {
        if (!live()) return -1;
        view_->layout_now();
        return view_->verticalScrollBar()->value();
    }
    bool set_top_index(int index) override {
        if (!live() || index < 0 || index >= std::max(1, count())) return false;
        view_->layout_now();
        view_->verticalScrollBar()->setValue(index);
        return true;
    }
    bool is_selected(int index) const override {
        return live() && index >= 0 && view_->selectionModel()->isSelected(model_->index(index));
    }
    bool set_selected(int index, bool on) override {
        if (!live() || index < 0 || index >= count()) return false;
        if (!multi()) return set_current(on ? index : -1);
        QSignalBlocker hold(view_->selectionModel());
        view_->selectionModel()->select(model_->index(index),
                                        on ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
        return true;
    }
    std::vector<int> selected_items() const override {
        std::vector<int> out;
        if (!live()) return out;
        for (const QModelIndex& i : view_->selectionModel()->selectedIndexes()) out.push_back(i.row());
        std::sort(out.begin(), out.end());
        return out;
    }
    bool set_tab_stops(std::vector<int> stops) override {
        if (!live()) return false;
        tabs_ = std::move(stops);
        return true;
    }
    std::vector<int> tab_stops() const override { return live() ? tabs_ : std::vector<int>{}; }
    bool user_click(int index, Modifiers keys) override {
        if (!live() || index < 0 || index >= count() || !ui_.is_window_enabled(hwnd())) return false;
        take_focus();  // the press's, which a sent click does not give
        if (!live()) return false;
        QModelIndex at = model_->index(index);
        view_->layout_now();
        view_->scrollTo(at);
        Qt::KeyboardModifiers mods;
        if (keys.shift) mods |= Qt::ShiftModifier;
        if (keys.ctrl) mods |= Qt::ControlModifier;
        send_click(view_->viewport(), view_->visualRect(at).center(), mods);
        return true;
    }
    bool user_double_click(int index) override {
        if (!live() || index < 0 || index >= count() || !ui_.is_window_enabled(hwnd())) return false;
        take_focus();
        if (!live()) return false;
        QModelIndex at = model_->index(index);
        view_->layout_now();
        view_->scrollTo(at);
        send_click(view_->viewport(), view_->visualRect(at).center(), Qt::NoModifier, true);
        return true;
    }
    bool user_scroll(int lines) override {
        if (!live()) return false;
        view_->scroll_lines(lines);
        return true;
    }
    int item_at(Point p) const override {
        if (!live()) return -1;
        view_->layout_now();
        // The facade's point is in the view's own window; the rows stand
        // in its viewport.
        const QPoint at = view_->viewport()->mapFrom(view_, QPoint(p.x, p.y));
        return view_->indexAt(at).row();
    }

  protected:
    QObject* selection_source() const override { return view_ ? view_->selectionModel() : nullptr; }

  private:
    // Owner-drawn items through the painter, and texts with tabs aligned
    // at the stops (in characters of the view's font).
    bool draw_item(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) {
        bool selected = (option.state & QStyle::State_Selected) != 0;
        if ((style() & LBS_OWNERDRAWFIXED) && item_painter_) {
            p->save();
            PainterCanvas canvas(*p);
            const QRect& r = option.rect;
            item_painter_(canvas, Rect{r.left(), r.top(), r.right() + 1, r.bottom() + 1}, index.row(), selected);
            p->restore();
            return true;
        }
        const ItemList::Item* item = model_->list.at(index.row());
        if (!(style() & LBS_USETABSTOPS) || !item || item->text.find('\t') == std::string::npos) return false;
        draw_tabbed_item(p, option, view_, *item, tabs_);
        return true;
    }
    bool multi() const { return (style() & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }
    QPointer<NowView<QListView>> view_;
    std::vector<int> tabs_;
    PeerDelegate* delegate_ = nullptr;
    bool replaying_ = false;

  protected:
    // A key that came through the window goes into the view now.
    bool on_message(std::uint32_t message, WParam w, LParam l, LResult& result) override {
        (void)l;
        if ((message != WM_KEYDOWN && message != WM_KEYUP) || !keys_through_window() || !live()) return false;
        const bool shift = (ui_.get_key_state(VK_SHIFT) & 0x8000) != 0;
        const bool ctrl = (ui_.get_key_state(VK_CONTROL) & 0x8000) != 0;
        QString text;
        const int key = list_key(static_cast<std::uint32_t>(w), shift, &text);
        if (key == 0) return false;
        Qt::KeyboardModifiers mods;
        if (shift) mods |= Qt::ShiftModifier;
        if (ctrl) mods |= Qt::ControlModifier;
        QKeyEvent k(message == WM_KEYDOWN ? QEvent::KeyPress : QEvent::KeyRelease, key, mods, text);
        replaying_ = true;
        replay_key(view_.data(), &k);
        replaying_ = false;
        result = 0;
        return true;
    }
};

// A combo box that tells when its list drops down and closes, and whose
// field the peer may draw.
class DropCombo : public QComboBox {
  public:
    std::function<void(bool)> on_drop;
    std::function<void(QPainter&, const QRect&)> draw_field;
    bool down = false;
    void paintEvent(QPaintEvent* e) override {
        if (!draw_field) {
            QComboBox::paintEvent(e);
            return;
        }
        QPainter p(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        option.currentText.clear();
        option.currentIcon = QIcon();
        style()->drawComplexControl(QStyle::CC_ComboBox, &option, &p, this);
        draw_field(p, style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this));
    }
    // The dropped list's height the program set (0: the toolkit's).
    int drop_height = 0;
    void showPopup() override {
        QComboBox::showPopup();
        if (drop_height > 0) {
            // At most the height set; the toolkit sized it to its rows.
            QWidget* popup = view()->window();
            if (popup && popup != window() && popup->height() > drop_height)
                popup->resize(popup->width(), drop_height);
        }
        if (!down) {
            down = true;
            if (on_drop) on_drop(true);
        }
    }
    void hidePopup() override {
        QComboBox::hidePopup();
        if (down) {
            down = false;
            if (on_drop) on_drop(false);
        }
    }
};

class QComboPeer : public QItemsPeer<ComboPeer> {
  public:
    QComboPeer(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect, std::uint32_t style)
        : QItemsPeer(ui, PeerKind::combo_box, parent, id, rect, style, (style & CBS_SORT) != 0) {
        combo_ = new DropCombo;
        // A greyed item of a drop-down list without a field is out of reach
        // of the pointer and the keys.
        model_->refuse_greyed = (style & CBS_TYPEMASK) == CBS_DROPDOWNLIST;
        combo_->setModel(model_);
        if (has_field()) {
            combo_->setEditable(true);
            combo_->setCompleter(nullptr);
            combo_->setInsertPolicy(QComboBox::NoInsert);
            QObject::connect(combo_->lineEdit(), &QLineEdit::textEdited, combo_,
                             [this] { post_command(CBN_EDITCHANGE); });
        }
        combo_->setCurrentIndex(-1);
        if (style & CBS_OWNERDRAWFIXED) {
            use_delegate();
            if (!has_field())
                combo_->draw_field = [this](QPainter& p, const QRect& r) {
                    if (!owner_drawn() || combo_->currentIndex() < 0) return;
                    p.save();
                    PainterCanvas canvas(p);
                    item_painter_(canvas, Rect{r.left(), r.top(), r.right() + 1, r.bottom() + 1},
                                  combo_->currentIndex(), false);
                    p.restore();
                };
        }
        QObject::connect(combo_, &QComboBox::currentIndexChanged, combo_, [this] { post_command(CBN_SELCHANGE); });
        combo_->on_drop = [this](bool down) { post_command(down ? CBN_DROPDOWN : CBN_CLOSEUP); };
        adopt(combo_, parent, rect);
        dialog_keys_to_window(combo_);
        if (combo_->lineEdit() != nullptr) dialog_keys_to_window(combo_->lineEdit());
    }
    // The toolkit's box takes the first item as current when items come
    // into an empty one; ours has none until one is chosen or set.
    int insert(int index, const std::string& text, std::uintptr_t data) override {
        bool none = current() < 0;
        std::string field = edit_text();
        int at = QItemsPeer::insert(index, text, data);
        if (none) keep_none(field);
        return at;
    }
    bool assign(std::vector<ItemList::Item> items) override {
        std::string field = edit_text();
        if (!QItemsPeer::assign(std::move(items))) return false;
        keep_none(field);
        return true;
    }
    int current() const override { return live() ? combo_->currentIndex() : -1; }
    bool set_current(int index) override {
        if (!live() || index < -1 || index >= count()) return false;
        QSignalBlocker hold(combo_);
        combo_->setCurrentIndex(index);
        return true;
    }
    int top_index() const override { return live() ? top_ : -1; }
    bool set_top_index(int index) override {
        if (!live() || index < 0 || index >= std::max(1, count())) return false;
        top_ = index;
        combo_->view()->scrollTo(model_->index(index), QAbstractItemView::PositionAtTop);
        return true;
    }
    std::string edit_text() const override { return live() ? us(combo_->currentText()) : std::string(); }
    bool set_edit_text(const std::string& text) override {
        if (!live() || !has_field()) return false;
        QSignalBlocker hold(combo_);
        combo_->setEditText(qs(text));
        return true;
    }
    bool dropped() const override { return live() && combo_->down; }
    bool user_drop(bool down) override {
        if (!live() || (style() & CBS_TYPEMASK) == CBS_SIMPLE || down == combo_->down) return false;
        if (down) take_focus();
        if (!live()) return false;
        if (down) combo_->showPopup();
        else combo_->hidePopup();
        return true;
    }
    bool user_choose(int index) override {
        if (!live() || index < 0 || index >= count() || !ui_.is_window_enabled(hwnd())) return false;
        take_focus();
        if (!live()) return false;
        bool drops = (style() & CBS_TYPEMASK) != CBS_SIMPLE;
        if (drops && !combo_->down) combo_->showPopup();
        combo_->setCurrentIndex(index);
        if (drops) combo_->hidePopup();
        return true;
    }
    bool user_type(const std::string& text) override {
        if (!live() || !has_field() || !ui_.is_window_enabled(hwnd())) return false;
        send_text(combo_->lineEdit(), text);
        return true;
    }
    bool user_double_click(int) override { return false; }
    bool user_scroll(int) override { return false; }
    bool selection(int& start, int& end) const override {
        if (!live() || !has_field()) return false;
        return field_selection(combo_->lineEdit(), start, end);
    }
    bool set_selection(int start, int end) override {
        if (!live() || !has_field()) return false;
        set_field_selection(combo_->lineEdit(), start, end);
        return true;
    }
    bool replace_selection(const std::string& text) override {
        if (!live() || !has_field()) return false;
        QSignalBlocker hold(combo_);
        QSignalBlocker quiet(combo_->lineEdit());
        combo_->lineEdit()->insert(qs(text));
        return true;
    }
    bool set_drop_height(int pixels) override {
        if (!live() || pixels < 0) return false;
        combo_->drop_height = pixels;
        // The rows that fit scroll within it.
        const int row = std::max(1, combo_->view()->sizeHintForRow(0) > 0 ? combo_->view()->sizeHintForRow(0)
                                                                            : combo_->fontMetrics().height());
        combo_->setMaxVisibleItems(pixels > 0 ? std::max(1, pixels / row) : 10);
        return true;
    }
    int drop_height() const override {
        if (!live()) return -1;
        if (combo_->down && combo_->view()->window() != combo_->window()) return combo_->view()->window()->height();
        return combo_->drop_height;
    }
    bool set_field_height(int) override { return false; }
    bool set_tab_stops(std::vector<int> stops) override {
        if (!live()) return false;
        tabs_ = std::move(stops);
        use_delegate();
        // The field of a drop-down list shows the current item's tabs too.
        if (!has_field() && !(style() & CBS_OWNERDRAWFIXED))
            combo_->draw_field = [this](QPainter& p, const QRect& r) {
                const ItemList::Item* item = model_->list.at(combo_->currentIndex());
                if (!item) return;
                QStyleOptionViewItem o;
                o.initFrom(combo_);
                o.rect = r;
                o.state &= ~QStyle::State_Selected;
                draw_tabbed_item(&p, o, nullptr, *item, tabs_);
            };
        combo_->update();
        return true;
    }
    std::vector<int> tab_stops() const override { return live() ? tabs_ : std::vector<int>{}; }

  protected:
    QObject* selection_source() const override { return combo_.data(); }

  private:
    // The items go through our delegate: drawn by the owner, or with their
    // tabs at the stops.
    void use_delegate() {
        if (delegate_) return;
        auto* delegate = new PeerDelegate;
        delegate->setParent(combo_);
        delegate->draw = [this](QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) {
            if (owner_drawn()) {
                p->save();
                PainterCanvas canvas(*p);
                const QRect& r = o.rect;
                item_painter_(canvas, Rect{r.left(), r.top(), r.right() + 1, r.bottom() + 1}, i.row(),
                              (o.state & QStyle::State_Selected) != 0);
                p->restore();
                return true;
            }
            const ItemList::Item* item = model_->list.at(i.row());
            if (!item || item->text.find('\t') == std::string::npos) return false;
            draw_tabbed_item(p, o, combo_->view(), *item, tabs_);
            return true;
        };
        combo_->setItemDelegate(delegate);
        delegate_ = delegate;
    }
    void keep_none(const std::string& field) {
        if (!live()) return;
        QSignalBlocker hold(combo_);
        combo_->setCurrentIndex(-1);
        if (has_field()) combo_->setEditText(qs(field));
    }
    bool has_field() const { return (style() & CBS_TYPEMASK) != CBS_DROPDOWNLIST; }
    QPointer<DropCombo> combo_;
    int top_ = 0;
    std::vector<int> tabs_;
    PeerDelegate* delegate_ = nullptr;
};

// A simple combo box: a field over a list that is always shown (the
// toolkit's combo box only drops its list down).
class QSimpleComboPeer : public QItemsPeer<ComboPeer> {
  public:
    QSimpleComboPeer(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect, std::uint32_t style)
        : QItemsPeer(ui, PeerKind::combo_box, parent, id, rect, style, (style & CBS_SORT) != 0) {
        auto* box = new QWidget;
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        field_ = new QLineEdit;
        list_ = new NowView<QListView>;
        list_->setUniformItemSizes(true);
        list_->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
        list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        list_->setSelectionMode(QAbstractItemView::SingleSelection);
        list_->setModel(model_);
        column->addWidget(field_);
        column->addWidget(list_, 1);
        // The keyboard given to the box goes to its field; so does the
        // keyboard a click on a row of the list gives: the user types on
        // in the field the row was copied into.
        box->setFocusProxy(field_);
        list_->setFocusProxy(field_);
        QObject::connect(field_, &QLineEdit::textEdited, field_, [this] { post_command(CBN_EDITCHANGE); });
        QObject::connect(list_, &QAbstractItemView::doubleClicked, list_, [this] { post_command(CBN_DBLCLK); });
        auto* delegate = new PeerDelegate;
        delegate->setParent(list_);
        delegate->draw = [this](QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) {
            const ItemList::Item* item = model_->list.at(i.row());
            if (!item || item->text.find('\t') == std::string::npos) return false;
            draw_tabbed_item(p, o, list_, *item, tabs_);
            return true;
        };
        list_->setItemDelegate(delegate);
        QObject::connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, list_, [this] {
            QSignalBlocker hold(field_);
            field_->setText(qs(item_text(current())));
            post_command(CBN_SELCHANGE);
        });
        adopt(box, parent, rect);
        dialog_keys_to_window(field_);
        dialog_keys_to_window(list_);
    }
    int current() const override {
        if (!live()) return -1;
        QModelIndexList rows = list_->selectionModel()->selectedIndexes();
        return rows.isEmpty() ? -1 : rows.first().row();
    }
    bool set_current(int index) override {
        if (!live() || index < -1 || index >= count()) return false;
        QSignalBlocker hold(list_->selectionModel());
        if (index < 0) {
            list_->selectionModel()->clear();
        } else {
            list_->selectionModel()->setCurrentIndex(model_->index(index), QItemSelectionModel::ClearAndSelect);
            list_->scrollTo(model_->index(index));
            QSignalBlocker quiet(field_);
            field_->setText(qs(item_text(index)));
        }
        return true;
    }
    int top_index() const override {
        if (!live()) return -1;
        list_->layout_now();
        return list_->verticalScrollBar()->value();
    }
    bool set_top_index(int index) override {
        if (!live() || index < 0 || index >= std::max(1, count())) return false;
        list_->layout_now();
        list_->verticalScrollBar()->setValue(index);
        return true;
    }
    std::string edit_text() const override { return live() ? us(field_->text()) : std::string(); }
    bool set_edit_text(const std::string& text) override {
        if (!live()) return false;
        QSignalBlocker hold(field_);
        field_->setText(qs(text));
        return true;
    }
    bool dropped() const override { return false; }
    bool user_drop(bool) override { return false; }
    bool user_choose(int index) override {
        if (!live() || index < 0 || index >= count() || !ui_.is_window_enabled(hwnd())) return false;
        take_focus();
        if (!live()) return false;
        QModelIndex at = model_->index(index);
        list_->layout_now();
        list_->scrollTo(at);
        send_click(list_->viewport(), list_->visualRect(at).center(), Qt::NoModifier);
        return true;
    }
    bool user_double_click(int index) override {
        if (!user_choose(index) || !live()) return false;
        QModelIndex at = model_->index(index);
        send_click(list_->viewport(), list_->visualRect(at).center(), Qt::NoModifier, true);
        return true;
    }
    bool user_scroll(int lines) override {
        if (!live()) return false;
        list_->scroll_lines(lines);
        return true;
    }
    bool user_type(const std::string& text) override {
        if (!live() || !ui_.is_window_enabled(hwnd())) return false;
        send_text(field_, text);
        return true;
    }
    bool selection(int& start, int& end) const override { return live() && field_selection(field_, start, end); }
    bool set_selection(int start, int end) override {
        if (!live()) return false;
        set_field_selection(field_, start, end);
        return true;
    }
    bool replace_selection(const std::string& text) override {
        if (!live()) return false;
        QSignalBlocker hold(field_);
        field_->insert(qs(text));
        return true;
    }
    bool set_drop_height(int) override { return false; }
    int drop_height() const override { return live() ? 0 : -1; }
    bool set_field_height(int pixels) override {
        if (!live() || pixels < 0) return false;
        if (pixels > 0) {
            field_->setFixedHeight(pixels);
        } else {
            field_->setMinimumHeight(0);
            field_->setMaximumHeight(QWIDGETSIZE_MAX);
        }
        return true;
    }
    bool set_tab_stops(std::vector<int> stops) override {
        if (!live()) return false;
        tabs_ = std::move(stops);
        list_->viewport()->update();
        return true;
    }
    std::vector<int> tab_stops() const override { return live() ? tabs_ : std::vector<int>{}; }

  protected:
    QObject* selection_source() const override { return list_ ? list_->selectionModel() : nullptr; }

  private:
    QPointer<QLineEdit> field_;
    QPointer<NowView<QListView>> list_;
    std::vector<int> tabs_;
};

// --- statics, scroll bars, spin boxes, dates ---------------------------------

class QStaticPeer : public QPeer<StaticPeer> {
  public:
    QStaticPeer(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect, std::uint32_t style, const std::string& text)
        : QPeer(ui, PeerKind::static_text, parent, id, rect, style) {
        std::uint32_t type = style & SS_TYPEMASK;
        QWidget* w;
        if (type == SS_BLACKFRAME || type == SS_ETCHEDFRAME) {
            auto* f = new QFrame;
            f->setFrameStyle(type == SS_BLACKFRAME ? (QFrame::Box | QFrame::Plain) : (QFrame::Box | QFrame::Sunken));
            w = f;
            text_ = text;
        } else {
            auto* l = new QLabel;
            const bool middle = (style & SS_CENTERIMAGE) != 0 && type != SS_ICON;
            l->setAlignment((type == SS_CENTER ? Qt::AlignHCenter : type == SS_RIGHT ? Qt::AlignRight : Qt::AlignLeft) |
                            (middle ? Qt::AlignVCenter : Qt::AlignTop));
            // A text that may wrap wraps only in a label two lines high or
            // more: a label one line high shows its line unbroken, so a
            // label fitted to its text never loses a word to a rounding of
            // its width.
            const bool may_wrap = type != SS_ICON && type != SS_LEFTNOWORDWRAP && !middle;
            l->setWordWrap(false);
            if (may_wrap)
                for (QEvent::Type t : {QEvent::Resize, QEvent::FontChange})
                    new Watcher(l, t, [l](QEvent*) {
                        l->setWordWrap(l->height() >= 2 * l->fontMetrics().lineSpacing());
                        return false;
                    });
            if (style & WS_BORDER) {
                // A one-pixel box with no margin inside it: a label a line
                // high plus the box keeps its descenders.
                l->setFrameStyle(QFrame::Box | QFrame::Plain);
                l->setLineWidth(1);
                l->setMargin(0);
                // Nor the indent a framed label takes by default (half an
                // "x" at the top and the side), which pushes the line
                // down into the box's bottom.
                l->setIndent(0);
            }
            label_ = l;
            w = l;
            show_text(text);
        }
        new Watcher(w, QEvent::MouseButtonRelease, [this](QEvent*) {
            if (this->style() & SS_NOTIFY) post_command(STN_CLICKED);
            return false;
        });
        adopt(w, parent, rect);
    }
    std::string text() const override {
        if (!live()) return {};
        return text_;
    }
    bool set_text(const std::string& text) override {
        if (!live()) return false;
        if (label_) show_text(text);
        else text_ = text;
        return true;
    }
    bool user_click() override {
        if (!live()) return false;
        send_click(widget_, QPoint(1, 1), Qt::NoModifier);
        return true;
    }
    bool set_picture(Icon icon, SharedImage image) override {
        if (!live() || !label_ || (style() & SS_TYPEMASK) != SS_ICON) return false;
        icon_ = icon;
        image_ = std::move(image);
        QStyle* s = label_->style();
        const int size = s->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, label_);
        QPixmap face;
        switch (icon) {
        case Icon::error: face = s->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(size); break;
        case Icon::information: face = s->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(size); break;
        case Icon::question: face = s->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(size); break;
        case Icon::warning: face = s->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(size); break;
        case Icon::none:
            face = qt_pixmap(image_.get());
            if (face.isNull()) face = QApplication::windowIcon().pixmap(size);
            if (face.isNull()) face = s->standardIcon(QStyle::SP_ComputerIcon).pixmap(size);
            break;
        }
        label_->setPixmap(face);
        return true;
    }
    Icon picture(SharedImage* image) const override {
        if (image) *image = image_;
        return icon_;
    }

  private:
    // The text as given; with SS_MNEMONIC its mnemonic's letter is
    // underlined (the label shows it as rich text).
    void show_text(const std::string& text) {
        text_ = text;
        if ((style() & SS_MNEMONIC) == 0 || text.find('&') == std::string::npos) {
            label_->setTextFormat(Qt::PlainText);
            label_->setText(qs(text));
            return;
        }
        const QString given = qs(text);
        QString html;
        bool underlined = false;
        for (qsizetype k = 0; k < given.size(); ++k) {
            QChar c = given[k];
            if (c == QLatin1Char('&') && k + 1 < given.size()) {
                c = given[++k];
                if (c != QLatin1Char('&') && !underlined) {
                    html += QStringLiteral("<u>") + QString(c).toHtmlEscaped() + QStringLiteral("</u>");
                    underlined = true;
                    continue;
                }
            }
            html += c == QLatin1Char('\n') ? QStringLiteral("<br>") : QString(c).toHtmlEscaped();
        }
        label_->setTextFormat(Qt::RichText);
        label_->setText(QStringLiteral("<span style=\"white-space:pre-wrap\">") + html +
                        QStringLiteral("</span>"));
    }
    QPointer<QLabel> label_;
    std::string text_;
    Icon icon_ = Icon::none;
    SharedImage image_;
};

class QScrollBarPeer : public QPeer<ScrollBarPeer> {
  public:
    QScrollBarPeer(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect, std::uint32_t style)
        : QPeer(ui, PeerKind::scroll_bar, parent, id, rect, style) {
        bar_ = new QScrollBar((style & SBS_VERT) ? Qt::Vertical : Qt::Horizontal);
        bar_->setSingleStep(1);
        apply();
        QObject::connect(bar_, &QAbstractSlider::actionTriggered, bar_, [this](int action) {
            std::uint32_t code;
            switch (action) {
            case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
            case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
            case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
            case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
            case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
            case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
            case QAbstractSlider::SliderMove: post_scroll(SB_THUMBTRACK, bar_->sliderPosition()); return;
            default: return;
            }
            post_scroll(code, bar_->sliderPosition());
            post_scroll(SB_ENDSCROLL, bar_->sliderPosition());
        });
        QObject::connect(bar_, &QAbstractSlider::sliderReleased, bar_, [this] {
            post_scroll(SB_THUMBPOSITION, bar_->sliderPosition());
            post_scroll(SB_ENDSCROLL, bar_->sliderPosition());
        });
        adopt(bar_, parent, rect);
    }
    bool set_range(int min, int max) override {
        if (!live() || max < min) return false;
        min_ = min;
        max_ = max;
        apply();
        return true;
    }
    bool range(int& min, int& max) const override {
        if (!live()) return false;
        min = min_;
        max = max_;
        return true;
    }
    bool set_page(int page) override {
        if (!live() || page < 0) return false;
        page_ = page;
        apply();
        return true;
    }
    int page() const override { return live() ? page_ : -1; }
    bool set_page_step(int positions) override {
        if (!live() || positions < 0) return false;
        page_step_ = positions;
        apply();
        return true;
    }
    int page_step() const override { return live() ? page_step_ : -1; }
    bool set_pos(int pos) override {
        if (!live()) return false;
        QSignalBlocker hold(bar_);
        bar_->setValue(pos);
        return true;
    }
    int pos() const override { return live() ? bar_->value() : -1; }
    bool user_scroll(std::uint32_t code) override {
        if (!live() || !ui_.is_window_enabled(hwnd())) return false;
        QAbstractSlider::SliderAction action;
        switch (code) {
        case SB_LINEUP: action = QAbstractSlider::SliderSingleStepSub; break;
        case SB_LINEDOWN: action = QAbstractSlider::SliderSingleStepAdd; break;
        case SB_PAGEUP: action = QAbstractSlider::SliderPageStepSub; break;
        case SB_PAGEDOWN: action = QAbstractSlider::SliderPageStepAdd; break;
        case SB_TOP: action = QAbstractSlider::SliderToMinimum; break;
        case SB_BOTTOM: action = QAbstractSlider::SliderToMaximum; break;
        default: return false;
        }
        bar_->triggerAction(action);
        return true;
    }
    bool user_track(int pos) override {
        if (!live() || !ui_.is_window_enabled(hwnd())) return false;
        bar_->setSliderDown(true);
        bar_->setSliderPosition(pos);
        return true;
    }
    bool user_drag(int pos) override {
        if (!user_track(pos)) return false;
        bar_->setSliderDown(false);
        return true;
    }

  private:
    void apply() {
        QSignalBlocker hold(bar_);
        // The toolkit sizes the thumb by the page step against the range.
        bar_->setPageStep(std::max(1, page_ > 0 ? page_ : page_step_));
        bar_->setRange(min_, std::max(min_, page_ > 0 ? max_ - page_ + 1 : max_));
    }
    QPointer<QScrollBar> bar_;
    int min_ = 0, max_ = 100, page_ = 0, page_step_ = 0;
};

// The toolkit's spin box whose arrows step nothing: a press on one, its
// release and a click (released over it) are told to the peer, which
// posts them; the owner steps.  Greyed, the arrows show disabled.
class ArrowSpinBox : public QAbstractSpinBox {
  public:
    std::function<void(int)> pressed;           // 1 up, 0 down
    std::function<void(int, bool)> released;  // which, and whether over it
    std::function<void(int)> wheeled;           // notches, positive up
    bool greyed = false;
    QLineEdit* field() const { return lineEdit(); }
    void stepBy(int) override {}

  protected:
    StepEnabled stepEnabled() const override {
        return greyed ? StepEnabled(StepNone) : StepEnabled(StepUpEnabled | StepDownEnabled);
    }
    void mousePressEvent(QMouseEvent* e) override {
        held_ = e->button() == Qt::LeftButton ? arrow_at(e->position().toPoint()) : -1;
        QAbstractSpinBox::mousePressEvent(e);
        if (held_ >= 0 && pressed) pressed(held_);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        const int was = held_;
        held_ = -1;
        QAbstractSpinBox::mouseReleaseEvent(e);
        if (was >= 0 && e->button() == Qt::LeftButton && released)
            released(was, arrow_at(e->position().toPoint()) == was);
    }
    // The wheel's whole notches go to the owner, who steps; the toolkit's
    // own stepping is not used.
    void wheelEvent(QWheelEvent* e) override {
        wheel_ += e->angleDelta().y();
        const int notches = wheel_ / QWheelEvent::DefaultDeltasPerStep;
        wheel_ -= notches * QWheelEvent::DefaultDeltasPerStep;
        if (notches != 0 && wheeled) wheeled(notches);
        e->accept();
    }

  private:
    int arrow_at(QPoint at) const {
        QStyleOptionSpinBox option;
        initStyleOption(&option);
        switch (style()->hitTestComplexControl(QStyle::CC_SpinBox, &option, at, this)) {
        case QStyle::SC_SpinBoxUp: return 1;
        case QStyle::SC_SpinBoxDown: return 0;
        default: return -1;
        }
    }
    int held_ = -1;
    int wheel_ = 0;
};

class QSpinPeer : public QPeer<SpinPeer> {
  public:
    QSpinPeer(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect, std::uint32_t style)
        : QPeer(ui, PeerKind::spin_box, parent, id, rect, style) {
        spin_ = new ArrowSpinBox;
        spin_->setReadOnly(style & ES_READONLY);
        spin_->setKeyboardTracking(true);
        spin_->pressed = [this](int up) {
            pressed_ = up;
            post_scroll(up ? SB_LINEUP : SB_LINEDOWN, 0);
        };
        spin_->released = [this](int which, bool over) {
            pressed_ = -1;
            post_scroll(SB_ENDSCROLL, 0);
            if (over) post_scroll(SB_THUMBPOSITION, which);
        };
        spin_->wheeled = [this](int notches) { post_scroll(SB_THUMBTRACK, std::clamp(notches, -32768, 32767)); };
        QObject::connect(spin_->field(), &QLineEdit::textEdited, spin_, [this] { post_command(EN_CHANGE); });
        // The toolkit's keys go to the window's widget, which hands them to
        // the facade; they come back to the field as the window's messages.
        for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
            new Watcher(spin_, type, [this](QEvent* e) {
                if (replaying_ || !widget_ || !widget_->parentWidget()) return false;
                QCoreApplication::sendEvent(widget_->parentWidget(), e);
                return true;
            });
        adopt(spin_, parent, rect);
    }
    std::string text() const override { return live() ? us(spin_->field()->text()) : std::string(); }
    bool set_text(const std::string& text) override {
        if (!live()) return false;
        QSignalBlocker hold(spin_->field());
        spin_->field()->setText(qs(text));
        return true;
    }
    bool read_only() const override { return live() && spin_->isReadOnly(); }
    bool set_read_only(bool on) override {
        if (!live()) return false;
        spin_->setReadOnly(on);
        return true;
    }
    bool arrows_greyed() const override { return live() && spin_->greyed; }
    bool set_arrows_greyed(bool on) override {
        if (!live()) return false;
        spin_->greyed = on;
        spin_->update();
        return true;
    }
    int pressed() const override { return live() ? pressed_ : -1; }
    bool user_type(const std::string& text) override {
        if (!live() || !ui_.is_window_enabled(hwnd())) return false;
        send_text(spin_, text);
        return true;
    }
    bool user_press(bool up) override {
        if (!live() || !ui_.is_window_enabled(hwnd()) || pressed_ >= 0) return false;
        const QPoint at = arrow_centre(up);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(spin_->mapToGlobal(at)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(spin_, &press);
        return true;
    }
    bool user_release(bool over) override {
        if (!live() || pressed_ < 0) return false;
        // Off the arrow: below the whole box.
        const QPoint at = over ? arrow_centre(pressed_ == 1) : QPoint(spin_->width() / 2, spin_->height() + 20);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), QPointF(spin_->mapToGlobal(at)), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(spin_, &release);
        return true;
    }
    bool user_wheel(int notches) override {
        if (!live() || !ui_.is_window_enabled(hwnd()) || notches == 0) return false;
        const QPoint at(spin_->width() / 3, spin_->height() / 2);
        QWheelEvent wheel(QPointF(at), QPointF(spin_->mapToGlobal(at)), QPoint(),
                          QPoint(0, notches * QWheelEvent::DefaultDeltasPerStep), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(spin_, &wheel);
        return true;
    }

  protected:
    // The window's keys go into the field as the toolkit's key events.
    bool on_message(std::uint32_t message, WParam w, LParam, LResult&) override {
        if (!live() || (message != WM_KEYDOWN && message != WM_KEYUP && message != WM_CHAR)) return false;
        std::unique_ptr<QKeyEvent> key;
        if (message == WM_CHAR) {
            key = field_char_event(w);
            if (!key) return true;
        } else {
            // Up and Down are the owner's; Backspace types as its character.
            if (w == VK_BACK || w == VK_UP || w == VK_DOWN) return false;
            const int code = qt_key_of(static_cast<std::uint32_t>(w));
            if (code == Qt::Key_unknown) return false;
            key = std::make_unique<QKeyEvent>(message == WM_KEYDOWN ? QEvent::KeyPress : QEvent::KeyRelease, code,
                                              Qt::NoModifier);
        }
        replaying_ = true;
        replay_key(spin_->field(), key.get());
        replaying_ = false;
        return message == WM_CHAR;
    }

  private:
    QPoint arrow_centre(bool up) const {
        QStyleOptionSpinBox option;
        option.initFrom(spin_);
        option.rect = spin_->rect();
        option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown | QStyle::SC_SpinBoxFrame;
        option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
        return spin_->style()
            ->subControlRect(QStyle::CC_SpinBox, &option, up ? QStyle::SC_SpinBoxUp : QStyle::SC_SpinBoxDown, spin_)
            .center();
    }
    QPointer<ArrowSpinBox> spin_;
    int pressed_ = -1;
    bool replaying_ = false;
};

QDate qdate(const Date& d) { return QDate(d.year, d.month, d.day); }

class QDatePeer : public QPeer<DatePeer> {
  public:
    QDatePeer(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect, std::uint32_t style)
        : QPeer(ui, PeerKind::date_field, parent, id, rect, style) {
        edit_ = new QDateEdit(QDate(2000, 1, 1));
        edit_->setDateRange(QDate(1752, 9, 14), QDate(9999, 12, 31));
        QObject::connect(edit_, &QDateEdit::dateChanged, edit_, [this] { post_notify(DTN_DATETIMECHANGE); });
        adopt(edit_, parent, rect);
    }
    bool set_date(const Date& date) override {
        if (!live() || !qdate(date).isValid()) return false;
        QSignalBlocker hold(edit_);
        edit_->setDate(clamp(qdate(date)));
        return true;
    }
    Date date() const override {
        if (!live()) return {0, 0, 0};
        QDate d = edit_->date();
        return {d.year(), d.month(), d.day()};
    }
    bool set_range(const Date& min, const Date& max) override {
        QDate a = qdate(min), b = qdate(max);
        if (!live() || !a.isValid() || !b.isValid() || b < a) return false;
        QSignalBlocker hold(edit_);
        edit_->setDateRange(a, b);
        return true;
    }
    bool user_step_days(int days) override {
        if (!live() || !ui_.is_window_enabled(hwnd())) return false;
        edit_->setDate(clamp(edit_->date().addDays(days)));
        return true;
    }
    bool user_click() override {
        if (!live() || !ui_.is_window_enabled(hwnd())) return false;
        return take_focus();
    }

  private:
    QDate clamp(QDate d) const { return std::clamp(d, edit_->minimumDate(), edit_->maximumDate()); }
    QPointer<QDateEdit> edit_;
};

// --- tabs and tables ---------------------------------------------------------

// Hands the owner of a tab bar every button's press, release, double
// click and the pointer's moves over the bar, as pointer messages in the
// bar's coordinates (posted, so they come in the order of the bar's own
// notifications); the bar acts on them too.
class OwnerPointerRelay : public QObject {
  public:
    OwnerPointerRelay(Ui& ui, QWidget* bar, std::function<Hwnd()> owner)
        : QObject(bar), ui_(ui), owner_(std::move(owner)) {
        bar->installEventFilter(this);
        bar->setMouseTracking(true);
    }
    bool eventFilter(QObject*, QEvent* e) override {
        const QEvent::Type t = e->type();
        if (t != QEvent::MouseButtonPress && t != QEvent::MouseButtonRelease && t != QEvent::MouseButtonDblClick &&
            t != QEvent::MouseMove)
            return false;
        const Hwnd owner = owner_();
        if (owner == kNoWindow) return false;
        auto* m = static_cast<QMouseEvent*>(e);
        WParam keys = 0;
        const Qt::MouseButtons held = m->buttons();
        if (held & Qt::LeftButton) keys |= MK_LBUTTON;
        if (held & Qt::RightButton) keys |= MK_RBUTTON;
        if (held & Qt::MiddleButton) keys |= MK_MBUTTON;
        if (m->modifiers() & Qt::ShiftModifier) keys |= MK_SHIFT;
        if (m->modifiers() & Qt::ControlModifier) keys |= MK_CONTROL;
        std::uint32_t message = WM_MOUSEMOVE;
        if (t != QEvent::MouseMove) {
            const Qt::MouseButton b = m->button();
            const int which = b == Qt::LeftButton ? 0 : b == Qt::RightButton ? 1 : b == Qt::MiddleButton ? 2 : -1;
            if (which < 0) return false;
            const std::uint32_t down[] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
            const std::uint32_t up[] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
            const std::uint32_t dbl[] = {WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK};
            message = t == QEvent::MouseButtonRelease ? up[which] : t == QEvent::MouseButtonDblClick ? dbl[which] : down[which];
        }
        const QPoint at = m->position().toPoint();
        ui_.post_message(owner, message, keys, make_lparam(at.x(), at.y()));
        return false;
    }

  private:
    Ui& ui_;
    std::function<Hwnd()> owner_;
};

// The tabs of a tab strip in one row or in several, where tab_layout.h
// puts them, each drawn in the style's own tab shape: a widget of ours,
// as the toolkit's tab bar has one row only.  It keeps the texts and the
// tab shown as current; the user's choice (a press on a tab, Left or
// Right) goes to `asked`, and the owner's answer sets `current`.  One row
// too long for it scrolls with two arrow buttons at its right end.
class TabRows : public QWidget {
  public:
    std::function<void(int, bool)> asked;  // the tab chosen, and whether by a key
    std::function<void()> relaid;          // the rows' height may have changed
    QStringList texts;
    int current = -1;
    int fixed_width = 0;   // 0: as the style bits say
    int fixed_height = 0;  // 0: the natural height
    std::uint32_t style_bits = 0;
    int first = 0;         // one row: the first tab shown

    TabRows() {
        setFocusPolicy(Qt::StrongFocus);
        for (QToolButton** b : {&back_, &ahead_}) {
            *b = new QToolButton(this);
            (*b)->setFocusPolicy(Qt::NoFocus);
            (*b)->setAutoRepeat(true);
            (*b)->hide();
        }
        back_->setArrowType(Qt::LeftArrow);
        ahead_->setArrowType(Qt::RightArrow);
        QObject::connect(back_, &QToolButton::clicked, this, [this] { scroll(-1); });
        QObject::connect(ahead_, &QToolButton::clicked, this, [this] { scroll(1); });
    }
    TabLayoutIn input(int w) const {
        TabLayoutIn in;
        in.width = w;
        for (int i = 0; i < texts.size(); ++i) in.natural.push_back(tab_size(i).width());
        in.height = fixed_height > 0 ? fixed_height : tab_size(-1).height();
        in.fixed_width = fixed_width;
        in.style = style_bits;
        in.current = current;
        in.first = first;
        in.arrows = 2 * arrow_width();
        return in;
    }
    TabLayout layout() const { return lay_out_tabs(input(width())); }
    int height_for(int w) const { return lay_out_tabs(input(w)).bottom; }
    QRect tab_rect(int i) const {
        const TabLayout l = layout();
        if (i < 0 || i >= int(l.tabs.size())) return {};
        const Rect& r = l.tabs[size_t(i)];
        return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
    // After a change of the texts, the current tab or the sizes.
    void changed() {
        grab_mnemonics();
        first = tab_first_shown(input(width()));
        place_arrows();
        updateGeometry();
        update();
        if (relaid) relaid();
    }
    QSize sizeHint() const override {
        const TabLayoutIn in = input(width());
        int w = 4;
        for (int n : in.natural) w += in.fixed_width > 0 ? in.fixed_width : n;
        return QSize(w, height_for(width()));
    }

  protected:
    // A tab's mnemonic (Alt with the character after its '&', with or
    // without Shift) is the window's shortcut, as on any tab bar: the press asks for the next tab
    // after the current one that has it, as no key of the bar's own.
    bool event(QEvent* e) override {
        if (e->type() != QEvent::Shortcut) return QWidget::event(e);
        const int id = static_cast<QShortcutEvent*>(e)->shortcutId();
        for (size_t k = 0; k < shortcuts_.size(); ++k) {
            if (shortcuts_[k].first != id) continue;
            const QKeySequence want = shortcuts_[k].second;
            const int n = int(texts.size());
            for (int step = 1; step <= n; ++step) {
                const int i = (std::max(current, -1) + step) % n;
                if (QKeySequence::mnemonic(texts[i]) != want) continue;
                if (i != current && asked) asked(i, false);
                break;
            }
            return true;
        }
        return QWidget::event(e);
    }
    void paintEvent(QPaintEvent*) override {
        QStylePainter p(this);
        const TabLayout l = layout();
        if (l.overflow) p.setClipRect(0, 0, std::max(0, width() - 2 * arrow_width()), height());
        // The current tab last, over its neighbours' edges.
        for (int i = 0; i < int(l.tabs.size()); ++i)
            if (i != current) draw(p, l, i);
        if (current >= 0 && current < int(l.tabs.size())) draw(p, l, current);
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        const TabLayout l = layout();
        const QPoint at = e->position().toPoint();
        for (int i = 0; i < int(l.tabs.size()); ++i) {
            const Rect& r = l.tabs[size_t(i)];
            if (at.x() >= r.left && at.x() < r.right && at.y() >= r.top && at.y() < r.bottom) {
                if (i != current && asked) asked(i, false);
                return;
            }
        }
    }
    void keyPressEvent(QKeyEvent* e) override {
        const bool plain = !(e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
        int to = -1;
        if (plain && e->key() == Qt::Key_Left && current > 0) to = current - 1;
        if (plain && e->key() == Qt::Key_Right && current >= 0 && current < texts.size() - 1) to = current + 1;
        if (e->key() != Qt::Key_Left && e->key() != Qt::Key_Right) {
            QWidget::keyPressEvent(e);
            return;
        }
        e->accept();
        if (to >= 0 && asked) asked(to, true);
    }
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        first = tab_first_shown(input(width()));
        place_arrows();
    }
    void changeEvent(QEvent* e) override {
        QWidget::changeEvent(e);
        if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) changed();
    }
    void focusInEvent(QFocusEvent* e) override {
        QWidget::focusInEvent(e);
        update();
    }
    void focusOutEvent(QFocusEvent* e) override {
        QWidget::focusOutEvent(e);
        update();
    }

  private:
    void init_option(QStyleOptionTab* opt, int i) const {
        opt->initFrom(this);
        opt->shape = QTabBar::RoundedNorth;
        if (i >= 0 && i < texts.size()) opt->text = texts[i];
    }
    // A tab's natural size as the style makes it (i = -1: of a tab "X").
    QSize tab_size(int i) const {
        QStyleOptionTab opt;
        init_option(&opt, i);
        const QString text = i >= 0 && i < texts.size() ? texts[i] : QStringLiteral("X");
        const QFontMetrics fm = fontMetrics();
        const int hframe = style()->pixelMetric(QStyle::PM_TabBarTabHSpace, &opt, this);
        const int vframe = style()->pixelMetric(QStyle::PM_TabBarTabVSpace, &opt, this);
        const QSize text_size(fm.size(Qt::TextShowMnemonic, text).width() + hframe, fm.height() + vframe);
        return style()->sizeFromContents(QStyle::CT_TabBarTab, &opt, text_size, this);
    }
    int arrow_width() const { return 16; }
    void draw(QStylePainter& p, const TabLayout& l, int i) const {
        const Rect& r = l.tabs[size_t(i)];
        if (r.right <= r.left) return;
        QStyleOptionTab opt;
        init_option(&opt, i);
        opt.rect = QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
        // Its place in its row, for the style's rounded ends.
        auto same_row = [&](int j) {
            return j >= 0 && j < int(l.tabs.size()) && l.tabs[size_t(j)].top == r.top &&
                   l.tabs[size_t(j)].right > l.tabs[size_t(j)].left;
        };
        const bool before = same_row(i - 1), after = same_row(i + 1);
        opt.position = before && after ? QStyleOptionTab::Middle
                       : before        ? QStyleOptionTab::End
                       : after         ? QStyleOptionTab::Beginning
                                       : QStyleOptionTab::OnlyOneTab;
        opt.state &= ~QStyle::State_HasFocus;
        if (i == current) {
            opt.state |= QStyle::State_Selected;
            if (hasFocus()) opt.state |= QStyle::State_HasFocus;
        }
        p.drawControl(QStyle::CE_TabBarTab, opt);
    }
    void place_arrows() {
        const TabLayout l = layout();
        const int w = arrow_width();
        const int h = l.rows > 0 ? l.bottom - 2 : height();
        back_->setVisible(l.overflow);
        ahead_->setVisible(l.overflow);
        if (!l.overflow) return;
        back_->setGeometry(width() - 2 * w, 2, w, h);
        ahead_->setGeometry(width() - w, 2, w, h);
        back_->setEnabled(first > 0);
        const Rect& last = l.tabs.back();
        ahead_->setEnabled(last.right <= last.left || last.right > width() - 2 * w);
    }
    void grab_mnemonics() {
        for (const auto& [id, keys] : shortcuts_) releaseShortcut(id);
        shortcuts_.clear();
        for (const QString& t : texts) {
            const QKeySequence keys = QKeySequence::mnemonic(t);
            if (keys.isEmpty()) continue;
            bool known = false;
            for (const auto& taken : shortcuts_) known = known || taken.second == keys;
            if (known) continue;
            // Typed with Shift held as well it is the same mnemonic.
            const QKeyCombination plain = keys[0];
            const QKeySequence shifted(QKeyCombination(plain.keyboardModifiers() | Qt::ShiftModifier, plain.key()));
            shortcuts_.emplace_back(grabShortcut(keys), keys);
            shortcuts_.emplace_back(grabShortcut(shifted), keys);
        }
    }
    void scroll(int by) {
        first = std::clamp(first + by, 0, std::max(0, int(texts.size()) - 1));
        place_arrows();
        update();
    }
    QToolButton* back_ = nullptr;
    QToolButton* ahead_ = nullptr;
    std::vector<std::pair<int, QKeySequence>> shortcuts_;  // the grabbed mnemonics
};

// The tab strip's window as a person sees it: the rows of tabs along the
// top, and below them the framed page that the selected tab stands on.
class TabStripBox : public QWidget {
  public:
    TabRows* bar = new TabRows;
    QFrame* page = new QFrame;
    TabStripBox() {
        page->setParent(this);
        bar->setParent(this);
        page->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
        setFocusProxy(bar);
        bar->relaid = [this] { lay_out(); };
    }
    void lay_out() {
        const int row = std::min(height(), bar->height_for(width()));
        bar->setGeometry(0, 0, width(), row);
        // The page's top edge runs under the tabs' lower edge, which the
        // selected tab opens.
        const int top = std::max(0, row - 1);
        page->setGeometry(0, top, width(), std::max(0, height() - top));
        page->lower();
    }

  protected:
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        lay_out();
    }
};

class QTabPeer : public QPeer<TabBarPeer> {
  public:
    QTabPeer(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect, std::uint32_t style)
        : QPeer(ui, PeerKind::tab_bar, parent, id, rect, style) {
        box_ = new TabStripBox;
        bar_ = box_->bar;
        bar_->style_bits = style;
        // The user's change (a press on a tab, a key) waits for the
        // owner's answer; the program's own changes ask nothing.
        bar_->asked = [this](int wanted, bool by_key) {
            if (wanted >= 0 && wanted < count() && wanted != bar_->current) request(wanted, by_key);
        };
        adopt(box_, parent, rect);
        box_->lay_out();
        new OwnerPointerRelay(ui, bar_, [this] { return owner(); });
    }
    int insert(int index, const std::string& text) override {
        if (!live() || index < -1 || index > count()) return -1;
        if (index == -1) index = count();
        drop_request();
        bar_->texts.insert(index, qs(text));
        if (bar_->current < 0) bar_->current = 0;
        else if (index <= bar_->current && count() > 1) ++bar_->current;
        bar_->changed();
        return index;
    }
    bool remove(int index) override {
        if (!live() || index < 0 || index >= count()) return false;
        drop_request();
        bar_->texts.removeAt(index);
        int& c = bar_->current;
        if (c > index || c >= count()) --c;
        if (c < 0 && count() > 0) c = 0;
        bar_->changed();
        return true;
    }
    int count() const override { return live() ? int(bar_->texts.size()) : -1; }
    std::string tab_text(int index) const override {
        return live() && index >= 0 && index < count() ? us(bar_->texts[index]) : std::string();
    }
    int current() const override { return live() ? bar_->current : -1; }
    bool set_current(int index) override {
        if (!live() || index < 0 || index >= count()) return false;
        drop_request();
        bar_->current = index;
        bar_->changed();
        return true;
    }
    bool user_select(int index) override {
        if (!live() || index < 0 || index >= count() || !ui_.is_window_enabled(hwnd())) return false;
        take_focus();  // the press's, which a sent click does not give
        if (!live()) return false;
        send_click(bar_, bar_->tab_rect(index).center(), Qt::NoModifier);
        return true;
    }
    bool user_key(std::uint32_t vk, Modifiers keys) override {
        if (!live() || !ui_.is_window_enabled(hwnd())) return false;
        const int key = qt_key_of(vk);
        if (key == Qt::Key_unknown) return false;
        Qt::KeyboardModifiers mods;
        if (keys.shift) mods |= Qt::ShiftModifier;
        if (keys.ctrl) mods |= Qt::ControlModifier;
        const bool steps = stepped_tab(vk, keys) >= 0;
        QKeyEvent press(QEvent::KeyPress, key, mods);
        QCoreApplication::sendEvent(bar_, &press);
        QKeyEvent release(QEvent::KeyRelease, key, mods);
        if (live()) QCoreApplication::sendEvent(bar_, &release);
        return live() && steps;
    }
    bool set_text(int index, const std::string& text) override {
        if (!live() || index < 0 || index >= count()) return false;
        bar_->texts[index] = qs(text);
        bar_->changed();
        return true;
    }
    Rect tab_rect(int index) const override {
        if (!live() || index < 0 || index >= count()) return Rect{};
        const QRect r = bar_->tab_rect(index);
        return Rect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    }
    int rows() const override { return live() ? bar_->layout().rows : 0; }
    bool set_tab_size(int width, int height) override {
        if (!live() || width < 0 || height < 0) return false;
        bar_->fixed_width = width;
        bar_->fixed_height = height;
        bar_->changed();
        return true;
    }

  private:
    QPointer<TabStripBox> box_;
    QPointer<TabRows> bar_;
};

// Our table model as the toolkit's.
class TableAdapter : public QAbstractTableModel {
  public:
    const TableModel* model = nullptr;
    int rowCount(const QModelIndex& p) const override { return p.isValid() || !model ? 0 : model->rows(); }
    int columnCount(const QModelIndex& p) const override { return p.isValid() || !model ? 0 : model->columns(); }
    QVariant data(const QModelIndex& i, int role) const override {
        if (!model || role != Qt::DisplayRole) return {};
        return qs(model->cell(i.row(), i.column()));
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (!model || role != Qt::DisplayRole || o != Qt::Horizontal) return QAbstractTableModel::headerData(section, o, role);
        return qs(model->header(section));
    }
    void reset(const TableModel* m) {
        beginResetModel();
        model = m;
        endResetModel();
    }
};

class QTablePeer : public QPeer<TablePeer> {
  public:
    QTablePeer(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect, std::uint32_t style)
        : QPeer(ui, PeerKind::table, parent, id, rect, style), adapter_(new TableAdapter) {
        view_ = new NowView<QTableView>;
        view_->setModel(adapter_);
        view_->setSelectionBehavior(QAbstractItemView::SelectRows);
        view_->setSelectionMode(QAbstractItemView::SingleSelection);
        view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view_->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
        view_->verticalHeader()->setDefaultSectionSize(16);
        QObject::connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, view_,
                         [this] { post_notify(LVN_ITEMCHANGED); });
        QObject::connect(view_, &QAbstractItemView::clicked, view_, [this] { post_notify(NM_CLICK); });
        QObject::connect(view_, &QAbstractItemView::doubleClicked, view_, [this] { post_notify(NM_DBLCLK); });
        adopt(view_, parent, rect);
    }
    ~QTablePeer() override {
        delete widget_.data();
        widget_ = nullptr;
        delete adapter_;
    }
    bool set_model(const TableModel* model) override {
        if (!live()) return false;
        QSignalBlocker hold(view_->selectionModel());
        adapter_->reset(model);
        return true;
    }
    bool model_reset() override { return live() && set_model(adapter_->model); }
    int current_row() const override { return live() ? view_->currentIndex().row() : -1; }
    bool set_current_row(int row) override {
        if (!live() || row < -1 || row >= adapter_->rowCount({})) return false;
        QSignalBlocker hold(view_->selectionModel());
        if (row < 0) view_->selectionModel()->clear();
        else view_->selectionModel()->setCurrentIndex(adapter_->index(row, 0),
                                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        return true;
    }
    int top_row() const override {
        if (!live()) return -1;
        view_->layout_now();
        return view_->verticalScrollBar()->value();
    }
    bool set_top_row(int row) override {
        if (!live() || row < 0 || row >= adapter_->rowCount({})) return false;
        view_->layout_now();
        view_->verticalScrollBar()->setValue(row);
        return true;
    }
    bool user_click(int row, int column) override { return click(row, column, false); }
    bool user_double_click(int row, int column) override { return click(row, column, true); }

  private:
    bool click(int row, int column, bool twice) {
        if (!live() || row < 0 || row >= adapter_->rowCount({}) || column < 0 ||
            column >= adapter_->columnCount({}) || !ui_.is_window_enabled(hwnd()))
            return false;
        take_focus();  // the press's, which a sent click does not give
        if (!live()) return false;
        QModelIndex at = adapter_->index(row, column);
        view_->layout_now();
        view_->scrollTo(at);
        send_click(view_->viewport(), view_->visualRect(at).center(), Qt::NoModifier, twice);
        return true;
    }
    QPointer<NowView<QTableView>> view_;
    TableAdapter* adapter_;
};

// --- grids of cells ------------------------------------------------------

// One part of a grid shown by one view: its rows and columns from a first
// row and column of the grid, up to counts the peer sets.  Selected cells
// show in the highlight colours of the grid's palette; the views select
// nothing themselves (the grid state is the selection, as headless).
class GridPart : public QAbstractTableModel {
  public:
    const TableModel* model = nullptr;
    const GridState* state = nullptr;
    int row0 = 0, column0 = 0, row_count = 0, column_count = 0;
    QPalette palette;
    int rowCount(const QModelIndex& p) const override { return p.isValid() ? 0 : row_count; }
    int columnCount(const QModelIndex& p) const override { return p.isValid() ? 0 : column_count; }
    QVariant data(const QModelIndex& i, int role) const override {
        if (!model || !state) return {};
        const int row = i.row() + row0, column = i.column() + column0;
        if (row >= model->rows() || column >= model->columns()) return {};
        const bool frozen = row < state->fixed_rows() || column < state->fixed_columns();
        switch (role) {
        case Qt::DisplayRole: return qs(model->cell(row, column));
        case Qt::DecorationRole: {
            const Image* picture = model->picture(row, column);
            return picture ? QVariant(qt_pixmap(picture)) : QVariant();
        }
        case Qt::BackgroundRole:
            if (frozen) return palette.brush(QPalette::Button);
            if (state->selection().contains(row, column)) return palette.brush(QPalette::Highlight);
            return {};
        case Qt::ForegroundRole:
            if (frozen) return palette.brush(QPalette::ButtonText);
            if (state->selection().contains(row, column)) return palette.brush(QPalette::HighlightedText);
            return {};
        default: return {};
        }
    }
    void refit(int r0, int c0, int rows, int columns) {
        beginResetModel();
        row0 = r0;
        column0 = c0;
        row_count = std::max(0, rows);
        column_count = std::max(0, columns);
        endResetModel();
    }
    void repaint_all() {
        if (row_count > 0 && column_count > 0)
            emit dataChanged(index(0, 0), index(row_count - 1, column_count - 1));
    }
};

// A grid: four views in a frame, the frozen corner, the frozen rows above
// the scrolled cells, the frozen columns at their left, and the scrolled
// cells with the scroll bars.  The views scroll by whole rows and columns;
// the frozen ones follow the scrolled one.  The views only draw the grid
// state: the pointer on any of them and the keys come to the grid as the
// window's messages, as the headless model's do.
class QGridPeer : public QPeer<TablePeer> {
  public:
    QGridPeer(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect, std::uint32_t style)
        : QPeer(ui, PeerKind::table, parent, id, rect, style) {
        auto* frame = new GridFrame;
        frame->input = &input_;
        frame_ = frame;
        frame_->setFocusPolicy(Qt::StrongFocus);
        auto* layout = new QGridLayout(frame_);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        input_.peer = this;
        for (int i = 0; i < 4; ++i) {
            parts_[i] = new GridPart;
            parts_[i]->state = &grid();
            auto* v = new NowView<QTableView>;
            views_[i] = v;
            v->setModel(parts_[i]);
            v->horizontalHeader()->hide();
            v->verticalHeader()->hide();
            v->horizontalHeader()->setMinimumSectionSize(0);
            v->verticalHeader()->setMinimumSectionSize(0);
            v->horizontalHeader()->setDefaultSectionSize(GridState::kDefaultColumnWidth);
            v->verticalHeader()->setDefaultSectionSize(GridState::kDefaultRowHeight);
            v->setSelectionMode(QAbstractItemView::NoSelection);
            v->setEditTriggers(QAbstractItemView::NoEditTriggers);
            v->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
            v->setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
            v->setFrameShape(QFrame::NoFrame);
            v->setFocusPolicy(Qt::NoFocus);
            v->setTabKeyNavigation(false);
            if (i != kMain) {
                v->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
                v->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            }
            // The pointer's moves count without a button held too.
            v->viewport()->setMouseTracking(true);
            v->viewport()->installEventFilter(&input_);
        }
        frame_->installEventFilter(&input_);
        layout->addWidget(views_[kCorner], 0, 0);
        layout->addWidget(views_[kTop], 0, 1);
        layout->addWidget(views_[kLeft], 1, 0);
        layout->addWidget(views_[kMain], 1, 1);
        layout->setRowStretch(1, 1);
        layout->setColumnStretch(1, 1);
        // The user's scrolling of the scrolled cells.
        for (Qt::Orientation o : {Qt::Vertical, Qt::Horizontal}) {
            QScrollBar* bar = o == Qt::Vertical ? views_[kMain]->verticalScrollBar() : views_[kMain]->horizontalScrollBar();
            QObject::connect(bar, &QScrollBar::valueChanged, frame_, [this] {
                if (showing_) return;
                follow_scroll();
                const int top = views_[kMain]->verticalScrollBar()->value() + grid().fixed_rows();
                const int left = views_[kMain]->horizontalScrollBar()->value() + grid().fixed_columns();
                post_grid_changes(grid().scroll(top, left, grid_area()));
            });
        }
        adopt(frame_, parent, rect);
        show_look();
    }
    ~QGridPeer() override {
        delete widget_.data();
        widget_ = nullptr;
        for (GridPart* p : parts_) delete p;
    }
    bool set_model(const TableModel* model) override {
        if (!live()) return false;
        grid_model_ = model;
        for (GridPart* p : parts_) p->model = model;
        return model_changed();
    }
    bool model_reset() override { return model_changed(); }
    int current_row() const override { return live() ? grid().current_row() : -1; }
    bool set_current_row(int row) override { return set_current_cell(row, current_column()); }
    int top_row() const override { return live() ? grid().top_row() : -1; }
    bool set_top_row(int row) override {
        if (!live() || !grid().set_top_row(row, grid_area())) return false;
        grid_shown(grid_scroll);
        return true;
    }
    // The user's actions by cell act on the grid state as the headless
    // model's do; the pointer and keys a user gives the views come as the
    // window's input (on_message).
    bool user_click(int row, int column) override { return user_click_cell(row, column, {}); }
    bool user_double_click(int row, int column) override {
        if (!user_click_cell(row, column, {})) return false;
        post_notify(NM_DBLCLK);
        return true;
    }
    bool user_scroll(int top, int left) override {
        if (!live() || !ui_.is_window_enabled(hwnd())) return false;
        views_[kMain]->layout_now();
        // As the user drags the bars to their places: one change told.
        showing_ = true;
        views_[kMain]->verticalScrollBar()->setValue(top - grid().fixed_rows());
        views_[kMain]->horizontalScrollBar()->setValue(left - grid().fixed_columns());
        showing_ = false;
        follow_scroll();
        const unsigned changes =
            grid().scroll(views_[kMain]->verticalScrollBar()->value() + grid().fixed_rows(),
                          views_[kMain]->horizontalScrollBar()->value() + grid().fixed_columns(), grid_area());
        grid_shown(grid_scroll);
        post_grid_changes(changes);
        return true;
    }

  protected:
    // The pointer and the keys the views got, back as the window's
    // messages: the grid acts on those that reach the window procedure.
    bool on_message(std::uint32_t message, WParam w, LParam l, LResult& result) override {
        return live() && grid_message(message, w, l, result);
    }
    // The cell a view shows at a point of the window.
    bool cell_under(int x, int y, int& row, int& column) const override {
        if (!frame_) return false;
        QWidget* under = frame_->childAt(x, y);
        for (int part = 0; part < 4; ++part)
            if (under && under == views_[part]->viewport())
                return cell_under(part, under, under->mapFrom(frame_.data(), QPoint(x, y)), row, column);
        return false;
    }
    // What the views show: the frozen parts and the scrolled cells'
    // viewport (without its scroll bars).
    Size grid_area() const override {
        if (!frame_) return {};
        views_[kMain]->layout_now();
        const QWidget* port = views_[kMain]->viewport();
        return {frozen_width_ + port->width(), frozen_height_ + port->height()};
    }
    void grid_shown(unsigned what) override {
        if (!live()) return;
        showing_ = true;
        const int rows = grid().rows(), columns = grid().columns();
        const int fr = grid().fixed_rows(), fc = grid().fixed_columns();
        if (what & grid_structure) {
            parts_[kCorner]->refit(0, 0, fr, fc);
            parts_[kTop]->refit(0, fc, fr, columns - fc);
            parts_[kLeft]->refit(fr, 0, rows - fr, fc);
            parts_[kMain]->refit(fr, fc, rows - fr, columns - fc);
            what |= grid_sizes;
        }
        if (what & grid_sizes) show_sizes();
        if (what & grid_look) show_look();
        if (what & (grid_selection | grid_structure | grid_texts))
            for (GridPart* p : parts_) p->repaint_all();
        if (what & (grid_scroll | grid_sizes | grid_structure)) {
            views_[kMain]->layout_now();
            views_[kMain]->verticalScrollBar()->setValue(grid().top_row() - fr);
            views_[kMain]->horizontalScrollBar()->setValue(grid().left_column() - fc);
            follow_scroll();
        }
        showing_ = false;
    }
    void on_font(const FontSpec& f) override {
        QPeer::on_font(f);
        for (QTableView* v : views_) v->setFont(frame_->font());
    }
    void on_colours(Colour text, Colour background) override {
        QPeer::on_colours(text, background);
        for (GridPart* p : parts_) p->palette = frame_->palette();
        for (QTableView* v : views_) v->setPalette(frame_->palette());
        grid_shown(grid_selection);
    }

  private:
    enum { kCorner = 0, kTop = 1, kLeft = 2, kMain = 3 };

    // The mouse on the views and the keys on the frame, as the grid state
    // takes them.
    struct Input : QObject {
        QGridPeer* peer = nullptr;
        bool eventFilter(QObject* o, QEvent* e) override { return peer != nullptr && peer->input(o, e); }
    };
    // The frame stops the filtering as its end begins: the events its
    // views get while they go (with the peer, or with the window the frame
    // stands in) find no frame to hand them to.
    struct GridFrame : QFrame {
        Input* input = nullptr;
        ~GridFrame() override {
            if (input != nullptr) input->peer = nullptr;
        }
    };

    // The views act on none of it themselves: the keys on the frame and
    // the pointer on the views go to the window's own widget, which hands
    // them to the facade as the window's input; they come back through
    // the window procedure (on_message), where the gadget that owns the
    // window sees them first.
    bool input(QObject* o, QEvent* e) {
        if (!live()) return false;
        QWidget* own = frame_->parentWidget();
        if (o == frame_) {
            if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease) return false;
            if (own == nullptr) return true;
            auto* k = static_cast<QKeyEvent*>(e);
            QKeyEvent copy(k->type(), k->key(), k->modifiers(), k->text(), k->isAutoRepeat(), k->count());
            static_cast<QObject*>(own)->event(&copy);
            return true;
        }
        auto* w = qobject_cast<QWidget*>(o);
        if (!w) return false;
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease: break;
        default: return false;
        }
        if (own == nullptr) return true;
        auto* m = static_cast<QMouseEvent*>(e);
        const QPointF at(w->mapTo(own, m->position().toPoint()));
        QMouseEvent copy(m->type(), at, m->globalPosition(), m->button(), m->buttons(), m->modifiers());
        static_cast<QObject*>(own)->event(&copy);
        return true;
    }

    // The grid cell under a point of a part's viewport.
    bool cell_under(int part, QWidget* viewport, QPoint at, int& row, int& column) const {
        const QTableView* v = views_[part];
        if (viewport != v->viewport()) return false;
        const QModelIndex i = v->indexAt(at);
        if (!i.isValid()) return false;
        row = i.row() + parts_[part]->row0;
        column = i.column() + parts_[part]->column0;
        return true;
    }
    void show_sizes() {
        const int rows = grid().rows(), columns = grid().columns();
        const int fr = grid().fixed_rows(), fc = grid().fixed_columns();
        int frozen_height = 0, frozen_width = 0;
        for (int i = 0; i < 4; ++i) {
            QTableView* v = views_[i];
            GridPart* p = parts_[i];
            // The toolkit draws a grid line inside its section.
            const int line = grid().grid_lines() ? 1 : 0;
            for (int r = 0; r < p->row_count; ++r) v->setRowHeight(r, grid().row_height(r + p->row0) + line);
            for (int c = 0; c < p->column_count; ++c)
                v->setColumnWidth(c, grid().column_width(c + p->column0) + line);
        }
        const int line = grid().grid_lines() ? 1 : 0;
        for (int r = 0; r < fr && r < rows; ++r) frozen_height += grid().row_height(r) + line;
        for (int c = 0; c < fc && c < columns; ++c) frozen_width += grid().column_width(c) + line;
        frozen_width_ = frozen_width;
        frozen_height_ = frozen_height;
        views_[kCorner]->setFixedSize(frozen_width, frozen_height);
        views_[kTop]->setFixedHeight(frozen_height);
        views_[kLeft]->setFixedWidth(frozen_width);
        views_[kCorner]->setVisible(fr > 0 && fc > 0);
        views_[kTop]->setVisible(fr > 0);
        views_[kLeft]->setVisible(fc > 0);
        frame_->layout()->activate();
    }
    void show_look() {
        for (QTableView* v : views_) v->setShowGrid(grid().grid_lines());
        show_sizes();
        frame_->setFrameShape(grid().border() ? QFrame::Box : QFrame::NoFrame);
        frame_->setLineWidth(1);
    }
    // The frozen views follow the scrolled one.
    void follow_scroll() {
        views_[kTop]->horizontalScrollBar()->setValue(views_[kMain]->horizontalScrollBar()->value());
        views_[kLeft]->verticalScrollBar()->setValue(views_[kMain]->verticalScrollBar()->value());
    }
    QPointer<QFrame> frame_;
    NowView<QTableView>* views_[4] = {};
    GridPart* parts_[4] = {};
    Input input_;
    bool showing_ = false;
    int frozen_width_ = 0, frozen_height_ = 0;
};

// --- menus -------------------------------------------------------------------

MenuView::Item* find_item(std::vector<MenuView::Item>& items, std::uint32_t id) {
    for (auto& item : items) {
        if (item.is_popup) {
            if (auto* found = find_item(item.popup, id)) return found;
        } else if (!item.separator && item.id == id) {
            return &item;
        }
    }
    return nullptr;
}

// The user's move onto an item, as the toolkit makes it: the action's
// hover, which its menu tells (QMenu::hovered).
bool hover(QAction* a) {
    if (a == nullptr) return false;
    a->hover();
    return true;
}

class QMenuBarPeer : public QPeer<MenuBarPeer> {
  public:
    QMenuBarPeer(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect)
        : QPeer(ui, PeerKind::menu_bar, parent, id, rect, WS_VISIBLE) {
        bar_ = new QMenuBar;
        bar_->setNativeMenuBar(false);
        qt_right_justify_after_separator(bar_);
        adopt(bar_, parent, rect);
    }
    bool set_menu(const MenuView& menu) override {
        if (!live()) return false;
        bar_->clear();
        actions_.clear();
        menu_ = menu;
        QtMenuHooks hooks;
        // The loop ends before the command goes.
        hooks.chosen = [this](std::uint32_t id) {
            end_loop();
            post_owner(WM_COMMAND, id & 0xFFFF, 0);
        };
        // The bar tells where the user is only while a popup is open.
        hooks.selected = [this](std::uint32_t w, std::uint32_t l) {
            if (open_ && alive()) ui_.send_message(owner(), WM_MENUSELECT, w, static_cast<LParam>(l));
        };
        hooks.help = [this] { return open_ && alive() && send_menu_item_help(ui_, owner()); };
        qt_fill_menu(bar_, menu.items, hooks, &actions_);
        // Each popup tells the owner as it opens, before it shows; the
        // first one starts the menu loop, and the loop ends once none is
        // open any more (the next one opens before that is looked at).
        popups_.clear();
        for (QAction* a : bar_->actions()) {
            if (a->menu() == nullptr) continue;
            const LParam index = static_cast<LParam>(popups_.size());
            popups_.push_back(a->menu());
            QObject::connect(a->menu(), &QMenu::aboutToShow, bar_, [this, index] {
                if (!alive()) return;
                // The keyboard goes to the popup: keys held now (the Alt of
                // Alt+E) are released there, not in the window.
                ui_.input_keys_released();
                if (!std::exchange(open_, true)) ui_.send_message(owner(), WM_INITMENU, 0, 0);
                if (alive()) ui_.send_message(owner(), WM_INITMENUPOPUP, 0, index);
            });
            QObject::connect(a->menu(), &QMenu::aboutToHide, bar_, [this] {
                QTimer::singleShot(0, bar_, [this] {
                    if (!any_open()) end_loop();
                });
            });
            tell_submenus(a->menu());
        }
        return true;
    }
    MenuView menu() const override { return live() ? menu_ : MenuView{}; }
    bool set_item_state(std::uint32_t id, bool enabled, bool checked) override {
        MenuView::Item* item = live() ? find_item(menu_.items, id) : nullptr;
        if (!item) return false;
        item->enabled = enabled;
        item->checked = checked;
        QAction* a = actions_[id];
        a->setEnabled(enabled);
        a->setCheckable(checked || a->isCheckable());
        a->setChecked(checked);
        return true;
    }
    bool user_open(int index) override {
        if (!live() || index < 0 || index >= static_cast<int>(popups_.size())) return false;
        QMenu* popup = popups_[static_cast<std::size_t>(index)];
        if (popup == nullptr || !popup->isEnabled()) return false;
        const QRect title = bar_->actionGeometry(popup->menuAction());
        popup->popup(bar_->mapToGlobal(title.bottomLeft()));
        return true;
    }
    bool user_choose(std::uint32_t id) override {
        auto it = live() ? actions_.find(id) : actions_.end();
        if (it == actions_.end() || !it->second->isEnabled()) return false;
        for (QMenu* popup : popups_)
            if (popup != nullptr && popup->isVisible()) popup->hide();
        it->second->trigger();
        return true;
    }
    bool user_select(std::uint32_t id) override {
        auto it = live() && open_ ? actions_.find(id) : actions_.end();
        return it != actions_.end() && hover(it->second);
    }
    bool user_select_popup(std::uint32_t handle) override {
        return live() && open_ && hover(qt_popup_action(bar_, handle));
    }
    bool user_open_submenu(std::uint32_t handle) override {
        QAction* a = live() && open_ ? qt_popup_action(bar_, handle) : nullptr;
        QMenu* sub = a != nullptr ? a->menu() : nullptr;
        auto* above = sub != nullptr ? qobject_cast<QMenu*>(sub->parentWidget()) : nullptr;
        // Only a submenu of a popup: the bar's own popups open with user_open.
        if (above == nullptr || !above->isVisible() || !a->isEnabled()) return false;
        above->setActiveAction(a);
        QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
        QCoreApplication::sendEvent(above, &right);
        return sub->isVisible();
    }
    bool user_close() override {
        if (!live() || !open_) return false;
        for (QMenu* popup : popups_)
            if (popup != nullptr && popup->isVisible()) popup->hide();
        end_loop();
        return true;
    }
    bool user_help() override {
        QWidget* popup = live() && open_ ? QApplication::activePopupWidget() : nullptr;
        if (popup == nullptr) return false;
        QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        QCoreApplication::sendEvent(popup, &f1);
        // The popups closed: the loop ends now, as with a choice.
        if (!any_open()) end_loop();
        return true;
    }

  private:
    // A submenu inside a popup tells the owner as it opens, as the bar's
    // popups do, naming itself by its handle (wParam) with its place in
    // the popup above it (lParam), so the item that opens it is found.
    void tell_submenus(QMenu* popup) {
        LParam place = 0;
        for (QAction* a : popup->actions()) {
            QMenu* sub = a->menu();
            if (sub != nullptr) {
                const WParam handle = qt_popup_handle(a);
                QObject::connect(sub, &QMenu::aboutToShow, bar_, [this, handle, place] {
                    if (alive()) ui_.send_message(owner(), WM_INITMENUPOPUP, handle, place);
                });
                tell_submenus(sub);
            }
            ++place;
        }
    }
    bool any_open() const {
        for (const QPointer<QMenu>& popup : popups_)
            if (popup != nullptr && popup->isVisible()) return true;
        return false;
    }
    void end_loop() {
        if (!std::exchange(open_, false) || !alive()) return;
        ui_.send_message(owner(), WM_MENUSELECT, menu_closed_wparam(), 0);
    }
    QPointer<QMenuBar> bar_;
    MenuView menu_;
    std::map<std::uint32_t, QAction*> actions_;
    std::vector<QPointer<QMenu>> popups_;
    bool open_ = false;  // the menu loop runs
};

class QPopupPeer : public PopupMenuPeer {
  public:
    QPopupPeer(Ui& ui, Hwnd owner) : PopupMenuPeer(ui, PeerKind::popup_menu, owner, 0, Rect{}, 0) {}
    ~QPopupPeer() override { delete menu_.data(); }
    void* native() const override { return menu_.data(); }
    bool set_menu(const MenuView& menu) override {
        if (!alive()) return false;
        delete menu_.data();
        actions_.clear();
        menu_ = new QMenu;
        empty_ = menu.items.empty();
        QtMenuHooks hooks;
        hooks.chosen = [this](std::uint32_t id) { post_owner(WM_COMMAND, id & 0xFFFF, 0); };
        hooks.selected = [this](std::uint32_t w, std::uint32_t l) {
            if (alive()) ui_.send_message(owner(), WM_MENUSELECT, w, static_cast<LParam>(l));
        };
        qt_fill_menu(menu_, menu.items, hooks, &actions_);
        return true;
    }
    bool popup(Point screen) override {
        if (!alive() || !menu_ || empty_) return false;
        menu_->popup(QPoint(screen.x, screen.y));
        return true;
    }
    bool shown() const override { return alive() && menu_ && menu_->isVisible(); }
    bool user_choose(std::uint32_t id) override {
        auto it = alive() && shown() ? actions_.find(id) : actions_.end();
        if (it == actions_.end() || !it->second->isEnabled()) return false;
        menu_->hide();
        it->second->trigger();
        return true;
    }
    bool user_dismiss() override {
        if (!shown()) return false;
        menu_->hide();
        return true;
    }
    bool user_select(std::uint32_t id) override {
        auto it = shown() ? actions_.find(id) : actions_.end();
        return it != actions_.end() && hover(it->second);
    }

  protected:
    void on_gone() override {
        delete menu_.data();
        menu_ = nullptr;
    }

  private:
    QPointer<QMenu> menu_;
    bool empty_ = true;
    std::map<std::uint32_t, QAction*> actions_;
};

// --- bars, MDI areas, tool tips ----------------------------------------------

// The left button on a tool bar's buttons, posted to the bar's window as
// the pointer messages of its client area.  A button keeps the left
// button's press, release and the moves while it is held; everything else
// it leaves to the bar, whose own window's widget hands it to the facade.
class PointerRelay : public QObject {
  public:
    PointerRelay(Ui& ui, QWidget* bar, std::function<Hwnd()> window)
        : QObject(bar), ui_(ui), bar_(bar), window_(std::move(window)) {}
    void watch(QWidget* w) { w->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* e) override {
        const QEvent::Type t = e->type();
        if (t != QEvent::MouseButtonPress && t != QEvent::MouseButtonRelease && t != QEvent::MouseButtonDblClick &&
            t != QEvent::MouseMove)
            return false;
        auto* w = qobject_cast<QWidget*>(watched);
        const Hwnd hwnd = window_();
        if (w == nullptr || hwnd == kNoWindow) return false;
        auto* m = static_cast<QMouseEvent*>(e);
        if (t == QEvent::MouseMove ? !(m->buttons() & Qt::LeftButton) : m->button() != Qt::LeftButton) return false;
        const QPoint at = w->mapTo(bar_, m->position().toPoint());
        WParam keys = 0;
        const Qt::MouseButtons held = m->buttons();
        if (held & Qt::LeftButton) keys |= MK_LBUTTON;
        if (held & Qt::RightButton) keys |= MK_RBUTTON;
        if (held & Qt::MiddleButton) keys |= MK_MBUTTON;
        if (m->modifiers() & Qt::ShiftModifier) keys |= MK_SHIFT;
        if (m->modifiers() & Qt::ControlModifier) keys |= MK_CONTROL;
        std::uint32_t message = WM_MOUSEMOVE;
        if (t != QEvent::MouseMove) {
            message = t == QEvent::MouseButtonRelease     ? WM_LBUTTONUP
                      : t == QEvent::MouseButtonDblClick ? WM_LBUTTONDBLCLK
                                                          : WM_LBUTTONDOWN;
        }
        ui_.post_message(hwnd, message, keys, make_lparam(at.x(), at.y()));
        return false;
    }

  private:
    Ui& ui_;
    QWidget* bar_;
    std::function<Hwnd()> window_;
};

// A button's picture: one of a bitmap's pictures side by side (a clear
// face for a number past them), or a framed square without a bitmap.  A
// button given no picture (index -1) shows its text instead.
QIcon tool_icon(const ToolImage& b) {
    const int w = std::max(1, b.size.cx), h = std::max(1, b.size.cy);
    const QPixmap strip = qt_pixmap(b.strip.get());
    QPixmap face(w, h);
    face.fill(Qt::transparent);
    if (!strip.isNull()) {
        if (b.index < 0 || (b.index + 1) * w > strip.width()) return QIcon(face);
        return QIcon(strip.copy(b.index * w, 0, w, h));
    }
    QPainter p(&face);
    p.setPen(QApplication::palette().color(QPalette::ButtonText));
    p.drawRect(2, 2, w - 5, h - 5);
    return QIcon(face);
}

class QToolBarPeer : public QPeer<ToolBarPeer> {
  public:
    QToolBarPeer(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect)
        : QPeer(ui, PeerKind::tool_bar, parent, id, rect, WS_VISIBLE) {
        bar_ = new QToolBar;
        // The pointer's moves over the bar and its buttons go on to the
        // bar's window, as they do over any window: the facade knows where
        // the pointer is (F1 asks for the help of what it rests on).
        bar_->setMouseTracking(true);
        adopt(bar_, parent, rect);
        relay_ = new PointerRelay(ui, bar_, [this] { return hwnd(); });
    }
    bool set_buttons(const std::vector<ToolButton>& buttons) override {
        if (!live()) return false;
        bar_->clear();
        slots_.clear();
        held_.clear();
        given_ = buttons;
        images_.clear();
        for (const ToolButton& b : buttons) {
            QAction* a;
            if (b.kind == ToolButton::kSeparator) {
                a = bar_->addSeparator();
            } else {
                a = bar_->addAction(qs(b.text));
                a->setCheckable(b.kind == ToolButton::kCheck);
                a->setChecked(b.checked);
                a->setEnabled(b.enabled);
                if (!b.tip.empty()) a->setToolTip(qs(b.tip));
                std::uint32_t cid = b.id;
                QObject::connect(a, &QAction::triggered, bar_, [this, cid] {
                    post_owner(WM_COMMAND, (cid & 0xFFFF) | (BN_CLICKED << 16), static_cast<LParam>(hwnd()));
                });
            }
            slots_.push_back({b.kind == ToolButton::kSeparator ? 0 : b.id, a, b.tip, nullptr});
            if (QWidget* w = b.kind == ToolButton::kSeparator ? nullptr : bar_->widgetForAction(a)) {
                relay_->watch(w);
                w->setMouseTracking(true);
                size_button(w, true);
            }
        }
        held_.assign(buttons.size(), kNoWindow);
        return true;
    }
    bool set_button_size(Size size) override {
        if (!live()) return false;
        button_size_ = size;
        for (const Slot& s : slots_) {
            QWidget* w = s.action->isSeparator() ? nullptr : bar_->widgetForAction(s.action);
            auto it = images_.find(s.id);
            if (w) size_button(w, it == images_.end() || it->second.index >= 0);
        }
        return true;
    }
    bool set_vertical(bool vertical) override {
        if (!live()) return false;
        bar_->setOrientation(vertical ? Qt::Vertical : Qt::Horizontal);
        return true;
    }
    bool set_image(std::uint32_t id, const ToolImage& image) override {
        QAction* a = live() ? find(id) : nullptr;
        if (!a) return false;
        images_[id] = image;
        a->setIcon(image.index >= 0 ? tool_icon(image) : QIcon());
        if (image.index >= 0) bar_->setIconSize(QSize(image.size.cx, image.size.cy));
        if (QWidget* w = bar_->widgetForAction(a)) size_button(w, image.index >= 0);
        return true;
    }
    ToolImage image(std::uint32_t id) const override {
        auto it = images_.find(id);
        return live() && find(id) && it != images_.end() ? it->second : ToolImage{};
    }
    std::vector<ToolButton> buttons() const override {
        if (!live()) return {};
        std::vector<ToolButton> out = given_;
        for (std::size_t k = 0; k < out.size() && k < slots_.size(); ++k) {
            if (out[k].kind == ToolButton::kSeparator) continue;
            out[k].enabled = slots_[k].action->isEnabled();
            out[k].checked = slots_[k].action->isChecked();
        }
        return out;
    }
    bool set_state(std::uint32_t id, bool enabled, bool checked) override {
        QAction* a = live() ? find(id) : nullptr;
        if (!a) return false;
        QSignalBlocker hold(a);
        a->setEnabled(enabled);
        a->setChecked(checked);
        return true;
    }
    bool checked(std::uint32_t id) const override {
        QAction* a = live() ? find(id) : nullptr;
        return a && a->isChecked();
    }
    bool hold(std::size_t index, ControlPeer& control) override {
        if (!live() || index >= slots_.size() || !slots_[index].action->isSeparator() || !control.alive() ||
            !control.native())
            return false;
        auto* w = static_cast<QWidget*>(control.native());
        w->setAttribute(Qt::WA_DontShowOnScreen, false);
        if (!slots_[index].tip.empty()) w->setToolTip(qs(slots_[index].tip));
        slots_[index].held = bar_->insertWidget(slots_[index].action, w);
        slots_[index].held->setVisible(true);
        slots_[index].action->setVisible(false);
        held_[index] = control.hwnd();
        // Its own window stays out of the way: the bar shows the widget.
        ui_.show_window(control.hwnd(), SW_HIDE);
        return true;
    }
    Hwnd held(std::size_t index) const override {
        if (!live() || index >= held_.size() || !ui_.is_window(held_[index])) return kNoWindow;
        return held_[index];
    }
    Rect item_rect(std::size_t index) const override {
        if (!live() || index >= slots_.size()) return Rect{};
        const Slot& s = slots_[index];
        // Items given since the toolkit last ran are laid out first.
        if (bar_->layout() != nullptr) bar_->layout()->activate();
        const QWidget* w = bar_->widgetForAction(s.held != nullptr ? s.held.data() : s.action);
        if (w == nullptr) return Rect{};
        const QRect g = w->geometry();
        return Rect{g.x(), g.y(), g.x() + g.width(), g.y() + g.height()};
    }
    bool user_click(std::uint32_t id) override {
        QAction* a = live() ? find(id) : nullptr;
        if (!a || !a->isEnabled()) return false;
        if (QWidget* w = bar_->widgetForAction(a)) {
            if (auto* b = qobject_cast<QAbstractButton*>(w)) {
                b->click();
                return true;
            }
        }
        a->trigger();
        return true;
    }

  private:
    QAction* find(std::uint32_t id) const {
        for (const Slot& s : slots_)
            if (s.id == id && !s.action->isSeparator()) return s.action;
        return nullptr;
    }
    // A picture button is the size the bar gives its buttons; a text
    // button (no picture) is that high and as wide as its text needs, at
    // least that wide.
    void size_button(QWidget* w, bool picture) {
        if (button_size_.cx <= 0) return;
        if (picture) {
            w->setFixedSize(button_size_.cx, button_size_.cy);
            return;
        }
        w->setMinimumSize(button_size_.cx, button_size_.cy);
        w->setMaximumSize(QWIDGETSIZE_MAX, button_size_.cy);
    }
    struct Slot {
        std::uint32_t id;
        QAction* action;
        std::string tip;
        QPointer<QAction> held;  // the place of a held control
    };
    QPointer<QToolBar> bar_;
    PointerRelay* relay_ = nullptr;  // the bar's child
    std::vector<Slot> slots_;
    std::vector<Hwnd> held_;
    std::vector<ToolButton> given_;
    std::map<std::uint32_t, ToolImage> images_;
    Size button_size_;
};

class QStatusPeer : public QPeer<StatusBarPeer> {
  public:
    QStatusPeer(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect)
        : QPeer(ui, PeerKind::status_bar, parent, id, rect, WS_VISIBLE) {
        bar_ = new QStatusBar;
        bar_->setSizeGripEnabled(false);
        adopt(bar_, parent, rect);
        build({-1});
    }
    bool set_panes(const std::vector<int>& widths) override {
        if (!live() || widths.empty() || widths.size() > 255) return false;
        build(widths);
        return true;
    }
    void build(const std::vector<int>& widths) {
        for (QLabel* l : panes_) {
            bar_->removeWidget(l);
            delete l;
        }
        panes_.clear();
        for (int w : widths) {
            auto* l = new QLabel;
            l->setTextFormat(Qt::PlainText);
            if (w > 0) l->setFixedWidth(w);
            frame(l, PaneStyle::normal);
            bar_->addWidget(l, w > 0 ? 0 : 1);
            panes_.push_back(l);
        }
    }
    bool set_pane_style(int pane, PaneStyle style) override {
        if (!live() || pane < 0 || pane >= pane_count()) return false;
        frame(panes_[static_cast<std::size_t>(pane)], style);
        return true;
    }
    PaneStyle pane_style(int pane) const override {
        if (!live() || pane < 0 || pane >= pane_count()) return PaneStyle::normal;
        const QLabel* l = panes_[static_cast<std::size_t>(pane)];
        if (l->frameShape() == QFrame::NoFrame) return PaneStyle::no_borders;
        return l->frameShadow() == QFrame::Raised ? PaneStyle::pop_out : PaneStyle::normal;
    }
    // A pane's frame: sunk into the bar, none, or standing out.
    static void frame(QLabel* l, PaneStyle style) {
        switch (style) {
        case PaneStyle::normal: l->setFrameStyle(QFrame::Panel | QFrame::Sunken); break;
        case PaneStyle::no_borders: l->setFrameStyle(QFrame::NoFrame); break;
        case PaneStyle::pop_out: l->setFrameStyle(QFrame::Panel | QFrame::Raised); break;
        }
    }
    int pane_count() const override { return live() ? static_cast<int>(panes_.size()) : -1; }
    bool set_pane_text(int pane, const std::string& text) override {
        if (!live() || pane < 0 || pane >= pane_count()) return false;
        panes_[static_cast<std::size_t>(pane)]->setText(qs(text));
        return true;
    }
    std::string pane_text(int pane) const override {
        if (!live() || pane < 0 || pane >= pane_count()) return {};
        return us(panes_[static_cast<std::size_t>(pane)]->text());
    }

  protected:
    void on_gone() override {
        panes_.clear();
        QPeer::on_gone();
    }

  private:
    QPointer<QStatusBar> bar_;
    std::vector<QLabel*> panes_;
};

// The toolkit's MDI area without its own Ctrl+Tab: the keys reach the
// windows, and the program steps through its children by its own rule
// (the area would step again, and activate the previous window when Ctrl
// is let go).
class KeylessMdiArea : public QMdiArea {
  public:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) return false;
        return QMdiArea::eventFilter(o, e);
    }
};

class QMdiPeer : public QPeer<MdiAreaPeer> {
  public:
    QMdiPeer(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect)
        : QPeer(ui, PeerKind::mdi_area, parent, id, rect, WS_VISIBLE) {
        area_ = new KeylessMdiArea;
        // Sub-windows may lie past the area's edges: the area scrolls to
        // them (the toolkit's area has no bars unless asked).
        area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        area_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        QObject::connect(area_, &QMdiArea::subWindowActivated, area_, [this](QMdiSubWindow* w) {
            int n = number_of(w);
            if (n != 0) active_ = n;
            if (n != 0) post_owner(WM_MDIACTIVATE, static_cast<WParam>(n), static_cast<LParam>(hwnd()));
        });
        adopt(area_, parent, rect);
    }
    ~QMdiPeer() override { release_all(); }
    int add_sub_window(const std::string& title) override {
        if (!live()) return 0;
        return add(new QWidget, title, kNoWindow);
    }
    int host(Hwnd window, const std::string& title) override {
        if (!live() || !ui_.is_window(window) || ui_.get_parent(window) != hwnd() || number_of(window) != 0)
            return 0;
        // Without a widget of its own (a display-free test) the window
        // stays where it is and the sub-window shows nothing.
        auto* own = static_cast<QWidget*>(ui_.backend().native_widget(window));
        const int n = add(own != nullptr ? own : new QWidget, title, window);
        if (own != nullptr) place(n, ui_.get_window_rect_in_parent(window));
        return n;
    }
    Hwnd hosted(int number) const override {
        auto it = live() ? windows_.find(number) : windows_.end();
        return it == windows_.end() ? kNoWindow : it->second;
    }
    int number_of(Hwnd window) const override {
        if (live() && window != kNoWindow)
            for (auto& [n, w] : windows_)
                if (w == window) return n;
        return 0;
    }
    Rect frame_margins(int number) const override {
        QMdiSubWindow* sub = live() ? find(number) : nullptr;
        if (sub == nullptr || sub->widget() == nullptr) return Rect{};
        const QMargins m = frame_of(*sub);
        return Rect{m.left(), m.top(), m.right(), m.bottom()};
    }
    std::uint32_t frame_style(int number) const override {
        QMdiSubWindow* sub = live() ? find(number) : nullptr;
        if (!sub) return 0;
        std::uint32_t style = 0;
        if (sub->minimumSize() != sub->maximumSize()) style |= WS_THICKFRAME;
        if ((sub->windowFlags() & Qt::WindowMinimizeButtonHint) != 0) style |= WS_MINIMIZEBOX;
        if ((sub->windowFlags() & Qt::WindowMaximizeButtonHint) != 0) style |= WS_MAXIMIZEBOX;
        return style;
    }
    bool places_states() const override { return true; }
    bool set_state(int number, int show) override {
        QMdiSubWindow* sub = live() ? find(number) : nullptr;
        if (!sub) return false;
        QSignalBlocker hold(area_), hold_sub(sub);
        apply_state(*sub, show);
        return true;
    }
    int state(int number) const override {
        QMdiSubWindow* sub = live() ? find(number) : nullptr;
        return sub ? show_of(sub->windowState()) : SW_RESTORE;
    }
    bool user_state(int number, int show) override {
        QMdiSubWindow* sub = live() ? find(number) : nullptr;
        // A frame without the button offers no such state.
        const std::uint32_t box = show == SW_SHOWMINIMIZED   ? WS_MINIMIZEBOX
                                  : show == SW_SHOWMAXIMIZED ? WS_MAXIMIZEBOX
                                                             : 0;
        if (!sub || (frame_style(number) & box) != box) return false;
        apply_state(*sub, show);
        return true;
    }
    bool remove_sub_window(int number) override {
        QMdiSubWindow* sub = live() ? find(number) : nullptr;
        if (!sub) return false;
        QSignalBlocker hold(area_);
        release(number);
        closing_ = number;
        area_->removeSubWindow(sub);
        delete sub;
        closing_ = 0;
        subs_.erase(number);
        windows_.erase(number);
        if (!subs_.empty()) area_->setActiveSubWindow(subs_.rbegin()->second);
        return true;
    }
    std::vector<int> sub_windows() const override {
        std::vector<int> out;
        if (live())
            for (auto& [n, w] : subs_)
                if (w) out.push_back(n);
        return out;
    }
    std::string title(int number) const override {
        QMdiSubWindow* sub = live() ? find(number) : nullptr;
        return sub ? us(sub->windowTitle()) : std::string();
    }
    bool set_title(int number, const std::string& title) override {
        QMdiSubWindow* sub = live() ? find(number) : nullptr;
        if (!sub) return false;
        sub->setWindowTitle(qs(title));
        return true;
    }
    int active() const override { return live() ? number_of(area_->currentSubWindow()) : 0; }
    bool activate(int number) override {
        QMdiSubWindow* sub = live() ? find(number) : nullptr;
        if (!sub) return false;
        active_ = number;
        QSignalBlocker hold(area_);
        // The area forgets its active sub-window first: taking this one
        // (again) then raises it and draws every other one inactive (one
        // shown meanwhile may have drawn itself active too, and this one
        // may still be drawn active from before).
        area_->setActiveSubWindow(nullptr);
        area_->setActiveSubWindow(sub);
        return true;
    }
    bool tile() override {
        if (!live()) return false;
        area_->tileSubWindows();
        return true;
    }
    bool cascade() override {
        if (!live()) return false;
        area_->cascadeSubWindows();
        return true;
    }
    Rect sub_window_rect(int number) const override {
        QMdiSubWindow* sub = live() ? find(number) : nullptr;
        if (sub == nullptr) return Rect{};
        const QRect g = sub->geometry();
        return Rect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
    }
    int scroll_bars() const override {
        if (!live()) return 0;
        return (area_->horizontalScrollBar()->isVisibleTo(area_) ? kMdiHorizontal : 0) |
               (area_->verticalScrollBar()->isVisibleTo(area_) ? kMdiVertical : 0);
    }
    bool user_activate(int number) override {
        QMdiSubWindow* sub = live() ? find(number) : nullptr;
        if (!sub) return false;
        if (area_->currentSubWindow() != sub) area_->setActiveSubWindow(sub);
        return true;
    }
    bool user_close(int number) override {
        QMdiSubWindow* sub = live() ? find(number) : nullptr;
        if (!sub) return false;
        sub->close();
        return true;
    }

  protected:
    void on_gone() override {
        release_all();
        QPeer::on_gone();
    }
    void on_colours(Colour, Colour background) override {
        if (area_) area_->setBackground(QColor(background.r, background.g, background.b));
    }

  private:
    // The frame round a sub-window's widget (title bar and borders), from
    // the sub-window's margins: the widget's own place and size are not
    // laid out while the sub-window is hidden, as a new one is.
    static QMargins frame_of(const QMdiSubWindow& sub) {
        QMargins m = sub.contentsMargins();
        if (const QLayout* l = sub.layout()) m += l->contentsMargins();
        return m;
    }
    static int show_of(Qt::WindowStates state) {
        return (state & Qt::WindowMinimized) != 0   ? SW_SHOWMINIMIZED
               : (state & Qt::WindowMaximized) != 0 ? SW_SHOWMAXIMIZED
                                                    : SW_RESTORE;
    }
    void apply_state(QMdiSubWindow& sub, int show) {
        if (show_of(sub.windowState()) == show) return;
        if (show == SW_SHOWMINIMIZED) sub.showMinimized();
        else if (show == SW_SHOWMAXIMIZED) sub.showMaximized();
        else sub.showNormal();
        if (show == SW_SHOWMINIMIZED) place_minimised(sub);
    }
    // A minimised sub-window shrinks to its title strip where it stands;
    // it goes to the first free place along the area's bottom edge, from
    // the left, a row higher when the row is full.
    void place_minimised(QMdiSubWindow& sub) {
        const QSize size = sub.size();
        const int width = std::max(size.width(), 1), height = std::max(size.height(), 1);
        const QRect room = area_->viewport()->rect();
        const int per_row = std::max(room.width() / width, 1);
        auto taken = [&](const QRect& place) {
            for (auto& [n, other] : subs_)
                if (other && other != &sub && other->isVisible() && (other->windowState() & Qt::WindowMinimized) &&
                    other->geometry().intersects(place))
                    return true;
            return false;
        };
        for (int k = 0;; ++k) {
            const QRect place(QPoint((k % per_row) * width, room.bottom() + 1 - height * (1 + k / per_row)), size);
            if (!taken(place) || place.top() < 0) {
                sub.move(place.topLeft());
                return;
            }
        }
    }
    int add(QWidget* inside, const std::string& title, Hwnd window) {
        int n = ++counter_;
        QSignalBlocker hold(area_);
        QMdiSubWindow* sub = area_->addSubWindow(inside);
        sub->setWindowTitle(qs(title));
        // The program's icon in its title bar, else none (not the
        // toolkit's own); half the area's size to start with.
        QIcon icon = QApplication::windowIcon();
        if (icon.isNull()) {
            QPixmap blank(16, 16);
            blank.fill(Qt::transparent);
            icon = QIcon(blank);
        }
        sub->setWindowIcon(icon);
        if (window == kNoWindow) sub->resize(std::max(120, area_->width() / 2), std::max(80, area_->height() / 2));
        // The frame offers what the window's style asks for: its sizing
        // border (else the frame keeps the size the program gives it) and
        // its minimise and maximise buttons.
        if (window != kNoWindow) {
            const std::uint32_t style = ui_.get_style(window);
            Qt::WindowFlags flags = Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                    Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
            if ((style & WS_MINIMIZEBOX) != 0) flags |= Qt::WindowMinimizeButtonHint;
            if ((style & WS_MAXIMIZEBOX) != 0) flags |= Qt::WindowMaximizeButtonHint;
            sub->setWindowFlags(flags);
            if ((style & WS_THICKFRAME) == 0) sub->setFixedSize(sub->size());
        }
        sub->setAttribute(Qt::WA_DeleteOnClose, false);
        // Shown while another is the active one, a sub-window comes in
        // front and draws its title bar active: the active one is put back
        // in front once the area has done so.
        new Watcher(sub, QEvent::Show, [this, n](QEvent*) {
            if (active_ != 0 && active_ != n)
                QTimer::singleShot(0, area_, [this, want = active_] {
                    if (QMdiSubWindow* now = live() && active_ == want ? find(want) : nullptr)
                        if (now->isVisible()) activate(want);
                });
            return false;
        });
        new Watcher(sub, QEvent::Close, [this, n](QEvent* e) {
            if (closing_ == n) return false;
            e->ignore();
            post_owner(WM_MDIDESTROY, static_cast<WParam>(n), static_cast<LParam>(hwnd()));
            return true;
        });
        // The user's minimise, maximise and restore reach the hosted
        // window; the program's own (set_state) come with signals held.
        QObject::connect(sub, &QMdiSubWindow::windowStateChanged, area_,
                         [this, n](Qt::WindowStates before, Qt::WindowStates now) {
                             const int show = show_of(now);
                             if (show == SW_SHOWMINIMIZED && show_of(before) != show)
                                 if (QMdiSubWindow* sub = find(n)) place_minimised(*sub);
                             const Hwnd w = hosted(n);
                             if (w == kNoWindow || show == show_of(before)) return;
                             const WParam command = show == SW_SHOWMINIMIZED   ? SC_MINIMIZE
                                                    : show == SW_SHOWMAXIMIZED ? SC_MAXIMIZE
                                                                               : SC_RESTORE;
                             ui_.post_message(w, WM_SYSCOMMAND, command, 0);
                         });
        subs_[n] = sub;
        if (window != kNoWindow) windows_[n] = window;
        // The window's widget shows inside; the sub-window shows and hides
        // with the window (the back end follows its style from now on).
        inside->show();
        sub->setVisible(window == kNoWindow || (ui_.get_style(window) & WS_VISIBLE) != 0);
        area_->setActiveSubWindow(sub);
        return n;
    }
    // The hosted window's widget at `r` (the area's own window's client
    // coordinates): the frame goes round it.
    void place(int number, const Rect& r) {
        QMdiSubWindow* sub = find(number);
        auto* base = static_cast<QWidget*>(ui_.backend().native_widget(hwnd()));
        QWidget* inside = sub ? sub->widget() : nullptr;
        if (inside == nullptr || base == nullptr || !base->isAncestorOf(inside)) return;
        const QMargins m = frame_of(*sub);
        const QPoint now = sub->mapTo(base, QPoint(m.left(), m.top()));
        const QSize size =
            QSize(std::max(r.width(), 1) + m.left() + m.right(), std::max(r.height(), 1) + m.top() + m.bottom());
        // A frame without a sizing border keeps the size it is given.
        if (sub->minimumSize() == sub->maximumSize()) sub->setFixedSize(size);
        sub->setGeometry(QRect(sub->pos() + QPoint(r.left, r.top) - now, size));
    }
    // The hosted window's widget goes back to the area's own window's
    // widget (hidden) before its frame goes, so the frame takes nothing
    // of the back end's with it.
    void release(int number) {
        QMdiSubWindow* sub = find(number);
        QWidget* inside = sub ? sub->widget() : nullptr;
        if (inside == nullptr || hosted_window(number) == kNoWindow) return;
        auto* base = alive() ? static_cast<QWidget*>(ui_.backend().native_widget(hwnd())) : nullptr;
        inside->hide();
        inside->setParent(base);
    }
    // Before the area goes: its windows' widgets go back, and the
    // sub-windows it deletes tell nobody.
    void release_all() {
        if (!area_) return;
        area_->blockSignals(true);
        for (auto& [n, sub] : subs_)
            if (sub) sub->blockSignals(true);
        for (auto& [n, w] : windows_) release(n);
        windows_.clear();
    }
    Hwnd hosted_window(int number) const {
        auto it = windows_.find(number);
        return it == windows_.end() ? kNoWindow : it->second;
    }
    QMdiSubWindow* find(int number) const {
        auto it = subs_.find(number);
        return it == subs_.end() ? nullptr : it->second.data();
    }
    int number_of(QMdiSubWindow* w) const {
        for (auto& [n, s] : subs_)
            if (s == w && w) return n;
        return 0;
    }
    QPointer<QMdiArea> area_;
    std::map<int, QPointer<QMdiSubWindow>> subs_;
    // The sub-window the program last made the active one (0: none).
    int active_ = 0;
    std::map<int, Hwnd> windows_;
    int counter_ = 0;
    int closing_ = 0;
};

// Passes the events of the widgets it watches to a function.
class EventWatch : public QObject {
  public:
    explicit EventWatch(std::function<bool(QObject*, QEvent*)> on) : on_(std::move(on)) {}
    bool eventFilter(QObject* o, QEvent* e) override { return on_(o, e); }

  private:
    std::function<bool(QObject*, QEvent*)> on_;
};

class QToolTipPeer : public ToolTipPeer {
  public:
    QToolTipPeer(Ui& ui, Hwnd owner)
        : ToolTipPeer(ui, PeerKind::tool_tip, owner, 0, Rect{}, 0),
          watch_([this](QObject* o, QEvent* e) { return on_widget_event(o, e); }) {
        // The toolkit asks the widget under the pointer for its tip; the
        // window there may be one of ours whatever widget shows it.
        if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(&watch_);
    }
    ~QToolTipPeer() override {
        if (shown_for_) QToolTip::hideText();
        if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(&watch_);
        for (auto& [object, tool] : watched_)
            if (tool.first) tool.first->removeEventFilter(&watch_);
    }
    bool add_tool(Hwnd window, const Rect& area, const std::string& text) override {
        if (!alive() || !ui_.is_window(window)) return false;
        tools_.set(window, area, text);
        // The pointer leaving the window's widget, or the widget of the
        // window's control where that stands outside it (a control a tool
        // bar holds), takes the tip away.
        if (QWidget* w = parent_widget(ui_, window)) watch(w, window);
        for (QWidget* w : QApplication::allWidgets()) {
            const QVariant control = w->property(kPeerWindowProperty);
            if (control.isValid() && control.value<Hwnd>() == window) watch(w, window);
        }
        return true;
    }
    bool remove_tool(Hwnd window) override {
        if (!alive() || !tools_.remove(window)) return false;
        if (shown_for_ == window) pop();
        for (auto it = watched_.begin(); it != watched_.end();) {
            if (it->second.second != window) {
                ++it;
                continue;
            }
            if (it->second.first) it->second.first->removeEventFilter(&watch_);
            it = watched_.erase(it);
        }
        return true;
    }
    bool set_tool_text(Hwnd window, const std::string& text) override {
        if (!alive() || !tools_.set_text(window, text)) return false;
        if (shown_for_ == window) show(window, shown_at_, text);
        return true;
    }
    std::string shown_text() const override { return alive() && shown_for_ ? shown_ : std::string(); }
    bool user_hover(Hwnd window, Point client) override {
        if (!alive()) return false;
        const ToolSet::Tool* tool = ui_.is_window(window) ? tools_.at(window, client) : nullptr;
        if (tool == nullptr) {
            pop();
            return true;
        }
        if (shown_for_ == window && shown_area_ == tool->area && QToolTip::isVisible()) return true;
        pop();
        shown_area_ = tool->area;
        show(window, ui_.client_to_screen(window, client), tool->text);
        post_notify(TTN_SHOW);
        return true;
    }

  protected:
    void on_gone() override {
        if (shown_for_) QToolTip::hideText();
        shown_for_ = kNoWindow;
    }

  private:
    void watch(QWidget* w, Hwnd window) {
        auto it = watched_.find(w);
        if (it == watched_.end() || it->second.first != w) w->installEventFilter(&watch_);
        watched_[w] = {w, window};
    }
    bool on_widget_event(QObject* o, QEvent* e) {
        if (!alive() || (e->type() != QEvent::ToolTip && e->type() != QEvent::Leave)) return false;
        if (e->type() == QEvent::ToolTip) {
            // ... the control whose widget is asked (a tool bar may hold
            // it away from its window's place) ...
            const QPoint local = static_cast<QHelpEvent*>(e)->pos();
            auto* asked = qobject_cast<QWidget*>(o);
            // A tool's widget inside the one asked (a tool bar asked for
            // the control it holds) ...
            for (const auto& [object, tool] : watched_) {
                QWidget* t = tool.first;
                if (asked == nullptr || t == nullptr || !t->isVisible() || !asked->isAncestorOf(t)) continue;
                const QPoint at = t->mapFrom(asked, local);
                const Point client{at.x(), at.y()};
                if (!t->rect().contains(at) || tools_.at(tool.second, client) == nullptr) continue;
                user_hover(tool.second, client);
                return true;
            }
            for (QWidget* w = asked; w != nullptr; w = w->parentWidget()) {
                const QVariant control = w->property(kPeerWindowProperty);
                if (!control.isValid()) continue;
                // w holds the widget asked (or is it): the point in w's
                // own coordinates.
                const QPoint at = asked->mapTo(w, local);
                const Point client{at.x(), at.y()};
                if (tools_.at(control.value<Hwnd>(), client) == nullptr) break;
                user_hover(control.value<Hwnd>(), client);
                return true;
            }
            // ... else the window under the point, or the nearest of its
            // parents with a tool there.
            const QPoint g = static_cast<QHelpEvent*>(e)->globalPos();
            const Point screen{g.x(), g.y()};
            for (Hwnd w = ui_.window_from_point(screen); w != kNoWindow; w = ui_.get_parent(w)) {
                const Point client = ui_.screen_to_client(w, screen);
                if (tools_.at(w, client) == nullptr) continue;
                user_hover(w, client);
                return true;
            }
            return false;
        }
        auto it = watched_.find(o);
        if (it != watched_.end() && shown_for_ == it->second.second) pop();
        return false;
    }
    void show(Hwnd window, Point screen, const std::string& text) {
        shown_for_ = window;
        shown_at_ = screen;
        shown_ = text;
        QToolTip::showText(QPoint(screen.x, screen.y + 16), qs(text), parent_widget(ui_, window));
    }
    void pop() {
        if (!shown_for_) return;
        shown_for_ = kNoWindow;
        shown_.clear();
        QToolTip::hideText();
        post_notify(TTN_POP);
    }
    ToolSet tools_;
    Hwnd shown_for_ = kNoWindow;
    Rect shown_area_;
    Point shown_at_;
    std::string shown_;
    EventWatch watch_;
    std::map<QObject*, std::pair<QPointer<QWidget>, Hwnd>> watched_;
};

bool has_app() { return QApplication::instance() != nullptr; }

class QtPeerFactory : public PeerFactory {
  public:
    // Without the toolkit's application object no widget can be made: the
    // call answers null, as for a parent that is not a window.
    std::unique_ptr<ButtonPeer> button(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect, std::uint32_t style,
                                       const std::string& text) override {
        if (!has_app() || !ui.is_window(parent)) return nullptr;
        return attached<ButtonPeer>(std::make_unique<QButtonPeer>(ui, parent, id, rect, style, text), text);
    }
    std::unique_ptr<EditPeer> edit(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect, std::uint32_t style) override {
        if (!has_app() || !ui.is_window(parent)) return nullptr;
        return attached<EditPeer>(std::make_unique<QEditPeer>(ui, parent, id, rect, style));
    }
    std::unique_ptr<ListPeer> list_box(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect,
                                       std::uint32_t style) override {
        if (!has_app() || !ui.is_window(parent)) return nullptr;
        return attached<ListPeer>(std::make_unique<QListPeer>(ui, parent, id, rect, style));
    }
    std::unique_ptr<ComboPeer> combo_box(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect,
                                         std::uint32_t style) override {
        if (!has_app() || !ui.is_window(parent)) return nullptr;
        if ((style & CBS_TYPEMASK) == CBS_SIMPLE)
            return attached<ComboPeer>(std::make_unique<QSimpleComboPeer>(ui, parent, id, rect, style));
        return attached<ComboPeer>(std::make_unique<QComboPeer>(ui, parent, id, rect, style));
    }
    std::unique_ptr<StaticPeer> static_text(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect, std::uint32_t style,
                                            const std::string& text) override {
        if (!has_app() || !ui.is_window(parent)) return nullptr;
        return attached<StaticPeer>(std::make_unique<QStaticPeer>(ui, parent, id, rect, style, text), text);
    }
    std::unique_ptr<ScrollBarPeer> scroll_bar(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect,
                                              std::uint32_t style) override {
        if (!has_app() || !ui.is_window(parent)) return nullptr;
        return attached<ScrollBarPeer>(std::make_unique<QScrollBarPeer>(ui, parent, id, rect, style));
    }
    std::unique_ptr<SpinPeer> spin_box(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect,
                                       std::uint32_t style) override {
        if (!has_app() || !ui.is_window(parent)) return nullptr;
        return attached<SpinPeer>(std::make_unique<QSpinPeer>(ui, parent, id, rect, style));
    }
    std::unique_ptr<DatePeer> date_field(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect,
                                         std::uint32_t style) override {
        if (!has_app() || !ui.is_window(parent)) return nullptr;
        return attached<DatePeer>(std::make_unique<QDatePeer>(ui, parent, id, rect, style));
    }
    std::unique_ptr<TabBarPeer> tab_bar(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect,
                                        std::uint32_t style) override {
        if (!has_app() || !ui.is_window(parent)) return nullptr;
        return attached<TabBarPeer>(std::make_unique<QTabPeer>(ui, parent, id, rect, style));
    }
    std::unique_ptr<TablePeer> table(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect,
                                     std::uint32_t style) override {
        if (!has_app() || !ui.is_window(parent)) return nullptr;
        if (style & TBS_CELLS) return attached<TablePeer>(std::make_unique<QGridPeer>(ui, parent, id, rect, style));
        return attached<TablePeer>(std::make_unique<QTablePeer>(ui, parent, id, rect, style));
    }
    std::unique_ptr<MenuBarPeer> menu_bar(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect) override {
        if (!has_app() || !ui.is_window(parent)) return nullptr;
        return attached<MenuBarPeer>(std::make_unique<QMenuBarPeer>(ui, parent, id, rect));
    }
    std::unique_ptr<PopupMenuPeer> popup_menu(Ui& ui, Hwnd owner) override {
        if (!has_app() || !ui.is_window(owner)) return nullptr;
        return attached<PopupMenuPeer>(std::make_unique<QPopupPeer>(ui, owner));
    }
    std::unique_ptr<ToolBarPeer> tool_bar(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect) override {
        if (!has_app() || !ui.is_window(parent)) return nullptr;
        return attached<ToolBarPeer>(std::make_unique<QToolBarPeer>(ui, parent, id, rect));
    }
    std::unique_ptr<StatusBarPeer> status_bar(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect) override {
        if (!has_app() || !ui.is_window(parent)) return nullptr;
        return attached<StatusBarPeer>(std::make_unique<QStatusPeer>(ui, parent, id, rect));
    }
    std::unique_ptr<MdiAreaPeer> mdi_area(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect) override {
        if (!has_app() || !ui.is_window(parent)) return nullptr;
        return attached<MdiAreaPeer>(std::make_unique<QMdiPeer>(ui, parent, id, rect));
    }
    std::unique_ptr<ToolTipPeer> tool_tip(Ui& ui, Hwnd owner) override {
        if (!has_app() || !ui.is_window(owner)) return nullptr;
        return attached<ToolTipPeer>(std::make_unique<QToolTipPeer>(ui, owner));
    }
};

}  // namespace

bool qt_paint_peer(ControlPeer& peer) {
    auto* w = static_cast<QWidget*>(peer.native());
    if (!peer.alive() || !w) return false;
    w->grab();
    return true;
}

bool qt_peer_pixels(ControlPeer& peer, std::vector<std::uint32_t>* pixels) {
    auto* w = static_cast<QWidget*>(peer.native());
    if (!peer.alive() || !w) return false;
    const QImage image = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    pixels->clear();
    pixels->reserve(std::size_t(image.width()) * std::size_t(image.height()));
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) pixels->push_back(row[x] & 0xFFFFFFu);
    }
    return true;
}

bool qt_peer_place(ControlPeer& peer, void** holder, Rect* rect) {
    auto* w = static_cast<QWidget*>(peer.native());
    if (!peer.alive() || !w) return false;
    *holder = w->parentWidget();
    QRect g = w->geometry();
    *rect = Rect{g.x(), g.y(), g.x() + g.width(), g.y() + g.height()};
    return true;
}

bool qt_toolkit_focus(ControlPeer& peer) {
    QPointer<QWidget> w = static_cast<QWidget*>(peer.native());
    if (!peer.alive() || !w) return false;
    QMetaObject::invokeMethod(
        w, [w] { if (w) w->setFocus(Qt::MouseFocusReason); }, Qt::QueuedConnection);
    return true;
}

bool qt_menu_item_places(ControlPeer& peer, std::vector<Rect>* places) {
    auto* w = static_cast<QWidget*>(peer.native());
    if (!peer.alive() || !w) return false;
    auto* bar = qobject_cast<QMenuBar*>(w);
    auto* popup = qobject_cast<QMenu*>(w);
    if (!bar && !popup) return false;
    places->clear();
    for (QAction* a : w->actions()) {
        // A bar's separator only puts the items after it at the right end.
        if (bar && a->isSeparator()) continue;
        if (qt_is_column_filler(a)) continue;
        const QRect r = bar ? bar->actionGeometry(a) : popup->actionGeometry(a);
        places->push_back(Rect{r.left(), r.top(), r.right() + 1, r.bottom() + 1});
    }
    return true;
}

bool qt_popup_item_places(ControlPeer& peer, std::uint32_t handle, std::vector<Rect>* places) {
    auto* w = static_cast<QWidget*>(peer.native());
    if (!peer.alive() || !w) return false;
    QAction* opens = qt_popup_action(w, handle);
    QMenu* popup = opens != nullptr ? opens->menu() : nullptr;
    if (popup == nullptr) return false;
    places->clear();
    for (QAction* a : popup->actions()) {
        if (qt_is_column_filler(a)) continue;
        const QRect r = popup->actionGeometry(a);
        places->push_back(Rect{r.left(), r.top(), r.right() + 1, r.bottom() + 1});
    }
    return true;
}

bool qt_menu_key(ControlPeer& peer, std::uint32_t vk, std::string* active) {
    auto* w = static_cast<QWidget*>(peer.native());
    if (!peer.alive() || !w) return false;
    // The key goes to the popup on top: a submenu the keys opened.
    auto* top = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (top == nullptr) return false;
    const int key = qt_key_of(vk);
    const QString text = vk >= 'A' && vk <= 'Z' ? QString(QChar(char16_t(vk - 'A' + 'a'))) : QString();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(top, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    if (QApplication::activePopupWidget() == top) QCoreApplication::sendEvent(top, &release);
    active->clear();
    auto* now = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (now != nullptr && now->activeAction() != nullptr) *active = now->activeAction()->text().toStdString();
    return true;
}

bool qt_peer_has_keyboard(ControlPeer& peer) {
    auto* w = static_cast<QWidget*>(peer.native());
    if (!peer.alive() || !w) return false;
    QWidget* has = w->window()->focusWidget();
    return has && (has == w || w->isAncestorOf(has));
}

bool qt_peer_state(ControlPeer& peer, QtWidgetState* out) {
    auto* w = static_cast<QWidget*>(peer.native());
    if (!peer.alive() || !w) return false;
    *out = QtWidgetState{};
    out->class_name = w->metaObject()->className();
    out->enabled = w->isEnabled();
    out->visible = w->isVisibleTo(w->parentWidget() ? w->parentWidget() : w);
    out->underline = w->font().underline();
    out->strikeout = w->font().strikeOut();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        out->text = us(b->text());
        out->checked = b->isChecked();
    }
    if (auto* p = qobject_cast<QPushButton*>(w)) out->is_default = p->isDefault();
    if (auto* l = qobject_cast<QLabel*>(w)) {
        out->text = us(l->text());
        if (l->textFormat() == Qt::RichText) {
            out->markup = out->text;
            out->text = us(QTextDocumentFragment::fromHtml(l->text()).toPlainText());
        }
        out->picture = !l->pixmap().isNull();
        out->word_wrap = l->wordWrap();
    }
    if (auto* g = qobject_cast<QGroupBox*>(w)) out->text = us(g->title());
    if (auto* s = qobject_cast<QAbstractSpinBox*>(w)) out->text = us(s->text());
    if (auto* b = qobject_cast<QScrollBar*>(w)) {
        QStyleOptionSlider option;
        option.initFrom(b);
        option.subControls = QStyle::SC_All;
        option.orientation = b->orientation();
        option.minimum = b->minimum();
        option.maximum = b->maximum();
        option.sliderPosition = b->sliderPosition();
        option.sliderValue = b->value();
        option.singleStep = b->singleStep();
        option.pageStep = b->pageStep();
        if (b->orientation() == Qt::Horizontal) option.state |= QStyle::State_Horizontal;
        const QRect thumb = b->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, b);
        out->thumb_length = b->orientation() == Qt::Horizontal ? thumb.width() : thumb.height();
    }
    if (auto* a = qobject_cast<QAbstractScrollArea*>(w))
        out->scroll_bar = a->verticalScrollBar()->isVisibleTo(a) || a->horizontalScrollBar()->isVisibleTo(a);
    return true;
}

PeerFactory& qt_peer_factory() {
    static QtPeerFactory factory;
    return factory;
}

std::string qt_rest_pointer(ControlPeer& peer, Point at) {
    static QPointer<QWidget> last;
    auto* w = static_cast<QWidget*>(peer.native());
    if (!peer.alive() || !w) return {};
    // The pointer leaves the widgets it rested on before (up to the one
    // holding both), and the tip shown there is gone.
    for (QWidget* x = last; x && x != w && !x->isAncestorOf(w); x = x->parentWidget()) {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(x, &leave);
    }
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->inherits("QTipLabel")) top->hide();
    last = w;
    // The toolkit asks the widget it finds under the pointer (a tool bar
    // may stand over a control it holds).
    const QPoint global = w->mapToGlobal(QPoint(at.x, at.y));
    QWidget* under = QApplication::widgetAt(global);
    if (under == nullptr) under = w;
    QHelpEvent rest(QEvent::ToolTip, under->mapFromGlobal(global), global);
    QApplication::sendEvent(under, &rest);
    return QToolTip::isVisible() ? us(QToolTip::text()) : std::string();
}

}  // namespace zvk::ui
