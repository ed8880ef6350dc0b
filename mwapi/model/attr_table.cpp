// Attribute tables built from their type's rules.
#include "mwapi/model/attr_table.h"

#include <algorithm>
#include <cstdint>

#include "mwapi/values/colors_fonts.h"
#include "mwapi/values/images.h"
#include "mwapi/values/scalars.h"
#include "mwapi/values/text.h"
#include "mwapi/values/units.h"

namespace zvk::mw {

// Checks a text against its form and gives what the table should keep. Most forms are parsed and
// formatted again, so different spellings of one value are stored alike; faces and geometry are
// kept as given once they parse. stored is written only when the answer is Stored. Text and Truth
// refuse nothing.
AttrParse ParseAttrText(AttrForm form, std::string_view text, bool oem_mode, std::string* stored) {
    // The formatted text is built by the caller even when the parse failed, and is dropped here.
    // That is why the plain numbers below start at 0, and why each parse that feeds a formatter is
    // a statement of its own: the order in which arguments are evaluated is not fixed.
    auto keep = [&](status s, std::string out) {
        if (s != status::ok) return AttrParse::Refused;
        *stored = std::move(out);
        return AttrParse::Stored;
    };
    switch (form) {
    case AttrForm::Text: return keep(status::ok, std::string(text));
    case AttrForm::Truth: return keep(status::ok, std::string(format_truth(parse_truth(text))));
    case AttrForm::Colour: {
        Color c;
        const status s = parse_color(text, c);
        return keep(s, format_color(c));
    }
    case AttrForm::FontFace: {
        // A generic face keeps its keyword; a face name is kept as given.
        FontFace f;
        return keep(parse_font_face(text, f), std::string(text));
    }
    case AttrForm::FontSize: {
        uint8_t size = 0;
        const status s = parse_font_size(text, size);
        return keep(s, format_font_size(size));
    }
    case AttrForm::FontStyle: {
        uint8_t style = 0;
        const status s = parse_font_style(text, style);
        return keep(s, format_font_style(style));
    }
    case AttrForm::Units: {
        Units u;
        const status s = parse_units(text, u, oem_mode);
        return keep(s, format_units(u, oem_mode));
    }
    case AttrForm::Pos:
    case AttrForm::Size: {
        // Without a presentation to measure, the geometry reads back as it
        // was given.
        UnitValue v;
        const status s = form == AttrForm::Pos ? parse_position(text, v, oem_mode) : parse_size(text, v, oem_mode);
        return keep(s, std::string(text));
    }
    case AttrForm::Pointer:
    case AttrForm::Icon: {
        // Image files are looked for where the application was started.
        // The value starts as a mark that no parse makes, to see whether a
        // refusal reset it.
        const ImageSource mark{ImageSource::kBitmap, ImageSource::kNoIndex, "?"};
        ImageSource img = mark;
        const status s = form == AttrForm::Pointer ? parse_pointer(text, {}, img) : parse_icon(text, {}, img);
        if (s == status::ok) return keep(s, format_image(img));
        // A reference of the wrong image kind resets the value: a pointer
        // to none, an icon to the window icon, which has no text.
        const bool reset = !equal_image_source(img, mark);
        return reset ? AttrParse::Reset : AttrParse::Refused;
    }
    case AttrForm::Modal: {
        int code = 0;
        const status s = parse_keyword(text, kModalWords, code);
        return keep(s, std::string(format_keyword(kModalWords, code)));
    }
    case AttrForm::UShort: {
        uint16_t n = 0;
        const status s = parse_ushort_value(text, n);
        std::string out;
        append_int(out, n);
        return keep(s, std::move(out));
    }
    case AttrForm::Name: {
        std::string out;
        const status s = parse_name(text, out);
        return keep(s, std::move(out));
    }
    case AttrForm::OptionalName: {
        std::string out;
        const status s = parse_optional_name(text, out);
        return keep(s, std::move(out));
    }
    case AttrForm::Positive: {
        float v = 0;
        const status s = parse_positive(text, v);
        return keep(s, format_float(v));
    }
    }
    // Reached only by a form without a case. The switch has no default, so a compiler can warn
    // when a new form is left out.
    return AttrParse::Refused;
}

// Keeps the pointer to the rules without copying them, so they must outlive the table. Initial
// values start as changed, so the first apply treats them like values just set. An attribute with
// no initial text gets no entry here.
MAttrTbl::MAttrTbl(const MAttrRule* rules, int count, MElementRef self_ref, MElementRef parent_ref,
                   int type_code)
    : self(self_ref), parent(parent_ref), type(type_code), rules_(rules), count_(count) {
    for (int i = 0; i < count; ++i) {
        ids_.push_back(rules[i].id);
        if (rules[i].initial) {
            MAttrValue& v = values_[rules[i].id];
            v.present = true;
            v.changed = true;
            v.text = rules[i].initial;
        }
    }
    std::sort(ids_.begin(), ids_.end());
}

// Null for an id the type does not have, so callers must test the result.
const MAttrRule* MAttrTbl::Rule(int id) const {
    for (int i = 0; i < count_; ++i)
        if (rules_[i].id == id) return &rules_[i];
    return nullptr;
}

// Presence is apart from the text: a value stored as empty text is present.
bool MAttrTbl::Present(int id) const {
    auto it = values_.find(id);
    return it != values_.end() && it->second.present;
}

// An absent attribute gives the shared empty string, which stays valid. Otherwise the reference is
// to the stored text itself and shows later changes, so copy it to keep the old value.
const std::string& MAttrTbl::Text(int id) const {
    static const std::string empty;
    auto it = values_.find(id);
    return it != values_.end() && it->second.present ? it->second.text : empty;
}

// Marks the attribute as changed even if the text is the same, but not the table: a caller that
// wants an apply must set the table's changed flag itself, as MSnapGridNode::SetValue does.
void MAttrTbl::Store(int id, std::string text) {
    MAttrValue& v = values_[id];
    v.present = true;
    v.changed = true;
    v.text = std::move(text);
}

// The entry stays, with its changed mark, so that the next apply can see that the value went away.
void MAttrTbl::MarkAbsent(int id) {
    MAttrValue& v = values_[id];
    v.present = false;
    v.changed = true;
    v.text.clear();
}

// For a window, DISPLAY goes back to 300, while TITLE, which has no initial text, becomes absent.
// An id without a rule is marked absent too.
void MAttrTbl::ResetToInitial(int id) {
    const MAttrRule* r = Rule(id);
    if (r && r->initial)
        Store(id, r->initial);
    else
        MarkAbsent(id);
}

}  // namespace zvk::mw
