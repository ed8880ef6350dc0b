// The menu strip: titles, painting and opening the popups.
#include "platform/ui/menu_strip.h"

#include "platform/ui/control_look.h"

namespace zvk::ui {

// The window's procedure captures `this`, so it is removed before the window is destroyed;
// otherwise messages sent during the destruction would reach a strip that is going away. The
// parent may have destroyed the window already, hence the is_window test.
MenuStrip::~MenuStrip() {
    if (hwnd_ != kNoWindow && ui_.is_window(hwnd_)) {
        ui_.set_window_proc(hwnd_, {});
        ui_.destroy_window(hwnd_);
    }
}

Hwnd MenuStrip::create(Hwnd parent, Rect rect, Hmenu menu, bool system) {
    menu_ = menu;
    system_ = system;
    CreateParams p;
    p.parent = parent;
    p.style = WS_CHILD | WS_VISIBLE;
    p.rect = rect;
    p.proc = [this](Hwnd h, std::uint32_t m, WParam w, LParam l) { return proc(h, m, w, l); };
    hwnd_ = ui_.create_window(p);
    return hwnd_;
}

// The system menu is looked up anew each time and not stored, since the menu table makes it on
// demand and drops it with its window.
Hmenu MenuStrip::menu() {
    if (!system_) return menu_;
    return menus_.system_menu(ui_.get_top_level(hwnd_));
}

// Measured afresh on each call, so painting, clicks and open() agree with the menu's current
// items. Items that are no popups are skipped: with seven plain system items first, an appended
// popup is title 0 at position 7. A missing menu has count -1 and gives no titles.
std::vector<MenuStrip::Title> MenuStrip::titles() {
    std::vector<Title> out;
    const Hmenu m = menu();
    const int n = menus_.count(m);
    Canvas* c = ui_.canvas(hwnd_);
    int x = 4;
    for (int k = 0; k < n; ++k) {
        const MenuItem* i = menus_.item(m, static_cast<std::uint32_t>(k), MF_BYPOSITION);
        if (i == nullptr || (i->flags & MF_POPUP) == 0) continue;
        const std::string text = look::plain_text(i->text);
        // Without a canvas the width is estimated from the fixed character width. The 16 is 8
        // pixels on each side of the text: a 40-pixel text in the first title spans 4 to 60, and
        // the next starts at 60.
        const int width =
            (c != nullptr ? c->text_width(text, look::font())
                          : static_cast<int>(text.size()) * fixed_metrics(look::font()).char_width) +
            16;
        out.push_back(Title{text, k, Rect{x, 1, x + width, kHeight - 2}});
        x += width;
    }
    return out;
}

std::uint32_t MenuStrip::open(int index) {
    const std::vector<Title> t = titles();
    if (index < 0 || index >= static_cast<int>(t.size())) return 0;
    const Hwnd top = ui_.get_top_level(hwnd_);
    const Point at = ui_.client_to_screen(hwnd_, Point{t[std::size_t(index)].rect.left, kHeight - 1});
    open_ = index;
    ui_.invalidate_rect(hwnd_, nullptr, false);
    // The highlight is painted now, because the tracking calls below return only when the popup is
    // finished.
    ui_.update_window(hwnd_);
    std::uint32_t id = 0;
    if (system_) {
        id = menus_.track_system_popup(top, t[std::size_t(index)].position, at);
    } else {
        const MenuItem* i =
            menus_.item(menu(), static_cast<std::uint32_t>(t[std::size_t(index)].position), MF_BYPOSITION);
        if (i != nullptr) id = menus_.track_popup(i->popup, TPM_LEFTALIGN, at, top);
    }
    open_ = -1;
    // Handlers run while the popup is open and may have destroyed the window.
    if (ui_.is_window(hwnd_)) ui_.invalidate_rect(hwnd_, nullptr, false);
    return id;
}

void MenuStrip::paint() {
    const Rect dirty = ui_.begin_paint(hwnd_);
    Canvas* c = ui_.canvas(hwnd_);
    if (c != nullptr && !dirty.empty()) {
        const Rect all = ui_.get_client_rect(hwnd_);
        c->fill_rect(all, look::kFace);
        c->line(Point{0, all.bottom - 1}, Point{all.right - 1, all.bottom - 1}, look::kShadow);
        const FontMetrics fm = ui_.backend().font_metrics(look::font());
        const std::vector<Title> t = titles();
        for (std::size_t k = 0; k < t.size(); ++k) {
            const bool open = static_cast<int>(k) == open_;
            if (open) c->fill_rect(t[k].rect, look::kHot);
            const int y = t[k].rect.top + (t[k].rect.height() - fm.height) / 2;
            c->text(Point{t[k].rect.left + 8, y}, t[k].text, look::font(), look::kText,
                    open ? look::kHot : look::kFace, false);
        }
    }
    ui_.end_paint(hwnd_);
}

LResult MenuStrip::proc(Hwnd hwnd, std::uint32_t message, WParam w, LParam l) {
    switch (message) {
    case WM_PAINT: paint(); return 0;
    // Reports the background as erased; paint() fills the whole client area itself.
    case WM_ERASEBKGND: return 1;
    case WM_LBUTTONDOWN: {
        const Point at{low_word_signed(l), high_word_signed(l)};
        const std::vector<Title> t = titles();
        for (std::size_t k = 0; k < t.size(); ++k)
            if (t[k].rect.contains(at)) open(static_cast<int>(k));
        return 0;
    }
    default: return ui_.def_window_proc(hwnd, message, w, l);
    }
}

}  // namespace zvk::ui
