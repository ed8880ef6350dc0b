// Attribute tables built from their type's rules.
#include "mwapi/model/attr_table.h"

#include <algorithm>

namespace zvk::mw {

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

const MAttrRule* MAttrTbl::Rule(int id) const {
    for (int i = 0; i < count_; ++i)
        if (rules_[i].id == id) return &rules_[i];
    return nullptr;
}

bool MAttrTbl::Present(int id) const {
    auto it = values_.find(id);
    return it != values_.end() && it->second.present;
}

const std::string& MAttrTbl::Text(int id) const {
    static const std::string empty;
    auto it = values_.find(id);
    return it != values_.end() && it->second.present ? it->second.text : empty;
}

void MAttrTbl::Store(int id, std::string text) {
    MAttrValue& v = values_[id];
    v.present = true;
    v.changed = true;
    v.text = std::move(text);
}

void MAttrTbl::MarkAbsent(int id) {
    MAttrValue& v = values_[id];
    v.present = false;
    v.changed = true;
    v.text.clear();
}

void MAttrTbl::ResetToInitial(int id) {
    const MAttrRule* r = Rule(id);
    if (r && r->initial)
        Store(id, r->initial);
    else
        MarkAbsent(id);
}

}  // namespace zvk::mw
