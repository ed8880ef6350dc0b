// Round trips per second through the command object: finds the object
// registered under NAME and times N calls of each kind, each waiting for
// its reply: the status (no M code), an empty XECUTE, an XECUTE that
// writes, a global read, and a DO of an extrinsic with two arguments.
// Letting go of the object at the end ends the serving program.
//   command_roundtrip NAME N
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "automation/ole_server.h"
#include "platform/com/remote.h"

using namespace zvk::com;

namespace {

struct Kind {
    const char* what;
    zvk::com::DispId id;
    std::vector<std::u16string> args;  // first to last
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: command_roundtrip NAME N\n", stderr);
        return 1;
    }
    Ref<Unknown> obj;
    HRESULT h = rot_get_object(utf8_to_utf16(argv[1]), obj.put());
    Ref<Dispatch> d = query<Dispatch>(obj.get());
    if (failed(h) || !d) {
        std::fprintf(stderr, "command_roundtrip: no object under %s (%08X)\n", argv[1], unsigned(h));
        return 2;
    }
    const long n = std::atol(argv[2]);
    const Kind kinds[] = {
        {"status", zvk::kCmdStatus, {}},
        {"XECUTE \"\"", zvk::kCmdXecute, {u""}},
        {"XECUTE \"W 1\"", zvk::kCmdXecute, {u"W 1"}},
        {"XECUTE \"W ^B(1)\"", zvk::kCmdXecute, {u"W ^B(1)"}},
        {"DO \"ADD^ZZBENCH\",2,3", zvk::kCmdDo, {u"ADD^ZZBENCH", u"2", u"3"}},
    };
    for (const Kind& k : kinds) {
        ScopedVariant result;
        auto start = std::chrono::steady_clock::now();
        for (long i = 0; i < n; ++i) {
            std::vector<Variant> args;
            for (auto it = k.args.rbegin(); it != k.args.rend(); ++it) args.push_back(variant_bstr(*it));
            DispParams p{args.data(), nullptr, uint32_t(args.size()), 0};
            ExcepInfo ex;
            h = d->invoke(k.id, IID_NULL, 0, k.id == zvk::kCmdStatus ? DISPATCH_PROPERTYGET : DISPATCH_METHOD, &p,
                          &result, &ex, nullptr);
            excepinfo_clear(&ex);
            for (Variant& v : args) variant_clear(&v);
            if (failed(h)) {
                std::fprintf(stderr, "command_roundtrip: %s, call %ld: %08X\n", k.what, i, unsigned(h));
                return 2;
            }
        }
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ScopedVariant text;
        std::string last = succeeded(variant_change_type(&text, &result, 0, VT_BSTR))
                               ? utf16_to_utf8(bstr_view(text.bstr)).substr(0, 20)
                               : "";
        std::printf("bench: %-26s %8ld round trips %8.0f per second (last reply %s)\n", k.what, n, n / s,
                    last.c_str());
    }
    return 0;
}
