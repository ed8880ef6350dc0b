// What the toolkit's control peers share: the widget's common part (QPeer),
// the helpers every family of peers uses, and the makers of each family
// (qt_peers_<family>.cpp), which the factory in qt_peers.cpp calls.  This
// folder's own header: nothing outside platform/ui/qt/ includes it.
//
// The control peers are the toolkit's own widgets.  What the program sets
// goes in with the widget's signals blocked, so only the user's actions
// (the toolkit's input events, or the toolkit's own user-action calls such
// as a button's click) reach the signal handlers, which post the owner's
// notifications into the facade's queue.  List boxes, combo boxes and
// tables show models of ours through item-model adapters, so their
// entries cost no widgets.  A widget is held by a guarded pointer: when
// the toolkit deletes it with its parent widget first, the peer sees that.
#pragma once

#include <QAbstractSlider>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QToolBar>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "platform/host_codepage.h"
#include "platform/ui/peers.h"
#include "platform/ui/qt/qt_peers.h"

namespace zvk::ui::qt_peer {

inline QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
inline std::string us(const QString& s) { return s.toUtf8().toStdString(); }

// The control a user's press went to in a window whose activation by the
// desktop is being handed to the facade: the activation gives the
// window's focus back to its last control first, and the keyboard must
// not follow it there, as moving it off the pressed control would cancel
// the press (a button or check box clicks at its release).  The back end
// sets it for the length of that hand-over only.
inline QPointer<QWidget>& pressed_control() {
    static QPointer<QWidget> pressed;
    return pressed;
}
// Whether the keyboard is to stay where it is rather than go to `w`: a
// press holds a control of w's window that is not w or inside it.
inline bool keyboard_held_by_press(const QWidget* w) {
    const QWidget* held = pressed_control().data();
    return held != nullptr && w != nullptr && held->window() == w->window() && held != w && !w->isAncestorOf(held);
}

// Set while the toolkit lays out an MDI sub-window for a new state: the
// keyboard it moves meanwhile (off a part it hides, to the next widget of
// the chain, as if by Tab) is not the user's and is not reported.
inline bool& toolkit_moves_keyboard() {
    static bool moving = false;
    return moving;
}

inline QWidget* parent_widget(Ui& ui, Hwnd parent) {
    return ui.is_window(parent) ? static_cast<QWidget*>(ui.backend().native_widget(parent)) : nullptr;
}

// A click as the pointer gives it: press and release at a point of the
// widget, with the keys held.
inline void send_click(QWidget* w, QPoint at, Qt::KeyboardModifiers keys, bool double_click = false) {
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
inline void send_text(QWidget* w, const std::string& text) {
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
inline void replay_key(QWidget* w, QKeyEvent* e) {
    static_cast<QObject*>(w)->event(e);
}

// A character the window hands to a text field, as the toolkit's key
// event: Backspace deletes as its character comes (a CHAR event may take
// it); null for the other control characters (Ctrl with a letter), which
// acted as keys.
inline std::unique_ptr<QKeyEvent> field_char_event(WParam w) {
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
        if (!keyboard_inside() && !keyboard_held_by_press(widget_)) widget_->setFocus(Qt::OtherFocusReason);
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
    // an item (and a combo box's field would drop them).  So are Ctrl with
    // Tab, Page Up or Page Down, on which a frame of pages turns its page:
    // a list would move its current item on them.
    void dialog_keys_to_window(QWidget* part) {
        new Watcher(part, QEvent::KeyPress, [this](QEvent* e) {
            auto* k = static_cast<QKeyEvent*>(e);
            const Qt::KeyboardModifiers mods = k->modifiers();
            const int key = k->key();
            const bool tab_key = key == Qt::Key_Tab || key == Qt::Key_Backtab;
            const bool page_key = (mods & Qt::ControlModifier) && !(mods & Qt::AltModifier) &&
                                  (tab_key || key == Qt::Key_PageUp || key == Qt::Key_PageDown);
            if ((mods & Qt::ControlModifier) && !page_key) return false;
            const bool tab = tab_key && !(mods & Qt::AltModifier);
            const bool mnemonic = (mods & Qt::AltModifier) && !k->text().isEmpty() && k->text().at(0).isPrint();
            if (!tab && !mnemonic && !page_key) return false;
            auto* own = in_own_ ? static_cast<QWidget*>(this->ui_.backend().native_widget(this->hwnd())) : nullptr;
            if (own == nullptr || !this->alive()) return false;
            QKeyEvent copy(k->type(), k->key(), mods, k->text(), k->isAutoRepeat(), k->count());
            QCoreApplication::sendEvent(own, &copy);
            return true;
        });
    }
    // Ctrl with a key that types something (Ctrl+P types its control
    // character) is no key of a drop-down list's: the toolkit's combo box
    // would take the character as a search for an item and keep the key,
    // so a menu accelerator never fired while the list had the keyboard.
    // It goes to the widget of the control's own window, which hands it to
    // the facade, where the window's accelerators see it first.
    void ctrl_keys_to_window(QWidget* part) {
        new Watcher(part, QEvent::KeyPress, [this](QEvent* e) {
            auto* k = static_cast<QKeyEvent*>(e);
            const Qt::KeyboardModifiers mods = k->modifiers();
            if (!(mods & Qt::ControlModifier) || (mods & Qt::AltModifier) || k->text().isEmpty())
                return false;
            auto* own =
                in_own_ ? static_cast<QWidget*>(this->ui_.backend().native_widget(this->hwnd())) : nullptr;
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

// The peers of each family, made for a live parent window (the factory
// checks it and the toolkit's application first).
std::unique_ptr<ButtonPeer> make_button(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect,
                                        std::uint32_t style, const std::string& text);
std::unique_ptr<EditPeer> make_edit(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect, std::uint32_t style);
std::unique_ptr<ListPeer> make_list_box(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect,
                                        std::uint32_t style);
std::unique_ptr<ComboPeer> make_combo_box(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect,
                                          std::uint32_t style);
std::unique_ptr<StaticPeer> make_static_text(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect,
                                             std::uint32_t style, const std::string& text);
std::unique_ptr<ScrollBarPeer> make_scroll_bar(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect,
                                               std::uint32_t style);
std::unique_ptr<SpinPeer> make_spin_box(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect,
                                        std::uint32_t style);
std::unique_ptr<DatePeer> make_date_field(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect,
                                          std::uint32_t style);
std::unique_ptr<TabBarPeer> make_tab_bar(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect,
                                         std::uint32_t style);
std::unique_ptr<TablePeer> make_table(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect, std::uint32_t style);
std::unique_ptr<MenuBarPeer> make_menu_bar(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect);
std::unique_ptr<PopupMenuPeer> make_popup_menu(Ui& ui, Hwnd owner);
std::unique_ptr<ToolBarPeer> make_tool_bar(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect);
std::unique_ptr<StatusBarPeer> make_status_bar(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect);
std::unique_ptr<MdiAreaPeer> make_mdi_area(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect);
std::unique_ptr<ToolTipPeer> make_tool_tip(Ui& ui, Hwnd owner);

}  // namespace zvk::ui::qt_peer
