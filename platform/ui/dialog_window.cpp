// Dialog windows on a window layer, their controls the layer's peers.
#include "platform/ui/dialog_window.h"

#include "platform/ui/control_look.h"
#include "platform/ui/image.h"
#include "platform/ui/messages.h"

namespace zvk::ui {

namespace {

constexpr ui::WParam kF4 = ui::VK_F1 + 3;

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
// What an edit box's window holds of its text: a password box a star a
// character, so the window's text never gives the password away.
std::string window_text(const DialogItem& it, const std::string& text) {
    if (it.kind != DialogItem::password) return text;
    std::size_t n = 0;
    for (char c : text) n += (std::uint8_t(c) & 0xC0) != 0x80;
    return std::string(n, '*');
}
bool is_static(const DialogItem& it) { return it.kind == DialogItem::label || it.kind == DialogItem::icon; }

// A multi-line box's lines end in CR LF for the dialog's user; the peers
// take and give a bare line feed.
std::string to_peer(const DialogItem& it, const std::string& text) {
    if (it.kind != DialogItem::multiline) return text;
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}
std::string from_peer(const DialogItem& it, const std::string& text) {
    if (it.kind != DialogItem::multiline) return text;
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

// The control's own picture for an icon: a sheet with ruled lines.
SharedImage sheet_picture(int width, int height) {
    auto image = std::make_shared<Image>(Image::filled(std::max(width, 8), std::max(height, 8), 0x00000000));
    const int w = image->width, h = image->height;
    const int left = w / 8, right = w - w / 8 - 1, top = h / 16, bottom = h - h / 16 - 1;
    auto put = [&](int x, int y, std::uint32_t argb) { image->pixels[std::size_t(y) * std::size_t(w) + std::size_t(x)] = argb; };
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            put(x, y, x == left || x == right || y == top || y == bottom ? 0xFF000000 : 0xFFFFFFFF);
    for (int y = top + 6; y < bottom - 3; y += 5)
        for (int x = left + 4; x <= right - 4; ++x) put(x, y, 0xFF000080);
    return image;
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
    child_ = (params.style & ui::WS_CHILD) != 0;
    params.proc = [this](ui::Hwnd h, std::uint32_t m, ui::WParam w, ui::LParam l) { return dialog_proc(h, m, w, l); };
    hwnd_ = layer_->create_window(params);
    if (!hwnd_) {
        layer_ = nullptr;
        return false;
    }
    // The controls in item order, which is the order Tab goes in.
    controls_.resize(items_.size());
    for (std::size_t at = 0; at < items_.size(); ++at)
        if (!make_control(at)) {
            destroy();
            return false;
        }
    // A label names the control after it: its mnemonic gives that control
    // the keyboard (the next that is not a label or the icon).
    for (std::size_t at = 0; at < items_.size(); ++at) {
        if (items_[at].kind != DialogItem::label) continue;
        std::size_t named = at + 1;
        while (named < items_.size() && is_static(items_[named])) ++named;
        if (named < items_.size())
            static_cast<ui::StaticPeer*>(controls_[at].peer.get())->set_buddy(controls_[named].peer.get());
    }
    if (!child_) focus_first();
    return true;
}

bool DialogWindow::focus_first(bool last) {
    const std::size_t n = controls_.size();
    for (std::size_t step = 0; step < n; ++step) {
        const std::size_t at = last ? n - 1 - step : step;
        if (is_static(items_[at]) || !takes_action(at)) continue;
        const ui::Hwnd h = controls_[at].peer->hwnd();
        if (!h || !layer_->is_window_visible(h)) continue;
        layer_->set_focus(h);
        return true;
    }
    return false;
}

// An item's peer, its window taken over by the dialog: the dialog sees its
// messages first.  Radio buttons group by runs: the first of a run, and
// every other control, starts a group.
bool DialogWindow::make_control(std::size_t at) {
    const DialogItem& it = items_[at];
    const ui::Rect r = pixels(it.place);
    const std::uint32_t base = ui::WS_CHILD | ui::WS_VISIBLE;
    const bool run_goes_on = it.kind == DialogItem::radio && at > 0 && items_[at - 1].kind == DialogItem::radio;
    const std::uint32_t group = run_goes_on ? 0 : ui::WS_GROUP;
    std::unique_ptr<ui::ControlPeer> made;
    switch (it.kind) {
    case DialogItem::label:
        // Its "&" marks its mnemonic, shown underlined.
        made = layer_->make_static_text(hwnd_, it.id, r, base | group | ui::SS_LEFT | ui::SS_MNEMONIC,
                                        it.text);
        break;
    case DialogItem::icon:
        if (auto s = layer_->make_static_text(hwnd_, it.id, r, base | group | ui::SS_ICON, "")) {
            s->set_picture(ui::StaticPeer::Icon::none, sheet_picture(r.width(), r.height()));
            made = std::move(s);
        }
        break;
    case DialogItem::edit:
    case DialogItem::password:
    case DialogItem::multiline: {
        // Framed, as a dialog's fields are.
        std::uint32_t style = ui::WS_BORDER | (it.kind == DialogItem::multiline
                                                   ? ui::ES_MULTILINE | ui::ES_WANTRETURN | ui::ES_AUTOVSCROLL |
                                                         ui::WS_VSCROLL
                                                   : ui::ES_AUTOHSCROLL);
        if (it.kind == DialogItem::password) style |= ui::ES_PASSWORD;
        if (it.read_only) style |= ui::ES_READONLY;
        if (auto e = layer_->make_edit(hwnd_, it.id, r, base | group | style)) {
            // Its keys come to its window first, where Tab and Escape are
            // the dialog's.
            e->set_keys_through_window(true);
            e->set_text(to_peer(it, it.text));
            made = std::move(e);
        }
        break;
    }
    case DialogItem::check:
    case DialogItem::radio:
    case DialogItem::button: {
        const std::uint32_t type = it.kind == DialogItem::check   ? ui::BS_AUTOCHECKBOX
                                   : it.kind == DialogItem::radio ? ui::BS_AUTORADIOBUTTON
                                   : it.id == std::uint32_t(ui::IDOK) ? ui::BS_DEFPUSHBUTTON
                                                                   : ui::BS_PUSHBUTTON;
        if (auto b = layer_->make_button(hwnd_, it.id, r, base | group | type, it.text)) {
            if (it.kind != DialogItem::button) b->set_check(it.checked ? ui::BST_CHECKED : ui::BST_UNCHECKED);
            made = std::move(b);
        }
        break;
    }
    case DialogItem::combo:
        if (auto c = layer_->make_combo_box(hwnd_, it.id, r, base | group | ui::CBS_DROPDOWNLIST | ui::WS_VSCROLL)) {
            std::vector<ui::ItemList::Item> entries;
            for (const std::string& e : it.entries) entries.push_back({e, 0, false});
            c->assign(std::move(entries));
            c->set_current(it.selection);
            made = std::move(c);
        }
        break;
    case DialogItem::hscroll:
        // Only its steps count: it stands in the middle of three places
        // and goes back there after each.
        if (auto b = layer_->make_scroll_bar(hwnd_, it.id, r, base | group | ui::SBS_HORZ)) {
            b->set_range(0, 2);
            b->set_pos(1);
            made = std::move(b);
        }
        break;
    }
    if (!made || !made->hwnd()) return false;
    const ui::Hwnd h = made->hwnd();
    controls_[at].peer = std::move(made);
    controls_[at].proc = layer_->set_window_proc(
        h, [this, at](ui::Hwnd w, std::uint32_t m, ui::WParam wp, ui::LParam lp) { return item_proc(at, w, m, wp, lp); });
    if (!controls_[at].proc) return false;
    if (it.kind == DialogItem::combo) keep_window_text(at, "");
    show_item(it);
    return true;
}

void DialogWindow::destroy() {
    // The items keep what the controls showed last.
    for (std::size_t at = 0; at < controls_.size(); ++at) refresh(at);
    const ui::Hwnd h = hwnd_;
    hwnd_ = 0;
    if (h && layer_ && layer_->is_window(h)) layer_->destroy_window(h);
    controls_.clear();
    layer_ = nullptr;
}

std::size_t DialogWindow::index_of(std::uint32_t id) const {
    if (!id) return items_.size();
    std::size_t at = 0;
    while (at < items_.size() && items_[at].id != id) ++at;
    return at;
}

DialogItem* DialogWindow::item(std::uint32_t id) {
    const std::size_t at = index_of(id);
    return at == items_.size() ? nullptr : &items_[at];
}

ui::ControlPeer* DialogWindow::peer(std::uint32_t id) {
    const std::size_t at = index_of(id);
    return at < controls_.size() ? controls_[at].peer.get() : nullptr;
}

void DialogWindow::refresh(std::size_t at) {
    if (at >= controls_.size() || !controls_[at].peer || !controls_[at].peer->alive()) return;
    DialogItem& it = items_[at];
    ui::ControlPeer* p = controls_[at].peer.get();
    if (is_edit(it)) it.text = from_peer(it, static_cast<ui::EditPeer*>(p)->text());
    else if (it.kind == DialogItem::check || it.kind == DialogItem::radio)
        it.checked = static_cast<ui::ButtonPeer*>(p)->check() == ui::BST_CHECKED;
    else if (it.kind == DialogItem::combo) it.selection = static_cast<ui::ComboPeer*>(p)->current();
}

bool DialogWindow::takes_action(std::size_t at) const {
    if (at >= controls_.size() || !controls_[at].peer || !controls_[at].peer->alive()) return false;
    if (!layer_->is_window_enabled(controls_[at].peer->hwnd())) return false;
    return !(is_edit(items_[at]) && items_[at].read_only);
}

void DialogWindow::keep_window_text(std::size_t at, const std::string& text) {
    Control& c = controls_[at];
    if (c.proc && c.peer && c.peer->alive())
        c.proc(c.peer->hwnd(), ui::WM_SETTEXT, 0, ui::LParam(text.c_str()));
}

void DialogWindow::show_item(const DialogItem& shown) {
    const std::size_t at = index_of(shown.id);
    if (!hwnd_ || at >= controls_.size() || !controls_[at].peer || !controls_[at].peer->alive()) return;
    DialogItem& it = items_[at];
    if (&shown != &it) it = shown;
    ui::ControlPeer* p = controls_[at].peer.get();
    switch (it.kind) {
    case DialogItem::check:
    case DialogItem::radio:
        static_cast<ui::ButtonPeer*>(p)->set_check(it.checked ? ui::BST_CHECKED : ui::BST_UNCHECKED);
        break;
    case DialogItem::combo: {
        auto* c = static_cast<ui::ComboPeer*>(p);
        // The entries as the item has them now (a page fills them in
        // after the control is made).
        bool same = c->count() == int(it.entries.size());
        for (std::size_t i = 0; same && i < it.entries.size(); ++i) same = c->item_text(int(i)) == it.entries[i];
        if (!same) {
            std::vector<ui::ItemList::Item> entries;
            for (const std::string& e : it.entries) entries.push_back({e, 0, false});
            c->assign(std::move(entries));
        }
        const bool listed = it.selection >= 0 && std::size_t(it.selection) < it.entries.size();
        c->set_current(listed ? it.selection : -1);
        keep_window_text(at, listed ? it.entries[std::size_t(it.selection)] : "");
        break;
    }
    case DialogItem::icon:
    case DialogItem::hscroll: break;
    default:
        showing_ = true;
        layer_->set_window_text(p->hwnd(), it.text);
        showing_ = false;
        if (is_edit(it)) {
            auto* e = static_cast<ui::EditPeer*>(p);
            e->set_read_only(it.read_only);
            // The dialog's own filling puts the caret at the text's end.
            e->set_selection(-1, -1);
        }
        break;
    }
    if (layer_->is_window_enabled(p->hwnd()) != it.enabled) layer_->enable_window(p->hwnd(), it.enabled);
}

void DialogWindow::enable(std::uint32_t id, bool on) {
    DialogItem* it = item(id);
    if (!it) return;
    it->enabled = on;
    if (ui::ControlPeer* p = peer(id); p && p->alive()) layer_->enable_window(p->hwnd(), on);
}

void DialogWindow::check_radio(std::uint32_t id) {
    // The group: the run of radio buttons around `id` in the item list.
    const std::size_t at = index_of(id);
    if (at == items_.size() || items_[at].kind != DialogItem::radio) return;
    std::size_t first = at, last = at;
    while (first > 0 && items_[first - 1].kind == DialogItem::radio) --first;
    while (last + 1 < items_.size() && items_[last + 1].kind == DialogItem::radio) ++last;
    for (std::size_t i = first; i <= last; ++i) {
        items_[i].checked = i == at;
        show_item(items_[i]);
    }
}

bool DialogWindow::is_page_key(ui::WParam key) {
    if (layer_->get_key_state(ui::VK_CONTROL) >= 0) return false;
    return key == ui::VK_TAB || key == ui::VK_NEXT || key == ui::VK_PRIOR;
}

ui::LResult DialogWindow::dialog_proc(ui::Hwnd h, std::uint32_t msg, ui::WParam w, ui::LParam l) {
    if (msg == ui::WM_HSCROLL && l)
        for (std::size_t at = 0; at < controls_.size(); ++at) {
            if (items_[at].kind != DialogItem::hscroll || !controls_[at].peer || controls_[at].peer->hwnd() != ui::Hwnd(l))
                continue;
            // A step is the dialog's to take; the bar goes back to the
            // middle, ready for the next.
            static_cast<ui::ScrollBarPeer*>(controls_[at].peer.get())->set_pos(1);
            const std::uint32_t code = std::uint32_t(w) & 0xFFFF;
            if (code != ui::SB_LINELEFT && code != ui::SB_LINERIGHT) return 0;
            break;
        }
    // Handled by the owner: a page's tab-out is told it was taken.
    if (on_message && on_message(msg, w, l)) return msg == WM_NEXTDLGCTL ? 1 : 0;
    if (msg == WM_NEXTDLGCTL && !l) return focus_first(w != 0) ? 1 : 0;
    // A page passes Escape, Enter and the keys that turn pages on to the
    // frame it stands in.
    if (child_ && msg == ui::WM_KEYDOWN && (w == ui::VK_ESCAPE || w == ui::VK_RETURN || is_page_key(w))) {
        const ui::Hwnd parent = layer_->get_parent(h);
        if (parent) return layer_->send_message(parent, msg, w, l);
    }
    // Enter in a top-level dialog presses its OK button, when it has one
    // that takes a person's action.
    if (!child_ && msg == ui::WM_KEYDOWN && w == ui::VK_RETURN) {
        const std::size_t ok = index_of(std::uint32_t(ui::IDOK));
        if (ok < controls_.size() && is_button(items_[ok]) && takes_action(ok)) press(ok);
        return 0;
    }
    if (msg == ui::WM_COMMAND && l) {
        // A person's action on a control, as its peer tells it.
        for (std::size_t at = 0; at < controls_.size(); ++at)
            if (controls_[at].peer && controls_[at].peer->hwnd() == ui::Hwnd(l) && items_[at].id == low_word(w)) {
                notified(at, high_word(w));
                return 0;
            }
        return 0;
    }
    if (msg == ui::WM_ERASEBKGND) return 1;
    if (msg != ui::WM_PAINT) return layer_->def_window_proc(h, msg, w, l);
    const ui::Rect part = layer_->begin_paint(h);
    if (ui::Canvas* cv = layer_->canvas(h)) cv->fill_rect(part, ui::look::kFace);
    layer_->end_paint(h);
    return 0;
}

void DialogWindow::notified(std::size_t at, std::uint32_t code) {
    DialogItem& it = items_[at];
    if (is_button(it) && code == ui::BN_CLICKED) {
        // An automatic radio button unchecked the others of its group.
        if (it.kind == DialogItem::radio)
            for (std::size_t i = 0; i < items_.size(); ++i)
                if (items_[i].kind == DialogItem::radio) refresh(i);
        refresh(at);
        changed(it.id);
    } else if (is_edit(it) && code == ui::EN_CHANGE) {
        refresh(at);
        keep_window_text(at, window_text(it, it.text));
        changed(it.id);
    } else if (it.kind == DialogItem::combo && code == ui::CBN_SELCHANGE) {
        refresh(at);
        const bool listed = it.selection >= 0 && std::size_t(it.selection) < it.entries.size();
        keep_window_text(at, listed ? it.entries[std::size_t(it.selection)] : "");
        changed(it.id);
    }
}

ui::LResult DialogWindow::pass(std::size_t at, ui::Hwnd h, std::uint32_t msg, ui::WParam w, ui::LParam l) {
    if (at < controls_.size() && controls_[at].proc) return controls_[at].proc(h, msg, w, l);
    return layer_->def_window_proc(h, msg, w, l);
}

ui::LResult DialogWindow::item_proc(std::size_t at, ui::Hwnd h, std::uint32_t msg, ui::WParam w, ui::LParam l) {
    if (at >= controls_.size() || !controls_[at].peer) return pass(at, h, msg, w, l);
    DialogItem& it = items_[at];
    ui::ControlPeer* p = controls_[at].peer.get();
    switch (msg) {
    case ui::WM_KEYDOWN:
        // Tab goes from control to control; Escape is the dialog's.
        if (w == ui::VK_TAB && layer_->get_key_state(ui::VK_CONTROL) >= 0) {
            next_item(at, layer_->get_key_state(ui::VK_SHIFT) < 0);
            return 0;
        }
        if (w == ui::VK_ESCAPE) {
            layer_->send_message(hwnd_, msg, w, l);
            return 0;
        }
        // Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+PgDn and Ctrl+PgUp are the
        // dialog's (a frame of pages turns its page on them).
        if (is_page_key(w)) {
            layer_->send_message(hwnd_, msg, w, l);
            return 0;
        }
        if (!layer_->is_window_enabled(h)) return 0;
        // Enter in a field presses the dialog's default button (OK); a
        // multi-line box takes it as a new line, a list as its own.
        if (w == ui::VK_RETURN && it.kind != DialogItem::button && it.kind != DialogItem::multiline &&
            it.kind != DialogItem::combo) {
            layer_->send_message(hwnd_, msg, w, l);
            return 0;
        }
        // Enter presses a push button; F4 drops a list; Left and Right
        // step a scroll bar.
        if (w == ui::VK_RETURN && it.kind == DialogItem::button) {
            press(at);
            return 0;
        }
        if (w == kF4 && it.kind == DialogItem::combo) {
            static_cast<ui::ComboPeer*>(p)->user_drop(true);
            return 0;
        }
        if ((w == ui::VK_LEFT || w == ui::VK_RIGHT) && it.kind == DialogItem::hscroll) {
            layer_->send_message(hwnd_, ui::WM_HSCROLL, w == ui::VK_LEFT ? ui::SB_LINELEFT : ui::SB_LINERIGHT,
                                 ui::LParam(h));
            return 0;
        }
        break;
    case ui::WM_CHAR:
        if (w == '\t' || w == 0x1B) return 0;
        if (!layer_->is_window_enabled(h)) return 0;
        break;
    case ui::WM_SETTEXT: {
        // Into an edit box it stands for typing (not the dialog's own
        // filling), which a disabled or read-only box does not take.
        if (!showing_ && is_edit(it) && !takes_action(at)) return 0;
        const std::string text = l ? reinterpret_cast<const char*>(l) : "";
        if (is_edit(it)) static_cast<ui::EditPeer*>(p)->set_text(to_peer(it, text));
        else if (is_button(it)) static_cast<ui::ButtonPeer*>(p)->set_text(text);
        else if (it.kind == DialogItem::label) static_cast<ui::StaticPeer*>(p)->set_text(text);
        else break;
        it.text = text;
        const std::string kept = window_text(it, text);
        const ui::LResult r = pass(at, h, msg, w, ui::LParam(kept.c_str()));
        if (is_edit(it) && !showing_) changed(it.id);
        return r;
    }
    case ui::WM_GETTEXT:
    case ui::WM_GETTEXTLENGTH:
        // What a person typed is the window's text.
        if (is_edit(it)) {
            refresh(at);
            keep_window_text(at, window_text(it, it.text));
        }
        break;
    case ui::BM_CLICK:
        if (is_button(it) && takes_action(at)) press(at);
        return 0;
    case ui::BM_SETCHECK:
        if (it.kind == DialogItem::check) {
            it.checked = w != 0;
            show_item(it);
        } else if (it.kind == DialogItem::radio) {
            if (w) {
                check_radio(it.id);
            } else {
                it.checked = false;
                show_item(it);
            }
        }
        return 0;
    case BM_GETCHECK:
        if (!is_button(it)) return 0;
        break;
    case CB_SETCURSEL:
        if (it.kind == DialogItem::combo && takes_action(at)) choose(at, int(w));
        return 0;
    case CB_GETCURSEL: return it.kind == DialogItem::combo ? static_cast<ui::ComboPeer*>(p)->current() : -1;
    case CB_GETCOUNT: return it.kind == DialogItem::combo ? static_cast<ui::ComboPeer*>(p)->count() : -1;
    default: break;
    }
    return pass(at, h, msg, w, l);
}

// BM_CLICK: the button acts as for a person's click, at once.
void DialogWindow::press(std::size_t at) {
    DialogItem& it = items_[at];
    refresh(at);
    if (it.kind == DialogItem::check) {
        it.checked = !it.checked;
        show_item(it);
    } else if (it.kind == DialogItem::radio) {
        check_radio(it.id);
    }
    changed(it.id);
}

void DialogWindow::choose(std::size_t at, int entry) {
    DialogItem& it = items_[at];
    if (entry < 0 || entry >= int(it.entries.size())) return;
    it.selection = entry;
    show_item(it);
    changed(it.id);
}

// The next control (the one before, going back) that takes the keyboard:
// shown and enabled, labels, the icon and read-only edit boxes left out.
void DialogWindow::next_item(std::size_t from, bool back) {
    const std::size_t n = items_.size();
    bool asked = false;
    for (std::size_t step = 1; step <= n; ++step) {
        const std::size_t at = back ? (from + n * step - step) % n : (from + step) % n;
        // Going round past the end: the dialog's owner (or a page's frame)
        // may take the keyboard out of the dialog.
        if (!asked && (back ? step > from : from + step >= n)) {
            asked = true;
            const ui::Hwnd me = hwnd_;
            if (on_tab_out && on_tab_out(back)) return;
            if (!on_tab_out && child_) {
                const ui::Hwnd parent = layer_->get_parent(me);
                if (parent && layer_->send_message(parent, WM_NEXTDLGCTL, back ? 1 : 0, ui::LParam(me))) return;
            }
            if (hwnd_ != me) return;  // the dialog went meanwhile
        }
        if (at >= controls_.size() || is_static(items_[at]) || !takes_action(at)) continue;
        const ui::Hwnd h = controls_[at].peer->hwnd();
        if (!h || !layer_->is_window_visible(h)) continue;
        layer_->set_focus(h);
        return;
    }
}

}  // namespace zvk::ui
