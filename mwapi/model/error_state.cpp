// The MWAPI error state and the M errors its codes become.
#include "mwapi/model/error_state.h"

#include "base/errors.h"
#include "engine/levels/levels.h"
#include "mwapi/model/keywords.h"
#include "mwapi/model/model.h"
#include "mwapi/model/ssvn_node.h"
#include "mwapi/values/mvalue.h"

namespace zvk::mw {

// Turns errors found in the model into one pending code plus the text of the M reference
// concerned, and raises them later. The setters go through Reset, which lets the first code win; a
// later error can still supply a reference if the first left none. Each finished reference is
// handed to errref_set by Publish. RaisePending then clears the code and throws it through
// MwRaiseCode, while the reference stays readable.
bool MErrorState::Reset(int code) {
    if (code == 0) {
        code_ = 0;
        return true;
    }
    if (code_ != 0) return reference_.empty();
    code_ = code;
    reference_.clear();
    Publish();
    return true;
}

void MErrorState::Publish() { errref_set(reference_.data(), reference_.size()); }

void MErrorState::AppendSubscript(std::string& out, std::string_view text) {
    if (is_canonic_number(text)) {
        out += text;
        return;
    }
    // A text that is not a canonic number is quoted with its quotes doubled: A"B becomes "A""B".
    out += '"';
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

std::string MErrorState::ElementReference(MElementRef element) {
    std::string r;
    // An invalid element gives an empty text, which the Set methods take as nothing to extend.
    if (!element.IsValid()) return r;
    // The display is reached by its number, so its attributes' references
    // name the node M code set.
    if (element.IsDisplay()) return "^$DISPLAY(300)";
    r = "^$WINDOW(";
    if (element.IsWindow()) {
        AppendSubscript(r, element.GetName());
        r += ')';
        return r;
    }
    // Elements other than windows are named under their parent, then by category: gadget OK of
    // window W1 gives ^$WINDOW("W1","G","OK").
    AppendSubscript(r, element.GetParentRef().GetName());
    switch (element.GetCategory()) {
    case Category::Gadget: r += ",\"G\","; break;
    case Category::Menu: r += ",\"M\","; break;
    case Category::Timer: r += ",\"T\","; break;
    case Category::Toolbar: r += ",\"TB\","; break;
    default: r += ",\"ZSTATUSBAR\","; break;
    }
    AppendSubscript(r, element.GetName());
    r += ')';
    return r;
}

bool MErrorState::SetElement(int code, MElementRef element) {
    if (!Reset(code)) return false;
    // Without a valid element the code is still recorded, and the reference stays open for a later
    // error to fill.
    if (element.IsValid()) reference_ = ElementReference(element);
    Publish();
    return true;
}

void MErrorState::SetAttribute(int code, MElementRef element, int attribute) {
    if (!SetElement(code, element)) return;
    if (reference_.empty()) return;
    // The closing parenthesis is reopened to add one more subscript: ^$WINDOW("W1") with an
    // attribute named MODAL becomes ^$WINDOW("W1","MODAL"). A reference without subscripts gets
    // its first parenthesis instead.
    if (reference_.back() == ')')
        reference_.back() = ',';
    else
        reference_ += '(';
    AppendSubscript(reference_, MKeywordTable::Name(attribute));
    reference_ += ')';
    Publish();
}

void MErrorState::SetBelow(int code, MElementRef element, const std::vector<std::string_view>& subscripts) {
    if (!SetElement(code, element)) return;
    if (reference_.empty() || reference_.back() != ')') return;
    reference_.pop_back();
    for (std::string_view s : subscripts) {
        reference_ += ',';
        AppendSubscript(reference_, s);
    }
    reference_ += ')';
    Publish();
}

void MErrorState::SetCollectionName(int code, MElementRef window, std::string_view collection,
                                    std::string_view name) {
    if (!SetElement(code, window)) return;
    if (reference_.empty() || reference_.back() != ')') return;
    reference_.back() = ',';
    AppendSubscript(reference_, collection);
    reference_ += ',';
    AppendSubscript(reference_, name);
    reference_ += ')';
    Publish();
}

void MErrorState::Raise(int code, const std::vector<MSsvnNode*>& chain, const std::string_view* name) {
    // This records the error and leaves the raising to RaisePending. An empty chain keeps the code
    // with no reference.
    if (!Reset(code) || chain.empty()) return;
    std::string r = chain[0]->Key();
    bool any = false;
    // The root's key is the unquoted name, so subscripts start at 1; a null node ends the walk
    // early.
    for (std::size_t i = 1; i < chain.size() && chain[i]; ++i) {
        r += any ? ',' : '(';
        any = true;
        AppendSubscript(r, chain[i]->Key());
    }
    if (name) {
        r += any ? ',' : '(';
        any = true;
        AppendSubscript(r, *name);
    }
    if (any) r += ')';
    reference_ = r;
    Publish();
}

void MErrorState::RaisePending() {
    if (code_ == 0) return;
    const int code = code_;
    // The code is cleared first because MwRaiseCode does not return; left set, it would still be
    // pending and block the next error.
    code_ = 0;
    MwRaiseCode(code);
}

void MwRaiseCode(int code) {
    // No case needs a break, since raising leaves the function. Code -1 is what the event loop and
    // the event lists use for failed allocations.
    switch (code) {
    case -1: err_raise(err::PGMOV_6_26);
    case 46: err_raise(err::MWAPI_5_33);
    case 47: err_raise(err::MWAPI_5_34);
    case 48: err_raise(err::MWAPI_4_35);
    case 49: err_raise(err::MWAPI_5_35);
    case 50: err_raise(err::MWAPI_6_32);
    case 51: err_raise(err::MWAPI_6_33);
    case 52: err_raise(err::MWAPI_4_36);
    case 53: err_raise(err::MWAPI_5_36);
    case 54: err_raise(err::MWAPI_5_37);
    case 55: err_raise(err::MWAPI_5_38);
    // The last object error (why a control was not made, or how many
    // references a control kept) travels as the error's extra value.
    case 56: err_raise(err::NOCTL_6_36, long(MModel::Get().Errors().LastOleError()));
    case 57: err_raise(err::MWAPI_4_37, long(MModel::Get().Errors().LastOleError()));
    default: err_internal(0);
    }
}

}  // namespace zvk::mw
