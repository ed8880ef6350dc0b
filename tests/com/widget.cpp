// The test class's members.
#include "widget.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace widget {

// Each constructor here adds one and each destructor takes one away, factories included, so zero
// means nothing made in this module is still alive.
std::atomic<int> g_objects{0};
std::atomic<int> g_locks{0};
const char* g_where = "inproc";

namespace {

constexpr ParamInfo kValue[] = {{"value", VT_I4}};
constexpr ParamInfo kAny[] = {{"value", VT_VARIANT}};
// The trailing true marks a parameter that may be left out. call() must test it with a.has()
// before reading it.
constexpr ParamInfo kAdd[] = {{"a", VT_I4}, {"b", VT_I4, true}};
constexpr ParamInfo kBump[] = {{"n", VT_BYREF | VT_I4}, {"s", VT_BYREF | VT_BSTR, true}};
constexpr ParamInfo kFail[] = {{"code", VT_I4}, {"form", VT_I4, true}};
constexpr ParamInfo kMatrix[] = {{"rows", VT_I4}, {"cols", VT_I4}};
constexpr ParamInfo kName[] = {{"name", VT_BSTR, true}};
constexpr ParamInfo kNameValue[] = {{"value", VT_BSTR}};
constexpr ParamInfo kMs[] = {{"ms", VT_I4}};
constexpr ParamInfo kType[] = {{"type", VT_I2}};
constexpr ParamInfo kWrite[] = {{"target", VT_BYREF | VT_VARIANT}, {"type", VT_I2}};

// Entries that share a DISPID are the get and put of one property, told apart by kind in call(). A
// new entry needs a case there too, or it ends in DISP_E_MEMBERNOTFOUND.
constexpr MemberInfo kMembers[] = {
    {"Value", DISPID_VALUE, MemberKind::get, VT_I4},
    {"Value", DISPID_VALUE, MemberKind::put, VT_EMPTY, kValue},
    {"Echo", 1, MemberKind::method, VT_VARIANT, kAny},
    {"Add", 2, MemberKind::method, VT_I4, kAdd},
    {"Bump", 3, MemberKind::method, VT_EMPTY, kBump},
    {"Fail", 4, MemberKind::method, VT_EMPTY, kFail},
    {"Matrix", 5, MemberKind::method, VT_ARRAY | VT_VARIANT, kMatrix},
    {"Sum", 6, MemberKind::method, VT_R8, kAny},
    {"Child", 7, MemberKind::get, VT_DISPATCH, kName},
    {"Name", 8, MemberKind::get, VT_BSTR},
    {"Name", 8, MemberKind::put, VT_EMPTY, kNameValue},
    {"Sleep", 9, MemberKind::method, VT_EMPTY, kMs},
    {"Make", 10, MemberKind::method, VT_VARIANT, kType},
    {"Where", 11, MemberKind::get, VT_BSTR},
    {"Pid", 12, MemberKind::get, VT_I4},
    {"Write", 13, MemberKind::method, VT_EMPTY, kWrite},
    {"Objects", 14, MemberKind::get, VT_I4},
    {"_NewEnum", DISPID_NEWENUM, MemberKind::get, VT_UNKNOWN},
};

// A value of each type, as Make and Write give them.
HRESULT make_value(int16_t type, Dispatch* self, Variant* out) {
    variant_init(out);
    out->vt = static_cast<VarType>(type);
    switch (type) {
    // These two carry no payload, so the tag set above is the whole value.
    case VT_EMPTY:
    case VT_NULL: break;
    case VT_I2: out->i2 = -2; break;
    case VT_I4: out->i4 = 100000; break;
    case VT_UI1: out->ui1 = 200; break;
    case VT_BOOL: out->boolean = VARIANT_TRUE; break;
    case VT_R4: out->r4 = 1.5f; break;
    case VT_R8: out->r8 = 2.25; break;
    // Currency is an integer scaled by 10,000, so this is 12.3456.
    case VT_CY: out->cy = 123456; break;
    // Dates count days from 30 December 1899 with the time as a fraction, so this is noon on 1
    // January 2000.
    case VT_DATE: out->date = 36526.5; break;
    case VT_BSTR: out->bstr = bstr_alloc(u"text \u00e9"); break;
    case VT_ERROR: out->scode = hr(0x80040005); break;
    case VT_DISPATCH:
        // The variant owns a reference of its own. Without add_ref, clearing it would release one
        // that belongs to somebody else.
        out->disp = self;
        self->add_ref();
        break;
    // The tag already holds the refused type, so it is reset before a caller can clear or read a
    // variant whose payload was never set.
    default: variant_init(out); return E_INVALIDARG;
    }
    return S_OK;
}

class Widget final : public TableObject<Widget, PersistFile> {
  public:
    static constexpr ClassInfo kClass{kIid, "Widget", kMembers};
    static_assert(class_info_valid(kClass));

    explicit Widget(std::u16string name = u"") : name_(std::move(name)) { ++g_objects; }
    ~Widget() override { --g_objects; }

    // The whole content of the file becomes the name, so an empty file gives an empty name. If the
    // file can't be opened, the old name stays.
    HRESULT load(const char16_t* path, uint32_t) override {
        std::ifstream f(utf16_to_utf8(path));
        if (!f) return STG_E_FILENOTFOUND;
        std::stringstream ss;
        ss << f.rdbuf();
        name_ = utf8_to_utf16(ss.str());
        return S_OK;
    }

    // Arguments are read straight from the union field that the member's table entry declares,
    // with no check of the tag here. Changing a type in kMembers therefore means changing the
    // field read in its case.
    HRESULT call(const MemberInfo& m, CallArgs& a, Variant* result, ExcepInfo* excep) override {
        switch (m.dispid) {
        case DISPID_VALUE:
            if (m.kind == MemberKind::put) {
                value_ = a[0].i4;
                return S_OK;
            }
            *result = variant_i4(value_);
            return S_OK;
        // Copies through a reference, so a by-reference argument comes back as a plain value.
        case 1: return variant_copy_ind(result, &a[0]);
        // A missing b counts as 1: Add(5) gives 6 and Add(5, 3) gives 8.
        case 2: *result = variant_i4(a[0].i4 + (a.has(1) ? a[1].i4 : 1)); return S_OK;
        case 3:
            ++*a[0].pi4;
            if (a.has(1)) {
                // The text is copied first because the view points into the string that the next
                // line frees.
                std::u16string s(bstr_view(*a[1].pbstr));
                bstr_free(*a[1].pbstr);
                *a[1].pbstr = bstr_alloc(s + u"!");
            }
            return S_OK;
        case 4: {
            // Form 1 reports through the error information object. Any other form, or none, fills
            // the caller's ExcepInfo instead.
            HRESULT code = a[0].i4;
            if (a.has(1) && a[1].i4 == 1)
                return error_info_raise(code, {kClsid, "ZvkTest", "failed with error information", "", 7});
            return excepinfo_fill(excep, code, "ZvkTest", "failed on purpose");
        }
        case 5: {
            // Checked before the casts to unsigned below, where a negative size would turn into a
            // huge one. The upper limit keeps the array to a million elements.
            if (a[0].i4 < 1 || a[1].i4 < 1 || a[0].i4 > 1000 || a[1].i4 > 1000) return E_INVALIDARG;
            // Both dimensions have lower bound 1, which is why the loops count from 1.
            SafeArrayBound b[2] = {{uint32_t(a[0].i4), 1}, {uint32_t(a[1].i4), 1}};
            SafeArray* sa = safearray_create(VT_VARIANT, 2, b);
            if (!sa) return E_OUTOFMEMORY;
            for (int32_t i = 1; i <= a[0].i4; ++i)
                for (int32_t j = 1; j <= a[1].i4; ++j) {
                    int32_t idx[2] = {i, j};
                    // The element encodes its place: row 2, column 3 holds 23.
                    Variant v = variant_i4(i * 10 + j);
                    safearray_put_element(sa, idx, &v);
                }
            result->vt = VT_ARRAY | VT_VARIANT;
            result->array = sa;
            return S_OK;
        }
        case 6: return sum(a[0], result);
        case 7: {
            // Without an argument the name is derived from the parent's: "x" gives "x.child".
            std::u16string n = a.has(0) ? std::u16string(bstr_view(a[0].bstr)) : name_ + u".child";
            auto child = make<Widget>(n);
            result->vt = VT_DISPATCH;
            // detach hands the reference to the result, so the end of this scope doesn't release
            // the child.
            result->disp = child.detach();
            return S_OK;
        }
        case 8:
            if (m.kind == MemberKind::put) {
                name_ = bstr_view(a[0].bstr);
                return S_OK;
            }
            *result = variant_bstr(name_);
            return S_OK;
        case 9: std::this_thread::sleep_for(std::chrono::milliseconds(a[0].i4)); return S_OK;
        // Passing this lets Make(VT_DISPATCH) return the widget itself with an added reference.
        case 10: return make_value(a[0].i2, this, result);
        case 11: *result = variant_bstr(utf8_to_utf16(g_where)); return S_OK;
        case 12: *result = variant_i4(static_cast<int32_t>(::getpid())); return S_OK;
        case 13: {
            ScopedVariant v;
            // The value is built in a local first, so an unsupported type leaves the caller's
            // variant untouched.
            HRESULT h = make_value(a[1].i2, this, &v);
            if (failed(h)) return h;
            // Releases what the target held before it is overwritten.
            variant_clear(a[0].pvar);
            *a[0].pvar = v;
            // The assignment moved the bits, and the target now owns any string or object in them.
            // Emptying v stops its destructor from freeing that a second time.
            variant_init(&v);
            return S_OK;
        }
        // The count includes this widget and any factory still held.
        case 14: *result = variant_i4(g_objects); return S_OK;
        case DISPID_NEWENUM: {
            Variant items[3] = {variant_i4(1), variant_i4(2), variant_bstr(u"three")};
            Ref<EnumVariant> e = make_variant_enum(items, 3);
            // Only the third item owns memory. It is cleared before the null test so that both
            // paths free it.
            variant_clear(&items[2]);
            if (!e) return E_OUTOFMEMORY;
            result->vt = VT_UNKNOWN;
            result->unk = e.detach();
            return S_OK;
        }
        }
        return DISP_E_MEMBERNOTFOUND;
    }

  private:
    // Adds up the elements of an array of any shape as doubles. The 2 by 2 result of Matrix gives
    // 11 + 12 + 21 + 22 = 66, and an array without elements gives 0.
    static HRESULT sum(const Variant& arg, Variant* result) {
        ScopedVariant v;
        // Follows a reference and takes a private copy, which ScopedVariant frees on every return
        // below.
        HRESULT h = variant_copy_ind(&v, &arg);
        if (failed(h)) return h;
        if (!(v.vt & VT_ARRAY)) return DISP_E_TYPEMISMATCH;
        SafeArray* sa = v.array;
        double total = 0;
        auto* p = static_cast<char*>(sa->data);
        // Walks the storage as one flat run, so the number of dimensions and their bounds don't
        // matter.
        for (uint64_t i = 0; i < sa->element_count; ++i) {
            Variant e;
            // The element's bits are borrowed, not copied deeply. The array still owns them, so e
            // must not be cleared.
            if (sa->vt == VT_VARIANT)
                e = *reinterpret_cast<Variant*>(p + i * sa->element_size);
            else if (sa->vt != VT_BSTR && sa->vt != VT_DISPATCH && sa->vt != VT_UNKNOWN) {
                e.vt = sa->vt;
                // Puts a plain element into the variant's payload under the array's own type,
                // ready for the conversion below.
                std::memcpy(&e.raw, p + i * sa->element_size, sa->element_size);
            } else {
                return DISP_E_TYPEMISMATCH;
            }
            ScopedVariant d;
            // One element that can't become a double fails the whole sum, and result is not
            // written.
            h = variant_change_type(&d, &e, 0, VT_R8);
            if (failed(h)) return h;
            total += d.r8;
        }
        *result = variant_r8(total);
        return S_OK;
    }

    std::u16string name_;
    int32_t value_ = 0;
};

constexpr ParamInfo kFlag[] = {{"value", VT_BOOL}};

constexpr MemberInfo kSparseMembers[] = {
    {"Kind", 1, MemberKind::method, VT_BSTR, kAny},
    {"Give", 2, MemberKind::method, VT_EMPTY, kAny},
    {"SparseAware", 118, MemberKind::get, VT_BOOL},
    {"SparseAware", 118, MemberKind::put, VT_EMPTY, kFlag},
};

// A sparse-array string of a tree with no top value and the one node
// (1,"k") = "ok", as the client libraries write it: its lengths are
// big-endian bytes inside the code units.
std::u16string sample_sparse() {
    // Holds only for n below 256, as higher bits would be shifted out. On a little-endian machine
    // 5 becomes 0x0500, stored as bytes 0, 5.
    auto small = [](size_t n) { return char16_t(n << 8); };   // bytes 0, n of a unit
    std::u16string s = {0xF0F0, u'S', u'P', u'A', u'R', u'S', u'E', 0xFFFF, 0xFFFF};
    const std::u16string subs = u"1,\"k\"";
    // The subscript text 1,"k" is five units long, so the length unit is 0x0500. The finished
    // string has 9 + 3 + 5 + 7 = 24 units.
    s += {0, small(subs.size()), 0};
    s += subs;
    s += {0, small(2), u'o', u'k', 0, 0, 0};
    return s;
}

class SparseWidget final : public TableObject<SparseWidget> {
  public:
    static constexpr ClassInfo kClass{kSparseIid, "SparseWidget", kSparseMembers};
    static_assert(class_info_valid(kClass));

    SparseWidget() { ++g_objects; }
    ~SparseWidget() override { --g_objects; }

    HRESULT call(const MemberInfo& m, CallArgs& a, Variant* result, ExcepInfo*) override {
        switch (m.dispid) {
        case 1: {
            // What the argument arrived as.
            const Variant& v = a[0];
            std::u16string kind;
            // Dropping the reference flag lets direct and by-reference strings share one branch.
            VarType base = VarType(v.vt & ~VT_BYREF);
            if (v.vt & VT_ARRAY) {
                kind = u"array";
            } else if (base == VT_BSTR) {
                std::u16string_view t = bstr_view((v.vt & VT_BYREF) ? *v.pbstr : v.bstr);
                // Needs both the marker unit and more than 10 units. The sample tree gives "sparse
                // 24", while "abc" gives "text 3".
                kind = t.size() > 10 && t[0] == 0xF0F0 ? u"sparse " : u"text ";
                kind += utf8_to_utf16(std::to_string(t.size()));
            } else {
                kind = u"other";
            }
            *result = variant_bstr(kind);
            return S_OK;
        }
        case 2: {
            // Replaces a by-reference string with the sample tree.
            Variant& v = a[0];
            // The tag must match exactly, since the code below frees and replaces the string
            // through the caller's pointer.
            if (v.vt != (VT_BYREF | VT_BSTR)) return DISP_E_TYPEMISMATCH;
            bstr_free(*v.pbstr);
            std::u16string t = sample_sparse();
            *v.pbstr = bstr_alloc(t);
            return S_OK;
        }
        case 118:
            if (m.kind == MemberKind::put) {
                // VARIANT_TRUE is -1, so any nonzero value counts as true.
                aware_ = a[0].boolean != 0;
                return S_OK;
            }
            *result = variant_bool(aware_);
            return S_OK;
        }
        return DISP_E_MEMBERNOTFOUND;
    }

  private:
    // Starts true. No other method of this class acts on it; it is there for callers to read and
    // set.
    bool aware_ = true;
};

class Factory final : public Object<ClassFactory> {
  public:
    explicit Factory(bool sparse = false) : sparse_(sparse) { ++g_objects; }
    ~Factory() override { --g_objects; }
    HRESULT create_instance(Unknown* outer, const Guid& iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // Neither class can be built as the inner part of another object.
        if (outer) return CLASS_E_NOAGGREGATION;
        // The temporary reference ends with this statement. After success the caller's reference
        // is the only one left, and after a failed query the new object is destroyed.
        if (sparse_) return make<SparseWidget>()->query_interface(iid, out);
        auto w = make<Widget>();
        return w->query_interface(iid, out);
    }
    HRESULT lock_server(bool lock) override {
        g_locks += lock ? 1 : -1;
        return S_OK;
    }

  private:
    bool sparse_;
};

}  // namespace

Ref<ClassFactory> make_factory() { return make<Factory>(); }
Ref<ClassFactory> make_sparse_factory() { return make<Factory>(true); }

}  // namespace widget
