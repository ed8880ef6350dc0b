// Dialog windows on a window layer and their controls.
#include "platform/ui/dialog_window.h"

#include <algorithm>

#include "platform/host_codepage.h"
#include "platform/ui/control_look.h"
#include "platform/ui/menu_view.h"
#include "platform/ui/messages.h"

namespace zvk::ui {

namespace {

ui::Rect pixels(const ui::Rect& dlu) {
    return {dlu.left * kDialogUnit, dlu.top * kDialogUnit, (dlu.left + dlu.right) * kDialogUnit,
            (dlu.top + dlu.bottom) * kDialogUnit};
}

bool is_button(const DialogItem& it) {
    return it.kind == DialogItem::check || it.kind == DialogItem::radio || it.kind == DialogItem::button;
}
bool is_edit(const DialogItem& it) {
    return it.kind == DialogItem::edit || it.kind == DialogItem::multiline || it.kind == DialogItem::password;
}

// What an edit box shows of its text: a password box a star a character.
std::string shown_text(const DialogItem& it, std::size_t upto = std::string::npos) {
    const std::string t = it.text.substr(0, std::min(upto, it.text.size()));
    if (it.kind != DialogItem::password) return t;
    std::size_t n = 0;
    for (char c : t) n += (std::uint8_t(c) & 0xC0) != 0x80;
    return std::string(n, '*');
}

// The start of the character before (or after) byte i of UTF-8 text; a
// line's end "\r\n" is one character.
std::size_t step_back(const std::string& t, std::size_t i) {
    if (i == 0) return 0;
    --i;
    while (i > 0 && (std::uint8_t(t[i]) & 0xC0) == 0x80) --i;
    if (i > 0 && t[i] == '\n' && t[i - 1] == '\r') --i;
    return i;
}
std::size_t step_on(const std::string& t, std::size_t i) {
    if (i >= t.size()) return t.size();
    if (t.compare(i, 2, "\r\n") == 0) return i + 2;
    ++i;
    while (i < t.size() && (std::uint8_t(t[i]) & 0xC0) == 0x80) ++i;
    return i;
}


}  // namespace

std::string first_characters(const std::string& text, std::size_t limit) {
    std::size_t count = 0, i = 0;
    while (i < text.size()) {
        if ((std::uint8_t(text[i]) & 0xC0) != 0x80) {
            if (count == limit) break;
            ++count;
        }
        ++i;
    }
    return text.substr(0, i);
}

bool DialogWindow::create(ui::WindowLayer* layer, ui::CreateParams params) {
    if (hwnd_ || !layer) return false;
    layer_ = layer;
    params.proc = [this](ui::Hwnd h, std::uint32_t m, ui::WParam w, ui::LParam l) { return dialog_proc(h, m, w, l); };
    hwnd_ = layer_->create_window(params);
    if (!hwnd_) {
        layer_ = nullptr;
        return false;
    }
    for (const DialogItem& it : items_) {
        if (!it.id) continue;
        ui::CreateParams c;
        c.parent = hwnd_;
        c.style = ui::WS_CHILD | ui::WS_VISIBLE;
        c.id = it.id;
        c.rect = pixels(it.place);
        c.text = it.kind == DialogItem::combo ? std::string() : is_edit(it) ? shown_text(it) : it.text;
        c.proc = [this, id = it.id](ui::Hwnd h, std::uint32_t m, ui::WParam w, ui::LParam l) {
            return item_proc(id, h, m, w, l);
        };
        const ui::Hwnd made = layer_->create_window(c);
        if (made && !it.enabled) layer_->enable_window(made, false);
    }
    for (DialogItem& it : items_) it.caret = it.text.size();
    return true;
}

void DialogWindow::destroy() {
    const ui::Hwnd h = hwnd_;
    hwnd_ = 0;
    if (h && layer_ && layer_->is_window(h)) layer_->destroy_window(h);
    layer_ = nullptr;
}

DialogItem* DialogWindow::item(std::uint32_t id) {
    for (DialogItem& it : items_)
        if (it.id == id) return &it;
    return nullptr;
}

void DialogWindow::show_item(const DialogItem& it) {
    if (!hwnd_ || !it.id) return;
    const ui::Hwnd h = layer_->get_dlg_item(hwnd_, it.id);
    if (!h) return;
    showing_ = true;
    const bool listed = it.kind == DialogItem::combo && it.selection >= 0 && size_t(it.selection) < it.entries.size();
    layer_->set_window_text(h, it.kind == DialogItem::combo ? (listed ? it.entries[size_t(it.selection)] : "")
                               : is_edit(it)                  ? shown_text(it)
                                                              : it.text);
    showing_ = false;
    // The dialog's own filling puts an edit box's caret at the end.
    if (DialogItem* mine = item(it.id); mine && is_edit(*mine)) mine->caret = mine->text.size();
    layer_->enable_window(h, it.enabled);
    layer_->invalidate_rect(h, nullptr, false);
}

void DialogWindow::enable(std::uint32_t id, bool on) {
    DialogItem* it = item(id);
    if (!it) return;
    it->enabled = on;
    if (const ui::Hwnd h = hwnd_ ? layer_->get_dlg_item(hwnd_, id) : 0) {
        layer_->enable_window(h, on);
        layer_->invalidate_rect(h, nullptr, false);
    }
}

void DialogWindow::check_radio(std::uint32_t id) {
    // The group: the run of radio buttons around `id` in the item list.
    size_t at = 0;
    while (at < items_.size() && items_[at].id != id) ++at;
    if (at == items_.size() || items_[at].kind != DialogItem::radio) return;
    size_t first = at, last = at;
    while (first > 0 && items_[first - 1].kind == DialogItem::radio) --first;
    while (last + 1 < items_.size() && items_[last + 1].kind == DialogItem::radio) ++last;
    for (size_t i = first; i <= last; ++i) {
        items_[i].checked = i == at;
        show_item(items_[i]);
    }
}

ui::LResult DialogWindow::dialog_proc(ui::Hwnd h, std::uint32_t msg, ui::WParam w, ui::LParam l) {
    if (on_message && on_message(msg, w, l)) return 0;
    if (msg == ui::WM_ERASEBKGND) return 1;
    if (msg != ui::WM_PAINT) return layer_->def_window_proc(h, msg, w, l);
    const ui::Rect part = layer_->begin_paint(h);
    if (ui::Canvas* cv = layer_->canvas(h)) {
        cv->fill_rect(part, ui::look::kFace);
        const ui::FontSpec font = ui::look::font();
        const int height = cv->metrics(font).height;
        for (const DialogItem& it : items_) {
            if (it.id) continue;
            const ui::Rect r = pixels(it.place);
            cv->text(ui::Point{r.left, r.top + (r.bottom - r.top - height) / 2}, ui::look::plain_text(it.text), font,
                     ui::look::kText, ui::look::kFace, false);
        }
    }
    layer_->end_paint(h);
    for (const DialogItem& it : items_)
        if (ui::Hwnd c = it.id ? layer_->get_dlg_item(h, it.id) : 0) layer_->invalidate_rect(c, nullptr, false);
    return 0;
}

ui::LResult DialogWindow::item_proc(std::uint32_t id, ui::Hwnd h, std::uint32_t msg, ui::WParam w, ui::LParam l) {
    DialogItem* it = item(id);
    if (!it) return layer_->def_window_proc(h, msg, w, l);
    switch (msg) {
    case ui::WM_PAINT: paint(*it, h); return 0;
    case ui::WM_ERASEBKGND: return 1;
    case ui::WM_LBUTTONDOWN: {
        if (it->kind == DialogItem::label || it->kind == DialogItem::icon || !it->enabled) return 0;
        const int x = int(std::int16_t(std::uint16_t(l & 0xFFFF)));
        if (it->kind == DialogItem::hscroll) {
            // The left half steps back, the right half on.
            layer_->send_message(hwnd_, ui::WM_HSCROLL,
                                 x < layer_->get_client_rect(h).right / 2 ? ui::SB_LINELEFT : ui::SB_LINERIGHT,
                                 ui::LParam(h));
            return 0;
        }
        layer_->set_focus(h);
        if (is_edit(*it)) {
            it->caret = caret_at(*it, h, x);
            layer_->invalidate_rect(h, nullptr, false);
        }
        if (is_button(*it)) press(*it);
        if (it->kind == DialogItem::combo) drop_list(*it, h);
        return 0;
    }
    case ui::WM_SETFOCUS:
    case ui::WM_KILLFOCUS:
        // An edit box's caret shows while it has the focus (placed as it
        // is painted) and goes at once with the focus.
        if (msg == ui::WM_KILLFOCUS && is_edit(*it)) layer_->set_caret(h, ui::Rect{}, false);
        layer_->invalidate_rect(h, nullptr, false);
        return 0;
    case ui::WM_KEYDOWN:
        if (key(*it, std::uint32_t(w))) return 0;
        break;
    case ui::WM_CHAR: character(*it, std::uint32_t(w)); return 0;
    case BM_GETCHECK: return it->checked ? 1 : 0;
    case CB_GETCURSEL: return it->selection;
    case CB_GETCOUNT: return ui::LResult(it->entries.size());
    case BM_CLICK:
        if (is_button(*it)) press(*it);
        return 0;
    case BM_SETCHECK:
        if (it->kind == DialogItem::check) {
            it->checked = w != 0;
            show_item(*it);
        } else if (it->kind == DialogItem::radio) {
            if (w)
                check_radio(id);
            else
                it->checked = false;
            show_item(*it);
        }
        return 0;
    case CB_SETCURSEL:
        if (it->kind == DialogItem::combo) choose(*it, int(w));
        return 0;
    case ui::WM_SETTEXT:
        if (!showing_ && is_edit(*it)) {
            // Typing: a disabled or read-only box takes none.
            if (!it->enabled || it->read_only) return 0;
            it->text = l ? reinterpret_cast<const char*>(l) : "";
            it->caret = it->text.size();
            const std::string shown = shown_text(*it);
            const ui::LResult r = layer_->def_window_proc(h, msg, w, ui::LParam(shown.c_str()));
            layer_->invalidate_rect(h, nullptr, false);
            changed(id);
            return r;
        }
        break;
    default: break;
    }
    return layer_->def_window_proc(h, msg, w, l);
}

bool DialogWindow::key(DialogItem& it, std::uint32_t vk) {
    if (vk == ui::VK_TAB) {
        next_item(it.id, layer_->get_key_state(ui::VK_SHIFT) < 0);
        return true;
    }
    if (!it.enabled) return false;
    if ((vk == ui::VK_SPACE && is_button(it)) || (vk == ui::VK_RETURN && it.kind == DialogItem::button)) {
        press(it);
        return true;
    }
    if (it.kind == DialogItem::combo && (vk == ui::VK_UP || vk == ui::VK_DOWN)) {
        choose(it, it.selection + (vk == ui::VK_UP ? -1 : 1));
        return true;
    }
    if (it.kind == DialogItem::combo && vk == ui::VK_F1 + 3) {  // F4
        drop_list(it, layer_->get_dlg_item(hwnd_, it.id));
        return true;
    }
    if (it.kind == DialogItem::hscroll && (vk == ui::VK_LEFT || vk == ui::VK_RIGHT)) {
        layer_->send_message(hwnd_, ui::WM_HSCROLL, vk == ui::VK_LEFT ? ui::SB_LINELEFT : ui::SB_LINERIGHT,
                             ui::LParam(layer_->get_dlg_item(hwnd_, it.id)));
        return true;
    }
    if (!is_edit(it)) return false;
    // The caret: a character back or on, or to its line's start or end.
    const std::string& t = it.text;
    std::size_t at = std::min(it.caret, t.size());
    switch (vk) {
    case ui::VK_LEFT: at = step_back(t, at); break;
    case ui::VK_RIGHT: at = step_on(t, at); break;
    case ui::VK_HOME: {
        const std::size_t nl = at == 0 ? std::string::npos : t.rfind('\n', at - 1);
        at = nl == std::string::npos ? 0 : nl + 1;
        break;
    }
    case ui::VK_END: {
        const std::size_t end = t.find('\n', at);
        at = end == std::string::npos ? t.size() : end > 0 && t[end - 1] == '\r' ? end - 1 : end;
        break;
    }
    case ui::VK_DELETE: {
        if (it.read_only || at >= t.size()) return true;
        std::string after = t;
        after.erase(at, step_on(t, at) - at);
        const std::uint32_t id = it.id;
        layer_->send_message(layer_->get_dlg_item(hwnd_, id), ui::WM_SETTEXT, 0, ui::LParam(after.c_str()));
        if (DialogItem* now = item(id)) now->caret = std::min(at, now->text.size());
        break;
    }
    default: return false;
    }
    if (vk != ui::VK_DELETE) it.caret = at;
    layer_->invalidate_rect(layer_->get_dlg_item(hwnd_, it.id), nullptr, false);
    return true;
}

// Typing into an edit box: characters at the caret, Backspace takes the
// one before it (a whole UTF-8 sequence), Enter starts a line in a
// multi-line box.
void DialogWindow::character(DialogItem& it, std::uint32_t ch) {
    if (!is_edit(it) || !it.enabled || it.read_only) return;
    std::string t = it.text;
    std::size_t at = std::min(it.caret, t.size());
    if (ch == ui::VK_BACK) {
        if (at == 0) return;
        const std::size_t from = step_back(t, at);
        t.erase(from, at - from);
        at = from;
    } else {
        std::string add;
        if (ch == ui::VK_RETURN) {
            if (it.kind != DialogItem::multiline) return;
            add = "\r\n";
        } else if (ch >= 0x20 && ch != 0x7F && ch < 0x110000 && !(ch >= 0xD800 && ch < 0xE000)) {
            host_append_utf8(add, char32_t(ch));
        } else {
            return;
        }
        t.insert(at, add);
        at += add.size();
    }
    const std::uint32_t id = it.id;
    layer_->send_message(layer_->get_dlg_item(hwnd_, id), ui::WM_SETTEXT, 0, ui::LParam(t.c_str()));
    if (DialogItem* now = item(id)) now->caret = std::min(at, now->text.size());
}

void DialogWindow::press(DialogItem& it) {
    if (!it.enabled) return;
    if (it.kind == DialogItem::check) {
        it.checked = !it.checked;
        show_item(it);
    } else if (it.kind == DialogItem::radio) {
        check_radio(it.id);
    }
    changed(it.id);
}

void DialogWindow::choose(DialogItem& it, int entry) {
    if (!it.enabled || entry < 0 || entry >= int(it.entries.size())) return;
    it.selection = entry;
    show_item(it);
    changed(it.id);
}

void DialogWindow::next_item(std::uint32_t from, bool back) {
    std::vector<std::uint32_t> order;
    for (const DialogItem& it : items_)
        if (it.id && it.kind != DialogItem::label && it.kind != DialogItem::icon && it.enabled && !it.read_only)
            order.push_back(it.id);
    if (order.empty()) return;
    size_t i = 0;
    while (i < order.size() && order[i] != from) ++i;
    i = i == order.size() ? 0 : back ? (i + order.size() - 1) % order.size() : (i + 1) % order.size();
    layer_->set_focus(layer_->get_dlg_item(hwnd_, order[i]));
}

// A list drops down as the layer's popup menu below it.
void DialogWindow::drop_list(DialogItem& it, ui::Hwnd h) {
    ui::MenuView menu;
    for (size_t i = 0; i < it.entries.size(); ++i) {
        ui::MenuView::Item m;
        m.id = std::uint32_t(i + 1);
        m.text = it.entries[i];
        m.checked = int(i) == it.selection;
        menu.items.push_back(m);
    }
    const std::uint32_t id = it.id;
    const std::uint32_t chosen =
        layer_->track_popup(h, menu, layer_->client_to_screen(h, ui::Point{0, layer_->get_client_rect(h).bottom}));
    if (DialogItem* now = item(id); now && chosen) choose(*now, int(chosen) - 1);
}

void DialogWindow::paint(const DialogItem& it, ui::Hwnd h) {
    layer_->begin_paint(h);
    ui::Canvas* cv = layer_->canvas(h);
    if (!cv) {
        layer_->end_paint(h);
        return;
    }
    namespace look = ui::look;
    const ui::Rect r = layer_->get_client_rect(h);
    const ui::FontSpec font = look::font();
    const int line = cv->metrics(font).height;
    const int top = (r.bottom - line) / 2;
    const bool focused = layer_->get_focus() == h;
    const ui::Colour ink = it.enabled ? look::kText : look::kGrayText;
    switch (it.kind) {
    case DialogItem::check:
    case DialogItem::radio: {
        cv->fill_rect(r, look::kFace);
        const int bt = (r.bottom - 13) / 2;
        const ui::Rect box{0, bt, 13, bt + 13};
        if (it.kind == DialogItem::check) {
            cv->fill_rect(box, look::kWindow);
            cv->frame_rect(box, look::kDarkShadow);
            if (it.checked)
                for (int t = 0; t < 2; ++t) {
                    cv->line(ui::Point{3, bt + 6 + t}, ui::Point{5, bt + 8 + t}, ink);
                    cv->line(ui::Point{5, bt + 8 + t}, ui::Point{9, bt + 4 + t}, ink);
                }
        } else {
            // A round button, its dot inside when chosen.
            ui::ShapeStyle ring;
            ring.pen = look::kDarkShadow;
            ring.brush = ui::ShapeStyle::kSolidBrush;
            ring.fill = look::kWindow;
            cv->shape(ui::ShapeGeometry{ui::ShapeKind::ellipse, box, {}, {}}, ring);
            if (it.checked) {
                ui::ShapeStyle dot;
                dot.pen = ink;
                dot.brush = ui::ShapeStyle::kSolidBrush;
                dot.fill = ink;
                cv->shape(ui::ShapeGeometry{ui::ShapeKind::ellipse, ui::Rect{4, bt + 4, 9, bt + 9}, {}, {}}, dot);
            }
        }
        const std::string shown = look::plain_text(it.text);
        cv->text(ui::Point{18, top}, shown, font, ink, look::kFace, false);
        if (focused) cv->frame_rect(ui::Rect{16, top - 1, 20 + cv->text_width(shown, font), top + line + 1}, look::kShadow);
        break;
    }
    case DialogItem::edit:
    case DialogItem::password:
    case DialogItem::multiline:
    case DialogItem::combo: {
        const ui::Colour paper = it.enabled && !it.read_only ? look::kWindow : look::kFace;
        cv->fill_rect(r, paper);
        look::edge(*cv, r, false);
        if (it.kind == DialogItem::combo) {
            const std::string shown =
                it.selection >= 0 && size_t(it.selection) < it.entries.size() ? it.entries[size_t(it.selection)] : "";
            cv->text(ui::Point{3, top}, shown, font, ink, paper, false);
            const ui::Rect b{r.right - r.bottom, 1, r.right - 1, r.bottom - 1};
            cv->fill_rect(b, look::kFace);
            look::edge(*cv, b, true);
            const int cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2;
            for (int i = 0; i < 4; ++i)
                cv->line(ui::Point{cx - 3 + i, cy - 2 + i}, ui::Point{cx + 4 - i, cy - 2 + i}, ink);
        } else if (it.kind != DialogItem::multiline) {
            cv->text(ui::Point{3, top}, shown_text(it), font, ink, paper, false);
        } else {
            // Line by line from the top, as far as the box goes.
            int y = 2;
            size_t from = 0;
            while (from <= it.text.size() && y + line <= r.bottom) {
                size_t end = it.text.find('\n', from);
                std::string l = it.text.substr(from, end == std::string::npos ? std::string::npos : end - from);
                if (!l.empty() && l.back() == '\r') l.pop_back();
                cv->text(ui::Point{3, y}, l, font, ink, paper, false);
                y += line;
                if (end == std::string::npos) break;
                from = end + 1;
            }
        }
        if (focused) cv->frame_rect(ui::Rect{1, 1, r.right - 1, r.bottom - 1}, look::kShadow);
        if (focused && is_edit(it)) place_caret(it, h, *cv);
        break;
    }
    case DialogItem::button: {
        cv->fill_rect(r, look::kFace);
        look::edge(*cv, r, true);
        const std::string shown = look::plain_text(it.text);
        cv->text(ui::Point{(r.right - cv->text_width(shown, font)) / 2, top}, shown, font, ink, look::kFace, false);
        if (focused) cv->frame_rect(ui::Rect{3, 3, r.right - 3, r.bottom - 3}, look::kShadow);
        break;
    }
    case DialogItem::icon: {
        // A sheet with ruled lines, the control's own picture, drawn large.
        cv->fill_rect(r, look::kFace);
        const ui::Rect sheet{4, 2, r.right - 4, r.bottom - 2};
        cv->fill_rect(sheet, ui::Colour{255, 255, 255});
        cv->frame_rect(sheet, ui::Colour{0, 0, 0});
        for (int y = sheet.top + 6; y < sheet.bottom - 4; y += 5)
            cv->line(ui::Point{sheet.left + 4, y}, ui::Point{sheet.right - 4, y}, ui::Colour{0, 0, 128});
        break;
    }
    case DialogItem::label: {
        cv->fill_rect(r, look::kFace);
        int y = 0;
        size_t from = 0;
        while (from <= it.text.size()) {
            const size_t end = it.text.find('\n', from);
            cv->text(ui::Point{0, y}, it.text.substr(from, end == std::string::npos ? std::string::npos : end - from),
                     font, ink, look::kFace, false);
            y += line;
            if (end == std::string::npos) break;
            from = end + 1;
        }
        break;
    }
    case DialogItem::hscroll: {
        // Two arrow buttons at the ends of the bar.
        cv->fill_rect(r, look::kFace);
        const int side = r.bottom;
        look::edge(*cv, ui::Rect{0, 0, side, r.bottom}, true);
        look::edge(*cv, ui::Rect{r.right - side, 0, r.right, r.bottom}, true);
        const int cy = r.bottom / 2;
        for (int i = 0; i < 4; ++i) {
            cv->line(ui::Point{side / 2 - 2 + i, cy - i}, ui::Point{side / 2 - 2 + i, cy + i + 1}, ink);
            cv->line(ui::Point{r.right - side / 2 + 2 - i, cy - i}, ui::Point{r.right - side / 2 + 2 - i, cy + i + 1},
                     ink);
        }
        break;
    }
    }
    layer_->end_paint(h);
}

// The caret stands before the byte `caret`: on its line of a multi-line
// box, else across the middle of the box.
void DialogWindow::place_caret(const DialogItem& it, ui::Hwnd h, ui::Canvas& cv) {
    const ui::FontSpec font = ui::look::font();
    const int line = cv.metrics(font).height;
    const ui::Rect r = layer_->get_client_rect(h);
    const std::size_t at = std::min(it.caret, it.text.size());
    int x = 0, y = (r.bottom - line) / 2;
    if (it.kind == DialogItem::multiline) {
        const std::size_t nl = at == 0 ? std::string::npos : it.text.rfind('\n', at - 1);
        const std::size_t from = nl == std::string::npos ? 0 : nl + 1;
        std::string part = it.text.substr(from, at - from);
        if (!part.empty() && part.back() == '\r') part.pop_back();
        x = cv.text_width(part, font);
        y = 2 + line * int(std::count(it.text.begin(), it.text.begin() + std::ptrdiff_t(at), '\n'));
    } else {
        x = cv.text_width(shown_text(it, at), font);
    }
    x = std::min(r.right - 3, 3 + x);
    layer_->set_caret(h, ui::Rect{x, y, x + 1, y + line}, true);
}

// The character boundary a click at x (pixels in the box) falls on: the
// first whose text before it reaches x; the end of a multi-line box.
std::size_t DialogWindow::caret_at(const DialogItem& it, ui::Hwnd h, int x) {
    ui::Canvas* cv = layer_->canvas(h);
    if (!cv || it.kind == DialogItem::multiline) return it.text.size();
    const ui::FontSpec font = ui::look::font();
    for (std::size_t i = 0;; i = step_on(it.text, i)) {
        if (3 + cv->text_width(shown_text(it, i), font) >= x || i >= it.text.size()) return i;
    }
}

}  // namespace zvk::ui
