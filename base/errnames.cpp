#include "base/errnames.h"

#include <cstdio>
#include <cstring>

namespace zvk {

namespace {
struct row {
    const char* name;
    unsigned char flags;   // bit 7: the extra value is appended
    unsigned char ansi;
};
constexpr unsigned char X = 0x80;

const row class1[] = {{"CMMND", 0, 0}, {"SYNTX", 0, 0}};
const row class2[] = {
    {"SYNTX", 0, 0}, {"SYNTX", 0, 0}, {"SYNTX", 0, 0}, {"SYNTX", 0, 0}, {"SYNTX", 0, 0},
    {"SYNTX", 0, 0}, {"FUNCT", 0, 8}, {"NOPGM", 0, 0}, {"LINER", 0, 0}, {"LINER", 0, 0},
    {"INDER", 0, 0}, {"PCERR", 0, 0}, {"SYNTX", 0, 0}, {"CMMND", 0, 0}, {"MINUS", 0, 12}};
const row class3[] = {
    {"FUNCT", 0, 0}, {"FUNCT", 0, 0}, {"SYNTX", 0, 0}, {"SYNTX", 0, 0}, {"SYNTX", 0, 0},
    {"SYNTX", 0, 0}, {"SYNTX", 0, 0}, {"SYNTX", 0, 0}, {"SYNTX", 0, 0}, {"SYNTX", 0, 0},
    {"SYNTX", 0, 0}, {"MINUS", 0, 5}, {"SYNTX", 0, 0}};
const row class4[] = {
    {"UNDEF", 0, 6},  {"UNDEF", 0, 7},  {"LINER", 0, 13}, {"NOPGM", 0, 13}, {"NAKED", 0, 1},
    {"NODEV", X, 0},  {"SYNTX", 0, 0},  {"SYNTX", 0, 0},  {"CLOBR", X, 0},  {"NOUCI", 0, 26},
    {"ISYNT", 0, 0},  {"SYNTX", X, 0},  {"SYNTX", 0, 0},  {"NOSYS", 0, 0},  {"PROT ", 0, 0},
    {"PROT ", 0, 0},  {"XCALL", X, 0},  {"DPARM", 0, 11}, {"DPARM", 0, 16}, {"DPARM", 0, 16},
    {"DPARM", 0, 17}, {"DPARM", 0, 17}, {"DPARM", 0, 20}, {"DPARM", 0, 58}, {"DPARM", 0, 0},
    {"DPARM", X, 0},  {"DPARM", 0, 40}, {"MERGE", 0, 19}, {"SYNTX", 0, 0},  {"UNDEF", 0, 8},
    {"UNDEF", 0, 15}, {"NOSYS", 0, 0},  {"UNDEF", X, 0},  {"UNDEF", X, 0},  {"PROT ", 0, 0},
    {"MWAPI", 0, 48}, {"MWAPI", 0, 52}, {"MWAPI", X, 57}};
const row class5[] = {
    {"MXSTR", X, 0},  {"SYNTX", 0, 4},  {"DIVER", 0, 9},  {"MINUS", 0, 0},  {"MXNUM", 0, 0},
    {"NOPEN", X, 0},  {"MXMEM", 0, 0},  {"SYNTX", 0, 0},  {"INDER", 0, 0},  {"INDER", 0, 0},
    {"MXMEM", 0, 0},  {"SYNTX", X, 0},  {"SYNTX", 0, 0},  {"SBSCR", 0, 0},  {"MODER", 0, 0},
    {"BADCH", X, 0},  {"DKSER", 0, 0},  {"VWERR", 0, 0},  {"EXPER", 0, 0},  {"EXPER", 0, 0},
    {"SYNTX", 0, 0},  {"ECODE", 0, 0},  {"SYNTX", 0, 2},  {"SYNTX", 0, 3},  {"SYNTX", 0, 18},
    {"MINUS", 0, 0},  {"TXPER", 0, 42}, {"MINUS", 0, 43}, {"OBJCT", X, 0},  {"SPOOL", X, 0},
    {"OBJCT", X, 0},  {"OBJCT", X, 0},  {"OBJCT", X, 0},  {"MWAPI", 0, 46}, {"MWAPI", 0, 47},
    {"MWAPI", 0, 49}, {"MWAPI", 0, 53}, {"MWAPI", 0, 54}, {"MWAPI", 0, 55}, {"BADCH", 0, 0},
    {"MXSTR", X, 0}};
const row class6[] = {
    {"INRPT", 0, 0},  {"PGMOV", X, 0},  {"BKERR", 0, 0},  {"PGMOV", 0, 0},  {"BKERR", 0, 0},
    {"STKOV", 0, 0},  {"STKOV", 0, 0},  {"PLDER", 0, 0},  {"DSTDB", 0, 0},  {"DDPER", X, 0},
    {"INHIB", 0, 0},  {"ZVKCX", 0, 0},  {"DSCON", 0, 0},  {"MTERR", 0, 0},  {"ZSAVE", 0, 0},
    {"ZQUIT", 0, 0},  {"DSTDB", 0, 0},  {"ZTRAP", 0, 0},  {"STKOV", X, 0},  {"ZSVGP", 0, 0},
    {"PLDER", 0, 0},  {nullptr, 0, 0},  {"ASYNC", X, 0},  {"NOJRN", 0, 0},  {"TXPER", X, 44},
    {"PGMOV", 0, 0},  {"PGMOV", X, 0},  {"ECODE", 0, 0},  {"TXPER", 0, 27}, {"KLJOB", 0, 0},
    {nullptr, 0, 0},  {nullptr, 0, 0},  {"MWAPI", 0, 50}, {"MWAPI", 0, 51}, {"BKERR", 0, 0},
    {"TXPMX", 0, 0},  {"NOCTL", X, 0}};
const row class7[] = {
    {"DKSER", X, 0}, {"DKSER", X, 0}, {"DKSER", X, 0}, {"DKSER", X, 0}, {"DKSER", X, 0},
    {"DKSER", X, 0}, {"DKSER", X, 0}, {"DKSER", X, 0}, {"DKSER", X, 0}, {"DKSER", X, 0},
    {"DKSER", X, 0}, {"DKSER", X, 0}, {"DKSER", X, 0}, {"DKSER", X, 0}, {"DKSER", X, 0},
    {"DKSER", X, 0}, {"DKSER", X, 0}, {"DKSER", X, 0}, {"DKSER", X, 0}, {"DKSER", X, 0},
    {"DKSER", X, 0}, {"DKSER", X, 0}, {"DKSER", X, 0}, {"DKSER", X, 0}, {"DKSER", X, 0},
    {"DKSER", X, 0}, {"DKSER", X, 0}, {"DKSER", X, 0}, {"DKSER", X, 0}, {"DKSER", X, 0},
    {"DKSER", X, 0}, {"DKSER", X, 0}, {"DKSER", X, 0}, {"DKHER", X, 0}, {"DKFUL", X, 0},
    {"DKSER", X, 0}, {"MXSTR", X, 0}, {"NODEV", 0, 0},  {"MAPER", X, 0}, {"DKHER", X, 0},
    {"DKRES", X, 0}, {"DKSER", X, 0}, {"DKSER", X, 0}, {"DKSER", X, 0}};

struct cls_table {
    const row* rows;
    int count;
};
const cls_table classes[8] = {
    {nullptr, 0},
    {class1, int(sizeof class1 / sizeof class1[0])},
    {class2, int(sizeof class2 / sizeof class2[0])},
    {class3, int(sizeof class3 / sizeof class3[0])},
    {class4, int(sizeof class4 / sizeof class4[0])},
    {class5, int(sizeof class5 / sizeof class5[0])},
    {class6, int(sizeof class6 / sizeof class6[0])},
    {class7, int(sizeof class7 / sizeof class7[0])},
};
}  // namespace

err_info err_lookup(int cls, int code) {
    if (cls == 0) return {"SYSTM", true, 0};
    if (cls == 1 && code != 0 && code != 1) return {"CMMND", false, 0};
    if (cls < 1 || cls > 7 || code < 0 || code >= classes[cls].count) return {"SYNTX", false, 0};
    const row& r = classes[cls].rows[code];
    if (!r.name) return {"SYNTX", false, 0};   // a code without a name of its own
    return {r.name, (r.flags & X) != 0, r.ansi};
}

size_t err_format(char* out, size_t cap, int cls, int code, const char* extra, bool has_extra,
                  const char* place, const char* dbg_a, const char* dbg_b) {
    err_info info = err_lookup(cls, code);
    int n = std::snprintf(out, cap, "<%s>%s:%s:%s:%d:%d:%s", info.name, place ? place : "",
                          dbg_a ? dbg_a : "", dbg_b ? dbg_b : "", cls, code,
                          (info.show_extra && has_extra && extra) ? extra : "");
    if (n < 0) return 0;
    return size_t(n) < cap ? size_t(n) : cap - 1;
}

}  // namespace zvk
