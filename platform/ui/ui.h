// The window layer's facade: one object per UI thread holding the window
// tree, the message queue and the timers, shaped like the calls the shell
// and the window model make.  Everything here runs on the UI thread except
// post_from_any_thread and wake, which other threads may call.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/backend.h"
#include "platform/ui/handle_table.h"
#include "platform/ui/image.h"
#include "platform/ui/messages.h"
#include "platform/ui/ui_types.h"
#include "platform/ui/wake_state.h"

namespace zvk::ui {

// A window's procedure.  It may call def_window_proc for what it does not
// handle itself.
using WindowProc = std::function<LResult(Hwnd, std::uint32_t message, WParam, LParam)>;

struct CreateParams {
    Hwnd parent = kNoWindow;  // for WS_CHILD windows
    Hwnd owner = kNoWindow;   // for top-level windows
    std::uint32_t style = 0;
    std::uint32_t ex_style = 0;
    std::uint32_t class_style = 0;
    Rect rect;  // in the parent's client coordinates, or the screen's
    std::string text;
    std::uint32_t id = 0;     // a child's control identifier
    WindowProc proc;          // none: def_window_proc alone
    LParam create_param = 0;  // handed on in WM_NCCREATE and WM_CREATE
    // The window's class name, read back by get_class_name (empty: a
    // window of the program's own kind); an MDI frame's client area is
    // "MDICLIENT".
    std::string class_name;
};

// The lock keys, as Ui::input_lock_keys takes them.
inline constexpr std::uint8_t kLockCaps = 1;
inline constexpr std::uint8_t kLockNum = 2;
inline constexpr std::uint8_t kLockScroll = 4;

class Ui {
  public:
    explicit Ui(Backend& backend);
    ~Ui();
    Ui(const Ui&) = delete;
    Ui& operator=(const Ui&) = delete;

    Backend& backend() { return backend_; }
    std::uint32_t tick_count() { return backend_.tick_count(); }

    // --- queue -----------------------------------------------------------
    // Queues a message for a window (0: for the thread).  False when the
    // window does not exist.
    bool post_message(Hwnd hwnd, std::uint32_t message, WParam w, LParam l);
    // From any thread: queued when the UI thread next looks at its queue
    // (dropped then if the window is gone), and the back end is woken.
    void post_from_any_thread(Hwnd hwnd, std::uint32_t message, WParam w, LParam l);
    // Ends the message loop: get_message answers 0 with WM_QUIT once no
    // posted or input message is left before it.
    void post_quit_message(int exit_code);
    // Calls the window's procedure now and answers its result; 0 when the
    // window does not exist.
    LResult send_message(Hwnd hwnd, std::uint32_t message, WParam w, LParam l);
    // Looks for a message for `hwnd` (0 any window or the thread,
    // kThreadMessagesOnly the thread's own) whose number lies in
    // [min, max] (both 0: any).  Order: posted messages, then input, then
    // the quit, then paint, then timers.  With PM_REMOVE it is taken.
    bool peek_message(Msg& out, Hwnd hwnd, std::uint32_t min, std::uint32_t max, std::uint32_t flags);
    // Waits (through the back end) for a message and takes it: 1, or 0
    // for WM_QUIT, or -1 when `hwnd` is not a window or the wait can never
    // end.
    int get_message(Msg& out, Hwnd hwnd, std::uint32_t min, std::uint32_t max);
    // Queues the character a key-down types (WM_CHAR, or WM_SYSCHAR for a
    // system key-down) ahead of later input; true when it did.
    bool translate_message(const Msg& msg);
    // Hands a message to its window's procedure; WM_TIMER of a timer with
    // a callback calls the callback instead.
    LResult dispatch_message(const Msg& msg);
    // Time and pointer position of the message last taken from the queue.
    std::uint32_t message_time() const { return last_time_; }
    Point message_pos() const { return last_pos_; }
    // The default handling of every message.
    LResult def_window_proc(Hwnd hwnd, std::uint32_t message, WParam w, LParam l);
    // The window being sent a message right now (0 outside a procedure).
    bool in_send_message() const { return send_depth_ > 0; }

    // The UI thread's wait: begin_wait arms it (see WakeState); wake ends
    // it from any thread and ends the back end's wait too, so a blocked
    // get_message returns and the pump sees the flag.
    const std::atomic<int>& begin_wait() { return wake_state_.begin_wait(); }
    void wake() {
        wake_state_.wake();
        backend_.wake();
    }
    const WakeState& wake_state() const { return wake_state_; }

    // --- timers ----------------------------------------------------------
    using TimerProc = std::function<void(Hwnd, std::uint32_t message, std::uintptr_t id, std::uint32_t time)>;
    // A window timer (hwnd, id): replaces one with the same pair and
    // answers id; 0 when the window does not exist.  A thread timer
    // (hwnd 0): a new id unless `id` names one of the thread's timers,
    // which is replaced.  Intervals below 10 ms count as 10 ms.  A due
    // timer makes one WM_TIMER when the queue is otherwise empty, however
    // many periods went by; taking it re-arms the timer from then.
    std::uintptr_t set_timer(Hwnd hwnd, std::uintptr_t id, std::uint32_t interval_ms, TimerProc proc = {});
    bool kill_timer(Hwnd hwnd, std::uintptr_t id);
    // Milliseconds until the next timer is due (0 when one is), -1 when
    // none runs.
    std::int32_t next_timer_due();

    // --- windows ---------------------------------------------------------
    Hwnd create_window(const CreateParams& params);
    bool destroy_window(Hwnd hwnd);
    bool is_window(Hwnd hwnd) const;
    Hwnd get_parent(Hwnd hwnd) const;  // 0 for a top-level window
    Hwnd get_owner(Hwnd hwnd) const;
    // A top-level window's owner (another top-level window, or none) and
    // whether it is modal to it (WS_EX_DLGMODALFRAME); the back end takes
    // both when the window next shows.  A modal window that leaves its
    // owner's input alone (holds_owner false: the owner is one the modal
    // window does not disable) is still the desktop's dialog over it.
    // False for a child window, or an owner that is not a window or is the
    // window itself.
    bool set_owner(Hwnd hwnd, Hwnd owner, bool modal, bool holds_owner = true);
    // Whether a modal window keeps its owner's input while it shows.
    bool holds_owner(Hwnd hwnd) const;
    Hwnd get_top_level(Hwnd hwnd) const;
    bool is_child_of(Hwnd parent, Hwnd hwnd) const;  // a descendant
    std::vector<Hwnd> children(Hwnd hwnd) const;     // 0: top-level windows; top of the z-order first
    std::vector<Hwnd> owned_windows(Hwnd owner) const;
    std::uint32_t get_style(Hwnd hwnd) const;
    std::uint32_t get_ex_style(Hwnd hwnd) const;
    // The class styles it was made with (CS_*; 0 when no window).
    std::uint32_t get_class_style(Hwnd hwnd) const;
    std::uint32_t get_id(Hwnd hwnd) const;
    // The class name it was made with (empty when none, or no window).
    std::string get_class_name(Hwnd hwnd) const;
    Hwnd get_dlg_item(Hwnd parent, std::uint32_t id) const;
    // Replaces the procedure; the old one is answered.
    WindowProc set_window_proc(Hwnd hwnd, WindowProc proc);

    // Answers whether it was visible before.  A top-level window is also
    // minimised (SW_MINIMIZE, SW_SHOWMINIMIZED, SW_SHOWMINNOACTIVE),
    // maximised to the screen (SW_SHOWMAXIMIZED) or restored (SW_RESTORE,
    // SW_SHOWNORMAL) to where it was; each sends WM_SIZE with its kind.
    bool show_window(Hwnd hwnd, int command);
    bool is_iconic(Hwnd hwnd) const;
    bool is_zoomed(Hwnd hwnd) const;
    bool is_window_visible(Hwnd hwnd) const;  // it and every ancestor
    // Answers whether it was disabled before.
    bool enable_window(Hwnd hwnd, bool enable);
    bool is_window_enabled(Hwnd hwnd) const;

    Hwnd set_focus(Hwnd hwnd);  // answers the window that had it; 0 on failure
    Hwnd get_focus() const { return focus_; }
    Hwnd set_active_window(Hwnd hwnd);  // a top-level window
    Hwnd get_active_window() const { return active_; }
    Hwnd set_capture(Hwnd hwnd);
    bool release_capture();
    Hwnd get_capture() const { return capture_; }

    bool move_window(Hwnd hwnd, Rect rect, bool repaint = true);
    bool set_window_pos(Hwnd hwnd, Hwnd insert_after, Rect rect, std::uint32_t flags);
    bool bring_window_to_top(Hwnd hwnd);
    // In the parent's client coordinates (the screen's for a top-level).
    Rect get_window_rect_in_parent(Hwnd hwnd) const;
    Rect get_window_rect(Hwnd hwnd) const;  // screen coordinates
    Rect get_client_rect(Hwnd hwnd) const;  // (0, 0, width, height)
    // A window's place and size as a desktop holds them: coordinates are
    // 16-bit there (and in the halves of WM_SIZE and WM_MOVE), sizes not
    // negative; a place or size asked past that is held to it.
    static Rect held_rect(std::int64_t left, std::int64_t top, std::int64_t width, std::int64_t height);
    Point client_to_screen(Hwnd hwnd, Point p) const;
    Point screen_to_client(Hwnd hwnd, Point p) const;
    // The deepest visible, enabled window under a screen point; 0 none.
    // With `top`, only that top-level window and its children count.
    Hwnd window_from_point(Point screen, Hwnd top = kNoWindow) const;

    bool set_window_text(Hwnd hwnd, const std::string& text);
    std::string get_window_text(Hwnd hwnd) const;

    // A top-level window's icon: a decoded icon the back end shows (null:
    // the program's own).
    bool set_window_icon(Hwnd hwnd, SharedImage icon);
    SharedImage get_window_icon(Hwnd hwnd) const;
    // The pointer over a window: a stock shape, or a decoded cursor (with
    // its hot spot) for `image`.
    // The sizing shapes: both ways diagonally (size_nwse from top left to
    // bottom right, size_nesw the other diagonal), up and down, left and
    // right, every way (size_all, a move); `no`: nothing can be done here.
    enum class Cursor : std::uint8_t {
        arrow, cross, ibeam, wait, hand, image, size_nwse, size_nesw, size_ns, size_we, size_all, no
    };
    bool set_window_cursor(Hwnd hwnd, Cursor shape, SharedImage picture = {});
    Cursor get_window_cursor(Hwnd hwnd) const;
    SharedImage get_window_cursor_image(Hwnd hwnd) const;
    // The display's pointer: while one is set it stands over every window
    // in place of the window's own, which comes back when it is cleared.
    void set_display_cursor(Cursor shape, SharedImage picture = {});
    void clear_display_cursor();
    bool has_display_cursor() const { return display_cursor_on_; }
    // The pointer a window shows: the display's while set, else its own.
    Cursor shown_cursor(Hwnd hwnd) const;
    SharedImage shown_cursor_image(Hwnd hwnd) const;
    // The smallest size the user may drag a top-level window to (0 by 0:
    // no limit); the program's own sizes are not held to it.
    bool set_min_track_size(Hwnd hwnd, Size size);
    Size get_min_track_size(Hwnd hwnd) const;
    // The largest size the user may drag or maximise a top-level window to
    // (0 by 0: no limit; a side of 0 leaves that side free); the program's
    // own sizes are not held to it.  A change is told to the back end as
    // kChangeMinSize, as the smallest size is.
    bool set_max_track_size(Hwnd hwnd, Size size);
    Size get_max_track_size(Hwnd hwnd) const;

    // Painting: the part of a window that needs drawing.  A window with a
    // part makes a WM_PAINT when no other message is waiting;
    // begin_paint/end_paint (or validate_rect) clear it.
    bool invalidate_rect(Hwnd hwnd, const Rect* rect, bool erase);
    bool validate_rect(Hwnd hwnd, const Rect* rect);
    Rect get_update_rect(Hwnd hwnd) const;
    bool update_window(Hwnd hwnd);  // sends WM_PAINT now when a part waits
    // Starts painting: answers the part to draw and clears it (sending
    // WM_ERASEBKGND first when it was invalidated with erase).
    Rect begin_paint(Hwnd hwnd);
    void end_paint(Hwnd hwnd);
    // Where to draw on a window (null when it does not exist).
    Canvas* canvas(Hwnd hwnd) { return is_window(hwnd) ? backend_.canvas(hwnd) : nullptr; }

    // --- input, from the back end ------------------------------------------
    // A key went down or up; `character` is what it types (0: none).
    void input_key(std::uint32_t vk, bool down, std::uint32_t character = 0, bool extended = false);
    // The pointer moved to a screen point.  A back end that knows which
    // top-level window the display gave the event to names it (`over`):
    // the point is then looked up in that window alone, whatever the
    // other windows' places (the desktop stacks and frames them).
    void input_mouse_move(Point screen, Hwnd over = kNoWindow);
    // A button (MK_LBUTTON, MK_RBUTTON, MK_MBUTTON) went down or up at a
    // screen point.
    void input_mouse_button(std::uint32_t button, bool down, Point screen, Hwnd over = kNoWindow);
    // The wheel turned by delta (120 a notch) at a screen point.
    void input_mouse_wheel(std::int32_t delta, Point screen);
    // The keyboard went elsewhere (another application, a dialog of the
    // toolkit's own): the keys held down are released there, so they count
    // as up here too; no messages go out for them.  Without it a modifier
    // held when the keyboard left (Alt of Alt+F4) stays down, and every
    // later key comes as a system key.
    void input_keys_released();
    // A key's event told which modifiers the keyboard holds: one held here
    // that the keyboard has up was released where the keys went meanwhile
    // (a menu of the toolkit's own takes the keyboard while it is open, and
    // the Alt of Alt+E comes up there): it is up here too, quietly, so that
    // the key that follows is not taken for a system key.
    // Both releases reach the key state in turn with the input: once the
    // messages queued before them are taken (a Tab queued with Shift held
    // is still Shift+Tab when the key after it comes with Shift up).
    void input_modifiers_up(bool shift, bool ctrl, bool alt);
    // A key went down that the display took for a shortcut of its own (a
    // push button's "&" letter pressed with Alt) and that comes as no
    // message: Alt, held for it, is then no tap when it is let go, and
    // leaves the menu bar alone.  In turn with the input queued so far.
    void input_key_kept();
    // The lock keys' toggled states as the keyboard holds them (the bits
    // kLockCaps, kLockNum, kLockScroll), from a back end that can read them
    // when it starts and when the program is activated again: a lock key
    // turned on before, or in another program, shows on here too.
    void input_lock_keys(std::uint8_t toggled);
    // The user moved or resized a top-level window (screen coordinates):
    // a size past its largest track size is taken down to it, one below
    // its minimum track size up to it.
    void input_window_rect(Hwnd hwnd, Rect rect);
    // A key's state as the messages taken so far left it: bit 15 down,
    // bit 0 toggled.
    std::int16_t get_key_state(std::uint32_t vk) const;
    Point cursor_pos() const { return cursor_; }
    static constexpr std::uint32_t kDoubleClickTime = 500;
    static constexpr std::int32_t kDoubleClickWidth = 4;
    static constexpr std::int32_t kDoubleClickHeight = 4;

    // Checks the tree's invariants (tests call it); an empty text when
    // they hold.
    std::string check_invariants() const;

  private:
    struct Window {
        Hwnd parent = kNoWindow;
        Hwnd owner = kNoWindow;
        std::vector<Hwnd> children;  // top of the z-order first
        std::uint32_t style = 0;
        std::uint32_t ex_style = 0;
        bool holds_owner = true;  // a modal window keeps its owner's input
        std::uint32_t class_style = 0;
        std::uint32_t id = 0;
        Rect rect;
        std::string text;
        std::string class_name;
        WindowProc proc;
        Rect invalid;
        bool erase = false;
        bool destroying = false;
        bool created = false;  // WM_CREATE answered
        int placement = 0;     // 0 normal, 1 minimised, 2 maximised
        bool restore_max = false;  // a minimised window restores maximised
        Rect normal;           // where a minimised or maximised one restores to
        SharedImage icon;
        Cursor cursor = Cursor::arrow;
        SharedImage cursor_image;
        Size min_track;
        Size max_track;
    };
    struct Timer {
        Hwnd hwnd;
        std::uintptr_t id;
        std::uint32_t interval;
        std::uint32_t due;
        TimerProc proc;
    };

    Window* win(Hwnd hwnd);
    const Window* win(Hwnd hwnd) const;
    std::vector<Hwnd>& siblings_of(Hwnd hwnd);
    void notify(Hwnd hwnd, std::uint32_t changes);
    // Tells the back end of a change to every window.
    void notify_all(const std::vector<Hwnd>& level, std::uint32_t changes);
    void take_cross_thread_posts();
    bool matches(const Msg& m, Hwnd hwnd, std::uint32_t min, std::uint32_t max) const;
    void on_taken(const Msg& m);
    // A key taken while a menu bar has the keyboard goes to the bar, and
    // the message becomes WM_NULL for no window; false for any other.
    bool keys_to_menu_bar(Msg& m);
    // Keys let go of quietly (kKeysUp*): up in the key state once the
    // input queued so far is taken (with the next input message, or when
    // the queue is found empty), at once when none waits.
    void release_keys_after_input(std::uint8_t keys);
    void release_keys(std::uint8_t keys);
    void queue_input(Msg m);
    void destroy_tree_messages(Hwnd hwnd);
    void free_tree(Hwnd hwnd);
    void activate(Hwnd top, std::uint32_t how, bool set_focus_default);
    void hide_effects(Hwnd hwnd);
    bool can_take_input(Hwnd hwnd) const;
    void set_placement(Hwnd hwnd, int placement);
    Hwnd next_top_level_to_activate(Hwnd leaving) const;
    Hwnd paint_candidate(Hwnd hwnd) const;
    void route_button(std::uint32_t button, bool down, Point screen);
    std::uint32_t mouse_key_flags() const;

    Backend& backend_;
    HandleTable<Window> windows_;
    std::vector<Hwnd> top_levels_;  // top of the z-order first
    std::deque<Msg> posted_;
    std::deque<Msg> input_;
    std::vector<Timer> timers_;  // in the order they were set
    std::uintptr_t next_thread_timer_id_ = 1;
    bool quit_pending_ = false;
    int quit_code_ = 0;
    Hwnd focus_ = kNoWindow;
    Hwnd active_ = kNoWindow;
    Hwnd capture_ = kNoWindow;
    std::uint32_t last_time_ = 0;
    Point last_pos_;
    Point cursor_;
    bool display_cursor_on_ = false;
    Cursor display_cursor_ = Cursor::arrow;
    SharedImage display_cursor_image_;
    int send_depth_ = 0;
    bool focus_within_activation_ = false;
    std::uint8_t key_state_[256] = {};   // as the taken messages left it
    std::uint8_t input_keys_[256] = {};  // as the input so far left it
    // Keys let go of quietly (kKeysUp*) while input waits: the next input
    // message carries them.
    std::uint8_t keys_up_after_input_ = 0;
    // Alt went down and nothing else has been pressed or clicked since:
    // its release alone takes the keyboard to the menu bar, or gives it
    // back.
    bool alt_alone_ = false;
    struct LastClick {
        std::uint32_t button = 0;
        std::uint32_t time = 0;
        Point pos;
        Hwnd hwnd = kNoWindow;
        bool was_double = false;
    } last_click_;

    WakeState wake_state_;
    std::mutex cross_mutex_;
    std::vector<Msg> cross_posts_;
};

}  // namespace zvk::ui
