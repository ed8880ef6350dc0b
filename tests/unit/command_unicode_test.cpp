// The M.Command object and the Unicode client library: binding it by
// ordinal, and the logins that fail (no library, a server that does not
// say "/U").  The logins that succeed run against the client server in
// the command_e2e test.
#include <arpa/inet.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "client/command/api_binding.h"
#include "client/command/command_ids.h"
#include "client/command/command_object.h"
#include "client/command/mco_file.h"
#include "com_test_util.h"
#include "platform/ini.h"

using namespace zvk::com;
using namespace zvk::command;

namespace {

TEST(CommandUnicodeBinding, OrdinalsDecideWhetherTheLibraryBinds) {
    WideBinding real;
    ASSERT_EQ(unicode_bind_library(ZVKAPIU_LIBRARY, &real), S_OK);
    EXPECT_TRUE(real.bound);
    EXPECT_NE(real.login3, nullptr);
    EXPECT_NE(real.xecute2, nullptr);
    EXPECT_NE(real.block, nullptr);   // 1046, optional
    EXPECT_NE(real.start2, nullptr);  // 1047, optional
    // The ANSI library has none of the ordinals; nothing at all is found
    // for a missing file.
    for (const char* path : {ZVKAPI_LIBRARY, "/nonexistent/libzvkapiu.so"}) {
        WideBinding b;
        EXPECT_EQ(unicode_bind_library(path, &b), kErrNoUnicodeLibrary) << path;
        EXPECT_FALSE(b.bound);
        EXPECT_EQ(b.library, nullptr);
    }
}

// One login on 127.0.0.1: answers the challenge with the given version
// text, then records the next request's command field.
class LoginServer {
  public:
    explicit LoginServer(std::string version) : version_(std::move(version)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listener_, 4);
        socklen_t len = sizeof a;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~LoginServer() {
        if (thread_.joinable()) thread_.join();
        ::close(listener_);
    }
    int port() const { return port_; }
    // The login request's client version and the command that followed.
    std::string finish() {
        if (thread_.joinable()) thread_.join();
        return client_version_ + " " + next_;
    }

  private:
    bool read_field(int fd, std::string* out) {
        unsigned char w[4];
        if (!read_exact(fd, reinterpret_cast<char*>(w), 4)) return false;
        uint32_t n = uint32_t(w[0]) << 24 | uint32_t(w[1]) << 16 | uint32_t(w[2]) << 8 | w[3];
        if (n > 4096) return false;
        out->assign(n, '\0');
        return read_exact(fd, out->data(), n);
    }
    bool read_exact(int fd, char* b, size_t n) {
        while (n > 0) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 3000) <= 0) return false;
            ssize_t k = ::recv(fd, b, n, 0);
            if (k <= 0) return false;
            b += k;
            n -= size_t(k);
        }
        return true;
    }
    static std::string field(const std::string& s) {
        uint32_t n = uint32_t(s.size());
        return std::string{char(n >> 24), char(n >> 16), char(n >> 8), char(n)} + s;
    }
    void serve() {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0) return;
        int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        std::vector<std::string> f(12);
        for (std::string& s : f)
            if (!read_field(fd, &s)) {
                ::close(fd);
                return;
            }
        client_version_ = f[3];
        uint32_t challenge = uint32_t(std::stoul(f[11]));
        std::string reply = field("V") + field("5") +
                            field(std::to_string((challenge * 31547u + 17203u) % 58481u)) + field("0") +
                            field("") + field(version_) + field("0");
        ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
        read_field(fd, &next_);
        ::close(fd);
    }
    std::string version_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::string client_version_, next_;
};

Ref<Dispatch> unicode_command(int port) {
    Ref<Dispatch> d;
    make_command_factory()->create_instance(nullptr, IID_IDispatch, d.put_void());
    CommandProps& p = static_cast<CommandObject*>(d.get())->state().props;
    p.server = "127.0.0.1";
    p.port = int16_t(port);
    p.is_unicode = VARIANT_TRUE;
    return d;
}

TEST(CommandUnicodeLogin, FailsWithoutTheLibraryOrAUnicodeServer) {
    // The library cannot be found: nothing is sent.
    unicode_set_library_name("/nonexistent/libzvkapiu.so");
    {
        Ref<Dispatch> d = unicode_command(1);
        EXPECT_EQ(uint32_t(comtest::call(d.get(), u"Login", DISPATCH_METHOD, {variant_bstr(u"")})),
                  0x8004020Au);
    }
    // A server whose version lacks "/U": the login fails, the object stays
    // disconnected, and the connection it made is logged out.
    unicode_set_library_name(ZVKAPIU_LIBRARY);
    LoginServer server("4.4.1 zvk");
    Ref<Dispatch> d = unicode_command(server.port());
    EXPECT_EQ(uint32_t(comtest::call(d.get(), u"Login", DISPATCH_METHOD, {variant_bstr(u"")})), 0x8004020Bu);
    EXPECT_EQ(server.finish(), "API4.4.0/U Q");
    CommandState& s = static_cast<CommandObject*>(d.get())->state();
    EXPECT_FALSE(s.connected);
    EXPECT_TRUE(s.serv_version.empty());
}

TEST(CommandUnicodeLogin, ConnectionFilesKeepIsUnicode) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("zvk_mcmd_uni_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    unicode_set_library_name(ZVKAPIU_LIBRARY);
    LoginServer server("4.4.1 zvk");
    {
        // Saved with IsUnicode true, the file says -1 ...
        Ref<Dispatch> d = unicode_command(server.port());
        CommandState& s = static_cast<CommandObject*>(d.get())->state();
        ASSERT_EQ(mco_save(s, (dir / "uni").string()), S_OK);
    }
    std::string value;
    ASSERT_TRUE(zvk::ini_read((dir / "uni.mco").string(), "M.Command", "ISUNICODE", &value));
    EXPECT_EQ(value, "-1");
    // ... and a login from it goes through the Unicode library.
    Ref<Dispatch> d;
    make_command_factory()->create_instance(nullptr, IID_IDispatch, d.put_void());
    std::u16string file = utf8_to_utf16((dir / "uni").string());  // the name it was saved under
    EXPECT_EQ(uint32_t(comtest::call(d.get(), u"LoginFromMCO", DISPATCH_METHOD, {variant_bstr(file)})),
              0x8004020Bu);
    EXPECT_EQ(server.finish(), "API4.4.0/U Q");
    fs::remove_all(dir);
}

}  // namespace
