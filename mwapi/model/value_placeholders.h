// Minimal stand-ins for the value codecs the model needs until it is
// switched to the value library: M collation of names, canonic numbers,
// and the attribute text forms (truth values, colours, units, positions,
// sizes, fonts, pointers, icons).  Each parse answers the stored text, or
// false when the text is refused.
#pragma once
#include <string>
#include <string_view>

namespace zvk::mw::placeholder {

bool IsCanonicNumber(std::string_view text);
// M collation: canonic numbers first in numeric order, then texts in byte
// order.  Negative, 0 or positive.
int Collate(std::string_view a, std::string_view b);

enum class Form {
    Text,       // any text
    Truth,      // any M truth value, stored "1" or "0"
    Colour,     // r,g,b with 0 to 65535 each, or the empty text
    FontFace,   // "M,DEFAULT" and the like, or a face name
    FontSize,   // a positive number of points, to the nearest whole point
    FontStyle,  // "NORMAL" or a list of BOLD, ITALIC, ULINE
    Units,      // CHAR[,face], PIXEL, POINT, REL,x,y, ZDLG
    Pos,        // x,y[,units]
    Size,       // w,h[,units], no negative numbers
    Pointer,    // M,CROSS and the like, or a cursor reference
    Icon,       // R,name[,index] or F,path[,index]
    Modal,      // ANCESTORS, APPLICATION, PARENT, ZSUPER
    UShort,     // an unsigned 16-bit decimal
    Name,       // an element name or the empty text
};
bool Parse(Form form, std::string_view text, std::string* stored);

}  // namespace zvk::mw::placeholder
