// Attribute tables: each element keeps its attribute values, by keyword
// id, with a present and a changed mark each, and the rules of its type
// say how every attribute is set, read, killed and counted by $DATA.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "mwapi/model/element.h"
#include "mwapi/model/ssvn_node.h"
#include "mwapi/model/value_placeholders.h"

namespace zvk::mw {

struct MAttrValue {
    bool present = false;
    bool changed = false;
    std::string text;
    // Whether the value changed since it was last applied; clears the mark.
    bool TakeChanged() {
        const bool was = changed;
        changed = false;
        return was;
    }
};

enum class SetRule : unsigned char {
    Any,       // any time
    Creation,  // stored only before the element's first apply
    No,        // accepted, no effect
};
enum class KillRule : unsigned char {
    None,     // nothing happens
    Default,  // back to the constructor's default
    Absent,   // emptied and absent: derived again at the next apply
};
enum class DataRule : unsigned char {
    One,      // 1
    Present,  // 1 when present
    Special,  // the entity answers
};

struct MAttrRule {
    int id;
    placeholder::Form form;
    const char* initial;  // the constructor's default; null: absent
    SetRule set;
    KillRule kill;
    DataRule data;
};

class MAttrTbl {
  public:
    MAttrTbl(const MAttrRule* rules, int count, MElementRef self, MElementRef parent, int type);
    const MAttrRule* Rule(int id) const;
    MAttrValue& Value(int id) { return values_[id]; }
    bool Present(int id) const;
    const std::string& Text(int id) const;
    bool Truth(int id) const { return Present(id) && Text(id) == "1"; }
    // Stores a text as present and changed.
    void Store(int id, std::string text);
    void MarkAbsent(int id);
    void ResetToInitial(int id);

    const std::vector<int>& Ids() const { return ids_; }
    MUserAttrList& UserAttrs() { return user_; }
    MElementRef self;
    MElementRef parent;
    int type;
    bool changed = true;  // new tables are applied once

  private:
    const MAttrRule* rules_;
    int count_;
    std::vector<int> ids_;
    std::map<int, MAttrValue> values_;
    MUserAttrList user_;
};

}  // namespace zvk::mw
