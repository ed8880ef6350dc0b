// The tab bar peer on the toolkit: rows of tabs laid out by our tab layout,
// over a frame for the page.
#include <QFrame>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QTabBar>
#include <QToolButton>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/qt/qt_keys.h"
#include "platform/ui/qt/qt_peer_common.h"
#include "platform/ui/tab_layout.h"

namespace zvk::ui::qt_peer {
namespace {

// Hands the owner of a tab bar every button's press, release, double
// click and the pointer's moves over the bar (and over the other widgets
// it watches: the page below the tabs), as pointer messages in the
// coordinates of the widgets' parent (posted, so they come in the order of
// the bar's own notifications); the bar acts on them too.
class OwnerPointerRelay : public QObject {
  public:
    OwnerPointerRelay(Ui& ui, QWidget* bar, std::function<Hwnd()> owner)
        : QObject(bar), ui_(ui), owner_(std::move(owner)) {
        watch(bar);
    }
    void watch(QWidget* w) {
        w->installEventFilter(this);
        w->setMouseTracking(true);
    }
    bool eventFilter(QObject* o, QEvent* e) override {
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
        auto* w = static_cast<QWidget*>(o);
        const QPoint at = w->parentWidget() ? w->mapTo(w->parentWidget(), m->position().toPoint())
                                            : m->position().toPoint();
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
    std::function<bool()> focus_shown;     // the facade's focus is the bar's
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
    // without Shift) is the bar's shortcut while it has the keyboard: the
    // press asks for the next tab after the current one that has it, as no
    // key of the bar's own.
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
            // The style's focus frame on the current tab, however the
            // focus came (the facade moves it itself, not by the toolkit's
            // keys, for a hosted control's bar as well).
            if (hasFocus() || (focus_shown && focus_shown()))
                opt.state |= QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange;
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
            // Only while the bar has the keyboard: from elsewhere in its
            // window the key goes to the window's own mnemonic search.
            shortcuts_.emplace_back(grabShortcut(keys, Qt::WidgetWithChildrenShortcut), keys);
            shortcuts_.emplace_back(grabShortcut(shifted, Qt::WidgetWithChildrenShortcut), keys);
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
        bar_->focus_shown = [this] { return focus_is_bars(); };
        // A press in the page below the tabs is the owner's as well.
        (new OwnerPointerRelay(ui, bar_, [this] { return owner(); }))->watch(box_->page);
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

  protected:
    // A control whose window is the bar alone (a hosted tab strip) keeps
    // the facade's focus on that window, whose widget has the keyboard:
    // the bar shows the focus then too, and repaints as it comes and goes.
    void on_attached() override {
        QPeer::on_attached();
        auto* outer = static_cast<QWidget*>(ui_.backend().native_widget(ui_.get_parent(hwnd())));
        if (outer == nullptr || watched_ == outer) return;
        watched_ = outer;
        QPointer<TabRows> bar = bar_;
        for (QEvent::Type t : {QEvent::FocusIn, QEvent::FocusOut})
            new Watcher(outer, t, [bar](QEvent*) {
                if (bar) bar->update();
                return false;
            });
    }

  private:
    bool focus_is_bars() const {
        if (!alive()) return false;
        const Hwnd focus = ui_.get_focus();
        if (focus == kNoWindow) return false;
        if (focus == hwnd()) return true;
        const Hwnd outer = ui_.get_parent(hwnd());
        return focus == outer && ui_.children(outer).size() == 1;
    }
    QPointer<TabStripBox> box_;
    QPointer<TabRows> bar_;
    QPointer<QWidget> watched_;
};

}  // namespace

std::unique_ptr<TabBarPeer> make_tab_bar(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect,
                                         std::uint32_t style) {
    return std::make_unique<QTabPeer>(ui, parent, id, rect, style);
}

}  // namespace zvk::ui::qt_peer
