// The toolkit back end: a widget (a surface) for every window of the
// facade, a top-level window's framed by the window manager and a child
// window's inside its parent's, the canvas that draws into their
// pictures, the translation of toolkit events into the facade's input,
// and the wait that runs the toolkit's event loop.
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/qt_lock_keys.h"
#include "platform/ui/qt/qt_peer_common.h"
#include "platform/ui/qt/qt_peers.h"

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QAction>
#include <QCursor>
#include <QIcon>
#include <QFocusEvent>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QMenu>
#include <QFontMetrics>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>
#include <QPointer>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOption>
#include <QThread>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>
#include <QWidget>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <map>
#include <vector>

#include "platform/host_codepage.h"
#include "platform/ui/image.h"
#include "platform/ui/qt/qt_choice_dialog.h"
#include "platform/ui/qt/qt_dialogs.h"
#include "platform/ui/qt/qt_image.h"
#include "platform/ui/qt/qt_keys.h"
#include "platform/ui/qt/qt_menus.h"
#include "platform/ui/qt/qt_x_window.h"
#include "platform/ui/toolkit.h"
#include "platform/ui/ui.h"

namespace zvk::ui {

namespace {

// The application object: made once, on the first thread that connects,
// and kept for the process's life (the toolkit does not take a second one
// well, and tests connect many times).
QApplication* the_app = nullptr;
int app_argc = 1;
char app_name[] = "zvk";
char* app_argv[] = {app_name, nullptr};

// What runs when the display closed under the program (on_display_lost).
std::atomic<void (*)()> display_lost_handler{nullptr};

// True when the connection to the X display has broken.  The display
// library is the toolkit's and already loaded; it is looked up, not
// linked, so that the back end needs nothing of it on other platforms.
bool x_display_broken() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
    auto* x11 = qGuiApp == nullptr ? nullptr : qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) return false;
    void* library = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (library == nullptr) return false;
    using has_error_fn = int (*)(xcb_connection_t*);
    auto has_error = reinterpret_cast<has_error_fn>(dlsym(library, "xcb_connection_has_error"));
    const bool broken = has_error != nullptr && has_error(x11->connection()) != 0;
    dlclose(library);
    return broken;
}

// The toolkit ends the process with exit() when its display connection
// breaks; the program's handler runs then, once.
void at_toolkit_exit() {
    void (*handler)() = display_lost_handler.exchange(nullptr);
    if (handler != nullptr && x_display_broken()) handler();
}

QColor qcolour(Colour c) { return QColor(c.r, c.g, c.b); }
QRect qrect(const Rect& r) { return QRect(r.left, r.top, r.width(), r.height()); }

// Text from the facade is UTF-8; window titles are the system's ANSI.
QString ansi_text(const std::string& s) {
    QString out;
    out.reserve(static_cast<qsizetype>(s.size()));
    for (unsigned char c : s) out.append(QChar(host_ansi_char(c)));
    return out;
}

}  // namespace

// What the toolkit reported, kept until its event loop returns.
struct Pending {
    enum Kind {
        kKey,
        kMove,
        kButton,
        kWheel,
        kClose,
        kGeometry,
        kLimited,
        kActivated,
        kDeactivated,
        kState,
        kFocus,
        kPressed,
        kReached,
        kKept,
    };
    explicit Pending(Kind k) : kind(k) {}
    Kind kind;
    Hwnd hwnd = kNoWindow;
    std::uint32_t vk = 0;
    std::uint32_t character = 0;
    bool down = false;
    bool extended = false;
    // kKey of a key that is no modifier: the modifiers the keyboard has
    // up at its event (Shift, Ctrl, Alt).
    bool shift_up = false, ctrl_up = false, alt_up = false;
    std::uint32_t button = 0;
    QPoint local;
    std::int32_t delta = 0;
    int show = 0;  // kState: the show command of the window's new state
};

class Surface;

class QtCanvas : public Canvas {
  public:
    explicit QtCanvas(QtBackend::Impl& impl) : impl_(impl) {}
    void target(Surface* s, QPoint offset);
    // Draws into an image of the program's own, not a window's.
    void target_image(QImage* image) {
        surface_ = nullptr;
        image_ = image;
        offset_ = QPoint();
    }
    FontMetrics metrics(const FontSpec& font) override;
    std::int32_t text_width(const std::string& text, const FontSpec& font) override;
    void fill_rect(const Rect& r, Colour colour) override;
    void frame_rect(const Rect& r, Colour colour) override;
    void line(Point from, Point to, Colour colour) override;
    void text(Point at, const std::string& text, const FontSpec& font, Colour foreground, Colour background,
              bool opaque) override;
    void invert_rect(const Rect& r) override;
    void clear_rect(const Rect& r) override;
    void checker_rect(const Rect& r, Colour even, Colour odd) override;
    void draw_image(const Rect& dest, const Image& image, const Rect& src, bool dithered) override;
    void shape(const ShapeGeometry& g, const ShapeStyle& style) override;
    bool standard_part(const Rect& r, Part part, bool enabled, bool pushed) override;

  private:
    QRect place(const Rect& r) const { return qrect(r).translated(offset_); }
    // Keeps the painter inside the canvas's clip, when one is set.
    void apply_clip(QPainter& p) const {
        if (const Rect* c = clip()) p.setClipRect(place(*c));
    }
    void touched(const QRect& r);
    QtBackend::Impl& impl_;
    Surface* surface_ = nullptr;
    QImage* image_ = nullptr;  // the surface's picture, or an image's
    QPoint offset_;
};

struct QtBackend::Impl {
    Ui* ui = nullptr;
    QElapsedTimer clock;
    std::map<Hwnd, Surface*> surfaces;
    std::vector<Pending> pending;
    std::atomic<bool> woken{false};
    QAbstractEventDispatcher* dispatcher = nullptr;
    QTimer* limit = nullptr;
    bool limit_reached = false;
    QtCanvas canvas{*this};
    // The clipboard's text as last read: asking the display for it is a
    // round trip to the clipboard's owner, and callers ask at every idle
    // step (the Paste command's state); it is read again when the
    // clipboard reports a change.
    std::string clipboard_text;
    bool clipboard_known = false;
    bool answer_pending = false;
    std::string answer_text;
    struct CachedFont {
        QFont font;
        FontMetrics metrics;
    };
    std::map<std::string, CachedFont> fonts;

    // The window whose change the desktop is reporting right now: the
    // facade follows the desktop, and nothing of that change goes back to
    // the desktop as a request of ours (a raise, an activation, a move or
    // a resize answering one would start a loop with the window manager).
    Hwnd reporting = kNoWindow;
    // The control a mouse button was last pressed on since its window was
    // last deactivated: a click that activates a window may reach the
    // control before the activation is handed over.
    Hwnd pressed = kNoWindow;
    // A state change of the desktop's that a later report of the same
    // window undid (minimised and restored while a message box's loop held
    // the reports) is being followed: the facade goes through it, but the
    // activation it hands on meanwhile is asked of nobody (the desktop has
    // already moved on, and would give the keyboard to that window).
    bool passing = false;

    const CachedFont& font(const FontSpec& spec);
    // Asks the desktop to raise and activate a window the program made
    // active.  A window the desktop already made active is not asked
    // again; the display-free platform has no stacking to change, only
    // the keyboard's window.
    void bring_to_front(QWidget* w) {
        if (passing || QApplication::activeWindow() == w) return;
        if (QGuiApplication::platformName() != QLatin1String("offscreen")) w->raise();
        w->activateWindow();
    }
    Surface* surface_of(Hwnd hwnd);
    // The modal window that stands over a window it disables: the one
    // the window owns, else the newest one that takes input (none:
    // kNoWindow).
    Hwnd modal_over(Hwnd disabled) const;
    // Whether a top-level window is minimised, by the facade or by the
    // desktop in a report not handed over yet.
    bool minimised(Hwnd hwnd);
    // Before a top-level window shows: the desktop keeps it above its
    // owner's window (transient for it), and a modal one keeps the input
    // from its owner too while it shows.
    void set_owner(Hwnd hwnd, Surface& s);
    // The largest size the screen a window is on lets a top-level window
    // have: the whole desktop (all screens together).
    static QSize largest_window(QWidget* w) {
        QScreen* screen = w->screen();
        if (screen == nullptr) screen = QGuiApplication::primaryScreen();
        if (screen == nullptr) return QSize(32767, 32767);
        return screen->virtualGeometry().size().expandedTo(QSize(1, 1));
    }
    void hand_over();
    void child_changed(Hwnd hwnd, Surface& s, std::uint32_t changes);
    // A child window held by a frame of the toolkit's: the frame goes
    // where the window is to be, and the user's moves of the frame become
    // the window's.
    void place_held(Hwnd hwnd, Surface& s, const Rect& r);
    void held_moved(Hwnd hwnd, Surface& s);
    void show_cursor(Hwnd hwnd, QWidget& s);
    void follow_focus(Hwnd hwnd, Surface& s);
};

// The widget of one window of the facade.  A top-level window's is a
// top-level widget; a child window's is a child widget of its parent's, at
// its place there, so the toolkit stacks, clips and moves it with its
// parent.  What the window draws goes into its picture; a child window
// that never drew has none and shows what its parent drew beneath it.
class Surface : public QWidget {
  public:
    Surface(QtBackend::Impl& impl, Hwnd hwnd, QWidget* parent) : QWidget(parent), impl_(impl), hwnd_(hwnd) {
        setAttribute(Qt::WA_NoSystemBackground);
        // A child window takes the keyboard only when the facade gives it:
        // a click on it is the facade's to answer.
        setFocusPolicy(parent == nullptr ? Qt::StrongFocus : Qt::NoFocus);
        setMouseTracking(true);
        if (parent == nullptr) setAttribute(Qt::WA_OpaquePaintEvent);
        // The host dialogs find their owner's widget by it.
        setProperty(kWindowProperty, QVariant::fromValue<quint32>(hwnd));
    }
    Hwnd hwnd() const { return hwnd_; }
    const QtBackend::Impl* impl() const { return &impl_; }
    QImage picture;
    QRect caret;
    bool caret_visible = false;

    // The picture's size follows the window's; a child window's picture
    // is made when something draws on it.
    void resize_picture(QSize size) {
        wanted_ = size.expandedTo(QSize(1, 1));
        if (picture.isNull() && parentWidget() != nullptr) return;
        make_picture();
    }
    void make_picture() {
        if (wanted_ == picture.size()) return;
        // A transparent child window's picture starts clear, and what it
        // leaves clear shows its parent and the siblings beneath.
        const bool see_through = parentWidget() != nullptr && transparent;
        QImage next(wanted_, see_through ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
        next.fill(see_through ? QColor(Qt::transparent) : QColor(Qt::white));
        if (!picture.isNull()) {
            QPainter p(&next);
            p.drawImage(0, 0, picture);
        }
        picture = next;
        if (!see_through) setAttribute(Qt::WA_OpaquePaintEvent);
    }
    bool transparent = false;  // WS_EX_TRANSPARENT
    // An owned popup with a caption and neither a minimise nor a maximise
    // box: a dialog, shown to the desktop as one (its type, its owner, a
    // title bar with the close button only).
    bool dialog = false;
    // A window without a sizing border (WS_THICKFRAME): the desktop
    // neither resizes nor maximises it; its size is the program's alone.
    bool fixed_size = false;

  protected:
    void paintEvent(QPaintEvent* e) override {
        if (picture.isNull()) return;
        QPainter p(this);
        p.drawImage(e->rect(), picture, e->rect());
        if (caret_visible && !caret.isEmpty()) {
            p.setCompositionMode(QPainter::RasterOp_NotDestination);
            p.fillRect(caret, Qt::black);
        }
    }
    void keyPressEvent(QKeyEvent* e) override { key(*e, true); }
    void keyReleaseEvent(QKeyEvent* e) override { key(*e, false); }
    void mouseMoveEvent(QMouseEvent* e) override {
        Pending p(Pending::kMove);
        p.local = e->position().toPoint();
        push(p);
    }
    void mousePressEvent(QMouseEvent* e) override { button(*e, true); }
    void mouseReleaseEvent(QMouseEvent* e) override { button(*e, false); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { button(*e, true); }
    void wheelEvent(QWheelEvent* e) override {
        Pending p(Pending::kWheel);
        p.local = e->position().toPoint();
        p.delta = e->angleDelta().y();
        push(p);
    }
    void closeEvent(QCloseEvent* e) override {
        // Closing is the program's decision: the window procedure gets
        // WM_CLOSE and destroys the window or not.
        e->ignore();
        close_asked();
    }

  public:
    // The desktop asked for the window to close.
    void close_asked() {
        if (isWindow()) push(Pending(Pending::kClose));
    }

  protected:
    // The desktop made this window the active one (a click, the window
    // manager, a request of ours coming true): the facade's active window
    // follows.
    // (The toolkit hands these on to every widget of the window: only the
    // window's own counts.)
    bool event(QEvent* e) override {
        if (e->type() == QEvent::ParentChange) watch_holder();
        if (e->type() == QEvent::WindowActivate && isWindow()) {
            // A window that a modal one of its own holds (the user clicked
            // it) hands the activation on to that one, which stays active.
            QWidget* modal = QApplication::activeModalWidget();
            if (modal != nullptr && modal != this && modal->isVisible() && modal->windowHandle() != nullptr &&
                windowHandle() != nullptr && modal->windowHandle()->transientParent() == windowHandle())
                modal->activateWindow();
            else
                push(Pending(Pending::kActivated));
        }
        // The keyboard went to another window (one of another program, or
        // a dialog of the toolkit's): keys held now are released there.
        if (e->type() == QEvent::WindowDeactivate && isWindow()) push(Pending(Pending::kDeactivated));
        return QWidget::event(e);
    }
    // The window moved or changed size: the program's own requests coming
    // true, or the desktop's doing.  Either way the facade takes where the
    // window is when the report is handed over (a late report of an older
    // request is followed by the newer one's, and nothing is asked back).
    // A child window's widget only goes where the facade put it.
    void moveEvent(QMoveEvent*) override {
        if (isWindow()) push(Pending(Pending::kGeometry));
    }
    void resizeEvent(QResizeEvent*) override {
        if (isWindow() || holder_ != nullptr) push(Pending(Pending::kGeometry));
    }
    // A child window held by a frame of the toolkit's (an MDI area's
    // sub-window) moves and changes size with that frame, which the user
    // drags: its moves and sizes are reported as a top-level window's.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == holder_ && (e->type() == QEvent::Move || e->type() == QEvent::Resize))
            push(Pending(Pending::kGeometry));
        return false;
    }
    void watch_holder() {
        if (holder_ != nullptr) holder_->removeEventFilter(this);
        QWidget* parent = parentWidget();
        holder_ = parent != nullptr && dynamic_cast<Surface*>(parent) == nullptr ? parent : nullptr;
        if (holder_ != nullptr) holder_->installEventFilter(this);
    }
    // The user (or the window system) minimised, maximised or restored the
    // window; the program's own changes come back as the state it has.
    void changeEvent(QEvent* e) override {
        QWidget::changeEvent(e);
        if (e->type() != QEvent::WindowStateChange || !isWindow()) return;
        const Qt::WindowStates now = windowState();
        const int show = (now & Qt::WindowMinimized) != 0   ? SW_MINIMIZE
                         : (now & Qt::WindowMaximized) != 0 ? SW_SHOWMAXIMIZED
                                                            : SW_RESTORE;
        // Against the state last reported and not handed over yet: while
        // a loop of the toolkit's own runs (a message box's), the window
        // minimised and restored again would else lose its restore (the
        // facade still has the state the minimise left unreported).
        if (show == reported_show()) return;
        Pending p(Pending::kState);
        p.show = show;
        push(p);
    }
    bool focusNextPrevChild(bool) override { return false; }  // Tab is a key like any other

  public:
    // The toolkit's frame holding this child window's widget (null: its
    // widget stands in its parent window's).
    QWidget* holder() const { return holder_.data(); }
    // Asks for the window's frame to go to a point of the screen (POS is
    // the frame's corner; the client area is inside it, where the window
    // manager's frame leaves it).  A window not shown yet has no frame:
    // it keeps the point and is placed again when shown.
    void place(QPoint frame) {
        QWindow* native = windowHandle();
        if (native == nullptr || !isVisible()) {
            move(frame);
            return;
        }
        native->setFramePosition(frame);
    }
    // The state the program last gave the window (a show command).
    int asked_show = SW_RESTORE;

    // The place and size the program last asked for, until the desktop
    // reports them or settles elsewhere: reports the desktop sends
    // meanwhile are of older requests (a window manager answers each move
    // it was asked for, late), and taking them would move the window back
    // in the facade and tell the program of moves nobody made.
    static constexpr int kSettleMs = 500;
    void asked(QRect frame) {
        asked_frame_ = frame;
        asked_since_.start();
        // Whatever the desktop did by then is taken as it is.
        QTimer::singleShot(kSettleMs + 50, this, [this] { push(Pending(Pending::kGeometry)); });
    }
    // Whether a report of the window's place and size is to be taken now.
    bool settled() {
        if (!asked_since_.isValid()) return true;
        if (QRect(pos(), size()) != asked_frame_ && asked_since_.elapsed() < kSettleMs) return false;
        asked_since_.invalidate();
        return true;
    }

  private:
    // The window's state as the facade has it once the reports queued so
    // far are handed over.
    int reported_show() const {
        for (auto it = impl_.pending.rbegin(); it != impl_.pending.rend(); ++it)
            if (it->kind == Pending::kState && it->hwnd == hwnd_) return it->show;
        return asked_show;
    }
    void push(Pending p) {
        p.hwnd = hwnd_;
        // The pointer's events go to the top-level window with the point
        // in its coordinates: the facade finds the window under it, as it
        // does for every event of a top-level window.
        if (!isWindow() && (p.kind == Pending::kMove || p.kind == Pending::kButton || p.kind == Pending::kWheel)) {
            auto* top = dynamic_cast<Surface*>(window());
            if (top == nullptr) return;
            p.local = mapTo(top, p.local);
            p.hwnd = top->hwnd_;
        }
        impl_.pending.push_back(p);
    }
    void key(const QKeyEvent& e, bool down) {
        // A key held down repeats its press: the toolkit's releases in
        // between are not the user's, who lets it go once, at the end.
        if (!down && e.isAutoRepeat()) return;
        Pending p(Pending::kKey);
        p.vk = qt_virtual_key(e, p.extended);
        p.down = down;
        if (down) {
            const QString text = e.text();
            if (text.size() == 1) {
                const char16_t u = text.at(0).unicode();
                p.character = u < 0x80 ? u : host_ansi_byte(u);
            }
        }
        if (p.vk == 0 && p.character == 0) return;
        if (p.vk != VK_SHIFT && p.vk != VK_CONTROL && p.vk != VK_MENU) {
            const Qt::KeyboardModifiers held = e.modifiers();
            p.shift_up = !(held & Qt::ShiftModifier);
            p.ctrl_up = !(held & Qt::ControlModifier);
            p.alt_up = !(held & Qt::AltModifier);
        }
        push(p);
    }
    void button(const QMouseEvent& e, bool down) {
        Pending p(Pending::kButton);
        p.down = down;
        p.local = e.position().toPoint();
        switch (e.button()) {
        case Qt::LeftButton: p.button = MK_LBUTTON; break;
        case Qt::RightButton: p.button = MK_RBUTTON; break;
        case Qt::MiddleButton: p.button = MK_MBUTTON; break;
        default: return;
        }
        push(p);
    }

    QtBackend::Impl& impl_;
    Hwnd hwnd_;
    QPointer<QWidget> holder_;
    QSize wanted_{1, 1};
    QRect asked_frame_;
    QElapsedTimer asked_since_;
};

namespace {

// The window whose widget holds a widget: the nearest surface above it.
Surface* surface_holding(QObject* o) {
    for (auto* w = qobject_cast<QWidget*>(o); w != nullptr; w = w->parentWidget())
        if (auto* s = dynamic_cast<Surface*>(w)) return s;
    return nullptr;
}

// The window a widget is part of: a control's window for its widget and
// what is inside it, wherever it stands (a tool bar may hold it), else the
// window whose widget holds it.
Hwnd window_of_widget(QObject* o) {
    for (auto* w = qobject_cast<QWidget*>(o); w != nullptr; w = w->parentWidget()) {
        const QVariant control = w->property(kPeerWindowProperty);
        if (control.isValid()) return control.value<Hwnd>();
        if (auto* s = dynamic_cast<Surface*>(w)) return s->hwnd();
    }
    return kNoWindow;
}

// The user put the keyboard into a control's widget (a click into it,
// Tab, a mnemonic): the facade's focus is to follow.  Focus the program
// gave (through the facade) and focus that comes back with an activated
// window are the facade's already and are not reported.
class FocusWatch : public QObject {
  public:
    FocusWatch(QtBackend::Impl& impl, QObject* owner) : QObject(owner), impl_(impl) {}
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Shortcut) {
            // The toolkit took a key press for a shortcut of its own (a
            // push button's "&" letter with Alt): the facade gets no
            // message for it, but must know a key went down, or Alt let
            // go afterwards counts as tapped alone and enters the bar.
            Surface* s = surface_holding(o);
            if (s == nullptr || s->impl() != &impl_) return false;
            Pending p(Pending::kKept);
            p.hwnd = s->hwnd();
            impl_.pending.push_back(p);
            return false;
        }
        if (e->type() == QEvent::MouseButtonPress) {
            // Kept in order with the activation: a press the toolkit gives
            // a control of an inactive window (the desktop's click that
            // activates it, handed on before the activation) moves the
            // keyboard there without a report of its own.
            Surface* s = surface_holding(o);
            if (s == nullptr || s->impl() != &impl_) return false;
            Pending p(Pending::kPressed);
            p.hwnd = window_of_widget(o);
            if (p.hwnd != kNoWindow) impl_.pending.push_back(p);
            return false;
        }
        if (e->type() != QEvent::FocusIn || qt_peer::toolkit_moves_keyboard()) return false;
        // A click on an MDI sub-window's title bar gives the sub-window the
        // keyboard, which it hands on to the widget inside that had it: the
        // child's focus stays where it was.
        if (qobject_cast<QMdiSubWindow*>(o) != nullptr) return false;
        const Qt::FocusReason why = static_cast<QFocusEvent*>(e)->reason();
        if (why != Qt::MouseFocusReason && why != Qt::TabFocusReason && why != Qt::BacktabFocusReason &&
            why != Qt::ShortcutFocusReason)
            return false;
        Surface* s = surface_holding(o);
        if (s == nullptr || s->impl() != &impl_) return false;
        const Hwnd window = window_of_widget(o);
        // A top-level window's own widget is the facade's to give.
        if (window == kNoWindow || (window == s->hwnd() && s->isWindow())) return false;
        Pending p(Pending::kFocus);
        p.hwnd = window;
        impl_.pending.push_back(p);
        return false;
    }

  private:
    QtBackend::Impl& impl_;
};

// A top-level window the facade disabled (a modal window shows) takes none
// of the user's pointer or keys: the toolkit's widgets inside it (a
// button, a field, an MDI sub-window's title bar) would act on their own,
// where the facade's window takes nothing.
class DisabledWatch : public QObject {
  public:
    DisabledWatch(QtBackend::Impl& impl, QObject* owner) : QObject(owner), impl_(impl) {}
    bool eventFilter(QObject* o, QEvent* e) override {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease: break;
        default: return false;
        }
        auto* w = qobject_cast<QWidget*>(o);
        auto* top = w != nullptr ? dynamic_cast<Surface*>(w->window()) : nullptr;
        if (top == nullptr || top->impl() != &impl_ || impl_.ui == nullptr) return false;
        if (!impl_.ui->is_window(top->hwnd()) || impl_.ui->is_window_enabled(top->hwnd())) return false;
        // The user reaching for it, whatever part of it was pressed.
        if (e->type() == QEvent::MouseButtonPress) {
            Pending p(Pending::kReached);
            p.hwnd = top->hwnd();
            impl_.pending.push_back(p);
        }
        return true;
    }

  private:
    QtBackend::Impl& impl_;
};

// A dialog of the toolkit's own (a message box, a file dialog) blocks the
// program's windows while it runs, and the toolkit drops what comes to
// them: a click on one brings nothing back when the desktop minimised the
// dialog with its owner, and a close request is lost.  As with a modal
// window of the program's: a click on a window it blocks restores its
// owner and the dialog and activates the dialog, and a close request is
// the program's once the dialog has closed (the facade takes it then, as
// it takes all the toolkit's events).
class ToolkitDialogWatch : public QObject, public QAbstractNativeEventFilter {
  public:
    ToolkitDialogWatch(QtBackend::Impl& impl, QObject* owner) : QObject(owner), impl_(impl) {
        qt_x_events_learn();
    }
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const QtXEvent x = qt_x_event(message);
        if (x.kind == QtXEvent::kOther) return false;
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog == nullptr || dynamic_cast<Surface*>(dialog) != nullptr || !dialog->isVisible()) return false;
        QWidget* w = QWidget::find(static_cast<WId>(x.window));
        auto* top = w != nullptr ? dynamic_cast<Surface*>(w->window()) : nullptr;
        if (top == nullptr || top->impl() != &impl_ || !blocks(dialog, top)) return false;
        if (x.kind == QtXEvent::kCloseAsked) {
            // The choice dialog is where the program asks about a close
            // (the close request's dialog): a close asked while it is up
            // is the one being asked about.  One already held is not
            // held twice.
            const Hwnd hwnd = top->hwnd();
            const bool held = std::any_of(impl_.pending.begin(), impl_.pending.end(), [hwnd](const Pending& p) {
                return p.kind == Pending::kClose && p.hwnd == hwnd;
            });
            if (!held && dialog->objectName() != QLatin1String(kChoiceDialogName)) top->close_asked();
        } else {
            // After the toolkit has handled the press (and the desktop's
            // activation with it), not inside its reading of events.
            QTimer::singleShot(0, dialog, [dialog] { bring_back(dialog); });
        }
        return false;
    }

  private:
    static bool blocks(QWidget* dialog, QWidget* top) {
        if (dialog->windowModality() == Qt::ApplicationModal) return true;
        return dialog->windowModality() == Qt::WindowModal && dialog->parentWidget() != nullptr &&
               dialog->parentWidget()->window() == top;
    }
    // A dialog on the screen takes the activation the toolkit hands on to
    // it; one minimised (a window manager takes it along with its owner)
    // comes back with its owner.
    static void bring_back(QWidget* dialog) {
        QWidget* owner = dialog->parentWidget() != nullptr ? dialog->parentWidget()->window() : nullptr;
        const bool owner_away = owner != nullptr && owner->isMinimized();
        if (!owner_away && !dialog->isMinimized()) return;
        if (owner_away) owner->setWindowState(owner->windowState() & ~Qt::WindowMinimized);
        if (dialog->isMinimized()) dialog->setWindowState(dialog->windowState() & ~Qt::WindowMinimized);
        dialog->raise();
        dialog->activateWindow();
    }
    QtBackend::Impl& impl_;
};

}  // namespace

const QtBackend::Impl::CachedFont& QtBackend::Impl::font(const FontSpec& spec) {
    std::string key = spec.face;
    key += '/';
    key += std::to_string(spec.points);
    key += spec.bold ? "b" : "";
    key += spec.italic ? "i" : "";
    key += spec.underline ? "u" : "";
    key += spec.strikeout ? "s" : "";
    auto it = fonts.find(key);
    if (it != fonts.end()) return it->second;
    QFont f(QString::fromStdString(spec.face));
    f.setPointSize(spec.points > 0 ? spec.points : 12);
    f.setBold(spec.bold);
    f.setItalic(spec.italic);
    f.setUnderline(spec.underline);
    f.setStrikeOut(spec.strikeout);
    f.setKerning(false);
    f.setHintingPreference(QFont::PreferFullHinting);
    // A face of fixed pitch (the terminal's) is asked for as one, and every
    // character takes a whole cell of whole pixels: a face whose advance
    // has a fraction gets the rest as letter spacing, so runs drawn at cell
    // positions line up with single characters.  Any other face, and one
    // the display lacks (which the desktop's font configuration replaces),
    // is drawn as it is, each character its own width (a report's page, a
    // drawing's texts).
    // Fixed pitch as the face's own glyphs say, where the font
    // configuration does not mark it.
    const QFontMetricsF glyphs(f);
    const bool fixed = QFontDatabase::isFixedPitch(f.family()) ||
                       (glyphs.horizontalAdvance(QLatin1Char('i')) == glyphs.horizontalAdvance(QLatin1Char('M')) &&
                        glyphs.horizontalAdvance(QLatin1Char('.')) == glyphs.horizontalAdvance(QLatin1Char('W')));
    if (fixed) {
        f.setStyleHint(QFont::TypeWriter);
        f.setFixedPitch(true);
    }
    QFontMetricsF real(f);
    const qreal advance = real.horizontalAdvance(QLatin1Char('M'));
    const int cell = advance < 1 ? 1 : static_cast<int>(advance + 0.5);
    if (fixed) f.setLetterSpacing(QFont::AbsoluteSpacing, cell - advance);
    QFontMetrics m(f);
    CachedFont c{f, FontMetrics{cell, m.height(), m.ascent()}};
    return fonts.emplace(key, c).first->second;
}

Surface* QtBackend::Impl::surface_of(Hwnd hwnd) {
    auto it = surfaces.find(hwnd);
    return it == surfaces.end() ? nullptr : it->second;
}

Hwnd QtBackend::Impl::modal_over(Hwnd disabled) const {
    Hwnd found = kNoWindow;
    for (const auto& [hwnd, s] : surfaces) {
        const Hwnd owner = ui->get_owner(hwnd);
        if (!s->isWindow() || owner == kNoWindow || (ui->get_ex_style(hwnd) & WS_EX_DLGMODALFRAME) == 0 ||
            !ui->is_window_visible(hwnd) || !ui->is_window_enabled(hwnd))
            continue;
        if (owner == disabled) return hwnd;
        found = hwnd;
    }
    return found;
}

bool QtBackend::Impl::minimised(Hwnd hwnd) {
    if (ui->is_iconic(hwnd)) return true;
    const Surface* s = surface_of(hwnd);
    return s != nullptr && s->isWindow() && (s->windowState() & Qt::WindowMinimized) != 0;
}

// The toolkit's events, now that its loop has returned, become the
// facade's input; geometry and close requests become facade calls.
void QtBackend::Impl::hand_over() {
    std::vector<Pending> taken;
    taken.swap(pending);
    for (const Pending& p : taken) {
        if (!ui->is_window(p.hwnd)) continue;
        const Rect at = ui->get_window_rect(p.hwnd);
        const Point screen{at.left + p.local.x(), at.top + p.local.y()};
        switch (p.kind) {
        case Pending::kKey:
            ui->input_modifiers_up(p.shift_up, p.ctrl_up, p.alt_up);
            ui->input_key(p.vk, p.down, p.character, p.extended);
            break;
        case Pending::kKept: ui->input_key_kept(); break;
        // The toolkit window the event came to is where the pointer is.
        case Pending::kMove: ui->input_mouse_move(screen, p.hwnd); break;
        case Pending::kButton: ui->input_mouse_button(p.button, p.down, screen, p.hwnd); break;
        case Pending::kWheel: ui->input_mouse_wheel(p.delta, screen); break;
        case Pending::kClose: ui->post_message(p.hwnd, WM_CLOSE, 0, 0); break;
        case Pending::kActivated:
            // The lock keys may have changed while another program had
            // the keyboard.
            if (const auto locks = qt_lock_keys()) ui->input_lock_keys(*locks);
            if (ui->get_active_window() != p.hwnd && ui->is_window_enabled(p.hwnd)) {
                // A click into a control activated the window: its focus
                // report follows this one, and the keyboard the activation
                // hands back to the window's last control must not hide it
                // (the click lands on the control it was made on).
                Surface* s = surface_of(p.hwnd);
                QPointer<QWidget> clicked = s != nullptr ? s->window()->focusWidget() : nullptr;
                const Hwnd control = clicked ? window_of_widget(clicked) : kNoWindow;
                const bool reported =
                    control != kNoWindow && control != p.hwnd &&
                    std::any_of(&p + 1, static_cast<const Pending*>(taken.data() + taken.size()),
                                [&](const Pending& q) { return q.kind == Pending::kFocus && q.hwnd == control; });
                // The press came first: the control has the toolkit's
                // keyboard and holds the press (a push button clicks at
                // its release), with no focus report to follow; the
                // facade's focus goes there after the activation's.
                const bool pressed_first = !reported && control != kNoWindow && control != p.hwnd &&
                                           control == pressed && ui->is_window_enabled(control);
                // Either way the activation first gives the window's focus
                // back to its last control: the keyboard stays on the
                // control pressed meanwhile, which would drop its press if
                // it lost it (the release would click nothing).
                if ((reported || pressed_first) && clicked) qt_peer::pressed_control() = clicked;
                reporting = p.hwnd;
                ui->set_active_window(p.hwnd);
                qt_peer::pressed_control() = nullptr;
                if ((reported || pressed_first) && clicked) clicked->setFocus(Qt::OtherFocusReason);
                if (pressed_first && clicked && ui->get_focus() != control) {
                    reporting = control;
                    ui->set_focus(control);
                }
            } else if (ui->is_window(p.hwnd) && !ui->is_window_enabled(p.hwnd)) {
                // The desktop activated a window a modal one disables (a
                // click on it): the modal one (else the window the facade
                // keeps active) comes back to the front, as it does on a
                // desktop whose disabled windows take no activation.  It
                // is enabled, so this asks once.  A modal window the
                // desktop minimised alone, its owner left on the screen,
                // comes back from there, active: else the application
                // would be left with windows that take nothing and the
                // one that does out of sight.  One minimised with its
                // owner (a window manager takes a dialog and the window
                // it stands over along with each other) stays so: the
                // desktop hands the activation on to another window (a
                // disabled window #1) as it minimises them, which is no
                // wish to have them back; a click there is (kReached).
                const Hwnd modal = modal_over(p.hwnd);
                Surface* front = surface_of(modal != kNoWindow ? modal : ui->get_active_window());
                const bool away = modal != kNoWindow && minimised(modal);
                if (away && minimised(ui->get_owner(modal))) {
                    // Left where the desktop put them.
                } else if (away && ui->is_iconic(modal)) {
                    ui->show_window(modal, SW_RESTORE);
                } else if (front != nullptr && front->isWindow() && front->isVisible()) {
                    bring_to_front(front);
                }
            }
            pressed = kNoWindow;
            break;
        case Pending::kDeactivated:
            pressed = kNoWindow;
            ui->input_keys_released();
            break;
        case Pending::kPressed: pressed = p.hwnd; break;
        case Pending::kReached: {
            // A press on a window a minimised modal one disables brings
            // that one back, active (and the window manager its owner with
            // it): the user wants the application, whose every window on
            // the screen takes nothing.
            if (ui->is_window_enabled(p.hwnd)) break;
            const Hwnd modal = modal_over(p.hwnd);
            if (modal != kNoWindow && ui->is_iconic(modal)) ui->show_window(modal, SW_RESTORE);
            break;
        }
        case Pending::kFocus: {
            // The user put the keyboard into a control's widget: the
            // facade's focus follows while the keyboard is still there.
            Surface* s = surface_of(p.hwnd);
            if (s == nullptr || ui->get_focus() == p.hwnd || !ui->is_window_enabled(p.hwnd)) break;
            if (window_of_widget(s->window()->focusWidget()) != p.hwnd) break;
            reporting = p.hwnd;
            ui->set_focus(p.hwnd);
            break;
        }
        case Pending::kGeometry: {
            Surface* s = surface_of(p.hwnd);
            if (s != nullptr && !s->isWindow()) {
                held_moved(p.hwnd, *s);
                break;
            }
            // A minimised window keeps the place it restores to.
            if (s == nullptr || ui->is_iconic(p.hwnd) || !s->isVisible() || !s->settled()) break;
            const QPoint now = s->pos();
            const QSize size = s->size();
            if (now.x() == at.left && now.y() == at.top && size.width() == at.width() && size.height() == at.height())
                break;
            reporting = p.hwnd;
            ui->input_window_rect(p.hwnd, Rect{now.x(), now.y(), now.x() + size.width(), now.y() + size.height()});
            break;
        }
        case Pending::kLimited: {
            // The size the toolkit window was held to, shown or not.
            Surface* s = surface_of(p.hwnd);
            if (s == nullptr || ui->is_iconic(p.hwnd)) break;
            const QSize size = s->size();
            if (size.width() == at.width() && size.height() == at.height()) break;
            reporting = p.hwnd;
            ui->input_window_rect(p.hwnd, Rect{at.left, at.top, at.left + size.width(), at.top + size.height()});
            break;
        }
        case Pending::kState: {
            const int now = ui->is_iconic(p.hwnd) ? SW_MINIMIZE : ui->is_zoomed(p.hwnd) ? SW_SHOWMAXIMIZED : SW_RESTORE;
            if (now != p.show) {
                if (Surface* s = surface_of(p.hwnd)) s->asked_show = p.show;
                passing = std::any_of(
                    &p + 1, static_cast<const Pending*>(taken.data() + taken.size()),
                    [&](const Pending& q) { return q.kind == Pending::kState && q.hwnd == p.hwnd; });
                reporting = p.hwnd;
                ui->show_window(p.hwnd, p.show);
                passing = false;
            }
            break;
        }
        }
        reporting = kNoWindow;
    }
    // The keyboard stays where the facade has its focus (a click on a
    // window's background takes it there in the toolkit, not in the
    // facade).
    if (!taken.empty()) {
        const Hwnd focus = ui->get_focus();
        if (Surface* s = surface_of(focus)) follow_focus(focus, *s);
    }
}

// ---- canvas -----------------------------------------------------------------

FontMetrics QtCanvas::metrics(const FontSpec& font) { return impl_.font(font).metrics; }

std::int32_t QtCanvas::text_width(const std::string& text, const FontSpec& font) {
    // A face of fixed pitch takes whole cells; another one is measured.
    const auto& f = impl_.font(font);
    const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (QFontInfo(f.font).fixedPitch()) return static_cast<std::int32_t>(s.size()) * f.metrics.char_width;
    return QFontMetrics(f.font).horizontalAdvance(s);
}

void QtCanvas::target(Surface* s, QPoint offset) {
    surface_ = s;
    image_ = s != nullptr ? &s->picture : nullptr;
    offset_ = offset;
}

void QtCanvas::touched(const QRect& r) {
    if (surface_ != nullptr) surface_->update(r);
}

void QtCanvas::fill_rect(const Rect& r, Colour colour) {
    if (image_ == nullptr || r.empty()) return;
    QPainter p(&*image_);
    apply_clip(p);
    p.fillRect(place(r), qcolour(colour));
    touched(place(r));
}

void QtCanvas::frame_rect(const Rect& r, Colour colour) {
    if (image_ == nullptr || r.empty()) return;
    QPainter p(&*image_);
    apply_clip(p);
    p.setPen(qcolour(colour));
    p.drawRect(place(r).adjusted(0, 0, -1, -1));
    touched(place(r));
}

bool QtCanvas::standard_part(const Rect& r, Part part, bool enabled, bool pushed) {
    if (image_ == nullptr || r.empty()) return true;
    QPainter p(&*image_);
    apply_clip(p);
    QStyle* style = QApplication::style();
    QStyleOption option;
    option.rect = place(r);
    option.palette = QApplication::palette();
    option.state = QStyle::State_None;
    if (enabled) option.state |= QStyle::State_Enabled;
    // A style draws a part in its palette's colours as they stand: a
    // disabled part is drawn with the palette's disabled group.
    else option.palette.setCurrentColorGroup(QPalette::Disabled);
    option.state |= pushed ? QStyle::State_Sunken : QStyle::State_Raised;
    switch (part) {
    case Part::button_face: {
        QStyleOptionButton button;
        static_cast<QStyleOption&>(button) = option;
        style->drawPrimitive(QStyle::PE_PanelButtonCommand, &button, &p);
        break;
    }
    case Part::arrow_up: style->drawPrimitive(QStyle::PE_IndicatorArrowUp, &option, &p); break;
    case Part::arrow_down: style->drawPrimitive(QStyle::PE_IndicatorArrowDown, &option, &p); break;
    case Part::spin_up: style->drawPrimitive(QStyle::PE_IndicatorSpinUp, &option, &p); break;
    case Part::spin_down: style->drawPrimitive(QStyle::PE_IndicatorSpinDown, &option, &p); break;
    }
    touched(place(r));
    return true;
}

void QtCanvas::line(Point from, Point to, Colour colour) {
    if (image_ == nullptr) return;
    QPainter p(&*image_);
    apply_clip(p);
    p.setPen(qcolour(colour));
    const QPoint a = QPoint(from.x, from.y) + offset_;
    const QPoint b = QPoint(to.x, to.y) + offset_;
    p.drawLine(a, b);
    touched(QRect(a, b).normalized().adjusted(-1, -1, 1, 1));
}

void QtCanvas::text(Point at, const std::string& text, const FontSpec& font, Colour foreground, Colour background,
                    bool opaque) {
    if (image_ == nullptr || text.empty()) return;
    const auto& f = impl_.font(font);
    const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    const int width = QFontInfo(f.font).fixedPitch() ? static_cast<int>(s.size()) * f.metrics.char_width
                                                      : QFontMetrics(f.font).horizontalAdvance(s);
    const QRect cells(QPoint(at.x, at.y) + offset_, QSize(width, f.metrics.height));
    QPainter p(&*image_);
    apply_clip(p);
    if (opaque) p.fillRect(cells, qcolour(background));
    p.setFont(f.font);
    p.setPen(qcolour(foreground));
    p.drawText(QPoint(cells.left(), cells.top() + f.metrics.ascent), s);
    touched(cells);
}

void QtCanvas::invert_rect(const Rect& r) {
    if (image_ == nullptr || r.empty()) return;
    QPainter p(&*image_);
    apply_clip(p);
    p.setCompositionMode(QPainter::RasterOp_NotDestination);
    p.fillRect(place(r), Qt::black);
    touched(place(r));
}

void QtCanvas::clear_rect(const Rect& r) {
    if (image_ == nullptr || r.empty()) return;
    QPainter p(&*image_);
    apply_clip(p);
    if (image_->hasAlphaChannel()) {
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(place(r), Qt::transparent);
    } else {
        p.fillRect(place(r), Qt::white);
    }
    touched(place(r));
}

void QtCanvas::checker_rect(const Rect& r, Colour even, Colour odd) {
    if (image_ == nullptr || r.empty()) return;
    QImage tile(2, 2, QImage::Format_RGB32);
    tile.setPixelColor(0, 0, qcolour(even));
    tile.setPixelColor(1, 1, qcolour(even));
    tile.setPixelColor(1, 0, qcolour(odd));
    tile.setPixelColor(0, 1, qcolour(odd));
    QPainter p(&*image_);
    apply_clip(p);
    // The squares lie on the client area's grid.
    p.setBrushOrigin(offset_);
    p.fillRect(place(r), QBrush(tile));
    touched(place(r));
}

void QtCanvas::draw_image(const Rect& dest, const Image& image, const Rect& src, bool dithered) {
    if (image_ == nullptr || dest.empty() || src.empty() || image.empty()) return;
    const QImage q(reinterpret_cast<const uchar*>(image.pixels.data()), image.width, image.height, image.width * 4,
                   QImage::Format_ARGB32);
    QPainter p(&*image_);
    apply_clip(p);
    if (!dithered) {
        p.drawImage(place(dest), q, qrect(src));
    } else {
        // Scaled first, then only where x + y is odd on the client grid.
        QImage shown = q.copy(qrect(src)).scaled(dest.width(), dest.height()).convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < shown.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(shown.scanLine(y));
            for (int x = 0; x < shown.width(); ++x)
                if ((dest.left + x + dest.top + y) % 2 == 0) row[x] = 0;
        }
        p.drawImage(place(dest).topLeft(), shown);
    }
    touched(place(dest));
}

namespace {

// The outline or inside of a shape: `inset` pixels inside the box.
QPainterPath shape_path(const ShapeGeometry& g, double inset) {
    QPainterPath path;
    const Rect& b = g.box;
    const QRectF r(b.left + inset, b.top + inset, b.width() - 2 * inset, b.height() - 2 * inset);
    if (r.width() <= 0 || r.height() <= 0) return path;
    switch (g.kind) {
    case ShapeKind::rectangle: path.addRect(r); break;
    case ShapeKind::ellipse: path.addEllipse(r); break;
    case ShapeKind::arc:
    case ShapeKind::pie: {
        double start = 0, span = 0;
        arc_angles(g, &start, &span);
        const double degrees = 180.0 / 3.14159265358979323846;
        if (g.kind == ShapeKind::pie) {
            path.moveTo(r.center());
            path.arcTo(r, start * degrees, span * degrees);
            path.closeSubpath();
        } else {
            path.arcMoveTo(r, start * degrees);
            path.arcTo(r, start * degrees, span * degrees);
        }
        break;
    }
    case ShapeKind::line: break;
    }
    return path;
}

// Draws a shape in its colours with the painter's current composition.
void paint_shape(QPainter& p, const ShapeGeometry& g, const ShapeStyle& s) {
    auto colour = [&](Colour c) { return qcolour(c); };
    const int w = s.pen_width;
    p.setRenderHint(QPainter::Antialiasing, false);
    if (g.kind == ShapeKind::line) {
        if (w <= 0) return;
        QPen pen(colour(s.pen), w, Qt::SolidLine, w > 1 ? Qt::RoundCap : Qt::FlatCap);
        p.setPen(pen);
        const double half = w % 2 != 0 ? 0.5 : 0.0;
        p.drawLine(QPointF(g.from.x + half, g.from.y + half), QPointF(g.to.x + half, g.to.y + half));
        return;
    }
    if (g.box.empty()) return;
    p.setPen(Qt::NoPen);
    if (s.brush != ShapeStyle::kNoBrush && g.kind != ShapeKind::arc) {
        if (s.brush == ShapeStyle::kSolidBrush) {
            p.fillPath(shape_path(g, 0), colour(s.fill));
        } else if (s.brush >= 0 && s.brush < 6) {
            QImage tile(8, 8, QImage::Format_ARGB32);
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    tile.setPixelColor(x, y, hatch_covers(s.brush, x, y) ? qcolour(s.fill)
                                             : s.hatch_opaque             ? qcolour(s.hatch_back)
                                                                          : QColor(Qt::transparent));
            p.fillPath(shape_path(g, 0), QBrush(tile));
        }
    }
    if (w <= 0) return;
    if (g.kind == ShapeKind::rectangle) {
        QPainterPath band = shape_path(g, 0);
        if (g.box.width() > 2 * w && g.box.height() > 2 * w) band.addPath(shape_path(g, w));
        band.setFillRule(Qt::OddEvenFill);
        p.fillPath(band, colour(s.pen));
        return;
    }
    p.setPen(QPen(colour(s.pen), w));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape_path(g, w / 2.0));
}

}  // namespace

void QtCanvas::shape(const ShapeGeometry& g, const ShapeStyle& style) {
    if (image_ == nullptr) return;
    QImage& target = *image_;
    if (target.isNull()) return;
    QRect touched_area = g.kind == ShapeKind::line
                             ? QRect(QPoint(g.from.x, g.from.y), QPoint(g.to.x, g.to.y)).normalized()
                             : qrect(g.box);
    touched_area = touched_area.adjusted(-style.pen_width - 1, -style.pen_width - 1, style.pen_width + 1,
                                         style.pen_width + 1).translated(offset_);
    if (!style.xor_mode) {
        QPainter p(&target);
        apply_clip(p);
        p.translate(offset_);
        // Hatches lie on the client area's grid.
        p.setBrushOrigin(0, 0);
        paint_shape(p, g, style);
    } else {
        // The shape in its colours on a clear layer (pen, fill, a hatch's
        // lines and, when opaque, its background), then each pixel of the
        // picture it covers XORed with the colour it has there.
        QImage mask(target.size(), QImage::Format_ARGB32);
        mask.fill(Qt::transparent);
        {
            QPainter m(&mask);
            apply_clip(m);
            m.translate(offset_);
            m.setBrushOrigin(0, 0);
            paint_shape(m, g, style);
        }
        const QRect area = touched_area.intersected(target.rect());
        for (int y = area.top(); y <= area.bottom(); ++y) {
            const auto* mrow = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
            auto* row = reinterpret_cast<QRgb*>(target.scanLine(y));
            for (int x = area.left(); x <= area.right(); ++x)
                if (qAlpha(mrow[x]) >= 128) row[x] ^= mrow[x] & 0xFFFFFF;
        }
    }
    touched(touched_area);
}

// ---- the back end -------------------------------------------------------------

QtBackend::QtBackend() : impl_(std::make_unique<Impl>()) {}

QtBackend::~QtBackend() {
    // A top-level window's widget takes its children's along.
    std::vector<Surface*> tops;
    for (auto& [hwnd, s] : impl_->surfaces)
        if (s->parentWidget() == nullptr) tops.push_back(s);
    impl_->surfaces.clear();
    for (Surface* s : tops) delete s;
    delete impl_->limit;
}

std::unique_ptr<QtBackend> QtBackend::connect(bool offscreen_ok) {
    if (the_app == nullptr) {
        // The display-free platform comes last, so that a display that
        // cannot be opened leaves a working toolkit instead of ending the
        // process; it then counts as no display unless asked for.
        std::string platforms;
        if (const char* asked = std::getenv("QT_QPA_PLATFORM"); asked != nullptr && *asked != 0) {
            platforms = asked;
        } else {
            if (std::getenv("WAYLAND_DISPLAY") != nullptr) platforms = "wayland;";
            platforms += "xcb";
        }
        if (platforms.find("offscreen") == std::string::npos) platforms += ";offscreen";
        setenv("QT_QPA_PLATFORM", platforms.c_str(), 1);
        the_app = new QApplication(app_argc, app_argv);
        QApplication::setQuitOnLastWindowClosed(false);
        std::atexit(at_toolkit_exit);
    }
    if (QThread::currentThread() != the_app->thread()) return nullptr;
    if (QGuiApplication::platformName() == QLatin1String("offscreen") && !offscreen_ok) return nullptr;
    std::unique_ptr<QtBackend> b(new QtBackend());
    b->impl_->clock.start();
    b->impl_->dispatcher = QAbstractEventDispatcher::instance();
    b->impl_->limit = new QTimer();
    b->impl_->limit->setSingleShot(true);
    Impl* impl = b->impl_.get();
    QObject::connect(impl->limit, &QTimer::timeout, [impl] { impl->limit_reached = true; });
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        QObject::connect(clipboard, &QClipboard::dataChanged, impl->limit, [impl] { impl->clipboard_known = false; });
    the_app->installEventFilter(new FocusWatch(*impl, impl->limit));
    the_app->installEventFilter(new DisabledWatch(*impl, impl->limit));
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        the_app->installNativeEventFilter(new ToolkitDialogWatch(*impl, impl->limit));
    return b;
}

namespace {

Backend* connect_toolkit(bool offscreen_ok) { return QtBackend::connect(offscreen_ok).release(); }

// Linked into a program, the back end registers itself; loaded as the
// module, the program finds it by the entry's name.
[[maybe_unused]] const bool registered = (toolkit_linked = connect_toolkit, true);

}  // namespace

void QtBackend::attach(Ui* ui) {
    impl_->ui = ui;
    if (const auto locks = qt_lock_keys()) ui->input_lock_keys(*locks);
}

std::uint32_t QtBackend::run_choice_dialog(const ChoiceDialog& dialog) { return qt_run_choice_dialog(dialog); }

std::unique_ptr<Dialogs> QtBackend::make_dialogs() { return QtDialogs::create(); }

std::uint32_t QtBackend::tick_count() { return static_cast<std::uint32_t>(impl_->clock.elapsed()); }

bool QtBackend::wait(std::int32_t timeout_ms) {
    Impl& m = *impl_;
    if (m.woken.exchange(false) || timeout_ms == 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        m.hand_over();
        return true;
    }
    m.limit_reached = false;
    if (timeout_ms > 0) m.limit->start(timeout_ms);
    for (;;) {
        m.dispatcher->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        const bool input = !m.pending.empty();
        m.hand_over();
        if (input || m.limit_reached || m.woken.exchange(false)) break;
    }
    m.limit->stop();
    return true;
}

// The toolkit's picture cache is a global whose flush timer belongs to the
// thread that drew first; emptied here it stops that timer on its own
// thread, so the cache's end at the process's exit stops none.
void QtBackend::end_thread_use() { QPixmapCache::clear(); }

void QtBackend::wake() {
    impl_->woken.store(true);
    if (impl_->dispatcher != nullptr) impl_->dispatcher->wakeUp();
}

void QtBackend::window_changed(Hwnd hwnd, std::uint32_t changes) {
    Impl& m = *impl_;
    if ((changes & kChangeDestroyed) != 0) {
        // The facade ends a window's children before the window, so a
        // widget goes with no child widgets of windows still in the map.
        if (Surface* s = m.surface_of(hwnd)) {
            m.surfaces.erase(hwnd);
            s->hide();
            delete s;
        }
        return;
    }
    Ui& ui = *m.ui;
    if ((changes & kChangeCreated) != 0) {
        const Hwnd parent = ui.get_parent(hwnd);
        Surface* holder = parent == kNoWindow ? nullptr : m.surface_of(parent);
        if (parent != kNoWindow && holder == nullptr) return;
        auto* s = new Surface(m, hwnd, holder);
        s->transparent = (ui.get_ex_style(hwnd) & WS_EX_TRANSPARENT) != 0;
        // A top-level window with a caption gets the buttons its style
        // asks for from the window manager (and its close button).
        const std::uint32_t style = ui.get_style(hwnd);
        s->dialog = holder == nullptr && (style & WS_POPUP) != 0 && (style & WS_CAPTION) == WS_CAPTION &&
                    (style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) == 0 && ui.get_owner(hwnd) != kNoWindow;
        // A window with a title bar and no sizing border has the size the
        // program gives it: the desktop is told so (its smallest and
        // largest sizes are that size) and offers no resizing.
        s->fixed_size = holder == nullptr && (style & WS_CAPTION) == WS_CAPTION && (style & WS_THICKFRAME) == 0;
        if (s->fixed_size) {
            // Before its flags: the toolkit tells the desktop what the user
            // may do with the window (resize it or not) when they are set.
            const Rect r = ui.get_window_rect(hwnd);
            s->setFixedSize(QSize(std::max(r.width(), 1), std::max(r.height(), 1)).boundedTo(m.largest_window(s)));
        }
        if (holder == nullptr && (style & WS_CAPTION) == WS_CAPTION) {
            Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
            // The close button with the system menu, unless the window's
            // class forbids closing it.
            if ((style & WS_SYSMENU) != 0 && (ui.get_class_style(hwnd) & CS_NOCLOSE) == 0)
                flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
            if ((style & WS_MINIMIZEBOX) != 0) flags |= Qt::WindowMinimizeButtonHint;
            if ((style & WS_MAXIMIZEBOX) != 0) flags |= Qt::WindowMaximizeButtonHint;
            if ((ui.get_ex_style(hwnd) & WS_EX_CONTEXTHELP) != 0) flags |= Qt::WindowContextHelpButtonHint;
            s->setWindowFlags(flags);
        } else if (holder == nullptr && ((style & WS_POPUP) != 0 || (style & (WS_BORDER | WS_THICKFRAME)) != 0)) {
            // A window without a caption has no title bar: only the border
            // its style asks for, or none.
            Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint;
            if ((style & (WS_BORDER | WS_DLGFRAME | WS_THICKFRAME)) == 0) flags |= Qt::FramelessWindowHint;
            s->setWindowFlags(flags);
        }
        m.surfaces[hwnd] = s;
        // A new child window is the last of its siblings.
        if (holder != nullptr) s->lower();
        // The display's pointer stands over a new window too.
        changes |= kChangeRect | kChangeText | kChangeVisible | kChangeCursor;
    }
    Surface* s = m.surface_of(hwnd);
    if (s == nullptr) return;
    if (!s->isWindow()) {
        m.child_changed(hwnd, *s, changes);
        return;
    }
    // Maximised, the window is the desktop's to size: it is asked for the
    // state, never for the screen's size (which would put its frame and
    // its bottom off the screen), and reports the place it gave.  Leaving
    // the state goes first, so that the normal size asked for next is not
    // taken for a maximised window's.
    const bool zoomed = ui.is_zoomed(hwnd);
    auto follow_state = [&] {
        const int show = ui.is_iconic(hwnd) ? SW_MINIMIZE : zoomed ? SW_SHOWMAXIMIZED : SW_RESTORE;
        if (show == s->asked_show) return;
        s->asked_show = show;
        Qt::WindowStates state = s->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
        if (show == SW_MINIMIZE) state |= Qt::WindowMinimized;
        if (show == SW_SHOWMAXIMIZED) state |= Qt::WindowMaximized;
        s->setWindowState(state);
    };
    if ((changes & kChangeShowState) != 0 && !zoomed) follow_state();
    if ((changes & kChangeRect) != 0 && zoomed) {
        // Its picture has the size the facade has (the desktop's, once it
        // reported it).
        const Rect r = ui.get_window_rect(hwnd);
        s->resize_picture(QSize(r.width(), r.height()).boundedTo(m.largest_window(s)));
    }
    if ((changes & kChangeRect) != 0 && !zoomed) {
        const Rect r = ui.get_window_rect(hwnd);
        // A top-level window is no larger than the screen holds (nor is its
        // picture made larger); the facade is told the size it got.  One
        // without a client area (an MDI frame made without SIZE) keeps a
        // pixel of it, as a child window does: the toolkit would not map a
        // window of no size, and the desktop would show no frame for it.
        const QSize asked = QSize(r.width(), r.height()).expandedTo(QSize(1, 1));
        const QSize size = asked.boundedTo(m.largest_window(s));
        s->resize_picture(size);
        if (hwnd != m.reporting && (s->size() != size || s->pos() != QPoint(r.left, r.top)))
            s->asked(QRect(QPoint(r.left, r.top), size));
        if (s->fixed_size) {
            // Its only size, as the desktop is told (which then offers
            // neither resizing nor maximising).
            if (s->minimumSize() != size || s->maximumSize() != size) s->setFixedSize(size);
        } else if (s->size() != size && hwnd != m.reporting) {
            s->resize(size);
        }
        if (size != asked) {
            Pending held(Pending::kLimited);
            held.hwnd = hwnd;
            m.pending.push_back(held);
        }
        if (s->pos() != QPoint(r.left, r.top) && hwnd != m.reporting) s->place(QPoint(r.left, r.top));
    }
    if ((changes & kChangeText) != 0) s->setWindowTitle(ansi_text(ui.get_window_text(hwnd)));
    if ((changes & kChangeVisible) != 0) {
        const bool visible = ui.is_window_visible(hwnd);
        if (visible && !s->isVisible()) {
            // Shown: the window manager places it as it does any new
            // window, and activates it only when it is the program's
            // active one (a window shown without activation, as a TIED
            // or background window is, must not take the keyboard).
            s->setAttribute(Qt::WA_ShowWithoutActivating, ui.get_active_window() != hwnd);
            m.set_owner(hwnd, *s);
            // A window shown maximised is mapped so.
            if (zoomed) follow_state();
            s->show();
            // Before it showed the frame was not known: the position
            // asked for is where the frame goes.
            const Rect r = ui.get_window_rect(hwnd);
            if (!zoomed) {
                s->asked(QRect(QPoint(r.left, r.top), s->size()));
                s->place(QPoint(r.left, r.top));
            }
            if (ui.get_active_window() == hwnd && hwnd != m.reporting) m.bring_to_front(s);
        } else if (!visible && s->isVisible()) {
            s->hide();
        }
    }
    if ((changes & kChangeActive) != 0 && ui.get_active_window() == hwnd && s->isVisible() && hwnd != m.reporting)
        m.bring_to_front(s);
    if ((changes & kChangeShowState) != 0 && zoomed) follow_state();
    if ((changes & kChangeIcon) != 0) {
        const QPixmap icon = qt_pixmap(ui.get_window_icon(hwnd).get());
        s->setWindowIcon(icon.isNull() ? QIcon() : QIcon(icon));
    }
    if ((changes & kChangeCursor) != 0) m.show_cursor(hwnd, *s);
    if ((changes & kChangeFocus) != 0) m.follow_focus(hwnd, *s);
    if ((changes & kChangeMinSize) != 0 && !s->fixed_size) {
        // What the user may drag the window to, between its smallest and
        // largest sizes (0: no limit); the largest is also its maximised
        // size.
        const Size least = ui.get_min_track_size(hwnd);
        const Size most = ui.get_max_track_size(hwnd);
        const QSize lowest(least.cx, least.cy);
        const QSize highest(most.cx > 0 ? std::max(most.cx, least.cx) : QWIDGETSIZE_MAX,
                            most.cy > 0 ? std::max(most.cy, least.cy) : QWIDGETSIZE_MAX);
        QWindow* native = s->windowHandle();
        if (zoomed && native != nullptr && s->isVisible() &&
            (highest.width() < s->width() || highest.height() < s->height())) {
            // A maximised window's largest size shrinks (a terminal's
            // smaller font): only the desktop is told, which fits the
            // maximised window to it.  The widget's limit would resize the
            // window itself, which the window manager takes for leaving
            // the maximised state, and the toolkit tells the widget
            // nothing of that.  The widget's own limits follow at the
            // next change.
            native->setMinimumSize(lowest);
            native->setMaximumSize(highest);
        } else {
            s->setMinimumSize(lowest);
            s->setMaximumSize(highest);
        }
    }
}

void QtBackend::Impl::set_owner(Hwnd hwnd, Surface& s) {
    Surface* owner = surface_of(ui->get_owner(hwnd));
    if (owner != nullptr && !owner->isWindow()) owner = nullptr;
    const bool modal = owner != nullptr && (ui->get_ex_style(hwnd) & WS_EX_DLGMODALFRAME) != 0;
    // A modal window and a dialog are the desktop's dialogs; the toolkit
    // names the owner to the desktop only for a dialog.  The toolkit keeps
    // the owner's input only from a modal window that holds it (window #1
    // under a modal window made from it still takes the keyboard).
    const bool dialog = owner != nullptr && (modal || s.dialog);
    const Qt::WindowFlags flags = s.windowFlags();
    const Qt::WindowType type = dialog ? Qt::Dialog : Qt::Window;
    if ((flags & Qt::WindowType_Mask) != type) s.setWindowFlags((flags & ~Qt::WindowType_Mask) | type);
    s.setWindowModality(modal && ui->holds_owner(hwnd) ? Qt::WindowModal : Qt::NonModal);
    if (!dialog) {
        if (s.windowHandle() != nullptr) s.windowHandle()->setTransientParent(nullptr);
        return;
    }
    s.winId();
    owner->winId();
    if (s.windowHandle() != nullptr) s.windowHandle()->setTransientParent(owner->windowHandle());
}

// A child window's widget: its place in its parent's, its place among
// its siblings, shown or hidden with its own style (the toolkit hides it
// with a hidden parent), its pointer and the keyboard.
void QtBackend::Impl::child_changed(Hwnd hwnd, Surface& s, std::uint32_t changes) {
    if ((changes & kChangeRect) != 0) {
        const Rect r = ui->get_window_rect_in_parent(hwnd);
        // Its picture is no larger than a top-level window's can be: what
        // it draws past that is not kept.
        const QSize size(std::max(r.width(), 1), std::max(r.height(), 1));
        s.resize_picture(size.boundedTo(largest_window(&s)));
        if (s.holder() != nullptr) {
            if (hwnd != reporting) place_held(hwnd, s, r);
        } else {
            s.setGeometry(r.left, r.top, size.width(), size.height());
        }
    }
    if ((changes & kChangeZOrder) != 0 && s.holder() == nullptr) {
        // Just below the sibling above it in the facade, or on top.
        const std::vector<Hwnd> order = ui->children(ui->get_parent(hwnd));
        auto at = std::find(order.begin(), order.end(), hwnd);
        Surface* above = nullptr;
        if (at != order.end() && at != order.begin()) above = surface_of(*(at - 1));
        if (above != nullptr) s.stackUnder(above);
        else s.raise();
    }
    if ((changes & kChangeVisible) != 0) {
        const bool visible = (ui->get_style(hwnd) & WS_VISIBLE) != 0;
        if (QWidget* holder = s.holder()) {
            // The frame shows and hides with its window; what the program
            // does tells the widgets holding it nothing (an MDI area would
            // activate another sub-window on its own).
            std::vector<std::unique_ptr<QSignalBlocker>> quiet;
            for (QWidget* w = holder; w != nullptr && dynamic_cast<Surface*>(w) == nullptr; w = w->parentWidget())
                quiet.push_back(std::make_unique<QSignalBlocker>(w));
            holder->setVisible(visible);
        } else {
            s.setVisible(visible);
        }
    }
    if ((changes & kChangeCursor) != 0) show_cursor(hwnd, s);
    if ((changes & kChangeFocus) != 0) follow_focus(hwnd, s);
}

void QtBackend::Impl::place_held(Hwnd hwnd, Surface& s, const Rect& r) {
    QWidget* holder = s.holder();
    Surface* parent = surface_of(ui->get_parent(hwnd));
    if (holder == nullptr || parent == nullptr || !parent->isAncestorOf(&s)) return;
    // A minimised or maximised frame is the toolkit's to place.
    if ((holder->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)) != 0) return;
    // The frame round the widget from the holder's margins: the widget's
    // own place and size are not laid out while the holder is hidden (a
    // new sub-window), and would make the frame far too large.
    QMargins m = holder->contentsMargins();
    if (const QLayout* l = holder->layout()) m += l->contentsMargins();
    const QPoint now = holder->mapTo(parent, QPoint(m.left(), m.top()));
    const QSize size =
        QSize(std::max(r.width(), 1) + m.left() + m.right(), std::max(r.height(), 1) + m.top() + m.bottom());
    // A frame without a sizing border keeps the size the program gives it.
    if (holder->minimumSize() == holder->maximumSize()) holder->setFixedSize(size);
    holder->setGeometry(QRect(holder->pos() + QPoint(r.left, r.top) - now, size));
}

void QtBackend::Impl::held_moved(Hwnd hwnd, Surface& s) {
    Surface* parent = surface_of(ui->get_parent(hwnd));
    // A hidden widget (a minimised frame hides it) keeps the place it is
    // restored to.
    if (parent == nullptr || !s.isVisible() || !parent->isAncestorOf(&s)) return;
    const QPoint at = s.mapTo(parent, QPoint());
    const Rect now{at.x(), at.y(), at.x() + s.width(), at.y() + s.height()};
    if (now == ui->get_window_rect_in_parent(hwnd)) return;
    reporting = hwnd;
    ui->move_window(hwnd, now);
}

void QtBackend::Impl::show_cursor(Hwnd hwnd, QWidget& s) {
    switch (ui->shown_cursor(hwnd)) {
    case Ui::Cursor::arrow:
        // A child window with the arrow shows its parent's pointer, as a
        // window whose class has none does.
        s.unsetCursor();
        break;
    case Ui::Cursor::cross: s.setCursor(Qt::CrossCursor); break;
    case Ui::Cursor::ibeam: s.setCursor(Qt::IBeamCursor); break;
    case Ui::Cursor::wait: s.setCursor(Qt::WaitCursor); break;
    case Ui::Cursor::hand: s.setCursor(Qt::PointingHandCursor); break;
    case Ui::Cursor::size_nwse: s.setCursor(Qt::SizeFDiagCursor); break;
    case Ui::Cursor::size_nesw: s.setCursor(Qt::SizeBDiagCursor); break;
    case Ui::Cursor::size_ns: s.setCursor(Qt::SizeVerCursor); break;
    case Ui::Cursor::size_we: s.setCursor(Qt::SizeHorCursor); break;
    case Ui::Cursor::size_all: s.setCursor(Qt::SizeAllCursor); break;
    case Ui::Cursor::no: s.setCursor(Qt::ForbiddenCursor); break;
    case Ui::Cursor::image: {
        // A decoded cursor with its hot spot; without one the arrow.
        const SharedImage image = ui->shown_cursor_image(hwnd);
        const QPixmap picture = qt_pixmap(image.get());
        if (picture.isNull()) s.unsetCursor();
        else s.setCursor(QCursor(picture, image->hot_spot.x, image->hot_spot.y));
        break;
    }
    }
}

// The facade gave a window the keyboard focus: the toolkit's keyboard goes
// to its widget, unless it is in a widget of that window already (a
// control's own).  A window that is not the toolkit's active one keeps it
// for when it is activated; nothing here asks the desktop for anything.
void QtBackend::Impl::follow_focus(Hwnd hwnd, Surface& s) {
    if (ui->get_focus() != hwnd || hwnd == reporting) return;
    if (window_of_widget(s.window()->focusWidget()) == hwnd) return;
    // The window's menu bar has the keyboard while the user walks it; it
    // gives it back as the walk ends.
    if (qt_menu_bar_has_keys(s.window()->focusWidget())) return;
    // A press holds a control of the window being activated: the keyboard
    // stays on it (its own window's focus follows in the facade).
    if (QWidget* held = qt_peer::pressed_control().data();
        held != nullptr && held->window() == s.window() && window_of_widget(held) != hwnd)
        return;
    // A control whose widget stands elsewhere (held by a tool bar) gives
    // its widget the keyboard itself.
    if (s.isHidden()) return;
    // A window inside an MDI sub-window that is not its area's current one
    // (the user has just made another one current): the keyboard would
    // make it current again before the facade hears of the user's choice.
    for (QWidget* w = s.parentWidget(); w != nullptr && !w->isWindow(); w = w->parentWidget())
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w))
            if (sub->mdiArea() != nullptr && sub->mdiArea()->currentSubWindow() != nullptr &&
                sub->mdiArea()->currentSubWindow() != sub)
                return;
    // A control's window gives it to the control's widget.
    QWidget* target = &s;
    for (QWidget* w : s.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (dynamic_cast<Surface*>(w) != nullptr || w->focusPolicy() == Qt::NoFocus || w->isHidden()) continue;
        target = w;
        break;
    }
    target->setFocus(Qt::OtherFocusReason);
}

Canvas* QtBackend::canvas(Hwnd hwnd) {
    Impl& m = *impl_;
    Surface* s = m.surface_of(hwnd);
    if (s == nullptr) return nullptr;
    s->make_picture();
    m.canvas.target(s, QPoint());
    return &m.canvas;
}

void QtBackend::set_caret(Hwnd hwnd, const Rect& where, bool visible) {
    Surface* s = impl_->surface_of(hwnd);
    if (s == nullptr) return;
    const QRect next = qrect(where);
    if (next == s->caret && visible == s->caret_visible) return;
    s->update(s->caret);
    s->caret = next;
    s->caret_visible = visible;
    s->update(next);
}

bool QtBackend::set_clipboard_text(const std::string& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) return false;
    const QString wanted = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    clipboard->setText(wanted);
    // The system's clipboard may refuse to take it (no owner can be set).
    impl_->clipboard_known = false;
    return clipboard_text() == text;
}

std::string QtBackend::clipboard_text() {
    Impl& m = *impl_;
    if (m.clipboard_known) return m.clipboard_text;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) return {};
    m.clipboard_text = clipboard->text().toStdString();
    m.clipboard_known = true;
    return m.clipboard_text;
}

void QtBackend::beep() { QApplication::beep(); }

namespace {

std::string without_marks(const std::string& text) {
    std::string out;
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '\t') break;
        if (text[k] == '&' && k + 1 < text.size() && text[k + 1] != '&') continue;
        if (text[k] == '&') ++k;
        out += text[k];
    }
    return out;
}

std::uint32_t find_answer(const std::vector<MenuView::Item>& items, const std::string& text) {
    for (const MenuView::Item& i : items) {
        if (i.is_popup) {
            if (std::uint32_t id = find_answer(i.popup, text)) return id;
        } else if (!i.separator && without_marks(i.text) == text) {
            return i.id;
        }
    }
    return 0;
}

}  // namespace

std::uint32_t QtBackend::track_popup(Hwnd owner, const MenuView& menu, Point screen) {
    Impl& m = *impl_;
    if (m.answer_pending) {
        m.answer_pending = false;
        return find_answer(menu.items, m.answer_text);
    }
    const Hwnd top = m.ui->get_top_level(owner);
    Surface* s = m.surface_of(top);
    if (s == nullptr) return 0;
    const Rect at = m.ui->get_window_rect(top);
    QMenu popup(s);
    QtMenuHooks hooks;
    // The owner hears where the user is while the popup is open.
    hooks.selected = [&m, owner](std::uint32_t w, std::uint32_t l) {
        if (m.ui->is_window(owner)) m.ui->send_message(owner, WM_MENUSELECT, w, static_cast<LParam>(l));
    };
    hooks.help = [&m, owner] { return send_menu_item_help(*m.ui, owner); };
    qt_fill_menu(&popup, menu.items, hooks);
    const QAction* chosen = popup.exec(s->mapToGlobal(QPoint(screen.x - at.left, screen.y - at.top)));
    return chosen == nullptr ? 0 : static_cast<std::uint32_t>(chosen->data().toULongLong());
}

void QtBackend::set_application_icon(SharedImage icon) {
    const QPixmap picture = qt_pixmap(icon.get());
    if (!picture.isNull()) QApplication::setWindowIcon(QIcon(picture));
}

bool QtBackend::application_active() { return QGuiApplication::applicationState() == Qt::ApplicationActive; }

void QtBackend::request_attention(Hwnd top) {
    if (Surface* s = impl_->surface_of(impl_->ui->get_top_level(top))) QApplication::alert(s, 0);
}

void QtBackend::show_tool_tip(Hwnd owner, Point screen, const Rect& area, const std::string& text) {
    Impl& m = *impl_;
    const Hwnd top = m.ui->get_top_level(owner);
    Surface* s = m.surface_of(top);
    if (s == nullptr) return;
    // Screen points of the facade are the top-level window's own points
    // offset by its place.
    const Rect at = m.ui->get_window_rect(top);
    const QPoint where = s->mapToGlobal(QPoint(screen.x - at.left, screen.y - at.top));
    const QRect stay(area.left - at.left, area.top - at.top, area.right - area.left, area.bottom - area.top);
    QToolTip::showText(where, QString::fromStdString(text), s, stay);
}

void QtBackend::hide_tool_tip() { QToolTip::hideText(); }

void QtBackend::answer_next_popup(const std::string& text) {
    impl_->answer_pending = true;
    impl_->answer_text = text;
}

std::vector<FaceInfo> QtBackend::font_faces() {
    std::vector<FaceInfo> out;
    for (const QString& family : QFontDatabase::families()) {
        if (QFontDatabase::isPrivateFamily(family)) continue;
        FaceInfo f;
        f.name = family.toStdString();
        f.scalable = QFontDatabase::isScalable(family);
        f.fixed_pitch = QFontDatabase::isFixedPitch(family);
        if (!f.scalable)
            for (int size : QFontDatabase::pointSizes(family)) f.points.push_back(size);
        out.push_back(std::move(f));
    }
    return out;
}

FontMetrics QtBackend::font_metrics(const FontSpec& font) { return impl_->font(font).metrics; }

std::int32_t QtBackend::text_extent(const std::string& text, const FontSpec& font) {
    return impl_->canvas.text_width(text, font);
}

std::string QtBackend::realised_face(const std::string& face) {
    return QFontInfo(QFont(QString::fromStdString(face))).family().toStdString();
}

ScreenInfo QtBackend::screen_info() {
    ScreenInfo info;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return info;
    const QRect r = screen->geometry();
    info.width = r.width();
    info.height = r.height();
    info.bits_per_pixel = screen->depth();
    info.dpi_x = static_cast<std::int32_t>(screen->logicalDotsPerInchX() + 0.5);
    info.dpi_y = static_cast<std::int32_t>(screen->logicalDotsPerInchY() + 0.5);
    info.menu_column_items = qt_menu_column_items();
    // A scroll bar of the desktop's style; its arrows are as long as the
    // bar is thick.
    QStyle* style = QApplication::style();
    if (style != nullptr) {
        info.scroll_bar_width = style->pixelMetric(QStyle::PM_ScrollBarExtent);
        info.scroll_arrow_length = info.scroll_bar_width;
        info.scroll_thumb_min = style->pixelMetric(QStyle::PM_ScrollBarSliderMin);
    }
    return info;
}

Canvas* QtBackend::measuring_canvas() {
    impl_->canvas.target(nullptr, QPoint());
    return &impl_->canvas;
}

Image QtBackend::render(Size size, const std::function<void(Canvas&)>& paint) {
    Image out;
    if (size.cx <= 0 || size.cy <= 0) return out;
    QImage picture(size.cx, size.cy, QImage::Format_RGB32);
    if (picture.isNull()) return out;
    picture.fill(Qt::white);
    impl_->canvas.target_image(&picture);
    paint(impl_->canvas);
    impl_->canvas.target(nullptr, QPoint());
    out = Image::filled(size.cx, size.cy, 0);
    for (int y = 0; y < size.cy; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < size.cx; ++x)
            out.pixels[std::size_t(y) * std::size_t(size.cx) + std::size_t(x)] = 0xFF000000u | (row[x] & 0xFFFFFFu);
    }
    return out;
}

std::string QtBackend::platform_name() const { return QGuiApplication::platformName().toStdString(); }


void QtBackend::post_key(Hwnd hwnd, std::uint32_t vk, std::uint32_t character, int delay_ms) {
    Surface* s = impl_->surface_of(impl_->ui->get_top_level(hwnd));
    if (s == nullptr) return;
    const int key = qt_key_of(vk);
    const QString text = character != 0 ? QString(QChar(host_ansi_char(static_cast<std::uint8_t>(character))))
                                        : QString();
    QPointer<Surface> target(s);
    QTimer::singleShot(delay_ms < 0 ? 0 : delay_ms, [target, key, text] {
        if (target.isNull()) return;
        QCoreApplication::postEvent(target.data(), new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
        QCoreApplication::postEvent(target.data(), new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
    });
}

void QtBackend::post_key_transition(Hwnd hwnd, std::uint32_t vk, bool down, std::uint32_t character, bool shift,
                                    bool ctrl, bool alt) {
    Surface* s = impl_->surface_of(impl_->ui->get_top_level(hwnd));
    if (s == nullptr) return;
    const QString text = character != 0 ? QString(QChar(host_ansi_char(static_cast<std::uint8_t>(character))))
                                        : QString();
    Qt::KeyboardModifiers held;
    if (shift) held |= Qt::ShiftModifier;
    if (ctrl) held |= Qt::ControlModifier;
    if (alt) held |= Qt::AltModifier;
    QCoreApplication::postEvent(s, new QKeyEvent(down ? QEvent::KeyPress : QEvent::KeyRelease, qt_key_of(vk), held, text));
}

void QtBackend::act_as_desktop(Hwnd hwnd, int show, const Rect& rect) {
    Surface* s = impl_->surface_of(hwnd);
    if (s == nullptr) return;
    if (show >= 0) {
        Qt::WindowStates state = s->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
        if (show == SW_MINIMIZE) state |= Qt::WindowMinimized;
        if (show == SW_SHOWMAXIMIZED) state |= Qt::WindowMaximized;
        s->setWindowState(state);
    }
    if (!rect.empty()) {
        // The frame's corner, as POS gives it; the client area's size.
        s->move(rect.left, rect.top);
        s->resize(rect.width(), rect.height());
    }
}

void QtBackend::on_display_lost(void (*handler)()) { display_lost_handler.store(handler); }

void QtBackend::post_close(Hwnd hwnd, int delay_ms) {
    Surface* s = impl_->surface_of(impl_->ui->get_top_level(hwnd));
    if (s == nullptr) return;
    QPointer<Surface> target(s);
    QTimer::singleShot(delay_ms < 0 ? 0 : delay_ms, [target] {
        if (!target.isNull()) QCoreApplication::postEvent(target.data(), new QCloseEvent());
    });
}

bool QtBackend::save_window_png(Hwnd hwnd, const std::string& path) {
    Surface* s = impl_->surface_of(impl_->ui->get_top_level(hwnd));
    if (s == nullptr) return false;
    return s->grab().save(QString::fromStdString(path), "PNG");
}

std::string QtBackend::shown_pointer(Hwnd hwnd) {
    Surface* s = impl_->surface_of(hwnd);
    if (s == nullptr) return {};
    if (!s->testAttribute(Qt::WA_SetCursor)) return "arrow";
    switch (s->cursor().shape()) {
    case Qt::ArrowCursor: return "arrow";
    case Qt::CrossCursor: return "cross";
    case Qt::IBeamCursor: return "ibeam";
    case Qt::WaitCursor: return "wait";
    case Qt::PointingHandCursor: return "hand";
    case Qt::BitmapCursor: return "picture";
    default: return "other";
    }
}

Hwnd QtBackend::window_shown_at(Hwnd top, Point client) {
    Surface* s = impl_->surface_of(top);
    if (s == nullptr) return kNoWindow;
    QWidget* at = s->childAt(client.x, client.y);
    Surface* holder = at == nullptr ? s : surface_holding(at);
    return holder == nullptr ? kNoWindow : holder->hwnd();
}

bool QtBackend::colour_shown_at(Hwnd top, Point client, Colour& out) {
    Surface* s = impl_->surface_of(top);
    if (s == nullptr || !s->rect().contains(client.x, client.y)) return false;
    const QColor c = s->grab(QRect(client.x, client.y, 1, 1)).toImage().pixelColor(0, 0);
    out = Colour{static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
                 static_cast<std::uint8_t>(c.blue())};
    return true;
}

bool QtBackend::has_keyboard(Hwnd hwnd) {
    Surface* s = impl_->surface_of(hwnd);
    return s != nullptr && window_of_widget(s->window()->focusWidget()) == hwnd;
}

bool QtBackend::is_display_active(Hwnd top) {
    Surface* s = impl_->surface_of(top);
    return s != nullptr && QApplication::activeWindow() == s;
}

bool QtBackend::is_on_display(Hwnd top) {
    Surface* s = impl_->surface_of(top);
    return s != nullptr && s->isWindow() && s->windowHandle() != nullptr && s->windowHandle()->isVisible() &&
           !s->testAttribute(Qt::WA_OutsideWSRange);
}

bool QtBackend::has_title_bar(Hwnd top) {
    Surface* s = impl_->surface_of(top);
    if (s == nullptr || !s->isWindow()) return false;
    const Qt::WindowFlags f = s->windowFlags();
    if ((f & Qt::FramelessWindowHint) != 0) return false;
    return (f & Qt::CustomizeWindowHint) == 0 || (f & Qt::WindowTitleHint) != 0;
}

void QtBackend::post_activate(Hwnd top) {
    Surface* s = impl_->surface_of(top);
    if (s == nullptr || !s->isWindow()) return;
    QPointer<Surface> target(s);
    QTimer::singleShot(0, [target] {
        if (!target.isNull()) target->activateWindow();
    });
}

void QtBackend::post_click(Hwnd top, Point client) { post_pointer(top, client, true, true); }

void QtBackend::post_button(Hwnd top, Point client, bool down) { post_pointer(top, client, down, !down); }

namespace {

Qt::MouseButtons toolkit_buttons(std::uint32_t bits) {
    Qt::MouseButtons out;
    if (bits & MK_LBUTTON) out |= Qt::LeftButton;
    if (bits & MK_RBUTTON) out |= Qt::RightButton;
    if (bits & MK_MBUTTON) out |= Qt::MiddleButton;
    return out;
}

}  // namespace

void QtBackend::post_other_button(Hwnd top, Point client, std::uint32_t button, bool down,
                                  std::uint32_t held) {
    Surface* s = impl_->surface_of(top);
    if (s == nullptr) return;
    QPointer<Surface> target(s);
    const QPoint at(client.x, client.y);
    QTimer::singleShot(0, [target, at, button, down, held] {
        if (target.isNull()) return;
        // While a button is held the widget that took its press has the
        // pointer: every other button comes to it.
        QWidget* w = QWidget::mouseGrabber();
        if (w == nullptr) w = target->childAt(at);
        if (w == nullptr) w = target.data();
        const QPointF local = w->mapFrom(target.data(), QPointF(at));
        const QPointF global = w->mapToGlobal(local);
        const Qt::MouseButton which = Qt::MouseButton(toolkit_buttons(button).toInt());
        QMouseEvent e(down ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, local, global, which,
                      toolkit_buttons(held), Qt::NoModifier);
        QSpontaneKeyEvent::setSpontaneous(&e);
        QCoreApplication::instance()->notify(w, &e);
    });
}

void QtBackend::post_pointer(Hwnd top, Point client, bool press, bool release) {
    Surface* s = impl_->surface_of(top);
    if (s == nullptr) return;
    QPointer<Surface> target(s);
    const QPoint at(client.x, client.y);
    // Delivered from the toolkit's loop and marked as coming from the
    // window system (sending would unmark it), so the toolkit does with it
    // what it does with a user's click (the keyboard to a widget that
    // takes it on a click).
    QTimer::singleShot(0, [target, at, press, release] {
        if (target.isNull()) return;
        QWidget* w = target->childAt(at);
        if (w == nullptr) w = target.data();
        const QPointF local = w->mapFrom(target.data(), QPointF(at));
        const QPointF global = w->mapToGlobal(local);
        // The pointer comes there first, as a user's does, in more than
        // one step (a title bar's button acts only on a press where the
        // pointer was seen over it, and it is seen from the second move).
        // A release alone goes where the press went: the widget that
        // grabbed the pointer.
        if (press) {
            for (int step = 0; step < 2 && !target.isNull(); ++step) {
                QMouseEvent move(QEvent::MouseMove, local, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
                QSpontaneKeyEvent::setSpontaneous(&move);
                QCoreApplication::instance()->notify(w, &move);
            }
            if (target.isNull()) return;
            QMouseEvent down(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                             Qt::NoModifier);
            QSpontaneKeyEvent::setSpontaneous(&down);
            QCoreApplication::instance()->notify(w, &down);
        }
        if (!release || target.isNull()) return;
        QMouseEvent up(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QSpontaneKeyEvent::setSpontaneous(&up);
        QCoreApplication::instance()->notify(w, &up);
    });
}

void QtBackend::post_move(Hwnd top, Point client, bool held) {
    // Handed over from the loop, as the display would: the window may be
    // gone by then, which send_pointer finds.
    QTimer::singleShot(0, [this, top, client, held] {
        send_pointer(top, client, held ? Pointer::drag : Pointer::move);
    });
}

void QtBackend::send_pointer(Hwnd hwnd, Point client, Pointer what) {
    Surface* s = impl_->surface_of(hwnd);
    if (s == nullptr) return;
    const QPoint at(client.x, client.y);
    QWidget* w = s->childAt(at);
    if (w == nullptr) w = s;
    const QPointF local = w->mapFrom(s, QPointF(at));
    const QPointF global = w->mapToGlobal(local);
    QEvent::Type type = QEvent::MouseButtonPress;
    Qt::MouseButton button = Qt::LeftButton;
    Qt::MouseButtons held = Qt::LeftButton;
    switch (what) {
    case Pointer::press: break;
    case Pointer::double_press: type = QEvent::MouseButtonDblClick; break;
    case Pointer::release:
        type = QEvent::MouseButtonRelease;
        held = Qt::NoButton;
        break;
    case Pointer::move:
        type = QEvent::MouseMove;
        button = Qt::NoButton;
        held = Qt::NoButton;
        break;
    case Pointer::drag:
        type = QEvent::MouseMove;
        button = Qt::NoButton;
        break;
    }
    QMouseEvent e(type, local, global, button, held, QGuiApplication::keyboardModifiers());
    QSpontaneKeyEvent::setSpontaneous(&e);
    QCoreApplication::instance()->notify(w, &e);
}

void QtBackend::send_key(Hwnd hwnd, std::uint32_t vk, bool down, bool shift, bool ctrl, bool repeat) {
    Surface* s = impl_->surface_of(impl_->ui->get_top_level(hwnd));
    if (s == nullptr) return;
    QWidget* w = s->focusWidget();
    if (w == nullptr) w = s;
    Qt::KeyboardModifiers held;
    if (shift) held |= Qt::ShiftModifier;
    if (ctrl) held |= Qt::ControlModifier;
    QKeyEvent e(down ? QEvent::KeyPress : QEvent::KeyRelease, qt_key_of(vk), held, QString(), repeat);
    QSpontaneKeyEvent::setSpontaneous(&e);
    QCoreApplication::instance()->notify(w, &e);
}

}  // namespace zvk::ui

// The toolkit's own step before a key's press reaches a widget: its
// shortcuts are asked (true: one took the key).
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString& text, bool autorep, ushort count);

namespace zvk::ui {

void QtBackend::type_key(Hwnd hwnd, std::uint32_t vk, bool shift, bool ctrl, bool alt) {
    Qt::KeyboardModifiers held;
    // One transition to whichever widget has the keyboard at it (a press
    // may move it, or open a menu that takes it).
    const auto send = [&](std::uint32_t code, bool down, const QString& text) {
        Surface* s = impl_->surface_of(impl_->ui->get_top_level(hwnd));
        if (s == nullptr) return;
        QWidget* w = QApplication::activePopupWidget();
        if (w == nullptr) w = s->focusWidget();
        if (w == nullptr) w = s;
        const int key = qt_key_of(code);
        QKeyEvent e(down ? QEvent::KeyPress : QEvent::KeyRelease, key, held, text);
        QSpontaneKeyEvent::setSpontaneous(&e);
        if (down && qt_sendShortcutOverrideEvent(w, e.timestamp(), key, held, text, false, 1)) return;
        QCoreApplication::instance()->notify(w, &e);
    };
    const std::pair<std::uint32_t, Qt::KeyboardModifier> modifiers[] = {
        {VK_CONTROL, ctrl ? Qt::ControlModifier : Qt::NoModifier},
        {VK_SHIFT, shift ? Qt::ShiftModifier : Qt::NoModifier},
        {VK_MENU, alt ? Qt::AltModifier : Qt::NoModifier}};
    for (const auto& [code, mod] : modifiers) {
        if (mod == Qt::NoModifier) continue;
        held |= mod;
        send(code, true, QString());
    }
    QString text;
    if (vk >= 'A' && vk <= 'Z')
        text = ctrl ? QString(QChar(char16_t(vk - 'A' + 1)))
                    : QString(QChar(char16_t(shift ? vk : vk - 'A' + 'a')));
    else if ((vk >= '0' && vk <= '9') || vk == ' ' || vk == VK_RETURN || vk == VK_ESCAPE)
        text = vk == VK_RETURN   ? QStringLiteral("\r")
               : vk == VK_ESCAPE ? QString(QChar(char16_t(0x1B)))
                                 : QString(QChar(char16_t(vk)));
    send(vk, true, text);
    send(vk, false, text);
    for (auto it = std::rbegin(modifiers); it != std::rend(modifiers); ++it) {
        if (it->second == Qt::NoModifier) continue;
        held &= ~it->second;
        send(it->first, false, QString());
    }
}

PeerFactory* QtBackend::peer_factory() { return &qt_peer_factory(); }

// Every window has a widget of its own: a control's widget fills its
// window's.
void* QtBackend::native_widget(Hwnd hwnd) { return static_cast<QWidget*>(impl_->surface_of(hwnd)); }

std::uint32_t QtBackend::frame_buttons(Hwnd hwnd) {
    Surface* s = impl_->surface_of(hwnd);
    if (s == nullptr || !s->isWindow()) return 0;
    std::uint32_t style = 0;
    if ((s->windowFlags() & Qt::WindowMinimizeButtonHint) != 0) style |= WS_MINIMIZEBOX;
    if ((s->windowFlags() & Qt::WindowMaximizeButtonHint) != 0) style |= WS_MAXIMIZEBOX;
    return style;
}

QtBackend::DesktopKind QtBackend::desktop_kind(Hwnd hwnd) {
    DesktopKind kind;
    Surface* s = impl_->surface_of(hwnd);
    if (s == nullptr || !s->isWindow()) return kind;
    kind.dialog = (s->windowFlags() & Qt::WindowType_Mask) == Qt::Dialog;
    kind.modal = s->windowModality() != Qt::NonModal;
    kind.resizable = s->minimumSize() != s->maximumSize();
    kind.titled = (s->windowFlags() & Qt::WindowTitleHint) != 0;
    kind.close_button = (s->windowFlags() & Qt::WindowCloseButtonHint) != 0;
    const QWindow* over = s->windowHandle() != nullptr ? s->windowHandle()->transientParent() : nullptr;
    for (const auto& [h, other] : impl_->surfaces)
        if (over != nullptr && other->windowHandle() == over) kind.owner = h;
    return kind;
}

bool QtBackend::save_screen_png(const std::string& path) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return false;
    return screen->grabWindow(0).save(QString::fromStdString(path), "PNG");
}

}  // namespace zvk::ui

// The module's entry (see toolkit.h).
extern "C" __attribute__((visibility("default"))) zvk::ui::Backend* zvk_toolkit_connect(bool offscreen_ok) {
    return zvk::ui::QtBackend::connect(offscreen_ok).release();
}
