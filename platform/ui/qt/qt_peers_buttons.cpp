// The button peers on the toolkit: push buttons, check boxes, radio buttons
// and group boxes.
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStyle>
#include <cstdint>
#include <string>
#include <type_traits>

#include "platform/ui/qt/qt_peer_common.h"

namespace zvk::ui::qt_peer {
namespace {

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
    // An automatic box's mnemonic takes the keyboard to it as it clicks
    // it, as a click does (the toolkit's own answer only clicks it).
    bool event(QEvent* e) override {
        if (e->type() == QEvent::Shortcut && automatic_ && this->focusPolicy() != Qt::NoFocus && !this->hasFocus())
            this->setFocus(Qt::ShortcutFocusReason);
        return W::event(e);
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

// A push button whose mnemonic takes the keyboard to it before it clicks,
// as a click does: the owner sees the focus come (and the events of the
// control the focus leaves run) before the click.  The toolkit's own
// answer clicks it where it stands.
class MnemonicButton : public QPushButton {
  public:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::Shortcut && focusPolicy() != Qt::NoFocus && !hasFocus())
            setFocus(Qt::ShortcutFocusReason);
        return QPushButton::event(e);
    }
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
                auto* p = new MnemonicButton;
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
        show_text();
        if (!widget_) ui_.invalidate_rect(hwnd(), nullptr, false);
        return true;
    }
    void set_mnemonic_to_owner(bool on) override {
        ButtonPeer::set_mnemonic_to_owner(on);
        if (alive()) show_text();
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
    // The text on the widget; where the owner answers the mnemonic, the
    // widget keeps no shortcut for its letter (the toolkit's would answer
    // Alt with it before the owner saw the key, and two sharing a letter
    // would only take turns at the focus).
    void show_text() {
        if (auto* b = qobject_cast<QAbstractButton*>(widget_.data())) {
            set_button_text(b, qs(text_));
            if (mnemonic_to_owner()) b->setShortcut(QKeySequence());
        }
        if (auto* g = qobject_cast<QGroupBox*>(widget_.data())) g->setTitle(qs(text_));
    }
    void on_paint() override {
        if (widget_ || !painter_) return;
        if (Canvas* c = ui_.canvas(hwnd())) painter_(*c, ui_.get_client_rect(hwnd()), false, drawn_check_ == 1);
    }

  private:
    std::string text_;
    int drawn_check_ = BST_UNCHECKED;
};

}  // namespace

std::unique_ptr<ButtonPeer> make_button(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect,
                                        std::uint32_t style, const std::string& text) {
    return std::make_unique<QButtonPeer>(ui, parent, id, rect, style, text);
}

}  // namespace zvk::ui::qt_peer
