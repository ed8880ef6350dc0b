// Dispatch from constexpr member tables: a class lists its members once
// (name, DISPID, kind, parameter and result types) and TableObject answers
// name lookup, calls with argument checking and conversion, and the type
// information from that table.
#pragma once
#include <cstdint>

#include "platform/com/dispatch.h"

namespace zvk::com {

constexpr uint32_t kMaxParams = 32;

// Whether a table is well formed: at most kMaxParams parameters a member,
// each (DISPID, kind) once, one DISPID per name (names compared without
// regard to case), optional parameters only after required ones.  Classes
// static_assert it.
consteval bool class_info_valid(const ClassInfo& c) {
    auto lower = [](char ch) { return ch >= 'A' && ch <= 'Z' ? char(ch + 32) : ch; };
    auto same_name = [&](const char* a, const char* b) {
        for (; *a && *b; ++a, ++b)
            if (lower(*a) != lower(*b)) return false;
        return *a == *b;
    };
    for (size_t i = 0; i < c.members.size(); ++i) {
        const MemberInfo& m = c.members[i];
        if (m.params.size() > kMaxParams) return false;
        bool seen_optional = false;
        for (const ParamInfo& p : m.params) {
            if (seen_optional && !p.optional) return false;
            seen_optional = seen_optional || p.optional;
        }
        for (size_t j = i + 1; j < c.members.size(); ++j) {
            const MemberInfo& n = c.members[j];
            if (m.dispid == n.dispid && m.kind == n.kind) return false;
            if (same_name(m.name, n.name) != (m.dispid == n.dispid)) return false;
        }
    }
    return true;
}

class MemberHandler;

// The arguments of one call, by parameter position: converted to the
// parameter's type, or the caller's own Variant for VT_VARIANT and
// by-reference parameters (writes through those reach the caller).
class CallArgs {
  public:
    uint32_t count() const { return count_; }
    // False for an omitted optional parameter.
    bool has(uint32_t i) const { return i < count_ && slot_[i] != nullptr; }
    Variant& operator[](uint32_t i) { return *slot_[i]; }

  private:
    friend HRESULT table_invoke(const ClassInfo&, MemberHandler&, DispId, const Guid&, uint16_t, DispParams*,
                                Variant*, ExcepInfo*, uint32_t*);
    uint32_t count_ = 0;
    Variant* slot_[kMaxParams] = {};
    ScopedVariant converted_[kMaxParams];
};

class MemberHandler {
  public:
    // Runs a member whose arguments have been checked; *result starts
    // VT_EMPTY (a scratch Variant when the caller wants none).  A failure
    // may fill excep and return DISP_E_EXCEPTION, or set the thread's
    // error information and return its HRESULT.
    virtual HRESULT call(const MemberInfo& m, CallArgs& args, Variant* result, ExcepInfo* excep) = 0;

  protected:
    ~MemberHandler() = default;
};

HRESULT table_get_ids_of_names(const ClassInfo& c, const Guid& riid, const char16_t* const* names,
                               uint32_t count, DispId* out);
HRESULT table_invoke(const ClassInfo& c, MemberHandler& h, DispId id, const Guid& riid, uint16_t flags,
                     DispParams* params, Variant* result, ExcepInfo* excep, uint32_t* arg_err);
Ref<TypeInfo> table_type_info(const ClassInfo& c);

// An automation object over a table: Derived supplies `static constexpr
// ClassInfo kClass` (through class_info) and `call`.  Further interfaces
// may follow Dispatch in the list.  Its names are the table's, the same
// for every object of the class (it answers SharedNames), so its name
// lookup cannot be replaced.
template <class Derived, class... More>
class TableObject : public Object<Dispatch, More...>, public MemberHandler {
  public:
    HRESULT get_type_info_count(uint32_t* out) override {
        if (!out) return E_POINTER;
        *out = 1;
        return S_OK;
    }
    HRESULT get_type_info(uint32_t index, uint32_t, TypeInfo** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (index != 0) return DISP_E_BADINDEX;
        *out = table_type_info(Derived::kClass).detach();
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT get_ids_of_names(const Guid& riid, const char16_t* const* names, uint32_t count, uint32_t,
                             DispId* out) final {
        return table_get_ids_of_names(Derived::kClass, riid, names, count, out);
    }
    HRESULT invoke(DispId id, const Guid& riid, uint32_t, uint16_t flags, DispParams* params, Variant* result,
                   ExcepInfo* excep, uint32_t* arg_err) override {
        return table_invoke(Derived::kClass, *this, id, riid, flags, params, result, excep, arg_err);
    }

  protected:
    HRESULT query_more(const Guid& id, void** out) override {
        if (!(id == SharedNames::iid)) return E_NOINTERFACE;
        shared_names_.add_ref();
        *out = static_cast<SharedNames*>(&shared_names_);
        return S_OK;
    }

  private:
    SharedNamesPart shared_names_{*static_cast<Dispatch*>(this), &Derived::kClass, Derived::kClass.iid};
};

}  // namespace zvk::com
