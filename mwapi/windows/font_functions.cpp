// The font functions: the M arguments read here, the measuring done by
// the shell's font-function worker on the model's window layer.
#include "mwapi/windows/font_functions.h"

#include <cstdint>
#include <memory>

#include "mwapi/model/display.h"
#include "mwapi/model/error_state.h"
#include "mwapi/model/model.h"
#include "mwapi/values/colors_fonts.h"
#include "mwapi/values/scalars.h"
#include "mwapi/values/text.h"
#include "mwapi/values/units.h"
#include "mwapi/windows/ui_layer.h"
#include "platform/ui/ui.h"
#include "shell/fonts/face_list.h"
#include "shell/fonts/font_cache.h"
#include "shell/fonts/font_functions.h"

namespace zvk::mw {

namespace {

[[noreturn]] void refuse() { MwRaiseCode(53); }

// The fonts the functions measure with, for the window layer the model
// runs on; made again when the model moves to another one.  The worker
// releases every font it takes, so nothing stays cached between calls.
struct Measurer {
    const MModel* model = nullptr;
    ui::Backend* backend = nullptr;
    face_list faces;
    std::unique_ptr<font_cache> cache;
};

font_cache& cache_for(const MModel& model, ui::Backend& backend) {
    static Measurer m;
    if (m.model != &model || m.backend != &backend || !m.cache) {
        m.cache.reset();
        m.faces.rebuild(backend);
        m.cache = std::make_unique<font_cache>(backend, &m.faces);
        m.backend = &backend;
        m.model = &model;
    }
    return *m.cache;
}

}  // namespace

void MwFontFunction(int kind, const std::string_view* args, int n, std::string* out) {
    const int first = kind == 0 ? 0 : kind == 1 ? 2 : 1;
    if (n < first + 4) refuse();
    Units units;
    if (parse_units(args[first + 3], units) != status::ok) refuse();
    font_units measure_units;
    switch (units.kind) {
    case UnitsKind::pixel: measure_units = font_units::pixel; break;
    case UnitsKind::point: measure_units = font_units::point; break;
    case UnitsKind::dialog: measure_units = font_units::zdlg; break;
    default: refuse();
    }
    FontFace face;
    std::uint8_t size = 0, style = 0;
    if (parse_font_face(args[first], face) != status::ok) refuse();
    if (parse_font_size(args[first + 1], size) != status::ok) refuse();
    if (parse_font_style(args[first + 2], style) != status::ok) refuse();
    std::uint16_t width = 0;
    if (kind == 1 && parse_ushort_value(args[1], width) != status::ok) refuse();

    // The face kinds and style bits of the values are the worker's.
    font_spec spec;
    spec.kind = static_cast<int>(face.kind);
    if (face.kind == FaceKind::named) spec.face = face.name;
    spec.points = size;
    spec.style = style;
    // The measured text is ANSI; in the OEM-character mode M gives OEM.
    std::string text;
    if (kind != 0) text = oem_to_ansi_if(std::string(args[0]), MeDisplay::OemMode());
    MModel& model = MModel::Get();
    ui::Backend& backend = MwUi().backend();
    std::string result;
    if (!eval_font_function(cache_for(model, backend), backend, kind, spec, measure_units, text, long(width),
                            result))
        refuse();
    *out += result;
}

}  // namespace zvk::mw
