// $ZUCI(x[, y]): the UCI table of a volume group, by number or by name.
//   $ZUCI(n[, g])   the UCI numbered n (1..the entries per group) of group g
//                   (default: the job's) as "UCI,VOL"; n = 0 alone: the job's
//   $ZUCI("NAM"[, g]) the number of the UCI named NAM as "n,g"; g is the
//                   job's group, or a group named by a 3-letter text ("" =
//                   the job's)
//   $ZUCI("")       the job's UCI number and group number as "n,g"
// A UCI, group or form that does not apply answers the empty string.
#include <cstdio>

#include "database/volume.h"
#include "engine/functions/fn_internal.h"
#include "base/values.h"

namespace zvk::fn {

namespace {

int entries_per_group() { return uci_entries < UCI_TABLE_SIZE ? int(uci_entries) : UCI_TABLE_SIZE; }

// A group the job may use: mounted, or mounted for this job alone.
vg_rec* usable_group(long g) {
    if (g < 0 || g >= VG_COUNT) return nullptr;
    vg_rec* v = vg_tab[g];
    if (!v) return nullptr;
    if (v->state == VGS_MOUNTED) return v;
    if (v->state == VGS_MOUNTED_JOB && v->owner == cur_job->jobno) return v;
    return nullptr;
}

// "UCI,VOL" of entry u (1-based) of group v; empty when the entry is free.
void names_text(mval* out, const vg_rec* v, int u) {
    uint16_t un = v->ucis[u - 1].name;
    if (un == 0) return empty_string(out);
    char t[7];
    name_unpack(un, t);
    t[3] = ',';
    name_unpack(v->pname, t + 4);
    stack_string(out, t, 7);
}

void numbers_text(mval* out, int u, int g) {
    char t[16];
    int n = std::snprintf(t, sizeof t, "%d,%d", u, g);
    stack_string(out, t, size_t(n));
}

bool is_name(const mval& s) {
    if (s.len != 3) return false;
    for (int i = 0; i < 3; ++i) {
        char c = s.str[i];
        if (!((c >= 'A' && c <= 'Z') || c == '_')) return false;
    }
    return true;
}

// The numeric value of a number or a text, truncated to an integer.
long whole(const mval& v) {
    mval n = v;
    val_to_int(&n);
    return n.u.i;
}

}  // namespace

void fn_zuci(uint16_t word, mval* out) {
    bool two = (word >> 8) == 1;   // the compiled word counts the arguments beyond the first
    mval x, y;
    opnd_valobj(&x);
    if (two) opnd_valobj(&y);
    const uint16_t jw = cur_job->ucivol;
    const int jg = (jw >> 5) & 31, ju = jw & 31;

    if (x.type != MV_INT && x.type != MV_DEC && x.type != MV_STR) err_raise(err::SYNTX_4_11, long(x.type));

    bool numeric = x.type != MV_STR || (x.len > 0 && x.str[0] >= '0' && x.str[0] <= '9');
    if (numeric) {
        long n = whole(x);
        if (n == 0) {
            vg_rec* v = two ? nullptr : usable_group(jg);
            if (!v || ju == 0) return empty_string(out);
            return names_text(out, v, ju);
        }
        if (n < 1 || n > entries_per_group()) return empty_string(out);
        vg_rec* v = usable_group(two ? whole(y) : jg);
        if (!v) return empty_string(out);
        return names_text(out, v, int(n));
    }
    if (x.len == 0) {
        if (two) return empty_string(out);
        return numbers_text(out, ju, jg);
    }
    if (!is_name(x)) return empty_string(out);

    int g = jg;
    if (two) {
        if (y.type != MV_STR) return empty_string(out);
        if (y.len != 0) {
            if (y.len != 3) return empty_string(out);
            uint16_t want = name_pack(y.str);
            g = -1;
            for (int k = 0; k < VG_COUNT && g < 0; ++k)
                if (usable_group(k) && vg_tab[k]->pname == want) g = k;
            if (g < 0) return empty_string(out);
        }
    }
    vg_rec* v = usable_group(g);
    if (!v) return empty_string(out);
    uint16_t want = name_pack(x.str);
    for (int i = 0; i < entries_per_group(); ++i)
        if (v->ucis[i].name == want) return numbers_text(out, i + 1, g);
    empty_string(out);
}

}  // namespace zvk::fn
