// The application object and the picture objects LoadPicture gives.
#include "mwapi/model/app_object.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>

#include "automation/sysobj.h"
#include "mwapi/values/images.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/com/dispatch_table.h"
#include "platform/com/variant.h"

namespace zvk::mw {

using namespace zvk::com;

namespace {

std::atomic<int> app_objects{0};
std::atomic<int> pictures{0};

// ---- pictures ----------------------------------------------------------------------------

// A loaded bitmap as a picture: its type (1, a bitmap) and its size in
// HIMETRIC units, under the standard picture members' DISPIDs.
constexpr Guid kPictureIid = guid("{7BF80981-BF32-101A-8BBB-00AA00300CAB}");
constexpr MemberInfo kPictureMembers[] = {
    {"Type", 3, MemberKind::get, VT_I2},
    {"Width", 4, MemberKind::get, VT_I4},
    {"Height", 5, MemberKind::get, VT_I4},
};

std::int32_t pixels_to_himetric(std::int32_t pixels) {
    return std::int32_t(std::lround(double(pixels) * 2540.0 / kScreenPixelsPerInch));
}

class Picture final : public TableObject<Picture> {
  public:
    static constexpr ClassInfo kClass{kPictureIid, "Picture", kPictureMembers};
    static_assert(class_info_valid(kClass));

    Picture(std::int32_t width, std::int32_t height) : width_(width), height_(height) { ++pictures; }
    ~Picture() override { --pictures; }

    HRESULT call(const MemberInfo& m, CallArgs&, Variant* result, ExcepInfo*) override {
        switch (m.dispid) {
        case 3: *result = variant_i2(1); return S_OK;
        case 4: *result = variant_i4(pixels_to_himetric(width_)); return S_OK;
        default: *result = variant_i4(pixels_to_himetric(height_)); return S_OK;
        }
    }

  private:
    std::int32_t width_, height_;
};

// The pixel size of a bitmap file: its header must be a bitmap's ("BM",
// then an information header of a known size); null otherwise.
bool bitmap_size(const std::string& path, std::int32_t* width, std::int32_t* height) {
    std::ifstream f(path, std::ios::binary);
    unsigned char h[26] = {};
    if (!f.read(reinterpret_cast<char*>(h), sizeof h)) return false;
    if (h[0] != 'B' || h[1] != 'M') return false;
    auto u16 = [&](int at) { return std::uint32_t(h[at]) | std::uint32_t(h[at + 1]) << 8; };
    auto u32 = [&](int at) { return u16(at) | u16(at + 2) << 16; };
    const std::uint32_t info = u32(14);
    if (info == 12) {  // the oldest header: 16-bit sizes
        *width = std::int32_t(u16(18));
        *height = std::int32_t(u16(20));
    } else if (info >= 40 && info <= 124) {
        *width = std::int32_t(u32(18));
        const std::int32_t hh = std::int32_t(u32(22));
        *height = hh < 0 ? -hh : hh;  // a negative height is a top-down bitmap
    } else {
        return false;
    }
    return *width > 0 && *height > 0 && *width <= 0x7FFF && *height <= 0x7FFF;
}

// ---- the application object ----------------------------------------------------------------

constexpr ParamInfo kLoadPictureParams[] = {{"text", VT_BSTR}};
constexpr ParamInfo kHiMetricParams[] = {{"value", VT_I4}, {"horizontal", VT_BOOL}};
constexpr MemberInfo kAppMembers[] = {
    {"LoadPicture", 1, MemberKind::method, VT_DISPATCH, kLoadPictureParams},
    {"HiMetricToPixels", 2, MemberKind::method, VT_I2, kHiMetricParams},
};

std::string module_dir() {
    std::string path = module_path_of(reinterpret_cast<const void*>(&MwAppObjectRegister));
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

class AppObject final : public TableObject<AppObject> {
  public:
    static constexpr ClassInfo kClass{kAppObjectIid, "CAppObject", kAppMembers};
    static_assert(class_info_valid(kClass));

    AppObject() { ++app_objects; }
    ~AppObject() override { --app_objects; }

    HRESULT call(const MemberInfo& m, CallArgs& a, Variant* result, ExcepInfo*) override {
        if (m.dispid == 2) {
            *result = variant_i2(HiMetricToPixels(a[0].i4, a[1].boolean != 0));
            return S_OK;
        }
        // A text that names no bitmap, or a bitmap that cannot be read,
        // gives the null object.  The picture the caller gets holds its
        // own reference, so it lives as long as the caller keeps it.
        *result = variant_dispatch(nullptr);
        ImageSource source;
        const std::string text = utf16_to_utf8(bstr_view(a[0].bstr));
        if (parse_image_source(text, 'B', module_dir(), source) != status::ok) return S_OK;
        if ((source.kind & ImageSource::kFile) == 0 || source.image_kind() != ImageSource::kBitmap)
            return S_OK;
        std::int32_t w = 0, h = 0;
        if (!bitmap_size(source.name, &w, &h)) return S_OK;
        Ref<Picture> picture = make<Picture>(w, h);
        *result = variant_dispatch(picture.get());
        return S_OK;
    }
};

class AppObjectFactory final : public Object<ClassFactory> {
  public:
    HRESULT create_instance(Unknown* outer, const Guid& iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        Ref<AppObject> object = make<AppObject>();
        return object->query_interface(iid, out);
    }
    HRESULT lock_server(bool) override { return S_OK; }
};

bool registered = false;
std::uint32_t cookie = 0;
// The class object the registry holds, kept reachable for a program that
// ends without the job's halt.
AppObjectFactory* factory_kept = nullptr;

}  // namespace

std::int16_t HiMetricToPixels(std::int32_t value, bool horizontal) {
    // MM_HIMETRIC: 2540 units an inch, y growing upward; device points are
    // rounded to the nearest pixel.
    const double scale = double(kScreenPixelsPerInch) / 2540.0;
    const std::int64_t x0 = 0, y0 = 0;
    const std::int64_t x1 = std::llround(double(value) * scale);
    const std::int64_t y1 = -std::llround(double(value) * scale);
    const std::int64_t d = horizontal ? x1 - x0 : y0 - y1;
    return std::int16_t(std::uint16_t(std::uint64_t(d) & 0xFFFF));
}

HRESULT MwAppObjectRegister() {
    HRESULT first = S_OK;
    Guid known{};
    const std::string progid = kAppObjectProgId;
    if (failed(clsid_from_progid(std::u16string(progid.begin(), progid.end()), &known)) ||
        !(known == kAppObjectClsid)) {
        ClassRegistration r;
        r.clsid = kAppObjectClsid;
        r.progid = kAppObjectProgId;
        r.description = "ZVKGUI application object";
        first = class_register(r);
    }
    if (registered) return first;
    Ref<AppObjectFactory> f = make<AppObjectFactory>();
    HRESULT h = register_class_object(kAppObjectClsid, f->unknown(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                      &cookie);
    if (!failed(h)) {
        registered = true;
        factory_kept = f.get();
    }
    return failed(first) ? first : h;
}

void MwAppObjectRevoke() {
    if (!registered) return;
    (void)revoke_class_object(cookie);
    registered = false;
    factory_kept = nullptr;
}

void MwAppObjectInstall() { zvk::sysobj_add_classes(MwAppObjectRegister, MwAppObjectRevoke); }

int MwAppObjectsAlive() { return app_objects.load(); }
int MwPicturesAlive() { return pictures.load(); }

}  // namespace zvk::mw
