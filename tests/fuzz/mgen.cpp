// The M line generator and the line mutator (rules in mgen.h).
#include "tests/fuzz/mgen.h"

#include <algorithm>
#include <cctype>

namespace zvk::fuzz {

namespace {

// Locals the generated code reads and writes freely.  FOR control
// variables (%I1.., %C1..) are not among them.
const char* const kLocals[] = {"A", "B", "C", "X", "Y", "Z", "N1", "ABC", "%Z", "%", "LONGNAMEVARIABLE1"};
// Used by global_ref alone, which is reached only when opt_.database is set; a few fixed texts
// elsewhere name ^G themselves.
const char* const kGlobals[] = {"^G", "^ZF", "^%Q", "^LONGGLOBALNAMEX"};

const char* const kSpecialVars[] = {
    "$H",        "$HOROLOG", "$I",         "$IO",     "$J",          "$JOB",      "$T",      "$TEST",
    "$X",        "$Y",       "$ZA",        "$ZB",     "$ZE",         "$ZERROR",   "$EC",     "$ECODE",
    "$ES",       "$ESTACK",  "$ET",        "$ETRAP",  "$ST",         "$STACK",    "$S",      "$STORAGE",
    "$SY",       "$SYSTEM",  "$TL",        "$TLEVEL", "$TR",         "$TRESTART", "$ZC",     "$ZL",
    "$ZLEVEL",   "$ZN",      "$ZNAME",     "$ZR",     "$ZREFERENCE", "$ZT",       "$ZTRAP",  "$ZV",
    "$ZVERSION", "$ZO",      "$ZORDER",    "$Q",      "$QUIT",       "$D",        "$DEVICE", "$K",
    "$KEY",      "$P",       "$PRINCIPAL", "$ZTIMER", "$PDISPLAY",   "$ZX",       "$ZZ"};

// Binary operators, the negated ones included.
const char* const kBinary[] = {"+", "-",  "*", "/", "\\", "#",  "**", "_",  "=",  "<",   ">",  "[",
                               "]", "]]", "&", "!", "'=", "'<", "'>", "'[", "']", "']]", "'&", "'!"};

// Five of the seven entries clear $EC, which in M ends the error; the empty text and the bare Q
// leave it set. $G(%E) gives the counter a start when the variable does not exist yet.
const char* const kTrapCode[] = {
    "",
    "S $EC=\"\"",
    "W \"<trap>\",! S $EC=\"\"",
    "W $EC,! S $EC=\"\"",
    "Q",
    "S %E=$G(%E)+1 S $EC=\"\"",
    "W $P($ZE,\">\")_\">\",$ST,! S $EC=\"\" Q",
};

// upper must already be in capitals and at must not lie past its end, or compare throws. The test
// looks at three letters without the $, so it also hits the same letters inside a string or a
// longer name.
bool is_host_name(const std::string& upper, size_t at) {
    // $ZHOST and $ZOS (any abbreviation that reaches them).
    return upper.compare(at, 3, "ZHO") == 0 || upper.compare(at, 3, "ZOS") == 0;
}

}  // namespace

// Makes an M string literal, where a quote inside is written twice: a"b becomes "a""b". Keep marks
// pass through unchanged, so code put into an XECUTE string stays protected from the mutator.
std::string quoted(const std::string& text) {
    std::string q = "\"";
    for (char ch : text) {
        q += ch;
        if (ch == '"') q += '"';
    }
    return q + "\"";
}

// Changes two ways a line can reach the host: leading ! and ? are dropped, and the second letter
// of ZHO and ZOS becomes X, so $ZHOST(0) turns into $ZXOST(0). It has to run before strip_marks,
// because without the marks the generator's own $ZHOST calls would be changed too.
std::string defuse(std::string line) {
    // "!" in front of a direct-mode line runs the rest as a host command.
    while (!line.empty() && (line[0] == '!' || line[0] == '?')) line.erase(0, 1);
    std::string upper = line;
    for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    // The text between the generator's keep marks (a line end byte before
    // it, a carriage return after it) holds its own fixed host calls.
    int kept = 0;
    for (size_t i = 0; i + 3 <= upper.size(); ++i) {
        if (line[i] == '\n') ++kept;
        if (line[i] == '\r' && kept > 0) --kept;
        if (kept == 0 && is_host_name(upper, i)) line[i + 1] = 'X', upper[i + 1] = 'X';
    }
    // JOB would start another process; VIEW, BREAK and $VIEW, $ZZVK reach
    // memory and the debugger.
    return line;
}

namespace {

// The generator marks the text of each FOR and HANG it makes (from the
// keyword to the end of the arguments, and for an argumentless FOR its
// counter and QUIT) with these two bytes, which no line holds (a line
// never has a line end in it); the marks are taken out before the lines
// are used.  The mutator leaves a marked text, and the character after it
// (the blank or quote that ends its last argument), as they are: noise in a
// FOR or a HANG would make loops and waits without end that are no fault.
constexpr char kKeepBegin = '\n';
// string_literal and mutate_text replace these two bytes whenever they draw them, so in a
// generated line they are marks and nothing else.
constexpr char kKeepEnd = '\r';

std::string kept(const std::string& text) { return kKeepBegin + text + kKeepEnd; }

// batch calls this on each line as its last step; mutate and defuse both need the marks, so
// nothing may strip them earlier.
void strip_marks(std::string& line) {
    line.erase(
        std::remove_if(line.begin(), line.end(), [](char ch) { return ch == kKeepBegin || ch == kKeepEnd; }),
        line.end());
}

// The texts joined in order give the line back, marks included; mutate relies on that when it puts
// the line together.
struct Piece {
    std::string text;
    bool keep;
};

// The line cut into free pieces and kept ones (marks included).
std::vector<Piece> pieces_of(const std::string& line) {
    std::vector<Piece> out;
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] != kKeepBegin) {
            size_t next = line.find(kKeepBegin, i);
            if (next == std::string::npos) next = line.size();
            out.push_back({line.substr(i, next - i), false});
            i = next;
            continue;
        }
        size_t j = i;
        // Counts nested marks, so an inner pair does not end the piece. If the end mark is
        // missing, j runs to the end of the line and the whole rest is kept.
        int depth = 0;
        for (; j < line.size(); ++j) {
            if (line[j] == kKeepBegin) ++depth;
            if (line[j] == kKeepEnd && --depth == 0) break;
        }
        j = std::min(line.size(), j + 2);  // the end mark and the character after it
        out.push_back({line.substr(i, j - i), true});
        i = j;
    }
    return out;
}

// One change to a free piece of text; true when the rest of the line is cut.
bool mutate_text(Rng& r, std::string& line, bool tabs) {
    // The TAB must stay last. sizeof counts the terminator as well, so case 8 draws from sizeof -
    // 1 characters when tabs is set and from sizeof - 2, all but the TAB, when it is not.
    static const char kSpecial[] = "@$^()\",:=_!#?*'.+-;&[]<> %\t";
    int n = int(line.size());
    // May equal n, which is a valid place to insert at the end; the cases that erase, swap or
    // replace a character test at against n first.
    int at = r.below(n + 1);
    switch (r.below(10)) {
    case 0:  // cut the end
        line.resize(size_t(at));
        return true;
    case 1: {  // cut a piece
        int len = r.range(1, 8);
        if (at < n) line.erase(size_t(at), size_t(len));
        break;
    }
    case 2: {  // duplicate a piece
        int len = std::min(r.range(1, 20), n - at);
        if (len > 0) line.insert(size_t(at), line.substr(size_t(at), size_t(len)));
        break;
    }
    case 3:  // swap two neighbours
        if (at + 1 < n) std::swap(line[size_t(at)], line[size_t(at) + 1]);
        break;
    case 4:  // a TAB: the line becomes a routine line
        line.insert(size_t(at), 1, tabs ? '\t' : ' ');
        break;
    case 5: {  // random bytes, never a line end
        int len = r.range(1, 4);
        for (int i = 0; i < len; ++i) {
            char ch = char(r.below(256));
            // A line end or carriage return here would pass for a keep mark, and a TAB would make
            // a routine line, so they become 0x7f.
            if (ch == '\n' || ch == '\r' || (ch == '\t' && !tabs)) ch = '\x7f';
            line.insert(size_t(at), 1, ch);
        }
        break;
    }
    case 6:  // an unmatched quote
        line.insert(size_t(at), 1, '"');
        break;
    case 7:  // an unmatched parenthesis
        line.insert(size_t(at), 1, r.chance(50) ? '(' : ')');
        break;
    case 8:  // a character of M's syntax in place of another
        if (at < n) line[size_t(at)] = kSpecial[r.below(int(sizeof kSpecial) - (tabs ? 1 : 2))];
        break;
    default: {  // drop a quote or a parenthesis
        size_t pos = line.find_first_of("\"()", size_t(at));
        if (pos != std::string::npos) line.erase(pos, 1);
        break;
    }
    }
    return false;
}

}  // namespace

// Makes one to three changes in the unmarked parts and puts the line together again. Marked text
// is kept whole or, after a cut in front of it, dropped whole. defuse runs at the end because a
// change can bring a ! to the front or join letters into a host name.
std::string mutate(Rng& r, std::string line, bool tabs) {
    std::vector<Piece> pieces = pieces_of(line);
    if (pieces.empty()) pieces.push_back({"", false});
    std::vector<size_t> free;
    for (size_t i = 0; i < pieces.size(); ++i)
        if (!pieces[i].keep) free.push_back(i);
    if (free.empty()) return defuse(line);
    int steps = r.range(1, 3);
    for (int s = 0; s < steps && !free.empty(); ++s) {
        // A line without marks is one free piece, changed as a whole.
        size_t k = free.size() == 1 ? 0 : size_t(r.below(int(free.size())));
        if (mutate_text(r, pieces[free[k]].text, tabs)) {
            // A cut drops the pieces after the cut one, marked ones too, and free must shrink with
            // them or its later indexes would point past the end. With pieces free, kept, free and
            // a cut in the first, pieces shrinks from 3 to 1 and free from the indexes 0 and 2 to
            // just 0.
            pieces.resize(free[k] + 1);
            free.resize(k + 1);
        }
    }
    std::string out;
    for (const Piece& p : pieces) out += p.text;
    return defuse(out);
}

// ---- batches ------------------------------------------------------------

std::vector<std::string> LineGen::batch(int count) {
    std::vector<std::string> out;
    labels_.clear();
    // Ranks decide who may call whom: label_target offers only labels of a higher rank than the
    // line's, so the calls it gives form no loop. ZLOAD labels take 0 to 7 and T labels count up
    // from 100, which is why entry_ref can tell them apart by testing for 100.
    next_t_ = 100;
    saved_routine_ = false;
    if (r_.chance(80)) zload_block(out);
    if (r_.chance(30)) out.push_back("S $ET=" + quoted(trap_code()));
    while (int(out.size()) < count) {
        // One draw out of 100 picks the kind of line. A kind whose condition fails goes on to the
        // next test, so without labels the draws from 9 to 16 become ordinary lines.
        int what = r_.below(100);
        if (what < 3) {
            zload_block(out);
        } else if (what < 9) {
            out.push_back(tab_line());
        } else if (what < 12 && !labels_.empty()) {
            // ZINSERT of a new labelled line or of a line that calls nothing.
            Ctx c;
            // No label has a rank above next_t_ yet, so the new line's calls can only name NOSUCH
            // or Z0.
            c.rank = next_t_;
            c.routine = true;
            c.calls = 1;
            c.offsets = false;
            std::string text;
            if (r_.chance(60)) {
                std::string name = "T" + std::to_string(next_t_);
                int formals = opt_.skip_known ? 0 : r_.below(3);
                bool extrinsic = r_.chance(40);
                std::string l = routine_line(c, name, formals, extrinsic);
                labels_.push_back({name, next_t_++, formals, extrinsic});
                size_t tab = l.find('\t');
                text = l.substr(0, tab) + " " + l.substr(tab + 1);
            } else {
                // This line carries no label and may land beside any line, so no rank fits it and
                // it gets no calls; substr(1) takes off the TAB in front.
                c.calls = 0;
                text = " " + routine_line(c, "", 0, false).substr(1);
            }
            const Label& at = labels_[size_t(r_.below(int(labels_.size())))];
            std::string where = r_.chance(20)
                                    ? "+" + std::to_string(r_.below(3))
                                    : at.name + (r_.chance(30) ? "+" + std::to_string(r_.below(3)) : "");
            out.push_back("ZI " + quoted(text) + ":" + where);
        } else if (what < 14 && !labels_.empty()) {
            const Label& a = labels_[size_t(r_.below(int(labels_.size())))];
            out.push_back(r_.chance(50) ? "ZP" : "ZP " + a.name);
        } else if (what < 15 && !labels_.empty()) {
            const Label& a = labels_[size_t(r_.below(int(labels_.size())))];
            // labels_ keeps the entry, so later lines may still call the removed label.
            out.push_back("ZR " + a.name + (r_.chance(30) ? "+1" : ""));
        } else if (what < 17 && opt_.database && !labels_.empty()) {
            out.push_back("ZS FZR");
            saved_routine_ = true;
        } else {
            // Without window lines the generator draws as it always did, so
            // a seed gives the batches it gave before.
            const bool window = opt_.windows_percent > 0 && r_.below(100) < opt_.windows_percent;
            std::string l = window ? window_line() : direct_line();
            // A broken FOR could loop for ever: lines with one (their control
            // variables show it) are left whole.
            bool loops = l.find("%I") != std::string::npos || l.find("%C") != std::string::npos;
            // TABs are left out when skip_known is set; they would turn a direct line into a
            // routine line.
            if (!loops && r_.below(100) < opt_.mutate_percent) l = mutate(r_, l, !opt_.skip_known);
            out.push_back(l);
        }
    }
    if (r_.chance(10)) out.push_back(r_.chance(50) ? "H" : "HALT");
    for (std::string& l : out) strip_marks(l);
    return out;
}

// "ZL", the routine's lines and the empty line that ends them.  The new
// buffer replaces the old one, so only its labels can be called.
void LineGen::zload_block(std::vector<std::string>& out) {
    out.push_back("ZL");
    labels_.clear();
    next_t_ = 100;
    int n = r_.range(1, 8);
    // Z0 is the $ZTRAP label: it writes and quits, and calls nothing.
    if (r_.chance(50))
        out.push_back(r_.chance(50) ? "Z0\tW \"<zt>\",$P($ZE,\">\")_\">\",! Q" : "Z0 W \"<zt>\",! Q");
    // All labels go into labels_ before any line is written, because a line calls labels that come
    // after it: L0 may call L1, which has no text yet.
    for (int i = 0; i < n; ++i) {
        std::string name = "L";
        name += std::to_string(i);
        int formals = opt_.skip_known ? 0 : r_.below(3);
        bool extrinsic = r_.chance(40);
        labels_.push_back({name, i, formals, extrinsic});
    }
    for (int i = 0; i < n; ++i) {
        const Label lab = labels_[size_t(i)];
        Ctx c;
        // The rank is the line's position, so of the L labels L2 may call L3 and up. With calls =
        // 1 a line has one call command to spend, which keeps the chain from branching much.
        c.rank = i;
        c.routine = true;
        c.calls = 1;
        std::string l = routine_line(c, lab.name, lab.formals, lab.extrinsic);
        // Some routines use a blank for the TAB between label and code.
        if (r_.chance(30)) l[l.find('\t')] = ' ';
        bool block = !lab.extrinsic && r_.chance(20);
        if (block) {
            // An argumentless DO and its dotted lines (these may use IF and
            // FOR: the block ends with them).
            size_t code = l.find_first_of("\t ") + 1;
            // Puts an argumentless DO in front of the line's own code, with the two blanks it
            // needs: after the label, W 1 Q becomes D, two blanks, W 1 Q.
            l.insert(code, "D  ");
            out.push_back(l);
            int dots = r_.range(1, 3);
            for (int d = 0; d < dots; ++d) {
                // routine is not set here, so command may use IF and FOR, while rank still limits
                // the calls to later labels.
                Ctx dc;
                dc.rank = i;
                dc.calls = 1;
                out.push_back(" . " + commands(dc, r_.range(1, 3)));
            }
        } else {
            // A third of the percentage, in whole numbers: 10 gives 3, and 2 gives 0. Lines with a
            // DO block do not come here and stay unchanged.
            if (r_.below(100) < opt_.mutate_percent / 3) l = mutate(r_, l, true);
            out.push_back(l);
        }
    }
    out.push_back("");
}

// Builds label, formals, TAB, commands and a closing QUIT, for instance L1(P1), TAB, S A=1 Q. The
// QUIT keeps control from running on into the next label. Callers depend on the TAB being there,
// and look for the first one to split the line or to put a blank in its place.
std::string LineGen::routine_line(Ctx c, const std::string& label, int formals, bool extrinsic) {
    std::string l = label;
    if (!label.empty() && (formals > 0 || extrinsic)) {
        static const char* const kFormals[] = {"P1", "P2", "A", "X"};
        l += "(";
        for (int f = 0; f < formals; ++f) l += std::string(f ? "," : "") + kFormals[f];
        l += ")";
    }
    l += "\t";
    // Holds for the commands and the QUIT value of this line; it is a member, so it must be set
    // back before returning or later code would be plain too.
    plain_ = r_.chance(50);
    int n = r_.range(0, 3);
    if (n > 0) {
        std::string cmds = commands(c, n);
        // last_argless_ tells how the commands just built ended. After an argumentless command one
        // blank would make the Q its argument: K Q kills the variable Q, while K, two blanks and Q
        // kills everything and then quits.
        if (!cmds.empty()) l += cmds + (last_argless_ ? "  " : " ");
    }
    // The return value is built from a copy without calls, so an extrinsic label calls nothing
    // more after its commands.
    Ctx e = c;
    e.calls = 0;
    l += extrinsic ? "Q " + expr(e, 1) : "Q";
    if (r_.chance(10)) l += " ;" + std::string(r_.chance(50) ? "comment" : " \"unmatched");
    plain_ = false;
    return l;
}

// A routine line typed in direct mode: a TAB before its first blank.
std::string LineGen::tab_line() {
    std::string name = "T" + std::to_string(next_t_);
    Ctx c;
    c.rank = next_t_;
    c.routine = true;
    c.calls = 1;
    c.offsets = false;
    int formals = opt_.skip_known ? 0 : r_.below(3);
    bool extrinsic = r_.chance(40);
    std::string l = routine_line(c, name, formals, extrinsic);
    labels_.push_back({name, next_t_++, formals, extrinsic});
    return l;
}

// A line for direct mode may spend three calls, more than a routine line, because no label leads
// back to it.
std::string LineGen::direct_line() {
    Ctx c;
    c.calls = 3;
    // Half the lines use plain expressions, so that more of them get past
    // the compiler and reach the commands.
    plain_ = r_.chance(50);
    std::string l = commands(c, r_.range(1, 5));
    plain_ = false;
    return defuse(l);
}

// ---- the window model ------------------------------------------------------

namespace {

// Names of windows, of the elements in their collections and of the panes
// and items below them; a few that no element may have (the empty text, a
// blank, 33 characters) and window #1.
const char* const kWindowNames[] = {"W",  "W", "F", "F",   "C",
                                    "%Z", "1", "",  "A B", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456"};
const char* const kMemberNames[] = {"B", "T", "L", "X1", "", "9"};
const char* const kEntryNames[] = {"p", "clock", "caps", "1", "a b", ""};

const char* const kWindowTypes[] = {"APPLICATION", "ZMDI", "ZMDICHILD", "MTERM", "NOSUCH", ""};
const char* const kGadgetTypes[] = {"BUTTON", "TEXT",     "LIST",       "LABEL",     "CHECK",
                                    "RADIO",  "SCROLL",   "TABLE",      "GENERIC",   "DOCUMENT",
                                    "ZDATE",  "ZNUM",     "LISTBUTTON", "LISTENTRY", "SYMBOL",
                                    "FRAME",  "LONGLIST", "ZLISTCOMBO", "BOX"};
const char* const kPaneTypes[] = {"TEXT", "TIME", "CAPS", "NUM", "SCROLL", "OVR", "MESSAGE", "BAD"};

// window_subs picks the name here and window_value looks the same text up in kValues. A name
// without an entry there still gets a value, a random literal or number.
const char* const kWindowAttrs[] = {"TITLE",      "POS",        "SIZE",    "VISIBLE", "ACTIVE", "MODAL",
                                    "RESIZE",     "PARENT",     "UNITS",   "FFACE",   "FSIZE",  "FSTYLE",
                                    "BCOLOR",     "FCOLOR",     "MENUBAR", "TIED",    "MIN",    "ZMAX",
                                    "SIZEMIN",    "ZMDIACTIVE", "TYPE",    "ZGRID",   "YATTR1", "NOSUCH",
                                    "ZSTATUSBAR", "ICON",       "PTYPE",   "ID"};
const char* const kBarAttrs[] = {"VISIBLE", "SBPOS", "STRETCH", "MESSAGE",
                                 "UNITS",   "FSIZE", "FFACE",   "FIELD"};
const char* const kPaneAttrs[] = {"TYPE", "STYLE", "WIDTH", "NOSUCH"};
const char* const kToolbarAttrs[] = {"VISIBLE", "TBPOS", "BSIZE", "ISIZE", "TBSIZE", "RESOURCE", "TYPE"};
const char* const kButtonAttrs[] = {"ACTIVE", "STYLE", "VALUE", "ZTOOLTIP", "IMAGE", "AID", "ACCELERATOR"};
const char* const kMenuAttrs[] = {"ACTIVE", "VISIBLE", "POS", "PTYPE", "ZDEFAULT", "UNITS"};
const char* const kItemAttrs[] = {"ACTIVE", "MARKER", "SEPARATOR", "SUBMENU", "ACCELERATOR", "ZMESSAGE"};
const char* const kTimerAttrs[] = {"INTERVAL", "ACTIVE", "TYPE"};
const char* const kGadgetAttrs[] = {
    "TYPE",     "VALUE",     "POS",         "SIZE",      "TITLE",    "ACTIVE",    "VISIBLE", "SELECTMAX",
    "TOPSHOW",  "CHARMAX",   "SCROLLRANGE", "SCROLLBY",  "FRAMED",   "NEXTG",     "SITE",    "RESOURCE",
    "DRAWTYPE", "ZVIEWPORT", "ROWCOL",      "SELECTVAL", "INSELECT", "DEFBUTTON", "ZSTYLE",  "YATTR2"};
const char* const kWindowEvents[] = {"CLICK", "CLOSE",   "RESIZE", "MOVE", "MAX",     "MIN",      "RESTORE",
                                     "FOCUS", "UNFOCUS", "HELP",   "CHAR", "KEYDOWN", "DBLCLICK", "NOSUCH"};
const char* const kGadgetEvents[] = {"SELECT", "CHANGE", "FOCUS", "UNFOCUS", "HELP", "DBLCLICK", "DESELECT"};

// Values by the attribute they are set to; anything else gets a random one.
struct AttrValues {
    // Compared as whole text, and the first match wins, so an attribute needs one entry; TYPE and
    // EVENT never reach the table.
    const char* attr;
    std::vector<const char*> values;
};
const AttrValues kValues[] = {
    {"TITLE", {"t", "", "a title", "\"q\""}},
    {"POS", {"10,10", "0,0", "-5,3", "1,2,CHAR", "99999,99999", "1", "x,y"}},
    {"SIZE", {"100,50", "0,0", "20,5,CHAR", "-1,-1", "99999,99999", "5"}},
    {"VISIBLE", {"1", "0", "2", ""}},
    {"ACTIVE", {"1", "0", "x"}},
    {"MODAL", {"APPLICATION", "0", "W", "SYSTEM"}},
    {"RESIZE", {"1", "0"}},
    {"PARENT", {"F", "W", "NOSUCH", ""}},
    {"UNITS", {"PIXEL", "CHAR", "REL", "POINT", "REL,50,50", "BAD"}},
    {"FFACE", {"Arial", "", "Courier New"}},
    {"FSIZE", {"10", "0", "300", "-2"}},
    {"FSTYLE", {"BOLD", "ULINE,BOLD", "NOSUCH", ""}},
    {"BCOLOR", {"0,0,0", "65535,0,0", "1", "x"}},
    {"FCOLOR", {"0,0,65535", ""}},
    {"MENUBAR", {"M1", "NOSUCH", ""}},
    {"TIED", {"W", "1", "0"}},
    {"MIN", {"1", "0"}},
    {"ZMAX", {"1", "0"}},
    {"ZMDIACTIVE", {"C", "W", ""}},
    {"STYLE", {"NORMAL", "POPOUT", "NOBORDERS", ";", "", "CHECK", "RADIO", "PUSH,1"}},
    {"WIDTH", {"10", "0", "5,CHAR", "-3", "x"}},
    {"SBPOS", {"TOP", "BOTTOM", "LEFT"}},
    {"STRETCH", {"p", "clock", "", "NOSUCH"}},
    {"MESSAGE", {"m", ""}},
    {"INTERVAL", {"1", "0", "100", "-1", ".5"}},
    {"VALUE", {"1", "0", "a", "", "b,c", "99999"}},
    {"SELECTMAX", {"1", "0", "5"}},
    {"SCROLLRANGE", {"0,100", "5,1", "-3,3"}},
    {"SCROLLBY", {"1,10", "0", "1"}},
    {"TBPOS", {"TOP", "BOTTOM", "LEFT", "RIGHT", "FLOAT"}},
    {"SUBMENU", {"M2", "M1", "NOSUCH"}},
    {"ZVIEWPORT", {"1,1", "0,0", "70000,1"}},
    {"DRAWTYPE", {"MDRAW", "ZBITMAP,x.bmp"}},
    {"NEXTG", {"B", "T", "NOSUCH"}},
    {"ROWCOL", {"1,1", "0,2"}},
};

}  // namespace

// One direct line of window commands, now and then with an ordinary
// command among them.
std::string LineGen::window_line() {
    Ctx c;
    c.calls = 0;
    plain_ = true;
    std::string l;
    const int n = r_.range(1, 4);
    for (int i = 0; i < n; ++i) {
        const std::string cmd = r_.chance(85) ? window_command(c) : command(c);
        if (cmd.empty()) continue;
        if (!l.empty() && l.back() != ' ') l += ' ';
        l += cmd;
        // An argumentless command is followed by two blanks.
        if (cmd.find(' ') == std::string::npos) l += ' ';
        // A walk's FOR takes the rest of the line: it ends the line, so
        // that nothing changes the variable under the walk.
        if (cmd.find("F  S %Q=") != std::string::npos) break;
    }
    plain_ = false;
    while (!l.empty() && l.back() == ' ') l.pop_back();
    return defuse(l);
}

// The subscripts of a reference below ^$WINDOW (without the parentheses):
// a window, its attributes and events, its status bar and panes, its
// toolbars and buttons, menus and items, timers and gadgets.  `last` is
// the last subscript's keyword (what a SET of it takes).
std::string LineGen::window_subs(bool for_set, std::string* last) {
    auto q = [](const char* t) { return quoted(t); };
    std::string s = q(r_.pick(kWindowNames));
    // Cleared so that a keyword from an earlier reference cannot choose the value for this one.
    last->clear();
    auto add = [&](const char* t) {
        // Each call moves last on to the newest subscript. Where that is a free name, such as a
        // pane, the cases below overwrite it with a fixed word so that the name does not choose
        // the value.
        s += "," + q(t);
        *last = t;
    };
    // A SET must name something below the window, so it draws from 12, and case 0 falls through to
    // an attribute. Other uses draw from 14: case 0 stops at the window itself, and 12 and 13
    // raise the share of gadgets to 5 in 14, against 3 in 12.
    switch (r_.below(for_set ? 12 : 14)) {
    case 0:
        if (!for_set) break;
        [[fallthrough]];
    case 1:
    case 2: add(r_.pick(kWindowAttrs)); break;
    case 3:
        add("EVENT");
        add(r_.pick(kWindowEvents));
        *last = "EVENT";
        break;
    case 4:
    case 5:
        add("ZSTATUSBAR");
        if (r_.chance(40)) {
            add(r_.pick(kBarAttrs));
        } else {
            add("FIELD");
            add(r_.pick(kEntryNames));
            *last = "TEXT";
            if (r_.chance(75)) add(r_.pick(kPaneAttrs));
        }
        break;
    case 6:
        add("TB");
        add(r_.pick(kMemberNames));
        // 40 percent take an attribute of the toolbar; 80 percent of the other 60, so 48, go on to
        // a button; the last 12 stop at the toolbar's name.
        if (r_.chance(40)) {
            add(r_.pick(kToolbarAttrs));
        } else if (r_.chance(80)) {
            add("CHOICE");
            add(r_.pick(kEntryNames));
            *last = "TEXT";
            if (r_.chance(50)) add(r_.pick(kButtonAttrs));
        }
        break;
    case 7:
        add("M");
        // M1 comes up half the time, M2 a quarter, and a member name in the rest. MENUBAR and
        // SUBMENU in kValues use M1 and M2, so menus set here can be the ones referred to there.
        add(r_.chance(50) ? "M1" : r_.chance(50) ? "M2" : r_.pick(kMemberNames));
        if (r_.chance(40)) {
            add(r_.pick(kMenuAttrs));
        } else if (r_.chance(80)) {
            add("CHOICE");
            add(r_.pick(kEntryNames));
            *last = "TEXT";
            if (r_.chance(50)) add(r_.pick(kItemAttrs));
        }
        break;
    case 8:
        add("T");
        add(r_.pick(kMemberNames));
        if (r_.chance(30)) {
            add("EVENT");
            add("TIMER");
            *last = "EVENT";
        } else {
            add(r_.pick(kTimerAttrs));
        }
        break;
    default:
        add("G");
        add(r_.pick(kMemberNames));
        switch (r_.below(6)) {
        case 0:
            add("EVENT");
            add(r_.pick(kGadgetEvents));
            *last = "EVENT";
            break;
        case 1:
            add("CHOICE");
            add(r_.pick(kEntryNames));
            *last = "TEXT";
            break;
        case 2: {
            static const char* const kTable[] = {"ROW", "COL", "DRAW"};
            add(r_.pick(kTable));
            s += "," + std::to_string(r_.range(-1, 4));
            *last = "TEXT";
            break;
        }
        default: add(r_.pick(kGadgetAttrs)); break;
        }
        break;
    }
    return s;
}

std::string LineGen::window_value(const std::string& last) {
    if (last == "EVENT") return quoted(window_callback());
    // window_subs answers TYPE for windows, gadgets, panes, toolbars and timers alike, so the
    // value may belong to a different kind of element: half are gadget types, 35 percent pane
    // types and 15 percent window types.
    if (last == "TYPE") {
        if (r_.chance(50)) return quoted(r_.pick(kGadgetTypes));
        if (r_.chance(70)) return quoted(r_.pick(kPaneTypes));
        return quoted(r_.pick(kWindowTypes));
    }
    if (r_.chance(85))
        for (const AttrValues& v : kValues)
            if (last == v.attr) return quoted(v.values[size_t(r_.below(int(v.values.size())))]);
    return r_.chance(50) ? string_literal() : number();
}

// A callback: what an event runs.  It calls nothing, triggers nothing and
// waits in no ESTART, so that a batch's events end.
std::string LineGen::window_callback() {
    // Plain M text; the callers wrap it with quoted, which doubles the quotes in it. Some entries
    // raise an error, such as W 1/0, or kill the window whose event is running.
    static const char* const kCallbacks[] = {
        "",
        "W \"cb \",$G(^$EVENT(\"TYPE\")),!",
        "ESTOP",
        "K ^$WINDOW(\"W\")",
        "K ^$WINDOW",
        "S ^$WINDOW(\"W\",\"TITLE\")=$G(^$EVENT(\"ELEMENT\"))",
        "M A=^$EVENT",
        "M B=^$WINDOW(\"W\")",
        "S ^$WINDOW(\"F\",\"ZSTATUSBAR\",\"FIELD\",\"\",\"STYLE\")=\";\"",
        "S ^$WINDOW(\"C\",\"TYPE\")=\"ZMDICHILD\",^$WINDOW(\"C\",\"PARENT\")=\"F\"",
        "W $EREF,!",
        "Q",
        "S X=$O(^$WINDOW(\"\"))",
        "S ^$WINDOW(\"W\",\"G\",\"B\",\"TYPE\")=\"BUTTON\"",
        "K ^$WINDOW(\"W\",\"G\") ESTOP",
        "S $EC=\",U1,\"",
        "W 1/0",
    };
    return r_.pick(kCallbacks);
}

// Where a MERGE into a window variable takes its nodes from.
std::string LineGen::window_source() {
    std::string last;
    switch (r_.below(5)) {
    case 0: return "^$WINDOW(" + window_subs(false, &last) + ")";
    case 1: return "^$WINDOW(" + quoted(r_.pick(kWindowNames)) + ")";
    case 2: return opt_.database ? "^G" : "B";
    default: return r_.chance(50) ? "A" : "B";
    }
}

// Draws one of 30 kinds; several case labels in a row give a kind a larger share, so SETs take 6
// of 30. c is only passed on to the nested call in case 24, so a window command neither reads nor
// spends the line's calls.
std::string LineGen::window_command(Ctx& c) {
    std::string last;
    auto ref = [&](bool for_set) { return "^$WINDOW(" + window_subs(for_set, &last) + ")"; };
    switch (r_.below(30)) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5: {
        std::string s = "S " + ref(true) + "=" + window_value(last);
        for (int i = r_.below(3); i > 0; --i) {
            std::string r = ref(true);
            s += "," + r + "=" + window_value(last);
        }
        return s;
    }
    case 6: {
        // A window with its type, then something of its own.
        const char* w = r_.pick(kWindowNames);
        std::string s = "S ^$WINDOW(" + quoted(w) + ",\"TYPE\")=" + quoted(r_.pick(kWindowTypes));
        if (r_.chance(60)) s += ",^$WINDOW(" + quoted(w) + ",\"TITLE\")=\"w\"";
        return s;
    }
    case 7: {
        // A gadget with its type.
        return "S ^$WINDOW(" + quoted(r_.pick(kWindowNames)) + ",\"G\"," + quoted(r_.pick(kMemberNames)) +
               ",\"TYPE\")=" + quoted(r_.pick(kGadgetTypes));
    }
    case 8:
    case 9: {
        static const char* const kKill[] = {"K ^$WINDOW", "K ^$WINDOW(\"W\")",
                                            "K ^$WINDOW(\"F\",\"ZSTATUSBAR\")"};
        if (r_.chance(20)) return r_.pick(kKill);
        return "K " + ref(false);
    }
    case 10:
    case 11: {
        // MERGE out of a window variable, into one, and between two.
        switch (r_.below(4)) {
        case 0: return "M " + local_name() + "=" + ref(false);
        case 1: return "M " + ref(false) + "=" + window_source();
        case 2:
            if (opt_.database) return "M ^G(" + std::to_string(r_.below(3)) + ")=" + ref(false);
            return "M A=^$WINDOW";
        default: return "M " + local_name() + "=^$WINDOW(" + quoted(r_.pick(kWindowNames)) + ")";
        }
    }
    case 12:
    case 13:
    case 14: {
        // Reads.
        std::string r = ref(false);
        switch (r_.below(7)) {
        case 0: return "W $D(" + r + ")";
        case 1: return "W $G(" + r + ")";
        case 2: return "W $O(" + r + ")," + "$O(" + r + ",-1)";
        case 3: return "W $Q(" + r + ")";
        case 4: return "W $Q(" + r + ",-1)";
        case 5: return "W " + r;
        default: return "S X=$D(" + r + ")_$G(" + r + ")";
        }
    }
    case 15:
    case 16: {
        // Walks of a whole variable or a window: each must end.
        static const char* const kWalks[] = {
            "S %Q=\"^$WINDOW\" F  S %Q=$Q(@%Q) Q:%Q=\"\"  W %Q,\"=\",@%Q,!",
            "S %Q=\"^$WINDOW(\"\"F\"\")\" F  S %Q=$Q(@%Q) Q:%Q=\"\"",
            "S %Q=\"^$WINDOW(\"\"W\"\",\"\"ZSTATUSBAR\"\",\"\"FIELD\"\",\"\"\"\")\" F  S %Q=$Q(@%Q) "
            "Q:%Q=\"\"",
            "S %Q=\"\" F  S %Q=$O(^$WINDOW(%Q)) Q:%Q=\"\"  W %Q,\" \"",
            "S %Q=\"\" F  S %Q=$O(^$WINDOW(\"F\",\"ZSTATUSBAR\",\"FIELD\",%Q)) Q:%Q=\"\"  W %Q,\" \"",
            "S %Q=\"\" F  S %Q=$O(^$WINDOW(\"W\",%Q),-1) Q:%Q=\"\"",
            "S %Q=\"\" F  S %Q=$O(^$DISPLAY(300,%Q)) Q:%Q=\"\"",
            "S %Q=\"^$DISPLAY\" F  S %Q=$Q(@%Q) Q:%Q=\"\"",
            "S %Q=\"^$EVENT\" F  S %Q=$Q(@%Q) Q:%Q=\"\"",
            "S %Q=\"^$WINDOW(\"\"F\"\",\"\"ZSTATUSBAR\"\")\" F  S %Q=$Q(@%Q,-1) Q:%Q=\"\"",
        };
        // A changed walk might never reach its end, so it is marked, and the blank after the mark
        // is the one character more that pieces_of keeps. window_line looks for F, two blanks and
        // S %Q= and ends the line there; a new walk must contain that text.
        return kept(r_.pick(kWalks)) + " ";
    }
    // The timeout 0 lets the call return at once; marked, because a changed digit could leave the
    // batch waiting for events.
    case 17: return kept(r_.chance(80) ? "ESTART 0" : "ESTART 0:\"\"") + " ";
    case 18: return "ESTOP";
    case 19: {
        std::string s = "ETRIGGER ^$WINDOW(" + quoted(r_.pick(kWindowNames));
        if (r_.chance(60)) {
            s += ",\"EVENT\"," + quoted(r_.pick(kWindowEvents)) + ")";
        } else {
            s += ",\"G\"," + quoted(r_.pick(kMemberNames)) + ",\"EVENT\"," + quoted(r_.pick(kGadgetEvents)) +
                 ")";
        }
        if (r_.chance(30)) s += ":" + local_name();
        return s;
    }
    case 20: {
        // The display and the event.
        static const char* const kOther[] = {
            "W $D(^$DISPLAY(300))",
            "W $G(^$DISPLAY(300,\"SIZE\"))",
            "S ^$DISPLAY(300,\"CLIPBOARD\")=\"c\"",
            "K ^$DISPLAY(300,\"CLIPBOARD\")",
            "S ^$DISPLAY(300,\"FOCUS\")=\"W\"",
            "S ^$DISPLAY(300,\"FOCUS\")=\"W,B\"",
            "M A=^$DISPLAY(300)",
            "M ^$DISPLAY(300)=A",
            "W $G(^$EVENT(\"TYPE\"))",
            "M A=^$EVENT",
            "S ^$EVENT(\"X\")=1",
            "K ^$EVENT",
            "W $O(^$EVENT(\"\"))",
            "W $EREF",
            "S ^$DISPLAY(301,\"X\")=1",
            "W $D(^$DISPLAY(\"\"))",
        };
        return r_.pick(kOther);
    }
    case 21:
    case 22: {
        // Indirection of a window reference.
        std::string r = ref(true);
        std::string v = window_value(last);
        switch (r_.below(3)) {
        // The reference becomes text in X first: ^$WINDOW("W") is written "^$WINDOW(""W"")", and
        // @X turns it back into a name.
        case 0: return "S X=" + quoted(r) + " S @X=" + v;
        case 1: return "S @(" + quoted(r) + ")=" + v;
        default: return "S X=" + quoted(r) + " M A=@X K @X";
        }
    }
    case 23: {
        // Host programs that end at once.
        static const char* const kHost[] = {"W $ZHOST(0,\"true\")", "S X=$ZHOST(5,\"true\")",
                                            "W $ZHOST(0,\":\")", "S X=$ZHOST(0,\"true\",0)"};
        // The marks do two jobs here: mutate leaves the program name alone, and defuse skips
        // $ZHOST between them, which it would otherwise break into $ZXOST.
        return kept(r_.pick(kHost)) + " ";
    }
    case 24: return "X " + quoted(window_command(c));
    default: {
        // A window or gadget with an event, queued and delivered.
        const char* w = r_.chance(70) ? "W" : r_.pick(kWindowNames);
        const char* ev = r_.pick(kWindowEvents);
        // The same w and ev in both places make the trigger hit the callback just set: S
        // ^$WINDOW("W","EVENT","CLICK")="ESTOP", then ETRIGGER of that node, then ESTART 0 to
        // deliver it.
        return "S ^$WINDOW(" + quoted(w) + ",\"EVENT\"," + quoted(ev) + ")=" + quoted(window_callback()) +
               " ETRIGGER ^$WINDOW(" + quoted(w) + ",\"EVENT\"," + quoted(ev) + ") " + kept("ESTART 0") + " ";
    }
    }
}

// ---- commands -------------------------------------------------------------

std::string LineGen::commands(Ctx& c, int n) {
    std::string l;
    last_argless_ = false;
    for (int i = 0; i < n; ++i) {
        std::string cmd = command(c);
        if (cmd.empty()) continue;
        if (!l.empty()) l += " ";
        l += cmd;
        // True for a command without a blank, such as K, and for one that ends in a blank, such as
        // the argumentless FOR. Blanks at the end are trimmed below, so a caller that appends more
        // code has only this flag to tell that two blanks are needed.
        last_argless_ = cmd.back() == ' ' || cmd.find(' ') == std::string::npos;
        // An argumentless command is followed by two blanks.
        if (l.back() != ' ' && cmd.find(' ') == std::string::npos && i + 1 < n) l += " ";
    }
    while (!l.empty() && l.back() == ' ') l.pop_back();
    return l;
}

std::string LineGen::postcond(Ctx& c) { return r_.chance(15) ? ":" + expr(c, 2) : ""; }

std::string LineGen::command(Ctx& c) {
    // One draw out of 100 picks the command. Where a second condition fails, the later tests see
    // the same k: 50 in a routine line passes over IF and FOR and becomes an XECUTE if the depth
    // allows. What no test takes ends as the WRITE at the bottom.
    int k = r_.below(100);
    std::string pc = postcond(c);
    if (k < 22) {
        std::string s = "S" + pc + " " + set_arg(c);
        for (int i = r_.below(3); i > 0; --i) s += "," + set_arg(c);
        return s;
    }
    if (k < 36) {
        std::string s = (r_.chance(80) ? "W" : "WRITE") + pc + " " + write_arg(c);
        for (int i = r_.below(4); i > 0; --i) s += "," + write_arg(c);
        return s;
    }
    if (k < 42) {  // KILL
        // Inside a FOR the forms that kill everything, or everything but a list, would remove the
        // loop's counter %I1 or %C1 and change when it ends, so named variables are killed
        // instead.
        switch (r_.below(5)) {
        case 0: return c.for_depth ? "K" + pc + " " + local_ref(c, 2) : "K" + pc;
        case 1:
            if (c.for_depth) return "K" + pc + " " + local_name();
            return "K" + pc + " (" + local_name() + "," + local_name() + ")";
        case 2: return "K" + pc + " " + var_ref(c, 2);
        case 3: return "K" + pc + " " + local_ref(c, 2) + "," + var_ref(c, 2);
        default: return "K" + pc + " @" + quoted(local_name());
        }
    }
    if (k < 47) {  // NEW
        int form = r_.below(5);
        if (opt_.skip_known && (form == 1 || form == 2)) form = 0;
        if (opt_.skip_known) return "";
        switch (form) {
        case 0: return "N" + pc + " " + local_name() + "," + local_name();
        // As with KILL, inside a FOR a NEW that covers all variables would hide the loop's
        // counter.
        case 1: return c.for_depth ? "N" + pc + " " + local_name() : "N" + pc + " (" + local_name() + ")";
        case 2: return c.for_depth ? "N" + pc + " " + local_name() : "N" + pc;
        case 3: return "N" + pc + " $ET" + (r_.chance(50) ? ",$ES" : "");
        default: return "N" + pc + " " + local_name() + "(1)";
        }
    }
    // Not in routine lines: routine_line ends with Q, and a false IF would skip that Q and let
    // control run on into the next label. After a FOR the same Q would end the loop, not the
    // routine.
    if (k < 54 && !c.routine) {  // IF and ELSE
        if (r_.chance(20)) return "E";
        return r_.chance(15) ? "I" : "I " + expr(c, 2) + (r_.chance(20) ? "," + expr(c, 2) : "");
    }
    if (k < 60 && !c.routine && c.for_depth < 2) {
        // Calls under a FOR in routine code would multiply along the chain.
        if (c.rank >= 0) c.calls = 0;
        return for_cmd(c);
    }
    if (k < 67 && c.xecute_depth < 2) {
        std::string s = "X" + pc + " " + xecute_text(c);
        if (r_.chance(20)) s += ":" + expr(c, 2);
        if (r_.chance(15)) s += "," + xecute_text(c);
        return s;
    }
    if (k < 77 && c.calls > 0) {  // DO and GOTO
        // Charged before the entry is built. A second entry after a comma is not charged, so one
        // DO may run two.
        --c.calls;
        bool go = r_.chance(15);
        std::string s = (go ? "G" : "D") + pc + " " + entry_ref(c, !go, false);
        if (r_.chance(15)) s += ":" + expr(c, 2);
        if (!go && r_.chance(15)) s += "," + entry_ref(c, true, false);
        return s;
    }
    if (k < 80) {  // QUIT (inside FOR it ends the loop)
        if (c.for_depth || c.xecute_depth) return r_.chance(50) ? "Q" + pc : "Q:" + expr(c, 2);
        return "";
    }
    if (k < 83) {  // error traps
        if (r_.chance(60)) return "S" + pc + " $ET=" + quoted(trap_code());
        return "S" + pc + " $ZT=" + quoted(r_.chance(60) ? "Z0" : "");
    }
    // Marked with its postcondition: a changed digit could turn H 0 into a long wait, and H
    // without an argument is HALT.
    if (k < 85) return kept("H" + pc + " " + (r_.chance(50) ? "0" : "-1"));
    if (k < 87) return r_.chance(60) ? "ZW" + pc : "ZW" + pc + " " + local_name();
    if (k < 89) {  // the principal device, and numbers that are no device
        static const char* const kDev[] = {"U 1", "U 0", "U 2", "O 2", "C 2", "U 1:(0)", "U $P", "U 999999"};
        return r_.pick(kDev);
    }
    if (k < 91 && opt_.database) {
        static const char* const kRtn[] = {"ZL FZR", "ZL NOSUCH", "ZS", "ZS FZR", "ZR", "ZL @\"FZR\""};
        if (saved_routine_ && r_.chance(70)) {
            // The stored routine saved anew (the same code) while levels of
            // it may be running: they must go on in the code linked again.
            if (c.rank >= 0 && r_.chance(60)) return "X \"ZL FZR ZS FZR\"";
            // Code inside a routine only reads a line of FZR: it may itself be running as ^FZR,
            // and a DO of it from there could go on for ever. A direct line may run it, at the
            // price of one call.
            if (c.calls <= 0 || c.rank >= 0) return "W $T(+1^FZR)";
            --c.calls;
            return (r_.chance(50) ? "D ^FZR" : "W $T(L0^FZR)");
        }
        // The texts in kRtn, which load, save or remove the buffer, are used only with a rank
        // below 0; elsewhere, and in half of those draws too, a $TEXT takes their place.
        return r_.chance(50) && c.rank < 0 ? r_.pick(kRtn) : "W $T(+" + std::to_string(r_.below(4)) + ")";
    }
    if (k < 93) {  // commands of subsystems that may or may not be built
        static const char* const kOther[] = {
            "L",  "L ^G:0", "L +A:0", "M A=B", "TS",     "TC",     "TRO",      "ZA ^G:0", "ZD ^G", "ZQ",
            "ZT", "ZT 1",   "ZN",     "ZSYNC", "ZFLUSH", "ESTART", "ETRIGGER", "ZUSE 1",  "ZP",    "ZL X"};
        return r_.pick(kOther);
    }
    if (k < 96 && c.calls > 0) {
        --c.calls;
        return "S" + pc + " " + local_name() + "=$$" + entry_ref(c, true, true);
    }
    return "W" + pc + " " + expr(c, 0);
}

std::string LineGen::set_arg(Ctx& c) {
    switch (r_.below(10)) {
    case 0: return "(" + local_ref(c, 2) + "," + var_ref(c, 2) + ")=" + expr(c, 1);
    case 1:
        return "$P(" + local_ref(c, 2) + "," + expr(c, 3) + (r_.chance(50) ? "," + small_int() : "") +
               ")=" + expr(c, 1);
    case 2:
        return "$E(" + local_ref(c, 2) + "," + small_int() + (r_.chance(50) ? "," + small_int() : "") +
               ")=" + expr(c, 1);
    case 3: {
        static const char* const kSv[] = {"$X", "$Y", "$EC", "$KEY", "$ZE", "$T", "$D", "$ZR", "$H", "$IO"};
        const char* sv = r_.pick(kSv);
        // Of the names in the list only $EC has E there. Its value is a list of codes between
        // commas, so it gets the empty text or one such as ,U5, while the others get an
        // expression.
        if (sv[1] == 'E')
            return std::string(sv) + "=" +
                   quoted(r_.chance(50) ? "" : ",U" + std::to_string(r_.below(99)) + ",");
        return std::string(sv) + "=" + expr(c, 2);
    }
    case 4: return "@" + quoted(local_name()) + "=" + expr(c, 1);
    case 5: return var_ref(c, 1) + "=" + expr(c, 1);
    default: return local_ref(c, 2) + "=" + expr(c, 0);
    }
}

std::string LineGen::write_arg(Ctx& c) {
    switch (r_.below(10)) {
    case 0: return "!";
    case 1: return r_.chance(90) ? "#" : "!!#";
    case 2: return "?" + std::to_string(r_.below(60) - (r_.chance(5) ? 70 : 0));
    case 3: return "*" + std::to_string(r_.range(-2, 300));
    default: return expr(c, 0);
    }
}

// FOR with a bounded count; its control variable is its own.
std::string LineGen::for_cmd(Ctx& c) {
    // The caller's depth is raised and not lowered again, because a FOR reaches to the end of its
    // line: all that follows is inside it. The first loop counts in %I1 and a second in %I2, and
    // command makes no third.
    int d = ++c.for_depth;
    std::string v = "%I" + std::to_string(d);
    switch (r_.below(4)) {
    case 0:
        // Start, step and limit are bounded: at most from -2 to 3 by .5, which is 11 passes, and
        // none when the start is above the limit, as in 2:1:-1.
        return kept("F " + v + "=" + std::to_string(r_.range(-2, 2)) + ":" + (r_.chance(70) ? "1" : ".5") +
                    ":" + std::to_string(r_.range(-1, 3)));
    case 1:
        // Counts down, from two passes for 3:-1:2 to six for 5:-1:0.
        return kept("F " + v + "=" + std::to_string(r_.range(3, 5)) +
                    ":-1:" + std::to_string(r_.range(0, 2)));
    case 2: {
        std::string s = "F " + v + "=" + expr(c, 2);
        for (int i = r_.range(0, 3); i > 0; --i) s += "," + expr(c, 2);
        return kept(s);
    }
    default: {
        // Argumentless FOR with its own counter and a QUIT.
        std::string n = "%C" + std::to_string(d);
        // With the limit 2 the counter %C1 starts at 0, what follows runs twice, and Q:%C1>2 ends
        // the loop on the third turn. The marks also cover the SET that starts the counter.
        // commands adds a second blank after the one here, as the QUIT without argument needs.
        return kept("S " + n + "=0 F  S " + n + "=" + n + "+1 Q:" + n + ">" +
                    std::to_string(r_.range(1, 4))) +
               " ";
    }
    }
}

std::string LineGen::xecute_text(Ctx& c) {
    if (r_.chance(5)) return r_.chance(50) ? "\"\"" : local_name();
    Ctx x = c;
    // The text is code of its own, and a QUIT in it ends only the text, so IF and FOR may be used
    // even when the line around it is a routine line. The rank is copied, so the calls still go to
    // later labels.
    x.routine = false;
    x.xecute_depth++;
    // FOR bodies inside routine lines call nothing, so a line's calls stay few.
    if (c.routine) x.calls = std::min(x.calls, 1);
    std::string text = commands(x, r_.range(1, 3));
    // Calls made inside the text are taken from the line as well. The copy's loop depth is not
    // handed back, because a FOR in the text ends with the text.
    if (c.calls > x.calls) c.calls = x.calls;
    // Quoted twice, since @ takes off one layer and XECUTE needs a string: W 1 becomes @"""W 1""".
    if (r_.chance(10)) return "@" + quoted(quoted(text));
    return quoted(text);
}

std::string LineGen::trap_code() { return r_.pick(kTrapCode); }

// A label this line may call, or a name that is no label.
std::string LineGen::label_target(Ctx& c, const Label** chosen) {
    *chosen = nullptr;
    // *chosen points into labels_ and is good only until that vector is changed; it stays null for
    // NOSUCH and Z0, so callers must test it.
    std::vector<const Label*> ok;
    for (const Label& l : labels_)
        if (l.rank > c.rank) ok.push_back(&l);
    if (ok.empty() || r_.chance(5)) return r_.chance(50) ? "NOSUCH" : "Z0";
    *chosen = ok[size_t(r_.below(int(ok.size())))];
    return (*chosen)->name;
}

// Writes the target of a DO, GOTO or $$ call: a label, perhaps reached through indirection or
// ^FZR, then an offset or arguments, never both, since an offset needs with_args and extrinsic to
// be false. It does not touch c.calls; the caller pays for the call.
std::string LineGen::entry_ref(Ctx& c, bool with_args, bool extrinsic) {
    const Label* lab;
    std::string name = label_target(c, &lab);
    // An offset may land on a line of any label: only from lines whose
    // rank is below every label that follows (direct mode, ZLOAD lines).
    bool offset =
        c.offsets && c.rank < 100 && lab && lab->rank < 100 && !extrinsic && !with_args && r_.chance(20);
    std::string s;
    switch (r_.below(12)) {
    case 0: s = "@" + quoted(name); break;
    case 1: s = "@(\"" + name.substr(0, 1) + "\"_" + quoted(name.substr(1)) + ")"; break;
    case 2: s = saved_routine_ && lab && lab->rank < 100 ? name + "^FZR" : name; break;
    default: s = name; break;
    }
    if (offset) s += "+" + std::to_string(r_.below(3));
    int formals = lab ? lab->formals : 1;
    if ((with_args || extrinsic) && (formals > 0 || extrinsic || r_.chance(10))) {
        // 15 percent draw the count anew from 0 to 3, so a call may pass too few or too many.
        int n = r_.chance(85) ? formals : r_.range(0, 3);
        s += "(";
        Ctx a = c;
        // Arguments contain no calls of their own; otherwise one charged call could bring more.
        a.calls = 0;
        for (int i = 0; i < n; ++i) {
            if (i) s += ",";
            // A tenth are passed by reference, as .A; of the rest one in twenty is left empty,
            // which leaves just the commas.
            if (r_.chance(10))
                s += "." + local_name();
            else if (!r_.chance(5))
                s += expr(a, 2);
        }
        s += ")";
    }
    return s;
}

// ---- expressions ----------------------------------------------------------

std::string LineGen::expr(Ctx& c, int depth) {
    std::string e = atom(c, depth);
    // This bounds the size of an expression. Past depth 3 there are no operators; a plain line has
    // at most one, and none from depth 2 on; otherwise there are up to three at the top and two
    // further down.
    int ops = depth > 3 || (plain_ && depth > 1) ? 0 : r_.below(plain_ ? 2 : depth == 0 ? 4 : 3);
    for (int i = 0; i < ops; ++i) {
        if (!plain_ && r_.chance(8)) {
            e += (r_.chance(20) ? "'?" : "?") + pattern();
            continue;
        }
        e += r_.pick(kBinary);
        e += atom(c, depth + 1);
    }
    return e;
}

std::string LineGen::atom(Ctx& c, int depth) {
    // Deep down k stays below 40, which leaves numbers, strings, locals and special variables;
    // local_ref adds no subscripts at that depth, so the recursion ends here. A plain line stays
    // below 92, which rules out the last form. With no calls left, 88 to 91 become name
    // indirection.
    int k = r_.below(depth > 3 || (plain_ && depth > 2) ? 40 : plain_ ? 92 : 100);
    if (k < 12) return number();
    if (k < 24) return string_literal();
    if (k < 36) return local_ref(c, depth + 1);
    if (k < 40) return r_.pick(kSpecialVars);
    if (k < 44) return small_int();
    if (k < 72) return function(c, depth + 1);
    if (k < 78) return (r_.chance(50) ? "-" : r_.chance(50) ? "'" : "+") + atom(c, depth + 1);
    if (k < 84) return "(" + expr(c, depth + 1) + ")";
    if (k < 88) return opt_.database ? global_ref(c, depth + 1) : local_ref(c, depth + 1);
    if (k < 92 && c.calls > 0) {
        --c.calls;
        return "$$" + entry_ref(c, true, true);
    }
    if (k < 96) return "@" + (r_.chance(50) ? quoted(local_name()) : local_name());
    return "@" + quoted(local_name()) + "@(" + expr(c, depth + 1) + ")";
}

std::string LineGen::number() {
    // Limits and odd forms: 2147483647 and 2147483648 lie on the two sides of the signed 32-bit
    // limit, and 1E and a lone point are incomplete numbers.
    static const char* const kNum[] = {"0",
                                       "1",
                                       "-1",
                                       ".5",
                                       "1E3",
                                       "1E-3",
                                       "1E25",
                                       "1E-25",
                                       "123456789012345678901",
                                       "0.0000000000000000001",
                                       "99999999999999999999",
                                       "3.14159",
                                       "00012",
                                       "1E",
                                       "2E+2",
                                       "9E999",
                                       ".",
                                       "1.",
                                       "-0",
                                       "2147483647",
                                       "2147483648",
                                       "-2147483648"};
    if (r_.chance(60)) return std::to_string(r_.range(0, 1000));
    return r_.pick(kNum);
}

std::string LineGen::small_int() {
    if (r_.chance(10)) return std::to_string(r_.range(-3, 0));
    if (r_.chance(5)) return std::to_string(r_.range(100, 40000));
    return std::to_string(r_.range(1, 6));
}

std::string LineGen::string_literal() {
    // A plain line draws below 70 and so gets just the words and printable text, not control bytes
    // or the long strings.
    int k = r_.below(plain_ ? 70 : 100);
    std::string s;
    if (k < 40) {
        static const char* const kWords[] = {"",      "a",   "abc",     "A,B,C", "1,2,3", "x y",
                                             "-12.5", "1E3", "ABC^DEF", "\"",    "\"\"",  ",",
                                             "a\"b",  "%",   "^",       "@",     "1:2"};
        return quoted(r_.pick(kWords));
    }
    if (k < 70) {
        int n = r_.range(1, 20);
        for (int i = 0; i < n; ++i) s += char(r_.range(32, 126));
    } else if (k < 93) {
        // Control characters and bytes above 127, never a line end.
        int n = r_.range(1, 10);
        for (int i = 0; i < n; ++i) {
            char ch = char(r_.chance(50) ? r_.range(1, 31) : r_.range(127, 255));
            // The first two would pass for keep marks, and a TAB would turn a direct line into a
            // routine line.
            if (ch == '\n' || ch == '\r' || ch == '\t') ch = '\x01';
            s += ch;
        }
    } else {
        int n = r_.chance(60) ? r_.range(50, 300) : r_.range(1000, 4000);
        char base = char(r_.range(65, 90));
        for (int i = 0; i < n; ++i) s += char(base + i % 7);
        if (r_.chance(30)) s[size_t(r_.below(n))] = '"';
    }
    return quoted(s);
}

std::string LineGen::local_name() { return r_.pick(kLocals); }

std::string LineGen::subscripts(Ctx& c, int depth) {
    int n = r_.range(1, depth > 3 ? 1 : 3);
    std::string s = "(";
    for (int i = 0; i < n; ++i) {
        if (i) s += ",";
        // Four in ten are small integers and two a letter or, one time in ten, the empty string;
        // one is a $J that makes a long run of blanks, up to 600, from a short text. The rest are
        // expressions, and at depth 3 the $J share joins them.
        int k = r_.below(10);
        if (k < 4)
            s += std::to_string(r_.range(-2, 20));
        else if (k < 6)
            s += quoted(r_.chance(90) ? std::string(1, char(r_.range(97, 122))) : "");
        else if (k < 7 && depth < 3)
            s += "$J(\"\"," + std::to_string(r_.chance(50) ? r_.range(1, 50) : r_.range(100, 600)) + ")";
        else
            s += expr(c, depth + 1);
    }
    return s + ")";
}

std::string LineGen::local_ref(Ctx& c, int depth) {
    std::string name = local_name();
    // The depth test ends the recursion: subscripts hold expressions, and these may hold local_ref
    // again.
    if (depth < 4 && r_.chance(35)) name += subscripts(c, depth);
    return name;
}

std::string LineGen::global_ref(Ctx& c, int depth) {
    // A naked reference, which M completes from the global used last; without one before it, it is
    // an error.
    if (r_.chance(8)) return "^(" + std::to_string(r_.range(1, 5)) + ")";
    std::string name = r_.pick(kGlobals);
    if (depth < 4 && r_.chance(75)) name += subscripts(c, depth);
    return name;
}

std::string LineGen::var_ref(Ctx& c, int depth) {
    if (opt_.database && r_.chance(30)) return global_ref(c, depth);
    return local_ref(c, depth);
}

std::string LineGen::pattern() {
    // Some of these are malformed: 1( lacks its closing parenthesis and .N1" has an open quote. @P
    // takes the pattern from a variable.
    static const char* const kPat[] = {
        "1N",       ".N",          "1.3A", "3U",   ".E",    "1\"ab\".N", ".P1L",
        "1(1N,1A)", "2.N1\".\"1N", ".ANP", "0L",   "1C.E",  "@P",        "1N.(1\"-\",1A)",
        "10000N",   ".N1\"",       "1(",   "1A.3", "1.E.N", "2(1N)"};
    return r_.pick(kPat);
}

std::string LineGen::function(Ctx& c, int depth) {
    // Arguments start one level deeper than the function, which atom already made one deeper than
    // itself. In a plain line a function at depth 0 thus has arguments at 2, and functions in
    // those have arguments at 4, where atom makes only leaves.
    auto e = [&] { return expr(c, depth + 1); };
    auto v = [&] { return var_ref(c, depth + 1); };
    auto i = [&] { return small_int(); };
    // A plain line never reaches the default case with its unknown names and wrong argument
    // counts.
    switch (r_.below(plain_ ? 43 : 44)) {
    case 0: return "$A(" + e() + (r_.chance(50) ? "," + i() : "") + ")";
    case 1: {
        std::string s = "$C(" + std::to_string(r_.range(-1, 300));
        for (int k = r_.below(4); k > 0; --k) s += "," + std::to_string(r_.range(0, 255));
        return s + ")";
    }
    case 2: return "$D(" + v() + ")";
    case 3: return "$E(" + e() + (r_.chance(70) ? "," + i() : "") + (r_.chance(50) ? "," + i() : "") + ")";
    case 4: return "$F(" + e() + "," + e() + (r_.chance(30) ? "," + i() : "") + ")";
    case 5: {
        static const char* const kFmt[] = {"\",\"",  "\"P\"", "\"+\"", "\"-T\"",
                                           "\"P,\"", "\"\"",  "\"Z\"", "\"TP\""};
        return "$FN(" + e() + "," + r_.pick(kFmt) + (r_.chance(40) ? "," + i() : "") + ")";
    }
    case 6: return "$G(" + v() + (r_.chance(50) ? "," + e() : "") + ")";
    case 7: return "$J(" + e() + "," + i() + (r_.chance(40) ? "," + i() : "") + ")";
    case 8: return "$L(" + e() + (r_.chance(40) ? "," + e() : "") + ")";
    case 9: return "$NA(" + v() + (r_.chance(30) ? "," + i() : "") + ")";
    case 10: {
        std::string ref = v();
        // $ORDER needs a subscript, so a bare name such as A becomes A(...); a reference that
        // already ends in a parenthesis stays as it is.
        if (ref.back() != ')') ref += "(" + e() + ")";
        return "$O(" + ref + (r_.chance(30) ? (r_.chance(80) ? ",-1" : "," + e()) : "") + ")";
    }
    case 11: return "$Q(" + v() + (r_.chance(30) ? ",-1" : "") + ")";
    case 12:
        return "$P(" + e() + "," + e() + (r_.chance(60) ? "," + i() : "") + (r_.chance(40) ? "," + i() : "") +
               ")";
    case 13: return "$QL(" + e() + ")";
    case 14: return "$QS(" + e() + "," + i() + ")";
    case 15: return "$R(" + std::to_string(r_.range(-1, 100)) + ")";
    case 16: return "$RE(" + e() + ")";
    case 17: {
        // One to three pairs, none of them sure to be true; $SELECT without a true condition is an
        // error.
        std::string s = "$S(" + e() + ":" + e();
        for (int k = r_.below(3); k > 0; --k) s += "," + e() + ":" + e();
        return s + ")";
    }
    case 18: {
        static const char* const kCode[] = {"\"PLACE\"", "\"MCODE\"", "\"ECODE\"", "\"\"", "\"X\""};
        return "$ST(" + std::to_string(r_.range(-2, 4)) +
               (r_.chance(60) ? std::string(",") + r_.pick(kCode) : "") + ")";
    }
    case 19: {
        const Label* lab;
        std::string name = label_target(c, &lab);
        // $TEXT only reads a line, so naming a label here costs no call; for the +n form the drawn
        // name is dropped.
        if (r_.chance(30)) return "$T(+" + i() + ")";
        if (r_.chance(10)) return "$T(@" + quoted(name) + ")";
        return "$T(" + name + (r_.chance(40) ? "+" + i() : "") + ")";
    }
    case 20: return "$TR(" + e() + "," + e() + (r_.chance(60) ? "," + e() : "") + ")";
    case 21: return "$NEXT(" + local_name() + "(" + e() + "))";
    case 22: return "$ZA(" + e() + (r_.chance(50) ? "," + i() : "") + ")";
    case 23: return "$ZB(" + e() + "," + e() + "," + std::to_string(r_.range(0, 16)) + ")";
    case 24: return "$ZCRC(" + e() + "," + std::to_string(r_.range(0, 8)) + ")";
    case 25: {
        std::string s = "$ZCH(" + std::to_string(r_.range(-1, 70000));
        for (int k = r_.below(3); k > 0; --k) s += "," + std::to_string(r_.range(0, 70000));
        return s + ")";
    }
    case 26: return "$ZD(" + e() + (r_.chance(50) ? "," + std::to_string(r_.range(-1, 12)) : "") + ")";
    case 27: return "$ZH(" + e() + ")";
    case 28: return "$ZHL(" + e() + ")";
    case 29: return "$ZLC(" + e() + ")";
    case 30: return "$ZUCASE(" + e() + ")";
    case 31: return "$ZPOS(" + e() + "," + e() + (r_.chance(40) ? "," + e() : "") + ")";
    case 32: return "$ZWIDTH(" + e() + ")";
    case 33: return "$ZN(" + local_name() + "(" + e() + "))";
    case 34: return "$ZP(" + local_name() + "(" + e() + "))";
    case 35: return "$ZSORT(" + local_name() + "(" + e() + ")" + (r_.chance(50) ? ",-1" : "") + ")";
    case 36: {
        static const char* const kBits[] = {"$ZBAND", "$ZBOR", "$ZBXOR"};
        return std::string(r_.pick(kBits)) + "(" + e() + "," + e() + ")";
    }
    case 37: return "$ZBSET(" + e() + "," + i() + "," + std::to_string(r_.below(2)) + ")";
    case 38: return "$ZBGET(" + e() + "," + i() + ")";
    case 39: return "$ZBLEN(" + e() + ")";
    case 40: return "$ZBSTR(" + i() + (r_.chance(50) ? "," + std::to_string(r_.below(2)) : "") + ")";
    case 41: return "$ZBCOUNT(" + e() + (r_.chance(50) ? "," + std::to_string(r_.below(2)) : "") + ")";
    case 42:
        return "$ZBFIND(" + e() + "," + std::to_string(r_.below(2)) + (r_.chance(50) ? "," + i() : "") + ")";
    default: {
        // A name that is no function, or one with a wrong count.
        static const char* const kOdd[] = {
            "$ZNOSUCH(1)", "$L()",        "$E(1,2,3,4)", "$P(1)",
            "$C()",        "$ZD()",       "$QS(1)",      "$REPLACE(1,2,3)",
            "$ZUCI(1)",    "$ZVERIFY(1)", "$ZTEXT(1)",   "$ZDEVICE(1)",
            "$ZBNOT(1)",   "$ZBN(1)",     "$ZBC(1)",     "$QLENGTH(\"A(1,2)\")",
            "$STACK(-1)"};
        return r_.pick(kOdd);
    }
    }
}

}  // namespace zvk::fuzz
