// Name lookup, argument checking and type information over member tables.
#include "platform/com/dispatch_table.h"

#include <string_view>

namespace zvk::com {
namespace {

// Serves name lookups, calls and type information by scanning a class's member rows; nothing is
// kept between calls. A name is first turned into a DISPID, and the DISPID together with the
// invoke flags then selects one row. table_invoke places the caller's last-first arguments at
// parameter positions, converts them into a CallArgs and hands that to the class's handler, which
// can therefore rely on checked arguments. The type information object reads the same rows, so its
// answers agree with the lookup and the calls.
std::u16string_view wide(const char16_t* s) { return s ? std::u16string_view(s) : std::u16string_view(); }

const MemberInfo* by_name(const ClassInfo& c, std::u16string_view name) {
    for (const MemberInfo& m : c.members)
        if (names_equal(name, m.name)) return &m;
    return nullptr;
}

// The member row a DISPID names whose parameter names answer named
// arguments: a method first, else a put, else any.
const MemberInfo* params_row(const ClassInfo& c, DispId id) {
    // The row with the most parameters wins, and a tie keeps the earlier one. For a property with
    // a get of no parameters and a put of one, that is the put, so the name of its value can be
    // found.
    const MemberInfo* best = nullptr;
    for (const MemberInfo& m : c.members) {
        if (m.dispid != id) continue;
        if (!best || m.params.size() > best->params.size()) best = &m;
    }
    return best;
}

uint16_t kind_bit(MemberKind k) {
    switch (k) {
    case MemberKind::method: return DISPATCH_METHOD;
    case MemberKind::get: return DISPATCH_PROPERTYGET;
    case MemberKind::put: return DISPATCH_PROPERTYPUT;
    case MemberKind::putref: return DISPATCH_PROPERTYPUTREF;
    }
    return 0;
}

// A caller skips an argument in the middle of the list by passing VT_ERROR with this scode;
// table_invoke then treats it as absent.
bool omitted(const Variant& v) { return v.vt == VT_ERROR && v.scode == DISP_E_PARAMNOTFOUND; }

// Keeps a reference to the table, not a copy, so the table must outlive every type information
// object made from it.
class TableTypeInfo final : public Object<TypeInfo> {
  public:
    explicit TableTypeInfo(const ClassInfo& c) : c_(c) {}
    HRESULT get_class_info(const ClassInfo** out) override {
        if (!out) return E_POINTER;
        *out = &c_;
        return S_OK;
    }
    HRESULT get_member(uint32_t index, const MemberInfo** out) override {
        if (!out) return E_POINTER;
        if (index >= c_.members.size()) return TYPE_E_ELEMENTNOTFOUND;
        *out = &c_.members[index];
        return S_OK;
    }
    HRESULT get_names(DispId id, Bstr* out, uint32_t max, uint32_t* got) override {
        if (!out || !got) return E_POINTER;
        *got = 0;
        const MemberInfo* m = params_row(c_, id);
        if (!m) return TYPE_E_ELEMENTNOTFOUND;
        if (max == 0) return S_OK;
        out[(*got)++] = bstr_from_utf8(m->name);
        for (const ParamInfo& p : m->params) {
            if (*got >= max) break;
            out[(*got)++] = bstr_from_utf8(p.name);
        }
        return S_OK;
    }
    HRESULT get_ids_of_names(const char16_t* const* names, uint32_t count, DispId* out) override {
        return table_get_ids_of_names(c_, IID_NULL, names, count, out);
    }

  private:
    const ClassInfo& c_;
};

}  // namespace

HRESULT table_get_ids_of_names(const ClassInfo& c, const Guid& riid, const char16_t* const* names,
                               uint32_t count, DispId* out) {
    if (!names || !out) return E_POINTER;
    if (!(riid == IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    if (count == 0) return S_OK;
    HRESULT result = S_OK;
    // All outputs are set before the lookup, so an unknown member leaves DISPID_UNKNOWN in each of
    // them.
    for (uint32_t i = 0; i < count; ++i) out[i] = DISPID_UNKNOWN;
    const MemberInfo* m = by_name(c, wide(names[0]));
    if (!m) return DISP_E_UNKNOWNNAME;
    out[0] = m->dispid;
    // Cannot be null: m itself carries this DISPID.
    const MemberInfo* row = params_row(c, m->dispid);
    for (uint32_t i = 1; i < count; ++i) {
        // The DISPID of a named argument is its parameter's position in the row, which is the form
        // table_invoke expects in named_ids.
        for (size_t p = 0; p < row->params.size(); ++p)
            if (names_equal(wide(names[i]), row->params[p].name)) out[i] = static_cast<DispId>(p);
        if (out[i] == DISPID_UNKNOWN) result = DISP_E_UNKNOWNNAME;
    }
    return result;
}

HRESULT table_invoke(const ClassInfo& c, MemberHandler& handler, DispId id, const Guid& riid, uint16_t flags,
                     DispParams* params, Variant* result, ExcepInfo* excep, uint32_t* arg_err) {
    if (!(riid == IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    DispParams none;
    if (!params) params = &none;
    if (params->arg_count > 0 && !params->args) return E_INVALIDARG;
    // Also keeps the subtraction that yields the positional count from wrapping below zero.
    if (params->named_count > params->arg_count || (params->named_count && !params->named_ids))
        return E_INVALIDARG;
    const MemberInfo* m = nullptr;
    for (const MemberInfo& row : c.members) {
        if (row.dispid != id) continue;
        // Flags may ask for several kinds at once: with 3 (method or get) the first row in table
        // order of either kind is taken.
        if (kind_bit(row.kind) & flags) {
            m = &row;
            break;
        }
    }
    // a DISPID the table lacks, or one without this kind of access
    if (!m) return DISP_E_MEMBERNOTFOUND;

    const uint32_t nparams = static_cast<uint32_t>(m->params.size());
    CallArgs args;
    args.count_ = nparams;
    bool put = m->kind == MemberKind::put || m->kind == MemberKind::putref;
    // args[] index that fills each parameter, or -1
    int64_t from[kMaxParams];
    // The signed 64-bit type holds -1 beside any 32-bit args[] index.
    for (uint32_t i = 0; i < kMaxParams; ++i) from[i] = -1;
    uint32_t positional = params->arg_count - params->named_count;
    for (uint32_t k = 0; k < params->named_count; ++k) {
        DispId n = params->named_ids[k];
        uint32_t pos;
        // The value of a put can be named only by DISPID_PROPERTYPUT; its plain position number is
        // refused by the next branch.
        if (n == DISPID_PROPERTYPUT && put && nparams > 0) {
            pos = nparams - 1;
        } else if (n >= 0 && uint32_t(n) < nparams && !(put && uint32_t(n) == nparams - 1)) {
            pos = uint32_t(n);
        } else {
            if (arg_err) *arg_err = k;
            return DISP_E_PARAMNOTFOUND;
        }
        // Two named arguments may not fill the same parameter.
        if (from[pos] >= 0) {
            if (arg_err) *arg_err = k;
            return DISP_E_PARAMNOTFOUND;
        }
        from[pos] = k;
    }
    if (put && nparams > 0 && from[nparams - 1] < 0) {
        // a put without the named value argument: the last one is the value
        if (positional == 0) return DISP_E_PARAMNOTOPTIONAL;
        // Example: a put with two indexes and a value, none named, arrives as args {value, second,
        // first}. from[2] becomes 0, two positional ones remain, and the loop sets from[0] = 2 and
        // from[1] = 1.
        from[nparams - 1] = params->named_count;  // args[named_count] is the last positional
        --positional;
        // the remaining positional ones are the indexes, first first
        for (uint32_t i = 0; i < positional; ++i) {
            if (i >= nparams - 1) return DISP_E_BADPARAMCOUNT;
            from[i] = params->arg_count - 1 - i;
        }
    } else {
        uint32_t limit = put ? nparams - 1 : nparams;
        if (positional > limit) return DISP_E_BADPARAMCOUNT;
        for (uint32_t i = 0; i < positional; ++i) {
            // A position filled by both a named and a positional argument is an error, reported at
            // the named one.
            if (from[i] >= 0) {
                if (arg_err) *arg_err = uint32_t(from[i]);
                return DISP_E_PARAMNOTFOUND;
            }
            // Positional arguments lie behind the named ones, last first. With three arguments of
            // which one is named, parameter 0 takes args[2] and parameter 1 takes args[1].
            from[i] = params->arg_count - 1 - i;
        }
    }
    // required parameters must be present
    uint32_t required = 0;
    for (const ParamInfo& p : m->params)
        if (!p.optional) ++required;
    // Only a purely positional call gets the count error; with named arguments, or for a put, the
    // loop below reports a missing parameter as not optional.
    if (!put && params->named_count == 0 && positional < required) return DISP_E_BADPARAMCOUNT;
    for (uint32_t i = 0; i < nparams; ++i) {
        const ParamInfo& p = m->params[i];
        if (from[i] < 0 || omitted(params->args[from[i]])) {
            if (!p.optional) return DISP_E_PARAMNOTOPTIONAL;
            // The slot stays null, which is how CallArgs::has tells the handler that the parameter
            // was omitted.
            continue;
        }
        Variant& a = params->args[from[i]];
        if (p.type == VT_VARIANT) {
            args.slot_[i] = &a;
        } else if (p.type & VT_BYREF) {
            // The type must match exactly, since a converted copy would take the handler's writes
            // instead of the caller's storage.
            if (a.vt != p.type || !a.byref) {
                if (arg_err) *arg_err = uint32_t(from[i]);
                return DISP_E_TYPEMISMATCH;
            }
            args.slot_[i] = &a;
        } else {
            // The converted value lives in args, so the slot pointing at it stays valid until the
            // handler returns.
            HRESULT h = variant_change_type(&args.converted_[i], &a, 0, p.type);
            if (failed(h)) {
                if (arg_err) *arg_err = uint32_t(from[i]);
                // Lack of memory and overflow keep their own codes; other conversion failures
                // become a type mismatch.
                return h == E_OUTOFMEMORY ? h : h == DISP_E_OVERFLOW ? h : DISP_E_TYPEMISMATCH;
            }
            args.slot_[i] = &args.converted_[i];
        }
    }
    ScopedVariant scratch;
    Variant* out = result ? result : &scratch;
    // Cleared only once all arguments have passed, so an earlier failure leaves the caller's
    // result untouched. It must already be an initialized Variant, because clearing releases what
    // it holds.
    if (result) variant_clear(result);
    return handler.call(*m, args, out, excep);
}

Ref<TypeInfo> table_type_info(const ClassInfo& c) { return make<TableTypeInfo>(c); }

}  // namespace zvk::com
