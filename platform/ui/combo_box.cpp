// The drop-down list combo box: items, selection, the list and keys.
#include "platform/ui/combo_box.h"

#include <algorithm>

#include "platform/ui/control_look.h"

namespace zvk::ui {

// Keeps a list of items with at most one selected, and draws it as a field with a drop button
// whose list opens as a popup menu. Window messages arrive in proc, which sends clicks and keys to
// drop_down or choose. Both report to the parent through notify, which sends WM_COMMAND and
// returns once the parent has handled it. The parent can therefore run code, even destroy the
// window, in the middle of a method, so the window is checked again before it is used further.
ComboBox::~ComboBox() {
    if (hwnd_ != kNoWindow && ui_.is_window(hwnd_)) {
        // The window's procedure captures this object, so it is replaced before the destruction,
        // whose messages would otherwise come back into a half-destroyed box.
        ui_.set_window_proc(hwnd_, {});
        ui_.destroy_window(hwnd_);
    }
}

Hwnd ComboBox::create(Hwnd parent, std::uint32_t id, Rect rect, Compare compare) {
    id_ = id;
    compare_ = std::move(compare);
    CreateParams p;
    p.parent = parent;
    p.style = WS_CHILD | WS_VISIBLE;
    p.id = id;
    p.rect = rect;
    p.proc = [this](Hwnd h, std::uint32_t m, WParam w, LParam l) { return proc(h, m, w, l); };
    hwnd_ = ui_.create_window(p);
    return hwnd_;
}

void ComboBox::clear() {
    items_.clear();
    selection_ = -1;
    if (ui_.is_window(hwnd_)) ui_.invalidate_rect(hwnd_, nullptr, false);
}

int ComboBox::add(Item item) {
    std::size_t at = items_.size();
    if (compare_) {
        // After the items that sort before it or equal to it.
        at = static_cast<std::size_t>(
            std::upper_bound(items_.begin(), items_.end(), item,
                             [&](const Item& a, const Item& b) { return compare_(a, b) < 0; }) -
            items_.begin());
    }
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
    // An insertion at or before the selected item pushes it up one place: with 2 selected, adding
    // at 1 or 2 makes it 3. No selection (-1) is below every position and stays.
    if (selection_ >= static_cast<int>(at)) ++selection_;
    return static_cast<int>(at);
}

const ComboBox::Item* ComboBox::item(int index) const {
    // The pointer is into the vector, so a later add or clear can invalidate it.
    return index >= 0 && index < count() ? &items_[static_cast<std::size_t>(index)] : nullptr;
}

void ComboBox::select(int index) {
    const int next = index >= 0 && index < count() ? index : -1;
    if (next == selection_) return;
    selection_ = next;
    if (ui_.is_window(hwnd_)) ui_.invalidate_rect(hwnd_, nullptr, false);
}

int ComboBox::find_equal(const Item& probe) const {
    for (int k = 0; k < count(); ++k) {
        const Item& i = items_[static_cast<std::size_t>(k)];
        // A comparison, when given, decides alone, so items with different texts may match; data
        // is not looked at here.
        if (compare_ ? compare_(i, probe) == 0 : i.text == probe.text) return k;
    }
    return -1;
}

void ComboBox::notify(std::uint32_t code) {
    const Hwnd parent = ui_.get_parent(hwnd_);
    if (parent == kNoWindow) return;
    // The identifier must fit the low 16 bits: id 5 with CBN_SELENDOK (9) gives 0x90005.
    ui_.send_message(parent, WM_COMMAND, id_ | (static_cast<WParam>(code) << 16), static_cast<LParam>(hwnd_));
}

void ComboBox::choose(int index) {
    select(index);
    notify(CBN_SELCHANGE);
    if (ui_.is_window(hwnd_)) notify(CBN_SELENDOK);
}

bool ComboBox::drop_down() {
    if (dropped_ || !ui_.is_window(hwnd_)) return false;
    if (ui_.get_focus() != hwnd_) ui_.set_focus(hwnd_);
    // Sent before the menu is built, so items the parent changes in answer appear in the list.
    notify(CBN_DROPDOWN);
    const Hmenu list = menus_.create_popup();
    // Menu identifiers are the index plus one, because 0 from track_popup means nothing was
    // chosen: 3 comes back as item 2.
    for (int k = 0; k < count(); ++k)
        menus_.append(list, k == selection_ ? MF_CHECKED : MF_STRING, static_cast<std::uint32_t>(k + 1),
                      items_[static_cast<std::size_t>(k)].text);
    const Rect r = ui_.get_client_rect(hwnd_);
    const Point at = ui_.client_to_screen(hwnd_, Point{0, r.bottom});
    dropped_ = true;
    const std::uint32_t chosen = menus_.track_popup(list, TPM_RETURNCMD, at, hwnd_);
    dropped_ = false;
    menus_.destroy(list);
    if (!ui_.is_window(hwnd_)) return false;
    if (chosen == 0) {
        notify(CBN_SELENDCANCEL);
        return false;
    }
    // Picking the item already selected still notifies the parent, unlike the keys, which do so
    // only on a move.
    choose(static_cast<int>(chosen) - 1);
    return true;
}

void ComboBox::paint() {
    const Rect dirty = ui_.begin_paint(hwnd_);
    Canvas* c = ui_.canvas(hwnd_);
    if (c != nullptr && !dirty.empty()) {
        const Rect all = ui_.get_client_rect(hwnd_);
        const bool focused = ui_.get_focus() == hwnd_;
        // The button is as wide as the box is high: at 100 by 22 it spans x 78 to 99 and the field
        // ends at 78.
        const int button = all.height();
        const Rect field{all.left + 1, all.top + 1, all.right - button, all.bottom - 1};
        c->fill_rect(all, look::kWindow);
        look::edge(*c, all, false);
        if (focused)
            c->fill_rect(Rect{field.left + 1, field.top + 1, field.right - 1, field.bottom - 1},
                         look::kSelection);
        if (const Item* i = item(selection_)) {
            const FontMetrics fm = ui_.backend().font_metrics(look::font());
            c->text(Point{field.left + 4, field.top + (field.height() - fm.height) / 2}, i->text,
                    look::font(), focused ? look::kSelectionText : look::kText, look::kWindow, false);
        }
        // The button with its arrow.
        const Rect b{all.right - button, all.top + 1, all.right - 1, all.bottom - 1};
        c->fill_rect(b, look::kFace);
        look::edge(*c, b, !dropped_);
        const int cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2 - 1;
        // Each row starts one pixel further in and ends one sooner, so the spans shrink 7, 5, 3, 1
        // to a point.
        for (int k = 0; k < 4; ++k)
            c->line(Point{cx - 3 + k, cy + k}, Point{cx + 4 - k, cy + k}, look::kText);
    }
    ui_.end_paint(hwnd_);
}

LResult ComboBox::proc(Hwnd hwnd, std::uint32_t message, WParam w, LParam l) {
    switch (message) {
    case WM_PAINT: paint(); return 0;
    // Claims the erasing as done, since paint fills the whole client area itself.
    case WM_ERASEBKGND: return 1;
    case WM_LBUTTONDOWN: drop_down(); return 0;
    case WM_SETFOCUS:
        ui_.invalidate_rect(hwnd, nullptr, false);
        notify(CBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        ui_.invalidate_rect(hwnd, nullptr, false);
        notify(CBN_KILLFOCUS);
        return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
        const auto vk = static_cast<std::uint32_t>(w);
        const bool alt = (l & kKeyContext) != 0;
        // Tested before the plain arrows, so that Alt with Up or Down opens the list instead of
        // moving the selection.
        if (vk == VK_F1 + 3 || (alt && (vk == VK_DOWN || vk == VK_UP)) || vk == VK_RETURN || vk == VK_SPACE) {
            drop_down();
        } else if (vk == VK_UP || vk == VK_LEFT) {
            if (selection_ > 0) choose(selection_ - 1);
        } else if (vk == VK_DOWN || vk == VK_RIGHT) {
            // With nothing selected, -1 + 1 picks the first item; at the last item nothing
            // happens, as there is no wrapping.
            if (selection_ + 1 < count()) choose(selection_ + 1);
        } else if (vk == VK_HOME) {
            if (count() > 0 && selection_ != 0) choose(0);
        } else if (vk == VK_END) {
            if (count() > 0 && selection_ != count() - 1) choose(count() - 1);
        } else if (vk == VK_ESCAPE) {
            notify(CBN_SELENDCANCEL);
        } else if (message == WM_SYSKEYDOWN) {
            return ui_.def_window_proc(hwnd, message, w, l);
        }
        return 0;
    }
    default: return ui_.def_window_proc(hwnd, message, w, l);
    }
}

}  // namespace zvk::ui
