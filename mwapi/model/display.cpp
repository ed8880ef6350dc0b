// The display element and its attributes.
#include "mwapi/model/display.h"

#include <cstdint>

#include "mwapi/model/dde_links.h"
#include "mwapi/model/keywords.h"
#include "mwapi/model/model.h"
#include "mwapi/model/roots.h"
#include "mwapi/model/update_walk.h"
#include "mwapi/values/colors_fonts.h"
#include "mwapi/values/scalars.h"

namespace zvk::mw {

namespace {

using Form = AttrForm;

constexpr MAttrRule kRules[] = {
    {kw::BCOLOR, Form::Colour, nullptr, SetRule::Any, KillRule::Absent, DataRule::One},
    {kw::CLIPBOARD, Form::Text, nullptr, SetRule::Any, KillRule::None, DataRule::One},
    {kw::COLOR, Form::Colour, nullptr, SetRule::Any, KillRule::Absent, DataRule::One},
    {kw::COLORTYPE, Form::Text, nullptr, SetRule::No, KillRule::None, DataRule::One},
    {kw::FCOLOR, Form::Colour, nullptr, SetRule::Any, KillRule::Absent, DataRule::One},
    {kw::FFACE, Form::FontFace, nullptr, SetRule::Any, KillRule::Absent, DataRule::One},
    {kw::FOCUS, Form::Text, nullptr, SetRule::Any, KillRule::None, DataRule::One},
    {kw::FSIZE, Form::FontSize, nullptr, SetRule::Any, KillRule::Absent, DataRule::One},
    {kw::FSTYLE, Form::FontStyle, nullptr, SetRule::Any, KillRule::Absent, DataRule::One},
    {kw::KEYBOARD, Form::Text, nullptr, SetRule::No, KillRule::None, DataRule::Special},
    {kw::LINKID, Form::Text, nullptr, SetRule::No, KillRule::None, DataRule::Special},
    {kw::LINKSERVICE, Form::Text, nullptr, SetRule::Any, KillRule::Absent, DataRule::Present},
    {kw::LINKSOURCE, Form::Text, nullptr, SetRule::No, KillRule::None, DataRule::Special},
    {kw::PEN, Form::Text, nullptr, SetRule::No, KillRule::None, DataRule::Special},
    {kw::PLATFORM, Form::Text, nullptr, SetRule::No, KillRule::None, DataRule::One},
    {kw::PTR, Form::Text, nullptr, SetRule::No, KillRule::None, DataRule::Special},
    {kw::PTYPE, Form::Pointer, nullptr, SetRule::Any, KillRule::Absent, DataRule::Present},
    {kw::SIZE, Form::Size, nullptr, SetRule::Any, KillRule::Absent, DataRule::One},
    {kw::SPECTRUM, Form::Text, nullptr, SetRule::No, KillRule::None, DataRule::One},
    {kw::TBCOLOR, Form::Colour, nullptr, SetRule::Any, KillRule::Absent, DataRule::Present},
    {kw::TFCOLOR, Form::Colour, nullptr, SetRule::Any, KillRule::Absent, DataRule::Present},
    {kw::TYPEFACE, Form::Text, nullptr, SetRule::No, KillRule::None, DataRule::Special},
    {kw::UNITS, Form::Units, nullptr, SetRule::Any, KillRule::Absent, DataRule::One},
    {kw::YATTRS, Form::Text, nullptr, SetRule::Any, KillRule::None, DataRule::One},
    {kw::ZMESSAGE, Form::Text, nullptr, SetRule::Any, KillRule::Absent, DataRule::Present},
    {kw::ZOEMDB, Form::Truth, "0", SetRule::Any, KillRule::Default, DataRule::One},
    {kw::ZSYSRES, Form::Text, nullptr, SetRule::No, KillRule::None, DataRule::One},
    {kw::ZVERSION, Form::Text, nullptr, SetRule::No, KillRule::None, DataRule::One},
};

bool oem_mode = false;

}  // namespace

std::int32_t DisplaySpectrum(int bits) {
    if (bits <= 0) return 1;
    if (bits >= 31) return INT32_MAX;
    return std::int32_t(1) << bits;
}

MeDisplay::MeDisplay(MElementRef self)
    : MEntity(self, MElementRef(), kRules, int(sizeof kRules / sizeof kRules[0]), etype::DISPLAY) {}

bool MeDisplay::OemMode() { return oem_mode; }

bool MeDisplay::ApplyChanges() {
    if (!table_.changed) return true;
    table_.changed = false;
    const bool first = !realized_;
    // The display's presentation measures the screen before it is reported.
    if (first) MakePresentation();
    const MScreenFacts& screen = MModel::Get().Screen();
    if (table_.Value(kw::ZOEMDB).TakeChanged()) oem_mode = table_.Truth(kw::ZOEMDB);
    if (!table_.Present(kw::UNITS)) table_.Store(kw::UNITS, "PIXEL");
    if (first) {
        table_.Store(kw::PLATFORM, screen.platform);
        table_.Store(kw::SPECTRUM, std::to_string(DisplaySpectrum(screen.bits_per_pixel)));
    }
    // The system colours are the empty text.
    for (int id : {kw::BCOLOR, kw::COLOR, kw::FCOLOR})
        if (!table_.Present(id)) table_.Store(id, "");
    if (!table_.Present(kw::COLORTYPE))
        table_.Store(kw::COLORTYPE, std::string(format_color_type(screen.bits_per_pixel > 1 ? 0 : 2)));
    if (!table_.Present(kw::FSIZE)) table_.Store(kw::FSIZE, "12");
    if (!table_.Present(kw::FSTYLE)) table_.Store(kw::FSTYLE, "NORMAL");
    if (!table_.Present(kw::FFACE)) table_.Store(kw::FFACE, "M,DEFAULT");
    if (table_.Value(kw::LINKSERVICE).TakeChanged()) {
        // The name other programs reach this one by: an empty one, or one
        // that another program of this user holds, cannot be had (the
        // name held before is given up all the same).
        if (!table_.Present(kw::LINKSERVICE)) {
            ClearLinkService();
        } else if (!SetLinkService(table_.Text(kw::LINKSERVICE))) {
            table_.MarkAbsent(kw::LINKSERVICE);
            table_.Value(kw::LINKSERVICE).changed = false;
            SetAttrError(kw::LINKSERVICE, 47);
        }
    }
    // The presentation shows what it can of the rest (the pointer).
    const bool shown = !presentation_ || presentation_->Realize(first);
    realized_ = true;
    return shown;
}

bool MeDisplay::SpecialData(int id, int* data) {
    const MScreenFacts& screen = MModel::Get().Screen();
    switch (id) {
    case kw::KEYBOARD: *data = realized_ ? 1 : 0; return true;
    case kw::PEN: *data = screen.pen ? 1 : 0; return true;
    case kw::PTR: *data = screen.mouse ? 1 : 0; return true;
    // Collections that other parts of the system enumerate.
    case kw::LINKID:
    case kw::LINKSOURCE:
    case kw::TYPEFACE: *data = 2; return true;
    default: return false;
    }
}

bool MeDisplay::SpecialGet(int id, std::string& out) {
    const MScreenFacts& screen = MModel::Get().Screen();
    if (presentation_ && presentation_->QueryAttribute(id, out)) return true;
    switch (id) {
    case kw::CLIPBOARD: out += MModel::Get().Clipboard(); return true;
    case kw::FOCUS:
    case kw::KEYBOARD:
    case kw::LINKID:
    case kw::LINKSOURCE:
    case kw::PEN:
    case kw::PTR:
    case kw::TYPEFACE:
    case kw::ZSYSRES: return true;
    case kw::ZVERSION: out += kGuiVersion; return true;
    case kw::SIZE: {
        // The screen size in the display's units.
        const std::string& units = table_.Text(kw::UNITS);
        int w = screen.width, h = screen.height;
        if (units.rfind("CHAR", 0) == 0) {
            w /= 8;
            h /= 16;
        } else if (units == "POINT") {
            w = w * 72 / 96;
            h = h * 72 / 96;
        }
        out += std::to_string(w);
        out += ',';
        out += std::to_string(h);
        return true;
    }
    default: return false;
    }
}

bool MeDisplay::SpecialSet(int id, std::string_view text, bool* ok) {
    // The focus given to a window an earlier argument of the same command
    // made or changed goes once that window is applied, at the command's
    // end; a refusal then is the SET's error.
    if (id == kw::FOCUS && presentation_ && !text.empty()) {
        std::size_t at;
        if (MModel::Get().Roots().windows.Find(text.substr(0, text.find(',')), &at) &&
            DeferWhileHeld(MModel::Get().Roots().windows.At(at), [this, wanted = std::string(text)] {
                const std::string_view v = wanted;
                const int r = presentation_ ? presentation_->ApplyLive(kw::FOCUS, &v) : 0;
                MErrorState& errors = MModel::Get().Errors();
                if (r > 0 && errors.Code() == 0) errors.SetAttribute(r, Self(), kw::FOCUS);
            })) {
            *ok = true;
            return true;
        }
    }
    // On a screen the presentation carries the focus and the clipboard.
    if ((id == kw::CLIPBOARD || id == kw::FOCUS) && presentation_) {
        const int r = presentation_->ApplyLive(id, &text);
        if (r >= 0) {
            *ok = r == 0;
            return true;
        }
    }
    switch (id) {
    case kw::CLIPBOARD:
        MModel::Get().Clipboard().assign(text.data(), text.size());
        *ok = true;
        return true;
    case kw::FOCUS: {
        *ok = true;
        if (text.empty()) return true;
        // The focus goes to a window (or a gadget of it) that exists and
        // whose presentation takes it; no presentation takes it yet.
        const std::string_view window = text.substr(0, text.find(','));
        std::size_t at;
        if (!MModel::Get().Roots().windows.Find(window, &at)) {
            *ok = false;
            return true;
        }
        MElementRef w = MModel::Get().Roots().windows.At(at);
        if (text.find(',') != std::string_view::npos) {
            *ok = false;
            return true;
        }
        MModel::Get().Errors().SetElement(49, w);
        *ok = false;
        return true;
    }
    default: return false;
    }
}

bool MeDisplay::SpecialKill(int id) {
    switch (id) {
    case -1: {
        for (int a : {kw::BCOLOR, kw::FCOLOR, kw::COLOR, kw::TBCOLOR, kw::TFCOLOR, kw::FFACE, kw::FSTYLE,
                      kw::FSIZE, kw::PTYPE, kw::UNITS})
            table_.MarkAbsent(a);
        table_.UserAttrs().clear();
        // The focus leaves the program's windows.
        if (presentation_) presentation_->ApplyLive(kw::FOCUS, nullptr);
        table_.changed = true;
        ApplyChanges();
        return true;
    }
    case kw::CLIPBOARD:
    case kw::FOCUS:
        // Emptied clipboard; the focus to no window of the program.
        if (presentation_ && presentation_->ApplyLive(id, nullptr) >= 0) return true;
        if (id == kw::CLIPBOARD) MModel::Get().Clipboard().clear();
        return true;
    // Every conversation ends; the source list is made anew whenever it
    // is walked.
    case kw::LINKID: KillAllLinkIds(); return true;
    case kw::LINKSOURCE: return true;
    default: return false;
    }
}

std::unique_ptr<MSsvnNode> MeDisplay::SubNodeFor(int id) {
    if (id == kw::LINKSOURCE) return MakeLinkListNode(false);
    if (id == kw::LINKID) return MakeLinkListNode(true);
    return nullptr;
}

}  // namespace zvk::mw
