// The command object without M code: DO's entry references, the calls it
// refuses before any M code runs, its class object and registry entry,
// and its lifetime as clients in other processes (command_client) take it,
// let go, die or are strangers; the weak table entry it rests on.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "automation/ole_server.h"
#include "platform/com/activation.h"
#include "platform/com/class_registry.h"
#include "platform/com/remote.h"
#include "platform/settings.h"

using namespace zvk;
using namespace zvk::com;

namespace {

namespace fs = std::filesystem;

TEST(CmdEntry, ParsesLabelRoutineAndParentheses) {
    struct Case {
        const char* text;
        bool ok;
        const char* label;
        const char* routine;
        bool parens;
    };
    const Case cases[] = {
        {"^ROU", true, "", "ROU", false},
        {"LAB^ROU", true, "LAB", "ROU", false},
        {"LAB^ROU()", true, "LAB", "ROU", true},
        {"ROU", true, "", "ROU", false},
        {"ROU()", true, "", "ROU", true},
        {"%zvkole", true, "", "%zvkole", false},
        {"ADDITIONAL^ZZCMD", true, "ADDITION", "ZZCMD", false},
        {"L^ROUTINENAMELONG()", true, "L", "ROUTINEN", true},
        {"LAB()^ROU", true, "LAB()", "ROU", false},  // "()" counts only at the end
        {"", false, "", "", false},
        {"LAB^", false, "", "", false},
        {"^", false, "", "", false},
        {"^()", false, "", "", false},
        {"()", false, "", "", false},
    };
    for (const Case& c : cases) {
        CmdEntry e;
        EXPECT_EQ(cmd_entry_parse(c.text, &e), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(e.label, c.label) << c.text;
        EXPECT_EQ(e.routine, c.routine) << c.text;
        EXPECT_EQ(e.parens, c.parens) << c.text;
    }
    EXPECT_EQ(cmd_error_scode(6, 5), hr(0x80040A05));
    EXPECT_EQ(cmd_error_scode(0, 0), hr(0x80040400));
}

// A runtime folder and settings of the test's own; the object registered
// with a status the client can tell apart.
class CommandObject : public ::testing::Test {
  protected:
    void SetUp() override {
        base = fs::temp_directory_path() / ("zvk_cmdobj_" + std::to_string(::getpid()));
        fs::remove_all(base);
        fs::create_directories(base);
        dir = (base / "zvk-com").string();  // what the clients find under XDG_RUNTIME_DIR
        com_set_runtime_dir(dir);
        settings_set_root((base / "settings").string());
    }
    void TearDown() override {
        (void)ole_srv_revoke();
        com_set_runtime_dir("");
        settings_set_root("");
        fs::remove_all(base);
    }

    std::string name() { return utf16_to_utf8(ole_srv_moniker()); }

    // Starts command_client with the mode and the object's name; its
    // standard output comes through a pipe.
    pid_t start_client(const char* mode, int* out_fd) {
        int p[2];
        if (::pipe(p) != 0) return -1;
        std::string n = name();
        pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(p[1], 1);
            ::close(p[0]);
            ::close(p[1]);
            ::setenv("XDG_RUNTIME_DIR", base.c_str(), 1);
            ::execl(COMMAND_CLIENT, COMMAND_CLIENT, mode, n.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(p[1]);
        *out_fd = p[0];
        return pid;
    }

    // Serves calls until a line arrives on fd (or the limit): the line.
    std::string serve_until_line(int fd, int limit_ms) {
        std::string got;
        for (int waited = 0; waited < limit_ms; waited += 20) {
            com_serve_pending();
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0) {
                char c;
                while (::read(fd, &c, 1) == 1) {
                    if (c == '\n') return got;
                    got += c;
                }
                return got;
            }
        }
        return got;
    }

    static bool served(void*) { return ole_srv_served(); }

    fs::path base;
    std::string dir;
};

TEST_F(CommandObject, RefusesBadCallsBeforeAnyMCode) {
    ASSERT_EQ(ole_srv_register(-1), S_OK);
    Dispatch* d = ole_srv_object();
    ASSERT_NE(d, nullptr);
    Ref<Dispatch> hold(d);

    Ref<Unknown> unk;
    EXPECT_EQ(d->query_interface(IID_IUnknown, unk.put_void()), S_OK);
    Ref<ClassFactory> none;
    EXPECT_EQ(d->query_interface(IID_IClassFactory, none.put_void()), E_NOINTERFACE);
    uint32_t count = 9;
    EXPECT_EQ(d->get_type_info_count(&count), S_OK);
    EXPECT_EQ(count, 0u);
    TypeInfo* ti = nullptr;
    EXPECT_EQ(d->get_type_info(0, 0, &ti), E_NOTIMPL);

    const char16_t* do_name = u"Do";
    DispId id = 0;
    EXPECT_EQ(d->get_ids_of_names(IID_IDispatch, &do_name, 1, 0, &id), DISP_E_UNKNOWNINTERFACE);

    struct Case {
        const char* what;
        DispId id;
        std::vector<Variant> args;  // DISPPARAMS order: last argument first
        HRESULT hr;
        uint32_t arg_err;  // 0xFFFF: not set
    };
    SafeArray* sa = safearray_create_vector(VT_I4, 0, 1);
    Variant arr;
    arr.vt = VT_ARRAY | VT_I4;
    arr.array = sa;
    std::vector<Case> cases;
    cases.push_back({"DO without arguments", kCmdDo, {}, DISP_E_BADPARAMCOUNT, 0xFFFF});
    cases.push_back({"DO of the empty text", kCmdDo, {variant_bstr(u"")}, E_INVALIDARG, 0});
    cases.push_back({"DO of LAB^ with an argument", kCmdDo, {variant_i4(1), variant_bstr(u"LAB^")}, E_INVALIDARG, 0});
    cases.push_back({"DO of an array", kCmdDo, {arr}, DISP_E_TYPEMISMATCH, 0});
    cases.push_back({"XECUTE of nothing", kCmdXecute, {}, DISP_E_BADPARAMCOUNT, 0xFFFF});
    cases.push_back({"HTML of two", kCmdHtml, {variant_i4(1), variant_i4(2)}, DISP_E_BADPARAMCOUNT, 0xFFFF});
    cases.push_back({"DISPID 0", 0, {}, DISP_E_MEMBERNOTFOUND, 0xFFFF});
    cases.push_back({"DISPID 5", 5, {}, DISP_E_MEMBERNOTFOUND, 0xFFFF});
    for (Case& c : cases) {
        DispParams p{c.args.data(), nullptr, uint32_t(c.args.size()), 0};
        ScopedVariant result;
        ExcepInfo ex;
        uint32_t arg_err = 0xFFFF;
        EXPECT_EQ(d->invoke(c.id, IID_NULL, 0, DISPATCH_METHOD, &p, &result, &ex, &arg_err), c.hr) << c.what;
        EXPECT_EQ(arg_err, c.arg_err) << c.what;
        for (Variant& v : c.args) variant_clear(&v);
    }
    Variant v = variant_bstr(u"W 1");
    DispId named = 0;
    DispParams p{&v, &named, 1, 1};
    EXPECT_EQ(d->invoke(kCmdXecute, IID_NULL, 0, DISPATCH_METHOD, &p, nullptr, nullptr, nullptr),
              DISP_E_NONAMEDARGS);
    DispParams plain{&v, nullptr, 1, 0};
    EXPECT_EQ(d->invoke(kCmdXecute, IID_IDispatch, 0, DISPATCH_METHOD, &plain, nullptr, nullptr, nullptr),
              DISP_E_UNKNOWNINTERFACE);
    variant_clear(&v);
}

TEST_F(CommandObject, ClassObjectAndRegistryEntry) {
    ASSERT_EQ(ole_srv_register(-1), S_OK);
    Ref<ClassFactory> factory;
    ASSERT_EQ(get_class_object(kCommandObjectClsid, CLSCTX_LOCAL_SERVER, IID_IClassFactory, factory.put_void()),
              S_OK);
    Ref<Dispatch> made;
    EXPECT_EQ(factory->create_instance(factory.get(), IID_IDispatch, made.put_void()), CLASS_E_NOAGGREGATION);
    ASSERT_EQ(factory->create_instance(nullptr, IID_IDispatch, made.put_void()), S_OK);
    EXPECT_EQ(made.get(), ole_srv_object());  // the one object, not a new one
    EXPECT_EQ(factory->lock_server(true), S_OK);

    // The class's local server is this program with "/Automation".
    ClassServers servers;
    ASSERT_EQ(class_servers(kCommandObjectClsid, &servers), S_OK);
    EXPECT_EQ(servers.local.rfind(module_path_of(reinterpret_cast<const void*>(&ole_srv_register)), 0), 0u);
    EXPECT_NE(servers.local.find(" /Automation"), std::string::npos);

    // Sockets of the user's alone.
    struct stat st;
    ASSERT_EQ(::stat(rot_socket_path(ole_srv_moniker()).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Withdrawn: a new lookup finds nothing; the object made above is still
    // this test's to release.
    made.reset();
    EXPECT_EQ(ole_srv_revoke(), S_OK);
    Ref<Unknown> found;
    EXPECT_EQ(rot_get_object(ole_srv_moniker(), found.put()), MK_E_UNAVAILABLE);
    EXPECT_EQ(get_class_object(kCommandObjectClsid, CLSCTX_LOCAL_SERVER, IID_IClassFactory, factory.put_void()),
              REGDB_E_CLASSNOTREG);
}

TEST_F(CommandObject, LivesWhileClientsOfOtherProcessesHoldIt) {
    // A client that reads the status and lets go ends the serving; a client
    // in this process does not count.
    ASSERT_EQ(ole_srv_register(7), S_OK);
    {
        Ref<Unknown> local;
        ASSERT_EQ(rot_get_object(ole_srv_moniker(), local.put()), S_OK);
        EXPECT_EQ(local.get(), static_cast<Unknown*>(ole_srv_object()));
    }
    ole_srv_clear_served();
    EXPECT_FALSE(ole_srv_served());
    int fd = -1;
    pid_t pid = start_client("status", &fd);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(serve_until_line(fd, 20000), "status 7 00000000");
    EXPECT_EQ(com_serve_until(served, nullptr, 20000), S_OK);
    EXPECT_EQ(ole_srv_object(), nullptr);
    EXPECT_FALSE(fs::exists(rot_socket_path(ole_srv_moniker())));
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::close(fd);

    // A second registration withdraws the first; a client killed while it
    // holds the object lets go of it all the same.
    ASSERT_EQ(ole_srv_register(1), S_OK);
    ASSERT_EQ(ole_srv_register(2), S_OK);
    ole_srv_clear_served();
    pid = start_client("hold", &fd);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(serve_until_line(fd, 20000), "holding");
    for (int i = 0; i < 10; ++i) com_serve_pending();
    EXPECT_FALSE(ole_srv_served());
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    ::close(fd);
    EXPECT_EQ(com_serve_until(served, nullptr, 20000), S_OK);
    EXPECT_EQ(ole_srv_object(), nullptr);
}

TEST_F(CommandObject, WithdrawnWhileHeldStaysTheClients) {
    ASSERT_EQ(ole_srv_register(3), S_OK);
    ole_srv_clear_served();
    int fd = -1;
    pid_t pid = start_client("hold", &fd);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(serve_until_line(fd, 20000), "holding");
    // Nothing left to serve, but the holder's object is not freed under it.
    EXPECT_EQ(ole_srv_revoke(), S_OK);
    EXPECT_TRUE(ole_srv_served());
    EXPECT_FALSE(ole_srv_has_object());
    // The old object's end, once its holder has gone, leaves a new
    // registration alone.
    ASSERT_EQ(ole_srv_register(4), S_OK);
    ole_srv_clear_served();
    ::kill(pid, SIGKILL);
    int status;
    ::waitpid(pid, &status, 0);
    ::close(fd);
    for (int i = 0; i < 10; ++i) com_serve_pending();
    EXPECT_FALSE(ole_srv_served());
    EXPECT_TRUE(ole_srv_has_object());
}

// Another user reaching the socket (the folder opened on purpose) gets no
// answer: the server checks who is at the other end.  Needs the rights to
// become another user.
TEST_F(CommandObject, AnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    ASSERT_EQ(ole_srv_register(-1), S_OK);
    std::string sock = rot_socket_path(ole_srv_moniker());
    ::chmod(dir.c_str(), 0711);
    ::chmod((fs::path(dir) / "rot").c_str(), 0711);
    ::chmod(sock.c_str(), 0666);
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        // The server may close before the request is written: that is the
        // refusal too, not a reason to die of SIGPIPE.
        ::signal(SIGPIPE, SIG_IGN);
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, sock.c_str(), sizeof a.sun_path - 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) ::_exit(4);
        // a bind request: length 5, kind 2, call id 1
        const uint8_t frame[] = {5, 0, 0, 0, 2, 1, 0, 0, 0};
        if (::write(fd, frame, sizeof frame) != ssize_t(sizeof frame))
            ::_exit(errno == EPIPE || errno == ECONNRESET ? 0 : 5);
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0) ::_exit(6);
        char buf[64];
        ::_exit(::read(fd, buf, sizeof buf) > 0 ? 7 : 0);  // closed (or reset) without a reply
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    for (int i = 0; i < 1000 && ::waitpid(pid, &status, WNOHANG) == 0; ++i) {
        com_serve_pending();
        ::usleep(10000);
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(ole_srv_has_object());
    ::chmod(dir.c_str(), 0700);
    ::chmod((fs::path(dir) / "rot").c_str(), 0700);
}

}  // namespace
