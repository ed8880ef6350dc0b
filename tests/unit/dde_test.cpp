// The data exchange between programs: frames as bytes and the garbage a
// peer may send; a server in another process (the System topic, connect,
// request, poke, execute, hot and warm advise loops, a deferred answer);
// peers that send garbage, vanish mid-frame or stay silent; a client
// conversation whose server dies; a service that never answers a connect;
// a peer of another user.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/dde/dde_frame.h"
#include "platform/dde/dde_socket.h"
#include "shell/dde/dde_server.h"

using namespace zvk::dde;

namespace {

namespace fs = std::filesystem;

std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s.push_back(static_cast<char>(b));
    return s;
}

TEST(DdeFrame, EncodesAsLittleEndianLengthsAndTexts) {
    Frame f;
    f.kind = kRequest;
    f.flags = kHot;
    f.id = 0x01020304;
    f.a = "Nm";
    f.data = "x";
    std::string out;
    ASSERT_TRUE(EncodeFrame(f, out));
    const std::string want = bytes({21, 0, 0, 0, 5, 4, 4, 3, 2, 1, 2, 0, 0, 0, 'N', 'm', 0, 0, 0, 0, 1, 0, 0, 0, 'x'});
    EXPECT_EQ(out, want);
    // Byte by byte: incomplete until the last byte, then the same frame.
    std::string in;
    Frame got;
    for (std::size_t i = 0; i + 1 < want.size(); ++i) {
        in.push_back(want[i]);
        ASSERT_EQ(DecodeFrame(in, &got), Decode::kNeedMore) << i;
    }
    in.push_back(want.back());
    in += want;  // a second frame behind it stays
    ASSERT_EQ(DecodeFrame(in, &got), Decode::kFrame);
    EXPECT_EQ(got.kind, kRequest);
    EXPECT_EQ(got.flags, kHot);
    EXPECT_EQ(got.id, 0x01020304u);
    EXPECT_EQ(got.a, "Nm");
    EXPECT_EQ(got.b, "");
    EXPECT_EQ(got.data, "x");
    EXPECT_EQ(in, want);
}

TEST(DdeFrame, RefusesGarbage) {
    struct Case {
        const char* what;
        std::string in;
    } cases[] = {
        {"body shorter than its fixed part", bytes({17, 0, 0, 0})},
        {"body longer than the limit", bytes({1, 0, 0x10, 0})},
        {"length of all ones", bytes({0xFF, 0xFF, 0xFF, 0xFF})},
        {"kind zero", bytes({18, 0, 0, 0, 0})},
        {"unknown kind", bytes({18, 0, 0, 0, 99})},
        {"text longer than the body",
         bytes({18, 0, 0, 0, 5, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"bytes left over in the body",
         bytes({19, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
    };
    for (const Case& c : cases) {
        std::string in = c.in;
        Frame f;
        EXPECT_EQ(DecodeFrame(in, &f), Decode::kGarbage) << c.what;
    }
    // Too long to send at all.
    Frame big;
    big.kind = kPoke;
    big.data.assign(kMaxBody, 'x');
    std::string out;
    EXPECT_FALSE(EncodeFrame(big, out));
    EXPECT_TRUE(out.empty());
}

TEST(DdeFrame, SplitsSources) {
    struct Case {
        const char* source;
        bool ok;
        const char* service;
        const char* topic;
    } cases[] = {
        {"Srv|Topic", true, "Srv", "Topic"},   {"||Srv||Topic|x", true, "Srv", "Topic"},
        {"Srv", false, "", ""},                {"Srv|", false, "", ""},
        {"|Topic", false, "", ""},             {"", false, "", ""},
    };
    for (const Case& c : cases) {
        std::string s, t;
        EXPECT_EQ(SplitSource(c.source, &s, &t), c.ok) << c.source;
        if (c.ok) {
            EXPECT_EQ(s, c.service);
            EXPECT_EQ(t, c.topic);
        }
    }
}

TEST(DdeFrame, ServiceNamesAsFileNames) {
    for (const char* name : {"PEER", "a b/c%", "Ä|x", "..", "-_"}) {
        std::string back;
        ASSERT_TRUE(ServiceFromFileName(ServiceFileName(name), &back)) << name;
        EXPECT_EQ(back, name);
        EXPECT_EQ(ServiceFileName(name).find('/'), std::string::npos);
    }
    std::string s;
    EXPECT_FALSE(ServiceFromFileName("x.txt", &s));
    EXPECT_FALSE(ServiceFromFileName("a%4.dde", &s));
    EXPECT_FALSE(ServiceFromFileName("a%G1.dde", &s));
}

// ---- a server in another process ---------------------------------------------------

// The server's side in the child: topic "Form" with an item "Name" that
// keeps what is poked and tells its loops, an item "Slow" whose answer is
// deferred until the next poll, and execute "stop" ending the child.
struct ChildState {
    bool stop = false;
    bool enable_slow = false;
    std::uint32_t slow_conv = 0;
};
ChildState g_child;

class NameItem : public MDdeItem {
  public:
    NameItem() { SetName("Name"); }
    int Request(MDdeConversation&, std::string* data, bool) override {
        *data = value;
        return kDone;
    }
    int Poke(MDdeConversation&, const std::string& data) override {
        value = data;
        PostAdvise();
        return kDone;
    }
    std::string value = "initial";
};

class SlowItem : public MDdeItem {
  public:
    SlowItem() { SetName("Slow"); }
    int Request(MDdeConversation& conv, std::string* data, bool) override {
        if (!asked_) {
            asked_ = true;
            g_child.enable_slow = true;
            g_child.slow_conv = conv.Handle();
            return kDeferred;
        }
        asked_ = false;
        *data = "late";
        return kDone;
    }

  private:
    bool asked_ = false;
};

// Defers every request and never lets it go on.
class HeldItem : public MDdeItem {
  public:
    HeldItem() { SetName("Held"); }
    int Request(MDdeConversation&, std::string*, bool) override { return kDeferred; }
};
HeldItem* g_held = nullptr;

class FormTopic : public MDdeTopic {
  public:
    int OnExecute(MDdeConversation&, const std::string& command) override {
        if (command == "stop") g_child.stop = true;
        if (command == "drop" && g_held != nullptr) g_held->Detach();
        return command == "refuse" ? kRefused : kDone;
    }
};

[[noreturn]] void run_child_server() {
    MDdeServer& server = MDdeServer::Get();
    if (!server.SetService("PEER")) _exit(3);
    FormTopic topic;
    topic.Init("Form");
    server.AddTopic(&topic);
    NameItem name;
    SlowItem slow;
    HeldItem held;
    g_held = &held;
    name.Attach(topic);
    slow.Attach(topic);
    held.Attach(topic);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!g_child.stop && std::chrono::steady_clock::now() < end) {
        server.Poll(50);
        if (g_child.enable_slow) {
            g_child.enable_slow = false;
            topic.EnableCallbacks(g_child.slow_conv);
        }
    }
    server.ClearService();
    _exit(0);
}

// Runs as the server when a test started this program for it.
TEST(DdeServerProcess, Serve) {
    const char* dir = std::getenv("ZVK_DDE_TEST_SERVER");
    if (dir == nullptr) GTEST_SKIP() << "runs only as another test's server";
    SetSocketDirForTest(dir);
    run_child_server();
}

class DdeProcess : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/zvk-dde-test-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        dir_ = root_ + "/run";
        SetSocketDirForTest(dir_);
        std::string d;
        ASSERT_TRUE(SocketDir(&d));
    }
    void TearDown() override {
        MDdeServer::Get().ResetForTest();
        if (child_ > 0) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, nullptr, 0);
        }
        SetSocketDirForTest("");
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    void StartServer() {
        // The server runs in a new process image of this test program
        // (a forked copy of a process with threads could hang in it).
        child_ = ::fork();
        ASSERT_GE(child_, 0);
        if (child_ == 0) {
            ::setenv("ZVK_DDE_TEST_SERVER", dir_.c_str(), 1);
            char filter[] = "--gtest_filter=DdeServerProcess.Serve";
            char* argv[] = {const_cast<char*>("dde_server"), filter, nullptr};
            ::execv("/proc/self/exe", argv);
            _exit(5);
        }
        // Its socket answers once it is registered. Starting this large
        // test program takes seconds on a loaded machine, so the wait is
        // long; a server that died ends it at once.
        for (int i = 0; i < 6000; ++i) {
            for (const std::string& s : ListServices())
                if (s == "PEER") return;
            int status = 0;
            if (::waitpid(child_, &status, WNOHANG) == child_) {
                child_ = -1;
                FAIL() << "the server ended before it registered (status " << status << ")";
            }
            ::usleep(10000);
        }
        FAIL() << "the server did not register";
    }
    int WaitChild() {
        int status = 0;
        ::waitpid(child_, &status, 0);
        child_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // A raw conversation: the fd after the server's answer to the connect.
    bool Open(Channel& ch, const std::string& topic) {
        const int fd = ConnectService("PEER");
        if (fd < 0) return false;
        Channel fresh(fd);
        ch.Swap(fresh);
        Frame f;
        f.kind = kConnect;
        f.a = topic;
        Frame answer;
        if (!ch.Send(f) || ch.WaitNext(&answer, 5000) != Channel::Read::kFrame) return false;
        return answer.kind == kConnectAck && (answer.flags & kOk) != 0;
    }
    Frame Ask(Channel& ch, std::uint8_t kind, const std::string& a, const std::string& data = "",
              std::uint8_t flags = 0) {
        Frame f;
        f.kind = kind;
        f.flags = flags;
        f.id = ++id_;
        f.a = a;
        f.data = data;
        Frame answer;
        EXPECT_TRUE(ch.Send(f));
        EXPECT_EQ(ch.WaitNext(&answer, 5000), Channel::Read::kFrame);
        EXPECT_EQ(answer.kind, kResult);
        EXPECT_EQ(answer.id, f.id);
        return answer;
    }
    std::string Text(Channel& ch, const std::string& item) {
        const Frame r = Ask(ch, kRequest, item);
        return (r.flags & kOk) != 0 && (r.flags & kHasData) != 0 ? r.data : "<refused>";
    }

    std::string root_, dir_;
    pid_t child_ = -1;
    std::uint32_t id_ = 0;
};

TEST_F(DdeProcess, SystemTopicAndConnect) {
    StartServer();
    Channel sys;
    // Topic names compare without regard to case.
    ASSERT_TRUE(Open(sys, "SYSTEM"));
    EXPECT_EQ(Text(sys, "SysItems"), "Formats\tSysItems\tTopicItemList\tTopics");
    EXPECT_EQ(Text(sys, "topicitemlist"), "Formats\tTopicItemList\tTopics\tSysItems");
    EXPECT_EQ(Text(sys, "Topics"), "System\tForm");
    EXPECT_EQ(Text(sys, "Formats"), "TEXT");
    EXPECT_EQ(Text(sys, "NoSuchItem"), "<refused>");
    Channel nope;
    EXPECT_FALSE(Open(nope, "Nope"));
    Channel form;
    ASSERT_TRUE(Open(form, "form"));
    EXPECT_EQ(Text(form, "TopicItemList"), "Formats\tTopicItemList\tName\tSlow\tHeld");
    // The source list of another process names each of its topics.
    EXPECT_EQ(MDdeServer::Get().ListSources(), (std::vector<std::string>{"PEER|Form", "PEER|System"}));
    // Service names compare without case too: "peer" reaches PEER, and
    // the name in another case is held while PEER serves it.
    const int lower = ConnectService("peer");
    EXPECT_GE(lower, 0);
    if (lower >= 0) ::close(lower);
    EXPECT_EQ(ListenService("Peer"), -1);
    EXPECT_TRUE(SameServiceName("Peer", "pEER"));
    EXPECT_FALSE(SameServiceName("Peer", "Peer2"));
}

TEST_F(DdeProcess, RequestPokeExecuteAndDeferredAnswer) {
    StartServer();
    Channel form;
    ASSERT_TRUE(Open(form, "Form"));
    EXPECT_EQ(Text(form, "Name"), "initial");
    EXPECT_NE(Ask(form, kPoke, "NAME", "abc").flags & kOk, 0);
    EXPECT_EQ(Text(form, "Name"), "abc");
    EXPECT_EQ(Ask(form, kPoke, "Other", "abc").flags & kOk, 0);
    EXPECT_NE(Ask(form, kExecute, "", "hello").flags & kOk, 0);
    EXPECT_EQ(Ask(form, kExecute, "", "refuse").flags & kOk, 0);
    // The deferred item answers once the server let it go on.
    EXPECT_EQ(Text(form, "Slow"), "late");
    EXPECT_EQ(Text(form, "Name"), "abc");
}

TEST_F(DdeProcess, TransactionHeldForAnItemThatGoesIsRefused) {
    StartServer();
    Channel waiting, other;
    ASSERT_TRUE(Open(waiting, "Form"));
    ASSERT_TRUE(Open(other, "Form"));
    Frame ask;
    ask.kind = kRequest;
    ask.id = 77;
    ask.a = "Held";
    ASSERT_TRUE(waiting.Send(ask));
    Frame f;
    EXPECT_EQ(waiting.WaitNext(&f, 300), Channel::Read::kNone);
    // Held conversations do not hold the others.
    EXPECT_EQ(Text(other, "Name"), "initial");
    EXPECT_NE(Ask(other, kExecute, "", "drop").flags & kOk, 0);
    ASSERT_EQ(waiting.WaitNext(&f, 5000), Channel::Read::kFrame);
    EXPECT_EQ(f.kind, kResult);
    EXPECT_EQ(f.id, 77u);
    EXPECT_EQ(f.flags & kOk, 0);
    EXPECT_EQ(Text(waiting, "Name"), "initial");
}

TEST_F(DdeProcess, HotAndWarmAdviseLoops) {
    StartServer();
    Channel hot, warm, writer;
    ASSERT_TRUE(Open(hot, "Form"));
    ASSERT_TRUE(Open(warm, "Form"));
    ASSERT_TRUE(Open(writer, "Form"));
    EXPECT_NE(Ask(hot, kAdviseStart, "Name", "", kHot).flags & kOk, 0);
    EXPECT_NE(Ask(warm, kAdviseStart, "name", "", 0).flags & kOk, 0);
    EXPECT_EQ(Ask(warm, kAdviseStart, "Missing", "", 0).flags & kOk, 0);
    EXPECT_NE(Ask(writer, kPoke, "Name", "xyz").flags & kOk, 0);
    Frame f;
    ASSERT_EQ(hot.WaitNext(&f, 5000), Channel::Read::kFrame);
    EXPECT_EQ(f.kind, kAdviseData);
    EXPECT_EQ(f.a, "Name");
    EXPECT_NE(f.flags & kHasData, 0);
    EXPECT_EQ(f.data, "xyz");
    ASSERT_EQ(warm.WaitNext(&f, 5000), Channel::Read::kFrame);
    EXPECT_EQ(f.kind, kAdviseData);
    EXPECT_EQ(f.flags & kHasData, 0);
    EXPECT_EQ(f.data, "");
    // A stopped loop hears no more; the writer never heard anything.
    Frame stop;
    stop.kind = kAdviseStop;
    stop.a = "Name";
    ASSERT_TRUE(hot.Send(stop));
    // A request behind it on the same conversation: the stop has been
    // served once it is answered.
    EXPECT_EQ(Text(hot, "Name"), "xyz");
    EXPECT_NE(Ask(writer, kPoke, "Name", "again").flags & kOk, 0);
    ASSERT_EQ(warm.WaitNext(&f, 5000), Channel::Read::kFrame);
    EXPECT_EQ(hot.WaitNext(&f, 200), Channel::Read::kNone);
    EXPECT_EQ(writer.WaitNext(&f, 0), Channel::Read::kNone);
}

TEST_F(DdeProcess, GarbageVanishingAndSilentPeers) {
    StartServer();
    struct Case {
        const char* what;
        std::string sent;
        bool close_after;
    } cases[] = {
        {"garbage before the connect", "hello there, this is no frame at all", false},
        {"a length of all ones", bytes({0xFF, 0xFF, 0xFF, 0xFF, 1, 0}), false},
        {"half a frame, then gone", bytes({30, 0, 0, 0, 1, 0, 0}), true},
        {"silent and gone", "", true},
    };
    Channel silent;  // never says anything and stays
    const int silent_fd = ConnectService("PEER");
    ASSERT_GE(silent_fd, 0);
    Channel keep(silent_fd);
    silent.Swap(keep);
    for (const Case& c : cases) {
        const int fd = ConnectService("PEER");
        ASSERT_GE(fd, 0) << c.what;
        ASSERT_EQ(::send(fd, c.sent.data(), c.sent.size(), MSG_NOSIGNAL), ssize_t(c.sent.size())) << c.what;
        if (c.close_after) {
            ::close(fd);
            continue;
        }
        // The server drops the peer.
        Channel ch(fd);
        Frame f;
        EXPECT_EQ(ch.WaitNext(&f, 5000), Channel::Read::kClosed) << c.what;
    }
    // Garbage inside a conversation ends that conversation only.
    Channel form, other;
    ASSERT_TRUE(Open(form, "Form"));
    ASSERT_TRUE(Open(other, "Form"));
    const std::string junk = bytes({18, 0, 0, 0, 77, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    ASSERT_EQ(::send(form.Fd(), junk.data(), junk.size(), MSG_NOSIGNAL), ssize_t(junk.size()));
    Frame f;
    EXPECT_EQ(form.WaitNext(&f, 5000), Channel::Read::kClosed);
    EXPECT_EQ(Text(other, "Name"), "initial");
    Channel fresh;
    ASSERT_TRUE(Open(fresh, "System"));
    EXPECT_EQ(Text(fresh, "Topics"), "System\tForm");
}

// A client conversation of this process: answers and advise data come
// from the poll; a server that ends is told as a close.
class Recorder : public MDdeConversation {
  public:
    Recorder() : MDdeConversation(true) {}
    void OnComplete(std::uint32_t id, bool ok, bool, const std::string* data) override {
        log += "done " + std::to_string(id == last ? 1 : 0) + " " + (ok ? "ok" : "no") + " " +
               (data != nullptr ? *data : "-") + "\n";
    }
    void OnAdviseData(const std::string& item, const std::string* data) override {
        log += "advise " + item + " " + (data != nullptr ? *data : "-") + "\n";
    }
    void OnClosed() override { log += "closed\n"; }
    std::string log;
    std::uint32_t last = 0;
};

void pump_until(const std::string& log, std::size_t lines) {
    for (int i = 0; i < 200; ++i) {
        std::size_t n = 0;
        for (char c : log) n += c == '\n' ? 1 : 0;
        if (n >= lines) return;
        MDdeServer::Get().Poll(50);
    }
}

TEST_F(DdeProcess, ClientConversationAndServerEnd) {
    StartServer();
    Recorder conv;
    EXPECT_FALSE(conv.Connect("PEER", "Nope"));
    EXPECT_FALSE(conv.Connect("NOBODY", "Form"));
    ASSERT_TRUE(conv.Connect("PEER", "Form"));
    ASSERT_EQ(MDdeServer::Get().Conversations().size(), 1u);
    EXPECT_TRUE(MDdeServer::Get().Conversations()[0]->Client());
    EXPECT_NE(conv.AdviseStart("Name", true), 0u);
    conv.last = conv.Request("Name");
    pump_until(conv.log, 2);
    conv.last = conv.Poke("Name", "new");
    pump_until(conv.log, 4);
    EXPECT_EQ(conv.log, "done 0 ok -\ndone 1 ok initial\nadvise Name new\ndone 1 ok -\n");
    conv.log.clear();
    conv.last = conv.Execute("stop");
    pump_until(conv.log, 2);
    EXPECT_EQ(conv.log, "done 1 ok -\nclosed\n");
    EXPECT_TRUE(MDdeServer::Get().Conversations().empty());
    EXPECT_EQ(WaitChild(), 0);
    // Nothing can be sent on it now.
    EXPECT_EQ(conv.Request("Name"), 0u);
}

TEST_F(DdeProcess, ServiceThatNeverAnswersAConnect) {
    // Listens, takes the connection into its backlog and says nothing.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const std::string path = dir_ + "/" + ServiceFileName("QUIET");
    std::strcpy(a.sun_path, path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(fd, 4), 0);
    Recorder conv;
    EXPECT_FALSE(conv.Connect("QUIET", "T"));
    EXPECT_TRUE(MDdeServer::Get().Conversations().empty());
    // A name that a live listener holds cannot be registered again.
    EXPECT_FALSE(MDdeServer::Get().SetService("QUIET"));
    EXPECT_FALSE(MDdeServer::Get().SetService(""));
    ::close(fd);
    // Its socket is stale now: the name can be had.
    EXPECT_TRUE(MDdeServer::Get().SetService("QUIET"));
    EXPECT_TRUE(MDdeServer::Get().Registered());
    MDdeServer::Get().ClearService();
    EXPECT_FALSE(fs::exists(path));
}

// Another program listing the services while one registers must not take
// the new socket for one whose process has gone: it was removed between
// its making and its listening, and the registration failed.
TEST_F(DdeProcess, ListingTheServicesNeverRemovesOneBeingRegistered) {
    std::atomic<bool> done{false};
    std::thread lister([&] {
        while (!done) ListServices();
    });
    int failed = 0;
    for (int i = 0; i < 3000; ++i) {
        const int fd = ListenService("RACE");
        if (fd < 0) {
            ++failed;
            continue;
        }
        CloseService(fd, "RACE");
    }
    done = true;
    lister.join();
    EXPECT_EQ(failed, 0);
    // Nothing of the registrations is left behind.
    EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(DdeProcess, PeerOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs to switch users";
    // A listener in a folder open to all, so the other user reaches it.
    const std::string open_dir = root_ + "/open";
    fs::create_directory(open_dir);
    ::chmod(root_.c_str(), 0755);
    ::chmod(open_dir.c_str(), 0777);
    const std::string path = open_dir + "/s";
    const int lfd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strcpy(a.sun_path, path.c_str());
    ASSERT_EQ(::bind(lfd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::chmod(path.c_str(), 0777);
    ASSERT_EQ(::listen(lfd, 4), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) _exit(3);
        // The server must close it rather than serve it.
        char c;
        const ssize_t n = ::recv(fd, &c, 1, 0);
        _exit(n == 0 ? 0 : 4);
    }
    pollfd p{lfd, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 5000), 1);
    ::fcntl(lfd, F_SETFL, O_NONBLOCK);
    EXPECT_EQ(AcceptPeer(lfd), -1);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ::close(lfd);
}

}  // namespace
