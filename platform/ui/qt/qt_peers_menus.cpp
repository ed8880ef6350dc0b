// The menu bar and popup menu peers on the toolkit: the toolkit's menus
// filled from a menu view.
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "platform/ui/menus.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/qt_keys.h"
#include "platform/ui/qt/qt_menus.h"
#include "platform/ui/qt/qt_peer_common.h"

namespace zvk::ui::qt_peer {
namespace {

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

// The item of one of our menu bars in a window whose title has the
// mnemonic `key` (a toolkit key, Alt not included), with its bar.
struct BarItem {
    QMenuBar* bar = nullptr;
    QAction* action = nullptr;
};
BarItem menu_bar_item(QWidget* top, int key) {
    if (top == nullptr) return {};
    for (QMenuBar* bar : top->findChildren<QMenuBar*>()) {
        if (!bar->property(kPeerWindowProperty).isValid() || !bar->isVisible() || !bar->isEnabled()) continue;
        for (QAction* a : bar->actions()) {
            if (!a->isVisible() || !a->isEnabled()) continue;
            const QKeySequence mnemonic = QKeySequence::mnemonic(a->text());
            if (mnemonic.count() == 1 && mnemonic[0].key() == key) return {bar, a};
        }
    }
    return {};
}

// The toolkit hands Alt with a menu bar's mnemonic to the bar before the
// window with the keyboard sees it (a shortcut of the window's), and a push
// button with the same mnemonic only gets the focus.  Our windows ask
// their gadgets first: the key goes to the window with the keyboard, and
// the bar opens from the default handling of the character when no
// gadget took it (QtBackend::menu_mnemonic).
class MenuMnemonicFilter : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::ShortcutOverride) return false;
        auto* k = static_cast<QKeyEvent*>(e);
        const Qt::KeyboardModifiers mods = k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        auto* w = qobject_cast<QWidget*>(o);
        if (mods != Qt::AltModifier || w == nullptr || menu_bar_item(w->window(), k->key()).action == nullptr)
            return false;
        e->accept();
        return true;
    }
};

// The toolkit's bar may go into a keyboard mode of its own on Alt pressed
// and let go alone (where the desktop's theme asks for it), behind the
// facade's back: a tap seen by both would take the bar there and out again
// at once.  The facade decides (Ui::keys_to_menu_bar), so the toolkit's
// bars never see Alt alone.
class AltAloneFilter : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::ShortcutOverride) return false;
        const int key = static_cast<QKeyEvent*>(e)->key();
        return key == Qt::Key_Alt || key == Qt::Key_Meta;
    }
};

// Opens a bar's menu as from the keyboard, with its first item
// highlighted, as a desktop's menu bar opens it: Enter chooses that item
// (with nothing highlighted Enter closed the menu without a choice), the
// arrows move on from it.  An item with no menu is chosen.
void open_from_keyboard(QMenuBar* bar, QAction* action) {
    QMenu* popup = action->menu();
    if (popup == nullptr) {
        action->trigger();
        return;
    }
    bar->setActiveAction(action);
    if (popup->isVisible())
        for (QAction* a : popup->actions())
            if (!a->isSeparator() && a->isVisible() && a->isEnabled()) {
                popup->setActiveAction(a);
                break;
            }
}

// A title of the bar that can be highlighted: shown and enabled.
bool title_usable(QMenuBar* bar, QAction* a) {
    return !a->isSeparator() && a->isVisible() && a->isEnabled() && !bar->actionGeometry(a).isEmpty();
}

// The keyboard on a bar (Alt tapped alone, F10): the bar holds the
// toolkit's keyboard with a title highlighted and no menu open, until a
// menu opens from there (Down, Up, Enter, Space or a title's mnemonic;
// the menu then has the keys, as after Alt with the mnemonic, and Escape
// there gives them back to the bar), or Escape, Alt tapped again, F10 or
// anything taking the keyboard away leaves it.
// The widget that had the keyboard gets it back then, for a reason the
// facade takes for its own (no focus report): its window's focus never
// moved.  The toolkit's bar has a keyboard mode of its own, but none that
// can be asked for from outside: the walk is kept here, its titles
// highlighted as the pointer resting on them highlights them.
class BarKeys : public QObject {
  public:
    explicit BarKeys(QMenuBar* bar) : QObject(bar), bar_(bar) { bar->installEventFilter(this); }
    static BarKeys* of(QMenuBar* bar) {
        for (QObject* child : bar->children())
            if (auto* keys = dynamic_cast<BarKeys*>(child)) return keys;
        return new BarKeys(bar);
    }
    bool active() const { return active_; }
    // A key for the bar that did not come to it (the facade's): the bar
    // alone sees it.
    void key(QKeyEvent* e) {
        if (!eventFilter(bar_, e)) static_cast<QObject*>(bar_.data())->event(e);
    }
    bool enter() {
        if (active_) return true;
        QAction* first = nullptr;
        for (QAction* a : bar_->actions())
            if (title_usable(bar_, a)) {
                first = a;
                break;
            }
        QWidget* window = bar_->window();
        if (first == nullptr || !window->isActiveWindow()) return false;
        back_ = window->focusWidget();
        active_ = true;
        bar_->setFocus(Qt::MenuBarFocusReason);
        highlight(first);
        return true;
    }
    void leave() {
        if (!std::exchange(active_, false)) return;
        const QPointer<QWidget> back = std::exchange(back_, nullptr);
        const bool had = bar_->hasFocus();
        // The bar lets its title go as on Escape of its own (which lets
        // the keyboard go too).
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        static_cast<QObject*>(bar_.data())->event(&escape);
        bar_->update();
        if (!had) return;
        if (back != nullptr && back->window() == bar_->window() && back->isVisible() && back->isEnabled())
            back->setFocus(Qt::MenuBarFocusReason);
        else if (bar_->hasFocus())
            bar_->clearFocus();
    }
    bool eventFilter(QObject*, QEvent* e) override {
        if (!active_ && e->type() == QEvent::FocusIn &&
            static_cast<QFocusEvent*>(e)->reason() == Qt::MenuBarFocusReason && bar_->activeAction() != nullptr) {
            // A menu of the bar closed with Escape: the toolkit's bar takes
            // the keyboard with the menu's title highlighted, as a
            // desktop's bar does, and gives it back itself as it lets it
            // go.  The walk goes on from there.
            active_ = true;
            back_ = nullptr;
            bar_->update();
            return false;
        }
        if (!active_) return false;
        if (e->type() == QEvent::FocusOut) {
            // Something else took the keyboard: the mode ends where it is.
            active_ = false;
            back_ = nullptr;
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            static_cast<QObject*>(bar_.data())->event(&escape);
            bar_->update();
            return false;
        }
        if (e->type() == QEvent::Leave) return true;  // the title stays highlighted
        if (e->type() != QEvent::KeyPress) return false;
        auto* k = static_cast<QKeyEvent*>(e);
        switch (k->key()) {
        case Qt::Key_Down:
        case Qt::Key_Up:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            if (QAction* hot = bar_->activeAction()) open(hot);
            return true;
        case Qt::Key_Escape: leave(); return true;
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Tab:
        case Qt::Key_Backtab: {
            const bool back = (k->key() == Qt::Key_Left) != bar_->isRightToLeft() || k->key() == Qt::Key_Backtab;
            step(back ? -1 : +1);
            return true;
        }
        default: break;
        }
        // A title's mnemonic opens its menu; any other key goes on to the
        // facade, which keeps it from the windows (Alt tapped again or F10
        // leave the bar there).
        const QString text = k->text();
        if ((k->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) == 0 && text.size() == 1 &&
            text.at(0).isLetterOrNumber()) {
            const QChar typed = text.at(0).toUpper();
            for (QAction* a : bar_->actions()) {
                const QKeySequence mnemonic = QKeySequence::mnemonic(a->text());
                if (title_usable(bar_, a) && mnemonic.count() == 1 && mnemonic[0].key() == typed.unicode()) {
                    open(a);
                    return true;
                }
            }
            return true;
        }
        return false;
    }

  private:
    // The highlight moves to the next usable title that way, round the
    // bar.
    void step(int by) {
        const QList<QAction*> titles = bar_->actions();
        const qsizetype n = titles.size();
        qsizetype at = titles.indexOf(bar_->activeAction());
        for (qsizetype i = 0; i < n; ++i) {
            at = at < 0 ? (by > 0 ? 0 : n - 1) : (at + by + n) % n;
            if (title_usable(bar_, titles[at])) {
                highlight(titles[at]);
                return;
            }
        }
    }
    // The title shows highlighted, no menu opened: the pointer's rest on
    // it, which the bar answers so while no menu of it is open.
    void highlight(QAction* a) {
        const QPoint at = bar_->actionGeometry(a).center();
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(bar_->mapToGlobal(at)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        static_cast<QObject*>(bar_.data())->event(&move);
    }
    // The mode ends and the menu opens with the keyboard back where it
    // was, so that the menu's end leaves it there.
    void open(QAction* a) {
        leave();
        open_from_keyboard(bar_, a);
    }
    QPointer<QMenuBar> bar_;
    QPointer<QWidget> back_;
    bool active_ = false;
};

class QMenuBarPeer : public QPeer<MenuBarPeer> {
  public:
    QMenuBarPeer(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect)
        : QPeer(ui, PeerKind::menu_bar, parent, id, rect, WS_VISIBLE) {
        // Once, for every window that has a bar.
        static MenuMnemonicFilter* const filter = [] {
            auto* f = new MenuMnemonicFilter(qApp);
            qApp->installEventFilter(f);
            qApp->installEventFilter(new AltAloneFilter(f));
            return f;
        }();
        (void)filter;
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

QMenuBar* keyboard_bar(QWidget* top) {
    if (top == nullptr) return nullptr;
    for (QMenuBar* bar : top->findChildren<QMenuBar*>())
        if (bar->property(kPeerWindowProperty).isValid() && bar->isVisible() && bar->isEnabled()) return bar;
    return nullptr;
}

}  // namespace

std::unique_ptr<MenuBarPeer> make_menu_bar(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect) {
    return std::make_unique<QMenuBarPeer>(ui, parent, id, rect);
}

std::unique_ptr<PopupMenuPeer> make_popup_menu(Ui& ui, Hwnd owner) {
    return std::make_unique<QPopupPeer>(ui, owner);
}

}  // namespace zvk::ui::qt_peer

namespace zvk::ui {

bool qt_menu_bar_has_keys(const QWidget* widget) {
    auto* bar = qobject_cast<const QMenuBar*>(widget);
    if (bar == nullptr) return false;
    for (QObject* child : bar->children())
        if (auto* keys = dynamic_cast<qt_peer::BarKeys*>(child)) return keys->active();
    return false;
}

bool QtBackend::menu_mnemonic(Hwnd top, std::uint32_t character) {
    const QChar c = QChar(host_ansi_char(static_cast<std::uint8_t>(character))).toUpper();
    const qt_peer::BarItem item = qt_peer::menu_bar_item(static_cast<QWidget*>(native_widget(top)), c.unicode());
    if (item.action == nullptr) return false;
    qt_peer::open_from_keyboard(item.bar, item.action);
    return true;
}

bool QtBackend::menu_bar_keyboard(Hwnd top, bool enter) {
    QMenuBar* bar = qt_peer::keyboard_bar(static_cast<QWidget*>(native_widget(top)));
    if (bar == nullptr) return false;
    if (!enter) {
        qt_peer::BarKeys::of(bar)->leave();
        return true;
    }
    return qt_peer::BarKeys::of(bar)->enter();
}

bool QtBackend::menu_bar_has_keyboard(Hwnd top) {
    QMenuBar* bar = qt_peer::keyboard_bar(static_cast<QWidget*>(native_widget(top)));
    return bar != nullptr && qt_peer::BarKeys::of(bar)->active();
}

void QtBackend::menu_bar_key(Hwnd top, std::uint32_t vk, std::uint32_t character) {
    QMenuBar* bar = qt_peer::keyboard_bar(static_cast<QWidget*>(native_widget(top)));
    if (bar == nullptr || !qt_peer::BarKeys::of(bar)->active()) return;
    // A key typed ahead of the bar's keyboard, which the window's widget
    // took: the bar's as if it had come to it.  Sent to the bar alone, so
    // a key it does not use travels no further.
    const QString text =
        character >= 0x20 ? QString(QChar(host_ansi_char(static_cast<std::uint8_t>(character)))) : QString();
    QKeyEvent press(QEvent::KeyPress, qt_key_of(vk), Qt::NoModifier, text);
    qt_peer::BarKeys::of(bar)->key(&press);
}

}  // namespace zvk::ui
