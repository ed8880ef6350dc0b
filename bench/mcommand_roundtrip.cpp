// Round trips per second through the M.Command object against the client
// server (a zvkgui job running START^%zvkcs) on loopback: a global get, a
// global set and a one-line Xecute, each N times, every call waiting for
// its reply.  bench/client_server starts the server and runs it:
//   mcommand_roundtrip MODULE PORT USER PASSWORD [N]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/com/activation.h"
#include "platform/com/class_registry.h"

using namespace zvk::com;

namespace {

// The name is looked up afresh on every call, so the timed loops pay for get_ids_of_names as well
// as for the call itself. The argument comes in by value and is cleared here once the call has
// returned, so a caller can build a string in place and forget it.
HRESULT invoke(Dispatch* d, const char16_t* name, uint16_t flags, Variant arg, bool has_arg,
               Variant* result) {
    DispId id;
    if (HRESULT h = d->get_ids_of_names(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id); failed(h)) return h;
    // A property put must name its one argument DISPID_PROPERTYPUT, by Automation's rule; a method
    // call passes no named arguments. Without has_arg the count is 0, and arg is only a
    // placeholder, as for Logout.
    DispId named = DISPID_PROPERTYPUT;
    bool is_put = flags == DISPATCH_PROPERTYPUT;
    DispParams p{&arg, is_put ? &named : nullptr, has_arg ? 1u : 0u, is_put ? 1u : 0u};
    HRESULT h = d->invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &p, result, nullptr, nullptr);
    variant_clear(&arg);
    return h;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5 || argc > 6) {
        std::fprintf(stderr, "usage: command_roundtrip MODULE PORT USER PASSWORD [N]\n");
        return 2;
    }
    const int n = argc > 5 ? std::atoi(argv[5]) : 5000;
    Guid clsid;
    Ref<Dispatch> d;
    if (failed(register_server_library(argv[1], false)) || failed(clsid_from_progid(u"M.Command", &clsid)) ||
        failed(create_instance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, d.put_void()))) {
        std::fprintf(stderr, "cannot create M.Command\n");
        return 1;
    }
    ScopedVariant r;
    invoke(d.get(), u"Server", DISPATCH_PROPERTYPUT, variant_bstr(u"127.0.0.1"), true, nullptr);
    // The port travels as a signed 16-bit value, so one above 32767 goes over negative with the
    // same bits: 40000 is passed as -25536.
    invoke(d.get(), u"Port", DISPATCH_PROPERTYPUT, variant_i2(int16_t(std::atoi(argv[2]))), true, nullptr);
    invoke(d.get(), u"Username", DISPATCH_PROPERTYPUT, variant_bstr(utf8_to_utf16(argv[3])), true, nullptr);
    if (HRESULT h =
            invoke(d.get(), u"Login", DISPATCH_METHOD, variant_bstr(utf8_to_utf16(argv[4])), true, &r);
        failed(h)) {
        std::fprintf(stderr, "login failed: %08X\n", uint32_t(h));
        return 1;
    }
    struct Kind {
        const char* name;
        const char16_t* line;
    } kinds[] = {{"global get", u"W ^BENCH(1)"},
                 {"global set", u"S ^BENCH(1)=\"a value of some length\""},
                 {"xecute S X=1", u"S X=1"}};
    // The get is timed before the set, so the node has to exist already; reading an undefined
    // global would be an M error.
    invoke(d.get(), u"Xecute", DISPATCH_METHOD, variant_bstr(u"S ^BENCH(1)=1"), true, &r);
    for (const Kind& k : kinds) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i) {
            // The string is built and freed inside the loop, so its cost is part of each figure.
            if (HRESULT h = invoke(d.get(), u"Xecute", DISPATCH_METHOD, variant_bstr(k.line), true, &r);
                failed(h)) {
                std::fprintf(stderr, "%s failed: %08X\n", k.name, uint32_t(h));
                return 1;
            }
        }
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // 5000 calls in 0.250 s print as 20000 a second and 50.0 us each.
        std::printf("M.Command %-14s %6d in %6.3f s: %8.0f a second, %7.1f us each\n", k.name, n, s, n / s,
                    s * 1e6 / n);
    }
    invoke(d.get(), u"Logout", DISPATCH_METHOD, Variant{}, false, &r);
    return 0;
}
