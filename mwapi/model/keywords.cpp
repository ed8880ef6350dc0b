// The keyword table: 219 names in ascending byte order.
#include "mwapi/model/keywords.h"

#include <algorithm>
#include <iterator>

namespace zvk::mw {

namespace {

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
static_assert(std::size(kNames) == kw::COUNT);

}  // namespace

int MKeywordTable::Lookup(std::string_view name) {
    if (name.empty()) return -1;
    if (name[0] == 'Y') return kw::YATTRS;
    auto it = std::lower_bound(std::begin(kNames), std::end(kNames), name);
    if (it == std::end(kNames) || *it != name) return -1;
    return int(it - std::begin(kNames));
}

std::string_view MKeywordTable::Name(int id) {
    if (id < 0 || id > kLastIndex) return {};
    return kNames[id];
}

bool MKeywordTable::IsSorted() { return std::is_sorted(std::begin(kNames), std::end(kNames)); }

}  // namespace zvk::mw
