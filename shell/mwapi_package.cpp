// The host services of the package MWAPI that need no window model: the
// character-set conversions, the message sounds, starting programs, the
// control bitmap registrations, the process-wide custom storage and the
// inter-process event interface, which this system answers with fixed
// values.  The functions that work on elements and their windows are the
// windows' (mwapi/windows/host_functions).
#include "shell/mwapi_package.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

#include "automation/xc_registry.h"
#include "platform/com/class_registry.h"
#include "platform/com/guid.h"
#include "platform/host_codepage.h"
#include "platform/host_process.h"
#include "platform/settings.h"
#include "platform/ui/dialogs.h"
#include "shell/custom_storage.h"
#include "shell/host_packages.h"

namespace zvk {

namespace {

// The counted text area of the conversions and key names: a 16-bit length
// and 4094 bytes.
constexpr std::size_t kCountedRoom = 4094;
struct CountedArea {
    std::uint16_t length;
    char text[kCountedRoom];
};
CountedArea counted_area;

std::string_view text16(const unsigned char* p) {
    if (p == nullptr) return {};
    return {reinterpret_cast<const char*>(p + 2), std::size_t(p[0]) | std::size_t(p[1]) << 8};
}

// Writes a text into an output text16 buffer of `room` text bytes.
void put_text16(unsigned char* out, std::string_view text, std::size_t room) {
    if (out == nullptr) return;
    std::size_t n = std::min(text.size(), room);
    out[0] = std::uint8_t(n);
    out[1] = std::uint8_t(n >> 8);
    std::memcpy(out + 2, text.data(), n);
}

const std::array<std::uint8_t, 128>& oem_to_ansi() {
    static const std::array<std::uint8_t, 128> table = [] {
        std::array<std::uint8_t, 128> t;
        t.fill(std::uint8_t('?'));
        const std::uint8_t* to_oem = host_ansi_to_oem();
        for (int a = 0x80; a <= 0xFF; ++a) {
            std::uint8_t o = to_oem[a - 0x80];
            if (o >= 0x80 && t[o - 0x80] == std::uint8_t('?')) t[o - 0x80] = std::uint8_t(a);
        }
        return t;
    }();
    return table;
}

// Converts into the counted area; an argument longer than the area is
// cut to it.
const CountedArea* convert(const unsigned char* arg, bool to_oem) {
    std::string_view in = text16(arg);
    std::size_t n = std::min(in.size(), kCountedRoom);
    const std::uint8_t* ansi_oem = host_ansi_to_oem();
    const auto& oem_ansi = oem_to_ansi();
    for (std::size_t i = 0; i < n; ++i) {
        std::uint8_t b = std::uint8_t(in[i]);
        if (b >= 0x80) b = to_oem ? ansi_oem[b - 0x80] : oem_ansi[b - 0x80];
        counted_area.text[i] = char(b);
    }
    counted_area.length = std::uint16_t(n);
    return &counted_area;
}

const void* mwapi_ansi_to_oem(const unsigned char* text) { return convert(text, true); }
const void* mwapi_oem_to_ansi(const unsigned char* text) { return convert(text, false); }

void mwapi_beep(const unsigned char* kind) { ui::dialogs().sound(mwapi_beep_sound(text16(kind))); }

// The inter-process event interface is not served: fixed answers.
std::int32_t mwapi_no_pipe() { return 65537; }
std::int32_t mwapi_no_pipe_text(const unsigned char*) { return 65537; }
std::int32_t mwapi_server_respond(const unsigned char*) { return 65542; }
std::int32_t mwapi_suspend() { return 65545; }
void mwapi_close() {}
std::int32_t mwapi_pdisplay() { return 300; }
const char* mwapi_version() { return "No pipe in use"; }

std::int32_t mwapi_get_control_bitmap(const unsigned char* clsid, unsigned char* image) {
    std::string ref = mwapi_control_bitmap_ref(text16(clsid));
    put_text16(image, ref, 4092);
    return ref.empty() ? 0 : -1;
}

std::int32_t mwapi_xshell(const unsigned char* command, const unsigned char* mode) {
    return mwapi_start_program(text16(command), text16(mode));
}

// ---- the custom storage ------------------------------------------------------------------

std::string_view ctext(const char* p) { return p != nullptr ? std::string_view(p) : std::string_view(); }
std::int32_t storage_create(const char* file) { return MCustomStorage::Create(ctext(file)); }
std::int32_t storage_open(const char* file) { return MCustomStorage::Open(ctext(file)); }
std::int32_t storage_open_read(const char* file) { return MCustomStorage::OpenRead(ctext(file)); }
void storage_close() { MCustomStorage::Close(); }
std::int32_t storage_delete(const char* element) { return MCustomStorage::DeleteElement(ctext(element)); }
std::int32_t storage_is_stream(const char* element) { return MCustomStorage::IsStream(ctext(element)); }
std::int32_t storage_copy(const char* element, const char* file, const char* name) {
    return MCustomStorage::CopyElement(ctext(element), ctext(file), ctext(name));
}
std::int32_t storage_enum_start() { return MCustomStorage::Enum(); }
std::int32_t storage_enum_next(unsigned char* name) {
    const std::string next = MCustomStorage::NextName();
    put_text16(name, next, 4092);
    return next.empty() ? 0 : -1;
}

}  // namespace

std::uint32_t mwapi_beep_sound(std::string_view kind) {
    // Each keyword is compared over the argument's own length, so any
    // beginning of one selects it; a longer argument matches none.
    static constexpr std::pair<std::string_view, std::uint32_t> kSounds[] = {
        {"M,ERROR", ui::MB_ICONHAND},       {"M,INFO", ui::MB_ICONASTERISK}, {"M,QUEST", ui::MB_ICONQUESTION},
        {"M,WARN", ui::MB_ICONEXCLAMATION}, {"M,DEFAULT", ui::MB_OK},
    };
    for (const auto& [word, sound] : kSounds) {
        if (kind.size() > word.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < kind.size() && same; ++i)
            same = std::toupper(static_cast<unsigned char>(kind[i])) == static_cast<unsigned char>(word[i]);
        if (same) return sound;
    }
    return ui::kSimpleBeep;
}

std::string mwapi_control_bitmap_ref(std::string_view clsid) {
    // Only a well-formed class identifier names a key: any other text
    // could name another part of the settings store.
    auto id = com::guid_parse(clsid);
    if (!id) return {};
    std::string key = com::kClassesKey;
    key += "/CLSID/";
    key += com::guid_format(*id);
    key += "/ToolboxBitmap32";
    std::string value;
    if (!settings_get_string(key, "", value) || value.empty()) return {};
    if (value.size() > 255) value.resize(255);
    // "path, index" becomes "path,index": the blanks after the last comma go.
    size_t comma = value.rfind(',');
    if (comma != std::string::npos) {
        size_t end = comma + 1;
        while (end < value.size() && value[end] == ' ') ++end;
        value.erase(comma + 1, end - comma - 1);
    }
    std::string ref = "R,";
    ref += value;
    if (ref.size() > 4092) ref.resize(4092);
    return ref;
}

std::int32_t mwapi_start_program(std::string_view command, std::string_view mode) {
    // The show modes are checked as the system knows them; a program
    // started here has no window state to take from them.
    static constexpr std::pair<std::string_view, int> kModes[] = {
        {"Hidden", 0}, {"Visible", 8}, {"Minimized", 7}, {"Maximized", 3}, {"Active", 5}, {"Normal", 4},
    };
    if (!mode.empty() && !std::isdigit(static_cast<unsigned char>(mode[0]))) {
        bool known = false;
        for (const auto& [word, show] : kModes) {
            (void)show;
            known = known || (word.size() == mode.size() &&
                              std::equal(word.begin(), word.end(), mode.begin(), [](char a, char b) {
                                  return std::toupper(static_cast<unsigned char>(a)) ==
                                         std::toupper(static_cast<unsigned char>(b));
                              }));
        }
        if (!known) return -6;
    }
    std::string line(command);
    if (line.find('\0') != std::string::npos) line.resize(line.find('\0'));
    int err = 0;
    int pid = host_run(line.c_str(), false, false, &err, true);
    if (pid > 0) return 0;
    // Codes below 32 are the start's failure, one more than the host's
    // error number: a missing program gives 3.
    if (pid == 0 || err <= 0) err = 2;
    return err < 31 ? err + 1 : 32;
}

void shell_packages_install() {
    struct Entry {
        const char* package;
        const char* function;
        void* entry;
    };
    const Entry entries[] = {
        {"MWIN", "MSGBOX", reinterpret_cast<void*>(mwin_msgbox)},
        {"MWIN", "OPENFILE", reinterpret_cast<void*>(mwin_openfile)},
        {"MWIN", "SAVEFILE", reinterpret_cast<void*>(mwin_savefile)},
        {"MWAPI", "AnsiToOem", reinterpret_cast<void*>(mwapi_ansi_to_oem)},
        {"MWAPI", "Beep", reinterpret_cast<void*>(mwapi_beep)},
        {"MWAPI", "ClientEndEvent", reinterpret_cast<void*>(mwapi_no_pipe)},
        {"MWAPI", "ClientGetEvent", reinterpret_cast<void*>(mwapi_no_pipe_text)},
        {"MWAPI", "ClientRead", reinterpret_cast<void*>(mwapi_no_pipe_text)},
        {"MWAPI", "ClientWrite", reinterpret_cast<void*>(mwapi_no_pipe_text)},
        {"MWAPI", "Close", reinterpret_cast<void*>(mwapi_close)},
        {"MWAPI", "CloseCustomStorage", reinterpret_cast<void*>(storage_close)},
        {"MWAPI", "CopyStreamToStorage", reinterpret_cast<void*>(storage_copy)},
        {"MWAPI", "CreateCustomStorage", reinterpret_cast<void*>(storage_create)},
        {"MWAPI", "DeleteFromStorage", reinterpret_cast<void*>(storage_delete)},
        {"MWAPI", "EnumStorage", reinterpret_cast<void*>(storage_enum_start)},
        {"MWAPI", "GetControlBitmap", reinterpret_cast<void*>(mwapi_get_control_bitmap)},
        {"MWAPI", "IsStream", reinterpret_cast<void*>(storage_is_stream)},
        {"MWAPI", "NextEnum", reinterpret_cast<void*>(storage_enum_next)},
        {"MWAPI", "OemToAnsi", reinterpret_cast<void*>(mwapi_oem_to_ansi)},
        {"MWAPI", "OpenCustomStorage", reinterpret_cast<void*>(storage_open)},
        {"MWAPI", "OpenCustomStorageRead", reinterpret_cast<void*>(storage_open_read)},
        {"MWAPI", "PDisplay", reinterpret_cast<void*>(mwapi_pdisplay)},
        {"MWAPI", "ServerRead", reinterpret_cast<void*>(mwapi_no_pipe_text)},
        {"MWAPI", "ServerRespond", reinterpret_cast<void*>(mwapi_server_respond)},
        {"MWAPI", "Suspend", reinterpret_cast<void*>(mwapi_suspend)},
        {"MWAPI", "Version", reinterpret_cast<void*>(mwapi_version)},
        {"MWAPI", "XShell", reinterpret_cast<void*>(mwapi_xshell)},
    };
    for (const Entry& e : entries) xc_set_entry(e.package, e.function, e.entry);
}

}  // namespace zvk
