// The automation client: creation, lookup and member calls of objects.
#include "automation/ole_client.h"

#include <cstring>
#include <vector>

#include "automation/mval_locals.h"
#include "automation/mval_variant.h"
#include "base/stringstack.h"
#include "platform/com/activation.h"
#include "platform/com/class_registry.h"
#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"
#include "platform/com/remote.h"

namespace zvk {

using namespace com;

namespace {

constexpr uint32_t kArgumentMissing = 0x800F0002;
constexpr uint32_t kEmptyObject = 8;
constexpr size_t kNameMax = 127;
constexpr uint16_t kObjOwned = 1;

// The member that tells whether an object takes whole arrays as
// sparse-array strings, and the library identifier that objects which may
// have it compare above.
constexpr DispId kSparseAwareId = 118;
constexpr Guid kSparseLibrary = guid("{395EB4A1-41FD-E9AF-68C8-1200EECEBECE}");

uint32_t code_of(HRESULT h) { return static_cast<uint32_t>(h); }

void set_object(mval* out, Dispatch* d) {
    out->type = MV_OBJ;
    out->flags = 0;
    out->len = kObjOwned;
    out->str = reinterpret_cast<char*>(d);
}

// The value's text as a zero-ended wide name of at most 127 characters.
std::u16string wide_name(const mval* v) {
    char16_t buf[kNameMax + 1];
    size_t n = val_to_wide(buf, v, kNameMax);
    return std::u16string(buf, n);
}

// The dispatch interface of an object, the reference to obj released.
HRESULT dispatch_of(Ref<Unknown> obj, Dispatch** out) {
    return obj->query_interface(IID_IDispatch, reinterpret_cast<void**>(out));
}

uint32_t finish(HRESULT h, Dispatch* d, mval* out) {
    if (failed(h) || !d) {
        if (d) d->release();
        out->set_none();
        return code_of(failed(h) ? h : E_NOINTERFACE);
    }
    set_object(out, d);
    return 0;
}

HRESULT create_dispatch(const Guid& clsid, Dispatch** out) {
    Ref<Unknown> unk;
    HRESULT h = create_instance(clsid, nullptr, CLSCTX_SERVER, IID_IUnknown, unk.put_void());
    if (failed(h)) return h;
    return dispatch_of(std::move(unk), out);
}

// Whether the object takes local arrays as sparse-array strings: only an
// object whose type information names an interface above the client
// libraries' type library is asked, through its SparseAware property.
bool sparse_aware(Dispatch* d) {
    Ref<TypeInfo> info;
    if (failed(d->get_type_info(0, 0, info.put())) || !info) return false;
    const ClassInfo* cls = nullptr;
    if (failed(info->get_class_info(&cls)) || !cls) return false;
    if (std::memcmp(&cls->iid, &kSparseLibrary, sizeof(Guid)) <= 0) return false;
    Variant answer;
    DispParams none;
    HRESULT h = d->invoke(kSparseAwareId, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &answer,
                          nullptr, nullptr);
    bool sparse = succeeded(h) && answer.vt == VT_BOOL && answer.boolean != 0;
    variant_clear(&answer);
    return sparse;
}

// A call's result as an M value.  What an M value cannot hold (an array,
// a text longer than the string limit) goes into a new temporary array
// local, and the result is that local's name.
uint32_t result_to_val(mval* out, Variant* res) {
    int rc = variant_to_val(out, res, MVF_CLEAR_STRING | MVF_OWNED | MVF_PLAIN_TEXT);
    if (rc != MVC_OK) return uint32_t(rc);
    if (is_long_string(out)) {
        mval text = *out;
        mval ref = text;
        bool made = tmp_array_create(&ref);
        long_string_free(&text);
        if (!made) return MVC_MEMORY;
        out->type = MV_REF;
    }
    if (out->type == MV_REF) {
        std::string name = tmp_array_last_name();
        char* p = stap_push_bytes(name.data(), name.size());
        out->set_str(p, uint16_t(name.size()));
    }
    return 0;
}

// Arguments of a call, as Variants.
class VariantArgs {
  public:
    explicit VariantArgs(uint32_t n) : n_(n) {
        v_ = n <= kInline ? inline_ : (heap_.resize(n), heap_.data());
    }
    ~VariantArgs() {
        for (uint32_t i = 0; i < made_; ++i) {
            byref_storage_free(&v_[i]);
            // A VT_DISPATCH argument only borrowed the M value's interface.
            if ((v_[i].vt & VT_DISPATCH) != VT_DISPATCH) variant_clear(&v_[i]);
        }
    }
    Variant* data() { return v_; }
    Variant& operator[](uint32_t i) { return v_[i]; }
    void made(uint32_t n) { made_ = n; }

  private:
    static constexpr uint32_t kInline = 8;
    uint32_t n_;
    uint32_t made_ = 0;
    Variant inline_[kInline];
    std::vector<Variant> heap_;
    Variant* v_;
};

}  // namespace

void ole_addref(void* iface) {
    if (iface) static_cast<Dispatch*>(iface)->add_ref();
}

void ole_release(void* iface) {
    if (iface) static_cast<Dispatch*>(iface)->release();
}

uint32_t ole_create(unsigned mask, mval* out, const mval* name) {
    out->set_none();
    if (!(mask & 1u)) return kArgumentMissing;
    Guid clsid;
    HRESULT h = clsid_from_string(wide_name(name), &clsid);
    if (failed(h)) return code_of(h);
    Dispatch* d = nullptr;
    h = create_dispatch(clsid, &d);
    return finish(h, d, out);
}

uint32_t ole_getobject(unsigned mask, mval* out, const mval* path, const mval* cls) {
    out->set_none();
    Dispatch* d = nullptr;
    HRESULT h;
    switch (mask & 3u) {
    case 1: h = bind_file(wide_name(path), IID_IDispatch, reinterpret_cast<void**>(&d)); break;
    case 2: {
        Guid clsid;
        h = clsid_from_progid(wide_name(cls), &clsid);
        if (failed(h)) break;
        Ref<Unknown> unk;
        h = get_active_object(clsid, unk.put());
        if (succeeded(h)) h = dispatch_of(std::move(unk), &d);
        break;
    }
    case 3: {
        Guid clsid;
        h = clsid_from_string(wide_name(cls), &clsid);
        if (failed(h)) break;
        Ref<Unknown> unk;
        h = create_instance(clsid, nullptr, CLSCTX_SERVER, IID_IUnknown, unk.put_void());
        if (failed(h)) break;
        std::u16string file = wide_name(path);
        if (!file.empty()) {
            Ref<PersistFile> pf = query<PersistFile>(unk.get());
            if (!pf) {
                h = E_NOINTERFACE;
                break;
            }
            h = pf->load(file.c_str(), 0);
            if (failed(h)) break;
        }
        h = dispatch_of(std::move(unk), &d);
        break;
    }
    default: return kArgumentMissing;
    }
    return finish(h, d, out);
}

uint32_t ole_getids(ObjCall* call) {
    auto* d = static_cast<Dispatch*>(call->object);
    if (!d) return kEmptyObject;
    return code_of(
        d->get_ids_of_names(IID_NULL, call->names, call->named + 1, LOCALE_SYSTEM_DEFAULT, call->ids));
}

namespace {

// One call of the member call->ids[0] of the object call->object.
uint32_t invoke_member(ObjCall* call, uint16_t flags, mval* result) {
    auto* d = static_cast<Dispatch*>(call->object);
    const bool put = (flags & (kObjPut | kObjPutRef)) != 0;
    // A put passes its value as entry 0, named DISPID_PROPERTYPUT.
    const uint32_t count = call->argc + (put ? 1u : 0u);
    mval* values = put ? call->args : call->args + 1;
    const DispId member = call->ids[0];
    if (put) call->ids[0] = DISPID_PROPERTYPUT;
    struct RestoreMember {
        ObjCall* call;
        DispId member;
        ~RestoreMember() { call->ids[0] = member; }
    } restore{call, member};

    VariantArgs args(count);
    bool sparse = false, probed = false;
    for (uint32_t i = 0; i < count; ++i) {
        if (values[i].type == MV_REF && !probed) {
            sparse = sparse_aware(d);
            probed = true;
        }
        int rc = val_to_variant(&args[i], &values[i], false, sparse);
        args.made(i + 1);
        if (rc != MVC_OK) return uint32_t(rc);
    }
    DispParams params;
    params.args = count ? args.data() : nullptr;
    params.arg_count = count;
    params.named_count = call->named + (put ? 1u : 0u);
    params.named_ids = params.named_count ? (put ? call->ids : call->ids + 1) : nullptr;

    const bool want = result && !put;
    Variant res;
    ExcepInfo excep;
    uint32_t arg_err = 0;
    HRESULT h = d->invoke(member, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, want ? &res : nullptr,
                          &excep, &arg_err);
    uint32_t rc = 0;
    if (failed(h)) {
        variant_clear(&res);
        if (h == DISP_E_EXCEPTION) {
            if (excep.deferred_fill) excep.deferred_fill(&excep);
            if (excep.scode != 0) h = excep.scode;
        }
        rc = code_of(h);
        // What the member told through the thread's error information is
        // not kept past its call.
        Ref<ErrorInfo> info;
        error_info_get(info.put());
    } else if (want) {
        // A member without a value gives its call's result code.
        if (res.vt == VT_EMPTY) res = variant_i4(h);
        rc = result_to_val(result, &res);
        // An object result's reference went to the M value.
        if ((res.vt & VT_DISPATCH) != VT_DISPATCH) variant_clear(&res);
    }
    excepinfo_clear(&excep);
    // By-reference arguments: the variables take what the member left.
    for (uint32_t i = 0; i < count; ++i)
        if (values[i].type == MV_REF) byref_writeback(&args[i], &values[i]);
    return rc;
}

}  // namespace

uint32_t ole_invoke(ObjCall* call, uint16_t flags, mval* result) {
    if (!call->object) return kEmptyObject;
    const uint32_t rc = invoke_member(call, flags, result);
    // Arguments given to a member that takes none are its value's: the
    // member is read without them and its object's default member called
    // with them, so that O.Items(2) reaches the second item through the
    // collection's default member.  Nothing is called twice: a member
    // refuses a wrong count before it runs.  Named arguments were named for
    // the member itself, so they are not passed on.
    if (rc != code_of(DISP_E_BADPARAMCOUNT) || call->argc == 0 || call->named != 0 || call->ids[0] == DISPID_VALUE)
        return rc;
    auto* d = static_cast<Dispatch*>(call->object);
    const DispId member = call->ids[0];
    DispParams none;
    Variant inner;
    ExcepInfo excep;
    HRESULT h = d->invoke(member, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &none,
                          &inner, &excep, nullptr);
    excepinfo_clear(&excep);
    if (failed(h) || inner.vt != VT_DISPATCH || !inner.disp) {
        variant_clear(&inner);
        // What the member told through the thread's error information.
        Ref<ErrorInfo> info;
        error_info_get(info.put());
        return rc;
    }
    call->object = inner.disp;
    call->ids[0] = DISPID_VALUE;
    const uint32_t by_default = invoke_member(call, flags, result);
    call->object = d;
    call->ids[0] = member;
    variant_clear(&inner);
    return by_default;
}

}  // namespace zvk
