// The table peers on the toolkit: our table model in the toolkit's table
// view, and a grid of cells in four views of one model.
#include <QAbstractItemView>
#include <QAbstractTableModel>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QStyledItemDelegate>
#include <QTableView>
#include <algorithm>
#include <cstdint>

#include "platform/ui/grid_state.h"
#include "platform/ui/qt/qt_image.h"
#include "platform/ui/qt/qt_peer_common.h"

namespace zvk::ui::qt_peer {
namespace {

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

// The grid's current cell shows the focus while the grid's frame has it,
// with the style's own focus frame (drawn whatever moved the focus: the
// views never take it themselves).
class GridFocusDelegate : public QStyledItemDelegate {
  public:
    GridFocusDelegate(QObject* parent, const QWidget* frame) : QStyledItemDelegate(parent), frame_(frame) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& i) const override {
        QStyledItemDelegate::paint(painter, option, i);
        const auto* part = dynamic_cast<const GridPart*>(i.model());
        if (frame_ == nullptr || !frame_->hasFocus() || part == nullptr || part->state == nullptr) return;
        const int row = i.row() + part->row0, column = i.column() + part->column0;
        if (row != part->state->current_row() || column != part->state->current_column()) return;
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(option);
        focus.rect = option.rect.adjusted(1, 1, -1, -1);
        focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_HasFocus;
        const bool selected = part->state->selection().contains(row, column);
        focus.backgroundColor = part->palette.color(selected ? QPalette::Highlight : QPalette::Base);
        const QWidget* view = option.widget;
        QStyle* style = view ? view->style() : frame_->style();
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, view);
    }

  private:
    QPointer<const QWidget> frame_;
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
            v->setItemDelegate(new GridFocusDelegate(v, frame_));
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
        // With the focus its border shows in the highlight colour, as the
        // toolkit's own fields show theirs.
        void paintEvent(QPaintEvent* e) override {
            QFrame::paintEvent(e);
            if (!hasFocus() || frameShape() == QFrame::NoFrame) return;
            QPainter p(this);
            p.setPen(palette().color(QPalette::Highlight));
            p.drawRect(rect().adjusted(0, 0, -1, -1));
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
            if (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut) {
                // The border's and the current cell's focus frames come or go.
                frame_->update();
                for (QTableView* v : views_) v->viewport()->update();
                return false;
            }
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

}  // namespace

std::unique_ptr<TablePeer> make_table(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect, std::uint32_t style) {
    if (style & TBS_CELLS) return std::make_unique<QGridPeer>(ui, parent, id, rect, style);
    return std::make_unique<QTablePeer>(ui, parent, id, rect, style);
}

}  // namespace zvk::ui::qt_peer
