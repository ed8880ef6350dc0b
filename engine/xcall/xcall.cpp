// The guarded invocation of a call gate, the default gate (through libffi)
// and the automation services in force.
#include "engine/xcall/xcall.h"

#include <array>
#include <cstring>
#include <ffi.h>

#include "platform/lib_table.h"

namespace zvk {

namespace {

void no_work() {}

// libffi, loaded at the first call that needs it: a job that calls no
// library function starts without it.  Its type descriptions are data the
// library exports, looked up with its functions.
// clang-format off
#define ZVK_FFI_ENTRIES(X) \
    X(ffi_prep_cif) X(ffi_call) X(ffi_type_sint8) X(ffi_type_sint16) X(ffi_type_sint32) \
    X(ffi_type_float) X(ffi_type_double) X(ffi_type_pointer)
// clang-format on

struct ffi_lib {
    ZVK_FFI_ENTRIES(ZVK_LIB_FUNCTION)
};

// The library's entries; null when it cannot be loaded (remembered: it is
// not tried again), and then no library function can be called.
const ffi_lib* ffi() {
    static ffi_lib table;
    static const ffi_lib* loaded = lib_table_load(ZVK_FFI_SONAME, table, [](void* lib, ffi_lib& t) {
        bool ok = true;
        ZVK_FFI_ENTRIES(ZVK_LIB_LOOK_UP)
        return ok;
    });
    return loaded;
}

// Plain-word calls pass 0, 5, 10, 20, 40 or 125 words: one prepared
// interface per batch, made once.
constexpr std::array<int, 6> kBatches = {0, 5, 10, 20, 40, 125};

struct PlainCifs {
    std::array<ffi_cif, 6> cif{};
    std::array<ffi_type*, kXcMaxWords> words{};
    bool ok = true;
    explicit PlainCifs(const ffi_lib& f) {
        words.fill(f.ffi_type_sint32);
        for (size_t i = 0; i < kBatches.size(); ++i)
            ok = ok && f.ffi_prep_cif(&cif[i], FFI_DEFAULT_ABI, unsigned(kBatches[i]), f.ffi_type_sint32,
                                      words.data()) == FFI_OK;
    }
};

// Made at the first plain call, once the library is loaded.
const PlainCifs& plain_cifs(const ffi_lib& f) {
    static const PlainCifs cifs(f);
    return cifs;
}

ffi_type* result_ffi_type(const ffi_lib& f, const xc_call* call) {
    if (call->result_mode != 0) return f.ffi_type_pointer;
    switch (call->result_type) {
    case 4: return f.ffi_type_float;
    case 5: return f.ffi_type_double;
    default: return f.ffi_type_sint32;
    }
}

// Stores what ffi_call left in `raw` into the record's result by type and
// mode; returns the low 32 bits (a double's high 32 bits).
int32_t store_result(xc_call* call, const void* raw) {
    call->result.bits = 0;
    if (call->result_mode != 0) {
        std::memcpy(&call->result.address, raw, sizeof(void*));
        return int32_t(uint32_t(reinterpret_cast<uintptr_t>(call->result.address)));
    }
    switch (call->result_type) {
    case 0: {
        ffi_sarg v;
        std::memcpy(&v, raw, sizeof v);
        call->result.byte = uint8_t(v);
        return call->result.byte;
    }
    case 4: std::memcpy(&call->result.f, raw, sizeof(float)); return int32_t(call->result.word);
    case 5:
        std::memcpy(&call->result.d, raw, sizeof(double));
        return int32_t(uint32_t(call->result.bits >> 32));
    default: {
        ffi_sarg v;
        std::memcpy(&v, raw, sizeof v);
        call->result.word = uint32_t(v);
        return int32_t(call->result.word);
    }
    }
}

int32_t call_plain(const ffi_lib& f, xc_call* call) {
    const PlainCifs& cifs = plain_cifs(f);
    if (!cifs.ok) return kXcTooManyWords;
    size_t batch = 0;
    while (kBatches[batch] < call->count) ++batch;
    // The surplus words of the batch are zero.
    std::array<uint32_t, kXcMaxWords> words{};
    if (call->count > 0) std::memcpy(words.data(), call->args, size_t(call->count) * 4);
    std::array<void*, kXcMaxWords> values{};
    for (int i = 0; i < kBatches[batch]; ++i) values[size_t(i)] = &words[size_t(i)];
    ffi_cif cif = cifs.cif[batch];
    // The prepared interfaces return a 32-bit integer; another result type
    // needs its own.
    ffi_type* rtype = result_ffi_type(f, call);
    if (rtype != f.ffi_type_sint32 &&
        f.ffi_prep_cif(&cif, FFI_DEFAULT_ABI, unsigned(kBatches[batch]), rtype,
                       const_cast<ffi_type**>(cifs.words.data())) != FFI_OK)
        return kXcTooManyWords;
    alignas(16) unsigned char raw[16] = {};
    f.ffi_call(&cif, FFI_FN(call->entry), raw, values.data());
    return store_result(call, raw);
}

int32_t call_typed(const ffi_lib& f, xc_call* call) {
    unsigned n = call->types[0];
    std::array<ffi_type*, kXcMaxWords> atypes{};
    std::array<void*, kXcMaxWords> avalues{};
    if (n > kXcMaxWords) return kXcTooManyWords;
    auto* block = static_cast<const unsigned char*>(call->args);
    size_t limit = size_t(call->count) * 4;
    size_t at = 0;
    for (unsigned i = 0; i < n; ++i) {
        size_t width = 4;
        switch (call->types[1 + i]) {
        case 0: atypes[i] = f.ffi_type_sint8; break;
        case 1: atypes[i] = f.ffi_type_sint16; break;
        case 2:
        case 3: atypes[i] = f.ffi_type_sint32; break;
        case 4: atypes[i] = f.ffi_type_float; break;
        case 5:
            atypes[i] = f.ffi_type_double;
            width = 8;
            break;
        case kXcByAddress:
            atypes[i] = f.ffi_type_pointer;
            width = sizeof(void*);
            break;
        default: return kXcTooManyWords;
        }
        if (at + width > limit) return kXcTooManyWords;
        avalues[i] = const_cast<unsigned char*>(block + at);
        at += width;
    }
    ffi_cif cif;
    if (f.ffi_prep_cif(&cif, FFI_DEFAULT_ABI, n, result_ffi_type(f, call), atypes.data()) != FFI_OK)
        return kXcTooManyWords;
    alignas(16) unsigned char raw[16] = {};
    f.ffi_call(&cif, FFI_FN(call->entry), raw, avalues.data());
    return store_result(call, raw);
}

// Calls whose arguments and result are all of the integer class (whole
// numbers and addresses), six arguments at most, as the system's own
// packages make them, need no call library on x86-64: the calling
// convention passes the first six such arguments in registers whatever
// their C type, each whole number sign-extended from its width as the
// caller's side must, and returns the result in one register.  So the
// function is called as one of six 64-bit words, and a job whose external
// calls are all of this kind never loads libffi.  False when the call is
// of another kind (a float or a double, more arguments): libffi makes it.
bool call_in_registers(xc_call* call, int32_t* result) {
#if defined(__x86_64__)
    if (call->result_mode == 0 && (call->result_type == 4 || call->result_type == 5)) return false;
    std::array<uint64_t, 6> regs{};
    const auto* block = static_cast<const unsigned char*>(call->args);
    if (!call->types) {
        // Plain 32-bit words.
        if (call->count > int32_t(regs.size())) return false;
        for (int i = 0; i < call->count; ++i) {
            int32_t w;
            std::memcpy(&w, block + size_t(i) * 4, 4);
            regs[size_t(i)] = uint64_t(int64_t(w));
        }
    } else {
        unsigned n = call->types[0];
        if (n > regs.size()) return false;
        const size_t limit = size_t(call->count) * 4;
        size_t at = 0;
        for (unsigned i = 0; i < n; ++i) {
            const uint8_t type = call->types[1 + i];
            const size_t width = type == kXcByAddress ? sizeof(void*) : 4;
            if (type > 3 && type != kXcByAddress) return false;
            if (at + width > limit) return false;   // refused by the general path
            const unsigned char* v = block + at;
            at += width;
            switch (type) {
            case 0: regs[i] = uint64_t(int64_t(int8_t(v[0]))); break;
            case 1: {
                int16_t h;
                std::memcpy(&h, v, 2);
                regs[i] = uint64_t(int64_t(h));
                break;
            }
            case kXcByAddress: std::memcpy(&regs[i], v, 8); break;
            default: {
                int32_t w;
                std::memcpy(&w, v, 4);
                regs[i] = uint64_t(int64_t(w));
                break;
            }
            }
        }
    }
    using six_words = uint64_t (*)(uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t);
    const auto fn = reinterpret_cast<six_words>(call->entry);
    const uint64_t r = fn(regs[0], regs[1], regs[2], regs[3], regs[4], regs[5]);
    alignas(16) unsigned char raw[16] = {};
    std::memcpy(raw, &r, sizeof r);
    *result = store_result(call, raw);
    return true;
#else
    (void)call;
    (void)result;
    return false;
#endif
}

}  // namespace

void xc_pkg_init(xc_call* call, xc_gate gate) {
    call->status = 0;
    if (!gate) {
        call->status = kXcNoGate;
        return;
    }
    gate(call);
}

int32_t xc_call_default(xc_call* call) {
    if (call->count > kXcMaxWords || call->count < 0) return kXcTooManyWords;
    if (!call->entry) return kXcTooManyWords;
    int32_t result;
    if (call_in_registers(call, &result)) return result;
    // Without the call library no call can be laid out: the same failure
    // as a call the gate cannot make.
    const ffi_lib* f = ffi();
    if (!f) return kXcTooManyWords;
    return call->types ? call_typed(*f, call) : call_plain(*f, call);
}

AutomationServices automation_services = {no_work, no_work, no_work, nullptr, nullptr, nullptr,
                                           nullptr, nullptr, nullptr, nullptr, nullptr};

AutomationServices automation_install(const AutomationServices& services) {
    AutomationServices before = automation_services;
    automation_services = services;
    return before;
}

bool xcall_any() { return automation_services.xcall_dispatch != nullptr; }

}  // namespace zvk
