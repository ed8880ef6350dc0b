// The terminal font list, the best-fit search and the combo box's order.
#include "shell/fonts/terminal_fonts.h"

#include <cstdlib>

#include "shell/fonts/face_list.h"
#include "shell/fonts/font_cache.h"

namespace zvk {

namespace {

terminal_font measured(ui::Backend& backend, const ui::FontSpec& spec, bool truetype) {
    const ui::FontMetrics m = backend.font_metrics(spec);
    return terminal_font{spec, m.char_width, m.height, truetype};
}

// Only the cell is compared, so two different faces with equal cells count as one choice.
bool has_cell(const terminal_font_list& list, int width, int height) {
    for (const terminal_font& f : list.entries)
        if (f.width == width && f.height == height) return true;
    return false;
}

}  // namespace

void build_terminal_font_list(terminal_font_list& list, ui::Backend& backend, bool rebuild,
                              const std::string& scalable_face, const std::string& sizes) {
    if (rebuild) list.entries.clear();
    // A filled list is left as it is, and the face and sizes passed in then have no effect.
    if (!list.entries.empty()) return;
    // Measured before the search for faces, because the last step compares its cell with the
    // entries and find_terminal_font falls back on it.
    list.stock = measured(backend, stock_terminal_font(), false);
    face_list faces;
    faces.rebuild(backend);
    // Bitmap faces of fixed pitch, one entry per distinct cell.
    for (const face_entry& face : faces.entries()) {
        if (face.scalable || !face.fixed_pitch) continue;
        for (std::uint8_t points : face.sizes) {
            const terminal_font f = measured(backend, ui::FontSpec{face.name, points, false, false}, false);
            // The first face to give a cell keeps it. A size that measures zero in either
            // direction is dropped.
            if (f.width > 0 && f.height > 0 && !has_cell(list, f.width, f.height)) list.entries.push_back(f);
        }
    }
    // The scalable face in the sizes of the setting.
    const std::string face = machine_face(scalable_face, &faces);
    const face_entry* entry = faces.find_face(face);
    // The name may already be a substitute from machine_face, such as "DejaVu Sans Mono" for
    // "Lucida Console". It is used only if the display lists it, it has a fixed pitch and it is
    // realised under that same name.
    if (entry != nullptr && entry->fixed_pitch && backend.realised_face(face) == face) {
        for (std::size_t at = 0; at < sizes.size();) {
            std::size_t comma = sizes.find(',', at);
            if (comma == std::string::npos) comma = sizes.size();
            const std::string item = sizes.substr(at, comma - at);
            // Moved past the comma before the item is checked, so an item that is skipped cannot
            // hold up the loop.
            at = comma + 1;
            char* end = nullptr;
            const long points = std::strtol(item.c_str(), &end, 10);
            // The whole item must be a number: "5,,12pt,14" gives 5 and 14. A leading blank is
            // accepted by strtol, a trailing one is not.
            if (item.empty() || end == item.c_str() || *end != 0 || points < 1 || points > 98) continue;
            const terminal_font f = measured(backend, ui::FontSpec{face, int(points), false, false}, true);
            // Cells are not compared here, so a scalable entry may share its cell with a bitmap
            // one. The kind then decides between them in find_terminal_font.
            if (f.width > 0 && f.height > 0) list.entries.push_back(f);
        }
    }
    // The stock font is a choice too, so the box can show it selected.
    if (!has_cell(list, list.stock.width, list.stock.height)) list.entries.push_back(list.stock);
}

namespace {
// The static sits inside a function so that it is constructed at first use, even when a source is
// installed during static initialisation.
std::function<terminal_font_settings()>& settings_source() {
    static std::function<terminal_font_settings()> source;
    return source;
}
}  // namespace

void set_terminal_font_settings_source(std::function<terminal_font_settings()> source) {
    settings_source() = std::move(source);
}

terminal_font_settings current_terminal_font_settings() {
    return settings_source() ? settings_source()() : terminal_font_settings{};
}

terminal_font_list& shared_terminal_fonts(ui::Backend& backend) {
    static terminal_font_list list;
    static std::uint64_t built_for = 0;
    // The cells are the display's: another display measures them again
    // (known by its serial: a new one may stand where an old one was).
    const bool rebuild = built_for != backend.serial();
    // The settings are read only when a build is due, so a change to them shows only after the
    // next build. The test for an empty list covers the first call even if the serial equals the
    // starting 0.
    if (rebuild || list.entries.empty()) {
        const terminal_font_settings settings = current_terminal_font_settings();
        build_terminal_font_list(list, backend, rebuild, settings.face, settings.sizes);
    }
    built_for = backend.serial();
    return list;
}

// Goes through the entries once, keeping the best so far. The answer refers into the list, so it
// must not be held across a rebuild.
const terminal_font& find_terminal_font(const terminal_font_list& list, int width, int height, char kind,
                                        bool& truetype) {
    const terminal_font* best = nullptr;
    auto kind_rank = [&](const terminal_font& f) {
        // 1 for the kind asked for (bitmap unless 'T').
        return (kind == 'T') == f.truetype ? 1 : 0;
    };
    for (const terminal_font& f : list.entries) {
        if (width > 0) {
            if (f.width > width) continue;
            // A greater width wins whatever the height. For 8 by 16, an 8 x 12 entry replaces a 7
            // x 16 one.
            if (best == nullptr || f.width > best->width) {
                best = &f;
                continue;
            }
            if (f.width < best->width) continue;
            if (height > 0 && f.height != best->height) {
                const bool f_fits = f.height <= height, b_fits = best->height <= height;
                // A height within the one asked for beats any above it, however near: for 16, a
                // height of 12 is preferred to 17. When both are on the same side, the nearer wins
                // and the earlier entry keeps a tie.
                if (f_fits != b_fits) {
                    if (f_fits) best = &f;
                } else if (std::abs(height - f.height) < std::abs(height - best->height)) {
                    best = &f;
                }
                continue;
            }
            // The kind only settles equal cells, and a kind of 0 ranks as bitmap here. With no
            // height asked for, entries of equal width but different heights leave the first one
            // in place.
            if (f.height == best->height && kind_rank(f) > kind_rank(*best)) best = &f;
        } else {
            if (f.height > height) continue;
            if (best == nullptr || f.height > best->height) {
                best = &f;
                continue;
            }
            // Unlike the search by width, a kind of 0 has no preference here and the first entry
            // of that height stays.
            if (f.height == best->height && (kind == 'T' || kind == 'R') && kind_rank(f) > kind_rank(*best))
                best = &f;
        }
    }
    if (best == nullptr) {
        truetype = false;
        return list.stock;
    }
    truetype = best->truetype;
    return *best;
}

// Returns -1, 0 or 1. Zero means the same cell and kind; the face names are not compared, so
// different faces can be equal in this order.
int compare_terminal_fonts(const terminal_font& a, const terminal_font& b) {
    if (a.width != b.width) return a.width < b.width ? -1 : 1;
    if (a.height != b.height) return a.height < b.height ? -1 : 1;
    if (a.truetype != b.truetype) return a.truetype ? 1 : -1;
    return 0;
}

std::string terminal_font_label(const terminal_font& font) {
    std::string s = std::to_string(font.width);
    s += " x ";
    s += std::to_string(font.height);
    if (font.truetype) s += "  TT";
    return s;
}

}  // namespace zvk
