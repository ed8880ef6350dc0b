// The tool bar and status bar peers on the toolkit.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QToolBar>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/qt/qt_image.h"
#include "platform/ui/qt/qt_peer_common.h"

namespace zvk::ui::qt_peer {
namespace {

// The left button on a tool bar's buttons, posted to the bar's window as
// the pointer messages of its client area.  A button keeps the left
// button's press, release and the moves while it is held; everything else
// it leaves to the bar, whose own window's widget hands it to the facade.
class PointerRelay : public QObject {
  public:
    // Set on a button given no tip.
    static constexpr const char* kNoTipProperty = "zvkNoTip";

    // The relay is a child of the bar and is deleted with it. The window comes as a function, not
    // a value, so the handle is asked for at the time of an event.
    PointerRelay(Ui& ui, QWidget* bar, std::function<Hwnd()> window)
        : QObject(bar), ui_(ui), bar_(bar), window_(std::move(window)) {}
    void watch(QWidget* w) { w->installEventFilter(this); }
    // Pointer events are copied, not taken: the filter answers false for them, so the button still
    // sinks, rises and fires its action. The one event it stops is the tip request of a button
    // without a tip.
    bool eventFilter(QObject* watched, QEvent* e) override {
        const QEvent::Type t = e->type();
        // A button shows the tip it was given and nothing else: the
        // toolkit would show a button's text where it has none.
        if (t == QEvent::ToolTip && watched->property(kNoTipProperty).toBool()) {
            // Returning true keeps the request from the button, which would show its text;
            // ignoring the event lets the toolkit offer it to the parent widget.
            e->ignore();
            return true;
        }
        if (t != QEvent::MouseButtonPress && t != QEvent::MouseButtonRelease && t != QEvent::MouseButtonDblClick &&
            t != QEvent::MouseMove)
            return false;
        auto* w = qobject_cast<QWidget*>(watched);
        const Hwnd hwnd = window_();
        if (w == nullptr || hwnd == kNoWindow) return false;
        auto* m = static_cast<QMouseEvent*>(e);
        // A move has no button of its own, so the held buttons are tested. For a press, release or
        // double click it is the button that changed, which a release no longer lists among those
        // held.
        if (t == QEvent::MouseMove ? !(m->buttons() & Qt::LeftButton) : m->button() != Qt::LeftButton) return false;
        // The message needs the bar's coordinates: a button at (30, 2) with the pointer at (5, 5)
        // inside it gives (35, 7). mapTo() requires the button to be inside the bar.
        const QPoint at = w->mapTo(bar_, m->position().toPoint());
        WParam keys = 0;
        // These are the buttons down after the event, so WM_LBUTTONDOWN carries MK_LBUTTON and
        // WM_LBUTTONUP does not, as Windows programs expect.
        const Qt::MouseButtons held = m->buttons();
        if (held & Qt::LeftButton) keys |= MK_LBUTTON;
        if (held & Qt::RightButton) keys |= MK_RBUTTON;
        if (held & Qt::MiddleButton) keys |= MK_MBUTTON;
        if (m->modifiers() & Qt::ShiftModifier) keys |= MK_SHIFT;
        if (m->modifiers() & Qt::ControlModifier) keys |= MK_CONTROL;
        std::uint32_t message = WM_MOUSEMOVE;
        if (t != QEvent::MouseMove) {
            // The toolkit reports the second press of a double click as a double click instead of
            // a press, which gives the Windows order: down, up, double click, up.
            message = t == QEvent::MouseButtonRelease     ? WM_LBUTTONUP
                      : t == QEvent::MouseButtonDblClick ? WM_LBUTTONDBLCLK
                                                          : WM_LBUTTONDOWN;
        }
        // Posted, so the window's handler runs later and not in the middle of the toolkit's
        // handling of the button.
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
    // A width or height of zero or less becomes 1, so there is a pixmap to paint on.
    const int w = std::max(1, b.size.cx), h = std::max(1, b.size.cy);
    const QPixmap strip = qt_pixmap(b.strip.get());
    QPixmap face(w, h);
    face.fill(Qt::transparent);
    if (!strip.isNull()) {
        // With pictures 16 wide in a strip of 48, index 2 ends at 48 and is cut from x 32; index 3
        // would end at 64 and gets the clear face. A picture only partly in the strip counts as
        // past it. The clear face still makes an icon, so the button does not fall back to its
        // text.
        if (b.index < 0 || (b.index + 1) * w > strip.width()) return QIcon(face);
        return QIcon(strip.copy(b.index * w, 0, w, h));
    }
    QPainter p(&face);
    p.setPen(QApplication::palette().color(QPalette::ButtonText));
    // An outline reaches one pixel past the given size: for a width of 16 it runs from x 2 to 13,
    // leaving two clear pixels on either side.
    p.drawRect(2, 2, w - 5, h - 5);
    return QIcon(face);
}

// Keeps three lists by position, slots_, given_ and held_, with one entry for each button or
// separator last given, while images_ goes by command id. The actions hold the enabled and checked
// state; the lists hold what the toolkit does not keep. Methods test live() before they touch an
// action, since the actions live with the bar.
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
        // Made once the bar exists, because the relay becomes its child and maps points into it.
        relay_ = new PointerRelay(ui, bar_, [this] { return hwnd(); });
    }
    // Starts over: pictures and held controls of the earlier buttons are forgotten, so set_image
    // and hold must be called again afterwards. The button size stays and is applied to the new
    // buttons.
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
                // Copied for the lambda, because b refers into the caller's list, which may be
                // gone when the button is clicked.
                std::uint32_t cid = b.id;
                QObject::connect(a, &QAction::triggered, bar_, [this, cid] {
                    // The command message as Windows packs it: the id in the low word, the
                    // notification in the high word and the bar's handle as the sender. An id of
                    // 0x12345 therefore arrives as 0x2345.
                    post_owner(WM_COMMAND, (cid & 0xFFFF) | (BN_CLICKED << 16), static_cast<LParam>(hwnd()));
                });
            }
            // Separators get a slot too, so an index into slots_ is the same as one into the
            // caller's list. The tip is kept for a control that may later take a separator's
            // place.
            slots_.push_back({b.kind == ToolButton::kSeparator ? 0 : b.id, a, b.tip, nullptr});
            if (QWidget* w = b.kind == ToolButton::kSeparator ? nullptr : bar_->widgetForAction(a)) {
                relay_->watch(w);
                w->setProperty(PointerRelay::kNoTipProperty, b.tip.empty());
                // Tracking is set for each widget apart and is not inherited from the bar; without
                // it a button would get moves only while a mouse button is down.
                w->setMouseTracking(true);
                // A new button has no entry in images_ yet and is sized as a picture button;
                // set_image changes that when it is given index -1.
                size_button(w, true);
            }
        }
        held_.assign(buttons.size(), kNoWindow);
        return true;
    }
    // The size is stored before the loop because size_button reads it. It also serves buttons that
    // come later.
    bool set_button_size(Size size) override {
        if (!live()) return false;
        button_size_ = size;
        for (const Slot& s : slots_) {
            QWidget* w = s.action->isSeparator() ? nullptr : bar_->widgetForAction(s.action);
            auto it = images_.find(s.id);
            // No entry counts as a picture here, as it does in set_buttons; only an entry with a
            // negative index makes a text button.
            if (w) size_button(w, it == images_.end() || it->second.index >= 0);
        }
        return true;
    }
    bool set_vertical(bool vertical) override {
        if (!live()) return false;
        bar_->setOrientation(vertical ? Qt::Vertical : Qt::Horizontal);
        return true;
    }
    // Answers false for an id no button has. If two buttons share an id, the first one gets the
    // picture.
    bool set_image(std::uint32_t id, const ToolImage& image) override {
        QAction* a = live() ? find(id) : nullptr;
        if (!a) return false;
        images_[id] = image;
        a->setIcon(image.index >= 0 ? tool_icon(image) : QIcon());
        // The icon size belongs to the whole bar, so the picture set last decides it for all the
        // buttons.
        if (image.index >= 0) bar_->setIconSize(QSize(image.size.cx, image.size.cy));
        // Sized again because the call may have turned a text button into a picture button or
        // back.
        if (QWidget* w = bar_->widgetForAction(a)) size_button(w, image.index >= 0);
        return true;
    }
    ToolImage image(std::uint32_t id) const override {
        auto it = images_.find(id);
        return live() && find(id) && it != images_.end() ? it->second : ToolImage{};
    }
    std::vector<ToolButton> buttons() const override {
        if (!live()) return {};
        // Texts, tips and kinds come from the list as given; the state is read from the actions,
        // since a user's click on a check button changes the action and not given_.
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
        // Holds back the action's signals until the method returns, so a state set by the program
        // is not announced to listeners of the action.
        QSignalBlocker hold(a);
        a->setEnabled(enabled);
        a->setChecked(checked);
        return true;
    }
    bool checked(std::uint32_t id) const override {
        QAction* a = live() ? find(id) : nullptr;
        return a && a->isChecked();
    }
    // Puts a control where a separator stands. The separator is hidden, not removed, so later
    // indexes stay valid. An index past the end, a button, or a control without a live widget
    // answers false and changes nothing.
    bool hold(std::size_t index, ControlPeer& control) override {
        if (!live() || index >= slots_.size() || !slots_[index].action->isSeparator() || !control.alive() ||
            !control.native())
            return false;
        auto* w = static_cast<QWidget*>(control.native());
        // A peer without a shown parent keeps its widget off the screen; inside the bar it has to
        // be drawn.
        w->setAttribute(Qt::WA_DontShowOnScreen, false);
        if (!slots_[index].tip.empty()) w->setToolTip(qs(slots_[index].tip));
        // Inserted in front of the separator's action, so it takes that place. The bar becomes the
        // widget's parent, and the returned action stands for it in the layout.
        slots_[index].held = bar_->insertWidget(slots_[index].action, w);
        slots_[index].held->setVisible(true);
        slots_[index].action->setVisible(false);
        held_[index] = control.hwnd();
        // Its own window stays out of the way: the bar shows the widget.
        ui_.show_window(control.hwnd(), SW_HIDE);
        return true;
    }
    Hwnd held(std::size_t index) const override {
        // The handle is tested again at each call, since the control may have been destroyed after
        // it was put into the bar; the answer is then kNoWindow.
        if (!live() || index >= held_.size() || !ui_.is_window(held_[index])) return kNoWindow;
        return held_[index];
    }
    Rect item_rect(std::size_t index) const override {
        if (!live() || index >= slots_.size()) return Rect{};
        const Slot& s = slots_[index];
        // Items given since the toolkit last ran are laid out first.
        if (bar_->layout() != nullptr) bar_->layout()->activate();
        // A held control answers for its slot. When its action is gone the pointer reads null and
        // the separator is measured instead.
        const QWidget* w = bar_->widgetForAction(s.held != nullptr ? s.held.data() : s.action);
        if (w == nullptr) return Rect{};
        const QRect g = w->geometry();
        return Rect{g.x(), g.y(), g.x() + g.width(), g.y() + g.height()};
    }
    // Acts as the user would: a disabled button refuses, a check button flips, and the action
    // posts WM_COMMAND. No mouse events arise from click(), so the relay posts no pointer
    // messages.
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
    // The first match wins. Separators are skipped, so their stored id of 0 is not taken for a
    // button's.
    QAction* find(std::uint32_t id) const {
        for (const Slot& s : slots_)
            if (s.id == id && !s.action->isSeparator()) return s.action;
        return nullptr;
    }
    // A picture button is the size the bar gives its buttons; a text
    // button (no picture) is that high and as wide as its text needs, at
    // least that wide.
    void size_button(QWidget* w, bool picture) {
        // Without a positive width the buttons keep the size the toolkit gives them.
        if (button_size_.cx <= 0) return;
        if (picture) {
            w->setFixedSize(button_size_.cx, button_size_.cy);
            return;
        }
        w->setMinimumSize(button_size_.cx, button_size_.cy);
        // The height is pinned by equal limits. The width limit has to be lifted because an
        // earlier setFixedSize for a picture may have set it.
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

// The labels are the whole record of the panes: text, width and style are read from or written to
// them, with no copy kept beside. They are children of the bar, so panes_ is valid only while the
// bar lives.
class QStatusPeer : public QPeer<StatusBarPeer> {
  public:
    QStatusPeer(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect)
        : QPeer(ui, PeerKind::status_bar, parent, id, rect, WS_VISIBLE) {
        bar_ = new QStatusBar;
        // The grip would take room at the right end, beside the last pane.
        bar_->setSizeGripEnabled(false);
        adopt(bar_, parent, rect);
        // A new bar has one pane that fills it, so pane 0 can be used before set_panes is called.
        build({-1});
    }
    // Takes 1 to 255 panes; any other count is refused and the old panes stay.
    bool set_panes(const std::vector<int>& widths) override {
        if (!live() || widths.empty() || widths.size() > 255) return false;
        build(widths);
        return true;
    }
    // Builds the panes anew, so texts and styles set before are lost and must be set again, even
    // when the count is the same.
    void build(const std::vector<int>& widths) {
        for (QLabel* l : panes_) {
            bar_->removeWidget(l);
            // removeWidget() takes the label out of the layout but does not destroy it.
            delete l;
        }
        panes_.clear();
        for (int w : widths) {
            auto* l = new QLabel;
            // Keeps a text such as "<b>" as typed; by default a label would look for markup in it.
            l->setTextFormat(Qt::PlainText);
            if (w > 0) l->setFixedWidth(w);
            frame(l, PaneStyle::normal);
            // Panes with a width of zero or less share what is left. With {100, -1} the first
            // stays 100 wide and the second grows and shrinks with the bar.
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
        // The shape is tested before the shadow, since a shadow means nothing without a frame.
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
    // Answers -1, not 0, once the bar is gone, so a caller can tell that from a count.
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
        // The labels go with the bar, so their pointers are dropped before the common part does
        // its own clearing up.
        panes_.clear();
        QPeer::on_gone();
    }

  private:
    QPointer<QStatusBar> bar_;
    std::vector<QLabel*> panes_;
};

}  // namespace

// Expects the application object to exist and the parent to be a window; the factory in
// qt_peers.cpp tests both before calling and passes the new peer through attached.
std::unique_ptr<ToolBarPeer> make_tool_bar(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect) {
    return std::make_unique<QToolBarPeer>(ui, parent, id, rect);
}

std::unique_ptr<StatusBarPeer> make_status_bar(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect) {
    return std::make_unique<QStatusPeer>(ui, parent, id, rect);
}

}  // namespace zvk::ui::qt_peer
