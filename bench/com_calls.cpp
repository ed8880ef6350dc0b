// Calls to an object in another process against a plain echo on the same
// kind of socket.  The program forks: the child first echoes 64-byte
// messages on a Unix-domain stream socket, then serves two objects of one
// class from the running-object table.  The parent times N echoes, then N
// calls of each kind, and prints the time a call takes, in echoes, and the
// round trips each call made:
//   by id         Invoke with a DISPID known beforehand
//   by name       a name look-up, then Invoke (what M's member calls do)
//   2nd object    the same on another object of the same class
//   com_calls [N]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <signal.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/com/dispatch_table.h"
#include "platform/com/remote.h"

using namespace zvk::com;

namespace {

constexpr ParamInfo kAny[] = {{"value", VT_VARIANT}};
constexpr MemberInfo kMembers[] = {
    {"Echo", 1, MemberKind::method, VT_VARIANT, kAny},
    {"Count", 2, MemberKind::get, VT_I4},
};

int g_alive = 0;

class Target final : public TableObject<Target> {
  public:
    static constexpr ClassInfo kClass{guid("{5B0E61A2-3C7D-4F18-A9E4-0D2C6B7F8E31}"), "BenchTarget",
                                      kMembers};
    static_assert(class_info_valid(kClass));
    Target() { ++g_alive; }
    ~Target() override { --g_alive; }
    HRESULT call(const MemberInfo& m, CallArgs& a, Variant* result, ExcepInfo*) override {
        if (m.dispid == 1) return variant_copy_ind(result, &a[0]);
        *result = variant_i4(++count_);
        return S_OK;
    }

  private:
    int32_t count_ = 0;
};

constexpr size_t kMessage = 64;

bool full_read(int fd, char* p, size_t n) {
    while (n > 0) {
        ssize_t got = ::read(fd, p, n);
        if (got <= 0) return false;
        p += got;
        n -= size_t(got);
    }
    return true;
}

int serve(int sock) {
    char buf[kMessage];
    for (;;) {
        if (!full_read(sock, buf, sizeof buf)) return 1;  // the parent has gone
        if (buf[0] == 'q') break;
        if (::write(sock, buf, sizeof buf) != ssize_t(sizeof buf)) return 1;
    }
    Ref<Target> a = make<Target>(), b = make<Target>();
    uint32_t ca = 0, cb = 0;
    if (failed(rot_register(u"bench-a", a.get(), &ca, true)) ||
        failed(rot_register(u"bench-b", b.get(), &cb, true)))
        return 1;
    a.reset();
    b.reset();
    if (::write(sock, "r", 1) != 1) return 1;
    // the weak entries let go of the objects when the client has
    com_serve_until([](void*) { return g_alive == 0; }, nullptr, 600000);
    return 0;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void report(const char* what, long n, double s, double echo, uint64_t trips) {
    std::printf("%-12s %8ld calls %8.2f us each %6.2f echoes %6.2f round trips each\n", what, n, s * 1e6 / n,
                s / echo, double(trips) / n);
}

// n calls of Echo on d, each looking the name up first unless id is given.
bool calls(Dispatch* d, long n, const DispId* id) {
    for (long i = 0; i < n; ++i) {
        DispId member = id ? *id : DISPID_UNKNOWN;
        const char16_t* name = u"Echo";
        if (!id && failed(d->get_ids_of_names(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &member)))
            return false;
        Variant arg = variant_i4(int32_t(i));
        DispParams p{&arg, nullptr, 1, 0};
        ScopedVariant r;
        if (failed(d->invoke(member, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &p, &r, nullptr,
                             nullptr)) ||
            r.i4 != int32_t(i))
            return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const long n = argc > 1 ? std::atol(argv[1]) : 20000;
    if (n <= 0) {
        std::fputs("usage: com_calls [N]\n", stderr);
        return 2;
    }
    char tmpl[] = "/tmp/zvk-com-calls-XXXXXX";
    if (!::mkdtemp(tmpl)) return 1;
    const std::string dir = std::string(tmpl) + "/run";
    com_set_runtime_dir(dir);
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return 1;
    const pid_t child = ::fork();
    if (child < 0) return 1;
    if (child == 0) {
        ::close(sv[0]);
        ::_exit(serve(sv[1]));
    }
    ::close(sv[1]);
    int status = 1;
    {
        char buf[kMessage] = {'e'};
        auto start = std::chrono::steady_clock::now();
        for (long i = 0; i < n; ++i)
            if (::write(sv[0], buf, sizeof buf) != ssize_t(sizeof buf) || !full_read(sv[0], buf, sizeof buf))
                return 1;
        const double echo = seconds_since(start);
        std::printf("%-12s %8ld       %8.2f us each\n", "echo", n, echo * 1e6 / n);
        buf[0] = 'q';
        char ready = 0;
        if (::write(sv[0], buf, sizeof buf) != ssize_t(sizeof buf) || ::read(sv[0], &ready, 1) != 1) return 1;

        Ref<Unknown> ua, ub;
        Ref<Dispatch> a, b;
        if (succeeded(rot_get_object(u"bench-a", ua.put())) &&
            succeeded(rot_get_object(u"bench-b", ub.put()))) {
            a = query<Dispatch>(ua.get());
            b = query<Dispatch>(ub.get());
        }
        if (a && b) {
            const DispId echo_id = 1;
            struct Kind {
                const char* what;
                Dispatch* d;
                const DispId* id;
            } kinds[] = {{"by id", a.get(), &echo_id},
                         {"by name", a.get(), nullptr},
                         {"2nd object", b.get(), nullptr}};
            status = 0;
            for (const Kind& k : kinds) {
                const uint64_t trips = com_round_trips();
                start = std::chrono::steady_clock::now();
                if (!calls(k.d, n, k.id)) {
                    std::fprintf(stderr, "com_calls: %s failed\n", k.what);
                    status = 1;
                    break;
                }
                report(k.what, n, seconds_since(start), echo, com_round_trips() - trips);
            }
        } else {
            std::fputs("com_calls: the objects were not found\n", stderr);
        }
    }
    // letting go of both objects ends the child; after a failure it may
    // still wait for them
    if (status != 0) ::kill(child, SIGTERM);
    int st = 0;
    ::waitpid(child, &st, 0);
    std::error_code ignored;
    std::filesystem::remove_all(tmpl, ignored);
    return status;
}
