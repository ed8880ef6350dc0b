// The system's own automation objects: the system object ($ZVKOBJECTS),
// the configuration object ($SYSTEM.), the device object, the $IO object
// and the job objects, all on one minimal dispatch implementation over
// constexpr member tables, registered by ProgID at start-up.
#pragma once
#include <cstdint>
#include <span>

#include "base/mval.h"
#include "platform/com/dispatch.h"

namespace zvk {

// Results of the system's own objects and of M's member chains.
inline constexpr com::HRESULT kHrTooManyArgs = com::hr(0x800F0001);
inline constexpr com::HRESULT kHrArgMissing = com::hr(0x800F0002);
inline constexpr com::HRESULT kHrReadOnly = com::hr(0x800F0003);
inline constexpr com::HRESULT kHrNotObject = com::hr(0x800F0004);
// What GetTypeInfo answers: these objects carry no type information.
inline constexpr com::HRESULT kHrNoTypeInfo = com::hr(0x80040001);

// Member access bits (sysobj_member::access).
enum : uint8_t {
    kAccessWidth = 0x0F,     // 1, 2 or 4 bytes, read unsigned (4 as it is)
    kAccessWritable = 0x80,  // any value of 0x40 or more is writable
};

// One row of a member table.  Rows are in ascending byte order of their
// lower-case names, row 0 being the object itself with the empty name;
// the DISPID of row k is k (sysobj_table_valid checks both).
struct sysobj_member {
    uint32_t reserved = 0;
    const char* name;
    int16_t dispid;
    uint16_t offset = 0;  // the field's place in the object's data block
    uint8_t indexed = 0;  // non-zero: the member wants an index, which is refused
    uint8_t access = 0;
    uint16_t reserved2 = 0;
};

consteval bool sysobj_table_valid(std::span<const sysobj_member> t) {
    if (t.empty() || t[0].name[0] != '\0') return false;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i].dispid != int16_t(i)) return false;
        for (const char* p = t[i].name; *p; ++p)
            if (*p >= 'A' && *p <= 'Z') return false;
        if (i == 0) continue;
        const char *a = t[i - 1].name, *b = t[i].name;
        while (*a && *a == *b) ++a, ++b;
        if (static_cast<unsigned char>(*a) >= static_cast<unsigned char>(*b)) return false;
    }
    for (const sysobj_member& m : t) {
        const uint8_t width = m.access & kAccessWidth;
        if (width != 0 && width != 1 && width != 2 && width != 4) return false;
    }
    return true;
}

// The shared dispatch of the system objects.  QueryInterface answers
// IUnknown and IDispatch; names are found by a binary search of the table
// (A-Z of the asked name folded to lower case); Invoke takes only the
// method, get and put kinds and the DISPIDs of the table, then hands the
// call to the object's handler.  The count may reach 0 without the object
// going away: destroyed() says what happens then (nothing for the static
// objects).  No type information.
class SysObject : public com::Dispatch {
  public:
    explicit SysObject(std::span<const sysobj_member> members) : members_(members) {}
    SysObject(const SysObject&) = delete;
    SysObject& operator=(const SysObject&) = delete;

    com::HRESULT query_interface(const com::Guid& iid, void** out) override;
    uint32_t add_ref() override;
    uint32_t release() override;
    com::HRESULT get_type_info_count(uint32_t* out) override;
    com::HRESULT get_type_info(uint32_t index, uint32_t lcid, com::TypeInfo** out) override;
    com::HRESULT get_ids_of_names(const com::Guid& riid, const char16_t* const* names, uint32_t count,
                                  uint32_t lcid, com::DispId* out) override;
    com::HRESULT invoke(com::DispId id, const com::Guid& riid, uint32_t lcid, uint16_t flags,
                        com::DispParams* params, com::Variant* result, com::ExcepInfo* excep,
                        uint32_t* arg_err) override;

    std::span<const sysobj_member> members() const { return members_; }
    uint32_t refs() const { return refs_; }

  protected:
    virtual ~SysObject() = default;
    // A checked call: flags hold only method, get and put; 0 <= id <
    // member count; params is never null.
    virtual com::HRESULT handle(com::DispId id, uint16_t flags, com::DispParams* params,
                                com::Variant* result) = 0;
    virtual void destroyed() {}

  private:
    std::span<const sysobj_member> members_;
    uint32_t refs_ = 0;
};

// Member access over a table whose fields lie in data: put stores the low
// 1, 2 or 4 bytes of the argument taken as an integer into a writable
// field; get reads the field (1 and 2 bytes unsigned) as VT_I4; DISPID 0
// gives dflt on get and refuses a put.  The results the system's objects
// give for wrong uses: E_INVALIDARG (put by reference, an indexed member,
// a put of DISPID 0), kHrReadOnly, kHrArgMissing, kHrTooManyArgs.
com::HRESULT sysobj_prop(const SysObject& obj, com::DispId id, uint16_t flags, com::DispParams* params,
                         com::Variant* result, void* data, const com::Variant* dflt);

// The first positional argument as an integer, by M's numeric reading of
// its value: DISP_E_TYPEMISMATCH when it has no value M can read as a
// number (an omitted argument, an array, an object).
com::HRESULT sysobj_arg_int(com::Variant* arg, int32_t* out);

// The objects as owned M object values (one reference taken).  The get
// functions refuse an argument with kHrTooManyArgs, leaving out undefined;
// jobobj_get takes an optional job number.
void sysobj_value(mval* out);
int32_t cfgobj_get(int argc, const mval* arg, mval* out);
int32_t devobj_get(int argc, const mval* arg, mval* out);
int32_t io_getobject(int argc, const mval* arg, mval* out);
int32_t jobobj_get(int argc, const mval* arg, mval* out);

// The objects themselves (the system keeps them for its whole run).
SysObject& system_object();
SysObject& config_object();
SysObject& device_object();
SysObject& io_object();
// The job objects alive (made by jobobj_get, gone at their last release).
size_t job_objects_alive();

// The data-dictionary manager's object, with one reference for the
// caller, or null: the system object's "mao" answers with it.  Null until
// a manager exists.
extern com::Dispatch* (*sysobj_manager)();

// Registers the objects' classes (ProgID and CLSID in the class registry,
// and this process's class objects), once; returns the first failure.
com::HRESULT sysobj_register_classes();
// Revokes the class objects registered above (at the job's halt).
void sysobj_revoke_classes();

// Classes of the layers above automation (the application object): their
// registration runs with the system objects' own at the end of start-up,
// their revocation at the job's halt.  Added once each, before start-up.
void sysobj_add_classes(com::HRESULT (*register_fn)(), void (*revoke_fn)());

// Makes an owned M object value of a system object (adds a reference).
void sysobj_owned_value(SysObject& obj, mval* out);

}  // namespace zvk
