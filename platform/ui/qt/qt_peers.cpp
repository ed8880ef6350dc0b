// The factory of the toolkit's control peers and the views of their widgets
// that tests read.  The peers themselves stand one family a file beside
// this one (qt_peers_buttons.cpp, _edits, _lists, _statics, _values,
// _tabs, _tables, _menus, _bars, _mdi, _tips) on the common part in
// qt_peer_common.h.
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTextDocumentFragment>
#include <QToolTip>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/qt/qt_keys.h"
#include "platform/ui/qt/qt_menus.h"
#include "platform/ui/qt/qt_peer_common.h"
#include "platform/ui/qt/qt_peers.h"

namespace zvk::ui {
namespace {

// Makes the toolkit's control peers and lets tests look into and drive their widgets. A factory
// method first checks that the application object exists and that the given handle is a window;
// then it calls the maker of the widget family and passes the result through attached. The test
// functions below start from a peer's native pointer and answer false, or an empty string, when
// the peer is not alive or has no widget. Events they send are handled before they return, except
// in qt_toolkit_focus, which queues its work. As with all widget code, the calls belong on the
// toolkit's main thread.
bool has_app() { return QApplication::instance() != nullptr; }

// Holds no state of its own: the Ui comes in with each call, so the one shared factory can serve
// several of them.
class QtPeerFactory : public PeerFactory {
  public:
    // Without the toolkit's application object no widget can be made: the
    // call answers null, as for a parent that is not a window.
    std::unique_ptr<ButtonPeer> button(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect, std::uint32_t style,
                                       const std::string& text) override {
        // The application test has to come before any widget is built, since constructing a
        // QWidget without a QApplication ends the process.
        if (!has_app() || !ui.is_window(parent)) return nullptr;
        // The text goes to the maker and again to attached; the controls made without an opening
        // text pass the peer alone.
        return attached<ButtonPeer>(qt_peer::make_button(ui, parent, id, rect, style, text), text);
    }
    std::unique_ptr<EditPeer> edit(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect, std::uint32_t style) override {
        if (!has_app() || !ui.is_window(parent)) return nullptr;
        return attached<EditPeer>(qt_peer::make_edit(ui, parent, id, rect, style));
    }
    std::unique_ptr<ListPeer> list_box(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect,
                                       std::uint32_t style) override {
        if (!has_app() || !ui.is_window(parent)) return nullptr;
        return attached<ListPeer>(qt_peer::make_list_box(ui, parent, id, rect, style));
    }
    std::unique_ptr<ComboPeer> combo_box(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect,
                                         std::uint32_t style) override {
        if (!has_app() || !ui.is_window(parent)) return nullptr;
        return attached<ComboPeer>(qt_peer::make_combo_box(ui, parent, id, rect, style));
    }
    std::unique_ptr<StaticPeer> static_text(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect, std::uint32_t style,
                                            const std::string& text) override {
        if (!has_app() || !ui.is_window(parent)) return nullptr;
        return attached<StaticPeer>(qt_peer::make_static_text(ui, parent, id, rect, style, text), text);
    }
    std::unique_ptr<ScrollBarPeer> scroll_bar(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect,
                                              std::uint32_t style) override {
        if (!has_app() || !ui.is_window(parent)) return nullptr;
        return attached<ScrollBarPeer>(qt_peer::make_scroll_bar(ui, parent, id, rect, style));
    }
    std::unique_ptr<SpinPeer> spin_box(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect,
                                       std::uint32_t style) override {
        if (!has_app() || !ui.is_window(parent)) return nullptr;
        return attached<SpinPeer>(qt_peer::make_spin_box(ui, parent, id, rect, style));
    }
    std::unique_ptr<DatePeer> date_field(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect,
                                         std::uint32_t style) override {
        if (!has_app() || !ui.is_window(parent)) return nullptr;
        return attached<DatePeer>(qt_peer::make_date_field(ui, parent, id, rect, style));
    }
    std::unique_ptr<TabBarPeer> tab_bar(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect,
                                        std::uint32_t style) override {
        if (!has_app() || !ui.is_window(parent)) return nullptr;
        return attached<TabBarPeer>(qt_peer::make_tab_bar(ui, parent, id, rect, style));
    }
    std::unique_ptr<TablePeer> table(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect,
                                     std::uint32_t style) override {
        if (!has_app() || !ui.is_window(parent)) return nullptr;
        return attached<TablePeer>(qt_peer::make_table(ui, parent, id, rect, style));
    }
    std::unique_ptr<MenuBarPeer> menu_bar(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect) override {
        if (!has_app() || !ui.is_window(parent)) return nullptr;
        return attached<MenuBarPeer>(qt_peer::make_menu_bar(ui, parent, id, rect));
    }
    std::unique_ptr<PopupMenuPeer> popup_menu(Ui& ui, Hwnd owner) override {
        // A popup menu hangs on an owner window rather than standing in a parent, so there is no
        // id or rectangle, but the handle must still name a window.
        if (!has_app() || !ui.is_window(owner)) return nullptr;
        return attached<PopupMenuPeer>(qt_peer::make_popup_menu(ui, owner));
    }
    std::unique_ptr<ToolBarPeer> tool_bar(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect) override {
        if (!has_app() || !ui.is_window(parent)) return nullptr;
        return attached<ToolBarPeer>(qt_peer::make_tool_bar(ui, parent, id, rect));
    }
    std::unique_ptr<StatusBarPeer> status_bar(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect) override {
        if (!has_app() || !ui.is_window(parent)) return nullptr;
        return attached<StatusBarPeer>(qt_peer::make_status_bar(ui, parent, id, rect));
    }
    std::unique_ptr<MdiAreaPeer> mdi_area(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect) override {
        if (!has_app() || !ui.is_window(parent)) return nullptr;
        return attached<MdiAreaPeer>(qt_peer::make_mdi_area(ui, parent, id, rect));
    }
    std::unique_ptr<ToolTipPeer> tool_tip(Ui& ui, Hwnd owner) override {
        if (!has_app() || !ui.is_window(owner)) return nullptr;
        return attached<ToolTipPeer>(qt_peer::make_tool_tip(ui, owner));
    }
};

}  // namespace

// Paints for the sake of the drawing code that runs: grab() renders the widget and its children
// into a pixmap, which is dropped here. It works on a hidden widget too.
bool qt_paint_peer(ControlPeer& peer) {
    auto* w = static_cast<QWidget*>(peer.native());
    // static_cast checks nothing at run time, so native() must have handed out a pointer to a
    // QWidget.
    if (!peer.alive() || !w) return false;
    w->grab();
    return true;
}

// The pixel at (x, y) lands at index y * width + x. The width is not handed back, so the caller
// has to know it. On false the caller's vector keeps its old content.
bool qt_peer_pixels(ControlPeer& peer, std::vector<std::uint32_t>* pixels) {
    auto* w = static_cast<QWidget*>(peer.native());
    if (!peer.alive() || !w) return false;
    // The grabbed picture is measured in device pixels: at a scale of 2 a widget of 10 by 5 gives
    // 20 by 10, so 200 entries. RGB32 makes a pixel one 32-bit word, which the row cast below
    // relies on.
    const QImage image = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    pixels->clear();
    pixels->reserve(std::size_t(image.width()) * std::size_t(image.height()));
    for (int y = 0; y < image.height(); ++y) {
        // Rows are fetched one at a time through constScanLine, which does not copy the image data
        // as a writable access might.
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        // RGB32 keeps 0xFF in the top byte; the mask takes it off, so 0xFFFF8000 is stored as
        // 0x00FF8000.
        for (int x = 0; x < image.width(); ++x) pixels->push_back(row[x] & 0xFFFFFFu);
    }
    return true;
}

// A widget without a parent gives a null holder, and its rectangle is then in screen coordinates.
bool qt_peer_place(ControlPeer& peer, void** holder, Rect* rect) {
    auto* w = static_cast<QWidget*>(peer.native());
    if (!peer.alive() || !w) return false;
    *holder = w->parentWidget();
    // The far edges are built from the size because Rect's right and bottom lie one past the last
    // pixel: x 10 and width 30 give 40, where QRect::right() would say 39.
    QRect g = w->geometry();
    *rect = Rect{g.x(), g.y(), g.x() + g.width(), g.y() + g.height()};
    return true;
}

bool qt_peer_type(ControlPeer& peer, const std::string& text) {
    auto* w = static_cast<QWidget*>(peer.native());
    if (!peer.alive() || !w) return false;
    // focusWidget() of the window names the child that has the keyboard, or would get it once the
    // window is active, so typing works in a window that is not in front.
    QWidget* has = w->window()->focusWidget();
    // The part with the keyboard counts when it is the widget itself or inside it, such as the
    // field within a compound control. Focus elsewhere in the window is passed over and the text
    // goes to the peer's widget.
    qt_peer::send_text(has && (has == w || w->isAncestorOf(has)) ? has : w, text);
    return true;
}

// True means that the move was queued, not that it happened: the caller must let the event loop
// run before looking at the focus.
bool qt_toolkit_focus(ControlPeer& peer) {
    // The widget may be destroyed before the queued call runs. The QPointer then reads null, and
    // the widget is also the call's context object, so the toolkit drops the call with it.
    QPointer<QWidget> w = static_cast<QWidget*>(peer.native());
    if (!peer.alive() || !w) return false;
    QMetaObject::invokeMethod(
        w, [w] { if (w) w->setFocus(Qt::MouseFocusReason); }, Qt::QueuedConnection);
    return true;
}

// The rectangles are in the widget's own coordinates, with right and bottom one past the last
// pixel. The list is left alone when the answer is false.
bool qt_menu_item_places(ControlPeer& peer, std::vector<Rect>* places) {
    auto* w = static_cast<QWidget*>(peer.native());
    if (!peer.alive() || !w) return false;
    auto* bar = qobject_cast<QMenuBar*>(w);
    auto* popup = qobject_cast<QMenu*>(w);
    if (!bar && !popup) return false;
    places->clear();
    for (QAction* a : w->actions()) {
        // A bar's separator only puts the items after it at the right end.
        if (bar && a->isSeparator()) continue;
        // Column fillers are actions without an item behind them, so counting them would shift the
        // places of the items that follow.
        if (qt_is_column_filler(a)) continue;
        const QRect r = bar ? bar->actionGeometry(a) : popup->actionGeometry(a);
        // QRect::right() is left + width - 1, hence the added one: left 5 and width 20 give 24,
        // stored as 25.
        places->push_back(Rect{r.left(), r.top(), r.right() + 1, r.bottom() + 1});
    }
    return true;
}

// The action for the handle is looked up from the peer's widget, and the popup is the menu that
// action opens. The places are in that popup's coordinates, not in those of the peer's widget.
bool qt_popup_item_places(ControlPeer& peer, std::uint32_t handle, std::vector<Rect>* places) {
    auto* w = static_cast<QWidget*>(peer.native());
    if (!peer.alive() || !w) return false;
    QAction* opens = qt_popup_action(w, handle);
    QMenu* popup = opens != nullptr ? opens->menu() : nullptr;
    if (popup == nullptr) return false;
    places->clear();
    for (QAction* a : popup->actions()) {
        if (qt_is_column_filler(a)) continue;
        const QRect r = popup->actionGeometry(a);
        places->push_back(Rect{r.left(), r.top(), r.right() + 1, r.bottom() + 1});
    }
    return true;
}

// The peer is tested for being alive, but the key goes to whichever popup is on top in the whole
// application, so the caller must have opened the menu it means.
bool qt_menu_key(ControlPeer& peer, std::uint32_t vk, std::string* active) {
    auto* w = static_cast<QWidget*>(peer.native());
    if (!peer.alive() || !w) return false;
    // The key goes to the popup on top: a submenu the keys opened.
    auto* top = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (top == nullptr) return false;
    const int key = qt_key_of(vk);
    // Letters carry their lower-case character, 'A' (65) becoming "a", because a menu matches
    // mnemonics by the event's text. Other keys go without text.
    const QString text = vk >= 'A' && vk <= 'Z' ? QString(QChar(char16_t(vk - 'A' + 'a'))) : QString();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(top, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    // The press may have closed this popup or opened a submenu over it. Comparing the pointers
    // does not touch the old popup, which may be gone, and the release is sent only if it is still
    // on top.
    if (QApplication::activePopupWidget() == top) QCoreApplication::sendEvent(top, &release);
    active->clear();
    auto* now = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    // The popup is asked for afresh because the press can change which one is on top. The text is
    // the action's own, so a mnemonic's & is still in it.
    if (now != nullptr && now->activeAction() != nullptr) *active = now->activeAction()->text().toStdString();
    return true;
}

// Goes by the same rule as qt_peer_type, so true here means that typed text would go to the part
// that has the keyboard; the window need not be active.
bool qt_peer_has_keyboard(ControlPeer& peer) {
    auto* w = static_cast<QWidget*>(peer.native());
    if (!peer.alive() || !w) return false;
    QWidget* has = w->window()->focusWidget();
    return has && (has == w || w->isAncestorOf(has));
}

bool qt_peer_state(ControlPeer& peer, QtWidgetState* out) {
    auto* w = static_cast<QWidget*>(peer.native());
    if (!peer.alive() || !w) return false;
    *out = QtWidgetState{};
    // A widget class declared without Q_OBJECT reports the name of its nearest base that has it.
    out->class_name = w->metaObject()->className();
    out->enabled = w->isEnabled();
    // Asks whether the widget would show if its parent did, so a control in a hidden window still
    // counts as visible unless it was hidden itself.
    out->visible = w->isVisibleTo(w->parentWidget() ? w->parentWidget() : w);
    out->underline = w->font().underline();
    out->strikeout = w->font().strikeOut();
    // The casts from here on are separate tests, not a chain: a push button passes this one and
    // the next. A widget matching none keeps the empty text.
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        out->text = qt_peer::us(b->text());
        out->checked = b->isChecked();
    }
    if (auto* p = qobject_cast<QPushButton*>(w)) out->is_default = p->isDefault();
    if (auto* l = qobject_cast<QLabel*>(w)) {
        out->text = qt_peer::us(l->text());
        if (l->textFormat() == Qt::RichText) {
            out->markup = out->text;
            // The markup is parsed and flattened, so "<u>N</u>ame" leaves that string in markup
            // and "Name" in text.
            out->text = qt_peer::us(QTextDocumentFragment::fromHtml(l->text()).toPlainText());
        }
        out->picture = !l->pixmap().isNull();
        out->word_wrap = l->wordWrap();
    }
    if (auto* g = qobject_cast<QGroupBox*>(w)) out->text = qt_peer::us(g->title());
    // Date and time edits derive from this class as well; text() includes any prefix and suffix.
    if (auto* s = qobject_cast<QAbstractSpinBox*>(w)) out->text = qt_peer::us(s->text());
    if (auto* b = qobject_cast<QScrollBar*>(w)) {
        // The scroll bar's own way of filling this option is protected, so it is filled by hand
        // from the public values; the style works out the thumb from these alone.
        QStyleOptionSlider option;
        option.initFrom(b);
        option.subControls = QStyle::SC_All;
        option.orientation = b->orientation();
        option.minimum = b->minimum();
        option.maximum = b->maximum();
        option.sliderPosition = b->sliderPosition();
        option.sliderValue = b->value();
        option.singleStep = b->singleStep();
        option.pageStep = b->pageStep();
        if (b->orientation() == Qt::Horizontal) option.state |= QStyle::State_Horizontal;
        // In the common styles the thumb takes pageStep / (maximum - minimum + pageStep) of the
        // groove: range 0 to 90 with page 10 gives a tenth, but not less than the style's smallest
        // thumb.
        const QRect thumb = b->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, b);
        out->thumb_length = b->orientation() == Qt::Horizontal ? thumb.width() : thumb.height();
    }
    if (auto* a = qobject_cast<QAbstractScrollArea*>(w))
        out->scroll_bar = a->verticalScrollBar()->isVisibleTo(a) || a->horizontalScrollBar()->isVisibleTo(a);
    return true;
}

// Built on the first call and kept until the program ends; the caller gets a reference and must
// not delete it.
PeerFactory& qt_peer_factory() {
    static QtPeerFactory factory;
    return factory;
}

// Plays the hover by hand, without the toolkit's waiting time: leave the old widget, hide its tip,
// ask the new one, read the answer.
std::string qt_rest_pointer(ControlPeer& peer, Point at) {
    // Remembered from call to call, so the order of calls matters. It turns null if that widget is
    // destroyed, and then no leave events are sent.
    static QPointer<QWidget> last;
    auto* w = static_cast<QWidget*>(peer.native());
    if (!peer.alive() || !w) return {};
    // The pointer leaves the widgets it rested on before (up to the one
    // holding both), and the tip shown there is gone.
    for (QWidget* x = last; x && x != w && !x->isAncestorOf(w); x = x->parentWidget()) {
        // Going from one button to its neighbour in the same panel, the old button gets a Leave;
        // the panel does not, since the pointer is still inside it.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(x, &leave);
    }
    // QToolTip::hideText() takes the tip away only after a short delay, and its text could then be
    // read as the new widget's. The label's class is private to the toolkit, so it is found by
    // name and hidden at once.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->inherits("QTipLabel")) top->hide();
    last = w;
    // The toolkit asks the widget it finds under the pointer (a tool bar
    // may stand over a control it holds).
    const QPoint global = w->mapToGlobal(QPoint(at.x, at.y));
    // widgetAt() finds only what is on the screen; for a widget kept off it nothing may be found,
    // and the peer's own widget is asked.
    QWidget* under = QApplication::widgetAt(global);
    if (under == nullptr) under = w;
    QHelpEvent rest(QEvent::ToolTip, under->mapFromGlobal(global), global);
    QApplication::sendEvent(under, &rest);
    return QToolTip::isVisible() ? qt_peer::us(QToolTip::text()) : std::string();
}

}  // namespace zvk::ui

