// The font functions.
#include "mwapi/windows/font_functions.h"

#include <cstdint>

#include "mwapi/model/display.h"
#include "mwapi/model/error_state.h"
#include "mwapi/model/model.h"
#include "mwapi/values/colors_fonts.h"
#include "mwapi/values/scalars.h"
#include "mwapi/values/text.h"
#include "mwapi/values/units.h"
#include "mwapi/windows/presentation.h"
#include "platform/host_codepage.h"

namespace zvk::mw {

namespace {

// a * b / c rounded to the nearest, as the system's scaling does.
std::int32_t mul_div(std::int32_t a, std::int32_t b, std::int32_t c) {
    if (c == 0) return 0;
    const std::int64_t p = std::int64_t(a) * b;
    const std::int64_t r = (p >= 0 ? p + c / 2 : p - c / 2) / c;
    return std::int32_t(r);
}

[[noreturn]] void refuse() { MwRaiseCode(53); }

}  // namespace

void MwFontFunction(int kind, const std::string_view* args, int n, std::string* out) {
    const int first = kind == 0 ? 0 : kind == 1 ? 2 : 1;
    if (n < first + 4) refuse();
    Units units;
    if (parse_units(args[first + 3], units) != status::ok) refuse();
    if (units.kind != UnitsKind::pixel && units.kind != UnitsKind::point && units.kind != UnitsKind::dialog)
        refuse();
    FontFace face;
    std::uint8_t size = 0, style = 0;
    if (parse_font_face(args[first], face) != status::ok) refuse();
    if (parse_font_size(args[first + 1], size) != status::ok) refuse();
    if (parse_font_style(args[first + 2], style) != status::ok) refuse();
    std::uint16_t width = 0;
    if (kind == 1 && parse_ushort_value(args[1], width) != status::ok) refuse();

    ui::Ui& u = MModel::Get().Ui();
    const ui::ScreenInfo screen = u.backend().screen_info();
    ui::Canvas* canvas = u.backend().measuring_canvas();
    static const FaceSettings settings{"DejaVu Sans", "DejaVu Sans Mono", "DejaVu Sans", "DejaVu Serif"};
    ui::FontSpec font{face_to_request(face, settings), size, (style & kStyleBold) != 0, (style & kStyleItalic) != 0};
    const ui::FontMetrics m = canvas ? canvas->metrics(font) : ui::fixed_metrics(font);
    const ui::FontMetrics sys = ui::fixed_metrics(ui::FontSpec{});
    auto text_width = [&](std::string_view text) {
        // The text is ANSI; the window layer measures UTF-8.
        std::string utf8;
        for (unsigned char c : text) {
            if (c < 0x80) {
                utf8 += char(c);
            } else {
                const char16_t u16 = host_ansi_char(c);
                if (u16 < 0x800) {
                    utf8 += char(0xC0 | (u16 >> 6));
                } else {
                    utf8 += char(0xE0 | (u16 >> 12));
                    utf8 += char(0x80 | ((u16 >> 6) & 0x3F));
                }
                utf8 += char(0x80 | (u16 & 0x3F));
            }
        }
        return canvas ? canvas->text_width(utf8, font) : std::int32_t(text.size()) * m.char_width;
    };
    auto to_units_x = [&](std::int32_t px) {
        if (units.kind == UnitsKind::point) return mul_div(px, 72, screen.dpi_x);
        if (units.kind == UnitsKind::dialog) return mul_div(px, 4, sys.char_width);
        return px;
    };
    switch (kind) {
    case 0: {
        std::int32_t height = m.height;
        if (units.kind == UnitsKind::point) height = mul_div(height, 72, screen.dpi_y);
        if (units.kind == UnitsKind::dialog) height = mul_div(height, 8, sys.height);
        *out += std::to_string(height);
        *out += ',';
        *out += std::to_string(to_units_x(m.char_width));
        *out += ',';
        *out += std::to_string(to_units_x(m.char_width));
        return;
    }
    case 1: {
        std::string text(args[0]);
        text = oem_to_ansi_if(text, MeDisplay::OemMode());
        std::int32_t limit = width;
        if (units.kind == UnitsKind::point) limit = mul_div(width, screen.dpi_x, 72);
        if (units.kind == UnitsKind::dialog) limit = mul_div(width, sys.char_width, 4);
        auto fits = [&](std::size_t count) { return text_width(std::string_view(text).substr(0, count)) <= limit; };
        std::size_t result;
        if (fits(text.size())) {
            result = text.size();
        } else if (text.size() <= 1) {
            result = 0;
        } else {
            std::size_t low = 0, high = text.size();
            while (high - low > 1) {
                const std::size_t middle = low + (high - low) / 2;
                if (fits(middle))
                    low = middle;
                else
                    high = middle;
            }
            result = low;
        }
        *out += std::to_string(result);
        return;
    }
    default: {
        std::string text(args[0]);
        text = oem_to_ansi_if(text, MeDisplay::OemMode());
        *out += std::to_string(to_units_x(text_width(text)));
        return;
    }
    }
}

}  // namespace zvk::mw
