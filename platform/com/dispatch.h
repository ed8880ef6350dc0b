// The automation interfaces: access by name and DISPID (Dispatch), its
// type information (TypeInfo), the argument and exception records,
// enumerators, class factories, persistence to a file.
#pragma once
#include <cstdint>
#include <span>

#include "platform/com/object.h"
#include "platform/com/variant.h"

namespace zvk::com {

using DispId = int32_t;
constexpr DispId DISPID_VALUE = 0;
constexpr DispId DISPID_UNKNOWN = -1;
constexpr DispId DISPID_PROPERTYPUT = -3;
constexpr DispId DISPID_NEWENUM = -4;

// Invoke kinds (bits of the flags word).
constexpr uint16_t DISPATCH_METHOD = 1;
constexpr uint16_t DISPATCH_PROPERTYGET = 2;
constexpr uint16_t DISPATCH_PROPERTYPUT = 4;
constexpr uint16_t DISPATCH_PROPERTYPUTREF = 8;

constexpr uint32_t LOCALE_SYSTEM_DEFAULT = 0x800;
constexpr uint32_t LOCALE_USER_DEFAULT = 0x400;

// Arguments of a call: args holds them last first (args[arg_count - 1] is
// the first positional one); the first named_count entries are the named
// arguments, whose DISPIDs are in named_ids in the same order.
struct DispParams {
    Variant* args = nullptr;
    DispId* named_ids = nullptr;
    uint32_t arg_count = 0;
    uint32_t named_count = 0;
};

// What a member that failed with DISP_E_EXCEPTION tells: a 16-bit code or
// an scode (one of them non-zero), texts owned by the record, and an
// optional callback that fills the rest on demand.
struct ExcepInfo {
    uint16_t code = 0;
    uint16_t reserved = 0;
    Bstr source = nullptr;
    Bstr description = nullptr;
    Bstr help_file = nullptr;
    uint32_t help_context = 0;
    void* reserved_ptr = nullptr;
    HRESULT (*deferred_fill)(ExcepInfo*) = nullptr;
    HRESULT scode = 0;
};
// Frees the texts and zeroes the record.
void excepinfo_clear(ExcepInfo* e);
// Fills the record (strings copied from UTF-8) and returns DISP_E_EXCEPTION;
// a null record is left alone.
HRESULT excepinfo_fill(ExcepInfo* e, HRESULT scode, std::string_view source, std::string_view description);

// Type information is the member table itself: one constexpr row per
// member, kept by the class (see dispatch_table.h).
enum class MemberKind : uint8_t { method, get, put, putref };

struct ParamInfo {
    const char* name;
    VarType type;  // VT_VARIANT: any value, passed as given; VT_BYREF | t: the caller's storage
    bool optional = false;
};

struct MemberInfo {
    const char* name;
    DispId dispid;
    MemberKind kind;
    VarType result = VT_EMPTY;            // VT_EMPTY: no result; VT_VARIANT: any
    std::span<const ParamInfo> params{};  // a put's value is its last parameter
};

struct ClassInfo {
    Guid iid;  // the identifier the type information reports
    const char* name;
    std::span<const MemberInfo> members;
};

class TypeInfo : public Unknown {
  public:
    static constexpr Guid iid = IID_ITypeInfo;
    virtual HRESULT get_class_info(const ClassInfo** out) = 0;
    // Member row 0 .. count - 1; TYPE_E_ELEMENTNOTFOUND beyond.
    virtual HRESULT get_member(uint32_t index, const MemberInfo** out) = 0;
    // The member's name, then its parameters' names: up to max of them into
    // out (new strings), their number in *got; TYPE_E_ELEMENTNOTFOUND for a
    // DISPID the table does not have.
    virtual HRESULT get_names(DispId id, Bstr* out, uint32_t max, uint32_t* got) = 0;
    virtual HRESULT get_ids_of_names(const char16_t* const* names, uint32_t count, DispId* out) = 0;
};

class Dispatch : public Unknown {
  public:
    static constexpr Guid iid = IID_IDispatch;
    virtual HRESULT get_type_info_count(uint32_t* out) = 0;
    virtual HRESULT get_type_info(uint32_t index, uint32_t lcid, TypeInfo** out) = 0;
    // riid must be IID_NULL.  names[0] is the member, the others its named
    // arguments; every name not found gets DISPID_UNKNOWN and the result is
    // DISP_E_UNKNOWNNAME.
    virtual HRESULT get_ids_of_names(const Guid& riid, const char16_t* const* names, uint32_t count,
                                     uint32_t lcid, DispId* out) = 0;
    // result, excep and arg_err may be null.  On DISP_E_TYPEMISMATCH and
    // DISP_E_PARAMNOTFOUND *arg_err is the args[] index of the argument.
    virtual HRESULT invoke(DispId id, const Guid& riid, uint32_t lcid, uint16_t flags, DispParams* params,
                           Variant* result, ExcepInfo* excep, uint32_t* arg_err) = 0;
};

// An object whose names are looked up in a table that every object of its
// class shares and that stays the same while the process runs, so that a
// caller in another process may remember the answers for the class and
// skip the look-up next time.  names_table gives that table's address
// (two objects that give the same one answer every name alike) and puts
// the class's identifier into *cls.  An object whose names may change, or
// differ between objects of one class, does not have this interface.
class SharedNames : public Unknown {
  public:
    static constexpr Guid iid = guid("{CC18F6EB-1207-4B14-A97B-A82672E69928}");
    virtual const void* names_table(Guid* cls) = 0;
};

// SharedNames kept as a member of the object it speaks for: references and
// lookups are the owner's.
class SharedNamesPart final : public SharedNames {
  public:
    SharedNamesPart(Unknown& owner, const void* table, const Guid& cls)
        : owner_(owner), table_(table), cls_(cls) {}
    HRESULT query_interface(const Guid& id, void** out) override { return owner_.query_interface(id, out); }
    uint32_t add_ref() override { return owner_.add_ref(); }
    uint32_t release() override { return owner_.release(); }
    const void* names_table(Guid* cls) override {
        if (cls) *cls = cls_;
        return table_;
    }

  private:
    Unknown& owner_;
    const void* table_;
    Guid cls_;
};

// The argument at a position (0 = first positional) or given by a named
// argument whose DISPID is that position, converted to vt into out:
// DISP_E_PARAMNOTFOUND when absent, DISP_E_TYPEMISMATCH (with *arg_err)
// when it cannot be converted.
HRESULT disp_get_param(const DispParams* params, uint32_t position, VarType vt, Variant* out,
                       uint32_t* arg_err);

class EnumVariant : public Unknown {
  public:
    static constexpr Guid iid = IID_IEnumVARIANT;
    // Copies up to count items into out; S_FALSE when fewer were left.
    virtual HRESULT next(uint32_t count, Variant* out, uint32_t* fetched) = 0;
    virtual HRESULT skip(uint32_t count) = 0;
    virtual HRESULT reset() = 0;
    virtual HRESULT clone(EnumVariant** out) = 0;
};

// An enumerator over a snapshot of values (copies, with references added
// to the objects among them).
Ref<EnumVariant> make_variant_enum(const Variant* items, uint32_t count);

class ClassFactory : public Unknown {
  public:
    static constexpr Guid iid = IID_IClassFactory;
    virtual HRESULT create_instance(Unknown* outer, const Guid& iid, void** out) = 0;
    virtual HRESULT lock_server(bool lock) = 0;
};

class PersistFile : public Unknown {
  public:
    static constexpr Guid iid = IID_IPersistFile;
    virtual HRESULT load(const char16_t* path, uint32_t mode) = 0;
};

}  // namespace zvk::com
