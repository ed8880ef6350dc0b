// The keyword table: 219 names in ascending byte order.
#include "mwapi/model/keywords.h"

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace zvk::mw {

namespace {

// Turns keyword names into integer ids and back, an id being the position of its name in this
// table. The names are packed at compile time into one block of characters with offsets, and both
// directions read that block through name_at. Lookup halves the range, so the table has to stay in
// ascending byte order, which IsSorted can check. A name inserted here shifts the id of each name
// after it, so the kw constants must move with it.
constexpr std::string_view kNames[] = {
    "ACCELERATOR", "ACTIVE",
    "AID",         "BCOLOR",
    "BSIZE",       "CANCEL",
    "CANCHANGE",   "CEVENT",
    "CHANGE",      "CHANGED",
    "CHAR",        "CHARMAX",
    "CHOICE",      "CLASS",
    "CLICK",       "CLIPBOARD",
    "CLOSE",       "COL",
    "COLOR",       "COLORTYPE",
    "COLWIDTH",    "DBLCLICK",
    "DEFBUTTON",   "DESELECT",
    "DISPLAY",     "DRAW",
    "DRAWTYPE",    "ELEMENT",
    "ENABLE",      "EVENT",
    "FCOLOR",      "FFACE",
    "FIELD",       "FILTERIN",
    "FOCUS",       "FRAMED",
    "FSIZE",       "FSTYLE",
    "G",           "GOBOTTOM",
    "GODOWN",      "GODOWNBIG",
    "GOTOP",       "GOUP",
    "GOUPBIG",     "GRID",
    "GSELECT",     "GSIZE",
    "HCOLID",      "HELP",
    "HROWID",      "ICON",
    "ICONIFY",     "ID",
    "IMAGE",       "INSELECT",
    "INTERVAL",    "ISIZE",
    "ITITLE",      "KEY",
    "KEYBOARD",    "KEYDOWN",
    "KEYUP",       "LEFTSHOW",
    "LINKACTION",  "LINKCLOSE",
    "LINKCOMMAND", "LINKEXECUTE",
    "LINKID",      "LINKITEM",
    "LINKMODE",    "LINKNOTIFY",
    "LINKOPEN",    "LINKPOKE",
    "LINKREASON",  "LINKREQUEST",
    "LINKSERVICE", "LINKSOURCE",
    "LINKSTATUS",  "LINKTIMEOUT",
    "LINKTOPIC",   "LINKUPDATE",
    "M",           "MARKER",
    "MAX",         "MENUBAR",
    "MESSAGE",     "MIN",
    "MODAL",       "MOVE",
    "NEXTFOCUS",   "NEXTG",
    "OK",          "PARAMS",
    "PARENT",      "PBUTTON",
    "PDOWN",       "PDRAG",
    "PEN",         "PLATFORM",
    "PMOVE",       "POS",
    "PPOS",        "PRIORFOCUS",
    "PROPCHANGED", "PROPCHANGING",
    "PROPERTY",    "PSELECT",
    "PSTATE",      "PTR",
    "PTYPE",       "PUP",
    "RESIZE",      "RESOURCE",
    "RESTORE",     "ROW",
    "ROWCOL",      "ROWHEIGHT",
    "SBPOS",       "SCROLL",
    "SCROLLBY",    "SCROLLDIR",
    "SCROLLPOS",   "SCROLLRANGE",
    "SELECT",      "SELECTMAX",
    "SELECTVAL",   "SEPARATOR",
    "SEQUENCE",    "SITE",
    "SIZE",        "SIZEMIN",
    "SIZEWIN",     "SNAPPOS",
    "SNAPSIZE",    "SPECTRUM",
    "STRETCH",     "STYLE",
    "SUBMENU",     "T",
    "TB",          "TBCOLOR",
    "TBPOS",       "TBSIZE",
    "TFCOLOR",     "TFFACE",
    "TFSIZE",      "TFSTYLE",
    "TIED",        "TIMER",
    "TITLE",       "TOPSHOW",
    "TPOS",        "TYPE",
    "TYPEFACE",    "UNFOCUS",
    "UNITS",       "VALUE",
    "VISIBLE",     "WIDTH",
    "WINDOW",      "YATTRS",
    "ZACOLOR",     "ZBDESELECT",
    "ZBEVENT",     "ZBLDMODE",
    "ZBOTTOMROW",  "ZCANCELBUTTON",
    "ZDATEFORMAT", "ZDEFAULT",
    "ZDESELECT",   "ZEXCLUSIVE",
    "ZGDESELECT",  "ZGMOVE",
    "ZGRESIZE",    "ZGRID",
    "ZGROUP",      "ZGSELECT",
    "ZHEIGHT",     "ZHIDESEL",
    "ZIMAGE",      "ZLEFTCOL",
    "ZLISTCOMBO",  "ZMAX",
    "ZMCOMMAND",   "ZMDIACTIVE",
    "ZMDICHILD",   "ZMESSAGE",
    "ZMONTHS",     "ZMTFONT",
    "ZNEXTG",      "ZNOCLOSE",
    "ZOEMDB",      "ZPASSWORDCHAR",
    "ZPRIORPOS",   "ZPROTECT",
    "ZPSELECT",    "ZRIGHTCOL",
    "ZSCROLLAREA", "ZSELECT",
    "ZSELRANGE",   "ZSTATUSBAR",
    "ZSTYLE",      "ZSYNC",
    "ZSYSRES",     "ZTABSTOPS",
    "ZTBVISIBLE",  "ZTOOLTIP",
    "ZTOPROW",     "ZTOPSHOW",
    "ZTRACK",      "ZTRACKPOS",
    "ZTRACKSIZE",  "ZTRIGGER",
    "ZVALUE",      "ZVERSION",
    "ZVIEWPORT",   "ZVTAREA",
    "ZWINMENU",
};
// Catches a name added or dropped without its constant, but not two names that have changed
// places.
static_assert(std::size(kNames) == kw::COUNT);

// The names end to end and where each begins: plain bytes, which the
// loader need not relocate at every start as it would a pointer in each of
// 219 views.  kNames itself is read only here, at compile time.
constexpr size_t total_length() {
    size_t n = 0;
    for (std::string_view k : kNames) n += k.size();
    return n;
}

// Name i takes the characters from start[i] up to start[i + 1], with no terminator between names.
// ACCELERATOR has 11 letters and ACTIVE 6, so start begins 0, 11, 17.
struct PackedNames {
    char text[total_length()];
    uint16_t start[kw::COUNT + 1];
};

constexpr PackedNames pack() {
    PackedNames p{};
    size_t at = 0;
    for (size_t i = 0; i < std::size(kNames); ++i) {
        p.start[i] = uint16_t(at);
        for (char c : kNames[i]) p.text[at++] = c;
    }
    // The extra entry is the end of the last name. Left at zero, it would make the length computed
    // for ZWINMENU negative before its conversion to size_t.
    p.start[std::size(kNames)] = uint16_t(at);
    return p;
}

// The casts to uint16_t in pack would wrap silently on a longer text.
static_assert(total_length() < 0xFFFF, "the name offsets count in 16 bits");
constexpr PackedNames kPacked = pack();

// Reads start[i + 1] unchecked, so i must be below kw::COUNT. The view points into kPacked and
// stays valid for the whole run, but it is not null-terminated.
std::string_view name_at(size_t i) {
    return {kPacked.text + kPacked.start[i], size_t(kPacked.start[i + 1] - kPacked.start[i])};
}

}  // namespace

int MKeywordTable::Lookup(std::string_view name) {
    if (name.empty()) return -1;
    // Any name that begins with Y gets this one id without a search, so a caller that must tell
    // such names apart has to keep the text.
    if (name[0] == 'Y') return kw::YATTRS;
    // The first name not below `name`, by halving.
    size_t lo = 0, hi = kw::COUNT;
    // Looking for AID tries positions 109, 54, 27, 13, 6, 3, 1 and 2, and ends with lo at 2.
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (name_at(mid) < name)
            lo = mid + 1;
        else
            hi = mid;
    }
    // A name above ZWINMENU leaves lo at kw::COUNT, which must be ruled out before name_at reads
    // an offset past the end.
    if (lo == kw::COUNT || name_at(lo) != name) return -1;
    return int(lo);
}

std::string_view MKeywordTable::Name(int id) {
    // The -1 of a failed Lookup therefore gives an empty name.
    if (id < 0 || id > kLastIndex) return {};
    return name_at(size_t(id));
}

// Equal neighbours pass this test; only a descending pair fails it.
bool MKeywordTable::IsSorted() {
    for (size_t i = 1; i < kw::COUNT; ++i)
        if (name_at(i) < name_at(i - 1)) return false;
    return true;
}

}  // namespace zvk::mw
