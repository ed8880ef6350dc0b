// A program that stands in for the main program started as an automation
// server:  fake_main /Automation SOCKET-DIR
// registers the fake command object in the running-object table under the
// program's base name and serves until XECUTE "HALT" or half a minute.
#include <cstdio>
#include <cstring>
#include <string>

#include "fake_main_object.h"
#include "platform/com/remote.h"

using namespace zvk::com;

int main(int argc, char** argv) {
    if (argc < 3 || std::strcmp(argv[1], "/Automation") != 0) {
        std::fprintf(stderr, "usage: fake_main /Automation DIR\n");
        return 2;
    }
    com_set_runtime_dir(argv[2]);
    std::string base = argv[0];
    base = base.substr(base.rfind('/') + 1);
    base = base.substr(0, base.rfind('.'));
    Ref<fakemain::FakeMain> obj = make<fakemain::FakeMain>();
    uint32_t cookie = 0;
    if (failed(rot_register(utf8_to_utf16(base), obj.get(), &cookie))) return 1;
    auto done = [](void*) { return fakemain::g_settings.halted; };
    com_serve_until(done, nullptr, 30000);
    rot_revoke(cookie);
    return 0;
}
