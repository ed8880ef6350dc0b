// The property pages of the M.Command object.
#include "client/command/property_pages.h"

#include "client/command/command_ids.h"
#include <algorithm>

#include "platform/host_codepage.h"
#include "platform/ui/control_look.h"
#include "platform/ui/messages.h"

namespace zvk::command {

using namespace com;

namespace {

// What the controls of a dialog take from outside.
constexpr std::uint32_t BM_SETCHECK = 0x00F1;
constexpr std::uint32_t BM_CLICK = 0x00F5;
constexpr std::uint32_t CB_SETCURSEL = 0x014E;

// A property of an object through its dispatch interface.
Variant get_property(Dispatch* d, const char16_t* name) {
    Variant v;
    variant_init(&v);
    DispId id = 0;
    if (failed(d->get_ids_of_names(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id))) return v;
    DispParams none{nullptr, nullptr, 0, 0};
    d->invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &v, nullptr, nullptr);
    return v;
}

std::string text_property(Dispatch* d, const char16_t* name) {
    ScopedVariant v(get_property(d, name));
    ScopedVariant t;
    if (failed(variant_change_type(&t, &v, 0, VT_BSTR))) return {};
    return utf16_to_utf8(bstr_view(t.bstr));
}

int number_property(Dispatch* d, const char16_t* name) {
    ScopedVariant v(get_property(d, name));
    ScopedVariant t;
    if (failed(variant_change_type(&t, &v, 0, VT_I4))) return 0;
    return t.i4;
}

// A put the object refuses (IsUnicode while connected) leaves it as it is.
void put_property(Dispatch* d, const char16_t* name, Variant value) {
    DispId id = 0;
    if (succeeded(d->get_ids_of_names(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id))) {
        DispId named = DISPID_PROPERTYPUT;
        DispParams p{&value, &named, 1, 1};
        d->invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &p, nullptr, nullptr, nullptr);
    }
    variant_clear(&value);
}

// A text property of at most `limit` characters (UTF-16 units; a pair
// that would be split is left out whole).
void put_text(Dispatch* d, const char16_t* name, const std::string& text, size_t limit = size_t(-1)) {
    std::u16string units = utf8_to_utf16(text);
    if (units.size() > limit) {
        units.resize(limit);
        if (!units.empty() && units.back() >= 0xD800 && units.back() < 0xDC00) units.pop_back();
    }
    put_property(d, name, variant_bstr(units));
}

// Dialog units to pixels: a unit is a quarter of the dialog font's
// average character width and an eighth of its height, 2 pixels either way
// for the pages' font.
constexpr int kUnitX = 2, kUnitY = 2;
constexpr int kPageWidth = 271, kPageHeight = 105;
constexpr size_t kMaxGeneralText = 127;
// The open-file dialog's name buffer: 128 characters with the ending zero.
constexpr size_t kMaxBrowseName = 127;

ui::Rect pixels(const ui::Rect& dlu) {
    return {dlu.left * kUnitX, dlu.top * kUnitY, (dlu.left + dlu.right) * kUnitX,
            (dlu.top + dlu.bottom) * kUnitY};
}

PageControl make(PageControl::Kind kind, std::uint32_t id, std::string label, ui::Rect place,
                 ui::Rect label_place = {}, std::vector<std::string> entries = {}) {
    PageControl c{kind, id, std::move(label), std::string(), false, -1, std::move(entries), true,
                  place, label_place, 0};
    return c;
}

std::string decimal(int v) { return std::to_string(v); }

// A decimal number at the start of a field (a sign, digits), as 16 bits.
int16_t field_number(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    int64_t v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && v < 0x10000; ++i)
        v = v * 10 + (text[i] - '0');
    return int16_t(uint16_t(uint64_t(negative ? -v : v) & 0xFFFF));
}

// The start of the character before (or after) byte i of UTF-8 text.
size_t step_back(const std::string& t, size_t i) {
    if (i == 0) return 0;
    --i;
    while (i > 0 && (uint8_t(t[i]) & 0xC0) == 0x80) --i;
    return i;
}
size_t step_on(const std::string& t, size_t i) {
    if (i >= t.size()) return t.size();
    ++i;
    while (i < t.size() && (uint8_t(t[i]) & 0xC0) == 0x80) ++i;
    return i;
}

std::string utf8_of(std::uint32_t ch) {
    std::string out;
    host_append_utf8(out, char32_t(ch));
    return out;
}

// What an edit field shows of its text: a password as one star a character.
std::string shown_text(const PageControl& c) {
    if (c.kind != PageControl::password) return c.text;
    size_t n = 0;
    for (size_t i = 0; i < c.text.size(); i = step_on(c.text, i)) ++n;
    return std::string(n, '*');
}
size_t shown_offset(const PageControl& c, size_t byte) {
    if (c.kind != PageControl::password) return byte;
    size_t n = 0;
    for (size_t i = 0; i < byte && i < c.text.size(); i = step_on(c.text, i)) ++n;
    return n;
}

constexpr int kMargin = 3;   // text inside a field's frame
constexpr int kBox = 13;     // a check box's square

}  // namespace

PropertyPage::PropertyPage(ui::WindowLayer& ui, std::string title) : ui_(ui), title_(std::move(title)) {}

PropertyPage::~PropertyPage() {
    if (hwnd_ && ui_.is_window(hwnd_)) ui_.destroy_window(hwnd_);
}

void PropertyPage::set_objects(std::vector<Ref<Dispatch>> objects) { objects_ = std::move(objects); }

void PropertyPage::set_objects(const std::vector<CommandObject*>& objects) {
    objects_.clear();
    for (CommandObject* o : objects) objects_.push_back(Ref<Dispatch>(o));
}

void PropertyPage::mark_changed() {
    changed_ = true;
    if (on_change) on_change();
}

ui::LResult PropertyPage::control_proc(std::uint32_t id, ui::Hwnd h, std::uint32_t msg, ui::WParam w,
                                       ui::LParam l) {
    PageControl* c = control(id);
    if (!c) return ui_.def_window_proc(h, msg, w, l);
    switch (msg) {
    case ui::WM_PAINT:
        paint(*c, h);
        return 0;
    case ui::WM_ERASEBKGND:
        return 1;
    case ui::WM_ENABLE:
        ui_.invalidate_rect(h, nullptr, false);
        return 0;
    case ui::WM_SETFOCUS:
        focus_ = id;
        place_caret(*c);
        ui_.invalidate_rect(h, nullptr, false);
        return 0;
    case ui::WM_KILLFOCUS:
        if (focus_ == id) focus_ = 0;
        ui_.set_caret(h, ui::Rect{}, false);
        ui_.invalidate_rect(h, nullptr, false);
        return 0;
    case ui::WM_LBUTTONDOWN:
        if (!c->enabled || c->kind == PageControl::caption) return 0;
        ui_.set_focus(h);
        if (c->kind == PageControl::check) set_check(id, !c->checked);
        if (c->kind == PageControl::button) click(id);
        if (c->kind == PageControl::combo) drop_list(*c);
        if (c->kind == PageControl::edit || c->kind == PageControl::password) {
            // The caret goes to the character boundary nearest the click.
            const int x = int(int16_t(uint16_t(l & 0xFFFF))) - kMargin;
            ui::Canvas* cv = ui_.canvas(h);
            size_t best = c->text.size();
            if (cv) {
                for (size_t i = 0;; i = step_on(c->text, i)) {
                    PageControl part = *c;
                    part.text = c->text.substr(0, i);
                    const int wpx = cv->text_width(shown_text(part), ui::look::font());
                    if (wpx >= x) {
                        best = i;
                        break;
                    }
                    if (i >= c->text.size()) break;
                }
            }
            c->caret = best;
            place_caret(*c);
        }
        return 0;
    case ui::WM_KEYDOWN:
        if (key(*c, std::uint32_t(w))) return 0;
        break;
    case ui::WM_CHAR:
        character(*c, std::uint32_t(w));
        return 0;
    default:
        break;
    }
    if (!syncing_) {
        if (msg == ui::WM_SETTEXT && (c->kind == PageControl::edit || c->kind == PageControl::password)) {
            // Typing: a disabled field takes nothing.
            if (!c->enabled) return 0;
            type_text(id, l ? reinterpret_cast<const char*>(l) : "");
            return 1;
        }
        if (msg == BM_SETCHECK) {
            set_check(id, w != 0);
            return 0;
        }
        if (msg == CB_SETCURSEL) {
            select(id, int(w));
            return 0;
        }
        if (msg == BM_CLICK) {
            click(id);
            return 0;
        }
    }
    return ui_.def_window_proc(h, msg, w, l);
}

ui::LResult PropertyPage::page_proc(ui::Hwnd h, std::uint32_t msg, ui::WParam w, ui::LParam l) {
    if (msg == ui::WM_ERASEBKGND) return 1;
    if (msg != ui::WM_PAINT) return ui_.def_window_proc(h, msg, w, l);
    const ui::Rect part = ui_.begin_paint(h);
    if (ui::Canvas* cv = ui_.canvas(h)) {
        cv->fill_rect(part, ui::look::kFace);
        const ui::FontSpec f = ui::look::font();
        const int height = cv->metrics(f).height;
        for (const PageControl& c : controls_) {
            if (c.label_place.right == 0) continue;
            const ui::Rect r = pixels(c.label_place);
            // Only what the fill just cleared: text drawn twice thickens.
            if (ui::intersect_rect(part, r).empty()) continue;
            cv->text(ui::Point{r.left, r.top + (r.bottom - r.top - height) / 2}, c.label, f,
                     c.enabled ? ui::look::kText : ui::look::kGrayText, ui::look::kFace, false);
        }
    }
    ui_.end_paint(h);
    // The controls are drawn on the same picture: the ones the page drew
    // over draw themselves again after it.
    for (const PageControl& c : controls_) {
        const ui::Rect r = pixels(c.place);
        if (ui::Hwnd child = control_window(c.id); child && !ui::intersect_rect(part, r).empty())
            ui_.invalidate_rect(child, nullptr, false);
    }
    return 0;
}

void PropertyPage::paint(const PageControl& c, ui::Hwnd h) {
    ui_.begin_paint(h);
    ui::Canvas* cv = ui_.canvas(h);
    if (!cv) {
        ui_.end_paint(h);
        return;
    }
    namespace look = ui::look;
    const ui::Rect r = ui_.get_client_rect(h);
    const ui::FontSpec f = look::font();
    const int height = cv->metrics(f).height;
    const int text_top = (r.bottom - height) / 2;
    const ui::Colour ink = c.enabled ? look::kText : look::kGrayText;
    const bool focused = focus_ == c.id;
    switch (c.kind) {
    case PageControl::caption:
        cv->fill_rect(r, look::kFace);
        cv->text(ui::Point{0, text_top}, c.label, f, ink, look::kFace, false);
        break;
    case PageControl::edit:
    case PageControl::password:
        cv->fill_rect(r, c.enabled ? look::kWindow : look::kFace);
        look::edge(*cv, r, false);
        look::edge(*cv, ui::Rect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, false);
        cv->text(ui::Point{kMargin, text_top}, shown_text(c), f, ink, look::kWindow, false);
        break;
    case PageControl::combo: {
        cv->fill_rect(r, c.enabled ? look::kWindow : look::kFace);
        look::edge(*cv, r, false);
        const int arrow = r.bottom - r.top;
        const ui::Rect button{r.right - arrow, r.top + 1, r.right - 1, r.bottom - 1};
        cv->fill_rect(button, look::kFace);
        look::edge(*cv, button, true);
        const int cx = (button.left + button.right) / 2, cy = (button.top + button.bottom) / 2;
        for (int i = 0; i < 4; ++i)
            cv->line(ui::Point{cx - 3 + i, cy - 2 + i}, ui::Point{cx + 4 - i, cy - 2 + i}, ink);
        if (focused) {
            const ui::Rect sel{2, 2, button.left - 1, r.bottom - 2};
            cv->fill_rect(sel, look::kSelection);
            cv->text(ui::Point{kMargin, text_top}, c.text, f, look::kSelectionText, look::kSelection, false);
        } else {
            cv->text(ui::Point{kMargin, text_top}, c.text, f, ink, look::kWindow, false);
        }
        break;
    }
    case PageControl::check: {
        cv->fill_rect(r, look::kFace);
        const int top = (r.bottom - kBox) / 2;
        const ui::Rect box{0, top, kBox, top + kBox};
        cv->fill_rect(box, c.enabled ? look::kWindow : look::kFace);
        cv->frame_rect(box, look::kDarkShadow);
        if (c.checked) {
            // A tick: down to the lower third, then up to the right.
            for (int t = 0; t < 2; ++t) {
                cv->line(ui::Point{3, top + 6 + t}, ui::Point{5, top + 8 + t}, ink);
                cv->line(ui::Point{5, top + 8 + t}, ui::Point{9, top + 4 + t}, ink);
            }
        }
        const int x = kBox + 5;
        cv->text(ui::Point{x, text_top}, c.label, f, ink, look::kFace, false);
        if (focused)
            cv->frame_rect(ui::Rect{x - 2, text_top - 1, x + cv->text_width(c.label, f) + 2, text_top + height + 1},
                           look::kShadow);
        break;
    }
    case PageControl::button: {
        cv->fill_rect(r, look::kFace);
        look::edge(*cv, r, true);
        look::edge(*cv, ui::Rect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, true);
        const int wpx = cv->text_width(c.label, f);
        cv->text(ui::Point{(r.right - wpx) / 2, text_top}, c.label, f, ink, look::kFace, false);
        if (focused) cv->frame_rect(ui::Rect{3, 3, r.right - 3, r.bottom - 3}, look::kShadow);
        break;
    }
    }
    ui_.end_paint(h);
}

void PropertyPage::place_caret(const PageControl& c) {
    ui::Hwnd h = control_window(c.id);
    if (!h || focus_ != c.id || (c.kind != PageControl::edit && c.kind != PageControl::password)) return;
    ui::Canvas* cv = ui_.canvas(h);
    if (!cv) return;
    const ui::FontSpec f = ui::look::font();
    const std::string before = shown_text(c).substr(0, shown_offset(c, c.caret));
    const int x = kMargin + cv->text_width(before, f);
    const int height = cv->metrics(f).height;
    const int top = (ui_.get_client_rect(h).bottom - height) / 2;
    ui_.set_caret(h, ui::Rect{x, top, x + 1, top + height}, true);
}

bool PropertyPage::key(PageControl& c, std::uint32_t vk) {
    if (vk == ui::VK_TAB) {
        next_control(c.id, ui_.get_key_state(ui::VK_SHIFT) < 0);
        return true;
    }
    if (!c.enabled) return false;
    const bool field = c.kind == PageControl::edit || c.kind == PageControl::password;
    if (field) {
        size_t at = c.caret;
        switch (vk) {
        case ui::VK_LEFT: at = step_back(c.text, at); break;
        case ui::VK_RIGHT: at = step_on(c.text, at); break;
        case ui::VK_HOME: at = 0; break;
        case ui::VK_END: at = c.text.size(); break;
        case ui::VK_DELETE:
            if (at < c.text.size()) {
                std::string t = c.text;
                t.erase(at, step_on(t, at) - at);
                type_text(c.id, t);
                control(c.id)->caret = at;
                place_caret(*control(c.id));
            }
            return true;
        default: return false;
        }
        c.caret = at;
        place_caret(c);
        return true;
    }
    if (c.kind == PageControl::combo) {
        if (vk == ui::VK_UP && c.selection > 0) select(c.id, c.selection - 1);
        else if (vk == ui::VK_DOWN && c.selection + 1 < int(c.entries.size())) select(c.id, c.selection + 1);
        else if (vk == ui::VK_F1 + 3) drop_list(c);  // F4
        else return false;
        return true;
    }
    if (vk == ui::VK_SPACE && c.kind == PageControl::check) {
        set_check(c.id, !c.checked);
        return true;
    }
    if ((vk == ui::VK_SPACE || vk == ui::VK_RETURN) && c.kind == PageControl::button) {
        click(c.id);
        return true;
    }
    return false;
}

void PropertyPage::character(PageControl& c, std::uint32_t ch) {
    if (!c.enabled || (c.kind != PageControl::edit && c.kind != PageControl::password)) return;
    std::string t = c.text;
    size_t at = std::min(c.caret, t.size());
    if (ch == ui::VK_BACK) {
        if (at == 0) return;
        const size_t from = step_back(t, at);
        t.erase(from, at - from);
        at = from;
    } else if (ch >= 0x20 && ch != 0x7F) {
        const std::string add = utf8_of(ch);
        t.insert(at, add);
        at += add.size();
    } else {
        return;
    }
    type_text(c.id, t);
    PageControl* now = control(c.id);
    now->caret = at;
    place_caret(*now);
}

void PropertyPage::next_control(std::uint32_t from, bool back) {
    // The controls that take the keyboard, in the page's order.
    std::vector<std::uint32_t> order;
    for (const PageControl& c : controls_)
        if (c.enabled && c.kind != PageControl::caption) order.push_back(c.id);
    if (order.empty()) return;
    size_t i = 0;
    while (i < order.size() && order[i] != from) ++i;
    if (i == order.size()) i = 0;
    else i = back ? (i + order.size() - 1) % order.size() : (i + 1) % order.size();
    ui_.set_focus(control_window(order[i]));
}

void PropertyPage::drop_list(PageControl& c) {
    ui::Hwnd h = control_window(c.id);
    if (!h || c.entries.empty()) return;
    ui::MenuView menu;
    for (size_t i = 0; i < c.entries.size(); ++i) {
        ui::MenuView::Item item;
        item.id = std::uint32_t(i + 1);
        item.text = c.entries[i];
        item.checked = int(i) == c.selection;
        menu.items.push_back(item);
    }
    const std::uint32_t id = c.id;
    const std::uint32_t chosen = ui_.track_popup(h, menu, ui_.client_to_screen(h, ui::Point{0, ui_.get_client_rect(h).bottom}));
    if (chosen) select(id, int(chosen) - 1);
}

PageControl* PropertyPage::control(std::uint32_t id) {
    for (PageControl& c : controls_)
        if (c.id == id) return &c;
    return nullptr;
}

ui::Hwnd PropertyPage::control_window(std::uint32_t id) const {
    return hwnd_ ? ui_.get_dlg_item(hwnd_, id) : 0;
}

ui::Hwnd PropertyPage::show(ui::Hwnd parent) {
    ui::CreateParams p;
    p.parent = parent;
    p.style = (parent ? ui::WS_CHILD : 0) | ui::WS_VISIBLE;
    p.rect = {0, 0, kPageWidth * kUnitX, kPageHeight * kUnitY};
    p.text = title_;
    p.proc = [this](ui::Hwnd h, std::uint32_t msg, ui::WParam w, ui::LParam l) { return page_proc(h, msg, w, l); };
    hwnd_ = ui_.create_window(p);
    if (!hwnd_) return 0;
    focus_ = 0;
    for (PageControl& c : controls_) {
        ui::CreateParams cp;
        cp.parent = hwnd_;
        cp.style = ui::WS_CHILD | ui::WS_VISIBLE;
        cp.id = c.id;
        cp.proc = [this, id = c.id](ui::Hwnd h, std::uint32_t msg, ui::WParam w, ui::LParam l) {
            return control_proc(id, h, msg, w, l);
        };
        cp.rect = pixels(c.place);
        ui_.create_window(cp);
        c.caret = 0;
    }
    fill();
    for (PageControl& c : controls_) c.caret = c.text.size();
    changed_ = false;
    return hwnd_;
}

void PropertyPage::sync(const PageControl& c) {
    ui::Hwnd h = control_window(c.id);
    if (!h) return;
    std::string shown;
    switch (c.kind) {
    case PageControl::edit:
    case PageControl::password: shown = shown_text(c); break;
    case PageControl::combo: shown = c.text; break;
    case PageControl::check:
    case PageControl::caption:
    case PageControl::button: shown = c.label; break;
    }
    syncing_ = true;
    ui_.set_window_text(h, shown);
    syncing_ = false;
    ui_.enable_window(h, c.enabled);
    ui_.invalidate_rect(h, nullptr, false);
}

void PropertyPage::enable(std::uint32_t id, bool on) {
    if (PageControl* c = control(id)) {
        c->enabled = on;
        sync(*c);
        if (hwnd_ && c->label_place.right) {
            const ui::Rect label = pixels(c->label_place);
            ui_.invalidate_rect(hwnd_, &label, false);
        }
    }
}

void PropertyPage::type_text(std::uint32_t id, const std::string& text) {
    PageControl* c = control(id);
    if (!c || !c->enabled) return;
    c->text = text;
    c->caret = text.size();
    sync(*c);
    mark_changed();
}

void PropertyPage::set_check(std::uint32_t id, bool checked) {
    PageControl* c = control(id);
    if (!c || !c->enabled || c->kind != PageControl::check) return;
    c->checked = checked;
    sync(*c);
    mark_changed();
}

void PropertyPage::select(std::uint32_t id, int entry) {
    PageControl* c = control(id);
    if (!c || !c->enabled || c->kind != PageControl::combo || entry < 0 || entry >= int(c->entries.size()))
        return;
    c->selection = entry;
    c->text = c->entries[size_t(entry)];
    sync(*c);
    on_select(id);
    mark_changed();
}

void PropertyPage::click(std::uint32_t id) {
    PageControl* c = control(id);
    if (c && c->enabled) on_click(id);
}

// ---- General ----

GeneralPage::GeneralPage(ui::WindowLayer& ui) : PropertyPage(ui, "General") {
    using R = ui::Rect;  // left, top, width, height in dialog units
    controls_ = {
        make(PageControl::caption, kCaption, kDescription, R{7, 6, 257, 10}),
        make(PageControl::combo, kType, "Type", R{52, 20, 84, 12}, R{7, 20, 44, 12}, {"0 - LOCALOLE", "1 - TCPIP"}),
        make(PageControl::edit, kBufferlen, "Bufferlen", R{192, 20, 72, 12}, R{146, 20, 44, 12}),
        make(PageControl::edit, kParams, "Params", R{52, 36, 212, 12}, R{7, 36, 44, 12}),
        make(PageControl::edit, kServer, "Server", R{52, 52, 190, 12}, R{7, 52, 44, 12}),
        make(PageControl::button, kBrowse, "...", R{246, 52, 18, 12}),
        make(PageControl::check, kDoMode, "DoMode", R{52, 70, 84, 10}),
        make(PageControl::check, kArrayMode, "ArrayMode", R{146, 70, 84, 10}),
        make(PageControl::check, kIsUnicode, "IsUnicode", R{52, 86, 84, 10}),
        make(PageControl::check, kExplicitCallType, "ExplicitCallType", R{146, 86, 100, 10}),
    };
    browse = [this](const std::string& title) -> std::string {
        ui::FileDialogSpec spec;
        spec.owner = window();
        spec.title = title;
        spec.file = control(kServer)->text;
        const ui::FileDialogAnswer answer = ui_.file_dialog(spec);
        // A name longer than the dialog's buffer is an error of the
        // dialog's, and changes nothing.
        if (answer.result != 1 || answer.files.empty() || utf8_to_utf16(answer.files.front()).size() > kMaxBrowseName)
            return {};
        return answer.files.front();
    };
}

void GeneralPage::fill() {
    if (objects_.empty()) return;
    Dispatch* first = objects_.front().get();
    control(kServer)->text = text_property(first, u"Server");
    control(kParams)->text = text_property(first, u"Params");
    control(kBufferlen)->text = decimal(number_property(first, u"Bufferlen"));
    control(kDoMode)->checked = number_property(first, u"DoMode") != 0;
    control(kArrayMode)->checked = number_property(first, u"ArrayMode") != 0;
    control(kIsUnicode)->checked = number_property(first, u"IsUnicode") != 0;
    control(kExplicitCallType)->checked = number_property(first, u"ExplicitCallType") != 0;
    PageControl* type = control(kType);
    type->selection = text_property(first, u"Type") == "LOCALOLE" ? 0 : 1;
    type->text = type->entries[size_t(type->selection)];
    for (const PageControl& c : controls_) sync(c);
    update_enabled();
}

void GeneralPage::update_enabled() {
    bool localole = control(kType)->selection == 0;
    enable(kParams, localole);
    enable(kBufferlen, !localole);
}

void GeneralPage::on_select(std::uint32_t id) {
    if (id == kType) update_enabled();
}

void GeneralPage::on_click(std::uint32_t id) {
    if (id != kBrowse || !browse) return;
    std::string path = browse("Browse");
    if (!path.empty()) type_text(kServer, path);
}

void GeneralPage::apply() {
    for (const Ref<Dispatch>& o : objects_) {
        Dispatch* d = o.get();
        put_text(d, u"Server", control(kServer)->text, kMaxGeneralText);
        put_text(d, u"Params", control(kParams)->text, kMaxGeneralText);
        put_property(d, u"Bufferlen", variant_i2(field_number(control(kBufferlen)->text)));
        put_property(d, u"IsUnicode", variant_bool(control(kIsUnicode)->checked));
        put_property(d, u"ExplicitCallType", variant_bool(control(kExplicitCallType)->checked));
        put_property(d, u"DoMode", variant_bool(control(kDoMode)->checked));
        put_property(d, u"ArrayMode", variant_bool(control(kArrayMode)->checked));
        put_text(d, u"Type", control(kType)->selection == 0 ? "LOCALOLE" : "TCPIP");
    }
    changed_ = false;
}

// ---- TCPIP ----

TcpipPage::TcpipPage(ui::WindowLayer& ui) : PropertyPage(ui, "TCPIP") {
    using R = ui::Rect;  // left, top, width, height in dialog units
    auto left = [](int row) { return R{62, 7 + row * 22, 66, 12}; };
    auto left_label = [](int row) { return R{7, 7 + row * 22, 54, 12}; };
    auto right = [](int row) { return R{198, 7 + row * 22, 66, 12}; };
    auto right_label = [](int row) { return R{140, 7 + row * 22, 57, 12}; };
    controls_ = {
        make(PageControl::edit, kUsername, "Username", left(0), left_label(0)),
        make(PageControl::password, kPassword, "Password", right(0), right_label(0)),
        make(PageControl::edit, kTimeout, "Timeout", left(1), left_label(1)),
        make(PageControl::edit, kLocalTimeout, "LocalTimeout", right(1), right_label(1)),
        make(PageControl::edit, kPort, "Port", left(2), left_label(2)),
        make(PageControl::edit, kPartsize, "Partsize", right(2), right_label(2)),
        make(PageControl::edit, kUci, "UCI", left(3), left_label(3)),
        make(PageControl::edit, kVolgrp, "Volgrp", right(3), right_label(3)),
    };
}

void TcpipPage::fill() {
    if (objects_.empty()) return;
    Dispatch* first = objects_.front().get();
    control(kUsername)->text = text_property(first, u"Username");
    control(kPassword)->text = text_property(first, u"Password");
    control(kTimeout)->text = decimal(number_property(first, u"Timeout"));
    control(kLocalTimeout)->text = decimal(number_property(first, u"LocalTimeout"));
    control(kPort)->text = decimal(number_property(first, u"Port"));
    control(kPartsize)->text = decimal(number_property(first, u"Partsize"));
    control(kUci)->text = text_property(first, u"UCI");
    control(kVolgrp)->text = text_property(first, u"Volgrp");
    bool on = text_property(first, u"Type") != "LOCALOLE";
    for (PageControl& c : controls_) {
        c.enabled = on;
        sync(c);
    }
}

void TcpipPage::apply() {
    for (const Ref<Dispatch>& o : objects_) {
        Dispatch* d = o.get();
        put_text(d, u"Username", control(kUsername)->text);
        put_text(d, u"Password", control(kPassword)->text);
        put_text(d, u"Volgrp", control(kVolgrp)->text);
        put_text(d, u"UCI", control(kUci)->text);
        put_property(d, u"Port", variant_i2(field_number(control(kPort)->text)));
        put_property(d, u"Partsize", variant_i2(field_number(control(kPartsize)->text)));
        put_property(d, u"Timeout", variant_i2(field_number(control(kTimeout)->text)));
        put_property(d, u"LocalTimeout", variant_i2(field_number(control(kLocalTimeout)->text)));
    }
    changed_ = false;
}

}  // namespace zvk::command
