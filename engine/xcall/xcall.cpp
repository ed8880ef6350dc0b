// The guarded invocation of a call gate, the default gate (through libffi)
// and the automation services in force.
#include "engine/xcall/xcall.h"

#include <array>
#include <cstring>
#include <ffi.h>

namespace zvk {

namespace {

void no_work() {}

// Plain-word calls pass 0, 5, 10, 20, 40 or 125 words: one prepared
// interface per batch, made once.
constexpr std::array<int, 6> kBatches = {0, 5, 10, 20, 40, 125};

struct PlainCifs {
    std::array<ffi_cif, 6> cif{};
    std::array<ffi_type*, kXcMaxWords> words{};
    bool ok = true;
    PlainCifs() {
        words.fill(&ffi_type_sint32);
        for (size_t i = 0; i < kBatches.size(); ++i)
            ok = ok && ffi_prep_cif(&cif[i], FFI_DEFAULT_ABI, unsigned(kBatches[i]), &ffi_type_sint32,
                                    words.data()) == FFI_OK;
    }
};

const PlainCifs& plain_cifs() {
    static const PlainCifs cifs;
    return cifs;
}

ffi_type* result_ffi_type(const xc_call* call) {
    if (call->result_mode != 0) return &ffi_type_pointer;
    switch (call->result_type) {
    case 4: return &ffi_type_float;
    case 5: return &ffi_type_double;
    default: return &ffi_type_sint32;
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

int32_t call_plain(xc_call* call) {
    const PlainCifs& cifs = plain_cifs();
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
    ffi_type* rtype = result_ffi_type(call);
    if (rtype != &ffi_type_sint32 && ffi_prep_cif(&cif, FFI_DEFAULT_ABI, unsigned(kBatches[batch]), rtype,
                                                  const_cast<ffi_type**>(cifs.words.data())) != FFI_OK)
        return kXcTooManyWords;
    alignas(16) unsigned char raw[16] = {};
    ffi_call(&cif, FFI_FN(call->entry), raw, values.data());
    return store_result(call, raw);
}

int32_t call_typed(xc_call* call) {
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
        case 0: atypes[i] = &ffi_type_sint8; break;
        case 1: atypes[i] = &ffi_type_sint16; break;
        case 2:
        case 3: atypes[i] = &ffi_type_sint32; break;
        case 4: atypes[i] = &ffi_type_float; break;
        case 5:
            atypes[i] = &ffi_type_double;
            width = 8;
            break;
        case kXcByAddress:
            atypes[i] = &ffi_type_pointer;
            width = sizeof(void*);
            break;
        default: return kXcTooManyWords;
        }
        if (at + width > limit) return kXcTooManyWords;
        avalues[i] = const_cast<unsigned char*>(block + at);
        at += width;
    }
    ffi_cif cif;
    if (ffi_prep_cif(&cif, FFI_DEFAULT_ABI, n, result_ffi_type(call), atypes.data()) != FFI_OK)
        return kXcTooManyWords;
    alignas(16) unsigned char raw[16] = {};
    ffi_call(&cif, FFI_FN(call->entry), raw, avalues.data());
    return store_result(call, raw);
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
    return call->types ? call_typed(call) : call_plain(call);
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
