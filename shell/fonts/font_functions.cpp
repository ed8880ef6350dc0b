// The font functions' worker: measuring with a cached font and converting
// between pixels, points and dialog units.
#include "shell/fonts/font_functions.h"

#include <strings.h>

#include "platform/host_codepage.h"
#include "platform/ui/control_look.h"

namespace zvk {

namespace {

// a * b / c rounded to the nearest, halves away from zero.
long mul_div(long a, long b, long c) {
    // A zero divisor gives -1 instead of a division fault.
    if (c == 0) return -1;
    const long long p = static_cast<long long>(a) * b;
    // Half the divisor is added to or taken from the product, by the sign of the quotient, before
    // the truncating division. 10 pixels at 96 per inch are 720 / 96 = 7.5 points: (720 + 48) / 96
    // gives 8, and -10 pixels give -8.
    const long long half = (c > 0 ? c : -c) / 2;
    const long long q = ((p < 0) != (c < 0)) ? (p - half) / c : (p + half) / c;
    return static_cast<long>(q);
}

// Each byte is converted by itself. U+00E9 becomes the two bytes C3 A9 and U+20AC the three bytes
// E2 82 AC; three are enough for any single char16_t value.
std::string ansi_to_utf8(const std::string& text) {
    std::string out;
    for (unsigned char b : text) {
        const char16_t u = host_ansi_char(b);
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

}  // namespace

// On a false answer `units` keeps the value it had.
bool parse_font_units(const std::string& text, font_units& units) {
    struct name {
        const char* text;
        font_units units;
    };
    static constexpr name kNames[] = {
        {"PIXEL", font_units::pixel}, {"POINT", font_units::point}, {"ZDLG", font_units::zdlg}};
    for (const name& n : kNames) {
        if (strcasecmp(text.c_str(), n.text) != 0) continue;
        units = n.units;
        return true;
    }
    return false;
}

dialog_units dialog_base_units(ui::Backend& backend) {
    const ui::FontMetrics m = backend.font_metrics(ui::look::font());
    // Both values are at least 1 because the conversions divide by them.
    return dialog_units{m.char_width > 0 ? m.char_width : 1, m.height > 0 ? m.height : 1};
}

bool eval_font_function(font_cache& cache, ui::Backend& backend, int kind, font_spec spec, font_units units,
                        const std::string& text, long width, std::string& result) {
    result.clear();
    if (kind < FONT_WFONT || kind > FONT_WTWIDTH || spec.points <= 0 || spec.points > 255) return false;
    if (kind == FONT_WTFIT && (width < 0 || width > 65535)) return false;
    // Kept because acquire overwrites `spec` with what the display delivered, and the two are
    // compared below.
    const font_spec asked = spec;
    cached_font* font = cache.acquire(spec);
    if (font == nullptr) return true;
    // The font must exist as asked: its size and style, and for a named
    // face the face itself.
    const bool as_asked =
        spec.points == asked.points && spec.style == asked.style &&
        (asked.kind != FACE_NAMED || strcasecmp(spec.face.c_str(), asked.face.c_str()) == 0);
    // A font that differs from the request leaves the result empty. FACE_MTERM asked for at 12
    // points comes back with 11 and fails here, while a FACE_SANS request passes with whatever
    // face stands for it.
    if (as_asked) {
        const dialog_units dlg = dialog_base_units(backend);
        // Points count on the screen's own resolution.
        const ui::ScreenInfo screen = backend.screen_info();
        const long dpi_x = screen.dpi_x > 0 ? screen.dpi_x : kPixelsPerInch;
        const long dpi_y = screen.dpi_y > 0 ? screen.dpi_y : kPixelsPerInch;
        // Four horizontal dialog units make one base width: 21 pixels with a base of 7 are 12
        // units.
        auto horizontal_out = [&](long pixels) {
            switch (units) {
            case font_units::point: return mul_div(pixels, 72, dpi_x);
            case font_units::zdlg: return mul_div(pixels, 4, dlg.horizontal);
            default: return pixels;
            }
        };
        const std::string utf8 = ansi_to_utf8(text);
        switch (kind) {
        case FONT_WFONT: {
            // Heights use the vertical resolution and eight units to the base height: 16 pixels
            // are 12 points at 96 per inch, or 8 units when the base height is 16.
            long height = font->line_height;
            if (units == font_units::point) height = mul_div(height, 72, dpi_y);
            if (units == font_units::zdlg) height = mul_div(height, 8, dlg.vertical);
            result = std::to_string(height) + "," + std::to_string(horizontal_out(font->char_width)) + "," +
                     std::to_string(horizontal_out(font->average_width));
            break;
        }
        case FONT_WTWIDTH:
            result = std::to_string(horizontal_out(backend.text_extent(utf8, font->drawn)));
            break;
        case FONT_WTFIT: {
            // The limit is turned into pixels once, so the measured texts need no conversion and
            // no rounding of their own: 72 points at 96 per inch are 96 pixels.
            long limit = width;
            if (units == font_units::point) limit = mul_div(width, dpi_x, 72);
            if (units == font_units::zdlg) limit = mul_div(width, dlg.horizontal, 4);
            // The text is cut before it is converted, so `n` counts characters of the ANSI text
            // and a UTF-8 sequence is not split.
            auto fits = [&](std::size_t n) {
                return backend.text_extent(ansi_to_utf8(text.substr(0, n)), font->drawn) <= limit;
            };
            long answer = 0;
            if (fits(text.size())) {
                answer = static_cast<long>(text.size());
            } else if (text.size() > 1) {
                // The longest fitting start, by halves.
                std::size_t low = 0, high = text.size();
                // `low` is taken to fit (zero without measuring) and `high` is known not to. With
                // 10 characters of 8 pixels and a limit of 50, the middles 5, 7 and 6 measure 40,
                // 56 and 48, and the answer is 6. This relies on a longer start not being
                // narrower.
                while (high - low > 1) {
                    const std::size_t middle = low + (high - low) / 2;
                    if (fits(middle))
                        low = middle;
                    else
                        high = middle;
                }
                answer = static_cast<long>(low);
            }
            result = std::to_string(answer);
            break;
        }
        default: break;
        }
    }
    // Pairs with the acquire above whether or not the font was as asked. A font with no other user
    // is destroyed here and made again by the next call.
    cache.release(font);
    return true;
}

}  // namespace zvk
