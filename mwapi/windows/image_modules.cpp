// Image modules: shared libraries read through their picture export.
#include "mwapi/windows/image_modules.h"

#include <cctype>
#include <charconv>
#include <map>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/host_dl.h"

namespace zvk::mw {

namespace {

// Loads shared libraries that export pictures as XPM rows and decodes those rows into images.
// OpenImageModule tries several file names for one module, looks up the picture exports and shares
// one ImageModule per library handle through a table of weak pointers. Reading asks an export for
// the rows of a number and passes them to decode_xpm_rows. The mutex guards the table, and a
// module's destructor removes its own entry before it gives the library back.
std::mutex g_mutex;
// Open modules by library handle: the loader answers the same handle for a
// library already loaded, so two names of one file share one module.
std::map<void*, std::weak_ptr<ImageModule>>& open_modules() {
    // Allocated once and never deleted, so a module destroyed during program exit still finds the
    // table alive. The weak pointers keep no library loaded.
    static auto* modules = new std::map<void*, std::weak_ptr<ImageModule>>;
    return *modules;
}

// The name's last four characters in lower case ("" when shorter).
std::string extension(const std::string& name) {
    if (name.size() < 4) return "";
    std::string ext = name.substr(name.size() - 4);
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// The names to try, in order.
std::vector<std::string> candidates(const std::string& name) {
    // The name as given comes first. "pics/Tools.DLL" then adds "pics/Tools.so" and
    // "pics/libTools.so"; a stem that already starts with "lib" gets no second prefix. Names with
    // other extensions are tried only as written.
    std::vector<std::string> out{name};
    const std::string ext = extension(name);
    if (ext != ".dll" && ext != ".exe") return out;
    const std::size_t slash = name.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : name.substr(0, slash + 1);
    const std::string stem = name.substr(dir.size(), name.size() - dir.size() - 4);
    if (stem.empty()) return out;
    out.push_back(dir + stem + ".so");
    if (stem.compare(0, 3, "lib") != 0) out.push_back(dir + "lib" + stem + ".so");
    return out;
}

// Loads one name: a path as given; a bare name from the program's folder,
// else through the library search path.
void* load(const std::string& name) {
    // Receives the loader's reason for a failure, which is dropped: a failed load just moves the
    // caller on to the next candidate.
    std::string why;
    if (name.find('/') != std::string::npos) return host_dl_open(name.c_str(), &why, nullptr);
    const std::string dir = host_program_dir();
    if (!dir.empty()) {
        std::string path = dir;
        path += '/';
        path += name;
        if (void* lib = host_dl_open(path.c_str(), &why, nullptr)) return lib;
    }
    return host_dl_load(name.c_str(), nullptr);
}

// Takes one non-negative number off the front of s, after any spaces. With "16 8 2 1" four calls
// give 16, 8, 2 and 1. On failure the digits stay in s.
bool number(std::string_view& s, int* out) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    const auto r = std::from_chars(s.data(), s.data() + s.size(), *out);
    if (r.ec != std::errc() || *out < 0) return false;
    s.remove_prefix(std::size_t(r.ptr - s.data()));
    return true;
}

bool hex_colour(std::string_view v, std::uint32_t* rgb) {
    if (v.size() != 7 || v[0] != '#') return false;
    // The end pointer is compared as well because from_chars stops quietly at the first non-hex
    // character: "#12G456" would otherwise pass as 0x12.
    const auto r = std::from_chars(v.data() + 1, v.data() + 7, *rgb, 16);
    return r.ec == std::errc() && r.ptr == v.data() + 7;
}

}  // namespace

// Expects the header row, then one row per colour, then one row per line of pixels. Any malformed
// row gives an empty image, never a partial one. The caller must supply as many rows as the header
// promises, or a null pointer where they stop.
ui::Image decode_xpm_rows(const char* const* rows, const ui::ColourMap& map) {
    if (rows == nullptr || rows[0] == nullptr) return {};
    std::string_view head(rows[0]);
    int w, h, colours, cpp;
    if (!number(head, &w) || !number(head, &h) || !number(head, &colours) || !number(head, &cpp)) return {};
    // The limits bound the work and memory a header can ask for: at most 4096 by 4096 pixels and
    // 4096 colours, with keys of one to four characters.
    if (w <= 0 || h <= 0 || w > 4096 || h > 4096 || colours <= 0 || colours > 4096 || cpp <= 0 || cpp > 4)
        return {};
    std::map<std::string_view, std::uint32_t> table;
    for (int i = 0; i < colours; ++i) {
        const char* row = rows[1 + i];
        if (row == nullptr) return {};
        std::string_view line(row);
        if (line.size() < std::size_t(cpp) + 3) return {};
        // Keys are views into the row texts, so the rows must stay in memory until decoding ends.
        // With one character per pixel, ". c #FF0000" gives the key "." and, without a map, the
        // pixel 0xFFFF0000.
        const std::string_view key = line.substr(0, std::size_t(cpp));
        std::string_view rest = line.substr(std::size_t(cpp));
        if (rest.substr(0, 3) != " c ") return {};
        rest.remove_prefix(3);
        std::uint32_t argb = 0;
        // "None" keeps the value 0, a fully transparent pixel. Other colours are made opaque, and
        // the mask stops a colour map from disturbing the alpha byte.
        if (rest != "None") {
            std::uint32_t rgb;
            if (!hex_colour(rest, &rgb)) return {};
            argb = 0xFF000000u | ((map ? map(rgb) : rgb) & 0xFFFFFFu);
        }
        table[key] = argb;
    }
    ui::Image image;
    image.width = w;
    image.height = h;
    image.pixels.reserve(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y) {
        const char* row = rows[1 + colours + y];
        if (row == nullptr) return {};
        const std::string_view line(row);
        if (line.size() != std::size_t(w) * std::size_t(cpp)) return {};
        for (int x = 0; x < w; ++x) {
            const auto it = table.find(line.substr(std::size_t(x) * std::size_t(cpp), std::size_t(cpp)));
            // A pixel key missing from the colour table fails the whole image.
            if (it == table.end()) return {};
            image.pixels.push_back(it->second);
        }
    }
    return image;
}

ImageModule::~ImageModule() {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // Another load of the library may have taken the slot since.
        const auto it = open_modules().find(lib_);
        // Only an expired entry is erased. If the library was opened again in the meantime, the
        // slot belongs to a live module and must stay.
        if (it != open_modules().end() && it->second.expired()) open_modules().erase(it);
    }
    host_dl_close(lib_);
}

// Separates two failures: missing when there is no bitmap export or it has no rows for the id,
// malformed when rows exist but do not decode. error is written without a test, so it must not be
// null.
ui::Image ImageModule::Read(std::uint16_t id, const ui::ColourMap& map, ui::ImageError* error) const {
    const char* const* rows = bitmap_ ? bitmap_(id) : nullptr;
    if (rows == nullptr) {
        *error = ui::ImageError::missing;
        return {};
    }
    ui::Image image = decode_xpm_rows(rows, map);
    *error = image.empty() ? ui::ImageError::malformed : ui::ImageError::none;
    return image;
}

ui::Image ImageModule::ReadIcon(std::uint16_t index, ui::ImageError* error) const {
    const char* const* rows = icon_ ? icon_(index) : nullptr;
    if (rows == nullptr) {
        *error = ui::ImageError::missing;
        return {};
    }
    // Icons are decoded without a colour map and keep the colours stored in their rows.
    ui::Image image = decode_xpm_rows(rows, nullptr);
    *error = image.empty() ? ui::ImageError::malformed : ui::ImageError::none;
    return image;
}

std::shared_ptr<ImageModule> OpenImageModule(const std::string& name, ui::ImageError* error) {
    *error = ui::ImageError::missing;
    if (name.empty()) return nullptr;
    for (const std::string& candidate : candidates(name)) {
        void* lib = load(candidate);
        if (lib == nullptr) continue;
        auto bitmap = reinterpret_cast<ImageModule::RowsFn>(host_dl_symbol(lib, "zvk_module_bitmap"));
        auto icon = reinterpret_cast<ImageModule::RowsFn>(host_dl_symbol(lib, "zvk_module_icon"));
        // A library without either export is no image module. It is closed to balance the load,
        // and the search ends here with the error still set to missing, even if other candidates
        // remain.
        if (bitmap == nullptr && icon == nullptr) {
            host_dl_close(lib);
            return nullptr;
        }
        std::lock_guard<std::mutex> lock(g_mutex);
        // Indexing creates an empty entry for a new handle. An empty or expired entry fails to
        // lock, and the new module then takes the slot.
        std::weak_ptr<ImageModule>& slot = open_modules()[lib];
        if (std::shared_ptr<ImageModule> held = slot.lock()) {
            // Loaded already: the loader counted this load once more.
            host_dl_close(lib);
            *error = ui::ImageError::none;
            return held;
        }
        std::shared_ptr<ImageModule> module(new ImageModule(lib, bitmap, icon));
        slot = module;
        *error = ui::ImageError::none;
        return module;
    }
    return nullptr;
}

// Counts table entries, so a module drops out only once its destructor has run.
std::size_t OpenImageModuleCount() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return open_modules().size();
}

// The extension matches in either case, but the rest of the file name must match exactly. For a
// program named "demo", "bin/demo.EXE" is accepted and "Demo.exe" is not; the folder is ignored.
bool NamesOwnProgram(const std::string& name) {
    if (extension(name) != ".exe") return false;
    const std::string program = host_program_name();
    const std::size_t slash = name.rfind('/');
    const std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
    return !program.empty() && file.size() == program.size() + 4 && file.compare(0, program.size(), program) == 0;
}

}  // namespace zvk::mw
