// Connections, proxies and listeners for calls between processes.
//
// Body of each frame kind (after u8 kind, u32 call id):
//   1 create   guid iid                  reply: i32 hr, object reference
//   2 bind     (nothing)                 reply: i32 hr, object reference
//   3 get ids  u32 object, u32 lcid, u32 n, n strings
//                                        reply: i32 hr, u32 n, n × i32 DISPID
//   4 invoke   u32 object, i32 DISPID, u32 lcid, u16 flags, u8 want result,
//              u32 argc, u32 named, named × i32, argc Variants (args[] order)
//              reply: i32 hr, [Variant result], u32 argc, per argument u8
//              by-reference and then its final value, u16 code, i32 scode,
//              3 strings (source, description, help file), u32 help
//              context, u32 argument error, u8 error info present, then
//              guid, 3 strings, u32 help context
//   5 release  u32 object, u32 count     (no reply)
//   0x80 reply to the call of the same id
//
// Names of shared tables.  An object whose class answers names from one
// fixed table (SharedNames) travels as a reference that says so: its
// class, this process's identifier (drawn at random, new in every
// process) and the table's number here.  The client keeps what the server
// answered to each complete name look-up for that table and answers the
// same look-up for any object of the class itself, so that a call by name
// costs one round trip once its names have been asked.  What is kept is
// per server process and table, so an id learnt for one class is never
// given for another; failed look-ups are never kept and go to the server
// each time.  If the server refuses a call whose id came from what was
// kept (member or named argument not found), the client asks the names
// again: when the answer has changed it forgets the class's answers and
// the call goes on as it would have without them (the look-up's failure,
// or the call made again with the new ids).  The answers go with the
// last connection to that server.
#include "platform/com/remote.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <poll.h>
#include <random>
#include <set>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>
#include <unordered_map>

#include "platform/com/activation.h"
#include "platform/com/class_registry.h"
#include "platform/com/error_info.h"
#include "platform/com/wire.h"
#include "platform/host_process.h"
#include "platform/private_dir.h"

namespace zvk::com {
namespace {

enum Kind : uint8_t { kCreate = 1, kBind = 2, kGetIds = 3, kInvoke = 4, kRelease = 5, kReply = 0x80 };

constexpr uint32_t kMaxNames = 64;
constexpr uint32_t kMaxArgs = 256;
// Look-ups kept per class table: past this (many locales, many
// named-argument combinations) the kept ones are dropped and kept anew.
constexpr size_t kMaxKeptNames = 1024;

std::string g_dir_override;
WaitHooks g_hooks;
int g_start_timeout_ms = 30000;
uint64_t g_round_trips = 0;

int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A folder of ours: made with 0700 when missing; refused when it is
// anything else (a link, another owner, open to others), with error
// information that names it.
HRESULT own_folder(const std::string& path) {
    std::string why;
    if (host_private_dir(path, &why) == 0) return S_OK;
    return error_info_raise(E_ACCESSDENIED, {Guid{}, "ZVK", why, "", 0});
}

HRESULT sub_folder(const char* name, std::string* out) {
    std::string dir;
    HRESULT h = com_runtime_dir(&dir);
    if (failed(h)) return h;
    *out = dir + "/" + name;
    return own_folder(*out);
}

// A table name as a file name: lower case, [a-z0-9._-] kept, every other
// byte of its UTF-8 as %XX; long names keep a prefix and a hash.
std::string encode_name(std::u16string_view name) {
    std::string u = utf16_to_utf8(name);
    std::string out;
    for (unsigned char c : u) {
        if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c + 32);
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
            (c == '.' && !out.empty())) {
            out.push_back(static_cast<char>(c));
        } else {
            char b[4];
            std::snprintf(b, sizeof b, "%%%02X", c);
            out += b;
        }
    }
    if (out.size() > 60) {
        uint64_t hash = 1469598103934665603ull;
        for (char c : out) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        char b[20];
        std::snprintf(b, sizeof b, "~%016llx", static_cast<unsigned long long>(hash));
        out = out.substr(0, 40) + b;
    }
    return out;
}

bool peer_is_us(int fd) {
    struct ucred cred {};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    return cred.uid == ::geteuid();
}

bool fill_addr(const std::string& path, sockaddr_un* a) {
    std::memset(a, 0, sizeof *a);
    a->sun_family = AF_UNIX;
    if (path.size() >= sizeof a->sun_path) return false;
    std::memcpy(a->sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Connects to a socket path: the fd, or -1 with errno.
int connect_path(const std::string& path) {
    sockaddr_un a;
    if (!fill_addr(path, &a)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        int e = errno;
        ::close(fd);
        errno = e;
        return -1;
    }
    if (!peer_is_us(fd)) {
        ::close(fd);
        errno = EACCES;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

// Listens at a path with mode 0600.  A socket left there by a process that
// has gone is replaced; a live one gives CO_E_OBJISREG.
HRESULT listen_path(const std::string& path, int* out) {
    sockaddr_un a;
    if (!fill_addr(path, &a)) return MK_E_SYNTAX;
    int probe = connect_path(path);
    if (probe >= 0) {
        ::close(probe);
        return CO_E_OBJISREG;
    }
    ::unlink(path.c_str());
    const int fd = host_listen_socket(path);
    if (fd < 0) return errno == EEXIST ? CO_E_OBJISREG : E_ACCESSDENIED;
    *out = fd;
    return S_OK;
}

class Connection;
using ConnPtr = std::shared_ptr<Connection>;

// What one server process answered to complete name look-ups for one
// shared class table: the ids by the key of the look-up (names_key).
struct ClassNames {
    std::unordered_map<std::u16string, std::vector<DispId>> answers;
};

// Tables by server process, class and table number; each lives while a
// connection or proxy holds it.
std::map<std::string, std::weak_ptr<ClassNames>> g_class_names;

std::shared_ptr<ClassNames> class_names(const Guid& server, const Guid& cls, uint32_t table) {
    std::string key(reinterpret_cast<const char*>(&server), sizeof server);
    key.append(reinterpret_cast<const char*>(&cls), sizeof cls);
    key.append(reinterpret_cast<const char*>(&table), sizeof table);
    std::erase_if(g_class_names, [](const auto& e) { return e.second.expired(); });
    std::weak_ptr<ClassNames>& slot = g_class_names[key];
    std::shared_ptr<ClassNames> names = slot.lock();
    if (!names) {
        names = std::make_shared<ClassNames>();
        slot = names;
    }
    return names;
}

// The key of a look-up: the locale, then each name with A-Z folded (as
// every name look-up compares them) and a 0 after it.  Empty when a name
// is missing: such a look-up is not kept.
std::u16string names_key(const char16_t* const* names, uint32_t count, uint32_t lcid) {
    std::u16string key;
    key += char16_t(lcid >> 16);
    key += char16_t(lcid & 0xFFFFu);
    for (uint32_t i = 0; i < count; ++i) {
        if (!names[i]) return {};
        for (const char16_t* p = names[i]; *p; ++p) key += *p >= u'A' && *p <= u'Z' ? char16_t(*p + 32) : *p;
        key += u'\0';
    }
    return key;
}

// This process as a server of shared tables: a random identifier, drawn
// anew in a forked child, and the tables' numbers in the order they were
// first exported.
struct ServerIdentity {
    pid_t pid = 0;
    Guid id;
    std::map<const void*, uint32_t> tables;
};

ServerIdentity& server_identity() {
    static ServerIdentity self;
    if (self.pid != ::getpid()) {
        self.pid = ::getpid();
        self.tables.clear();
        if (::getrandom(&self.id, sizeof self.id, 0) != ssize_t(sizeof self.id)) {
            std::random_device rd;
            uint32_t w[4] = {rd(), rd(), rd(), rd()};
            std::memcpy(&self.id, w, sizeof self.id);
        }
    }
    return self;
}

class Proxy final : public Object<Dispatch> {
  public:
    Proxy(ConnPtr c, uint32_t id) : conn_(std::move(c)), id_(id) {}
    ~Proxy() override;
    HRESULT get_type_info_count(uint32_t* out) override {
        if (!out) return E_POINTER;
        *out = 0;
        return S_OK;
    }
    HRESULT get_type_info(uint32_t, uint32_t, TypeInfo** out) override {
        if (out) *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT get_ids_of_names(const Guid& riid, const char16_t* const* names, uint32_t count, uint32_t lcid,
                             DispId* out) override;
    HRESULT invoke(DispId id, const Guid& riid, uint32_t lcid, uint16_t flags, DispParams* params,
                   Variant* result, ExcepInfo* excep, uint32_t* arg_err) override;

    const ConnPtr conn_;
    const uint32_t id_;
    uint32_t remote_refs_ = 0;
    // The answers kept for the object's class, when its table is shared.
    std::shared_ptr<ClassNames> names_;

  private:
    // One look-up at the server.
    HRESULT ask_names(const char16_t* const* names, uint32_t count, uint32_t lcid, DispId* out);
    // The look-up of a key asked again at the server.
    HRESULT ask_again(const std::u16string& key, std::vector<DispId>* out);
    // One call; key and ids are the kept look-up that gave id (key empty
    // when id did not come from what was kept).
    HRESULT send_invoke(DispId id, uint32_t lcid, uint16_t flags, DispParams* params, Variant* result,
                        ExcepInfo* excep, uint32_t* arg_err, const std::u16string& key,
                        const std::vector<DispId>& ids);

    // The last look-up this proxy answered from what was kept, and its ids.
    std::u16string last_key_;
    std::vector<DispId> last_ids_;
};

struct Export {
    Dispatch* disp;  // one reference held
    uint32_t sends;
    Unknown* identity;  // the object's IUnknown, a key only
    // SharedNames: the class and the table's number in this process.
    bool shared = false;
    Guid cls{};
    uint32_t table = 0;
};

// Every connection that exports an object is one external connection of
// it; a weak table entry lets go of its object when the last one ends.
void external_gained(Unknown* identity);
void external_lost(Unknown* identity);

std::vector<std::weak_ptr<Connection>> g_conns;
std::vector<ConnPtr> g_served;  // server-side connections, kept until the peer closes

class Connection final : public std::enable_shared_from_this<Connection>, public ObjectMarshal {
  public:
    explicit Connection(int fd) : fd_(fd) {}
    ~Connection() { close_now(); }

    int fd() const { return fd_; }
    bool dead() const { return fd_ < 0; }

    // What a server-side connection offers its client.
    Ref<ClassFactory> factory;
    Ref<Unknown> root;

    void close_now() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        names_held_.clear();
        // the peer's last Release of everything it held
        std::map<uint32_t, Export> ex;
        ex.swap(exports_);
        by_identity_.clear();
        for (auto& [id, e] : ex) {
            external_lost(e.identity);
            e.disp->release();
        }
    }

    // Reads what has arrived and handles every complete frame.  Returns
    // false once the connection is closed.
    bool on_readable() {
        ConnPtr self = shared_from_this();
        // one read a round: a peer that never stops sending cannot make the
        // buffer grow without its frames being handled
        uint8_t buf[65536];
        ssize_t n;
        do {
            n = ::read(fd_, buf, sizeof buf);
        } while (n < 0 && errno == EINTR);
        bool ended = n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
        if (n > 0) in_.insert(in_.end(), buf, buf + n);
        process_frames();  // what came before the end still counts
        if (ended) close_now();
        return !dead();
    }

    // Handles the complete frames that have arrived, up to and including
    // the first reply: its caller decodes it before anything after it
    // (a release of an object the reply names) is looked at.
    void process_frames() {
        ConnPtr self = shared_from_this();
        std::vector<uint8_t> body;
        while (!dead()) {
            int got = next_frame(body);
            if (got < 0) {
                close_now();
                break;
            }
            if (got == 0) break;
            if (handle(body)) break;
        }
    }

    // Whether a whole frame (or a bad length) waits in the buffer.
    bool has_frame() const {
        if (dead() || in_.size() < 4) return false;
        uint32_t n;
        std::memcpy(&n, in_.data(), 4);
        return n > kMaxFrame || n < 5 || in_.size() - 4 >= n;
    }

    bool send(const std::vector<uint8_t>& body) {
        if (dead()) return false;
        if (body.size() > kMaxFrame) return false;
        uint32_t n = static_cast<uint32_t>(body.size());
        std::vector<uint8_t> frame(reinterpret_cast<const uint8_t*>(&n),
                                   reinterpret_cast<const uint8_t*>(&n) + 4);
        frame.insert(frame.end(), body.begin(), body.end());
        size_t off = 0;
        int64_t give_up = now_ms() + 10000;
        while (off < frame.size()) {
            ssize_t w = ::send(fd_, frame.data() + off, frame.size() - off, MSG_NOSIGNAL);
            if (w > 0) {
                off += static_cast<size_t>(w);
                continue;
            }
            if (w < 0 && errno == EINTR) continue;
            if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && now_ms() < give_up) {
                pollfd p{fd_, POLLOUT, 0};
                ::poll(&p, 1, 100);
                continue;
            }
            close_now();
            return false;
        }
        return true;
    }

    // Sends a request and waits for its reply (serving other calls
    // meanwhile).
    HRESULT call(WireWriter& w, std::vector<uint8_t>* reply) {
        ConnPtr self = shared_from_this();
        if (dead()) return RPC_E_DISCONNECTED;
        uint32_t id = next_call_++;
        std::memcpy(w.buffer().data() + 1, &id, 4);
        awaited_.insert(id);
        ++g_round_trips;
        if (!send(w.buffer())) {
            awaited_.erase(id);
            return RPC_E_DISCONNECTED;
        }
        int64_t start = now_ms();
        for (;;) {
            auto it = replies_.find(id);
            if (it != replies_.end()) {
                *reply = std::move(it->second);
                replies_.erase(it);
                awaited_.erase(id);
                return S_OK;
            }
            if (dead()) {
                awaited_.erase(id);
                return RPC_E_DISCONNECTED;
            }
            serve_round(100);
            if (g_hooks.pump) g_hooks.pump(g_hooks.ctx);
            HRESULT stop = S_OK;
            if (g_hooks.interrupted && g_hooks.interrupted(g_hooks.ctx))
                stop = RPC_E_CALL_CANCELED;
            else if (g_hooks.timeout_ms > 0 && now_ms() - start >= g_hooks.timeout_ms)
                stop = RPC_E_TIMEOUT;
            if (stop != S_OK && replies_.find(id) == replies_.end()) {
                awaited_.erase(id);
                abandoned_.insert(id);
                return stop;
            }
        }
    }

    // A proxy's release while a reply is being made waits until that reply
    // has gone: the reply may still name the object.
    void release_later(uint32_t id, uint32_t count) {
        if (serving_ > 0)
            releases_.emplace_back(id, count);
        else
            send_release(id, count);
    }

    void send_release(uint32_t id, uint32_t count) {
        WireWriter w;
        w.u8(kRelease);
        w.u32(0);
        w.u32(id);
        w.u32(count);
        send(w.buffer());
    }

    void forget_proxy(uint32_t id) { proxies_.erase(id); }

    bool put_object(WireWriter& w, Unknown* obj) override {
        if (!obj) {
            w.u8(0);
            w.u32(0);
            return true;
        }
        if (auto* p = dynamic_cast<Proxy*>(obj); p && p->conn_.get() == this) {
            w.u8(2);  // one of the receiver's own objects, going home
            w.u32(p->id_);
            return true;
        }
        Ref<Dispatch> d = query<Dispatch>(obj);
        if (!d) return false;
        Ref<Unknown> identity = query<Unknown>(obj);
        uint32_t id;
        auto it = by_identity_.find(identity.get());
        if (it != by_identity_.end()) {
            id = it->second;
            ++exports_[id].sends;
        } else {
            id = next_export_++;
            Export e{d.detach(), 1, identity.get()};
            if (Ref<SharedNames> shared = query<SharedNames>(obj)) {
                if (const void* table = shared->names_table(&e.cls)) {
                    auto& tables = server_identity().tables;
                    e.table = tables.emplace(table, uint32_t(tables.size() + 1)).first->second;
                    e.shared = true;
                }
            }
            exports_[id] = e;
            by_identity_[identity.get()] = id;
            external_gained(identity.get());
        }
        const Export& e = exports_[id];
        if (e.shared) {
            w.u8(3);
            w.u32(id);
            w.guid(e.cls);
            w.guid(server_identity().id);
            w.u32(e.table);
        } else {
            w.u8(1);
            w.u32(id);
        }
        return true;
    }

    bool get_object(WireReader& r, Dispatch** out) override {
        uint8_t tag;
        uint32_t id;
        *out = nullptr;
        if (!r.u8(&tag) || !r.u32(&id)) return false;
        if (tag == 0) return true;
        if (tag == 2) {
            auto it = exports_.find(id);
            if (it == exports_.end()) return false;
            it->second.disp->add_ref();
            *out = it->second.disp;
            return true;
        }
        if ((tag != 1 && tag != 3) || id == 0) return false;
        Guid cls{}, server{};
        uint32_t table = 0;
        if (tag == 3 && (!r.guid(&cls) || !r.guid(&server) || !r.u32(&table))) return false;
        auto it = proxies_.find(id);
        Proxy* p;
        if (it != proxies_.end()) {
            p = it->second;
            p->add_ref();
        } else {
            p = new Proxy(shared_from_this(), id);
            p->add_ref();
            proxies_[id] = p;
        }
        // An object's class does not change: the first report stands.
        if (tag == 3 && !p->names_) {
            p->names_ = class_names(server, cls, table);
            if (std::find(names_held_.begin(), names_held_.end(), p->names_) == names_held_.end())
                names_held_.push_back(p->names_);
        }
        ++p->remote_refs_;
        *out = p;
        return true;
    }

  private:
    // 1 a body was taken, 0 more bytes needed, -1 a length beyond the limit.
    int next_frame(std::vector<uint8_t>& body) {
        if (in_.size() < 4) return 0;
        uint32_t n;
        std::memcpy(&n, in_.data(), 4);
        if (n > kMaxFrame || n < 5) return -1;
        if (in_.size() - 4 < n) return 0;
        body.assign(in_.begin() + 4, in_.begin() + 4 + n);
        in_.erase(in_.begin(), in_.begin() + 4 + n);
        return 1;
    }

    // Handles one frame; true when it was a reply that a caller awaits.
    bool handle(const std::vector<uint8_t>& body) {
        WireReader r(body.data(), body.size());
        uint8_t kind;
        uint32_t call_id;
        if (!r.u8(&kind) || !r.u32(&call_id)) {
            close_now();
            return false;
        }
        if (kind == kReply) {
            if (abandoned_.erase(call_id)) return false;  // its caller has given up
            if (!awaited_.count(call_id) || replies_.count(call_id)) {
                close_now();
                return false;
            }
            replies_[call_id] = body;
            return true;
        }
        WireWriter w;
        w.u8(kReply);
        w.u32(call_id);
        bool ok;
        ++serving_;
        switch (kind) {
        case kCreate: ok = serve_create(r, w); break;
        case kBind: ok = serve_bind(r, w); break;
        case kGetIds: ok = serve_get_ids(r, w); break;
        case kInvoke: ok = serve_invoke(r, w); break;
        case kRelease:
            serve_release(r);
            ok = true;
            break;
        default: ok = false; break;
        }
        if (!ok)
            close_now();  // garbage: the connection ends, nothing more is trusted
        else if (kind != kRelease)
            send(w.buffer());
        if (--serving_ == 0) {
            std::vector<std::pair<uint32_t, uint32_t>> later;
            later.swap(releases_);
            for (auto [id, count] : later)
                if (!dead()) send_release(id, count);
        }
        return false;
    }

    bool serve_create(WireReader& r, WireWriter& w) {
        Guid iid;
        if (!r.guid(&iid) || !r.at_end()) return false;
        HRESULT h = E_UNEXPECTED;
        Ref<Unknown> obj;
        if (factory) h = factory->create_instance(nullptr, IID_IDispatch, obj.put_void());
        return reply_object(w, h, obj.get());
    }

    bool serve_bind(WireReader& r, WireWriter& w) {
        if (!r.at_end()) return false;
        return reply_object(w, root ? S_OK : MK_E_UNAVAILABLE, root.get());
    }

    bool reply_object(WireWriter& w, HRESULT h, Unknown* obj) {
        if (succeeded(h) && !obj) h = E_UNEXPECTED;
        size_t mark = w.buffer().size();
        w.i32(h);
        if (succeeded(h) && !put_object(w, obj)) {
            w.buffer().resize(mark);
            w.i32(E_NOINTERFACE);
            put_object(w, nullptr);
        } else if (failed(h)) {
            put_object(w, nullptr);
        }
        return true;
    }

    Dispatch* exported(uint32_t id) {
        auto it = exports_.find(id);
        return it == exports_.end() ? nullptr : it->second.disp;
    }

    bool serve_get_ids(WireReader& r, WireWriter& w) {
        uint32_t id, lcid, n;
        if (!r.u32(&id) || !r.u32(&lcid) || !r.u32(&n) || n == 0 || n > kMaxNames) return false;
        std::vector<Bstr> names(n, nullptr);
        bool ok = true;
        for (uint32_t i = 0; i < n && ok; ++i) ok = r.string(&names[i]) && names[i];
        ok = ok && r.at_end();
        std::vector<DispId> ids(n, DISPID_UNKNOWN);
        Ref<Dispatch> d(exported(id));
        if (ok) {
            HRESULT h =
                d ? d->get_ids_of_names(IID_NULL, names.data(), n, lcid, ids.data()) : CO_E_OBJNOTCONNECTED;
            w.i32(h);
            w.u32(n);
            for (DispId x : ids) w.i32(x);
        }
        for (Bstr s : names) bstr_free(s);
        return ok;
    }

    bool serve_invoke(WireReader& r, WireWriter& w) {
        uint32_t id, lcid, argc, named;
        int32_t dispid;
        uint16_t flags;
        uint8_t want;
        if (!r.u32(&id) || !r.i32(&dispid) || !r.u32(&lcid) || !r.u16(&flags) || !r.u8(&want) ||
            !r.u32(&argc) || !r.u32(&named))
            return false;
        if (argc > kMaxArgs || named > argc || want > 1 || argc * 2 + named * 4 > r.left()) return false;
        std::vector<DispId> named_ids(named);
        for (auto& x : named_ids)
            if (!r.i32(&x)) return false;
        std::vector<Variant> args(argc), store(argc);
        std::vector<uint8_t> byref(argc, 0);
        bool ok = true;
        uint32_t got = 0;
        for (; got < argc && ok; ++got) {
            WireRef ref = WireRef::none;
            ok = succeeded(wire_get_variant(r, &store[got], &ref, *this));
            byref[got] = ref != WireRef::none;
            if (ok && ref == WireRef::variant) {
                args[got].vt = VT_BYREF | VT_VARIANT;
                args[got].pvar = &store[got];
            } else if (ok && ref == WireRef::typed) {
                args[got].vt = static_cast<VarType>(store[got].vt | VT_BYREF);
                args[got].byref = &store[got].raw;
            } else if (ok) {
                args[got] = store[got];
                variant_init(&store[got]);
            }
        }
        ok = ok && r.at_end();
        if (ok) {
            Ref<Dispatch> d(exported(id));
            DispParams p{args.data(), named_ids.data(), argc, named};
            ScopedVariant result;
            ExcepInfo ex;
            uint32_t arg_err = 0;
            ErrorInfo* stale = nullptr;
            error_info_get(&stale);  // what an earlier call left is not this call's
            if (stale) stale->release();
            HRESULT h =
                d ? d->invoke(dispid, IID_NULL, lcid, flags, &p, want ? &result : nullptr, &ex, &arg_err)
                  : CO_E_OBJNOTCONNECTED;
            if (h == DISP_E_EXCEPTION && ex.deferred_fill) ex.deferred_fill(&ex);
            size_t hr_at = w.buffer().size();
            w.i32(h);
            if (want) {
                size_t mark = w.buffer().size();
                if (failed(wire_put_variant(w, result, *this))) {
                    // a result that cannot travel (an object without
                    // Dispatch): the caller gets a type mismatch
                    w.buffer().resize(mark);
                    w.u16(VT_EMPTY);
                    if (succeeded(h)) {
                        HRESULT mismatch = DISP_E_TYPEMISMATCH;
                        std::memcpy(w.buffer().data() + hr_at, &mismatch, 4);
                    }
                }
            }
            w.u32(argc);
            for (uint32_t i = 0; i < argc; ++i) {
                w.u8(byref[i]);
                size_t mark = w.buffer().size();
                if (byref[i] && failed(wire_put_variant(w, store[i], *this))) {
                    w.buffer().resize(mark);
                    w.u16(VT_EMPTY);
                }
            }
            w.u16(ex.code);
            w.i32(ex.scode);
            w.string(ex.source);
            w.string(ex.description);
            w.string(ex.help_file);
            w.u32(ex.help_context);
            w.u32(arg_err);
            ErrorInfo* info = nullptr;
            if (failed(h) && error_info_get(&info) == S_OK && info) {
                ErrorFields f = error_info_fields(info);
                info->release();
                w.u8(1);
                w.guid(f.guid);
                w.text(f.source);
                w.text(f.description);
                w.text(f.help_file);
                w.u32(f.help_context);
            } else {
                w.u8(0);
            }
            excepinfo_clear(&ex);
        }
        for (uint32_t i = 0; i < argc; ++i) {
            if (i < got && !byref[i]) variant_clear(&args[i]);
            variant_clear(&store[i]);
        }
        return ok;
    }

    void serve_release(WireReader& r) {
        uint32_t id, count;
        if (!r.u32(&id) || !r.u32(&count) || !r.at_end()) return close_now();
        auto it = exports_.find(id);
        if (it == exports_.end()) return;
        it->second.sends -= std::min(count, it->second.sends);
        if (it->second.sends == 0) {
            Dispatch* d = it->second.disp;
            Unknown* identity = it->second.identity;
            exports_.erase(it);
            by_identity_.erase(identity);
            external_lost(identity);
            d->release();
        }
    }

  public:
    // Polls listeners and connections for up to timeout_ms and handles what
    // is ready; the number of ready descriptors.
    static int serve_round(int timeout_ms);

  private:
    int fd_;
    std::vector<uint8_t> in_;
    std::map<uint32_t, Export> exports_;
    std::map<Unknown*, uint32_t> by_identity_;
    uint32_t next_export_ = 1;
    std::map<uint32_t, Proxy*> proxies_;
    uint32_t next_call_ = 1;
    std::set<uint32_t> awaited_, abandoned_;
    std::map<uint32_t, std::vector<uint8_t>> replies_;
    int serving_ = 0;
    std::vector<std::pair<uint32_t, uint32_t>> releases_;
    // The answers kept for the peer's shared tables.
    std::vector<std::shared_ptr<ClassNames>> names_held_;
};

Proxy::~Proxy() {
    conn_->forget_proxy(id_);
    if (!conn_->dead()) conn_->release_later(id_, remote_refs_);
}

HRESULT Proxy::get_ids_of_names(const Guid& riid, const char16_t* const* names, uint32_t count, uint32_t lcid,
                                DispId* out) {
    if (!names || !out) return E_POINTER;
    if (!(riid == IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    if (count == 0 || count > kMaxNames) return E_INVALIDARG;
    std::u16string key;
    if (names_) {
        key = names_key(names, count, lcid);
        auto it = key.empty() ? names_->answers.end() : names_->answers.find(key);
        if (it != names_->answers.end()) {
            std::copy(it->second.begin(), it->second.end(), out);
            last_ids_ = it->second;
            last_key_ = std::move(key);
            return S_OK;
        }
    }
    last_key_.clear();
    HRESULT h = ask_names(names, count, lcid, out);
    if (h == S_OK && names_ && !key.empty()) {
        if (names_->answers.size() >= kMaxKeptNames) names_->answers.clear();
        names_->answers[key].assign(out, out + count);
    }
    return h;
}

HRESULT Proxy::ask_again(const std::u16string& key, std::vector<DispId>* out) {
    const uint32_t lcid = uint32_t(key[0]) << 16 | key[1];
    std::vector<std::u16string> parts;
    for (size_t at = 2; at < key.size();) {
        size_t end = key.find(u'\0', at);
        parts.push_back(key.substr(at, end - at));
        at = end + 1;
    }
    std::vector<const char16_t*> names;
    for (const std::u16string& n : parts) names.push_back(n.c_str());
    out->assign(names.size(), DISPID_UNKNOWN);
    return ask_names(names.data(), uint32_t(names.size()), lcid, out->data());
}

HRESULT Proxy::ask_names(const char16_t* const* names, uint32_t count, uint32_t lcid, DispId* out) {
    WireWriter w;
    w.u8(kGetIds);
    w.u32(0);
    w.u32(id_);
    w.u32(lcid);
    w.u32(count);
    for (uint32_t i = 0; i < count; ++i) {
        std::u16string_view n = names[i] ? std::u16string_view(names[i]) : std::u16string_view();
        w.u32(static_cast<uint32_t>(n.size() * 2));
        w.bytes(n.data(), n.size() * 2);
    }
    std::vector<uint8_t> reply;
    HRESULT h = conn_->call(w, &reply);
    if (failed(h)) return h;
    WireReader r(reply.data() + 5, reply.size() - 5);
    int32_t result;
    uint32_t n;
    if (!r.i32(&result) || !r.u32(&n) || n != count) return RPC_E_INVALID_DATAPACKET;
    for (uint32_t i = 0; i < n; ++i)
        if (!r.i32(&out[i])) return RPC_E_INVALID_DATAPACKET;
    return r.at_end() ? result : RPC_E_INVALID_DATAPACKET;
}

// Stores a returned by-reference value into the caller's storage.
void write_back(Variant& arg, Variant& value) {
    VarType t = arg.vt & ~VT_BYREF;
    if (t == VT_VARIANT) {
        variant_clear(arg.pvar);
        *arg.pvar = value;
        variant_init(&value);
        return;
    }
    ScopedVariant conv;
    if (failed(variant_change_type(&conv, &value, 0, t))) return;  // keeps the caller's value
    if (t & VT_ARRAY) {
        safearray_destroy(*arg.parray);
        *arg.parray = conv.array;
    } else {
        switch (t) {
        case VT_I2: *arg.pi2 = conv.i2; break;
        case VT_BOOL: *arg.pbool = conv.boolean; break;
        case VT_I4: *arg.pi4 = conv.i4; break;
        case VT_ERROR: *arg.pscode = conv.scode; break;
        case VT_UI1: *arg.pui1 = conv.ui1; break;
        case VT_R4: *arg.pr4 = conv.r4; break;
        case VT_R8: *arg.pr8 = conv.r8; break;
        case VT_DATE: *arg.pdate = conv.date; break;
        case VT_CY: *arg.pcy = conv.cy; break;
        case VT_BSTR:
            bstr_free(*arg.pbstr);
            *arg.pbstr = conv.bstr;
            break;
        case VT_DISPATCH:
            if (*arg.pdisp) (*arg.pdisp)->release();
            *arg.pdisp = conv.disp;
            break;
        case VT_UNKNOWN:
            if (*arg.punk) (*arg.punk)->release();
            *arg.punk = conv.unk;
            break;
        default: return;
        }
    }
    variant_init(&conv);  // ownership went to the caller's storage
}

HRESULT Proxy::invoke(DispId id, const Guid& riid, uint32_t lcid, uint16_t flags, DispParams* params,
                      Variant* result, ExcepInfo* excep, uint32_t* arg_err) {
    if (!(riid == IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    DispParams none;
    if (!params) params = &none;
    if (params->arg_count > kMaxArgs || params->named_count > params->arg_count ||
        (params->arg_count && !params->args) || (params->named_count && !params->named_ids))
        return E_INVALIDARG;
    // Copies: calls served while this one waits may use the proxy.
    if (names_ && !last_key_.empty() && last_ids_[0] == id)
        return send_invoke(id, lcid, flags, params, result, excep, arg_err, std::u16string(last_key_),
                           std::vector<DispId>(last_ids_));
    return send_invoke(id, lcid, flags, params, result, excep, arg_err, {}, {});
}

HRESULT Proxy::send_invoke(DispId id, uint32_t lcid, uint16_t flags, DispParams* params, Variant* result,
                           ExcepInfo* excep, uint32_t* arg_err, const std::u16string& key,
                           const std::vector<DispId>& ids) {
    WireWriter w;
    w.u8(kInvoke);
    w.u32(0);
    w.u32(id_);
    w.i32(id);
    w.u32(lcid);
    w.u16(flags);
    w.u8(result ? 1 : 0);
    w.u32(params->arg_count);
    w.u32(params->named_count);
    for (uint32_t i = 0; i < params->named_count; ++i) w.i32(params->named_ids[i]);
    for (uint32_t i = 0; i < params->arg_count; ++i) {
        HRESULT h = wire_put_variant(w, params->args[i], *conn_);
        if (failed(h)) {
            if (arg_err) *arg_err = i;
            return h == DISP_E_BADVARTYPE ? h : DISP_E_TYPEMISMATCH;
        }
    }
    if (w.buffer().size() > kMaxFrame) return E_OUTOFMEMORY;
    std::vector<uint8_t> reply;
    HRESULT h = conn_->call(w, &reply);
    if (failed(h)) return h;
    WireReader r(reply.data() + 5, reply.size() - 5);
    int32_t hr_call;
    if (!r.i32(&hr_call)) return RPC_E_INVALID_DATAPACKET;
    ScopedVariant res;
    if (result && failed(wire_get_variant(r, &res, nullptr, *conn_))) return RPC_E_INVALID_DATAPACKET;
    uint32_t argc;
    if (!r.u32(&argc) || argc != params->arg_count) return RPC_E_INVALID_DATAPACKET;
    std::vector<ScopedVariant> back(argc);
    std::vector<uint8_t> has(argc, 0);
    for (uint32_t i = 0; i < argc; ++i) {
        if (!r.u8(&has[i]) || has[i] > 1) return RPC_E_INVALID_DATAPACKET;
        if (has[i] &&
            (!(params->args[i].vt & VT_BYREF) || failed(wire_get_variant(r, &back[i], nullptr, *conn_))))
            return RPC_E_INVALID_DATAPACKET;
    }
    ExcepInfo ex;
    uint32_t err_index;
    uint8_t has_info;
    bool ok = r.u16(&ex.code) && r.i32(&ex.scode) && r.string(&ex.source) && r.string(&ex.description) &&
              r.string(&ex.help_file) && r.u32(&ex.help_context) && r.u32(&err_index) && r.u8(&has_info);
    ErrorFields f;
    if (ok && has_info == 1)
        ok = r.guid(&f.guid) && r.text(&f.source) && r.text(&f.description) && r.text(&f.help_file) &&
             r.u32(&f.help_context);
    else if (has_info > 1)
        ok = false;
    if (!ok || !r.at_end()) {
        excepinfo_clear(&ex);
        return RPC_E_INVALID_DATAPACKET;
    }
    if (!key.empty() && (hr_call == DISP_E_MEMBERNOTFOUND || hr_call == DISP_E_PARAMNOTFOUND)) {
        // Refused with ids that were kept: do the names still give them?
        std::vector<DispId> fresh;
        HRESULT look = ask_again(key, &fresh);
        if (failed(look) || fresh != ids) {
            // They changed: nothing kept for the class holds any more, and
            // the call goes as it would have without it.
            names_->answers.clear();
            last_key_.clear();
            excepinfo_clear(&ex);
            if (failed(look)) return look;
            names_->answers[key] = fresh;
            std::vector<DispId> named(params->named_ids, params->named_ids + params->named_count);
            for (DispId& n : named)
                for (size_t i = 1; i < ids.size(); ++i)
                    if (n == ids[i]) {
                        n = fresh[i];
                        break;
                    }
            DispParams again = *params;
            again.named_ids = named.empty() ? nullptr : named.data();
            return send_invoke(fresh[0], lcid, flags, &again, result, excep, arg_err, {}, {});
        }
    }
    for (uint32_t i = 0; i < argc; ++i)
        if (has[i]) write_back(params->args[i], back[i]);
    if (result) {
        variant_clear(result);
        *result = res;
        variant_init(&res);
    }
    if (excep)
        *excep = ex;
    else
        excepinfo_clear(&ex);
    if (arg_err && (hr_call == DISP_E_TYPEMISMATCH || hr_call == DISP_E_PARAMNOTFOUND)) *arg_err = err_index;
    if (has_info == 1) error_info_set(make_error_info(f));
    return hr_call;
}

struct Listener {
    int fd = -1;
    std::string path;
    Ref<ClassFactory> factory;
    Ref<Unknown> object;
    std::u16string name;  // table entries: their name
    bool single_use = false;
    bool weak = false;             // table entries: held only while clients hold the object
    Unknown* identity = nullptr;  // the object's IUnknown, a key only
};

std::map<uint32_t, Listener> g_listeners;
uint32_t g_next_listener = 1;
std::map<Unknown*, uint32_t> g_external;  // identity -> connections exporting it

void close_listener(Listener& l) {
    if (l.fd >= 0) {
        ::close(l.fd);
        ::unlink(l.path.c_str());
    }
    l.fd = -1;
}

// Connections still open when the process ends are closed after the
// tables above are gone: from then on nothing is looked up.
bool g_tables_gone = false;
struct TablesGone {
    ~TablesGone() { g_tables_gone = true; }
} g_tables_guard;

void external_gained(Unknown* identity) { ++g_external[identity]; }

void external_lost(Unknown* identity) {
    if (g_tables_gone) return;
    auto it = g_external.find(identity);
    if (it == g_external.end() || --it->second > 0) return;
    g_external.erase(it);
    // The name goes with the object: a later lookup finds nothing, and the
    // name is free for a new registration.  The references are dropped
    // after the walk, since a release may revoke table entries.
    std::vector<Ref<Unknown>> dropped;
    for (auto& [cookie, l] : g_listeners)
        if (l.weak && l.object && l.identity == identity) {
            close_listener(l);
            dropped.push_back(std::move(l.object));
        }
}

void accept_on(uint32_t cookie) {
    auto it = g_listeners.find(cookie);
    if (it == g_listeners.end() || it->second.fd < 0) return;
    Listener& l = it->second;
    int fd = ::accept4(l.fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    if (!peer_is_us(fd)) {
        ::close(fd);  // another user: no service, whatever it sends
        return;
    }
    auto c = std::make_shared<Connection>(fd);
    c->factory = l.factory;
    c->root = l.object;
    g_conns.push_back(c);
    g_served.push_back(c);
    if (l.single_use) close_listener(l);  // one client gets this class object
}

void prune() {
    std::erase_if(g_conns, [](const std::weak_ptr<Connection>& w) {
        auto c = w.lock();
        return !c || c->dead();
    });
    std::erase_if(g_served, [](const ConnPtr& c) { return c->dead(); });
}

int Connection::serve_round(int timeout_ms) {
    prune();
    std::vector<pollfd> fds;
    std::vector<uint32_t> listener_of;
    std::vector<ConnPtr> conn_of;
    for (auto& [cookie, l] : g_listeners)
        if (l.fd >= 0) {
            fds.push_back({l.fd, POLLIN, 0});
            listener_of.push_back(cookie);
            conn_of.push_back(nullptr);
        }
    // frames left in a buffer behind a reply are handled first, without
    // waiting for more input
    std::vector<ConnPtr> ready;
    for (auto& w : g_conns)
        if (auto c = w.lock(); c && c->has_frame()) ready.push_back(c);
    int buffered = static_cast<int>(ready.size());
    for (auto& c : ready) c->process_frames();
    if (buffered) timeout_ms = 0;
    for (auto& w : g_conns)
        if (auto c = w.lock(); c && !c->dead()) {
            fds.push_back({c->fd(), POLLIN, 0});
            listener_of.push_back(0);
            conn_of.push_back(c);
        }
    if (fds.empty()) {
        if (timeout_ms > 0) ::poll(nullptr, 0, timeout_ms);
        return buffered;
    }
    int n = ::poll(fds.data(), fds.size(), timeout_ms);
    if (n <= 0) return buffered;
    for (size_t i = 0; i < fds.size(); ++i) {
        if (!fds[i].revents) continue;
        if (conn_of[i]) {
            if (!conn_of[i]->dead() && conn_of[i]->fd() == fds[i].fd) conn_of[i]->on_readable();
        } else {
            accept_on(listener_of[i]);
        }
    }
    prune();
    return n + buffered;
}

HRESULT bind_remote(const std::string& path, Kind kind, const Guid& iid, void** out, bool* not_running) {
    *not_running = false;
    int fd = connect_path(path);
    if (fd < 0) {
        if (errno == ECONNREFUSED) ::unlink(path.c_str());  // left by a process that has gone
        *not_running = errno == ECONNREFUSED || errno == ENOENT;
        return errno == EACCES ? E_ACCESSDENIED : MK_E_UNAVAILABLE;
    }
    auto c = std::make_shared<Connection>(fd);
    g_conns.push_back(c);
    WireWriter w;
    w.u8(kind);
    w.u32(0);
    if (kind == kCreate) w.guid(iid);
    std::vector<uint8_t> reply;
    HRESULT h = c->call(w, &reply);
    if (failed(h)) return h;
    WireReader r(reply.data() + 5, reply.size() - 5);
    int32_t result;
    Dispatch* d = nullptr;
    if (!r.i32(&result) || !c->get_object(r, &d) || !r.at_end()) {
        if (d) d->release();
        return RPC_E_INVALID_DATAPACKET;
    }
    Ref<Dispatch> obj = Ref<Dispatch>::adopt(d);
    if (failed(result)) return result;
    if (!obj) return RPC_E_INVALID_DATAPACKET;
    return obj->query_interface(iid, out);
}

struct TableEntry {
    std::u16string key;
    uint32_t listener;
};

}  // namespace

HRESULT com_runtime_dir(std::string* out) {
    std::string dir;
    if (!g_dir_override.empty()) {
        dir = g_dir_override;
    } else if (const char* x = std::getenv("XDG_RUNTIME_DIR"); x && *x) {
        dir = std::string(x) + "/zvk-com";
    } else {
        const char* t = std::getenv("TMPDIR");
        dir = std::string(t && *t ? t : "/tmp") + "/zvk-com-" + std::to_string(::geteuid());
    }
    HRESULT h = own_folder(dir);
    if (succeeded(h)) *out = dir;
    return h;
}

void com_set_runtime_dir(std::string dir) { g_dir_override = std::move(dir); }
void com_set_wait_hooks(const WaitHooks& hooks) { g_hooks = hooks; }
void com_set_server_start_timeout(int ms) { g_start_timeout_ms = ms; }

std::vector<int> com_poll_fds() {
    prune();
    std::vector<int> fds;
    for (auto& [cookie, l] : g_listeners)
        if (l.fd >= 0) fds.push_back(l.fd);
    for (auto& w : g_conns)
        if (auto c = w.lock(); c && !c->dead()) fds.push_back(c->fd());
    return fds;
}

uint64_t com_round_trips() { return g_round_trips; }

int com_serve_pending() { return Connection::serve_round(0); }

HRESULT com_serve_until(bool (*done)(void*), void* ctx, int timeout_ms) {
    int64_t start = now_ms();
    while (!done(ctx)) {
        if (timeout_ms >= 0 && now_ms() - start >= timeout_ms) return RPC_E_TIMEOUT;
        Connection::serve_round(50);
    }
    return S_OK;
}

HRESULT listen_class(const Guid& clsid, ClassFactory* factory, bool single_use, uint32_t* cookie) {
    std::string dir;
    HRESULT h = sub_folder("classes", &dir);
    if (failed(h)) return h;
    Listener l;
    l.path = dir + "/" + guid_format(clsid);
    h = listen_path(l.path, &l.fd);
    if (failed(h)) return h;
    l.factory = Ref<ClassFactory>(factory);
    l.single_use = single_use;
    *cookie = g_next_listener++;
    g_listeners.emplace(*cookie, std::move(l));
    return S_OK;
}

void stop_listening(uint32_t cookie) {
    auto it = g_listeners.find(cookie);
    if (it == g_listeners.end()) return;
    close_listener(it->second);
    g_listeners.erase(it);
}

HRESULT remote_create_instance(const Guid& clsid, const std::string& command_line, const Guid& iid,
                               void** out) {
    std::string dir;
    HRESULT h = sub_folder("classes", &dir);
    if (failed(h)) return h;
    const std::string path = dir + "/" + guid_format(clsid);
    bool not_running;
    h = bind_remote(path, kCreate, iid, out, &not_running);
    if (!not_running) return h;
    int err = 0;
    if (host_run(command_line.c_str(), false, false, &err, true) < 0)
        return err == 2 ? CO_E_APPNOTFOUND : CO_E_SERVER_EXEC_FAILURE;
    int64_t give_up = now_ms() + g_start_timeout_ms;
    while (now_ms() < give_up) {
        h = bind_remote(path, kCreate, iid, out, &not_running);
        if (!not_running) return h;
        ::poll(nullptr, 0, 50);
    }
    return CO_E_SERVER_EXEC_FAILURE;
}

std::string rot_socket_path(std::u16string_view name) {
    std::string dir;
    if (failed(sub_folder("rot", &dir))) return "";
    return dir + "/" + encode_name(name);
}

HRESULT rot_register(std::u16string_view name, Unknown* object, uint32_t* cookie, bool weak) {
    if (!object || !cookie) return E_INVALIDARG;
    if (name.empty()) return MK_E_SYNTAX;
    std::string path = rot_socket_path(name);
    if (path.empty()) return E_ACCESSDENIED;
    Listener l;
    l.path = path;
    HRESULT h = listen_path(path, &l.fd);
    if (failed(h)) return h;
    l.object = Ref<Unknown>(object);
    l.name = std::u16string(name);
    l.weak = weak;
    l.identity = query<Unknown>(object).get();
    *cookie = g_next_listener++;
    g_listeners.emplace(*cookie, std::move(l));
    return S_OK;
}

HRESULT rot_revoke(uint32_t cookie) {
    auto it = g_listeners.find(cookie);
    if (it == g_listeners.end() || it->second.name.empty()) return E_INVALIDARG;
    stop_listening(cookie);
    return S_OK;
}

HRESULT rot_get_object(std::u16string_view name, Unknown** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    std::string key = encode_name(name);
    for (auto& [cookie, l] : g_listeners)
        if (!l.name.empty() && encode_name(l.name) == key && l.object) {
            l.object->add_ref();
            *out = l.object.get();
            return S_OK;
        }
    std::string path = rot_socket_path(name);
    if (path.empty()) return E_ACCESSDENIED;
    bool not_running;
    HRESULT h = bind_remote(path, kBind, IID_IUnknown, reinterpret_cast<void**>(out), &not_running);
    return h;
}

namespace {

// The running-object name of a class's active object: "!" and its CLSID.
std::u16string active_object_name(const Guid& clsid) {
    std::string name = "!";
    name += guid_format(clsid);
    return utf8_to_utf16(name);
}

}  // namespace

HRESULT register_active_object(Unknown* object, const Guid& clsid, uint32_t* cookie) {
    return rot_register(active_object_name(clsid), object, cookie);
}

HRESULT get_active_object(const Guid& clsid, Unknown** out) {
    return rot_get_object(active_object_name(clsid), out);
}

HRESULT bind_file(std::u16string_view path, const Guid& iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    Ref<Unknown> running;
    if (succeeded(rot_get_object(path, running.put()))) return running->query_interface(iid, out);
    Guid clsid;
    HRESULT h = class_of_file(path, &clsid);
    if (failed(h)) return h;
    Ref<Unknown> obj;
    h = create_instance(clsid, nullptr, CLSCTX_SERVER, IID_IUnknown, obj.put_void());
    if (failed(h)) return h;
    Ref<PersistFile> pf = query<PersistFile>(obj.get());
    if (!pf) return MK_E_CANTOPENFILE;
    std::u16string p(path);
    h = pf->load(p.c_str(), 0);
    if (failed(h)) return h;
    return obj->query_interface(iid, out);
}

}  // namespace zvk::com
