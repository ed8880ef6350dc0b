// Toolkit menus filled from our copy of a menu.
#include "platform/ui/qt/qt_menus.h"

#include <QAction>
#include <QActionGroup>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>
#include <QProxyStyle>
#include <QScreen>
#include <QStyleOption>
#include <QWidgetAction>
#include <algorithm>

#include "platform/ui/menus.h"
#include "platform/ui/qt/qt_image.h"

namespace zvk::ui {
namespace {

// What an item tells the owner when the user moves onto it.
constexpr char kSelectProperty[] = "zvkMenuSelect";
constexpr char kPopupProperty[] = "zvkMenuPopup";
constexpr char kColumnFillProperty[] = "zvkColumnFill";

// An item's text; a shortcut after its tab reads as the desktop writes it.
QString menu_text(const std::string& s) {
    QString text = QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    if (tab < 0) return text;
    const QKeySequence keys = QKeySequence::fromString(text.mid(tab + 1), QKeySequence::PortableText);
    if (keys.isEmpty() || keys.count() != 1) return text;
    return text.left(tab + 1) + keys.toString(QKeySequence::NativeText);
}

// A diamond in the menu's text colour, as large as the toolkit's small
// icons, for the DIAMOND mark (the toolkit has a check and a radio mark).
QIcon diamond_icon(QWidget* menu) {
    const int size = menu->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, menu);
    QPixmap face(size, size);
    face.fill(Qt::transparent);
    QPainter p(&face);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(menu->palette().color(QPalette::WindowText));
    const int c = size / 2, r = size / 4;
    p.drawPolygon(QPolygon({QPoint(c, c - r), QPoint(c + r, c), QPoint(c, c + r), QPoint(c - r, c)}));
    return QIcon(face);
}

// A checked item's mark: a picture or the diamond stands where the check
// would; a picture that cannot be read leaves the check mark.
void show_mark(QWidget* menu, QAction* a, const MenuView::Item& item) {
    if (!item.checked) return;
    switch (item.mark) {
    case MenuView::Mark::picture: {
        const QPixmap picture = qt_pixmap(item.mark_image.get());
        if (picture.isNull()) break;
        a->setIcon(QIcon(picture));
        a->setIconVisibleInMenu(true);
        return;
    }
    case MenuView::Mark::diamond:
        a->setIcon(diamond_icon(menu));
        a->setIconVisibleInMenu(true);
        return;
    case MenuView::Mark::bullet: {
        // An action of an exclusive group shows the radio mark.
        auto* group = new QActionGroup(menu);
        group->setExclusive(true);
        group->addAction(a);
        break;
    }
    case MenuView::Mark::check: break;
    }
    a->setCheckable(true);
    a->setChecked(true);
}

// F1 in a popup goes to the owner as a help request about the item; the
// popups close when it was taken.
class HelpKey : public QObject {
  public:
    HelpKey(QMenu* menu, std::function<bool()> help) : QObject(menu), help_(std::move(help)) {
        menu->installEventFilter(this);
    }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(e)->key() != Qt::Key_F1) return false;
        if (help_()) {
            // Up to the top popup, as a choice closes them.
            for (auto* m = qobject_cast<QMenu*>(o); m != nullptr; m = qobject_cast<QMenu*>(m->parentWidget()))
                m->hide();
        }
        return true;
    }

  private:
    std::function<bool()> help_;
};

void tell_hover(QWidget* menu, const QtMenuHooks& hooks) {
    if (auto* popup = qobject_cast<QMenu*>(menu); popup && hooks.help) new HelpKey(popup, hooks.help);
    if (!hooks.selected) return;
    auto tell = [selected = hooks.selected](QAction* a) {
        if (a == nullptr || !a->property(kSelectProperty).isValid()) return;
        selected(a->property(kSelectProperty).toUInt(), a->property(kPopupProperty).toUInt());
    };
    if (auto* popup = qobject_cast<QMenu*>(menu))
        QObject::connect(popup, &QMenu::hovered, popup, tell);
    else if (auto* bar = qobject_cast<QMenuBar*>(menu))
        QObject::connect(bar, &QMenuBar::hovered, bar, tell);
}

// A menu bar's style that puts the items after a separator at the right
// end, as the toolkit does where the platform asks for it.  The title the
// keyboard's walk along the bar highlights shows as one whose menu is
// open: some styles draw a title highlighted only so.
class RightJustifyStyle : public QProxyStyle {
  public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* answer) const override {
        if (hint == SH_DrawMenuBarSeparator) return 1;
        return QProxyStyle::styleHint(hint, option, widget, answer);
    }
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (element == CE_MenuBarItem && item != nullptr && (item->state & State_Selected) &&
            qt_menu_bar_has_keys(widget)) {
            QStyleOptionMenuItem shown = *item;
            shown.state |= State_Sunken;
            QProxyStyle::drawControl(element, &shown, painter, widget);
            return;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

// A popup's column ends where the next item would pass the height the
// toolkit gives a column; a column that ends at a break before that gets
// a blank filler after its last item, as high as the room left, so the
// item with the break is the first the toolkit puts in the next column.
// A filler is a disabled separator (no key or pointer stops on it) with
// an empty widget of that height (widget items are not painted by the
// menu).  Such a popup shows every separator line it holds, as the
// columns count them: none is dropped for standing next to another (a
// filler among them).
void fill_columns(QMenu* menu, const std::vector<QAction*>& starts) {
    const int room = qt_menu_column_height();
    if (room <= 0) return;
    menu->setSeparatorsCollapsible(false);
    const QList<QAction*> all = menu->actions();
    std::vector<int> heights;
    heights.reserve(std::size_t(all.size()));
    for (QAction* a : all) heights.push_back(menu->actionGeometry(a).height());
    int used = 0;
    for (qsizetype i = 0; i < all.size(); ++i) {
        QAction* a = all[i];
        const bool starts_column = std::find(starts.begin(), starts.end(), a) != starts.end();
        if (starts_column && used > 0 && used < room) {
            auto* blank = new QWidget;
            blank->setFixedSize(1, room - used);
            auto* filler = new QWidgetAction(menu);
            filler->setDefaultWidget(blank);
            filler->setSeparator(true);
            filler->setEnabled(false);
            filler->setProperty(kColumnFillProperty, true);
            menu->insertAction(a, filler);
        }
        if (starts_column) used = 0;
        used += heights[std::size_t(i)];
    }
}

}  // namespace

bool qt_is_column_filler(const QAction* a) {
    return a != nullptr && a->property(kColumnFillProperty).isValid();
}

void qt_fill_menu(QWidget* menu, const std::vector<MenuView::Item>& items, const QtMenuHooks& hooks,
                  std::map<std::uint32_t, QAction*>* actions) {
    const bool bar = qobject_cast<QMenuBar*>(menu) != nullptr;
    bool right = false;
    std::vector<QAction*> column_starts;
    for (const MenuView::Item& item : items) {
        if (item.separator) {
            // A bar shows no separator lines: its separator is what puts
            // items at the right end.
            if (bar) continue;
            auto* sep = new QAction(menu);
            sep->setSeparator(true);
            menu->addAction(sep);
            if (item.column_break) column_starts.push_back(sep);
            continue;
        }
        if (bar && item.right_justify && !right) {
            right = true;
            auto* sep = new QAction(menu);
            sep->setSeparator(true);
            menu->addAction(sep);
        }
        QAction* a;
        if (item.is_popup) {
            auto* sub = new QMenu(menu_text(item.text), menu);
            sub->setEnabled(item.enabled);
            qt_fill_menu(sub, item.popup, hooks, actions);
            a = sub->menuAction();
        } else {
            a = new QAction(menu_text(item.text), menu);
            a->setData(static_cast<qulonglong>(item.id));
            a->setEnabled(item.enabled);
            show_mark(menu, a, item);
            if (hooks.chosen) {
                const std::uint32_t id = item.id;
                QObject::connect(a, &QAction::triggered, menu, [chosen = hooks.chosen, id] { chosen(id); });
            }
            if (actions != nullptr) (*actions)[item.id] = a;
            if (item.is_default)
                if (auto* popup = qobject_cast<QMenu*>(menu)) popup->setDefaultAction(a);
        }
        a->setProperty(kSelectProperty, menu_select_wparam(item));
        a->setProperty(kPopupProperty, menu_select_lparam(item));
        menu->addAction(a);
        if (item.column_break) column_starts.push_back(a);
    }
    if (auto* popup = qobject_cast<QMenu*>(menu); popup && !column_starts.empty())
        fill_columns(popup, column_starts);
    tell_hover(menu, hooks);
}

QAction* qt_popup_action(QWidget* menu, std::uint32_t handle) {
    for (QAction* a : menu->actions()) {
        if (a->menu() == nullptr) continue;
        if (a->property(kPopupProperty).toUInt() == handle) return a;
        if (QAction* inner = qt_popup_action(a->menu(), handle)) return inner;
    }
    return nullptr;
}

std::uint32_t qt_popup_handle(const QAction* action) { return action->property(kPopupProperty).toUInt(); }

void qt_right_justify_after_separator(QMenuBar* bar) {
    auto* style = new RightJustifyStyle;
    style->setParent(bar);
    bar->setStyle(style);
}

int qt_menu_column_height() {
    static int room = 0;
    static int for_height = -1;
    QScreen* screen = QGuiApplication::primaryScreen();
    const int height = screen != nullptr ? screen->geometry().height() : 0;
    if (height == for_height) return room;
    // A blank item of `tall` pixels and one of a pixel below it: the
    // second stays in the first column while both fit.  The largest
    // such height, plus one, is the column's room.
    auto fits = [](int tall) {
        QMenu probe;
        QAction* parts[2];
        for (int i = 0; i < 2; ++i) {
            auto* blank = new QWidget;
            blank->setFixedSize(1, i == 0 ? tall : 1);
            auto* a = new QWidgetAction(&probe);
            a->setDefaultWidget(blank);
            probe.addAction(a);
            parts[i] = a;
        }
        return probe.actionGeometry(parts[1]).x() == probe.actionGeometry(parts[0]).x();
    };
    int low = 0, high = std::max(height, 1) * 2;  // fits(low) holds, fits(high) does not
    if (!fits(1)) {
        room = 0;
    } else {
        low = 1;
        while (high - low > 1) {
            const int mid = low + (high - low) / 2;
            (fits(mid) ? low : high) = mid;
        }
        room = low + 1;
    }
    for_height = height;
    return room;
}

int qt_menu_column_items() {
    static int items = 0;
    static int for_height = -1;
    QScreen* screen = QGuiApplication::primaryScreen();
    const int height = screen != nullptr ? screen->geometry().height() : 0;
    if (items > 0 && height == for_height) return items;
    // A popup of more items than a column can hold shows where the
    // toolkit starts its second column.
    QMenu probe;
    const int count = height / 8 + 2;
    for (int i = 0; i < count; ++i) probe.addAction(QStringLiteral("Item"));
    const QList<QAction*> all = probe.actions();
    items = count;
    const int left = probe.actionGeometry(all.front()).x();
    for (int i = 1; i < count; ++i) {
        if (probe.actionGeometry(all[i]).x() == left) continue;
        items = i;
        break;
    }
    for_height = height;
    return items;
}

}  // namespace zvk::ui
