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

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: com_widget_server DIR [ROT-NAME]\n");
        return 2;
    }
    widget::g_where = "local";
    com_set_runtime_dir(argv[1]);
    Ref<ClassFactory> factory = widget::make_factory();
    uint32_t cookie = 0, rot = 0;
    if (failed(register_class_object(widget::kClsid, factory.get(), CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE,
                                     &cookie)))
        return 1;
    Ref<Dispatch> root;
    if (argc > 2) {
        factory->create_instance(nullptr, IID_IDispatch, root.put_void());
        if (failed(rot_register(utf8_to_utf16(argv[2]), root.get(), &rot))) return 1;
    }
    // Objects alive besides the factory (and the table's object) once a
    // client has made or bound one, then released everything.
    bool made = false;
    int base = widget::g_objects;
    auto check = [](void* ctx) {
        auto* st = static_cast<std::pair<bool*, int>*>(ctx);
        if (widget::g_objects > st->second) *st->first = true;
        return *st->first && widget::g_objects <= st->second;
    };
    std::pair<bool*, int> st{&made, base};
    HRESULT h = com_serve_until(check, &st, 60000);
    if (rot) rot_revoke(rot);
    revoke_class_object(cookie);
    return succeeded(h) ? 0 : 3;
}
