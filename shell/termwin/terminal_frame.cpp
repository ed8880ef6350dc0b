// The terminal frame: its menus, toolbar and font box, the modes, the
// commands with their update rules, and the layout around the view.
#include "shell/termwin/terminal_frame.h"

#include <algorithm>
#include <numeric>

#include "platform/ui/control_look.h"

namespace zvk {

namespace {

using namespace zvk::ui;

// The scroll bars' control identifiers.
constexpr std::uint32_t kVerticalBarId = 0xE810;
constexpr std::uint32_t kHorizontalBarId = 0xE811;
// The font box's width (the toolkit's toolbar gives it the width its
// texts need).
constexpr int kFontBoxWidth = 100;
constexpr int kFontBoxHeight = 22;

// The frame's own message: show the whole screen again after a restore.
constexpr std::uint32_t kShowWhole = WM_USER + 0x10;

constexpr const char* kScrollPrefix = "Scroll ";
constexpr const char* kMarkPrefix = "Mark ";

// The Edit popup, as the system menu and the context menu show it.
struct edit_item {
    std::uint32_t id;
    const char* text;
};
constexpr edit_item kEditItems[] = {
    {ID_MTERM_MARK, "Mar&k"},
    {ID_MTERM_COPY, "Copy\tEnter"},
    {ID_MTERM_PASTE, "&Paste"},
    {ID_MTERM_SCROLL, "Scro&ll"},
    {0, nullptr},
    {ID_MTERM_FONTSIZE, "&Font"},
    {ID_MTERM_TOOLBAR, "&Toolbar"},
};

// The toolbar: the font box's place, a gap, then the buttons; each tells
// what it does when the pointer rests on it.
std::vector<ToolButton> toolbar_buttons() {
    std::vector<ToolButton> b(5);
    b[0] = ToolButton{ToolButton::kSeparator, 0, "", kFontBoxWidth, true, false, "Font"};
    b[1].kind = ToolButton::kSeparator;
    b[1].width = 8;
    b[2] = ToolButton{ToolButton::kCheck, ID_MTERM_MARK, "Mark", 0, true, false, "Mark"};
    b[3] = ToolButton{ToolButton::kPush, ID_MTERM_COPY, "Copy", 0, true, false, "Copy"};
    b[4] = ToolButton{ToolButton::kPush, ID_MTERM_PASTE, "Paste", 0, true, false, "Paste"};
    return b;
}

// The menu bar: the Edit popup.
MenuView menu_bar_view() {
    MenuView::Item edit;
    edit.is_popup = true;
    edit.text = "&Edit";
    for (const edit_item& i : kEditItems) {
        MenuView::Item item;
        if (i.text == nullptr) {
            item.separator = true;
        } else {
            item.id = i.id;
            item.text = i.text;
        }
        edit.popup.push_back(item);
    }
    MenuView view;
    view.items.push_back(edit);
    return view;
}

}  // namespace

terminal_frame::terminal_frame(ui::Ui& ui, ui::Menus& menus, terminal_host host)
    : ui_(ui), menus_(menus), host_(std::move(host)) {}

terminal_frame::~terminal_frame() {
    if (alive()) ui_.set_window_proc(hwnd_, {});
    view_.reset();
    if (alive()) ui_.destroy_window(hwnd_);
    if (context_ != kNoMenu) menus_.destroy(context_);
}

Hmenu terminal_frame::make_edit_popup() {
    const Hmenu popup = menus_.create_popup();
    for (const edit_item& i : kEditItems) {
        if (i.text == nullptr)
            menus_.append(popup, MF_SEPARATOR, 0, "");
        else
            menus_.append(popup, MF_STRING, i.id, i.text);
    }
    return popup;
}

bool terminal_frame::create(const std::string& title, const terminal_geometry& g, bool toolbar,
                            const terminal_frame_style& style) {
    title_ = title;
    CreateParams p;
    p.style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
    if (style.resize) p.style |= WS_THICKFRAME | WS_MAXIMIZEBOX;
    if (style.iconify) p.style |= WS_MINIMIZEBOX;
    p.class_style = style.no_close ? CS_NOCLOSE : 0;
    p.text = title;
    p.rect = Rect{g.left, g.top, g.left + 1, g.top + 1};
    p.proc = [this](Hwnd h, std::uint32_t m, WParam w, LParam l) { return proc(h, m, w, l); };
    hwnd_ = ui_.create_window(p);
    if (hwnd_ == kNoWindow) return false;

    // The system menu loses what the style does not allow and gains the
    // Edit popup.
    const Hmenu sys = menus_.system_menu(hwnd_);
    const std::uint32_t s = ui_.get_style(hwnd_);
    if ((s & WS_MAXIMIZEBOX) == 0) menus_.remove(sys, SC_MAXIMIZE, MF_BYCOMMAND);
    if ((s & WS_MINIMIZEBOX) == 0) menus_.remove(sys, SC_MINIMIZE, MF_BYCOMMAND);
    if ((s & WS_THICKFRAME) == 0) menus_.remove(sys, SC_SIZE, MF_BYCOMMAND);
    if ((s & (WS_MAXIMIZEBOX | WS_MINIMIZEBOX)) == 0) menus_.remove(sys, SC_RESTORE, MF_BYCOMMAND);
    if (style.no_close) menus_.remove(sys, SC_CLOSE, MF_BYCOMMAND);
    menus_.append(sys, MF_POPUP, 0, "&Edit", make_edit_popup());
    context_ = make_edit_popup();

    if (!make_controls()) return false;
    view_ = std::make_unique<terminal_window>(ui_, host_);
    view_->set_frame(this);
    if (!view_->create(title, g, hwnd_, Point{0, kMenuHeight})) return false;
    ready_ = true;
    // The box shows the font in use.
    const terminal_font_list& list = shared_terminal_fonts(ui_.backend());
    for (int k = 0; k < fonts_->count(); ++k) {
        const std::uintptr_t at = fonts_->item_data(k);
        if (at < list.entries.size() && list.entries[at].spec == view_->font()) fonts_->set_current(k);
    }
    if (toolbar) show_toolbar(true);
    // A new frame shows the whole screen.
    resize_client(largest_client());
    layout();
    refresh_title();
    update_toolbar();
    ui_.show_window(hwnd_, SW_SHOW);
    ui_.set_focus(view_->hwnd());
    return true;
}

bool terminal_frame::make_controls() {
    PeerFactory& peers = peer_factory_of(ui_);
    menu_bar_ = peers.menu_bar(ui_, hwnd_, 0, Rect{0, 0, 1, kMenuHeight});
    if (!menu_bar_ || !menu_bar_->set_menu(menu_bar_view())) return false;

    // The toolbar starts hidden; the font box sits in its first place.
    toolbar_ = peers.tool_bar(ui_, hwnd_, kToolbarId, Rect{0, kMenuHeight, 1, kMenuHeight + kToolbarHeight});
    if (!toolbar_) return false;
    ui_.show_window(toolbar_->hwnd(), SW_HIDE);
    const std::vector<ToolButton> buttons = toolbar_buttons();
    if (!toolbar_->set_buttons(buttons)) return false;
    fonts_ = peers.combo_box(ui_, hwnd_, ID_MTERM_FONTSIZE, Rect{0, 0, kFontBoxWidth, kFontBoxHeight},
                             WS_VISIBLE | CBS_DROPDOWNLIST);
    if (!fonts_ || !toolbar_->hold(0, *fonts_)) return false;
    // The terminal fonts in the box's order: by cell, bitmap before
    // scalable.
    const terminal_font_list& list = shared_terminal_fonts(ui_.backend());
    std::vector<std::size_t> order(list.entries.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&list](std::size_t a, std::size_t b) {
        return compare_terminal_fonts(list.entries[a], list.entries[b]) < 0;
    });
    std::vector<ItemList::Item> items;
    for (std::size_t k : order) items.push_back({terminal_font_label(list.entries[k]), k});
    fonts_->assign(std::move(items));

    // The tips of the buttons and the font box (placed with the layout).
    tips_ = peers.tool_tip(ui_, hwnd_);
    if (!tips_) return false;

    // The view's own bars: scrolling with them leaves the keyboard on the
    // terminal, so the next key returns to the cursor and is typed.
    vbar_ = peers.scroll_bar(ui_, hwnd_, kVerticalBarId, Rect{}, SBS_VERT | SBS_NOFOCUS);
    hbar_ = peers.scroll_bar(ui_, hwnd_, kHorizontalBarId, Rect{}, SBS_HORZ | SBS_NOFOCUS);
    return vbar_ && hbar_;
}

void terminal_frame::place_tips() {
    // Each tip over its item where the toolbar laid it out.
    const std::vector<ToolButton> buttons = toolbar_buttons();
    tips_->remove_tool(toolbar_->hwnd());
    for (std::size_t k = 0; k < buttons.size(); ++k)
        if (!buttons[k].tip.empty()) tips_->add_tool(toolbar_->hwnd(), toolbar_->item_rect(k), buttons[k].tip);
}

bool terminal_frame::toolbar_visible() const {
    return toolbar_ && toolbar_->alive() && (ui_.get_style(toolbar_->hwnd()) & WS_VISIBLE) != 0;
}

bool terminal_frame::bar_visible(const ScrollBarPeer& bar) const {
    return bar.alive() && (ui_.get_style(bar.hwnd()) & WS_VISIBLE) != 0;
}

// ---- layout and title -----------------------------------------------------------

int terminal_frame::top_height() const { return kMenuHeight + (toolbar_visible() ? kToolbarHeight : 0); }

Size terminal_frame::largest_client() const {
    const Size screen = view_->screen_size();
    const Size content = view_->content_size();
    const Rect last = toolbar_->item_rect(toolbar_buttons().size() - 1);
    int width = std::max(screen.cx, last.right + 4);
    int height = top_height() + screen.cy;
    // The view then shows the whole screen: history above it and columns
    // used past its width are reached with the bars.
    const bool vertical = content.cy > screen.cy;
    const bool horizontal = content.cx > width;
    if (vertical) width += kBarThickness;
    if (horizontal) height += kBarThickness;
    return Size{width, height};
}

void terminal_frame::note_largest() {
    largest_ = largest_client();
    ui_.set_max_track_size(hwnd_, largest_);
}

void terminal_frame::show_cells(int rows, int columns) {
    if (!ready_ || !alive()) return;
    const FontMetrics cell = view_->cell();
    const Size content = view_->content_size();
    int width = std::max(0, columns) * cell.char_width, height = std::max(0, rows) * cell.height;
    const bool vertical = content.cy > height, horizontal = content.cx > width;
    if (vertical) width += kBarThickness;
    if (horizontal) height += kBarThickness;
    const Size most = largest_client();
    resize_client(Size{std::min(width, most.cx), std::min(top_height() + height, most.cy)});
}

void terminal_frame::resize_client(Size size) {
    const Rect at = ui_.get_window_rect_in_parent(hwnd_);
    ui_.move_window(hwnd_, Rect{at.left, at.top, at.left + size.cx, at.top + size.cy});
}

void terminal_frame::layout() {
    if (laying_out_ || !ready_ || !alive() || !view_ || !view_->alive()) return;
    laying_out_ = true;
    const Rect client = ui_.get_client_rect(hwnd_);
    // The menu bar and the toolbar always span the frame's width.
    ui_.move_window(menu_bar_->hwnd(), Rect{0, 0, client.right, kMenuHeight});
    ui_.move_window(toolbar_->hwnd(), Rect{0, kMenuHeight, client.right, kMenuHeight + kToolbarHeight});
    place_tips();
    // Below the bars, within a frame that may be smaller than them.
    const int top = std::min(top_height(), client.height());
    const int room_w = client.width(), room_h = client.height() - top;
    // A bar where the content does not fit; a bar takes room from the
    // other direction, so a horizontal bar may bring the vertical one.
    constexpr int bar = kBarThickness;
    const Size content = view_->content_size();
    bool vertical = content.cy > room_h;
    const bool horizontal = content.cx > room_w - (vertical ? bar : 0);
    if (horizontal && !vertical) vertical = content.cy > room_h - bar;
    const int area_w = std::max(0, room_w - (vertical ? bar : 0));
    const int area_h = std::max(0, room_h - (horizontal ? bar : 0));
    // The view shows whole cells; what is left of the area the frame
    // paints.
    const FontMetrics cell = view_->cell();
    const int view_w = std::min(content.cx, area_w / std::max(1, cell.char_width) * cell.char_width);
    const int view_h = std::min(content.cy, area_h / std::max(1, cell.height) * cell.height);
    ui_.move_window(view_->hwnd(), Rect{0, top, view_w, top + view_h});
    if (vertical) ui_.move_window(vbar_->hwnd(), Rect{area_w, top, room_w, top + area_h});
    if (horizontal) ui_.move_window(hbar_->hwnd(), Rect{0, top + area_h, area_w, top + room_h});
    if (vertical != bar_visible(*vbar_)) ui_.show_window(vbar_->hwnd(), vertical ? SW_SHOWNA : SW_HIDE);
    if (horizontal != bar_visible(*hbar_)) ui_.show_window(hbar_->hwnd(), horizontal ? SW_SHOWNA : SW_HIDE);
    note_largest();
    // Whether the frame, neither maximised nor minimised, shows all there
    // is to see (what a restore brings back).
    if (placement_ == SIZE_RESTORED && !whole_pending_ && !ui_.is_zoomed(hwnd_) && !ui_.is_iconic(hwnd_))
        whole_ = client.width() == largest_.cx && client.height() == largest_.cy;
    // Everything is drawn again at its new place, the new area included.
    ui_.invalidate_rect(hwnd_, nullptr, false);
    for (Hwnd child : ui_.children(hwnd_)) ui_.invalidate_rect(child, nullptr, false);
    laying_out_ = false;
    update_bars();
}

void terminal_frame::update_bars() {
    if (!ready_ || !view_ || !view_->alive()) return;
    // Lines (columns) 0 to the last, a page of what the view shows.
    const auto follow = [](ScrollBarPeer& bar, int total, int page, int position) {
        bar.set_range(0, std::max(0, total - 1));
        bar.set_page(page);
        bar.set_pos(position);
    };
    follow(*vbar_, view_->content_rows(), view_->visible_rows(), view_->view_top());
    follow(*hbar_, view_->content_columns(), view_->visible_columns(), view_->view_left());
}

void terminal_frame::view_resized() {
    if (!ready_) return;
    // A new font: the frame shows the whole screen in it.  The limit on
    // the frame's size is raised first, or a larger font's frame would be
    // held at the old cells' size.
    note_largest();
    resize_client(largest_);
    layout();
}

void terminal_frame::view_scrolled() {
    if (laying_out_ || !ready_ || !alive() || iconic_) return;
    const Size largest = largest_client();
    if (largest != largest_) {
        // What there is to see grew or shrank (history came, a wide line
        // was written, the screen was cleared): a frame that showed all
        // of it keeps doing so, any other is laid out again.
        const Rect client = ui_.get_client_rect(hwnd_);
        const bool was_largest = client.width() == largest_.cx && client.height() == largest_.cy;
        largest_ = largest;
        ui_.set_max_track_size(hwnd_, largest_);
        if (was_largest) resize_client(largest);
        layout();
        return;
    }
    update_bars();
}

void terminal_frame::set_title(const std::string& text) {
    title_ = text;
    refresh_title();
}

void terminal_frame::set_icon_title(const std::string& text) {
    icon_title_ = text;
    refresh_title();
}

void terminal_frame::refresh_title() {
    if (!alive()) return;
    if (iconic_) {
        ui_.set_window_text(hwnd_, icon_title_.empty() ? title_ : icon_title_);
        return;
    }
    std::string text = mode_ == kScroll ? kScrollPrefix : (mode_ == kMark ? kMarkPrefix : "");
    text += title_;
    ui_.set_window_text(hwnd_, text);
}

void terminal_frame::paint() {
    const Rect dirty = ui_.begin_paint(hwnd_);
    Canvas* c = ui_.canvas(hwnd_);
    if (c != nullptr && !dirty.empty()) {
        // Only what no child covers: right of and below the view up to
        // the bars, and the corner between the bars.
        const Rect all = ui_.get_client_rect(hwnd_);
        const Rect v = view_ ? ui_.get_window_rect_in_parent(view_->hwnd()) : Rect{};
        const int right = bar_visible(*vbar_) ? ui_.get_window_rect_in_parent(vbar_->hwnd()).left : all.right;
        const int bottom = bar_visible(*hbar_) ? ui_.get_window_rect_in_parent(hbar_->hwnd()).top : all.bottom;
        const Rect gaps[] = {
            Rect{v.right, v.top, right, v.bottom},
            Rect{0, v.bottom, right, bottom},
            Rect{right, bottom, all.right, all.bottom},
        };
        for (const Rect& r : gaps)
            if (!r.empty()) c->fill_rect(r, look::kFace);
    }
    ui_.end_paint(hwnd_);
}

// ---- commands --------------------------------------------------------------------

bool terminal_frame::command_enabled(std::uint32_t id, bool* checked) const {
    bool check = false, enabled = false;
    if (checked != nullptr) *checked = false;
    if (!view_ || !view_->alive()) return false;
    switch (id) {
    case ID_MTERM_MARK:
        enabled = mode_ == kNormal || mode_ == kMark;
        check = mode_ == kMark;
        break;
    case ID_MTERM_COPY: enabled = view_->has_selection(); break;
    case ID_MTERM_PASTE:
        enabled = mode_ == kNormal && view_->principal() && !ui_.backend().clipboard_text().empty();
        break;
    case ID_MTERM_SCROLL:
        enabled = mode_ == kScroll || (mode_ == kNormal && view_->has_scroll_bar());
        check = mode_ == kScroll;
        break;
    case ID_MTERM_TOOLBAR:
        enabled = toolbar_ && toolbar_->alive();
        check = toolbar_visible();
        break;
    case ID_MTERM_FONTSIZE: enabled = true; break;
    default: break;
    }
    if (checked != nullptr) *checked = check;
    return enabled;
}

void terminal_frame::command(std::uint32_t id) {
    if (!alive() || !view_) return;
    if (id == ID_MTERM_PASTE && (!view_->principal() || view_->paste_pending())) {
        // Only the principal window takes pastes, one at a time.
        view_->beep();
        return;
    }
    if (!command_enabled(id)) return;
    switch (id) {
    case ID_MTERM_MARK:
        if (mode_ == kMark) {
            leave_mode();
        } else {
            mode_ = kMark;
            refresh_title();
            view_->begin_mark();
        }
        break;
    case ID_MTERM_COPY:
        view_->copy();
        leave_mode();
        break;
    case ID_MTERM_PASTE: view_->paste(); break;
    case ID_MTERM_SCROLL:
        if (mode_ == kScroll) {
            leave_mode();
        } else {
            mode_ = kScroll;
            refresh_title();
        }
        break;
    case ID_MTERM_TOOLBAR: show_toolbar(!toolbar_visible()); break;
    case ID_MTERM_FONTSIZE:
        if (!toolbar_visible()) {
            show_toolbar(true);
            toolbar_for_font_ = true;
        }
        // The box takes the keyboard and drops its list down.
        fonts_->take_focus();
        if (!fonts_->dropped()) fonts_->user_drop(true);
        break;
    default: break;
    }
    update_toolbar();
}

void terminal_frame::leave_mode() {
    if (mode_ == kMark && view_) view_->end_mark();
    mode_ = kNormal;
    refresh_title();
    update_toolbar();
}

void terminal_frame::context_menu(Point screen) {
    menus_.track_popup(context_, TPM_RIGHTBUTTON, screen, hwnd_);
}

void terminal_frame::update_popup(Hmenu popup) {
    const int n = menus_.count(popup);
    for (int k = 0; k < n; ++k) {
        const MenuItem* i = menus_.item(popup, static_cast<std::uint32_t>(k), MF_BYPOSITION);
        if (i == nullptr || i->id == 0) continue;
        bool checked = false;
        const bool enabled = command_enabled(i->id, &checked);
        menus_.enable(popup, static_cast<std::uint32_t>(k),
                      MF_BYPOSITION | (enabled ? MF_ENABLED : MF_GRAYED));
        // The font command never shows a check mark.
        if (i->id != ID_MTERM_FONTSIZE)
            menus_.check(popup, static_cast<std::uint32_t>(k),
                         MF_BYPOSITION | (checked ? MF_CHECKED : MF_UNCHECKED));
    }
}

void terminal_frame::update_menu_bar() {
    for (const edit_item& i : kEditItems) {
        if (i.text == nullptr) continue;
        bool checked = false;
        const bool enabled = command_enabled(i.id, &checked);
        // The font command never shows a check mark.
        menu_bar_->set_item_state(i.id, enabled, checked && i.id != ID_MTERM_FONTSIZE);
    }
}

void terminal_frame::update_toolbar() {
    if (!alive() || !view_) return;
    for (std::uint32_t id : {ID_MTERM_MARK, ID_MTERM_COPY, ID_MTERM_PASTE}) {
        bool checked = false;
        const bool enabled = command_enabled(id, &checked);
        toolbar_->set_state(id, enabled, checked);
    }
}

void terminal_frame::idle_update() {
    update_toolbar();
    // The toolkit lays a toolbar out when it shows: the tips follow.
    if (toolbar_visible()) place_tips();
    if (toolbar_for_font_ && fonts_ && fonts_->alive() && !fonts_->dropped() && ui_.get_focus() != fonts_->hwnd())
        after_font_choice();
}

void terminal_frame::show_toolbar(bool visible) {
    if (visible == toolbar_visible()) return;
    ui_.show_window(toolbar_->hwnd(), visible ? SW_SHOW : SW_HIDE);
    // The view keeps its size: the frame grows or shrinks by the toolbar
    // (its largest size with it).
    const Rect client = ui_.get_client_rect(hwnd_);
    laying_out_ = true;
    note_largest();
    resize_client(Size{client.width(), client.height() + (visible ? kToolbarHeight : -kToolbarHeight)});
    laying_out_ = false;
    layout();
}

void terminal_frame::set_font(const terminal_font& font) {
    view_->set_font(font.spec);
    const terminal_font_list& list = shared_terminal_fonts(ui_.backend());
    for (int k = 0; k < fonts_->count(); ++k) {
        const std::uintptr_t at = fonts_->item_data(k);
        if (at < list.entries.size() && compare_terminal_fonts(list.entries[at], font) == 0) fonts_->set_current(k);
    }
}

void terminal_frame::font_chosen() {
    const terminal_font_list& list = shared_terminal_fonts(ui_.backend());
    const int k = fonts_->current();
    const std::uintptr_t at = k >= 0 ? fonts_->item_data(k) : list.entries.size();
    if (at < list.entries.size() && view_ && view_->alive()) view_->set_font(list.entries[at].spec);
    after_font_choice();
}

void terminal_frame::after_font_choice() {
    if (toolbar_for_font_) {
        toolbar_for_font_ = false;
        show_toolbar(false);
    }
    if (view_ && view_->alive() && ui_.get_focus() != view_->hwnd()) ui_.set_focus(view_->hwnd());
}

// ---- messages --------------------------------------------------------------------

ui::LResult terminal_frame::proc(ui::Hwnd hwnd, std::uint32_t message, ui::WParam w, ui::LParam l) {
    switch (message) {
    case WM_PAINT: paint(); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_SETFOCUS:
        if (view_ && view_->alive()) ui_.set_focus(view_->hwnd());
        return 0;
    case WM_ACTIVATE: {
        const LResult r = ui_.def_window_proc(hwnd, message, w, l);
        if (low_word(w) != WA_INACTIVE && !iconic_ && view_ && view_->alive()) ui_.set_focus(view_->hwnd());
        return r;
    }
    case WM_SIZE: {
        iconic_ = w == SIZE_MINIMIZED;
        const bool back = w == SIZE_RESTORED && placement_ != SIZE_RESTORED;
        placement_ = static_cast<std::uint32_t>(w);
        if (!laying_out_ && !iconic_ && ready_ && view_) {
            // Never larger than the whole screen with its bars; the new
            // size is laid out (the strip and toolbar follow its width,
            // the new area is painted, the bars come and go).
            // The size is read from the window: the message's 16-bit
            // halves cannot carry a size past 32767.
            const Size most = largest_client();
            const Rect now = ui_.get_client_rect(hwnd);
            const int width = now.width(), height = now.height();
            if (back && whole_ && (width != most.cx || height != most.cy)) {
                // Restored from maximised or minimised: a frame that
                // showed the whole screen shows it again, in the font and
                // with the history it has now (either may have changed
                // meanwhile, and the size it had then would cut rows).
                // Asked once the desktop's restore has been taken in: an
                // answer to it would not reach the desktop.
                whole_pending_ = true;
                ui_.post_message(hwnd, kShowWhole, 0, 0);
                layout();
            } else if (width > most.cx || height > most.cy) {
                resize_client(Size{std::min(width, most.cx), std::min(height, most.cy)});
            } else {
                layout();
            }
        }
        refresh_title();
        if (placement_listener_) placement_listener_(static_cast<std::uint32_t>(w));
        return 0;
    }
    case kShowWhole:
        if (whole_pending_ && placement_ == SIZE_RESTORED && !iconic_ && ready_ && view_) {
            whole_pending_ = false;
            resize_client(largest_client());
        }
        whole_pending_ = false;
        return 0;
    case WM_CLOSE:
        if (host_.close_request) host_.close_request();
        return 0;
    case WM_SYSCOMMAND: {
        const std::uint32_t id = static_cast<std::uint32_t>(w) & 0xFFF0;
        if (id >= ID_MTERM_MARK && id <= ID_MTERM_FONTSIZE) {
            ui_.send_message(hwnd, WM_COMMAND, id, 0);
            return 0;
        }
        if (id == SC_CLOSE) {
            ui_.send_message(hwnd, WM_CLOSE, 0, 0);
            return 0;
        }
        return ui_.def_window_proc(hwnd, message, w, l);
    }
    case WM_INITMENUPOPUP: {
        const Hmenu menu = static_cast<Hmenu>(w);
        if (menu == kNoMenu) {
            // The menu bar's Edit popup.
            update_menu_bar();
        } else if (high_word(static_cast<std::uint64_t>(l)) != 0) {
            // The system menu: its Edit popup is grayed while iconic.
            const int last = menus_.count(menu) - 1;
            if (last >= 0)
                menus_.enable(menu, static_cast<std::uint32_t>(last),
                              MF_BYPOSITION | (iconic_ ? MF_GRAYED : MF_ENABLED));
        } else {
            update_popup(menu);
        }
        return 0;
    }
    case WM_COMMAND: {
        const std::uint32_t id = low_word(w), code = high_word(w);
        if (l != 0 && id == ID_MTERM_FONTSIZE) {
            // The font box: a font chosen from its list or with the keys.
            if (code == CBN_SELCHANGE) font_chosen();
            return 0;
        }
        // A toolbar button's or a menu's command.
        command(id);
        return 0;
    }
    case WM_VSCROLL:
    case WM_HSCROLL: {
        // The bars' requests move the view; a drag's place is read whole
        // from the bar.
        if (!view_ || !view_->alive()) return 0;
        const bool vertical = message == WM_VSCROLL;
        const std::uint32_t code = low_word(w);
        int position = static_cast<int>(high_word(w));
        ScrollBarPeer& bar = vertical ? *vbar_ : *hbar_;
        if ((code == SB_THUMBTRACK || code == SB_THUMBPOSITION) && bar.pos() >= 0) position = bar.pos();
        view_->scroll_request(vertical, code, position);
        return 0;
    }
    default: return ui_.def_window_proc(hwnd, message, w, l);
    }
}

}  // namespace zvk
