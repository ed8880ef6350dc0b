// The peers of a value in a range on the toolkit: scroll bars, spin boxes and
// date fields.
#include <QAbstractSpinBox>
#include <QCursor>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QStyleOptionSpinBox>
#include <QStylePainter>
#include <QWheelEvent>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/qt/qt_keys.h"
#include "platform/ui/qt/qt_peer_common.h"

namespace zvk::ui::qt_peer {
namespace {

// A scroll bar that shows when it has the focus, with the style's own
// focus frame.  The toolkit's bars never take the focus themselves: this
// one takes it at a press on any part of it (arrow, trough or thumb), so
// the facade's focus comes to the gadget before its scroll requests do;
// a view's own bar (SBS_NOFOCUS) leaves it where it is.
class FocusScrollBar : public QScrollBar {
  public:
    explicit FocusScrollBar(Qt::Orientation o) : QScrollBar(o) { setFocusPolicy(Qt::ClickFocus); }

  protected:
    void paintEvent(QPaintEvent* e) override {
        QScrollBar::paintEvent(e);
        if (!hasFocus()) return;
        QStylePainter p(this);
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_HasFocus;
        focus.backgroundColor = palette().color(QPalette::Window);
        p.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
    void focusInEvent(QFocusEvent* e) override {
        QScrollBar::focusInEvent(e);
        update();
    }
    void focusOutEvent(QFocusEvent* e) override {
        QScrollBar::focusOutEvent(e);
        // The program took the keyboard away while the button is held on
        // the bar (the focus the press asked for was refused): the press
        // ends, so an arrow repeats no more and the thumb stops.  The
        // desktop's deactivation and a popup leave the press alone.
        const Qt::FocusReason why = e->reason();
        if (held_ && why != Qt::ActiveWindowFocusReason && why != Qt::PopupFocusReason) {
            const QPoint at = mapFromGlobal(QCursor::pos());
            QMouseEvent up(QEvent::MouseButtonRelease, QPointF(at), QPointF(QCursor::pos()), Qt::LeftButton,
                           Qt::NoButton, Qt::NoModifier);
            mouseReleaseEvent(&up);
        }
        update();
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) held_ = true;
        QScrollBar::mousePressEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) held_ = false;
        QScrollBar::mouseReleaseEvent(e);
    }

  private:
    bool held_ = false;  // the left button went down on the bar
};

class QScrollBarPeer : public QPeer<ScrollBarPeer> {
  public:
    QScrollBarPeer(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect, std::uint32_t style)
        : QPeer(ui, PeerKind::scroll_bar, parent, id, rect, style) {
        bar_ = new FocusScrollBar((style & SBS_VERT) ? Qt::Vertical : Qt::Horizontal);
        if (style & SBS_NOFOCUS) bar_->setFocusPolicy(Qt::NoFocus);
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
        // The toolkit's horizontal bar takes Left as a step forward: the
        // keys act here, Right and Down forward, Left and Up back, on
        // every bar alike.
        new Watcher(bar_, QEvent::KeyPress, [this](QEvent* e) {
            const std::uint32_t code = key_code(static_cast<QKeyEvent*>(e)->key());
            if (code == kNoCode) return false;
            user_scroll(code);
            return true;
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

  protected:
    // A key that reached the window procedure scrolls as a key the bar
    // took itself.
    bool on_message(std::uint32_t message, WParam w, LParam, LResult& result) override {
        if (message != WM_KEYDOWN || !live()) return false;
        const std::uint32_t code = key_code(qt_key_of(static_cast<std::uint32_t>(w)));
        if (code == kNoCode) return false;
        user_scroll(code);
        result = 0;
        return true;
    }

  private:
    static constexpr std::uint32_t kNoCode = 0xFFFF;
    // The scroll code of a key: Right and Down step forward, Left and Up
    // back, the page keys by pages, Home and End to the ends.
    static std::uint32_t key_code(int key) {
        switch (key) {
        case Qt::Key_Left:
        case Qt::Key_Up: return SB_LINEUP;
        case Qt::Key_Right:
        case Qt::Key_Down: return SB_LINEDOWN;
        case Qt::Key_PageUp: return SB_PAGEUP;
        case Qt::Key_PageDown: return SB_PAGEDOWN;
        case Qt::Key_Home: return SB_TOP;
        case Qt::Key_End: return SB_BOTTOM;
        default: return kNoCode;
        }
    }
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
    // own stepping is not used.  Only while the box has the keyboard:
    // over another box the wheel goes on to the window below, so that a
    // pointer resting on a box while the user scrolls changes no number
    // (the toolkit's box took the keyboard and stepped).
    void wheelEvent(QWheelEvent* e) override {
        if (!hasFocus()) {
            wheel_ = 0;
            e->ignore();
            return;
        }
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
        // The wheel gives no keyboard (wheelEvent).
        spin_->setFocusPolicy(Qt::StrongFocus);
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
    bool selection(int& start, int& end) const override {
        if (!live()) return false;
        const QLineEdit* f = spin_->field();
        start = f->hasSelectedText() ? f->selectionStart() : f->cursorPosition();
        end = f->hasSelectedText() ? f->selectionEnd() : start;
        return true;
    }
    bool select_all() override {
        if (!live()) return false;
        spin_->field()->selectAll();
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
            // Ctrl+A selects the whole number, as in a text field; the
            // field takes no other shortcut (a paste would bring letters).
            if (w == 'A' && (ui_.get_key_state(VK_CONTROL) & 0x8000)) {
                if (message == WM_KEYDOWN) spin_->field()->selectAll();
                return false;
            }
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

}  // namespace

std::unique_ptr<ScrollBarPeer> make_scroll_bar(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect,
                                               std::uint32_t style) {
    return std::make_unique<QScrollBarPeer>(ui, parent, id, rect, style);
}

std::unique_ptr<SpinPeer> make_spin_box(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect,
                                        std::uint32_t style) {
    return std::make_unique<QSpinPeer>(ui, parent, id, rect, style);
}

std::unique_ptr<DatePeer> make_date_field(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect,
                                          std::uint32_t style) {
    return std::make_unique<QDatePeer>(ui, parent, id, rect, style);
}

}  // namespace zvk::ui::qt_peer
