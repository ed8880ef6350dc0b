// The dispatch base of the data-dictionary objects, the collections' shared
// members and their enumerator.
#include <algorithm>

#include "automation/dd_model.h"

namespace zvk::dd {

using namespace com;

namespace {

// Rises in the DdObject constructor and falls in its destructor without a lock, so both have to
// run on the engine's thread.
int32_t alive = 0;

}  // namespace

int32_t object_count() { return alive; }

DdObject::DdObject(const ClassInfo& cls) : cls_(cls) { ++alive; }

DdObject::~DdObject() { --alive; }

// IUnknown and IDispatch get the same Dispatch pointer, since COM clients compare objects by their
// IUnknown pointer. ISupportErrorInfo is a separate base and needs its own cast. On E_NOINTERFACE
// the caller gets null and no reference is taken.
HRESULT DdObject::query_interface(const Guid& id, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (id == IID_IUnknown || id == IID_IDispatch || id == cls_.iid) {
        *out = static_cast<Dispatch*>(this);
    } else if (id == IID_ISupportErrorInfo) {
        *out = static_cast<SupportErrorInfo*>(this);
    } else {
        return E_NOINTERFACE;
    }
    add_ref();
    return S_OK;
}

uint32_t DdObject::add_ref() { return ++refs_; }

// The count starts at 0, so a new object belongs to nobody until a first reference is taken. The
// new count is copied to n because refs_ is gone once the object is deleted.
uint32_t DdObject::release() {
    // A release too many is ignored rather than freeing twice.
    if (refs_ == 0) return 0;
    const uint32_t n = --refs_;
    if (n == 0) delete this;
    return n;
}

HRESULT DdObject::get_type_info_count(uint32_t* out) {
    if (!out) return E_POINTER;
    *out = 1;
    return S_OK;
}

namespace {

// The type information is in English (or neutral) only.
bool locale_known(uint32_t lcid) {
    // The low ten bits of a locale number are its primary language: 0x0409 gives 9, English, and
    // passes; 0x0407 gives 7, German, and is refused; 0x0800 gives 0 and passes as neutral.
    const uint32_t primary = lcid & 0x3FF;
    return primary == 0 || primary == 9;
}

}  // namespace

HRESULT DdObject::get_type_info(uint32_t index, uint32_t lcid, TypeInfo** out) {
    if (index != 0) return TYPE_E_ELEMENTNOTFOUND;
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!locale_known(lcid)) return DISP_E_UNKNOWNLCID;
    *out = table_type_info(cls_).detach();
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT DdObject::get_ids_of_names(const Guid& riid, const char16_t* const* names, uint32_t count, uint32_t,
                                   DispId* out) {
    return table_get_ids_of_names(cls_, riid, names, count, out);
}

HRESULT DdObject::invoke(DispId id, const Guid& riid, uint32_t lcid, uint16_t flags, DispParams* params,
                         Variant* result, ExcepInfo* excep, uint32_t* arg_err) {
    if (!(riid == IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    if (!locale_known(lcid)) return DISP_E_UNKNOWNLCID;
    error_info_set(nullptr);
    // The object may go while its member runs (a last release inside it).
    Ref<DdObject> keep(this);
    const HRESULT h = table_invoke(cls_, *this, id, riid, flags, params, result, excep, arg_err);
    // When the caller passes no ExcepInfo nothing is filled in, and the error information stays as
    // the member left it.
    if (h == DISP_E_EXCEPTION && excep) {
        // The record tells what the error information tells, without
        // taking it: a client that asks for that afterwards still finds it.
        Ref<ErrorInfo> info;
        if (error_info_get(info.put()) == S_OK && info) {
            const ErrorFields f = error_info_fields(info.get());
            excepinfo_fill(excep, hr(kScodeBase + last_error()), f.source, f.description);
            excep->help_file = bstr_from_utf8(f.help_file);
            excep->help_context = f.help_context;
            error_info_set(info);
        } else {
            excep->scode = hr(kScodeBase + last_error());
        }
    }
    return h;
}

HRESULT DdObject::interface_supports_error_info(const Guid& id) {
    for (const Guid& g : {kIidSession, kIidDatabases, kIidDatabase, kIidTables, kIidTable, kIidRecordSet})
        if (id == g) return S_OK;
    return S_FALSE;
}

// Overwrites the result without releasing what it held, so it must come in empty. Whoever receives
// the result owns the added reference.
void DdObject::to_result(Variant* out) {
    add_ref();
    out->vt = VT_DISPATCH;
    out->disp = static_cast<Dispatch*>(this);
}

// ---- the enumerator --------------------------------------------------------------

namespace {

// A snapshot of a collection's items with a cursor; it keeps the items
// alive however long the collection lives.
class Enumerator final : public Object<EnumVariant> {
  public:
    Enumerator(std::vector<Ref<DdObject>> items, size_t cursor) : items_(std::move(items)), cursor_(cursor) {}

    // Clears the whole output array first, so slots past the last item are empty variants. With
    // three items, the cursor at 2 and count 2, it returns one item, sets fetched to 1 and answers
    // S_FALSE.
    HRESULT next(uint32_t count, Variant* out, uint32_t* fetched) override {
        if (fetched) *fetched = 0;
        if (count > 0 && !out) return E_POINTER;
        for (uint32_t i = 0; i < count; ++i) variant_init(&out[i]);
        uint32_t got = 0;
        while (got < count && cursor_ < items_.size()) {
            items_[cursor_]->to_result(&out[got]);
            ++got;
            ++cursor_;
        }
        if (fetched) *fetched = got;
        return got < count ? S_FALSE : S_OK;
    }
    HRESULT skip(uint32_t count) override {
        // The cursor never passes the end, so the subtraction cannot wrap. With five items and the
        // cursor at 3, skipping 3 answers S_FALSE and leaves the cursor at 3.
        if (items_.size() - cursor_ < count) return S_FALSE;
        cursor_ += count;
        return S_OK;
    }
    HRESULT reset() override {
        cursor_ = 0;
        return S_OK;
    }
    // The copy starts at the current cursor and moves on its own from there.
    HRESULT clone(EnumVariant** out) override {
        if (!out) return E_POINTER;
        *out = make<Enumerator>(items_, cursor_).detach();
        return S_OK;
    }

  private:
    std::vector<Ref<DdObject>> items_;
    size_t cursor_;
};

// The argument of Item with its indirection resolved.
const Variant* deref(const Variant& v) {
    // Only a reference to a whole VARIANT is followed, and only one level deep; references to
    // numbers and strings are left to the switch in call().
    if ((v.vt & VT_BYREF) && v.byref && (v.vt & ~VT_BYREF) == VT_VARIANT) return v.pvar;
    return &v;
}

}  // namespace

// Names are compared exactly, case included, and the first of two equal names wins.
int32_t CollectionBase::index_of(std::u16string_view name) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (item_name(i) == name) return int32_t(i);
    return -1;
}

HRESULT CollectionBase::call(const MemberInfo& m, CallArgs& args, Variant* result, ExcepInfo*) {
    if (m.dispid == kFirstId) {  // Count
        result->vt = VT_I4;
        result->i4 = count();
        return S_OK;
    }
    if (m.dispid == DISPID_NEWENUM) {
        Ref<Enumerator> e = make<Enumerator>(items_, 0);
        result->vt = VT_UNKNOWN;
        result->unk = static_cast<EnumVariant*>(e.detach());
        return S_OK;
    }
    // Item: by 1-based number or by name; without an argument the
    // collection itself.
    if (!args.has(0)) {
        to_result(result);
        return S_OK;
    }
    const Variant* a = deref(args[0]);
    int32_t n = -1;
    int32_t at = -1;
    // A null number reference counts as 0, which the range check below refuses with the
    // collection's index error. Other number types, such as VT_R8, are not converted and give
    // E_INVALIDARG.
    switch (a->vt) {
    case VT_I2: n = a->i2; break;
    case VT_I4: n = a->i4; break;
    case VT_I2 | VT_BYREF: n = a->pi2 ? *a->pi2 : 0; break;
    case VT_I4 | VT_BYREF: n = a->pi4 ? *a->pi4 : 0; break;
    case VT_BSTR:
    case VT_BSTR | VT_BYREF: {
        const char16_t* s = a->vt == VT_BSTR ? a->bstr : (a->pbstr ? *a->pbstr : nullptr);
        at = index_of(bstr_view(s));
        if (at < 0) return fail(name_error_);
        items_[size_t(at)]->to_result(result);
        return S_OK;
    }
    // Automation passes an omitted optional argument as VT_ERROR, so this answers like a call
    // without one.
    case VT_ERROR: to_result(result); return S_OK;
    default: return E_INVALIDARG;
    }
    // With three items, 1 to 3 reach positions 0 to 2, while 0 and 4 are refused.
    if (n < 1 || n > count()) return fail(index_error_);
    items_[size_t(n - 1)]->to_result(result);
    return S_OK;
}

}  // namespace zvk::dd
