// The MDI area peer on the toolkit: the toolkit's MDI area, each child window
// in a sub-window of its own.
#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QKeySequence>
#include <QLayout>
#include <QMenu>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QPointer>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/menus.h"
#include "platform/ui/qt/qt_peer_common.h"

namespace zvk::ui::qt_peer {
namespace {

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

// The toolkit's title bar of a sub-window as it lays it out in the
// sub-window's present state, from its top left corner.
QStyleOptionTitleBar title_bar_of(const QMdiSubWindow& sub) {
    QStyleOptionTitleBar bar;
    bar.initFrom(&sub);
    bar.subControls = QStyle::SC_All;
    bar.titleBarFlags = sub.windowFlags();
    bar.titleBarState = sub.windowState();
    const int height = sub.style()->pixelMetric(QStyle::PM_TitleBarHeight, &bar, &sub);
    bar.rect = QRect(0, 0, sub.width(), height);
    return bar;
}

// A sub-window maximised or restored (by its buttons or the program)
// hands the keyboard to the first widget of its chain that takes it (the
// default button, or the first gadget, as by Tab, when it hides a part
// that had it): the widget inside it that had the keyboard keeps it, and
// that move is the toolkit's, not the user's (the facade's focus stays).
// A click on the title bar's buttons gave the sub-window itself the
// keyboard first: the widget inside it that had it before gets it back.
//
// Closing or minimising a sub-window that is not the active one leaves
// the active one as it is: the toolkit's press takes the keyboard for the
// window pressed (making it the active one) before the button sees it,
// so while the pointer rests on such a button the sub-window hands that
// keyboard on to the widget that has it (nothing moves); and the toolkit
// makes a sub-window it minimises the active one, which it may not do
// while the sub-window is disabled for that step.  Its maximise and
// restore buttons still make it the active one.
class FocusKeepingSubWindow : public QMdiSubWindow {
  public:
    FocusKeepingSubWindow() {
        focus_watch_ = QObject::connect(qApp, &QApplication::focusChanged, this, [this] { hold_keyboard(); });
        QObject::connect(this, &QMdiSubWindow::aboutToActivate, this, [this] {
            on_box_ = false;
            hold_keyboard();
        });
    }
    // The base's destructor moves the keyboard off the widgets going away,
    // after this part of the object is gone: the watch must not see that.
    ~FocusKeepingSubWindow() override { QObject::disconnect(focus_watch_); }

  protected:
    void changeEvent(QEvent* e) override {
        if (e->type() != QEvent::WindowStateChange) {
            QMdiSubWindow::changeEvent(e);
            return;
        }
        const Qt::WindowStates before = static_cast<QWindowStateChangeEvent*>(e)->oldState();
        const bool stays_inactive = (windowState() & Qt::WindowMinimized) != 0 &&
                                    (before & (Qt::WindowMinimized | Qt::WindowActive)) == 0 && isEnabled();
        const QPointer<QWidget> had = QApplication::focusWidget();
        const QPointer<QWidget> inner = widget() != nullptr ? widget()->focusWidget() : nullptr;
        {
            const bool was = std::exchange(qt_peer::toolkit_moves_keyboard(), true);
            if (stays_inactive) setEnabled(false);
            QMdiSubWindow::changeEvent(e);
            if (stays_inactive) setEnabled(true);
            qt_peer::toolkit_moves_keyboard() = was;
        }
        if ((windowState() & Qt::WindowMinimized) != 0 || had.isNull() || widget() == nullptr) return;
        const QPointer<QWidget> back = had == this ? inner : had;
        if (back.isNull() || back == QApplication::focusWidget()) return;
        if (!widget()->isAncestorOf(back) || !back->isVisible()) return;
        back->setFocus(Qt::OtherFocusReason);
    }
    // The toolkit's sub-window looks for the title bar button under the
    // pointer only while no move or resize of the title bar or an edge is
    // pending: the first move from the title onto a button only ended
    // that, and a click there before the next move did nothing.  Seen
    // again at once, the button is found on the first move.
    void mouseMoveEvent(QMouseEvent* e) override {
        QMdiSubWindow::mouseMoveEvent(e);
        if (e->buttons() != Qt::NoButton) return;
        QMdiSubWindow::mouseMoveEvent(e);
        rest_on(e->position().toPoint());
    }
    // The press has passed the toolkit's keyboard step: what the button
    // does comes without the hand-over (a minimised sub-window would count
    // as holding the keyboard, and become the active one).
    void mousePressEvent(QMouseEvent* e) override {
        on_box_ = false;
        hold_keyboard();
        QMdiSubWindow::mousePressEvent(e);
    }
    // Released on a button, the pointer rests there again (the second
    // press of a double click).
    void mouseReleaseEvent(QMouseEvent* e) override {
        const QPointer<FocusKeepingSubWindow> self(this);
        QMdiSubWindow::mouseReleaseEvent(e);
        if (!self.isNull() && e->buttons() == Qt::NoButton) rest_on(e->position().toPoint());
    }
    void leaveEvent(QEvent* e) override {
        QMdiSubWindow::leaveEvent(e);
        on_box_ = false;
        hold_keyboard();
    }

  private:
    // The pointer rests at `at`: on the close or minimise button when the
    // toolkit would take a press there for the button (it shows the arrow
    // pointer of its own, not one for a move or resize).
    void rest_on(QPoint at) {
        QStyle::SubControl under = QStyle::SC_None;
        if (!testAttribute(Qt::WA_SetCursor)) {
            const QStyleOptionTitleBar bar = title_bar_of(*this);
            under = style()->hitTestComplexControl(QStyle::CC_TitleBar, &bar, at, this);
        }
        on_box_ = under == QStyle::SC_TitleBarCloseButton || under == QStyle::SC_TitleBarMinButton;
        hold_keyboard();
    }
    // While the pointer rests on such a button of a sub-window that is not
    // the active one, the widget of this window that has the keyboard
    // stands in for the sub-window when a press asks for the keyboard (if
    // a click may give it the keyboard at all): the press leaves it there.
    void hold_keyboard() {
        QWidget* keep = nullptr;
        if (on_box_ && (windowState() & Qt::WindowActive) == 0) {
            QWidget* has = QApplication::focusWidget();
            if (has != nullptr && has != this && !isAncestorOf(has) && has->window() == window() &&
                (has->focusPolicy() & Qt::ClickFocus) == Qt::ClickFocus)
                keep = has;
        }
        if (focusProxy() != keep) setFocusProxy(keep);
    }
    bool on_box_ = false;
    QMetaObject::Connection focus_watch_;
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
        // The active sub-window's title bar is drawn active only while the
        // area's window is the active window, as the desktop draws the
        // window's own title bar (the toolkit's area keeps it active while
        // another window of the program is).
        for (QEvent::Type type : {QEvent::WindowActivate, QEvent::WindowDeactivate})
            new Watcher(area_, type, [this](QEvent*) {
                show_activation();
                return false;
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
    // The toolkit draws a sub-window's close box, and offers Close in its
    // system menu, whenever the sub-window has a system menu (the close
    // hint alone changes nothing it draws): a sub-window without a close
    // has no system menu either; its title and minimise and maximise
    // buttons stay.
    bool set_close_button(int number, bool shown) override {
        QMdiSubWindow* sub = live() ? find(number) : nullptr;
        if (!sub) return false;
        const Qt::WindowFlags close = Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        const Qt::WindowFlags flags = sub->windowFlags();
        const Qt::WindowFlags want = shown ? flags | close : flags & ~close;
        if (want != flags) sub->setWindowFlags(want);
        return true;
    }
    // Whether the user sees a close: the close box the toolkit's style lays
    // out on the sub-window's title bar (in its present state, maximised
    // too), or a Close in its system menu.
    bool close_button(int number) const override {
        QMdiSubWindow* sub = live() ? find(number) : nullptr;
        if (sub == nullptr) return false;
        QStyleOptionTitleBar bar;
        bar.initFrom(sub);
        bar.subControls = QStyle::SC_All;
        bar.titleBarFlags = sub->windowFlags();
        bar.titleBarState = sub->windowState();
        const QStyle* style = sub->style();
        const int height = style->pixelMetric(QStyle::PM_TitleBarHeight, &bar, sub);
        bar.rect = QRect(0, 0, std::max(sub->width(), 4 * height), height);
        if (style->subControlRect(QStyle::CC_TitleBar, &bar, QStyle::SC_TitleBarCloseButton, sub).isValid())
            return true;
        if (QMenu* menu = sub->systemMenu())
            for (QAction* a : menu->actions())
                if (a->isVisible() && a->shortcut() == QKeySequence(QKeySequence::Close)) return true;
        return false;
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
        // One behind the active sub-window goes without a change to it.
        const bool current = area_->currentSubWindow() == sub;
        release(number);
        closing_ = number;
        area_->removeSubWindow(sub);
        delete sub;
        closing_ = 0;
        subs_.erase(number);
        windows_.erase(number);
        if (!subs_.empty() && current) make_current(subs_.rbegin()->second);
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
    int active() const override {
        if (!live()) return 0;
        // Drawn inactive with its window, the active one is still the one.
        QMdiSubWindow* current = area_->currentSubWindow();
        return current == nullptr && dimmed_ ? active_ : number_of(current);
    }
    bool activate(int number) override {
        QMdiSubWindow* sub = live() ? find(number) : nullptr;
        if (!sub) return false;
        active_ = number;
        QSignalBlocker hold(area_);
        // The area forgets its active sub-window first: taking this one
        // (again) then raises it and draws every other one inactive (one
        // shown meanwhile may have drawn itself active too, and this one
        // may still be drawn active from before).  While the area's window
        // is not the active window it only comes in front.
        area_->setActiveSubWindow(nullptr);
        make_current(sub);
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
    // The sub-window of a number (null: none), for the tests' look at it.
    QMdiSubWindow* sub_window(int number) const { return live() ? find(number) : nullptr; }
    bool user_close(int number) override {
        QMdiSubWindow* sub = live() ? find(number) : nullptr;
        if (!sub || !close_button(number)) return false;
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
    // The area's window became the active window or stopped being it: the
    // active sub-window is drawn so.  Activated, it is current again before
    // the toolkit hands the window's keyboard back (which would make the
    // sub-window holding it current, and report that as the user's
    // choice); left, it is drawn inactive once the toolkit has moved the
    // keyboard to the window that is active now (drawn inactive before,
    // the sub-window would take the keyboard from its widget).
    void show_activation() {
        if (live() && area_->isActiveWindow()) {
            QMdiSubWindow* sub = find(active_);
            if (dimmed_ && sub != nullptr && sub->isVisible()) {
                QSignalBlocker hold(area_);
                area_->setActiveSubWindow(nullptr);
                area_->setActiveSubWindow(sub);
            }
            dimmed_ = false;
            return;
        }
        QTimer::singleShot(0, area_, [this] {
            if (!live() || dimmed_ || area_->isActiveWindow()) return;
            dim();
        });
    }
    // The sub-window becomes the area's current one, drawn active while the
    // area's window is the active window; otherwise it comes in front
    // drawn as the others are.
    void make_current(QMdiSubWindow* sub) {
        area_->setActiveSubWindow(sub);
        if (!area_->isActiveWindow()) dim();
    }
    // The sub-windows are drawn inactive, as the toolkit draws a
    // sub-window of a window that is not active (the area itself passes
    // that on to them only when the whole program is left).
    void dim() {
        QSignalBlocker hold(area_);
        dimmed_ = true;
        for (auto& [n, sub] : subs_) {
            if (!sub || !sub->isVisible()) continue;
            QEvent left(QEvent::WindowDeactivate);
            QCoreApplication::sendEvent(sub, &left);
        }
    }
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
        auto* sub = new FocusKeepingSubWindow;
        sub->setWidget(inside);
        area_->addSubWindow(sub);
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
        make_current(sub);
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
    // The area's window is not the active window: the active sub-window is
    // drawn as the others are (the area has no current one).
    bool dimmed_ = false;
    std::map<int, Hwnd> windows_;
    int counter_ = 0;
    int closing_ = 0;
};

}  // namespace

std::unique_ptr<MdiAreaPeer> make_mdi_area(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect) {
    return std::make_unique<QMdiPeer>(ui, parent, id, rect);
}

}  // namespace zvk::ui::qt_peer

namespace zvk::ui {

bool qt_mdi_title_button(MdiAreaPeer& peer, int number, std::uint32_t command, Rect* place) {
    auto* area = dynamic_cast<qt_peer::QMdiPeer*>(&peer);
    QMdiSubWindow* sub = area != nullptr ? area->sub_window(number) : nullptr;
    if (sub == nullptr) return false;
    const QStyle::SubControl button = command == SC_CLOSE      ? QStyle::SC_TitleBarCloseButton
                                      : command == SC_MINIMIZE ? QStyle::SC_TitleBarMinButton
                                      : command == SC_MAXIMIZE ? QStyle::SC_TitleBarMaxButton
                                      : command == SC_RESTORE  ? QStyle::SC_TitleBarNormalButton
                                                               : QStyle::SC_None;
    const QStyleOptionTitleBar bar = qt_peer::title_bar_of(*sub);
    const QRect r = sub->style()->subControlRect(QStyle::CC_TitleBar, &bar, button, sub);
    if (button == QStyle::SC_None || !r.isValid()) return false;
    const QPoint at = sub->mapTo(sub->window(), r.topLeft());
    *place = Rect{at.x(), at.y(), at.x() + r.width(), at.y() + r.height()};
    return true;
}

}  // namespace zvk::ui
