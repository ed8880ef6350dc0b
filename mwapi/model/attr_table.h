// Attribute tables: each element keeps its attribute values, by keyword
// id, with a present and a changed mark each, and the rules of its type
// say how every attribute is set, read, killed and counted by $DATA.
// Values are kept as the text M reads back; the value codecs check a SET
// and give the text its canonic form.
#pragma once
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "mwapi/model/element.h"
#include "mwapi/model/ssvn_node.h"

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

// The value kind of an attribute: which codec parses its text.
enum class AttrForm : unsigned char {
    Text,          // any text, kept as given
    Truth,         // an M truth value, kept "1" or "0"
    Colour,        // "r,g,b" or the empty text (the system colour)
    FontFace,      // a generic face (M,DEFAULT ...) or a face name
    FontSize,      // a number of points
    FontStyle,     // NORMAL or a list of BOLD, ITALIC, ULINE
    Units,         // CHAR[,sample], PIXEL, POINT, REL[,x,y], ZDLG
    Pos,           // x,y[,units]
    Size,          // w,h[,units], no negative numbers
    Pointer,       // a stock pointer or a cursor reference
    Icon,          // an icon reference
    Modal,         // ANCESTORS, APPLICATION, PARENT, ZSUPER
    UShort,        // an unsigned 16-bit number
    Name,          // an element name
    OptionalName,  // an element name, or the empty text that clears it
    Positive,      // a number greater than 0, kept with six significant digits
};

// What a SET of a text does to a value of a form.
enum class AttrParse : unsigned char {
    Stored,   // accepted: `stored` holds the text to keep
    Refused,  // refused, the value stays as it was
    Reset,    // refused, and the value is no longer present
};
// The OEM mode converts the sample text of CHAR units.
AttrParse ParseAttrText(AttrForm form, std::string_view text, bool oem_mode, std::string* stored);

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
    AttrForm form;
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
