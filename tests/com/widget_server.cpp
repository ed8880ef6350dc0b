// The test class as a local server program:
//   com_widget_server DIR [ROT-NAME]
// serves the class from the socket folder DIR (and one object under
// ROT-NAME in the running-object table) until every object it made has
// been released, or a minute has passed.
#include <cstdio>
#include <string>

#include "platform/com/activation.h"
#include "platform/com/remote.h"
#include "widget.h"

using namespace zvk::com;

namespace {

constexpr DispId kWhere = 22, kMove = 21;
// Shared by all Shifting objects: a Move on one changes Go for every other. Zero means that Go has
// no name.
DispId g_go = 20;

class Shifting final : public Object<Dispatch, SharedNames> {
  public:
    // Counted with the widgets, so a live Shifting object also keeps the server running.
    Shifting() { ++widget::g_objects; }
    ~Shifting() override { --widget::g_objects; }
    HRESULT get_type_info_count(uint32_t* out) override {
        *out = 0;
        return S_OK;
    }
    HRESULT get_type_info(uint32_t, uint32_t, TypeInfo** out) override {
        *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT get_ids_of_names(const Guid&, const char16_t* const* names, uint32_t count, uint32_t,
                             DispId* out) override {
        // Every slot starts as unknown, so names that aren't matched need no further handling.
        for (uint32_t i = 0; i < count; ++i) out[i] = DISPID_UNKNOWN;
        std::u16string_view n = names[0] ? names[0] : u"";
        if (names_equal(n, "Where")) out[0] = kWhere;
        if (names_equal(n, "Move")) out[0] = kMove;
        if (names_equal(n, "Go") && g_go != 0) out[0] = g_go;
        // Only the first name is looked up. A request that adds parameter names fails, although
        // out[0] may still hold the member's DISPID.
        return out[0] == DISPID_UNKNOWN || count > 1 ? DISP_E_UNKNOWNNAME : S_OK;
    }
    HRESULT invoke(DispId id, const Guid&, uint32_t, uint16_t, DispParams* params, Variant* result,
                   ExcepInfo*, uint32_t*) override {
        if (id == kMove) {
            ScopedVariant n;
            HRESULT h = disp_get_param(params, 0, VT_I4, &n, nullptr);
            // Takes effect at once. After Move(30), Go resolves to 30 and a call with the old 20
            // fails with DISP_E_MEMBERNOTFOUND. If the argument can't be converted, Go keeps its
            // DISPID.
            if (succeeded(h)) g_go = n.i4;
            return h;
        }
        // The test for zero is needed because, after Move(0), an id of 0 would otherwise match
        // g_go and run Go.
        if (id != kWhere && (id != g_go || g_go == 0)) return DISP_E_MEMBERNOTFOUND;
        if (result) *result = variant_bstr(id == kWhere ? u"shifting" : u"went");
        return S_OK;
    }
    const void* names_table(Guid* cls) override {
        *cls = widget::kShiftingIid;
        // Each object returns the same address, as they all share the one set of names.
        return &g_go;
    }
};

// Unlike the widget factory, this one isn't counted in g_objects, so it plays no part in the base
// count that main takes.
class ShiftingFactory final : public Object<ClassFactory> {
  public:
    HRESULT create_instance(Unknown*, const Guid& iid, void** out) override {
        return make<Shifting>()->query_interface(iid, out);
    }
    HRESULT lock_server(bool) override { return S_OK; }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: com_widget_server DIR [ROT-NAME]\n");
        return 2;
    }
    // Set before anything is registered, so no client can see the default "inproc".
    widget::g_where = "local";
    com_set_runtime_dir(argv[1]);
    Ref<ClassFactory> factory = widget::make_factory();
    uint32_t cookie = 0, rot = 0;
    if (failed(register_class_object(widget::kClsid, factory.get(), CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE,
                                     &cookie)))
        return 1;
    Ref<ClassFactory> shifting = make<ShiftingFactory>();
    uint32_t shifting_cookie = 0;
    if (failed(register_class_object(widget::kShiftingClsid, shifting.get(), CLSCTX_LOCAL_SERVER,
                                     REGCLS_MULTIPLEUSE, &shifting_cookie)))
        return 1;
    Ref<Dispatch> root;
    if (argc > 2) {
        factory->create_instance(nullptr, IID_IDispatch, root.put_void());
        if (failed(rot_register(utf8_to_utf16(argv[2]), root.get(), &rot))) return 1;
    }
    // Objects alive besides the factory (and the table's object) once a
    // client has made or bound one, then released everything.
    bool made = false;
    // Taken after the factory and the optional root exist: 1 without a ROT name, 2 with one.
    int base = widget::g_objects;
    // The lambda captures nothing and gets its state through ctx.
    auto check = [](void* ctx) {
        auto* st = static_cast<std::pair<bool*, int>*>(ctx);
        // Remembers that the count once rose above the base. Without this the server would stop at
        // the first check, before any client came. With base 1, a client's object makes it 2 and
        // sets the flag, and its release back to 1 ends the loop.
        if (widget::g_objects > st->second) *st->first = true;
        return *st->first && widget::g_objects <= st->second;
    };
    std::pair<bool*, int> st{&made, base};
    HRESULT h = com_serve_until(check, &st, 60000);
    // Stays 0 when no ROT name was given, so there is nothing to revoke.
    if (rot) rot_revoke(rot);
    revoke_class_object(cookie);
    revoke_class_object(shifting_cookie);
    return succeeded(h) ? 0 : 3;
}
