// The element functions of MWAPI: reference texts, window handles and the
// window layer's operations on them, point conversion and key names.
#include "mwapi/windows/host_functions.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "automation/xc_registry.h"
#include "mwapi/model/display.h"
#include "mwapi/model/entity.h"
#include "mwapi/model/keywords.h"
#include "mwapi/model/model.h"
#include "mwapi/values/keys.h"
#include "mwapi/values/text.h"
#include "mwapi/values/units.h"
#include "mwapi/windows/ui_layer.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/draw.h"
#include "platform/ui/ui.h"

namespace zvk::mw {

namespace {

// Gives M code element operations through functions registered under the package name MWAPI. A
// registered wrapper turns the caller's raw arguments into views, calls the matching Mw function
// and returns its number, or a static area when the result is text. The Mw functions turn a
// reference text into an element, reach its window through the element's presentation, and then
// act on the window layer or convert units with metrics taken from the element and the screen.
// Failures come back as small codes, zero handles or empty texts, and the meaning of a code
// differs from function to function.
bool equal_nocase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

// Answers 0 to 15, or -1 for a character that is no hex digit, so callers must test the sign
// before using the value.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reads a counted text: two length bytes, low byte first, then the characters. The bytes 3, 0,
// 'T', 'o', 'p' give "Top". The view points into the caller's buffer, so it must not be kept after
// the call. A null pointer counts as empty text.
std::string_view text16(const unsigned char* p) {
    if (p == nullptr) return {};
    return {reinterpret_cast<const char*>(p + 2), std::size_t(p[0]) | std::size_t(p[1]) << 8};
}

// Guards against null because building a string_view from a null pointer is undefined.
std::string_view ctext(const char* p) { return p != nullptr ? std::string_view(p) : std::string_view(); }

// Null both when the element no longer resolves to an entity and when the entity has no
// presentation, so callers need one test for the two cases.
MPresentation* presentation_of(MElementRef ref) {
    MEntity* e = ref.GetEntity();
    return e != nullptr ? e->Presentation() : nullptr;
}

// Messages whose wParam or lParam the window layer and its controls take
// for an address: creation records, texts and buffers, item and position
// records.  Messages at WM_USER and above are private to their windows
// and may do the same.
bool carries_address(std::uint32_t message) {
    static constexpr std::uint32_t kAddressMessages[] = {
        ui::WM_CREATE,
        ui::WM_SETTEXT,
        ui::WM_GETTEXT,
        ui::WM_GETMINMAXINFO,
        ui::WM_DRAWITEM,
        0x002C /* MEASUREITEM */,
        0x002D /* DELETEITEM */,
        0x0039 /* COMPAREITEM */,
        ui::WM_WINDOWPOSCHANGING,
        ui::WM_WINDOWPOSCHANGED,
        0x004A /* COPYDATA */,
        ui::WM_NOTIFY,
        ui::WM_HELP,
        ui::WM_NCCREATE,
        ui::WM_NCCALCSIZE,
        0x007C /* STYLECHANGING */,
        0x007D /* STYLECHANGED */,
        ui::WM_MDICREATE,
    };
    if (message >= ui::WM_USER) return true;
    // Edit, list box and combo box messages with texts, rectangles and arrays.
    if (message >= 0x00B0 && message <= 0x00DF) return true;  // EM_*
    // The block is refused as a whole, even where a message in it takes plain numbers:
    // CB_SETCURSEL (0x014E) lies inside and counts as carrying an address.
    if (message >= 0x0140 && message <= 0x0163) return true;  // CB_*
    if (message >= 0x0180 && message <= 0x01B0) return true;  // LB_*
    return std::find(std::begin(kAddressMessages), std::end(kAddressMessages), message) !=
           std::end(kAddressMessages);
}

// The metrics an element's units convert with: the window layer's cell of
// its font size, the screen's resolution, the screen as the REL reference.
UnitMetrics metrics_of(MElementRef ref) {
    UnitMetrics m;
    ui::FontSpec font;
    MEntity* e = ref.GetEntity();
    if (e != nullptr && e->Table().Present(kw::FSIZE)) {
        // A size that is missing, not numeric or not positive leaves the FontSpec default in
        // place, since atoi answers 0 for text without a number.
        int size = std::atoi(e->Table().Text(kw::FSIZE).c_str());
        if (size > 0) font.points = size;
    }
    const ui::FontMetrics fm = ui::fixed_metrics(font);
    m.char_width = fm.char_width;
    m.char_height = fm.height;
    // The width is captured by value, so the function stays usable after the font metrics of this
    // call are gone. It counts bytes in a fixed cell: ten bytes at a width of 8 measure 80.
    m.measure_text = [w = fm.char_width](std::string_view t) { return int(t.size()) * w; };
    m.dialog_base_x = fm.char_width;
    m.dialog_base_y = fm.height;
    const MScreenFacts& screen = MModel::Get().Screen();
    m.reference_width = screen.width;
    m.reference_height = screen.height;
    return m;
}

// The units an element declares for itself, with pixels as the answer when the entity is gone, the
// property is absent, its text does not parse, or it parses to no kind at all. Callers therefore
// never get UnitsKind::none from here.
Units units_of(MElementRef ref) {
    Units u;
    u.kind = UnitsKind::pixel;
    MEntity* e = ref.GetEntity();
    if (e != nullptr && e->Table().Present(kw::UNITS)) {
        Units own;
        if (parse_units(e->Table().Text(kw::UNITS), own, MeDisplay::OemMode()) == status::ok &&
            own.kind != UnitsKind::none)
            u = own;
    }
    return u;
}

// ---- the registered functions ------------------------------------------------------------

std::string point_text;  // ConvertPoint's result area
// The result area of LocalKeyName: a 16-bit length directly followed by the characters, without a
// terminating zero. It is static, so the next call overwrites what an earlier caller was given.
struct CountedArea {
    std::uint16_t length;
    char text[4094];
} key_area;

void fn_client_end() { MModel::Get().Loop().Clear(); }
// The returned pointer refers to the static point_text and holds only until the next call. An
// empty string stands for a point or units that could not be converted.
const char* fn_convert_point(const char* point, const char* units, const unsigned char* element) {
    point_text = MwConvertPoint(ctext(point), ctext(units), text16(element));
    return point_text.c_str();
}
std::int32_t fn_get_hwnd(const unsigned char* element) { return MwGetHwnd(text16(element)); }
const void* fn_local_key_name(const unsigned char* key) {
    std::string name = MwLocalKeyName(text16(key));
    // The copy is bounded here as well as in MwLocalKeyName, so the memcpy stays inside the 4094
    // bytes of text even if the limit there changes.
    std::size_t n = std::min<std::size_t>(name.size(), 4092);
    std::memcpy(key_area.text, name.data(), n);
    key_area.length = std::uint16_t(n);
    return &key_area;
}
std::int32_t fn_mdi_cascade(const unsigned char* window, std::int32_t skip) {
    return MwMdiArrange(text16(window), 1, false, skip != 0);
}
std::int32_t fn_mdi_icon_arrange(const unsigned char* window) {
    return MwMdiArrange(text16(window), 0, false, false);
}
std::int32_t fn_mdi_tile(const unsigned char* window, std::int32_t horizontal, std::int32_t skip) {
    return MwMdiArrange(text16(window), 2, horizontal != 0, skip != 0);
}
std::int32_t fn_send_window_message(std::uint32_t window, std::uint32_t message, std::uint32_t wparam,
                                    std::int32_t lparam) {
    // The 64-bit answer of the window layer is narrowed to 32 bits for M code; the upper half is
    // lost.
    return std::int32_t(MwSendWindowMessage(window, message, wparam, lparam));
}
std::int32_t fn_set_z_order(const unsigned char* element, const unsigned char* position) {
    return MwSetZOrder(text16(element), text16(position));
}
std::int32_t fn_update_window(const unsigned char* element) { return MwUpdateWindow(text16(element)); }
std::int32_t fn_win_help(const unsigned char* file, const unsigned char* command, const unsigned char* data) {
    return MwWinHelp(text16(file), text16(command), text16(data));
}

// A signed 16-bit number: an optional sign and digits, at most 32767 (32768
// when negative).
bool parse_short(std::string_view t, std::int32_t* out) {
    bool negative = false;
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
        negative = t[0] == '-';
        t.remove_prefix(1);
    }
    if (t.empty()) return false;
    std::int32_t v = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
        // Checked after each digit, so v never exceeds 32768 before the next multiplication and
        // cannot overflow however long the text is. 32768 has to pass here because the sign is
        // judged only after the loop: "-32768" is accepted, "32768" is not.
        if (v > 32768) return false;
    }
    if (!negative && v > 32767) return false;
    *out = negative ? -v : v;
    return true;
}

}  // namespace

MElementRef ElementFromText(std::string_view text) {
    // Exactly eight digits fill the 32 bits, so the shifts below lose nothing. "0003001F" becomes
    // 0x0003001F, which splits into 3 and 31 for the reference.
    if (text.size() != 8) return MElementRef();
    std::uint32_t v = 0;
    for (char c : text) {
        const int d = hex_digit(c);
        if (d < 0) return MElementRef();
        v = v << 4 | std::uint32_t(d);
    }
    MElementRef ref(std::uint16_t(v >> 16), std::uint16_t(v & 0xFFFF));
    // Well-formed digits are not enough: a reference that is not valid is replaced by the null
    // one, so callers can go straight to IsWindow or IsGadget.
    return ref.IsValid() ? ref : MElementRef();
}

std::uint32_t ElementWindow(MElementRef ref) {
    if (!ref.IsWindow() && !ref.IsGadget()) return 0;
    MPresentation* p = presentation_of(ref);
    return p != nullptr ? p->GetWnd() : 0;
}

// Nothing tells a malformed text, a vanished element and an element without a window apart; each
// gives 0.
std::int32_t MwGetHwnd(std::string_view element) {
    return std::int32_t(ElementWindow(ElementFromText(element)));
}

// Answers 1 when the text names neither a window nor a gadget, otherwise 0. An element without a
// presentation or without windows also answers 0, with nothing redrawn. The title has a window of
// its own and needs its own update.
std::int32_t MwUpdateWindow(std::string_view element) {
    MElementRef ref = ElementFromText(element);
    if (!ref.IsWindow() && !ref.IsGadget()) return 1;
    if (MPresentation* p = presentation_of(ref)) {
        ui::Ui& ui = MwUi();
        if (p->GetWnd() != 0) ui.update_window(p->GetWnd());
        if (p->GetTitleWnd() != 0) ui.update_window(p->GetTitleWnd());
    }
    return 0;
}

std::int32_t MwSetZOrder(std::string_view element, std::string_view position) {
    ui::Hwnd after = ui::HWND_TOP;
    // The length selects the only keyword that could match. No keyword has eight characters, so
    // that length is free to mean a reference text, naming the element to be placed behind. The
    // position is judged before the element, so when both are bad the answer is 2, not 1.
    switch (position.size()) {
    case 3:
        if (!equal_nocase(position, "Top")) return 2;
        after = ui::HWND_TOP;
        break;
    case 6:
        if (!equal_nocase(position, "Bottom")) return 2;
        after = ui::HWND_BOTTOM;
        break;
    case 7:
        if (!equal_nocase(position, "TopMost")) return 2;
        after = ui::HWND_TOPMOST;
        break;
    case 9:
        if (!equal_nocase(position, "NoTopMost")) return 2;
        after = ui::HWND_NOTOPMOST;
        break;
    case 8:
        after = ElementWindow(ElementFromText(position));
        if (after == 0) return 2;
        break;
    default: return 2;
    }
    MElementRef ref = ElementFromText(element);
    const ui::Hwnd hwnd = ElementWindow(ref);
    if (hwnd == 0) return 1;
    ui::Ui& ui = MwUi();
    // The flags keep size, position and activation as they are, which is why an empty rectangle
    // can be passed; only the stacking order changes.
    ui.set_window_pos(hwnd, after, {}, ui::SWP_NOSIZE | ui::SWP_NOMOVE | ui::SWP_NOACTIVATE);
    ui.invalidate_rect(hwnd, nullptr, true);
    // The presentation needs no null test here: the window handle came from it and was not 0. For
    // a keyword position, the presentation receives the HWND_ constant instead of a real window
    // handle.
    if (ref.IsGadget()) presentation_of(ref)->OnPlacedBehind(after);
    return 0;
}

std::int32_t MwMdiArrange(std::string_view window, int kind, bool horizontal, bool skip_disabled) {
    MSsvnRootState& roots = MModel::Get().Roots();
    std::size_t at = 0;
    // The text is looked up among the root windows instead of being parsed as a reference, so a
    // child element or an unknown name gives -1, as does a root window whose type is not ZMDI.
    if (!roots.windows.Find(window, &at)) return -1;
    MElementRef ref = roots.windows.At(at);
    if (!ref.IsWindow() || ref.GetType() != etype::ZMDI) return -1;
    MPresentation* p = presentation_of(ref);
    const ui::Hwnd client = p != nullptr ? p->GetMdiClient() : 0;
    // An MDI window whose client does not exist yet has nothing to arrange, and that counts as
    // success.
    if (client == 0) return 0;
    ui::Ui& ui = MwUi();
    const std::uint32_t skip = skip_disabled ? ui::MDITILE_SKIPDISABLED : 0;
    switch (kind) {
    case 0: ui.send_message(client, ui::WM_MDIICONARRANGE, 0, 0); break;
    case 1: ui.send_message(client, ui::WM_MDICASCADE, skip, 0); break;
    // Any kind other than 0 and 1 tiles. The direction and the skip flag travel together in
    // wParam, while icon arrangement uses neither.
    default:
        ui.send_message(client, ui::WM_MDITILE,
                        (horizontal ? ui::MDITILE_HORIZONTAL : ui::MDITILE_VERTICAL) | skip, 0);
        break;
    }
    return 0;
}

std::string MwConvertPoint(std::string_view point, std::string_view units, std::string_view element) {
    const bool oem = MeDisplay::OemMode();
    UnitValue pos;
    if (parse_position(point, pos, oem) != status::ok) return {};
    MElementRef ref = ElementFromText(element);
    // Text that names no window or gadget falls back to the display, so an empty element converts
    // in the display's terms instead of failing.
    if (!ref.IsWindow() && !ref.IsGadget()) ref = MModel::Get().DisplayRef();
    const UnitMetrics m = metrics_of(ref);
    // The point goes through device pixels. Units written in the point itself are weighed against
    // the element's own by effective_units, and the same metrics serve both directions, so
    // font-based units use one cell size throughout.
    const DevicePoint px =
        to_device(effective_units(pos, units_of(ref)), pos.parts & (UnitValue::kFirst | UnitValue::kSecond),
                  pos.first, pos.second, m, DevicePoint{});
    Units target;
    if (parse_units(units, target, oem) != status::ok) return {};
    // Without target units there is nothing to format in, so an empty units text that parses to
    // none gives an empty result.
    if (target.kind == UnitsKind::none) return {};
    std::string out = format_in_units(px.x, px.y, target, m, false, oem);
    if (out.size() > 255) out.resize(255);
    return out;
}

std::string MwLocalKeyName(std::string_view key) {
    KeyCode code;
    if (!parse_key(key, code)) return {};
    std::string name = format_key_local(code);
    if (name.size() > 4092) name.resize(4092);
    return name;
}

std::int64_t MwSendWindowMessage(std::uint32_t window, std::uint32_t message, std::uint32_t wparam,
                                 std::int32_t lparam) {
    // The refusal answers 0, which a caller cannot tell from a window that itself answered 0.
    if (carries_address(message)) return 0;
    return MwUi().send_message(window, message, wparam, lparam);
}

// Looks the command up without regard to case, then reads the data in the form that command needs.
// The request is built in a local and moved to the caller only on success, so a failure leaves
// *out untouched. A null out just checks the texts.
std::int32_t MwHelpRequest(std::string_view file, std::string_view command, std::string_view data,
                           ui::HelpRequest* out) {
    enum Data { kNone, kNumber, kText, kMultiKey, kWindow };
    struct Command {
        std::string_view name;
        std::uint32_t code;
        Data data;
    };
    static constexpr Command kCommands[] = {
        {"Context", 1, kNumber},        {"Contents", 3, kNone},    {"SetContents", 5, kNumber},
        {"ContextPopup", 8, kNumber},   {"Key", 0x101, kText},     {"PartialKey", 0x105, kText},
        {"MultiKey", 0x201, kMultiKey}, {"Command", 0x102, kText}, {"SetWinPos", 0x203, kWindow},
        {"ForceFile", 9, kNone},        {"HelpOnHelp", 4, kNone},  {"Quit", 2, kNone},
        {"Finder", 0xB, kNone},
    };
    const Command* found = nullptr;
    for (const Command& c : kCommands)
        if (equal_nocase(c.name, command)) found = &c;
    if (found == nullptr) return -5;
    ui::HelpRequest r;
    r.file = std::string(file);
    r.command = found->code;
    const bool oem = MeDisplay::OemMode();
    switch (found->data) {
    case kNone: break;
    case kNumber: {
        if (data.empty()) return -4;
        std::uint64_t v = 0;
        for (char c : data) {
            if (c < '0' || c > '9') return -4;
            // Large numbers stick at 0xFFFFFFFF instead of wrapping: "4294967296" gives
            // 4294967295. Clamping at each digit also keeps the 64-bit product from overflowing.
            v = std::min<std::uint64_t>(v * 10 + std::uint64_t(c - '0'), 0xFFFFFFFFu);
        }
        r.number = std::uint32_t(v);
        break;
    }
    case kText: r.text = std::string(data); break;
    case kMultiKey: {
        size_t comma = data.find(',');
        // The key table is a single character, so the comma must be the second one: "K,print"
        // gives table 'K' and text "print", while "KK,print" fails with -3.
        if (comma != 1) return -3;
        r.key_table = data[0];
        r.text = oem_to_ansi_if(data.substr(2), oem);
        break;
    }
    case kWindow: {
        // x,y,dx,dy,show;member
        size_t semi = data.find(';');
        if (semi == std::string_view::npos) return -2;
        std::string_view head = data.substr(0, semi);
        std::int32_t* numbers[] = {&r.x, &r.y, &r.dx, &r.dy};
        // Each round takes one number and its comma off the front, leaving the show word in head.
        // "10,20,300,200,Show;main" fills x=10, y=20, dx=300, dy=200, leaves "Show", and ends with
        // the text "main".
        for (std::int32_t* n : numbers) {
            size_t comma = head.find(',');
            if (comma == std::string_view::npos || !parse_short(head.substr(0, comma), n)) return -2;
            head.remove_prefix(comma + 1);
        }
        static constexpr std::string_view kShow[] = {
            "Hide", "ShowNormal", "ShowMinimized",   "ShowMaximized", "ShowNoActivate",
            "Show", "Minimize",   "ShowMinNoActive", "ShowNA",        "Restore"};
        r.show = -1;
        // The index in kShow is the value stored, so the order of the names must not change:
        // "Hide" gives 0, "Show" 5 and "Restore" 9.
        for (std::size_t i = 0; i < std::size(kShow); ++i)
            if (equal_nocase(kShow[i], head)) r.show = std::int32_t(i);
        if (r.show < 0) return -2;
        r.text = oem_to_ansi_if(data.substr(semi + 1), oem);
        break;
    }
    }
    if (out != nullptr) *out = std::move(r);
    return 0;
}

// The sign separates the two kinds of failure: negative codes come from reading the texts, before
// the viewer is asked, and 1 means the viewer declined.
std::int32_t MwWinHelp(std::string_view file, std::string_view command, std::string_view data) {
    ui::HelpRequest request;
    const std::int32_t code = MwHelpRequest(file, command, data, &request);
    if (code != 0) return code;
    return ui::dialogs().show_help(request) ? 0 : 1;
}

void MwHostFunctionsInstall() {
    struct Entry {
        const char* function;
        void* entry;
    };
    // The casts to void* drop the signatures, so the compiler cannot notice a mismatch. Changing a
    // wrapper's parameters or result means changing how the package declares that function too.
    const Entry entries[] = {
        {"ClientEnd", reinterpret_cast<void*>(fn_client_end)},
        {"ConvertPoint", reinterpret_cast<void*>(fn_convert_point)},
        {"GetHWND", reinterpret_cast<void*>(fn_get_hwnd)},
        {"LocalKeyName", reinterpret_cast<void*>(fn_local_key_name)},
        {"MdiCascade", reinterpret_cast<void*>(fn_mdi_cascade)},
        {"MdiIconArrange", reinterpret_cast<void*>(fn_mdi_icon_arrange)},
        {"MdiTile", reinterpret_cast<void*>(fn_mdi_tile)},
        {"SendWindowMessage", reinterpret_cast<void*>(fn_send_window_message)},
        {"SetZOrder", reinterpret_cast<void*>(fn_set_z_order)},
        {"UpdateWindow", reinterpret_cast<void*>(fn_update_window)},
        {"WinHelp", reinterpret_cast<void*>(fn_win_help)},
    };
    for (const Entry& e : entries) xc_set_entry("MWAPI", e.function, e.entry);
}

}  // namespace zvk::mw
