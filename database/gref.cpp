// Global references: building the job's current descriptor from a gvp,
// the key encoding of its subscripts, translation lists, the directory
// lookup, access levels and the job's update path.
#include "database/gref.h"

#include <cstring>
#include <new>

#include "database/cache.h"
#include "database/mapblock.h"
#include "database/network.h"
#include "database/search.h"
#include "database/volume.h"
#include "base/errors.h"
#include "database/database.h"
#include "base/perfcount.h"
#include "base/stringstack.h"
#include "base/values.h"

namespace zvk {

uint8_t gdef_attr = 0;
uint8_t gdef_attr_remote = 0;
uint8_t gdef_prot_pct = 0xd7;
uint8_t gdef_prot = 0xc3;
uint8_t gdef_attr_sys = 0;
const uint8_t* gtrans_table = nullptr;

namespace {

// Operation tables (indexed by operation code 0..19).
constexpr bool op_reads(int op) {
    return (op >= 4 && op <= 8) || (op >= 10 && op <= 12) || op == 14 || op == 18 || op == 19;
}
// Operations a naked reference without a name (or a routine-directory
// reference) may use.
constexpr bool op_nameless_ok(int op) {
    return op == 1 || op == 4 || op == 5 || op == 8 || op == 10 || op == 14 || op == 18 || op == 19;
}
// Operations whose last subscript may be empty.
constexpr bool op_empty_last_ok(int op) { return (op >= 4 && op <= 8) || op == 15; }

inline bool job_serves_network() { return (db_cur->netstate & 0x8000) != 0; }

uci_entry* uci_of(uint16_t w) {
    int vg = (w >> 5) & 31;
    int u = w & 31;
    if (u == 0 || !vg_tab[vg]) return nullptr;
    return &vg_tab[vg]->ucis[u - 1];
}

// Resolution of an extended reference's environment into a UCI/volume
// word: the system word names a volume group (packed name, 0 = the job's
// group), the UCI word a UCI of it (packed name).  Returns 0 when local,
// 1 when the names belong to another system (words left as they are).
int env_resolve(uint16_t* sys, uint16_t* uci) {
    int vgn = (db_cur->ucivol >> 5) & 31;
    if (*sys) {
        int found = -1;
        for (int g = 0; g < VG_COUNT; ++g)
            if (vg_tab[g] && vg_tab[g]->state >= VGS_MOUNTED_JOB && vg_tab[g]->pname == *sys) found = g;
        // A group of another system mounted here under that name.
        if (found < 0) found = net_mount_group(*sys);
        if (found < 0) {
            if (*uci) return 1;
            db_fail(db_status::no_uci);
        }
        vg_rec* v = vg_tab[found];
        if (!(v->state == VGS_MOUNTED || (v->state == VGS_MOUNTED_JOB && v->owner == db_cur->jobno)))
            db_fail(db_status::no_uci);
        if (!*uci) db_fail(db_status::no_uci);
        vgn = found;
    } else if (*uci == 0) {
        return 0;
    }
    vg_rec* v = vg_tab[vgn];
    if (!v) db_fail(db_status::no_uci);
    int n = uci_entries < UCI_TABLE_SIZE ? uci_entries : UCI_TABLE_SIZE;
    for (int i = 0; i < n; ++i) {
        if (v->ucis[i].name && v->ucis[i].name == *uci) {
            *uci = uint16_t((vgn << 5) | (i + 1));
            *sys = 0;
            return 0;
        }
    }
    if ((v->type & VGT_REMOTE) && !net_vg_is_mounted(vgn)) {
        *sys = v->pname;
        return 1;
    }
    db_fail(db_status::no_uci);
}

naked_ind* nakeds() { return db_cur->nakeds; }

int nakeds_index(const naked_ind* d) { return int(d - db_cur->nakeds); }

// Sets the UCI of a descriptor (local word).
void set_uci(naked_ind* d, uint16_t w) {
    d->ucinum = w;
    d->uciptr = uci_of(w);
    d->nkdvgacc = uint8_t((w >> 5) & 31);
    d->flags = uint8_t(d->flags & ~NF_REMOTE_UCI);
    if (d->uciptr && (d->uciptr->flags & 0x20)) d->flags |= NF_REMOTE_UCI;
}

// Clears the cached directory result.
void unresolve(naked_ind* d) {
    d->ptrblk = 0;
    d->ptrbuf = nullptr;
    d->ptrgen = 0;
    d->glblast = 0;
    d->lastbuf = nullptr;
    d->lastgen = 0;
    d->grplace = 0;
    d->glbfind_return = nullptr;
    d->diroff = 0;
}

// ---- translation lists ----------------------------------------------------
//
// Entry (units of 4 bytes from gtrans_table): target system u16, target UCI
// u16, 4 bytes (with flag 0x10: the first 4 bytes hold the offset of a
// subscript-range list instead), flags, replication set, attribute,
// 2 bytes, name length, name; padded to 4 bytes.
enum : uint8_t { TR_LAST = 0x80, TR_SUBS = 0x10, TR_PREFIX = 0x08, TR_REPL = 0x02, TR_MOVE = 0x01 };
enum : uint8_t { SR_LAST = 0x80, SR_TO = 0x20 };

// Applies the translation list that starts at unit `start`; true when an
// entry matched.
bool translate(naked_ind* d, uint16_t start, size_t namelen) {
    if (!gtrans_table || !start) return false;
    const uint8_t* e = gtrans_table + size_t(start) * 4;
    for (;;) {
        uint8_t fl = e[8];
        uint8_t nl = e[14];
        const uint8_t* nm = e + 15;
        bool match = nl == namelen ? std::memcmp(nm, d->text, nl) == 0
                                   : (fl & TR_PREFIX) && nl < namelen && std::memcmp(nm, d->text, nl) == 0;
        if (match) {
            if (fl & TR_SUBS) {
                d->dirflgs[0] = e[10];
                d->subtrans = const_cast<uint8_t*>(gtrans_table + load_u32le(e));
                return true;
            }
            if (fl & TR_REPL) d->replset = e[9];
            if (fl & TR_MOVE) {
                uint16_t sys = load_u16le(e), uci = load_u16le(e + 2);
                d->sysnum = sys;
                if (sys == 0) set_uci(d, uci);
                else d->ucinum = uci;
                d->dirflgs[0] = e[10];
            }
            return true;
        }
        if (fl & TR_LAST) return false;
        e += (15 + nl + 3) & ~size_t(3);
    }
}

// The UCI that holds "%" globals for a UCI word.
uint16_t pct_home(uint16_t w) {
    int vg = (w >> 5) & 31;
    uci_entry* ue = uci_of(w);
    if (ue && ue->pct_uci) return uint16_t((vg << 5) | ue->pct_uci);
    if (vg_tab[0] && vg_tab[0]->ucis[0].pct_uci) return vg_tab[0]->ucis[0].pct_uci;
    return 1;
}

void grprot_compute(naked_ind* d) {
    uint16_t jw = db_cur->ucivol;
    int shift = d->ucinum == jw ? 0 : ((d->ucinum >> 5) == (jw >> 5) ? 2 : 4);
    d->grprot = uint8_t((d->dirflgs[1] >> shift) & 3);
}

// Subscript-range check of a descriptor with a list.
void range_check(naked_ind* d) {
    const uint8_t* r = static_cast<const uint8_t*>(d->subtrans);
    const uint8_t* sub = d->text + d->namelen;
    int sublen = d->len - d->namelen;
    for (;;) {
        uint8_t fl = r[8];
        const uint8_t* from = r + 12;
        int flen = from[0];
        bool match = sublen >= flen && std::memcmp(sub, from + 1, size_t(flen)) == 0;
        size_t size = 12 + 1 + size_t(flen);
        if (fl & SR_TO) {
            const uint8_t* to = from + 1 + flen;
            int tlen = to[0];
            size += 1 + size_t(tlen);
            if (!match) {
                int c1 = std::memcmp(sub, from + 1, size_t(sublen < flen ? sublen : flen));
                if (c1 == 0) c1 = sublen - flen;
                int c2 = std::memcmp(sub, to + 1, size_t(sublen < tlen ? sublen : tlen));
                if (c2 == 0) c2 = sublen - tlen;
                match = c1 >= 0 && c2 <= 0;
            }
        }
        if (match) {
            if (fl & TR_REPL) d->replset = r[9];
            if (fl & TR_MOVE) {
                uint16_t sys = load_u16le(r), uci = load_u16le(r + 2);
                if (sys != d->sysnum || uci != d->ucinum) {
                    d->sysnum = sys;
                    if (sys == 0) {
                        set_uci(d, uci);
                        unresolve(d);
                        gref_resolve(d);
                        grprot_compute(d);
                    } else {
                        d->ucinum = uci;
                    }
                }
            }
            return;
        }
        if (fl & SR_LAST) return;
        r += (size + 3) & ~size_t(3);
    }
}

// ---- subscripts ---------------------------------------------------------------

// The longest key the descriptor's volume group takes.
int max_key(const naked_ind* d) {
    if (d->sysnum) return kMaxKey;
    vg_rec* vg = vg_tab[(d->ucinum >> 5) & 31];
    return vg ? vg->maxkey : kMaxKey;
}

// Copies n bytes (n >= 1) and tells whether none of them is 0x00: eight at
// a time, a shorter tail as the last eight again (n >= 8); 4 to 7 bytes as
// the first and the last four (they overlap); 1 to 3 as the first, middle
// and last byte, which are all of them.
bool copy_nonzero(uint8_t* dst, const char* src, size_t n) {
    constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    if (n < 4) {
        uint8_t a = uint8_t(src[0]), b = uint8_t(src[n / 2]), c = uint8_t(src[n - 1]);
        dst[0] = a;
        dst[n / 2] = b;
        dst[n - 1] = c;
        return a != 0 && b != 0 && c != 0;
    }
    if (n >= 4 && n < 8) {
        constexpr uint32_t ones4 = 0x01010101u, highs4 = 0x80808080u;
        uint32_t a, b;
        std::memcpy(&a, src, 4);
        std::memcpy(&b, src + n - 4, 4);
        std::memcpy(dst, &a, 4);
        std::memcpy(dst + n - 4, &b, 4);
        return ((((a - ones4) & ~a) | ((b - ones4) & ~b)) & highs4) == 0;
    }
    uint64_t zero = 0;  // a high bit set where a byte was 0x00
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, src + i, 8);
        zero |= (w - ones) & ~w & highs;
        std::memcpy(dst + i, &w, 8);
    }
    if (i < n && n >= 8) {
        uint64_t w;
        std::memcpy(&w, src + n - 8, 8);
        zero |= (w - ones) & ~w & highs;
        std::memcpy(dst + n - 8, &w, 8);
    } else {
        for (; i < n; ++i) {
            uint8_t c = uint8_t(src[i]);
            zero |= c == 0;
            dst[i] = c;
        }
    }
    return zero == 0;
}

// Encodes the text of an integer, an optional "-" and digits without a
// leading zero (or "0"), as key_put_number does: the digit count on the
// marker byte, the digits (complemented, and ended by 0xff, when
// negative), 0x00.  -1 when the text is not of that form.
int put_integer_text(uint8_t* dst, const char* p, size_t n) {
    if (n == 1 && p[0] == '0') {
        dst[0] = kKeyZero;
        dst[1] = 0;
        return 2;
    }
    bool neg = p[0] == '-';
    size_t i = neg ? 1 : 0;
    size_t k = n - i;
    if (k == 0 || k > 10 || p[i] == '0') return -1;
    dst[0] = uint8_t(neg ? kKeyNegBase - k : kKeyPosBase + k);
    uint8_t* o = dst + 1;
    for (; i < n; ++i) {
        uint8_t c = uint8_t(p[i]);
        if (c < '0' || c > '9') return -1;
        *o++ = neg ? uint8_t(0x69 - c) : c;
    }
    if (neg) *o++ = 0xff;
    *o++ = 0;
    return int(o - dst);
}

// The commonest subscripts are encoded straight into the key: an integer,
// a string flagged as the canonic form of one, and a string that is no
// canonic number.  They take the checks and give the bytes of the general
// path below (key_put_number, key_put_string); anything else (an empty
// string, "-1", whose meaning depends on the operation, a decimal, string
// collation, a string that may be a number or that lies in the key itself)
// goes there.  False when the subscript is none of these.
bool add_sub_fast(naked_ind* d, const mval* v, bool last, int maxkey) {
    uint8_t* dst = d->text + d->len;
    const char* p;
    size_t n;
    char num[16];
    bool number;
    if (v->type == MV_INT) {
        int32_t i = v->u.i;
        if (i > 0 && int(d->len) + 12 <= kMaxKey) {
            // A positive integer's digits go straight into the key.
            int k = int(int_to_text(i, reinterpret_cast<char*>(dst + 1)));
            if (int(d->len) + k > maxkey - 2) db_fail(db_status::key_too_long);
            dst[0] = uint8_t(kKeyPosBase + k);
            dst[k + 1] = 0;
            if (last) d->nkdlen = d->len;
            d->len = uint8_t(d->len + k + 2);
            return true;
        }
        if (i == -1) return false;
        n = int_to_text_any(i, num);
        p = num;
        number = true;
    } else if (v->type == MV_STR) {
        p = v->str;
        n = v->len;
        if (n == 0) return false;
        char c = p[0];
        // Only a text that begins with a digit, a sign or a point can be
        // a canonic number, "-1" among them: "-", "." and the digits lie
        // in one range of codes with only "/" among them.
        if (unsigned(uint8_t(c) - '-') <= unsigned('9' - '-') && c != '/') {
            if (n == 2 && c == '-' && p[1] == '1') return false;
            // A canonic number's text: an integer's is encoded here (a
            // decimal's text, with its point, is left to the general path).
            number = (v->flags & MF_CANON_MASK) || (!(v->flags & 0x40) && key_canonic(p, n));
            if (number && !(v->flags & MF_CANON_MASK)) return false;
        } else {
            number = (v->flags & MF_CANON_MASK) != 0;
        }
        const uint8_t* text = d->text;
        if (reinterpret_cast<const uint8_t*>(p) < text + kMaxKey && reinterpret_cast<const uint8_t*>(p) + n > text)
            return false;
    } else {
        return false;
    }
    if (int(d->len) + int(n) > maxkey - 2) db_fail(db_status::key_too_long);
    // An integer's key is at most its text and two bytes, a string's
    // exactly that.
    if (int(d->len) + int(n) + 2 > kMaxKey) return false;
    int w;
    if (number) {
        w = put_integer_text(dst, p, n);
        if (w < 0) return false;
    } else {
        dst[0] = kKeyString;
        if (!copy_nonzero(dst + 1, p, n)) db_fail(db_status::key_too_long);
        dst[n + 1] = 0;
        w = int(n) + 2;
    }
    if (last) d->nkdlen = d->len;
    d->len = uint8_t(d->len + w);
    return true;
}

// Appends one subscript to d's key.
void add_sub(naked_ind* d, const mval* v, int op, bool last, bool raw) {
    char num[16];
    const char* p;
    size_t n;
    uint8_t fl;
    StapMark mark;
    switch (v->type) {
    case MV_INT:
        n = int_to_text(v->u.i, num);
        p = num;
        fl = MF_CANON_INT;
        break;
    case MV_DEC: {
        mval t;
        num_to_str(v, &t);
        p = t.str;
        n = t.len;
        fl = t.flags;
        break;
    }
    case MV_STR:
        p = v->str;
        n = v->len;
        fl = v->flags;
        break;
    default: db_fail(db_status::bad_subscript);
    }
    int maxkey = max_key(d);
    if (int(d->len) + int(n) > maxkey - (raw ? 1 : 2)) db_fail(db_status::key_too_long);
    bool minus1 = n == 2 && p[0] == '-' && p[1] == '1';
    bool empty_sub = false;
    if (last && minus1) {
        if (raw) empty_sub = op == GOP_NEXT || op == GOP_QUERY1;
        else empty_sub = op == GOP_NEXT || (op == GOP_QUERY1 && (fl & MF_CANON_MASK) != MF_CANON_INT);
    }
    if (n == 0 || empty_sub) {
        uint16_t o = db_cur->jobopts;
        bool ok = (last && op_empty_last_ok(op)) ||
                  (op == GOP_SET ? (o & 0x80) : op == GOP_KILL ? (o & 0x180) : (o & 0x100));
        if (!ok && !empty_sub) db_fail(db_status::key_too_long);
        n = 0;
    }
    uint8_t buf[kMaxKey + 4];
    int w;
    if (raw) {
        w = key_put_raw(buf, p, n);
    } else if (n == 0) {
        buf[0] = 0;
        w = 1;
    } else {
        uint8_t canon = fl & MF_CANON_MASK;
        bool number = canon ? true : (fl & 0x40) ? false : key_canonic(p, n);
        w = number ? key_put_number(buf, p, n) : key_put_string(buf, p, n);
    }
    if (w < 0 || int(d->len) + w > kMaxKey) db_fail(db_status::key_too_long);
    if (last) d->nkdlen = d->len;
    std::memcpy(d->text + d->len, buf, size_t(w));
    d->len = uint8_t(d->len + w);
}

void add_subs(naked_ind* d, const mval* subs, int n, int op) {
    bool raw = (d->dirflgs[0] & DA_STRCOLL) != 0;
    int maxkey = raw ? 0 : max_key(d);
    for (int i = 0; i < n; ++i) {
        bool last = i == n - 1;
        if (raw || !add_sub_fast(d, &subs[i], last, maxkey)) add_sub(d, &subs[i], op, last, raw);
    }
}

// Whether a descriptor's key begins with a name: a short name compared in
// place, a longer one through the library.
bool same_name(const uint8_t* text, const char* name, size_t n) {
    if (n > 8) return std::memcmp(text, name, n) == 0;
    for (size_t i = 0; i < n; ++i)
        if (text[i] != uint8_t(name[i])) return false;
    return true;
}

// A fresh descriptor for a name.
void build(naked_ind* d, const char* name, size_t len, bool extended, uint16_t sys, uint16_t uci) {
    if (len == 0 || len + 1 > kMaxKey) db_fail(db_status::key_too_long);
    std::memcpy(d->text, name, len);
    d->text[len] = 0;
    d->namelen = d->len = uint8_t(len + 1);
    d->nkdlen = 0;
    d->subtrans = nullptr;
    d->grtype = 0;
    d->gnakdir = d->refkind = extended ? 1 : 2;
    d->nkdxplct = extended ? (sys ? 3 : 1) : 0;
    d->flags = 0;
    d->replset = 0;
    if (name[0] == '%') {
        d->flags |= NF_PCT;
        if (len > 1 && name[1] == 'm') d->flags |= NF_PCTM;
    }
    unresolve(d);
    d->dirflgs[0] = gdef_attr;
    d->dirflgs[1] = name[0] == '%' ? gdef_prot_pct : gdef_prot;
    d->grprot = 0;
    d->sysnum = sys;
    if (sys) {
        d->ucinum = uci;
        d->uciptr = nullptr;
        d->dirflgs[0] = gdef_attr_sys;
        return;
    }
    set_uci(d, extended ? uci : db_cur->ucivol);
    if (extended) return;
    // Translation of plain references.
    uci_entry* ue = d->uciptr;
    bool pct = name[0] == '%';
    if (ue && translate(d, pct ? ue->pct_trans : ue->trans, len)) return;
    if (!pct) return;
    uint16_t home = (d->flags & NF_PCTM) ? 1 : pct_home(d->ucinum);
    if (home != d->ucinum) set_uci(d, home);
    if (d->uciptr) translate(d, d->uciptr->pct_trans, len);
}


}  // namespace

// ---- descriptors ---------------------------------------------------------------

naked_ind* gref_cur() { return db_cur->curnaked; }

void gref_member(naked_ind* d, uint16_t ucivol) {
    d->sysnum = 0;
    unresolve(d);
    set_uci(d, ucivol);
    if (!d->uciptr || !d->uciptr->name) db_fail(db_status::no_uci);
    gref_resolve(d);
    grprot_compute(d);
}

void naked_keep(naked_kept* k) {
    k->desc = db_cur ? db_cur->curnaked : nullptr;
    if (k->desc) k->copy = *k->desc;
}

void naked_clear() {
    naked_ind* d = db_cur ? db_cur->curnaked : nullptr;
    if (!d) return;
    d->namelen = d->len = d->nkdlen = 0;
    d->grtype = 0;
    unresolve(d);
}

void naked_put_back(const naked_kept* k) {
    if (!k->desc || !db_cur) return;
    naked_ind* d = k->desc;
    *d = k->copy;
    // What the copy cached may have gone meanwhile (a killed global, a
    // dismounted group): only the name, key and UCI are taken back.
    if (d->sysnum == 0) set_uci(d, d->ucinum);
    unresolve(d);
    d->gnakdir = 0;
    d->grprot = 0;   // the job's UCI may have changed meanwhile
    db_cur->curnaked = d;
}

void gref_build(gvp* g, int op) {
    db_job* j = db_cur;
    naked_ind* d = j->curnaked;
    mval* subs = gvp_subs(g);
    // The commonest reference: a plain one with subscripts to the global
    // the job's current descriptor names, resolved (its top block known),
    // without string collation or a subscript-range list.  What the steps
    // below would do for it comes down to a new key of the same name.
    if (g->type == VGCHARS && !g->extended && g->nsubs != 0 && d->gnakdir == 2 && d->grtype == 0 &&
        d->sysnum == 0 && d->ptrbuf && !d->subtrans && !(d->dirflgs[0] & DA_STRCOLL) &&
        d->namelen == g->namelen + 1 && same_name(d->text, g->name, g->namelen)) {
        perf_count(PERF_GREF_HIT1);
        d->refkind = 2;
        d->nkdlen = 0;
        d->len = d->namelen;
        j->vgacc = uint8_t((d->ucinum >> 5) & 31);
        add_subs(d, subs, g->nsubs, op);
        return;
    }
    switch (g->type) {
    case VGCHARS: {
        uint16_t sys = 0, uci = 0;
        bool ext = g->extended != 0;
        if (ext) {
            sys = g->sys;
            uci = g->uci;
            if (uci >= 0x7ff || sys) env_resolve(&sys, &uci);
            else if (uci == 0) ext = false;
        }
        bool fresh = g->nsubs == 0 && (op == GOP_NEXT || op == GOP_ORDER);
        bool hit = false;
        if (!fresh) {
            for (int k = 0; k < 3; ++k) {
                bool ok = d->gnakdir >= (ext ? 1 : 2) && d->namelen == g->namelen + 1 &&
                          same_name(d->text, g->name, g->namelen);
                if (ok && ext)
                    ok = d->sysnum == sys && d->ucinum == uci &&
                         (buf_deferred_writes() || d->gnakdir == 1 || !(d->flags & NF_RCACHE));
                if (ok) {
                    hit = true;
                    perf_count(PERF_GREF_HIT1 + k);
                    break;
                }
                if (k < 2) d = &nakeds()[(nakeds_index(d) + 1) % 3];
            }
        }
        j->curnaked = d;
        if (hit) {
            d->gnakdir = d->refkind = ext ? 1 : 2;
            if (ext) d->nkdxplct = sys ? 3 : 1;
            d->nkdlen = 0;
            d->len = d->namelen;
        } else {
            perf_count(PERF_GREF_MISS);
            build(d, g->name, g->namelen, ext, sys, uci);
        }
        break;
    }
    case VGNAKED:
        if (g->nsubs == 0) {
            if (op != GOP_NEXT && op != GOP_ORDER) db_fail(db_status::naked_undefined);
            d->grtype = 1;
            d->namelen = d->len = d->nkdlen = 0;
            return;
        }
        if (d->nkdlen == 0 && !(d->grtype == 2 && op_nameless_ok(op))) db_fail(db_status::naked_undefined);
        d->len = d->nkdlen;
        break;
    case VGRTN:
        if (!op_nameless_ok(op) || g->nsubs == 0) db_fail(db_status::protection);
        d->grtype = 2;
        d->namelen = d->len = d->nkdlen = 0;
        d->dirflgs[0] = DA_STRCOLL;
        d->sysnum = 0;
        set_uci(d, g->extended && g->uci ? g->uci : db_cur->ucivol);
        d->gnakdir = 0;
        break;
    case VGSSVN:
        // Structured system variables are described by the SSVN code of
        // the engine (its own descriptor); not a global reference.
        db_fail_detail(db_status::internal, 0);
    default: db_fail_detail(db_status::internal, 0);
    }
    if (d->sysnum == 0) j->vgacc = uint8_t((d->ucinum >> 5) & 31);
    if (d->sysnum == 0 && d->grtype == 0 && !d->ptrbuf) {
        vg_rec* vg = gref_vg(d);
        if (op_reads(op) && vg && !(vg->access & VGA_READ)) db_fail(db_status::group_not_ready);
        gref_resolve(d);
        grprot_compute(d);
    }
    add_subs(d, subs, g->nsubs, op);
    if (d->subtrans) range_check(d);
}

void gref_build_name(const char* name, size_t namelen, const mval* subs, int nsubs, int op,
                     uint16_t ucivol) {
    if (nsubs < 0 || nsubs > 127) db_fail(db_status::key_too_long);
    StapMark mark;
    stap_align8();
    gvp* g = reinterpret_cast<gvp*>(stap_push(sizeof(gvp) + size_t(nsubs) * sizeof(mval)));
    std::memset(g, 0, sizeof *g);
    g->type = namelen ? VGCHARS : VGNAKED;
    if (namelen > 254) db_fail(db_status::key_too_long);
    g->namelen = uint8_t(namelen);
    g->name = name;
    g->nsubs = uint8_t(nsubs);
    if (ucivol && ucivol != db_cur->ucivol) {
        g->extended = 1;
        g->uci = ucivol;
    }
    for (int i = 0; i < nsubs; ++i) gvp_subs(g)[i] = subs[i];
    gref_build(g, op);
}

void key_append(const mval* sub, int op, int more) {
    naked_ind* d = db_cur->curnaked;
    add_sub(d, sub, op, more == 0, false);
}

void key_append_raw(const mval* sub, int op, int more) {
    naked_ind* d = db_cur->curnaked;
    add_sub(d, sub, op, more == 0, true);
}

// ---- the global-name cache -------------------------------------------------------
//
// For a UCI whose entry asks for it (flag bit 2), the directory results of
// globals found are kept by name, one table of 1024 buckets per UCI/volume
// word.  An entry is used only while the buffer that held the global's top
// block still holds it (its generation unchanged); a KILL of the whole
// global drops it, and a KILL that frees directory entries drops them all.

bool name_cache_key(const uint8_t* name, size_t len, uint32_t mask, uint32_t* a, uint32_t* b, uint32_t* bucket) {
    if (len == 0 || len > 8) return false;
    uint8_t pad[8] = {};
    std::memcpy(pad, name, len);
    *a = load_u32le(pad);
    *b = load_u32le(pad + 4);
    uint32_t sum = *a + *b;
    uint32_t h = (sum + (sum >> 16)) & 0xFFFF;
    *bucket = (h + h / 256) & mask;
    return true;
}

namespace {

constexpr uint32_t kGdirMask = 1023;

struct gdir_entry {
    gdir_entry* link;
    uint32_t a, b;
    uint32_t hits;
    int32_t ptrblk;
    int32_t grplace;
    uint8_t dirflgs[2];
    BP* topbuf;
    int32_t topgen;
};

using gdir_table = name_cache_table<gdir_entry, kGdirMask + 1>;
gdir_table* gdir_tables = nullptr;

gdir_table* gdir_table_of(uint16_t ucivol, bool make) { return name_cache_table_of(gdir_tables, ucivol, make); }

// The name of a descriptor without its key's end byte.
size_t desc_name_len(const naked_ind* d) { return d->namelen ? size_t(d->namelen) - 1 : 0; }

bool gdir_cached_uci(const naked_ind* d) {
    return d->uciptr && (d->uciptr->flags & 0x04) && !(d->flags & NF_REMOTE_UCI) && !job_serves_network();
}

bool gdir_cache_get(naked_ind* d) {
    uint32_t a, b, k;
    if (!name_cache_key(d->text, desc_name_len(d), kGdirMask, &a, &b, &k)) return false;
    gdir_table* t = gdir_table_of(d->ucinum, false);
    if (!t) return false;
    for (gdir_entry** pp = &t->buckets[k]; *pp; pp = &(*pp)->link) {
        gdir_entry* e = *pp;
        if (e->a != a || e->b != b) continue;
        if (e->topbuf->gen != e->topgen || e->topbuf->blk != e->ptrblk) {
            *pp = e->link;   // the top block left its buffer
            delete e;
            return false;
        }
        ++e->hits;
        d->ptrblk = e->ptrblk;
        d->dirflgs[0] = e->dirflgs[0];
        d->dirflgs[1] = e->dirflgs[1];
        d->grplace = e->grplace;
        d->ptrbuf = e->topbuf;
        d->ptrgen = e->topgen;
        return true;
    }
    return false;
}

void gdir_cache_put(const naked_ind* d) {
    uint32_t a, b, k;
    if (!d->ptrbuf || !name_cache_key(d->text, desc_name_len(d), kGdirMask, &a, &b, &k)) return;
    gdir_table* t = gdir_table_of(d->ucinum, true);
    if (!t) return;
    gdir_entry* e = t->buckets[k];
    while (e && (e->a != a || e->b != b)) e = e->link;
    if (!e) {
        e = new (std::nothrow) gdir_entry{};
        if (!e) return;
        e->a = a;
        e->b = b;
        e->link = t->buckets[k];
        t->buckets[k] = e;
    }
    e->ptrblk = d->ptrblk;
    e->grplace = d->grplace;
    e->dirflgs[0] = d->dirflgs[0];
    e->dirflgs[1] = d->dirflgs[1];
    e->topbuf = d->ptrbuf;
    e->topgen = d->ptrgen;
}

}  // namespace

int gdir_uncache(const char* name, size_t len, uint16_t ucivol) {
    if (!name) {
        int n = 0;
        while (gdir_table* t = gdir_tables) {
            gdir_tables = t->link;
            for (gdir_entry* head : t->buckets)
                while (head) {
                    gdir_entry* next = head->link;
                    delete head;
                    head = next;
                }
            name_cache_table_free(t);
            ++n;
        }
        return n;
    }
    uint32_t a, b, k;
    if (!name_cache_key(reinterpret_cast<const uint8_t*>(name), len, kGdirMask, &a, &b, &k)) return 0;
    gdir_table* t = gdir_table_of(ucivol, false);
    if (!t) return 0;
    for (gdir_entry** pp = &t->buckets[k]; *pp; pp = &(*pp)->link) {
        gdir_entry* e = *pp;
        if (e->a == a && e->b == b) {
            *pp = e->link;
            delete e;
            return 1;
        }
    }
    return 0;
}

int gdir_cache_hits(const char* name, size_t len, uint16_t ucivol) {
    uint32_t a, b, k;
    if (!name_cache_key(reinterpret_cast<const uint8_t*>(name), len, kGdirMask, &a, &b, &k)) return -1;
    gdir_table* t = gdir_table_of(ucivol, false);
    for (gdir_entry* e = t ? t->buckets[k] : nullptr; e; e = e->link)
        if (e->a == a && e->b == b) return int(e->hits);
    return -1;
}

// ---- directory lookup ------------------------------------------------------------

int gref_resolve(naked_ind* d) {
    perf_count(PERF_GREF_RESOLVE);
    uci_entry* ue = d->uciptr;
    unresolve(d);
    const bool cached = gdir_cached_uci(d);
    if (cached && gdir_cache_get(d)) return 1;
    if (ue && ue->gdir_root) {
        int32_t blk = int32_t(ue->gdir_root);
        for (int depth = 0; depth < 32; ++depth) {
            BP* bp = buf_look(blk, BT_GDIR);
            const uint8_t* img = bp->bfr;
            int pos = blk_find_entry(img, d->text, d->namelen);
            if (blk_is_bottom(img)) {
                if (blk_found != kFoundExact) break;
                d->ptrblk = get_ptr3(img + pos + kDirTop);
                d->dirflgs[0] = img[pos + kDirAttr];
                d->dirflgs[1] = img[pos + kDirProt];
                d->grplace = get_ptr3(img + pos + kDirPlace);
                BP* top = buf_look(d->ptrblk, BT_PTR);
                d->ptrbuf = top;
                d->ptrgen = top->gen;
                if (cached) gdir_cache_put(d);
                return 1;
            }
            blk = blk_child(img, pos);
        }
    }
    d->dirflgs[1] = (d->flags & NF_PCT) ? gdef_prot_pct : gdef_prot;
    d->dirflgs[0] = (d->flags & NF_REMOTE_UCI) ? gdef_attr_remote : gdef_attr;
    return 0;
}

int dir_lookup(int32_t root, int type, const uint8_t* key, int klen) {
    if (!root) return 0;
    int32_t blk = root;
    for (int depth = 0; depth < 32; ++depth) {
        BP* bp = buf_look(blk, type);
        int pos = blk_find_entry(bp->bfr, key, klen);
        if (blk_is_bottom(bp->bfr)) return blk_found == kFoundExact;
        blk = blk_child(bp->bfr, pos);
    }
    db_fail(db_status::structure_damaged, root);
}

int gdir_find(const char* name, size_t len, uint16_t ucivol) {
    uci_entry* ue = uci_of(ucivol);
    if (!ue || len == 0 || len > 254) return 0;
    uint8_t key[kMaxKey + 1];
    std::memcpy(key, name, len);
    int klen = int(len);
    if (key[klen - 1] != 0) key[klen++] = 0;
    return dir_lookup(int32_t(ue->gdir_root), BT_GDIR, key, klen);
}

void gref_access(naked_ind* d, int needed) {
    if (!job_serves_network()) {
        uint16_t jw = db_cur->ucivol;
        if (jw == d->ucinum) d->grprot = d->dirflgs[1] & 3;
        else if (jw == 1) d->grprot = uint8_t(d->dirflgs[1] >> 6);
        else db_fail(db_status::protection);
    }
    if (d->grprot < needed) db_fail(db_status::protection);
}

namespace {
void vol_wait(int vg, uint16_t allow, uint16_t susp) {
    for (;;) {
        vg_rec* v = vg_tab[vg & 31];
        if (!v) db_fail(db_status::group_not_ready);
        if ((v->access & allow) && !(v->access & susp)) return;
        if (!(v->access & susp)) db_fail(db_status::group_not_ready);
        if (job_serves_network()) db_fail(db_status::network_wait);
        if (!db_svc.suspend_pause) db_fail(db_status::group_not_ready);   // no job to pause
        db_svc.suspend_pause();
    }
}
}  // namespace

void vol_waitread(int vg) { vol_wait(vg, VGA_READ, VGA_READ_SUSP); }
void vol_waitwrite(int vg) { vol_wait(vg, VGA_WRITE, VGA_WRITE_SUSP); }

void gref_forget(int32_t block) {
    if (!db_cur || !db_cur->nakeds) return;
    for (int i = 0; i < 3; ++i) {
        naked_ind* d = &db_cur->nakeds[i];
        if (d->ptrblk == block) {
            d->gnakdir = 0;
            unresolve(d);
        }
    }
}

void gref_forgetvol(uint16_t sys, int vg) {
    if (!db_cur || !db_cur->nakeds) return;
    for (int i = 0; i < 3; ++i) {
        naked_ind* d = &db_cur->nakeds[i];
        if (sys ? d->sysnum == sys : (d->sysnum == 0 && ((d->ucinum >> 5) & 31) == vg)) d->gnakdir = 0;
    }
}

void gref_job_uci(uint16_t w) {
    int vgn = (w >> 5) & 31, u = w & 31;
    int n = uci_entries < UCI_TABLE_SIZE ? uci_entries : UCI_TABLE_SIZE;
    if ((w >> 5) >= VG_COUNT || u == 0 || u > n) db_fail(db_status::no_uci);
    vg_rec* v = vg_tab[vgn];
    if (!v || !(v->state == VGS_MOUNTED || (v->state == VGS_MOUNTED_JOB && v->owner == db_cur->jobno)))
        db_fail(db_status::no_uci);
    if (v->ucis[u - 1].name == 0) db_fail(db_status::no_uci);
    db_cur->ucivol = w;
    db_cur->vgacc = uint8_t(vgn);
    if (!db_cur->nakeds) return;
    for (int i = 0; i < 3; ++i) {
        naked_ind* d = &db_cur->nakeds[i];
        d->gnakdir = 0;
        d->grprot = 0;
        unresolve(d);
    }
}

int gref_unresolveall() {
    if (db_cur && db_cur->nakeds)
        for (int i = 0; i < 3; ++i) db_cur->nakeds[i].gnakdir = 0;
    return 3;
}

int rtn_ref_set(uint16_t ucivol, const char* name, size_t len) {
    naked_ind* d = db_cur->rtnnaked;
    if (len == 0 || len > 254) db_fail(db_status::key_too_long);
    uint16_t w = ucivol ? ucivol : db_cur->ucivol;
    if (name[0] == '%') w = (len > 1 && name[1] == 'm') ? 1 : pct_home(w);
    d->sysnum = 0;
    set_uci(d, w);
    db_cur->vgacc = uint8_t((w >> 5) & 31);
    d->grtype = 2;
    std::memcpy(d->text, name, len);
    d->text[len] = 0;
    d->namelen = d->len = uint8_t(len + 1);
    d->nkdlen = 0;
    return int(len) + 1;
}

// ---- the update path ---------------------------------------------------------------

namespace {
upd_rec* path_base() { return static_cast<upd_rec*>(db_cur->updpath[2]); }
upd_rec*& path_top() { return reinterpret_cast<upd_rec*&>(db_cur->updpath[0]); }
upd_rec*& path_head() { return reinterpret_cast<upd_rec*&>(db_cur->updpath[1]); }
}  // namespace

int upd_push(BP* bp, int prev) {
    upd_rec* base = path_base();
    upd_rec*& top = path_top();
    int idx = int(top - base);
    if (idx >= kUpdPathMax) {
        // A tree deeper than the path can hold: give the buffer back and
        // refuse the update (the blocks already held are released by the
        // caller's clean-up).
        buf_release(bp);
        db_fail(db_status::update_too_deep, idx);
    }
    top->prev = int16_t(prev);
    top->next = -1;
    top->flags = 0;
    top->buf = bp;
    path_head() = top;
    ++top;
    return idx;
}

upd_rec* upd_at(int idx) { return path_base() + idx; }

int upd_count() { return int(path_top() - path_base()); }

void upd_pop_release() {
    upd_rec*& top = path_top();
    upd_rec* base = path_base();
    if (top == base) return;
    --top;
    path_head() = top == base ? nullptr : top - 1;
    BP* bp = top->buf;
    uint8_t fl = top->flags;
    top->buf = nullptr;
    if (!bp) return;
    if (fl & UR_FREE) {
        blk_free(bp->blk, bp);
        return;
    }
    buf_release(bp);
}

void blk_relheld() {
    while (path_top() != path_base()) upd_pop_release();
}

int uci_resolve(uint16_t* sys, uint16_t* uci) { return env_resolve(sys, uci); }

}  // namespace zvk
