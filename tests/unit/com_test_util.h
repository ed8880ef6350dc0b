// Calls by name for the object layer's tests.
#pragma once
#include <initializer_list>
#include <vector>

#include "platform/com/dispatch.h"

namespace comtest {

using namespace zvk::com;

// Looks the member up by name and invokes it with the arguments given
// first to last (each Variant is taken over); a put passes the last one as
// the named value argument.
inline HRESULT call(Dispatch* d, const char16_t* name, uint16_t flags, std::vector<Variant> args,
                    Variant* result = nullptr, ExcepInfo* ex = nullptr, uint32_t* arg_err = nullptr) {
    DispId id;
    HRESULT h = d->get_ids_of_names(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id);
    if (failed(h)) {
        for (Variant& v : args) variant_clear(&v);
        return h;
    }
    std::vector<Variant> rev(args.rbegin(), args.rend());
    DispId put = DISPID_PROPERTYPUT;
    bool is_put = flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
    DispParams p{rev.data(), is_put ? &put : nullptr, static_cast<uint32_t>(rev.size()), is_put ? 1u : 0u};
    h = d->invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &p, result, ex, arg_err);
    for (Variant& v : rev) variant_clear(&v);
    return h;
}

// Calls the test class's Bump (DISPID 3) with a number and a string, both
// by reference, as an automation client passes them.
inline HRESULT bump_by_ref(Dispatch* d, int32_t* n, Bstr* s) {
    Variant refs[2];
    refs[1].vt = VT_BYREF | VT_I4;
    refs[1].pi4 = n;
    refs[0].vt = VT_BYREF | VT_BSTR;
    refs[0].pbstr = s;
    DispParams p{refs, nullptr, 2, 0};
    return d->invoke(3, IID_NULL, 0, DISPATCH_METHOD, &p, nullptr, nullptr, nullptr);
}

inline std::u16string text(const Variant& v) { return std::u16string(bstr_view(v.bstr)); }

}  // namespace comtest
