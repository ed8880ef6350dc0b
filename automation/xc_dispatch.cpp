// The external-call dispatcher: finds the function of a compiled external
// reference, converts the M arguments into the argument block, calls the
// function through its package's gate, writes output arguments back into
// the variables passed by reference and turns the native result into an M
// value.  Everything a call needs lives on the string stack.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "automation/xc_registry.h"
#include "base/errors.h"
#include "base/stringstack.h"
#include "base/values.h"
#include "engine/compiler/pcode.h"
#include "engine/job/job.h"
#include "engine/job/jobs.h"
#include "engine/levels/levels.h"
#include "engine/locals/locals.h"
#include "engine/vm/vm.h"

namespace zvk {

namespace {

// An error a native function asked for, raised once the call is back.
struct Deferred {
    int cls = 0, code = 0;
    bool interrupt = false;
    bool whole = false;  // error holds an M error to raise as it was
    MError error;
} g_deferred;

constexpr unsigned kMaxParams = 64;

[[noreturn]] void xcall_fail(long stage) { err_raise(err::XCALL_4_16, stage); }

// A text an argument fetch left in a variable or in the code would not
// survive the evaluation of a later argument that changes the variable: the
// call keeps its own copy.
void own_text(mval* v) {
    if (v->type != MV_STR || (v->flags & MF_STORE_MASK) == MF_STORE_STAP) return;
    char* copy = stap_push(v->len);
    if (v->len) std::memcpy(copy, v->str, v->len);
    v->str = copy;
    v->flags = uint8_t(v->flags & ~MF_STORE_MASK);
}

// The integer interpretation of a value as 32 bits: signed values are
// truncated toward zero and clamped; an unsigned argument takes the whole
// range 0 to 4294967295 (negative values as their two's complement).
uint32_t value_bits(const mval* v, bool is_unsigned) {
    if (v->type == MV_INT) return uint32_t(v->u.i);
    if (v->type != MV_STR && v->type != MV_DEC) return 0;
    mval n;
    if (v->type == MV_STR)
        str_to_num(v, &n);
    else
        n = *v;
    if (n.type == MV_INT) return uint32_t(n.u.i);
    if (!is_unsigned) return uint32_t(dec_to_int(&n.u.r));
    double d = std::trunc(num_to_double(&n));
    if (d >= 4294967295.0) return 0xFFFFFFFFu;
    if (d >= 0) return uint32_t(d);
    if (d <= -2147483648.0) return 0x80000000u;
    return uint32_t(int32_t(d));
}

// The canonic numeric text of the value, read back as a double.
double value_double(const mval* v) {
    char* mark = stap;
    mval n;
    if (v->type == MV_STR)
        str_to_num(v, &n);
    else if (v->type == MV_INT || v->type == MV_DEC)
        n = *v;
    else
        n.set_int(0);
    mval text;
    num_to_str(&n, &text);
    char* c = stap_push(size_t(text.len) + 1);
    std::memcpy(c, text.str, text.len);
    c[text.len] = 0;
    double d = std::strtod(c, nullptr);
    stap = mark;
    return d;
}

// The value as text (numbers in canonic form), on the string stack when it
// had to be made.
void value_text(const mval* v, mval* out) {
    *out = *v;
    if (out->type == MV_NONE)
        out->set_str(stap, 0);
    else if (out->type != MV_STR)
        val_to_str(out);
}

void set_unsigned(mval* out, uint32_t v) {
    if (v <= 0x7FFFFFFFu)
        out->set_int(int32_t(v));
    else
        *out = *double_to_num(double(v));
}

void set_double_text(mval* out, double d) {
    char buf[40];
    int n = std::snprintf(buf, sizeof buf, "%.16G", d);
    char* p = stap_push(size_t(n));
    std::memcpy(p, buf, size_t(n));
    out->set_str(p, uint16_t(n));
}

// A text of up to `cap` bytes at p, by type: behind its length, up to its
// NUL, or `fixed` bytes.  The length never reaches past the buffer.
void read_text(uint32_t type, const unsigned char* p, size_t cap, size_t fixed, mval* out) {
    size_t len = 0;
    const unsigned char* text = p;
    switch (type) {
    case xcp::kTypeCString: len = strnlen(reinterpret_cast<const char*>(p), cap); break;
    case xcp::kTypeText8:
        len = p[0];
        text = p + 1;
        cap = cap > 1 ? cap - 1 : 0;
        break;
    case xcp::kTypeText16:
        len = size_t(p[0]) | size_t(p[1]) << 8;
        text = p + 2;
        cap = cap > 2 ? cap - 2 : 0;
        break;
    case xcp::kTypeText32:
        len = size_t(p[0]) | size_t(p[1]) << 8 | size_t(p[2]) << 16 | size_t(p[3]) << 24;
        text = p + 4;
        cap = cap > 4 ? cap - 4 : 0;
        break;
    default: len = fixed; break;
    }
    if (len > cap) len = cap;
    if (len > 0xFFFF) len = 0xFFFF;
    char* dst = stap_push(len);
    if (len) std::memmove(dst, text, len);
    out->set_str(dst, uint16_t(len));
}

// The M value of a native number of the descriptor's type at p.
void read_number(uint32_t flags, const void* p, mval* out) {
    uint32_t kind = xcp::kind(flags);
    switch (xcp::type(flags)) {
    case xcp::kTypeI8: {
        uint8_t b;
        std::memcpy(&b, p, 1);
        out->set_int(kind == xcp::kKindSigned ? int32_t(int8_t(b)) : int32_t(b));
        return;
    }
    case xcp::kTypeI16: {
        uint16_t h;
        std::memcpy(&h, p, 2);
        out->set_int(kind == xcp::kKindSigned ? int32_t(int16_t(h)) : int32_t(h));
        return;
    }
    case xcp::kTypeFloat: {
        float f;
        std::memcpy(&f, p, 4);
        set_double_text(out, double(f));
        return;
    }
    case xcp::kTypeDouble: {
        double d;
        std::memcpy(&d, p, 8);
        set_double_text(out, d);
        return;
    }
    default: {
        uint32_t w;
        std::memcpy(&w, p, 4);
        if (kind == xcp::kKindSigned)
            out->set_int(int32_t(w));
        else
            set_unsigned(out, w);
        return;
    }
    }
}

size_t number_size(uint32_t type) { return type == xcp::kTypeDouble ? 8 : 4; }

// Stores a number of the descriptor's type at p (1, 2, 4 or 8 bytes).
void write_number(uint32_t flags, const mval* v, void* p) {
    uint32_t type = xcp::type(flags);
    if (type == xcp::kTypeFloat) {
        float f = float(value_double(v));
        std::memcpy(p, &f, 4);
    } else if (type == xcp::kTypeDouble) {
        double d = value_double(v);
        std::memcpy(p, &d, 8);
    } else {
        uint32_t w = value_bits(v, xcp::kind(flags) == xcp::kKindUnsigned);
        std::memcpy(p, &w, type == xcp::kTypeI8 ? 1 : type == xcp::kTypeI16 ? 2 : 4);
    }
}

// What one descriptor became: its M argument (0 none), its storage and
// the room of a text buffer.
struct ParamState {
    uint16_t arg;
    unsigned char* storage;  // buffer or cell passed by address; null otherwise
    size_t cap;
};

struct Reference {
    const char* pkg;
    size_t plen;
    uint8_t sum;
    const char* fn;
    size_t flen;
    uint16_t argc;
    const uint16_t* args;
    const uint16_t* after_args;  // the postcondition word
};

Reference read_reference(const uint16_t* at) {
    Reference r{};
    const auto* p = reinterpret_cast<const uint8_t*>(at) + 1;
    r.plen = *p++;
    if (r.plen) {
        r.sum = *p++;
        r.pkg = reinterpret_cast<const char*>(p);
        p += r.plen;
    }
    r.flen = *p++;
    r.fn = reinterpret_cast<const char*>(p);
    p += r.flen;
    const auto* w = reinterpret_cast<const uint16_t*>((reinterpret_cast<uintptr_t>(p) + 1) & ~uintptr_t(1));
    uint16_t words = w[0];
    r.argc = w[1];
    r.args = w + 2;
    r.after_args = w + 2 + words;
    return r;
}

// Stages 1001 and 1002: the package and the function, or the failure.
int lookup(const Reference& r, xc_pkg** pkg, const xc_name** fn) {
    *pkg = nullptr;
    *fn = nullptr;
    if (r.plen) {
        *pkg = xc_find_package(r.pkg, r.plen, r.sum);
        if (!*pkg) return 1001;
        *fn = xc_find_function(*pkg, r.fn, r.flen);
        return *fn ? 0 : 1002;
    }
    const xc_search_list* s = xc_registry->search;
    for (size_t i = 0; i < kXcSearchSlots && i < s->count && s->packages[i]; ++i) {
        *fn = xc_find_function(s->packages[i], r.fn, r.flen);
        if (*fn) {
            *pkg = s->packages[i];
            return 0;
        }
    }
    return 1002;
}

// Stages 1006 and 1007: the descriptor can travel as declared.
bool descriptor_valid(uint32_t f, uint16_t position, unsigned count) {
    uint32_t kind = xcp::kind(f), type = xcp::type(f), mode = xcp::mode(f);
    if (kind > xcp::kKindNumber) return false;  // no built-in package converts (kind 4)
    if (type > xcp::kTypeRaw || mode > 1) return false;
    if (type >= xcp::kTypeFixed && mode == 0) return false;
    return position >= 1 && position <= count;
}

size_t slot_size(uint32_t f) {
    if (xcp::mode(f) == 1) return sizeof(void*);  // a 64-bit pointer in the block
    return xcp::type(f) == xcp::kTypeDouble ? 8 : 4;
}

bool all_zero(const unsigned char* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i]) return false;
    return true;
}

// The M value of the call's result by the result descriptor.
void result_value(const xc_param& res, const xc_call& call, mval* out) {
    uint32_t f = res.flags;
    uint32_t treat = xcp::treatment(f);
    if (treat != xcp::kResValue && treat != xcp::kResAddress) {
        out->set_int(0);
        return;
    }
    uint32_t type = xcp::type(f);
    const void* at = &call.result;
    if (treat == xcp::kResAddress) {
        at = call.result.address;
        if (!at) {
            if (type >= xcp::kTypeFixed)
                out->set_str(stap, 0);
            else
                out->set_int(0);
            return;
        }
    }
    if (type == xcp::kTypeRaw) {
        out->set_int(0);
    } else if (type >= xcp::kTypeFixed) {
        read_text(type, static_cast<const unsigned char*>(at), 0xFFFF + 4, res.outlen, out);
    } else {
        read_number(f, at, out);
    }
}

}  // namespace

void xc_defer_error(int cls, int code) {
    g_deferred.cls = cls;
    g_deferred.code = code;
}

void xc_defer_interrupt() { g_deferred.interrupt = true; }

void xc_defer_m_error(const MError& e) {
    g_deferred.cls = e.cls;
    g_deferred.code = e.code;
    g_deferred.whole = true;
    g_deferred.error = e;
}

void xcall_dispatch(mval* result) {
    cstack_check();
    char* stap_entry = stap;
    Reference r = read_reference(pcodep);
    if (r.plen > kXcMaxName || r.flen == 0 || r.flen > kXcMaxName) err_raise(err::FUNCT_2_6);

    xc_pkg* pkg = nullptr;
    const xc_name* fn = nullptr;
    int failure = lookup(r, &pkg, &fn);
    const xc_sig* sig = nullptr;
    void* entry = nullptr;
    if (!failure) {
        sig = &pkg->sigs[fn->index];
        entry = fn->native ? pkg->entries[fn->index] : nullptr;
        if (!entry)
            failure = 1004;
        else if (r.argc + sig->optional + sig->hidden < sig->count || r.argc + sig->hidden > sig->count)
            failure = 1005;
    }

    // The arguments, in order; a ".name" keeps its reference for the write-back.
    stap_align8();
    auto* values = reinterpret_cast<mval*>(stap_push(sizeof(mval) * (size_t(r.argc) + 1)));
    auto* refs = reinterpret_cast<varref**>(stap_push(sizeof(varref*) * (size_t(r.argc) + 1)));
    pcodep = r.args;
    for (unsigned i = 1; i <= r.argc; ++i) {
        mval& v = values[i];
        refs[i] = nullptr;
        if (*pcodep == pcode::W_BYREF) {
            ++pcodep;
            uint16_t w = *pcodep++;
            if (pcode::word_kind(w) != pcode::K_LOCAL) err_raise(err::INDER_2_10);
            varref* ref = varref_fetch();
            refs[i] = ref;
            if (!dv_fetch(lvn_lookup(0, ref), &v)) v.set_none();
        } else {
            opnd_val(&v);
        }
        own_text(&v);
    }
    pcodep = r.after_args;
    if (*pcodep == 0) {
        ++pcodep;
    } else if (!opnd_bool()) {
        stap = stap_entry;
        return;
    }
    CodePos resume(pcodep);
    if (failure) xcall_fail(failure);

    // The argument block: slot sizes by call position, then offsets.
    unsigned n = sig->count;
    if (n > kMaxParams) xcall_fail(1007);
    const xc_param* desc = &pkg->params[sig->first];
    size_t sizes[kMaxParams + 1] = {};
    uint8_t* types = reinterpret_cast<uint8_t*>(stap_push(n + 1));
    types[0] = uint8_t(n);
    for (unsigned d = 1; d <= n; ++d) {
        uint32_t f = desc[d].flags;
        if (xcp::kind(f) == xcp::kKindSkip) continue;
        if (!descriptor_valid(f, desc[d].position, n)) xcall_fail(d == 1 ? 1006 : 1007);
        sizes[desc[d].position] = slot_size(f);
        types[desc[d].position] = xcp::mode(f) ? kXcByAddress : uint8_t(xcp::type(f));
    }
    size_t offsets[kMaxParams + 1] = {};
    size_t total = 0;
    for (unsigned pos = 1; pos <= n; ++pos) {
        offsets[pos] = total;
        total += sizes[pos];
    }
    size_t block_size = total < 32 ? 32 : (total + 3) & ~size_t(3);
    stap_align8();
    auto* block = reinterpret_cast<unsigned char*>(stap_push(block_size));
    std::memset(block, 0, block_size);

    // Defaults and conversion, descriptor by descriptor.
    ParamState state[kMaxParams + 1] = {};
    unsigned k = 1;
    for (unsigned d = 1; d <= n; ++d) {
        const xc_param& p = desc[d];
        uint32_t f = p.flags;
        ParamState& st = state[d];
        if (xcp::kind(f) == xcp::kKindSkip) {
            ++k;
            continue;
        }
        unsigned char* slot = block + offsets[p.position];
        if (!all_zero(slot, sizes[p.position])) xcall_fail(1008);
        uint32_t dir = xcp::direction(f), type = xcp::type(f);
        mval def;
        const mval* v = nullptr;
        if (dir == xcp::kDirOut) {
            st.arg = uint16_t(k <= r.argc ? k : 0);
            ++k;
            if (xcp::mode(f) == 0) continue;  // nothing to receive a value by value
        } else {
            switch (xcp::optionality(f)) {
            case xcp::kOptRequired: st.arg = uint16_t(k++); break;
            case xcp::kOptNone:
            case xcp::kOptZero:
            case xcp::kOptDefault:
                if (k <= r.argc) {
                    st.arg = uint16_t(k++);
                } else if (xcp::optionality(f) == xcp::kOptZero) {
                    def.set_str(const_cast<char*>("0"), 1, MF_STORE_CODE);
                    v = &def;
                } else if (xcp::optionality(f) == xcp::kOptDefault) {
                    const char* t = pkg->defaults[p.default_index].text;
                    def.set_str(const_cast<char*>(t), uint16_t(std::strlen(t)), MF_STORE_CODE);
                    v = &def;
                }
                break;
            case xcp::kOptAlways: {
                const char* t = pkg->defaults[p.default_index].text;
                def.set_str(const_cast<char*>(t), uint16_t(std::strlen(t)), MF_STORE_CODE);
                v = &def;
                break;
            }
            default: break;
            }
            if (st.arg) {
                v = &values[st.arg];
                // An input read from a variable passed by reference must
                // have a value, as any read of it would.
                if (v->type == MV_NONE) err_raise(err::UNDEF_4_0);
            }
            if (!v) continue;  // optional, left out, no default: the slot stays zero
        }
        if (xcp::mode(f) == 0) {
            write_number(f, v, slot);
            continue;
        }
        unsigned char* storage;
        if (type >= xcp::kTypeFixed) {
            size_t size = p.size;
            if (xcp::size_source(f) == 1 && p.size >= 1 && p.size <= r.argc)
                size = value_bits(&values[p.size], true) & 0xFFFFu;
            mval text;
            if (v)
                value_text(v, &text);
            else
                text.set_str(stap, 0);
            size_t len = text.len;
            size_t room = (dir == xcp::kDirOut ? (size + 3) & ~size_t(3) : (size > len ? size : len)) + 4;
            storage = reinterpret_cast<unsigned char*>(stap_push(room));
            std::memset(storage, 0, room);
            st.cap = room;
            if (v) {
                switch (type) {
                case xcp::kTypeFixed:
                case xcp::kTypeCString: std::memcpy(storage, text.str, len); break;
                case xcp::kTypeText8:
                    storage[0] = uint8_t(len > 255 ? 255 : len);
                    std::memcpy(storage + 1, text.str, len > 255 ? 255 : len);
                    break;
                case xcp::kTypeText16:
                    storage[0] = uint8_t(len);
                    storage[1] = uint8_t(len >> 8);
                    std::memcpy(storage + 2, text.str, len);
                    break;
                case xcp::kTypeText32:
                    storage[0] = uint8_t(len);
                    storage[1] = uint8_t(len >> 8);
                    std::memcpy(storage + 4, text.str, len);
                    break;
                default: break;  // a raw buffer gets nothing
                }
            }
        } else {
            // A number passed by address is read and written by the
            // callee as its C type, which wants its alignment.
            stap_align8();
            storage = reinterpret_cast<unsigned char*>(stap_push(8));
            std::memset(storage, 0, 8);
            st.cap = number_size(type);
            if (v) write_number(f, v, storage);
        }
        st.storage = storage;
        std::memcpy(slot, &storage, sizeof storage);
    }

    // The call.
    const xc_param& res = desc[0];
    xc_call call{};
    call.count = int32_t(block_size / 4);
    call.args = block;
    call.entry = entry;
    call.result_type = int32_t(xcp::type(res.flags));
    call.result_mode = int32_t(xcp::mode(res.flags));
    call.types = types;
    g_deferred = Deferred{};
    errno = 0;
    {
        CrashScope scope(std::string_view(pkg->name, pkg->name_len), fn->name);
        xc_pkg_init(&call, pkg->gate);
    }
    int host_error = errno;
    if (call.status != 0) xcall_fail(call.status);
    if (g_deferred.cls) {
        Deferred d = g_deferred;
        g_deferred = Deferred{};
        if (d.whole) throw d.error;
        err_raise_coded(d.cls, d.code);
    }
    if (g_deferred.interrupt) {
        g_deferred.interrupt = false;
        intr_raise();
    }
    switch (xcp::treatment(res.flags)) {
    case xcp::kResNonZeroFails:
        if (call.result.word != 0) xcall_fail(int32_t(call.result.word));
        break;
    case xcp::kResZeroFails:
        if (call.result.word == 0) xcall_fail(0);
        break;
    case xcp::kResZeroHostError:
        if (call.result.word == 0) xcall_fail(host_error);
        break;
    default: break;
    }

    // Output arguments back into the variables passed by reference.
    for (unsigned d = 1; d <= n; ++d) {
        const xc_param& p = desc[d];
        uint32_t f = p.flags;
        if (!(xcp::direction(f) & xcp::kDirOut) || xcp::mode(f) != 1 || xcp::kind(f) == xcp::kKindSkip)
            continue;
        const ParamState& st = state[d];
        if (!st.storage) xcall_fail(1009);
        if (!st.arg || !refs[st.arg]) continue;
        mval out;
        uint32_t type = xcp::type(f);
        if (type >= xcp::kTypeFixed) {
            size_t fixed = p.outlen;
            if (xcp::outlen_source(f) == 1 && p.outlen >= 1 && p.outlen <= r.argc)
                fixed = value_bits(&values[p.outlen], true);
            else if (xcp::outlen_source(f) == 2)
                fixed = p.outlen == 0 ? call.result.word : 0;
            else if (fixed == 0 && st.arg)
                fixed = values[st.arg].type == MV_STR ? values[st.arg].len : 0;
            read_text(type, st.storage, st.cap, fixed, &out);
        } else {
            read_number(f, st.storage, &out);
        }
        DV* dv;
        try {
            dv = lvn_lookup(1, refs[st.arg]);
        } catch (const MError&) {
            xcall_fail(1010);
        }
        dv_store(dv, &out);
    }

    // The result, copied down to the string stack's level on entry.
    mval value;
    if (result) result_value(res, call, &value);
    stap = stap_entry;
    pcodep = resume.get();
    if (!result) return;
    if (value.type == MV_STR) {
        char* p = stap_push(value.len);
        if (value.len) std::memmove(p, value.str, value.len);
        value.str = p;
        value.flags = 0;
    }
    *result = value;
}

}  // namespace zvk
