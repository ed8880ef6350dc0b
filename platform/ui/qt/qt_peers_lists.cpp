// The list box and combo box peers on the toolkit: our item lists shown
// through an item model, drawn by our delegate.
#include <QAbstractItemView>
#include <QAbstractListModel>
#include <QApplication>
#include <QComboBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QTextOption>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/qt/qt_keys.h"
#include "platform/ui/qt/qt_peer_common.h"

namespace zvk::ui::qt_peer {
namespace {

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
    // The width of an item the peer draws itself (answering -1 leaves it
    // to the toolkit).
    std::function<int(const QStyleOptionViewItem&, const QModelIndex&)> width;
    // The rows' height the program set (0: the style's).
    int row_height = 0;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (!draw || !draw(p, option, index)) QStyledItemDelegate::paint(p, option, index);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        if (width) {
            QStyleOptionViewItem o = option;
            initStyleOption(&o, index);
            if (const int w = width(o, index); w >= 0) s.setWidth(w);
        }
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

// The tabs of an item's text at the stops, in average characters of the
// view's font (none: every 8 characters).
QTextOption tab_layout(const QFontMetrics& metrics, const std::vector<int>& stops) {
    QTextOption layout;
    QList<QTextOption::Tab> tabs;
    const int cell = metrics.averageCharWidth();
    for (int stop : stops) tabs.append(QTextOption::Tab(stop * cell, QTextOption::LeftTab));
    if (tabs.isEmpty()) layout.setTabStopDistance(8 * cell);
    else layout.setTabs(tabs);
    return layout;
}

// The room of a tabbed item as draw_tabbed_item draws it, its text's tabs
// at the stops: the toolkit's own measure puts them at its wider stops,
// and a list would show a horizontal scroll bar for room nothing takes.
int tabbed_item_width(const QStyleOptionViewItem& option, const QWidget* view, const ItemList::Item& item,
                      const std::vector<int>& stops) {
    QTextLayout text(qs(item.text), option.font);
    text.setTextOption(tab_layout(option.fontMetrics, stops));
    text.beginLayout();
    QTextLine line = text.createLine();
    if (line.isValid()) line.setLineWidth(1e6);
    text.endLayout();
    const qreal natural = line.isValid() ? line.naturalTextWidth() : 0;
    QStyle* st = view ? view->style() : QApplication::style();
    const int margin = st->pixelMetric(QStyle::PM_FocusFrameHMargin, &option, view) + 1;
    return static_cast<int>(std::ceil(natural)) + 4 + 2 * margin;
}

// An item's text with its tabs at the stops, over the style's item look.
void draw_tabbed_item(QPainter* p, const QStyleOptionViewItem& option, const QWidget* view, const ItemList::Item& item,
                      const std::vector<int>& stops) {
    QStyleOptionViewItem o = option;
    o.text.clear();
    QStyle* st = view ? view->style() : QApplication::style();
    st->drawControl(QStyle::CE_ItemViewItem, &o, p, view);
    const QTextOption layout = tab_layout(option.fontMetrics, stops);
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
        Hush hold(*this);
        return model_->insert(index, {text, data});
    }
    bool remove(int index) override {
        if (!this->live()) return false;
        Hush hold(*this);
        return model_->remove(index);
    }
    bool clear() override { return assign({}); }
    bool assign(std::vector<ItemList::Item> items) override {
        if (!this->live()) return false;
        Hush hold(*this);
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
        Hush hold(*this);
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
    // What tells the owner of a selection the program made, which stays
    // silent: a combo box's signals are blocked, while a view's selection
    // model keeps telling its view (which repaints the rows it leaves) and
    // only the peer's own handler is kept quiet (hushed_).
    virtual QObject* selection_source() const = 0;
    class Hush {
      public:
        explicit Hush(QItemsPeer& peer) : peer_(peer), block_(peer.selection_source()), was_(peer.hushed_) {
            peer_.hushed_ = true;
        }
        ~Hush() { peer_.hushed_ = was_; }
        Hush(const Hush&) = delete;
        Hush& operator=(const Hush&) = delete;

      private:
        QItemsPeer& peer_;
        QSignalBlocker block_;
        bool was_;
    };
    bool hushed_ = false;
    // Keys through the window: the field's keys go to the widget of the
    // peer's own window, which hands them to the facade as that window's
    // input; those that reach the window procedure come back (on_message,
    // which gives them to the field with replaying_ set).
    void route_field_keys(QWidget* field) {
        for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
            new Watcher(field, type, [this](QEvent* e) {
                if (!this->keys_through_window() || replaying_ || !this->in_own_ || !this->widget_) return false;
                QWidget* own = this->widget_->parentWidget();
                if (own == nullptr) return false;
                auto* k = static_cast<QKeyEvent*>(e);
                QKeyEvent copy(k->type(), k->key(), k->modifiers(), k->text(), k->isAutoRepeat(), k->count());
                QCoreApplication::sendEvent(own, &copy);
                return true;
            });
    }
    ItemModel* model_;
    bool replaying_ = false;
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
        // Without WS_BORDER the list has no frame of its own (its owner
        // draws one around it): its rows have the whole window.
        if (!(style & WS_BORDER)) view_->setFrameShape(QFrame::NoFrame);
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
        delegate->width = [this](const QStyleOptionViewItem& o, const QModelIndex& i) {
            const ItemList::Item* item = model_->list.at(i.row());
            if ((this->style() & LBS_OWNERDRAWFIXED) || !(this->style() & LBS_USETABSTOPS) || !item ||
                item->text.find('\t') == std::string::npos)
                return -1;
            return tabbed_item_width(o, view_, *item, tabs_);
        };
        view_->setItemDelegate(delegate);
        QObject::connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, view_, [this] {
            if (!hushed_ && (this->style() & LBS_NOTIFY)) post_command(LBN_SELCHANGE);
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
        // A character typed into the list is its window's: the owner picks
        // the item it starts (each character a search of its own), where
        // the toolkit's view would run the characters typed within its
        // search interval together into one search.
        new Watcher(view_, QEvent::KeyPress, [this](QEvent* e) {
            auto* k = static_cast<QKeyEvent*>(e);
            if (keys_through_window() || !in_own_ || !view_) return false;
            if (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
            const QString text = k->text();
            if (text.isEmpty() || !text.at(0).isPrint() || text.at(0).isSpace()) return false;
            auto* own = static_cast<QWidget*>(ui_.backend().native_widget(hwnd()));
            if (own == nullptr || !alive()) return false;
            QKeyEvent copy(k->type(), k->key(), k->modifiers(), text, k->isAutoRepeat(), k->count());
            QCoreApplication::sendEvent(own, &copy);
            return true;
        });
        // A navigation key straight from the toolkit (the list's keys do
        // not come through its window): from no selection it picks as
        // pick_from_nothing says.
        new Watcher(view_, QEvent::KeyPress, [this](QEvent* e) {
            if (keys_through_window() || !view_) return false;
            auto* k = static_cast<QKeyEvent*>(e);
            return pick_from_nothing(k->key(), k->modifiers());
        });
        // Where the pointer double-clicked, for the owner's LBN_DBLCLK.
        new Watcher(view_->viewport(), QEvent::MouseButtonDblClick, [this](QEvent* e) {
            if (!view_) return false;
            const QPoint at = view_->viewport()->mapTo(view_, static_cast<QMouseEvent*>(e)->position().toPoint());
            double_click_at_ = Point{at.x(), at.y()};
            return false;
        });
    }
    bool set_item_height(int pixels) override {
        if (!live() || pixels < 1 || !delegate_) return false;
        delegate_->row_height = pixels;
        view_->doItemsLayout();
        return true;
    }
    // The current item removed leaves none (a single-selection view
    // selected the next row, unseen by the owner, who then took a click
    // on that row for no change).
    bool remove(int index) override {
        const bool was = live() && current() == index;
        if (!QItemsPeer::remove(index)) return false;
        if (was) set_current(-1);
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
        Hush hold(*this);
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
        Hush hold(*this);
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
    QObject* selection_source() const override { return nullptr; }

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
    // A list whose selection follows the caret (single or extended
    // selection) with no row selected: Down, Up, Home and Page Up select
    // the first row that takes a pick, End the last, as from no row at
    // all; Space the caret's row, or the first when the program's
    // deselection took the caret away.  The toolkit's view would move
    // from the row its focus mark stands on (the first, marked as the
    // list took the keyboard), so Down picked the second row and Home or
    // Up picked nothing.  True when the key was taken so.
    bool pick_from_nothing(int key, Qt::KeyboardModifiers mods) {
        if (!live() || (style() & LBS_MULTIPLESEL)) return false;
        // Shift extends an extended selection from the caret.
        if (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
        if ((mods & Qt::ShiftModifier) && multi()) return false;
        if (key != Qt::Key_Down && key != Qt::Key_Up && key != Qt::Key_Home && key != Qt::Key_PageUp &&
            key != Qt::Key_End && key != Qt::Key_Space)
            return false;
        if (view_->selectionModel()->hasSelection()) return false;
        const int n = count();
        const bool last = key == Qt::Key_End;
        int row = last ? n - 1 : 0;
        const int caret = view_->currentIndex().isValid() ? view_->currentIndex().row() : -1;
        if (key == Qt::Key_Space && caret >= 0 && !model_->list.at(caret)->greyed) row = caret;
        while (row >= 0 && row < n && model_->list.at(row)->greyed) row += last ? -1 : 1;
        if (row < 0 || row >= n) return true;  // no row takes a pick
        const QModelIndex at = model_->index(row);
        view_->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect);
        view_->scrollTo(at);
        return true;
    }
    QPointer<NowView<QListView>> view_;
    std::vector<int> tabs_;
    PeerDelegate* delegate_ = nullptr;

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
        if (message == WM_KEYDOWN && pick_from_nothing(key, mods)) {
            result = 0;
            return true;
        }
        QKeyEvent k(message == WM_KEYDOWN ? QEvent::KeyPress : QEvent::KeyRelease, key, mods, text);
        replaying_ = true;
        replay_key(view_.data(), &k);
        replaying_ = false;
        result = 0;
        return true;
    }
};

// A key of a combo box's field that came back through the window, as the
// toolkit's key event: the editing keys with the modifiers the facade has
// down; null for Backspace (it comes as its character) and for a key the
// toolkit has no code for.
std::unique_ptr<QKeyEvent> field_key_event(Ui& ui, std::uint32_t message, WParam w) {
    if (w == VK_BACK) return nullptr;
    const int code = qt_key_of(static_cast<std::uint32_t>(w));
    if (code == Qt::Key_unknown) return nullptr;
    Qt::KeyboardModifiers held;
    if (ui.get_key_state(VK_CONTROL) & 0x8000) held |= Qt::ControlModifier;
    if (ui.get_key_state(VK_SHIFT) & 0x8000) held |= Qt::ShiftModifier;
    return std::make_unique<QKeyEvent>(message == WM_KEYDOWN ? QEvent::KeyPress : QEvent::KeyRelease, code, held);
}

// The desktop's style, with a combo box's list dropping below its field as
// a list with a scroll bar.  Some styles open a box without a field as a
// menu over it, sized to its items, whose rows beyond a shorter height
// set show no scroll bar.
class DropListStyle : public QProxyStyle {
  public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == SH_ComboBox_Popup) return 0;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

// A combo box that tells when its list drops down and closes, and whose
// field the peer may draw.
class DropCombo : public QComboBox {
  public:
    DropCombo() {
        // Before the view is made: the view takes its scroll bar from it.
        auto* style = new DropListStyle;
        style->setParent(this);
        setStyle(style);
        view()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // The wheel gives no keyboard (wheelEvent).
        setFocusPolicy(Qt::StrongFocus);
    }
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
    // The row height of the dropped list.
    int row_height() const {
        const int row = view()->sizeHintForRow(0);
        return std::max(1, row > 0 ? row : fontMetrics().height());
    }
    void showPopup() override {
        QComboBox::showPopup();
        QWidget* popup = view()->window();
        if (drop_height > 0 && popup && popup != window()) {
            // The height set, whatever the rows need (the toolkit sized it
            // to its rows), less what would show a row cut: the list area
            // holds whole rows, at least one.
            const int frame = popup->height() - view()->viewport()->height();
            const int row = row_height();
            const int height = std::max(1, (drop_height - frame) / row) * row + frame;
            if (popup->height() != height) {
                // A list put above the box for want of room below stays
                // above it.
                const QRect was = popup->geometry();
                const bool above = was.bottom() < mapToGlobal(QPoint(0, 0)).y();
                popup->resize(popup->width(), height);
                if (above) popup->move(was.left(), was.bottom() + 1 - height);
            }
        }
        if (!down) {
            down = true;
            if (on_drop) on_drop(true);
        }
    }
    // The wheel moves the choice only while the box has the keyboard;
    // over another box it goes on to the window below, so that a pointer
    // resting on a box while the user scrolls changes no choice (the
    // toolkit's box took the keyboard and changed its choice).
    void wheelEvent(QWheelEvent* e) override {
        if (!hasFocus() && !down) {
            e->ignore();
            return;
        }
        QComboBox::wheelEvent(e);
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
        if (has_field()) route_field_keys(combo_->lineEdit());
        dialog_keys_to_window(combo_);
        ctrl_keys_to_window(combo_);
        if (combo_->lineEdit() != nullptr) dialog_keys_to_window(combo_->lineEdit());
        // A closed drop-down list with nothing chosen takes Up and Page Up
        // as Down: the first item that takes a pick (the toolkit's box
        // moved up from no item and chose nothing).  Down, Home and End
        // already choose the first or last such item.
        if (!has_field())
            new Watcher(combo_, QEvent::KeyPress, [this](QEvent* e) {
                auto* k = static_cast<QKeyEvent*>(e);
                if (!combo_ || combo_->down || combo_->currentIndex() >= 0) return false;
                if (k->key() != Qt::Key_Up && k->key() != Qt::Key_PageUp) return false;
                if (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
                const int n = count();
                int row = 0;
                while (row < n && model_->list.at(row)->greyed) ++row;
                if (row < n) combo_->setCurrentIndex(row);
                return true;
            });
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
    // Nor does the current item removed make the next one current: none
    // is, and the field keeps its text.
    bool remove(int index) override {
        const bool was = live() && current() == index;
        std::string field = edit_text();
        if (!QItemsPeer::remove(index)) return false;
        if (was) keep_none(field);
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
        // Through the window the keys are the focused window's.
        if (keys_through_window()) take_focus();
        if (!live()) return false;
        send_text(combo_->lineEdit(), text);
        return true;
    }
    bool user_double_click(int) override { return false; }
    bool user_scroll(int) override { return false; }
    bool user_wheel(int notches) override {
        if (!live() || notches == 0 || !ui_.is_window_enabled(hwnd())) return false;
        // A notch a turn, at the middle of the box (over its field, if
        // it has one).
        const QPoint middle = combo_->rect().center();
        QWidget* under = combo_->childAt(middle);
        QWidget* to = under ? under : combo_.data();
        const QPoint at = to->mapFrom(combo_.data(), middle);
        const int notch = notches > 0 ? QWheelEvent::DefaultDeltasPerStep : -QWheelEvent::DefaultDeltasPerStep;
        for (int k = 0; k < std::abs(notches) && live(); ++k) {
            QWheelEvent wheel(QPointF(at), QPointF(to->mapToGlobal(at)), QPoint(), QPoint(0, notch), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(to, &wheel);
        }
        return true;
    }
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
        if (combo_->drop_height <= 0 && combo_->down && combo_->view()->window() != combo_->window())
            return combo_->view()->window()->height();
        return combo_->drop_height;
    }
    bool drop_view(DropView& out) const override {
        if (!live() || !combo_->down) return false;
        QAbstractItemView* view = combo_->view();
        if (view->window() == combo_->window()) return false;
        out.height = view->window()->height();
        out.area = view->viewport()->height();
        out.row = combo_->row_height();
        out.scroll_bar = view->verticalScrollBar()->isVisible();
        return true;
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
    // A key of the field that came through the window goes into the field;
    // Up and Down move the box's current item one on from the item the
    // typed text names.
    bool on_message(std::uint32_t message, WParam w, LParam, LResult& result) override {
        if (!keys_through_window() || !has_field() || !live()) return false;
        if (message != WM_KEYDOWN && message != WM_KEYUP && message != WM_CHAR) return false;
        replaying_ = true;
        if (message == WM_CHAR) {
            if (auto key = field_char_event(w)) replay_key(combo_->lineEdit(), key.get());
        } else if (w == VK_UP || w == VK_DOWN) {
            // One item on, from the item the typed text names; the field
            // takes its text.
            const int now = current();
            const int to = field_key_target(model_->list, now, edit_text(), w == VK_DOWN);
            if (message == WM_KEYDOWN && to >= 0 && to != now) combo_->setCurrentIndex(to);
        } else if (auto key = field_key_event(ui_, message, w)) {
            replay_key(combo_->lineEdit(), key.get());
        }
        replaying_ = false;
        result = 0;
        // The default handling follows a key (F1 asks for help).
        return message == WM_CHAR;
    }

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
            if (hushed_) return;
            QSignalBlocker hold(field_);
            field_->setText(qs(item_text(current())));
            post_command(CBN_SELCHANGE);
        });
        adopt(box, parent, rect);
        route_field_keys(field_);
        dialog_keys_to_window(field_);
        dialog_keys_to_window(list_);
    }
    int current() const override {
        if (!live()) return -1;
        QModelIndexList rows = list_->selectionModel()->selectedIndexes();
        return rows.isEmpty() ? -1 : rows.first().row();
    }
    // The current item removed leaves none; the field keeps its text.
    bool remove(int index) override {
        const bool was = live() && current() == index;
        if (!QItemsPeer::remove(index)) return false;
        if (was) set_current(-1);
        return true;
    }
    bool set_current(int index) override {
        if (!live() || index < -1 || index >= count()) return false;
        Hush hold(*this);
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
    bool user_wheel(int) override { return false; }
    bool user_type(const std::string& text) override {
        if (!live() || !ui_.is_window_enabled(hwnd())) return false;
        // Through the window the keys are the focused window's.
        if (keys_through_window()) take_focus();
        if (!live()) return false;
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
    bool drop_view(DropView&) const override { return false; }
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
    QObject* selection_source() const override { return nullptr; }
    // A key of the field that came through the window goes into the field;
    // Up and Down move the list's current item one on from the item the
    // typed text names (from none, Down takes the first), the field taking
    // its text.
    bool on_message(std::uint32_t message, WParam w, LParam, LResult& result) override {
        if (!keys_through_window() || !live()) return false;
        if (message != WM_KEYDOWN && message != WM_KEYUP && message != WM_CHAR) return false;
        replaying_ = true;
        if (message == WM_CHAR) {
            if (auto key = field_char_event(w)) replay_key(field_.data(), key.get());
        } else if (w == VK_UP || w == VK_DOWN) {
            const int now = current();
            const int to = field_key_target(model_->list, now, edit_text(), w == VK_DOWN);
            if (message == WM_KEYDOWN && to >= 0 && to != now) {
                set_current(to);
                post_command(CBN_SELCHANGE);
            }
        } else if (auto key = field_key_event(ui_, message, w)) {
            replay_key(field_.data(), key.get());
        }
        replaying_ = false;
        result = 0;
        // The default handling follows a key (F1 asks for help).
        return message == WM_CHAR;
    }

  private:
    QPointer<QLineEdit> field_;
    QPointer<NowView<QListView>> list_;
    std::vector<int> tabs_;
};

}  // namespace

std::unique_ptr<ListPeer> make_list_box(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect,
                                        std::uint32_t style) {
    return std::make_unique<QListPeer>(ui, parent, id, rect, style);
}

std::unique_ptr<ComboPeer> make_combo_box(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect,
                                          std::uint32_t style) {
    if ((style & CBS_TYPEMASK) == CBS_SIMPLE)
        return std::make_unique<QSimpleComboPeer>(ui, parent, id, rect, style);
    return std::make_unique<QComboPeer>(ui, parent, id, rect, style);
}

}  // namespace zvk::ui::qt_peer
