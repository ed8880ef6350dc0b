// The property pages of the M.Command object.
#include "client/command/property_pages.h"

#include "client/command/command_ids.h"
#include "platform/ui/messages.h"

namespace zvk::command {

namespace {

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

void PropertyPage::set_objects(std::vector<CommandObject*> objects) { objects_ = std::move(objects); }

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
    ui_.set_window_text(h, shown);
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
    changed_ = true;
    sync(*c);
}

void PropertyPage::set_check(std::uint32_t id, bool checked) {
    PageControl* c = control(id);
    if (!c || !c->enabled || c->kind != PageControl::check) return;
    c->checked = checked;
    changed_ = true;
    sync(*c);
}

void PropertyPage::select(std::uint32_t id, int entry) {
    PageControl* c = control(id);
    if (!c || !c->enabled || c->kind != PageControl::combo || entry < 0 || entry >= int(c->entries.size()))
        return;
    c->selection = entry;
    c->text = c->entries[size_t(entry)];
    changed_ = true;
    sync(*c);
    on_select(id);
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
    const CommandProps& p = objects_.front()->state().props;
    control(kServer)->text = p.server;
    control(kParams)->text = p.params;
    control(kBufferlen)->text = decimal(p.bufferlen);
    control(kDoMode)->checked = p.do_mode != 0;
    control(kArrayMode)->checked = p.array_mode != 0;
    control(kIsUnicode)->checked = p.is_unicode != 0;
    control(kExplicitCallType)->checked = p.explicit_call_type != 0;
    PageControl* type = control(kType);
    type->selection = p.type == "LOCALOLE" ? 0 : 1;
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
    for (CommandObject* o : objects_) {
        CommandProps& p = o->state().props;
        p.server = control(kServer)->text.substr(0, kMaxGeneralText);
        p.params = control(kParams)->text.substr(0, kMaxGeneralText);
        p.bufferlen = field_number(control(kBufferlen)->text);
        if (!o->state().connected)
            p.is_unicode = control(kIsUnicode)->checked ? com::VARIANT_TRUE : com::VARIANT_FALSE;
        p.explicit_call_type = control(kExplicitCallType)->checked ? 1 : 0;
        p.do_mode = control(kDoMode)->checked ? com::VARIANT_TRUE : com::VARIANT_FALSE;
        p.array_mode = control(kArrayMode)->checked ? com::VARIANT_TRUE : com::VARIANT_FALSE;
        p.type = control(kType)->selection == 0 ? "LOCALOLE" : "TCPIP";
        o->state().changed = true;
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
    const CommandProps& p = objects_.front()->state().props;
    control(kUsername)->text = p.username;
    control(kPassword)->text = p.password;
    control(kTimeout)->text = decimal(p.timeout);
    control(kLocalTimeout)->text = decimal(p.local_timeout);
    control(kPort)->text = decimal(p.port);
    control(kPartsize)->text = decimal(p.partsize);
    control(kUci)->text = p.uci;
    control(kVolgrp)->text = p.volgrp;
    bool on = p.type != "LOCALOLE";
    for (PageControl& c : controls_) {
        c.enabled = on;
        sync(c);
    }
}

void TcpipPage::apply() {
    for (CommandObject* o : objects_) {
        CommandProps& p = o->state().props;
        p.username = control(kUsername)->text;
        p.password = control(kPassword)->text;
        p.volgrp = control(kVolgrp)->text;
        p.uci = control(kUci)->text;
        p.port = field_number(control(kPort)->text);
        p.partsize = field_number(control(kPartsize)->text);
        p.timeout = field_number(control(kTimeout)->text);
        p.local_timeout = field_number(control(kLocalTimeout)->text);
        o->state().changed = true;
    }
    changed_ = false;
}

}  // namespace zvk::command
