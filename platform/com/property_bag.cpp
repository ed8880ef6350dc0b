// The property bag in memory.
#include "platform/com/property_bag.h"

#include "platform/com/bstr.h"

namespace zvk::com {

namespace {

// Keeps named variants in a vector that reads and writes search in order with one case-blind
// comparison, owning a copy of each value until the bag is destroyed.
bool same_name(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        // Folds A-Z only: "Size" matches "SIZE", but É and é stay different.
        if (x >= u'A' && x <= u'Z') x = char16_t(x + 32);
        if (y >= u'A' && y <= u'Z') y = char16_t(y + 32);
        if (x != y) return false;
    }
    return true;
}

}  // namespace

MemoryPropertyBag::~MemoryPropertyBag() {
    for (auto& [name, v] : values_) variant_clear(&v);
}

HRESULT MemoryPropertyBag::read(const char16_t* name, Variant* value, Unknown*) {
    if (!name || !value) return E_POINTER;
    const std::u16string_view n(name);
    for (auto& [key, v] : values_) {
        if (!same_name(key, n)) continue;
        // Saved before variant_init resets vt to VT_EMPTY and loses the requested type.
        const VarType want = value->vt;
        variant_init(value);
        if (want == VT_EMPTY || want == v.vt) return variant_copy(value, &v);
        return variant_change_type(value, &v, 0, want);
    }
    return E_INVALIDARG;
}

HRESULT MemoryPropertyBag::write(const char16_t* name, const Variant* value) {
    if (!name || !value) return E_POINTER;
    if (fail_writes_after == 0) return STG_E_MEDIUMFULL;
    // From 2, two writes pass and the third is refused; a negative count stays unlimited.
    if (fail_writes_after > 0) --fail_writes_after;
    const std::u16string_view n(name);
    // Replacing a value keeps the entry's position and first spelling.
    for (auto& [key, v] : values_)
        if (same_name(key, n)) return variant_copy(&v, value);
    Variant copy;
    if (HRESULT h = variant_copy(&copy, value); failed(h)) return h;
    // The entry takes over what copy holds; the destructor clears it.
    values_.emplace_back(std::u16string(n), copy);
    return S_OK;
}

Ref<MemoryPropertyBag> make_memory_property_bag() { return make<MemoryPropertyBag>(); }

}  // namespace zvk::com
