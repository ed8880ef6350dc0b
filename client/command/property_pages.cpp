// The property pages of the M.Command object.
#include "client/command/property_pages.h"

#include <algorithm>

#include "client/command/command_ids.h"
#include "platform/host_codepage.h"
#include "platform/ui/messages.h"

namespace zvk::command {

using namespace com;

namespace {

using ui::DialogItem;
using K = DialogItem::Kind;

// A property of an object through its dispatch interface.
Variant get_property(Dispatch* d, const char16_t* name) {
    // The caller owns the result and has to clear it; the helpers below do so with ScopedVariant.
    // A name the object does not know gives the empty variant, not an error.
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
    // The conversion lets a property of another type be read as text. One that cannot be converted
    // reads as an empty string.
    if (failed(variant_change_type(&t, &v, 0, VT_BSTR))) return {};
    return utf16_to_utf8(bstr_view(t.bstr));
}

int number_property(Dispatch* d, const char16_t* name) {
    ScopedVariant v(get_property(d, name));
    ScopedVariant t;
    // A failed conversion reads as 0. A true boolean need not become 1, so fill tests its flags
    // against zero.
    if (failed(variant_change_type(&t, &v, 0, VT_I4))) return 0;
    return t.i4;
}

// A put the object refuses (IsUnicode while connected) leaves it as it is.
void put_property(Dispatch* d, const char16_t* name, Variant value) {
    // Takes over value and clears it on every path, so callers pass a fresh variant and must not
    // use it afterwards.
    DispId id = 0;
    if (succeeded(d->get_ids_of_names(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id))) {
        // Automation expects the new value of a property put to be a named argument with this id.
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
        // A high surrogate in last place has lost its other half. With a limit of 127, a text of
        // 128 units whose 127th is a high surrogate is cut to 126.
        if (!units.empty() && units.back() >= 0xD800 && units.back() < 0xDC00) units.pop_back();
    }
    put_property(d, name, variant_bstr(units));
}

// The page object reports its size in pixels from the same 271 x 105, so the two places have to
// change together.
constexpr int kPageWidth = 271, kPageHeight = 105;  // dialog units
constexpr size_t kMaxGeneralText = 127;
// The open-file dialog's name buffer: 128 characters with the ending zero.
constexpr size_t kMaxBrowseName = 127;

std::string decimal(int v) { return std::to_string(v); }

// A decimal number at the start of a field (a sign, digits), as 16 bits.
int16_t field_number(const std::string& text) {
    // Leading spaces are skipped and reading stops at the first other character, so "12ab" gives
    // 12. A field without digits gives 0.
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    int64_t v = 0;
    // The bound on v ends the loop soon after 16 bits are passed, so a long row of digits cannot
    // overflow.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && v < 0x10000; ++i)
        v = v * 10 + (text[i] - '0');
    // Only the low 16 bits are kept: "65535" becomes -1, and "70000" becomes 4464 (70000 - 65536).
    return int16_t(uint16_t(uint64_t(negative ? -v : v) & 0xFFFF));
}

}  // namespace

// The handler below captures this page, so the page must stay at its address while the dialog can
// call it.
PropertyPage::PropertyPage(ui::WindowLayer& ui, std::string title, std::vector<DialogItem> items)
    : ui_(ui), title_(std::move(title)), dialog_(std::move(items)) {
    // A person's change marks the page changed (a button only acts).
    dialog_.on_change = [this](std::uint32_t id) {
        if (item(id).kind != K::button) {
            changed_ = true;
            // The listener hears of the change before on_person acts on it.
            if (on_change) on_change();
        }
        on_person(id);
    };
}

void PropertyPage::set_objects(std::vector<Ref<Dispatch>> objects) { objects_ = std::move(objects); }

void PropertyPage::set_objects(const std::vector<CommandObject*>& objects) {
    objects_.clear();
    for (CommandObject* o : objects) objects_.push_back(Ref<Dispatch>(o));
}

// Gives 0 until the dialog has a window, so the helpers that send messages do nothing before show.
ui::Hwnd PropertyPage::control_window(std::uint32_t id) const {
    return dialog_.hwnd() ? ui_.get_dlg_item(dialog_.hwnd(), id) : 0;
}

ui::Hwnd PropertyPage::show(ui::Hwnd parent) {
    ui::CreateParams p;
    p.parent = parent;
    // Without a parent the window cannot be a child, so WS_CHILD is left out and it stands on its
    // own.
    p.style = (parent ? ui::WS_CHILD : 0) | ui::WS_VISIBLE;
    p.rect = {0, 0, kPageWidth * ui::kDialogUnit, kPageHeight * ui::kDialogUnit};
    p.text = title_;
    // A zero return tells the caller that there is no window; nothing has been filled then.
    if (!dialog_.create(&ui_, p)) return 0;
    fill();
    // Reset after fill, so that loading the objects' values does not leave the page marked as
    // changed.
    changed_ = false;
    return dialog_.hwnd();
}

// Sets the item first and then displays it, because apply reads the item and not the window.
void PropertyPage::show_text(std::uint32_t id, std::string text) {
    item(id).text = std::move(text);
    dialog_.show_item(item(id));
}

// Unlike show_text, this goes through the control's window as a message. The text is passed as a
// pointer, which is valid because the send finishes before the call returns.
void PropertyPage::type_text(std::uint32_t id, const std::string& text) {
    if (ui::Hwnd h = control_window(id)) ui_.send_message(h, ui::WM_SETTEXT, 0, ui::LParam(text.c_str()));
}

// A click toggles the box, so it is sent only when the state differs; asking twice for the same
// state clicks once. Items of another kind are left alone, since a click would act on a button.
void PropertyPage::set_check(std::uint32_t id, bool checked) {
    ui::Hwnd h = control_window(id);
    if (h && item(id).kind == K::check && item(id).checked != checked) ui_.send_message(h, ui::BM_CLICK, 0, 0);
}

void PropertyPage::select(std::uint32_t id, int entry) {
    if (ui::Hwnd h = control_window(id)) ui_.send_message(h, ui::CB_SETCURSEL, ui::WParam(entry), 0);
}

void PropertyPage::click(std::uint32_t id) {
    if (ui::Hwnd h = control_window(id)) ui_.send_message(h, ui::BM_CLICK, 0, 0);
}

// ---- General ----

namespace {

using R = ui::Rect;  // left, top, width, height in dialog units

std::vector<DialogItem> general_items() {
    DialogItem type{K::combo, GeneralPage::kType, "", R{52, 20, 84, 12}};
    // The order is relied on elsewhere: fill, update_enabled and apply take entry 0 for LOCALOLE
    // and entry 1 for TCPIP.
    type.entries = {"0 - LOCALOLE", "1 - TCPIP"};
    return {
        {K::label, GeneralPage::kCaption, kDescription, R{7, 6, 257, 10}},
        {K::label, 0, "Type", R{7, 20, 44, 12}},
        type,
        {K::label, 0, "Bufferlen", R{146, 20, 44, 12}},
        {K::edit, GeneralPage::kBufferlen, "", R{192, 20, 72, 12}},
        {K::label, 0, "Params", R{7, 36, 44, 12}},
        {K::edit, GeneralPage::kParams, "", R{52, 36, 212, 12}},
        {K::label, 0, "Server", R{7, 52, 44, 12}},
        {K::edit, GeneralPage::kServer, "", R{52, 52, 190, 12}},
        {K::button, GeneralPage::kBrowse, "...", R{246, 52, 18, 12}},
        {K::check, GeneralPage::kDoMode, "DoMode", R{52, 70, 84, 10}},
        {K::check, GeneralPage::kArrayMode, "ArrayMode", R{146, 70, 84, 10}},
        {K::check, GeneralPage::kIsUnicode, "IsUnicode", R{52, 86, 84, 10}},
        {K::check, GeneralPage::kExplicitCallType, "ExplicitCallType", R{146, 86, 100, 10}},
    };
}

// Four rows of a label and its field on either side.
std::vector<DialogItem> tcpip_items() {
    struct Field {
        K kind;
        std::uint32_t id;
        const char* label;
    } const fields[] = {
        {K::edit, TcpipPage::kUsername, "Username"}, {K::password, TcpipPage::kPassword, "Password"},
        {K::edit, TcpipPage::kTimeout, "Timeout"},   {K::edit, TcpipPage::kLocalTimeout, "LocalTimeout"},
        {K::edit, TcpipPage::kPort, "Port"},         {K::edit, TcpipPage::kPartsize, "Partsize"},
        {K::edit, TcpipPage::kUci, "UCI"},           {K::edit, TcpipPage::kVolgrp, "Volgrp"},
    };
    std::vector<DialogItem> items;
    // Even entries go left and odd ones right, two to a row, rows 22 units apart. Entry 5
    // (Partsize) has top 7 + 2 * 22 = 51, its label at 140 and its field at 198. The bound must
    // match the number of fields; the last row ends at 85 of the page's 105 units.
    for (int i = 0; i < 8; ++i) {
        const int top = 7 + i / 2 * 22;
        const bool right = i % 2;
        items.push_back({K::label, 0, fields[i].label, right ? R{140, top, 57, 12} : R{7, top, 54, 12}});
        items.push_back({fields[i].kind, fields[i].id, "", right ? R{198, top, 66, 12} : R{62, top, 66, 12}});
    }
    return items;
}

}  // namespace

GeneralPage::GeneralPage(ui::WindowLayer& ui) : PropertyPage(ui, "General", general_items()) {
    // Held as a replaceable function, which on_person calls. An empty answer means that no usable
    // file was chosen, and the Server field then stays as it is.
    browse = [this](const std::string& title) -> std::string {
        ui::FileDialogSpec spec;
        spec.owner = window();
        spec.title = title;
        spec.file = item(kServer).text;
        const ui::FileDialogAnswer answer = ui_.file_dialog(spec);
        // A name longer than the dialog's buffer is an error of the
        // dialog's, and changes nothing.
        if (answer.result != 1 || answer.files.empty() || utf8_to_utf16(answer.files.front()).size() > kMaxBrowseName)
            return {};
        return answer.files.front();
    };
}

void GeneralPage::fill() {
    // Without objects the fields keep their initial contents and nothing is enabled or disabled.
    if (objects_.empty()) return;
    // Only the first object supplies the values shown, although apply writes to all of them.
    Dispatch* first = objects_.front().get();
    show_text(kServer, text_property(first, u"Server"));
    show_text(kParams, text_property(first, u"Params"));
    show_text(kBufferlen, decimal(number_property(first, u"Bufferlen")));
    const std::pair<std::uint32_t, const char16_t*> checks[] = {
        {kDoMode, u"DoMode"}, {kArrayMode, u"ArrayMode"}, {kIsUnicode, u"IsUnicode"}, {kExplicitCallType, u"ExplicitCallType"}};
    for (const auto& [id, name] : checks) {
        item(id).checked = number_property(first, name) != 0;
        dialog_.show_item(item(id));
    }
    // Any text but exactly "LOCALOLE" selects TCPIP, including the empty text of a failed read.
    item(kType).selection = text_property(first, u"Type") == "LOCALOLE" ? 0 : 1;
    dialog_.show_item(item(kType));
    // Has to follow the selection above, which it reads.
    update_enabled();
}

// Params can be edited for LOCALOLE only and Bufferlen for TCPIP only. A disabled field keeps its
// text, and apply still writes it.
void GeneralPage::update_enabled() {
    bool localole = item(kType).selection == 0;
    dialog_.enable(kParams, localole);
    dialog_.enable(kBufferlen, !localole);
}

void GeneralPage::on_person(std::uint32_t id) {
    if (id == kType) update_enabled();
    // Clearing browse turns the button off.
    if (id != kBrowse || !browse) return;
    std::string path = browse("Browse");
    // A path from the built-in dialog has at most 127 units, the limit apply sets for Server, so
    // it is not cut later.
    if (!path.empty()) type_text(kServer, path);
}

void GeneralPage::apply() {
    // Every field is written to every object, whether it was changed or not. With several objects
    // selected, the values filled from the first therefore reach the others too.
    for (const Ref<Dispatch>& o : objects_) {
        Dispatch* d = o.get();
        put_text(d, u"Server", item(kServer).text, kMaxGeneralText);
        put_text(d, u"Params", item(kParams).text, kMaxGeneralText);
        put_property(d, u"Bufferlen", variant_i2(field_number(item(kBufferlen).text)));
        put_property(d, u"IsUnicode", variant_bool(item(kIsUnicode).checked));
        put_property(d, u"ExplicitCallType", variant_bool(item(kExplicitCallType).checked));
        put_property(d, u"DoMode", variant_bool(item(kDoMode).checked));
        put_property(d, u"ArrayMode", variant_bool(item(kArrayMode).checked));
        put_text(d, u"Type", item(kType).selection == 0 ? "LOCALOLE" : "TCPIP");
    }
    // Cleared even when an object refused a value, because put_property does not report that.
    changed_ = false;
}

// ---- TCPIP ----

TcpipPage::TcpipPage(ui::WindowLayer& ui) : PropertyPage(ui, "TCPIP", tcpip_items()) {}

void TcpipPage::fill() {
    if (objects_.empty()) return;
    Dispatch* first = objects_.front().get();
    show_text(kUsername, text_property(first, u"Username"));
    // apply writes the password back with the rest, so it has to be loaded here: an empty field
    // would replace the object's password with an empty one.
    show_text(kPassword, text_property(first, u"Password"));
    show_text(kTimeout, decimal(number_property(first, u"Timeout")));
    show_text(kLocalTimeout, decimal(number_property(first, u"LocalTimeout")));
    // The port is shown as the unsigned number its 16 bits are.
    show_text(kPort, decimal(uint16_t(number_property(first, u"Port"))));
    show_text(kPartsize, decimal(number_property(first, u"Partsize")));
    show_text(kUci, text_property(first, u"UCI"));
    show_text(kVolgrp, text_property(first, u"Volgrp"));
    // Decided by the type the object has now; a choice on the General page counts only once it is
    // applied and this page is filled again.
    const bool on = text_property(first, u"Type") != "LOCALOLE";
    // Relies on the ids from kUsername to kVolgrp being consecutive, with these two at the ends. A
    // new field outside that range would not be switched.
    for (std::uint32_t id = kUsername; id <= kVolgrp; ++id) dialog_.enable(id, on);
}

void TcpipPage::apply() {
    for (const Ref<Dispatch>& o : objects_) {
        Dispatch* d = o.get();
        // The texts on this page are passed without a length limit, unlike Server and Params on
        // the General page.
        put_text(d, u"Username", item(kUsername).text);
        put_text(d, u"Password", item(kPassword).text);
        put_text(d, u"Volgrp", item(kVolgrp).text);
        put_text(d, u"UCI", item(kUci).text);
        // The port travels as a signed 16-bit value: "65535" is put as -1, and fill turns it back
        // into 65535 for display.
        put_property(d, u"Port", variant_i2(field_number(item(kPort).text)));
        put_property(d, u"Partsize", variant_i2(field_number(item(kPartsize).text)));
        put_property(d, u"Timeout", variant_i2(field_number(item(kTimeout).text)));
        put_property(d, u"LocalTimeout", variant_i2(field_number(item(kLocalTimeout).text)));
    }
    changed_ = false;
}

}  // namespace zvk::command
