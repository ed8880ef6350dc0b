// The shared dispatch of the system's own objects, the member access over
// their tables, the system object that leads to the others, the hooks the
// engine reaches them through, and their classes in the class registry.
#include "automation/sysobj.h"

#include <cstring>
#include <iterator>
#include <vector>

#include "automation/dd_model.h"
#include "automation/mval_variant.h"
#include "automation/xcall.h"
#include "base/errors.h"
#include "base/stringstack.h"
#include "base/values.h"
#include "engine/functions/functions.h"
#include "platform/com/activation.h"
#include "platform/com/class_registry.h"

namespace zvk {

using namespace com;

Dispatch* (*sysobj_manager)() = nullptr;

// ---- the shared dispatch ----------------------------------------------------

HRESULT SysObject::query_interface(const Guid& iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Only the two interfaces the object has: a caller asking for any other
    // must not get this object in its place.
    if (!(iid == IID_IUnknown) && !(iid == IID_IDispatch)) return E_NOINTERFACE;
    *out = static_cast<Dispatch*>(this);
    add_ref();
    return S_OK;
}

uint32_t SysObject::add_ref() { return ++refs_; }

uint32_t SysObject::release() {
    // A release too many leaves the count at 0 rather than wrapping it.
    if (refs_ == 0) return 0;
    if (--refs_ == 0) {
        destroyed();
        return 0;
    }
    return refs_;
}

HRESULT SysObject::get_type_info_count(uint32_t* out) {
    if (!out) return E_POINTER;
    *out = 0;
    return S_OK;
}

HRESULT SysObject::get_type_info(uint32_t, uint32_t, TypeInfo** out) {
    if (out) *out = nullptr;
    return kHrNoTypeInfo;
}

namespace {

// Compares an asked name, A-Z folded to lower case, with a table name.
int compare_name(const char16_t* asked, const char* table) {
    for (;; ++asked, ++table) {
        char16_t a = *asked;
        if (a >= u'A' && a <= u'Z') a = char16_t(a + 32);
        const auto t = static_cast<unsigned char>(*table);
        if (a != t) return a < t ? -1 : 1;
        if (a == 0) return 0;
    }
}

}  // namespace

HRESULT SysObject::get_ids_of_names(const Guid&, const char16_t* const* names, uint32_t count, uint32_t,
                                    DispId* out) {
    if (count == 0) return S_OK;
    if (!names || !out) return E_POINTER;
    for (uint32_t i = 0; i < count; ++i) out[i] = DISPID_UNKNOWN;
    if (!names[0]) return DISP_E_UNKNOWNNAME;
    size_t lo = 0, hi = members_.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        const int c = compare_name(names[0], members_[mid].name);
        if (c == 0) {
            out[0] = members_[mid].dispid;
            // The objects' members take no named arguments.
            return count > 1 ? DISP_E_UNKNOWNNAME : S_OK;
        }
        if (c < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return DISP_E_UNKNOWNNAME;
}

HRESULT SysObject::invoke(DispId id, const Guid&, uint32_t, uint16_t flags, DispParams* params,
                          Variant* result, ExcepInfo*, uint32_t*) {
    constexpr uint16_t kKinds = DISPATCH_METHOD | DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT;
    if ((flags & ~kKinds) != 0 || id < 0 || size_t(id) >= members_.size()) return E_INVALIDARG;
    DispParams none;
    if (!params) params = &none;
    if (params->arg_count > 0 && !params->args) return E_INVALIDARG;
    if (result) variant_clear(result);
    return handle(id, flags, params, result);
}

// ---- arguments and member access ----------------------------------------------

namespace {

// Restores the string stack whatever way a conversion leaves.
struct StapKeep {
    char* at = stap;
    ~StapKeep() { stap = at; }
};

}  // namespace

HRESULT sysobj_arg_int(Variant* arg, int32_t* out) {
    StapKeep keep;
    mval v;
    v.set_none();
    // Arrays and sparse-array strings would become temporary locals that
    // nobody kills: they are refused as what they are, not numbers.
    const int code = variant_to_val(&v, arg, MVF_NO_SPARSE);
    if (code == MVC_MEMORY) return E_OUTOFMEMORY;
    if (code != MVC_OK) return DISP_E_TYPEMISMATCH;
    // A text longer than a string: its leading digits are what counts, and
    // they lie in its first bytes.
    char head[64];
    if (is_long_string(&v)) {
        const uint32_t n = long_string_len(&v);
        const uint16_t take = uint16_t(n < sizeof head ? n : sizeof head);
        std::memcpy(head, v.str, take);
        long_string_free(&v);
        v.set_str(head, take);
    }
    if (v.type == MV_INT) {
        *out = v.u.i;
        return S_OK;
    }
    if (v.type != MV_DEC && v.type != MV_STR) return DISP_E_TYPEMISMATCH;
    try {
        val_to_int(&v);
    } catch (const MError&) {
        return DISP_E_TYPEMISMATCH;
    }
    *out = v.u.i;
    return S_OK;
}

HRESULT sysobj_prop(const SysObject& obj, DispId id, uint16_t flags, DispParams* params, Variant* result,
                    void* data, const Variant* dflt) {
    const auto members = obj.members();
    if (id < 0 || size_t(id) >= members.size()) return DISP_E_UNKNOWNNAME;
    if (flags & DISPATCH_PROPERTYPUTREF) return E_INVALIDARG;
    const sysobj_member& m = members[size_t(id)];
    const uint32_t argc = params ? params->arg_count : 0;
    if (flags & DISPATCH_PROPERTYPUT) {
        if (id == 0) return E_INVALIDARG;
        if (m.access < 0x40) return kHrReadOnly;
        if (argc == 0) return kHrArgMissing;
        if (argc > 1) return kHrTooManyArgs;
        if (m.indexed) return E_INVALIDARG;
        int32_t v = 0;
        if (HRESULT h = sysobj_arg_int(&params->args[0], &v); failed(h)) return h;
        auto* field = static_cast<uint8_t*>(data) + m.offset;
        switch (m.access & kAccessWidth) {
        case 1: *field = uint8_t(v); break;
        case 2: {
            const auto w = uint16_t(v);
            std::memcpy(field, &w, 2);
            break;
        }
        default: std::memcpy(field, &v, 4); break;
        }
        return S_OK;
    }
    if (argc > 0) return kHrTooManyArgs;
    if (!result) return S_OK;
    if (id == 0) return dflt ? variant_copy(result, dflt) : S_OK;
    if (m.indexed) return E_INVALIDARG;
    const auto* field = static_cast<const uint8_t*>(data) + m.offset;
    int32_t v;
    switch (m.access & kAccessWidth) {
    case 1: v = *field; break;
    case 2: {
        uint16_t w;
        std::memcpy(&w, field, 2);
        v = w;
        break;
    }
    default: std::memcpy(&v, field, 4); break;
    }
    result->vt = VT_I4;
    result->i4 = v;
    return S_OK;
}

void sysobj_owned_value(SysObject& obj, mval* out) {
    obj.add_ref();
    out->type = MV_OBJ;
    out->flags = 0;
    out->len = 1;  // owned: the value holds the reference just taken
    out->str = reinterpret_cast<char*>(static_cast<Dispatch*>(&obj));
}

// ---- the system object ------------------------------------------------------------

namespace {

constexpr sysobj_member kSystemMembers[] = {
    {.name = "", .dispid = 0},    {.name = "devices", .dispid = 1}, {.name = "jobs", .dispid = 2},
    {.name = "mao", .dispid = 3}, {.name = "system", .dispid = 4},
};
static_assert(sysobj_table_valid(kSystemMembers));

enum : DispId { kSysDevices = 1, kSysJobs = 2, kSysMao = 3, kSysSystem = 4 };

class SystemObject final : public SysObject {
  public:
    SystemObject() : SysObject(kSystemMembers) {}

  protected:
    HRESULT handle(DispId id, uint16_t flags, DispParams* params, Variant* result) override {
        if (flags & DISPATCH_PROPERTYPUT) return E_INVALIDARG;
        if (!result) return S_OK;
        if (id == 0) return DISP_E_UNKNOWNNAME;
        if (id == kSysMao) {
            if (params->arg_count > 0) return kHrTooManyArgs;
            if (Dispatch* m = sysobj_manager ? sysobj_manager() : nullptr) {
                result->vt = VT_DISPATCH;
                result->disp = m;
            }
            return S_OK;
        }
        if (params->arg_count > 1) return kHrTooManyArgs;
        mval arg, out;
        arg.set_none();
        out.set_none();
        const int argc = int(params->arg_count);
        if (argc == 1) {
            int32_t n = 0;
            if (HRESULT h = sysobj_arg_int(&params->args[0], &n); failed(h)) return h;
            arg.set_int(n);
        }
        HRESULT h = id == kSysDevices ? devobj_get(argc, &arg, &out)
                    : id == kSysJobs  ? jobobj_get(argc, &arg, &out)
                                      : cfgobj_get(argc, &arg, &out);
        if (h != S_OK) return h;
        // The handler's reference passes to the result.
        if (val_to_variant(result, &out, false) != MVC_OK) return E_OUTOFMEMORY;
        return S_OK;
    }
};

SystemObject the_system;

}  // namespace

// The system object's order of DISPIDs follows its names; the table above
// lists "mao" before "system" for that reason.
static_assert(kSysMao < kSysSystem);

SysObject& system_object() { return the_system; }

void sysobj_value(mval* out) { sysobj_owned_value(the_system, out); }

// ---- classes ------------------------------------------------------------------------

namespace {

class SysClassFactory final : public Object<ClassFactory> {
  public:
    explicit SysClassFactory(SysObject& (*object)()) : object_(object) {}
    HRESULT create_instance(Unknown* outer, const Guid& iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        return object_().query_interface(iid, out);
    }
    HRESULT lock_server(bool) override { return S_OK; }

  private:
    SysObject& (*object_)();
};

struct SysClass {
    Guid clsid;
    const char* progid;
    const char* description;
    SysObject& (*object)();
};

constexpr SysClass kClasses[] = {
    {guid("{5A564B10-0001-4F42-8A53-595354454D31}"), "ZVK.SystemObjects", "ZVK system objects",
     system_object},
    {guid("{5A564B10-0002-4F42-8A53-595354454D31}"), "ZVK.Configuration", "ZVK configuration", config_object},
    {guid("{5A564B10-0003-4F42-8A53-595354454D31}"), "ZVK.Devices", "ZVK devices", device_object},
    {guid("{5A564B10-0004-4F42-8A53-595354454D31}"), "ZVK.IO", "ZVK current device", io_object},
};

// The classes of the upper layers, registered and revoked with these.
struct UpperClasses {
    HRESULT (*register_fn)();
    void (*revoke_fn)();
};
std::vector<UpperClasses> upper_classes;

bool factories_registered = false;
// The cookies of the class objects this process registered, revoked when
// the job halts so the registry lets go of its factories.
std::vector<uint32_t> factory_cookies;
// The registered factories, for as long as the registry holds them: a
// program that ends without the job's halt (an exit code from the system
// functions) never revokes them, and they stay reachable from here.
SysClassFactory* registered_factories[std::size(kClasses)] = {};

}  // namespace

HRESULT sysobj_register_classes() {
    HRESULT first = S_OK;
    for (const SysClass& c : kClasses) {
        // The settings store is written only when it does not already say
        // the same, so a start-up normally leaves it untouched.
        Guid known{};
        const std::string progid = c.progid;
        if (failed(clsid_from_progid(std::u16string(progid.begin(), progid.end()), &known)) ||
            !(known == c.clsid)) {
            ClassRegistration r;
            r.clsid = c.clsid;
            r.progid = c.progid;
            r.description = c.description;
            if (HRESULT h = class_register(r); failed(h) && first == S_OK) first = h;
        }
    }
    if (factories_registered) return first;
    factories_registered = true;
    for (const SysClass& c : kClasses) {
        uint32_t cookie = 0;
        Ref<SysClassFactory> f = make<SysClassFactory>(c.object);
        HRESULT h =
            register_class_object(c.clsid, f->unknown(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
        if (failed(h) && first == S_OK) first = h;
        if (!failed(h)) {
            factory_cookies.push_back(cookie);
            registered_factories[size_t(&c - kClasses)] = f.get();
        }
    }
    return first;
}

void sysobj_add_classes(HRESULT (*register_fn)(), void (*revoke_fn)()) {
    for (const UpperClasses& u : upper_classes)
        if (u.register_fn == register_fn) return;
    upper_classes.push_back({register_fn, revoke_fn});
}

void sysobj_revoke_classes() {
    for (const UpperClasses& u : upper_classes) u.revoke_fn();
    for (uint32_t cookie : factory_cookies) (void)revoke_class_object(cookie);
    factory_cookies.clear();
    for (SysClassFactory*& f : registered_factories) f = nullptr;
    factories_registered = false;
}

// At the end of start-up: the engine reaches the objects through its
// special-variable hooks, and other code through their ProgIDs.  A class
// registry that cannot be written costs only the ProgIDs.
void sysobj_init() {
    sv_hook.sysobj_value = sysobj_value;
    sv_hook.cfgobj_get = cfgobj_get;
    sv_hook.io_getobject = io_getobject;
    sv_hook.jobobj_get = jobobj_get;
    sysobj_manager = dd::manager_dispatch;
    (void)sysobj_register_classes();
    for (const UpperClasses& u : upper_classes) (void)u.register_fn();
}

}  // namespace zvk
