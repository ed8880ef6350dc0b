// The property pages of the M.Command object.
#include "client/command/property_pages.h"

#include "client/command/command_ids.h"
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

void put_text(Dispatch* d, const char16_t* name, const std::string& text) {
    put_property(d, name, variant_bstr(utf8_to_utf16(text)));
}

// Dialog units to pixels for the window layer's fixed 8 x 16 character
// cell: a unit is a quarter of a character's width and an eighth of its
// height.
constexpr int kUnitX = 2, kUnitY = 2;
constexpr int kPageWidth = 271, kPageHeight = 105;
constexpr size_t kMaxGeneralText = 127;

PageControl make(PageControl::Kind kind, std::uint32_t id, std::string label,
                 std::vector<std::string> entries = {}) {
    PageControl c{kind, id, std::move(label), std::string(), false, -1, std::move(entries), true};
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

}  // namespace

PropertyPage::PropertyPage(ui::Ui& ui, std::string title) : ui_(ui), title_(std::move(title)) {}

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
    if (!syncing_) {
        PageControl* c = control(id);
        if (c && msg == ui::WM_SETTEXT &&
            (c->kind == PageControl::edit || c->kind == PageControl::password)) {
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
    hwnd_ = ui_.create_window(p);
    // Two columns of rows: a label and its control.
    int row = 0;
    for (const PageControl& c : controls_) {
        int column = row % 2, line = row / 2;
        int x = (6 + column * 134) * kUnitX, y = (6 + line * 16) * kUnitY;
        ui::CreateParams cp;
        cp.parent = hwnd_;
        cp.style = ui::WS_CHILD | ui::WS_VISIBLE;
        cp.id = c.id;
        cp.proc = [this, id = c.id](ui::Hwnd h, std::uint32_t msg, ui::WParam w, ui::LParam l) {
            return control_proc(id, h, msg, w, l);
        };
        cp.rect = {x + 50 * kUnitX, y, x + 128 * kUnitX, y + 12 * kUnitY};
        if (c.kind == PageControl::caption || c.kind == PageControl::check || c.kind == PageControl::button)
            cp.rect.left = x;
        if (c.kind != PageControl::caption && c.kind != PageControl::check && c.kind != PageControl::button) {
            ui::CreateParams label;
            label.parent = hwnd_;
            label.style = ui::WS_CHILD | ui::WS_VISIBLE;
            label.rect = {x, y, x + 48 * kUnitX, y + 12 * kUnitY};
            label.text = c.label;
            ui_.create_window(label);
        }
        ui_.create_window(cp);
        ++row;
    }
    fill();
    changed_ = false;
    return hwnd_;
}

void PropertyPage::sync(const PageControl& c) {
    ui::Hwnd h = control_window(c.id);
    if (!h) return;
    std::string shown;
    switch (c.kind) {
    case PageControl::edit:
    case PageControl::combo: shown = c.text; break;
    case PageControl::password: shown.assign(c.text.size(), '*'); break;
    case PageControl::check: shown = (c.checked ? "[x] " : "[ ] ") + c.label; break;
    case PageControl::caption:
    case PageControl::button: shown = c.label; break;
    }
    syncing_ = true;
    ui_.set_window_text(h, shown);
    syncing_ = false;
    ui_.enable_window(h, c.enabled);
}

void PropertyPage::enable(std::uint32_t id, bool on) {
    if (PageControl* c = control(id)) {
        c->enabled = on;
        sync(*c);
    }
}

void PropertyPage::type_text(std::uint32_t id, const std::string& text) {
    PageControl* c = control(id);
    if (!c || !c->enabled) return;
    c->text = text;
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

GeneralPage::GeneralPage(ui::Ui& ui) : PropertyPage(ui, "General") {
    controls_ = {
        make(PageControl::caption, kCaption, kDescription),
        make(PageControl::combo, kType, "Type", {"0 - LOCALOLE", "1 - TCPIP"}),
        make(PageControl::edit, kBufferlen, "Bufferlen"),
        make(PageControl::edit, kParams, "Params"),
        make(PageControl::edit, kServer, "Server"),
        make(PageControl::button, kBrowse, "..."),
        make(PageControl::check, kDoMode, "DoMode"),
        make(PageControl::check, kArrayMode, "ArrayMode"),
        make(PageControl::check, kIsUnicode, "IsUnicode"),
        make(PageControl::check, kExplicitCallType, "ExplicitCallType"),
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
        put_text(d, u"Server", control(kServer)->text.substr(0, kMaxGeneralText));
        put_text(d, u"Params", control(kParams)->text.substr(0, kMaxGeneralText));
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

TcpipPage::TcpipPage(ui::Ui& ui) : PropertyPage(ui, "TCPIP") {
    controls_ = {
        make(PageControl::edit, kUsername, "Username"),
        make(PageControl::password, kPassword, "Password"),
        make(PageControl::edit, kTimeout, "Timeout"),
        make(PageControl::edit, kLocalTimeout, "LocalTimeout"),
        make(PageControl::edit, kPort, "Port"),
        make(PageControl::edit, kPartsize, "Partsize"),
        make(PageControl::edit, kUci, "UCI"),
        make(PageControl::edit, kVolgrp, "Volgrp"),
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
