// The tab strip's General and Tabs property pages.
#include "controls/tabstrip/tabstrip_pages.h"

#include <algorithm>
#include <string>
#include <vector>

#include "controls/tabstrip/tabstrip_control.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"
#include "platform/host_codepage.h"
#include "platform/ui/control_look.h"
#include "platform/ui/menu_view.h"
#include "platform/ui/messages.h"
#include "platform/ui/window_layer.h"

namespace zvk::ctl::tabstrip {

using namespace com;
namespace d = dispid;

namespace {

constexpr std::uint32_t BM_SETCHECK = 0x00F1;
constexpr std::uint32_t BM_CLICK = 0x00F5;
constexpr std::uint32_t CB_SETCURSEL = 0x014E;
constexpr std::uint32_t BM_GETCHECK = 0x00F0;
constexpr std::uint32_t CB_GETCURSEL = 0x0147;

// Dialog units in pixels (2 either way for the pages' font); both pages
// are 271 by 105 units.
constexpr int kUnit = 2;
constexpr int kPageWidth = 271, kPageHeight = 105;

ui::Rect pixels(const ui::Rect& dlu) {
    return {dlu.left * kUnit, dlu.top * kUnit, (dlu.left + dlu.right) * kUnit, (dlu.top + dlu.bottom) * kUnit};
}

// A call on an object's dispatch interface by DISPID; args in order.
HRESULT call(Dispatch* o, DispId id, uint16_t flags, std::vector<Variant> args, Variant* result) {
    if (!o) return E_POINTER;
    std::reverse(args.begin(), args.end());  // dispatch arguments go last first
    DispId named = DISPID_PROPERTYPUT;
    DispParams p{args.data(), flags == DISPATCH_PROPERTYPUT ? &named : nullptr, uint32_t(args.size()),
                 flags == DISPATCH_PROPERTYPUT ? 1u : 0u};
    Variant ignored;
    variant_init(&ignored);
    HRESULT h = o->invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &p, result ? result : &ignored, nullptr, nullptr);
    variant_clear(&ignored);
    for (Variant& a : args) variant_clear(&a);
    return h;
}

int number(Dispatch* o, DispId id) {
    ScopedVariant v;
    if (failed(call(o, id, DISPATCH_PROPERTYGET | DISPATCH_METHOD, {}, &v))) return 0;
    ScopedVariant t;
    if (failed(variant_change_type(&t, &v, 0, VT_I4))) return 0;
    return t.i4;
}

Ref<Dispatch> object(Dispatch* o, DispId id, std::vector<Variant> args) {
    ScopedVariant v;
    Ref<Dispatch> out;
    if (failed(call(o, id, DISPATCH_PROPERTYGET | DISPATCH_METHOD, std::move(args), &v))) return out;
    if (v.vt == VT_DISPATCH && v.disp) out = Ref<Dispatch>(v.disp);
    return out;
}

// One control of a page's dialog.
struct Field {
    enum Kind { check, combo, edit, scroll, button, label };
    Field(Kind kind, std::uint32_t id, std::string text, ui::Rect place)
        : kind(kind), id(id), text(std::move(text)), place(place) {}
    Kind kind;
    std::uint32_t id;  // 0: a label
    std::string text;  // a label's, a check box's or button's caption; an edit's content
    ui::Rect place;    // dialog units: left, top, width, height
    bool checked = false;
    int selection = -1;
    std::vector<std::string> entries;
    bool enabled = true;
};

class Page : public Object<com::PropertyPage> {
  public:
    explicit Page(const char* title) : title_(title) { ++g_objects; }
    ~Page() override {
        destroy();
        --g_objects;
    }

    HRESULT set_page_site(PropertyPageSite* site) override {
        site_ = Ref<PropertyPageSite>(site);
        return S_OK;
    }

    HRESULT get_page_info(PageInfo* info) override {
        if (!info) return E_POINTER;
        info->title = title_;
        info->doc_string = "Your Help String";
        info->width = kPageWidth * kUnit;
        info->height = kPageHeight * kUnit;
        return S_OK;
    }

    HRESULT activate(uint32_t parent, const PageRect& rect, bool) override {
        if (hwnd_) return E_UNEXPECTED;
        Ref<PropertyPageSiteWindows> windows;
        if (!site_ || failed(site_->query_interface(IID_IPropertyPageSiteWindows, windows.put_void())) || !windows ||
            !windows->window_layer())
            return E_FAIL;
        layer_ = windows->window_layer();
        if (parent && !layer_->is_window(parent)) {
            layer_ = nullptr;
            return E_INVALIDARG;
        }
        ui::CreateParams p;
        p.parent = parent;
        p.style = (parent ? ui::WS_CHILD : 0) | ui::WS_VISIBLE;
        p.rect = {rect.left, rect.top, rect.right, rect.bottom};
        p.proc = [this](ui::Hwnd h, std::uint32_t m, ui::WParam w, ui::LParam l) { return page_proc(h, m, w, l); };
        hwnd_ = layer_->create_window(p);
        if (!hwnd_) {
            layer_ = nullptr;
            return E_FAIL;
        }
        for (const Field& f : fields_) {
            if (!f.id) continue;
            ui::CreateParams c;
            c.parent = hwnd_;
            c.style = ui::WS_CHILD | ui::WS_VISIBLE;
            c.id = f.id;
            c.rect = pixels(f.place);
            c.text = f.text;
            c.proc = [this, id = f.id](ui::Hwnd h, std::uint32_t m, ui::WParam w, ui::LParam l) {
                return field_proc(id, h, m, w, l);
            };
            layer_->create_window(c);
        }
        if (!objects_.empty()) fill();
        for (const Field& f : fields_) show_field(f);
        dirty_ = false;
        return S_OK;
    }

    HRESULT deactivate() override {
        destroy();
        return S_OK;
    }

    HRESULT set_objects(uint32_t count, Unknown* const* objects) override {
        if (count && !objects) return E_POINTER;
        std::vector<Ref<Dispatch>> found;
        for (uint32_t i = 0; i < count; ++i) {
            Ref<Dispatch> o;
            if (!objects[i] || failed(objects[i]->query_interface(kTabstripIid, o.put_void())) || !o)
                return E_NOINTERFACE;
            found.push_back(std::move(o));
        }
        objects_ = std::move(found);
        return S_OK;
    }

    HRESULT show(uint32_t command) override {
        if (!hwnd_) return E_UNEXPECTED;
        layer_->show_window(hwnd_, int(command));
        return S_OK;
    }

    HRESULT move(const PageRect& rect) override {
        if (!hwnd_) return E_UNEXPECTED;
        layer_->move_window(hwnd_, ui::Rect{rect.left, rect.top, rect.right, rect.bottom});
        return S_OK;
    }

    HRESULT is_page_dirty() override { return dirty_ ? S_OK : S_FALSE; }

  protected:
    virtual void fill() = 0;
    // A person's action on a control.
    virtual void clicked(std::uint32_t) {}
    virtual void selected(std::uint32_t) {}
    virtual void typed(std::uint32_t) {}
    virtual void scrolled(std::uint32_t) {}

    Field* field(std::uint32_t id) {
        for (Field& f : fields_)
            if (f.id == id) return &f;
        return nullptr;
    }

    // The first change after the page was clean tells the site.
    void make_dirty() {
        if (dirty_) return;
        dirty_ = true;
        if (site_) site_->on_status_change(PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE);
    }
    void make_clean() { dirty_ = false; }

    // Puts a field's state into its window; what the page puts there
    // itself is not a person's change.
    void show_field(const Field& f) {
        if (!hwnd_ || !f.id) return;
        ui::Hwnd h = layer_->get_dlg_item(hwnd_, f.id);
        if (!h) return;
        showing_ = true;
        layer_->set_window_text(h, f.kind == Field::combo && f.selection >= 0 ? f.entries[size_t(f.selection)] : f.text);
        showing_ = false;
        layer_->enable_window(h, f.enabled);
        layer_->invalidate_rect(h, nullptr, false);
    }

    std::vector<Field> fields_;
    std::vector<Ref<Dispatch>> objects_;
    const char* title_;

  private:
    void destroy() {
        if (hwnd_ && layer_ && layer_->is_window(hwnd_)) layer_->destroy_window(hwnd_);
        hwnd_ = 0;
        layer_ = nullptr;
    }

    ui::LResult field_proc(std::uint32_t id, ui::Hwnd h, std::uint32_t msg, ui::WParam w, ui::LParam l) {
        Field* f = field(id);
        if (!f) return layer_->def_window_proc(h, msg, w, l);
        switch (msg) {
        case ui::WM_PAINT:
            paint(*f, h);
            return 0;
        case ui::WM_ERASEBKGND:
            return 1;
        case ui::WM_LBUTTONDOWN:
            if (!f->enabled) return 0;
            if (f->kind != Field::scroll) layer_->set_focus(h);
            if (f->kind == Field::scroll) {
                // The left half steps back, the right half on.
                const int x = int(int16_t(uint16_t(l & 0xFFFF)));
                const ui::Rect r = layer_->get_client_rect(h);
                layer_->send_message(hwnd_, ui::WM_HSCROLL, x < r.right / 2 ? ui::SB_LINELEFT : ui::SB_LINERIGHT,
                                     ui::LParam(h));
                return 0;
            }
            if (f->kind == Field::check || f->kind == Field::button) press(*f);
            if (f->kind == Field::combo) drop_list(*f, h);
            return 0;
        case ui::WM_SETFOCUS:
        case ui::WM_KILLFOCUS:
            // The caption's caret shows while it has the focus: put at the
            // text's end as it is painted, hidden at once when it goes.
            if (msg == ui::WM_KILLFOCUS && f->kind == Field::edit) layer_->set_caret(h, ui::Rect{}, false);
            layer_->invalidate_rect(h, nullptr, false);
            return 0;
        case ui::WM_KEYDOWN:
            if (key(*f, std::uint32_t(w))) return 0;
            break;
        case ui::WM_CHAR:
            character(*f, std::uint32_t(w));
            return 0;
        case BM_GETCHECK:
            return f->checked ? 1 : 0;
        case CB_GETCURSEL:
            return f->selection;
        default:
            break;
        }
        if (!showing_ && f->enabled) {
            if (msg == ui::WM_SETTEXT && f->kind == Field::edit && id == page_id::kCaption) {
                std::string text = l ? reinterpret_cast<const char*>(l) : "";
                f->text = text;
                layer_->def_window_proc(h, msg, w, l);
                layer_->invalidate_rect(h, nullptr, false);
                typed(id);
                return 1;
            }
            if (msg == BM_CLICK) {
                press(*f);
                return 0;
            }
            if (msg == BM_SETCHECK && f->kind == Field::check) {
                if (f->checked != (w != 0)) press(*f);
                return 0;
            }
            if (msg == CB_SETCURSEL && f->kind == Field::combo) {
                choose(*f, int(w));
                return 0;
            }
        }
        return layer_->def_window_proc(h, msg, w, l);
    }

    // Keys: Tab and Shift+Tab go from control to control; Space presses a
    // check box or button; Up and Down choose in the combo box; Left and
    // Right step the scroll bar.
    bool key(Field& f, std::uint32_t vk) {
        if (vk == ui::VK_TAB) {
            next_field(f.id, layer_->get_key_state(ui::VK_SHIFT) < 0);
            return true;
        }
        if (!f.enabled) return false;
        if (vk == ui::VK_SPACE && (f.kind == Field::check || f.kind == Field::button)) {
            press(f);
            return true;
        }
        if (f.kind == Field::combo && (vk == ui::VK_UP || vk == ui::VK_DOWN)) {
            choose(f, f.selection + (vk == ui::VK_UP ? -1 : 1));
            return true;
        }
        if (f.kind == Field::scroll && (vk == ui::VK_LEFT || vk == ui::VK_RIGHT)) {
            layer_->send_message(hwnd_, ui::WM_HSCROLL, vk == ui::VK_LEFT ? ui::SB_LINELEFT : ui::SB_LINERIGHT,
                                 ui::LParam(layer_->get_dlg_item(hwnd_, f.id)));
            return true;
        }
        return false;
    }

    // Typing into the caption: characters go at its end, Backspace takes
    // the last one (a whole UTF-8 sequence).
    void character(Field& f, std::uint32_t ch) {
        if (!f.enabled || f.id != page_id::kCaption) return;
        std::string t = f.text;
        if (ch == ui::VK_BACK) {
            if (t.empty()) return;
            size_t i = t.size() - 1;
            while (i > 0 && (uint8_t(t[i]) & 0xC0) == 0x80) --i;
            t.erase(i);
        } else if (ch >= 0x20 && ch != 0x7F && ch < 0x110000 && !(ch >= 0xD800 && ch < 0xE000)) {
            host_append_utf8(t, char32_t(ch));
        } else {
            return;
        }
        layer_->send_message(layer_->get_dlg_item(hwnd_, f.id), ui::WM_SETTEXT, 0, ui::LParam(t.c_str()));
    }

    void next_field(std::uint32_t from, bool back) {
        std::vector<std::uint32_t> order;
        for (const Field& f : fields_)
            if (f.id && f.enabled && f.id != page_id::kIndex) order.push_back(f.id);
        if (order.empty()) return;
        size_t i = 0;
        while (i < order.size() && order[i] != from) ++i;
        i = i == order.size() ? 0 : back ? (i + order.size() - 1) % order.size() : (i + 1) % order.size();
        layer_->set_focus(layer_->get_dlg_item(hwnd_, order[i]));
    }

    // The combo box's list drops down as the layer's popup menu below it.
    void drop_list(Field& f, ui::Hwnd h) {
        ui::MenuView menu;
        for (size_t i = 0; i < f.entries.size(); ++i) {
            ui::MenuView::Item item;
            item.id = std::uint32_t(i + 1);
            item.text = f.entries[i];
            item.checked = int(i) == f.selection;
            menu.items.push_back(item);
        }
        const std::uint32_t id = f.id;
        const std::uint32_t chosen =
            layer_->track_popup(h, menu, layer_->client_to_screen(h, ui::Point{0, layer_->get_client_rect(h).bottom}));
        if (Field* now = field(id); now && chosen) choose(*now, int(chosen) - 1);
    }

    void press(Field& f) {
        if (f.kind == Field::check) {
            f.checked = !f.checked;
            show_field(f);
        }
        if (f.kind == Field::check || f.kind == Field::button) clicked(f.id);
    }

    void choose(Field& f, int entry) {
        if (entry < 0 || entry >= int(f.entries.size())) return;
        f.selection = entry;
        show_field(f);
        selected(f.id);
    }

    ui::LResult page_proc(ui::Hwnd h, std::uint32_t msg, ui::WParam w, ui::LParam l) {
        if (msg == ui::WM_HSCROLL) {
            scrolled(std::uint32_t(w & 0xFFFF));
            return 0;
        }
        if (msg == ui::WM_ERASEBKGND) return 1;
        if (msg != ui::WM_PAINT) return layer_->def_window_proc(h, msg, w, l);
        const ui::Rect part = layer_->begin_paint(h);
        if (ui::Canvas* cv = layer_->canvas(h)) {
            cv->fill_rect(part, ui::look::kFace);
            const ui::FontSpec font = ui::look::font();
            const int height = cv->metrics(font).height;
            for (const Field& f : fields_) {
                if (f.id) continue;
                const ui::Rect r = pixels(f.place);
                cv->text(ui::Point{r.left, r.top + (r.bottom - r.top - height) / 2}, f.text, font, ui::look::kText,
                         ui::look::kFace, false);
            }
        }
        layer_->end_paint(h);
        for (const Field& f : fields_)
            if (ui::Hwnd c = f.id ? layer_->get_dlg_item(h, f.id) : 0) layer_->invalidate_rect(c, nullptr, false);
        return 0;
    }

    void paint(const Field& f, ui::Hwnd h) {
        layer_->begin_paint(h);
        ui::Canvas* cv = layer_->canvas(h);
        if (!cv) {
            layer_->end_paint(h);
            return;
        }
        namespace look = ui::look;
        const ui::Rect r = layer_->get_client_rect(h);
        const ui::FontSpec font = look::font();
        const int top = (r.bottom - cv->metrics(font).height) / 2;
        const ui::Colour ink = f.enabled ? look::kText : look::kGrayText;
        switch (f.kind) {
        case Field::check: {
            cv->fill_rect(r, look::kFace);
            const int bt = (r.bottom - 13) / 2;
            cv->fill_rect(ui::Rect{0, bt, 13, bt + 13}, look::kWindow);
            cv->frame_rect(ui::Rect{0, bt, 13, bt + 13}, look::kDarkShadow);
            if (f.checked)
                for (int t = 0; t < 2; ++t) {
                    cv->line(ui::Point{3, bt + 6 + t}, ui::Point{5, bt + 8 + t}, ink);
                    cv->line(ui::Point{5, bt + 8 + t}, ui::Point{9, bt + 4 + t}, ink);
                }
            cv->text(ui::Point{18, top}, f.text, font, ink, look::kFace, false);
            if (layer_->get_focus() == h)
                cv->frame_rect(ui::Rect{16, top - 1, 20 + cv->text_width(f.text, font), r.bottom - top + 1}, look::kShadow);
            break;
        }
        case Field::edit:
        case Field::combo: {
            const bool writable = f.kind == Field::combo || f.id == page_id::kCaption;
            cv->fill_rect(r, writable ? look::kWindow : look::kFace);
            look::edge(*cv, r, false);
            const std::string shown =
                f.kind == Field::combo ? (f.selection >= 0 ? f.entries[size_t(f.selection)] : "") : f.text;
            cv->text(ui::Point{3, top}, shown, font, ink, writable ? look::kWindow : look::kFace, false);
            if (f.id == page_id::kCaption) {
                // Typing goes at the end of the text: the caret stands there.
                const bool focused = f.enabled && layer_->get_focus() == h;
                const int x = std::min(r.right - 3, 3 + cv->text_width(shown, font));
                layer_->set_caret(h, ui::Rect{x, top, x + 1, top + cv->metrics(font).height}, focused);
            }
            if (f.kind == Field::combo) {
                const ui::Rect b{r.right - r.bottom, 1, r.right - 1, r.bottom - 1};
                cv->fill_rect(b, look::kFace);
                look::edge(*cv, b, true);
                const int cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2;
                for (int i = 0; i < 4; ++i)
                    cv->line(ui::Point{cx - 3 + i, cy - 2 + i}, ui::Point{cx + 4 - i, cy - 2 + i}, ink);
            }
            break;
        }
        case Field::scroll: {
            cv->fill_rect(r, look::kFace);
            const int side = r.bottom;
            const ui::Rect lb{0, 0, side, r.bottom}, rb{r.right - side, 0, r.right, r.bottom};
            look::edge(*cv, lb, true);
            look::edge(*cv, rb, true);
            const int cy = r.bottom / 2;
            for (int i = 0; i < 4; ++i) {
                cv->line(ui::Point{side / 2 - 2 + i, cy - i}, ui::Point{side / 2 - 2 + i, cy + i + 1}, ink);
                cv->line(ui::Point{r.right - side / 2 + 2 - i, cy - i}, ui::Point{r.right - side / 2 + 2 - i, cy + i + 1},
                         ink);
            }
            break;
        }
        case Field::button: {
            cv->fill_rect(r, look::kFace);
            look::edge(*cv, r, true);
            const int wpx = cv->text_width(f.text, font);
            cv->text(ui::Point{(r.right - wpx) / 2, top}, f.text, font, ink, look::kFace, false);
            if (layer_->get_focus() == h) cv->frame_rect(ui::Rect{3, 3, r.right - 3, r.bottom - 3}, look::kShadow);
            break;
        }
        case Field::label:
            break;
        }
        layer_->end_paint(h);
    }

    Ref<PropertyPageSite> site_;
    ui::WindowLayer* layer_ = nullptr;  // the site's, while active
    ui::Hwnd hwnd_ = 0;
    bool dirty_ = false;
    bool showing_ = false;  // the page itself is putting a field's text
};

using R = ui::Rect;  // left, top, width, height in dialog units

// ---- General ----

class GeneralPage final : public Page {
  public:
    GeneralPage() : Page("&General") {
        fields_ = {
            {Field::check, page_id::kEnabled, "Enabled", R{7, 7, 80, 10}},
            {Field::check, page_id::kMultiRow, "MultiRow", R{7, 22, 80, 10}},
            {Field::label, 0, "TabWidthStyle", R{7, 40, 60, 12}},
            {Field::combo, page_id::kTabWidthStyle, "", R{70, 40, 90, 12}},
        };
    }

    HRESULT apply() override {
        const bool enabled = field(page_id::kEnabled)->checked, multi = field(page_id::kMultiRow)->checked;
        const int style = field(page_id::kTabWidthStyle)->selection;
        for (const Ref<Dispatch>& o : objects_) {
            call(o.get(), d::kEnabled, DISPATCH_PROPERTYPUT, {variant_bool(enabled)}, nullptr);
            call(o.get(), d::kMultiRow, DISPATCH_PROPERTYPUT, {variant_bool(multi)}, nullptr);
            if (style >= 0) call(o.get(), d::kTabWidthStyle, DISPATCH_PROPERTYPUT, {variant_i2(int16_t(style))}, nullptr);
        }
        make_clean();
        return S_OK;
    }

  private:
    void fill() override {
        Dispatch* first = objects_.front().get();
        Field* style = field(page_id::kTabWidthStyle);
        style->entries = {"0 - Justified", "1 - NonJustified", "2 - Fixed"};
        const int s = number(first, d::kTabWidthStyle);
        style->selection = s >= 0 && s <= 2 ? s : -1;
        field(page_id::kEnabled)->checked = number(first, d::kEnabled) != 0;
        field(page_id::kMultiRow)->checked = number(first, d::kMultiRow) != 0;
    }
    void clicked(std::uint32_t) override { make_dirty(); }
    void selected(std::uint32_t) override { make_dirty(); }
};

// ---- Tabs ----

class TabsPage final : public Page {
  public:
    TabsPage() : Page("Tabs") {
        fields_ = {
            {Field::label, 0, "Index", R{7, 9, 30, 10}},
            {Field::edit, page_id::kIndex, "", R{40, 7, 40, 13}},
            {Field::scroll, page_id::kScroll, "", R{82, 7, 30, 13}},
            {Field::button, page_id::kInsert, "Insert Tab", R{150, 7, 55, 14}},
            {Field::button, page_id::kRemove, "Remove Tab", R{209, 7, 55, 14}},
            {Field::label, 0, "Caption", R{7, 30, 30, 10}},
            {Field::edit, page_id::kCaption, "", R{40, 28, 224, 13}},
        };
    }

    // Stores the caption and shows the page again; the tab changes are
    // all made on the first object, as everything else on this page.
    HRESULT apply() override {
        if (!objects_.empty()) {
            store_caption();
            refresh();
        }
        make_clean();
        return S_OK;
    }

  private:
    Ref<Dispatch> tabs() { return objects_.empty() ? Ref<Dispatch>() : object(objects_.front().get(), d::kTabs, {}); }
    int count() { return number(tabs().get(), d::kCount); }

    void keep_in_range(int n) {
        if (index_ < 1) index_ = 1;
        if (index_ > n) index_ = n;
    }

    void refresh() {
        const int n = count();
        keep_in_range(n);
        Field* index = field(page_id::kIndex);
        index->text = std::to_string(index_);
        show_field(*index);
        Field* remove = field(page_id::kRemove);
        remove->enabled = index_ >= 1 && index_ <= n;
        show_field(*remove);
        if (index_ >= 1 && index_ <= n) {
            Field* caption = field(page_id::kCaption);
            Ref<Dispatch> tab = object(tabs().get(), d::kItem, {variant_i2(int16_t(index_))});
            ScopedVariant v;
            caption->text.clear();
            if (tab && succeeded(call(tab.get(), d::kCaption, DISPATCH_PROPERTYGET, {}, &v)) && v.vt == VT_BSTR)
                caption->text = utf16_to_utf8(bstr_view(v.bstr));
            // Put by the page itself: not a change (see show_field).
            show_field(*caption);
        }
    }

    // The caption field (at most 127 characters, a surrogate pair never
    // split) becomes the current tab's caption, when that tab exists.
    void store_caption() {
        if (index_ < 1 || index_ > count()) return;
        Ref<Dispatch> tab = object(tabs().get(), d::kItem, {variant_i2(int16_t(index_))});
        if (!tab) return;
        std::u16string units = utf8_to_utf16(field(page_id::kCaption)->text);
        if (units.size() > kPageCaptionLimit) {
            units.resize(kPageCaptionLimit);
            if (!units.empty() && units.back() >= 0xD800 && units.back() < 0xDC00) units.pop_back();
        }
        call(tab.get(), d::kCaption, DISPATCH_PROPERTYPUT, {variant_bstr(units)}, nullptr);
    }

    void fill() override { refresh(); }

    void typed(std::uint32_t) override { make_dirty(); }

    void scrolled(std::uint32_t code) override {
        if (objects_.empty()) return;
        const int n = count();
        store_caption();
        if (code != ui::SB_LINELEFT && code != ui::SB_LINERIGHT) return;
        const int before = index_;
        index_ += code == ui::SB_LINELEFT ? -1 : 1;
        keep_in_range(n);
        if (index_ != before) refresh();
    }

    void clicked(std::uint32_t id) override {
        if (objects_.empty()) return;
        if (id == page_id::kInsert) {
            store_caption();
            call(tabs().get(), d::kAdd, DISPATCH_METHOD, {variant_i2(int16_t(index_ + 1)), variant_bstr(u"")}, nullptr);
            index_ = std::min(index_ + 1, count());
            refresh();
            make_clean();
        } else if (id == page_id::kRemove) {
            call(tabs().get(), d::kRemove, DISPATCH_METHOD, {variant_i2(int16_t(index_))}, nullptr);
            refresh();
            make_clean();
        }
    }

    int index_ = 1;  // 1-based; 0 when the control has no tabs
};

class PageFactory final : public Object<ClassFactory> {
  public:
    explicit PageFactory(bool general) : general_(general) {}
    HRESULT create_instance(Unknown* outer, const Guid& iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        if (general_) return make<GeneralPage>()->query_interface(iid, out);
        return make<TabsPage>()->query_interface(iid, out);
    }
    HRESULT lock_server(bool lock) override {
        lock ? ++g_locks : --g_locks;
        return S_OK;
    }

  private:
    bool general_;
};

}  // namespace

Ref<ClassFactory> make_page_factory(const Guid& clsid) {
    if (clsid == kGeneralPageClsid) return make<PageFactory>(true);
    if (clsid == kTabsPageClsid) return make<PageFactory>(false);
    return nullptr;
}

}  // namespace zvk::ctl::tabstrip
