// The M.Command object: its member table, properties and the routing of
// each method to the mode of its connection.
#include "client/command/command_object.h"

#include "client/command/api_binding.h"
#include "client/command/command_ids.h"
#include "client/command/mco_file.h"
#include "client/command/report_error.h"

namespace zvk::command {

using namespace com;

// Implements the M.Command automation object and the factory that makes it. A call by dispatch id
// is matched against the member table by the table base class and reaches `call` with its member
// entry and arguments. Puts and gets work on the properties in the shared state `s_`, while
// methods check the connected flag first and then go to the TCP/IP or LOCALOLE functions according
// to the mode. A login has to come before Xecute, Do, KeepAlive or Logout, and a logout before the
// next login. Two counters record live objects and server locks for the module.
std::atomic<int> g_live_objects{0};
std::atomic<int> g_server_locks{0};

namespace {

// These numbers belong to this object alone. In LOCALOLE mode localole.cpp calls the main
// program's object with ids of its own: 4 is Logout here but the status property there.
enum : DispId {
    kDo = 1,
    kXecute = 2,
    kLogin = 3,
    kLogout = 4,
    kLoginFromMco = 5,
    kLoadFromMco = 6,
    kSaveToMco = 7,
    kKeepAlive = 8,
    kVersionId = 0x64,
    kType = 0x65,
    kServer = 0x66,
    kUsername = 0x67,
    kPassword = 0x68,
    kVolgrp = 0x69,
    kUci = 0x6a,
    kParams = 0x6b,
    kPort = 0x6c,
    kTimeout = 0x6d,
    kLocalTimeout = 0x6e,
    kPartsize = 0x6f,
    kBufferlen = 0x70,
    kDoMode = 0x71,
    kArrayMode = 0x72,
    kConnected = 0x73,
    kIsUnicode = 0x74,
    kServVersion = 0x75,
    kSparseAware = 0x76,
    kExplicitCallType = 0x77,
};

// Has to agree with v1 to v16 in kDoParams, because it sizes the pointer array that Do fills.
constexpr uint32_t kMaxDoArgs = 16;

// The routine sits at index 0, so v1 is args[1] and v16 is args[16]; the loop in Do relies on this
// offset of one.
constexpr ParamInfo kDoParams[] = {
    {"routine", VT_BSTR},      {"v1", VT_VARIANT, true},  {"v2", VT_VARIANT, true},
    {"v3", VT_VARIANT, true},  {"v4", VT_VARIANT, true},  {"v5", VT_VARIANT, true},
    {"v6", VT_VARIANT, true},  {"v7", VT_VARIANT, true},  {"v8", VT_VARIANT, true},
    {"v9", VT_VARIANT, true},  {"v10", VT_VARIANT, true}, {"v11", VT_VARIANT, true},
    {"v12", VT_VARIANT, true}, {"v13", VT_VARIANT, true}, {"v14", VT_VARIANT, true},
    {"v15", VT_VARIANT, true}, {"v16", VT_VARIANT, true}};
constexpr ParamInfo kCommandParam[] = {{"command", VT_BSTR}};
constexpr ParamInfo kPassParam[] = {{"pass", VT_VARIANT, true}};
constexpr ParamInfo kFileParam[] = {{"filename", VT_BSTR}};
constexpr ParamInfo kFilePassParams[] = {{"filename", VT_BSTR}, {"pass", VT_VARIANT, true}};
constexpr ParamInfo kBstrValue[] = {{"value", VT_BSTR}};
constexpr ParamInfo kI2Value[] = {{"value", VT_I2}};
constexpr ParamInfo kBoolValue[] = {{"value", VT_BOOL}};

// A property that can be read and written has two entries with the same id, told apart by their
// kind, which `call` tests before it switches on the id. Version, Connected, ServVersion and
// SparseAware have a get entry only. A new member needs its id, its entry here and a case in the
// matching switch of `call`.
constexpr MemberInfo kMembers[] = {
    {"Do", kDo, MemberKind::method, VT_VARIANT, kDoParams},
    {"Xecute", kXecute, MemberKind::method, VT_BSTR, kCommandParam},
    {"Login", kLogin, MemberKind::method, VT_I2, kPassParam},
    {"Logout", kLogout, MemberKind::method, VT_I2},
    {"LoginFromMCO", kLoginFromMco, MemberKind::method, VT_I2, kFilePassParams},
    {"LoadFromMCO", kLoadFromMco, MemberKind::method, VT_I2, kFileParam},
    {"SaveToMCO", kSaveToMco, MemberKind::method, VT_I2, kFileParam},
    {"KeepAlive", kKeepAlive, MemberKind::method, VT_I2},
    {"Version", kVersionId, MemberKind::get, VT_BSTR},
    {"Type", kType, MemberKind::get, VT_BSTR},
    {"Type", kType, MemberKind::put, VT_EMPTY, kBstrValue},
    {"Server", kServer, MemberKind::get, VT_BSTR},
    {"Server", kServer, MemberKind::put, VT_EMPTY, kBstrValue},
    {"Username", kUsername, MemberKind::get, VT_BSTR},
    {"Username", kUsername, MemberKind::put, VT_EMPTY, kBstrValue},
    {"Password", kPassword, MemberKind::get, VT_BSTR},
    {"Password", kPassword, MemberKind::put, VT_EMPTY, kBstrValue},
    {"Volgrp", kVolgrp, MemberKind::get, VT_BSTR},
    {"Volgrp", kVolgrp, MemberKind::put, VT_EMPTY, kBstrValue},
    {"UCI", kUci, MemberKind::get, VT_BSTR},
    {"UCI", kUci, MemberKind::put, VT_EMPTY, kBstrValue},
    {"Params", kParams, MemberKind::get, VT_BSTR},
    {"Params", kParams, MemberKind::put, VT_EMPTY, kBstrValue},
    {"Port", kPort, MemberKind::get, VT_I2},
    {"Port", kPort, MemberKind::put, VT_EMPTY, kI2Value},
    {"Timeout", kTimeout, MemberKind::get, VT_I2},
    {"Timeout", kTimeout, MemberKind::put, VT_EMPTY, kI2Value},
    {"LocalTimeout", kLocalTimeout, MemberKind::get, VT_I2},
    {"LocalTimeout", kLocalTimeout, MemberKind::put, VT_EMPTY, kI2Value},
    {"Partsize", kPartsize, MemberKind::get, VT_I2},
    {"Partsize", kPartsize, MemberKind::put, VT_EMPTY, kI2Value},
    {"Bufferlen", kBufferlen, MemberKind::get, VT_I2},
    {"Bufferlen", kBufferlen, MemberKind::put, VT_EMPTY, kI2Value},
    {"DoMode", kDoMode, MemberKind::get, VT_BOOL},
    {"DoMode", kDoMode, MemberKind::put, VT_EMPTY, kBoolValue},
    {"ArrayMode", kArrayMode, MemberKind::get, VT_BOOL},
    {"ArrayMode", kArrayMode, MemberKind::put, VT_EMPTY, kBoolValue},
    {"Connected", kConnected, MemberKind::get, VT_I4},
    {"IsUnicode", kIsUnicode, MemberKind::get, VT_BOOL},
    {"IsUnicode", kIsUnicode, MemberKind::put, VT_EMPTY, kBoolValue},
    {"ServVersion", kServVersion, MemberKind::get, VT_BSTR},
    {"SparseAware", kSparseAware, MemberKind::get, VT_BOOL},
    {"ExplicitCallType", kExplicitCallType, MemberKind::get, VT_BOOL},
    {"ExplicitCallType", kExplicitCallType, MemberKind::put, VT_EMPTY, kBoolValue},
};

// Properties are kept as UTF-8 while automation passes UTF-16, so texts are converted here on the
// way in and by text_value on the way out.
std::string text_arg(CallArgs& args, uint32_t i) { return utf16_to_utf8(bstr_view(args[i].bstr)); }

Variant text_value(const std::string& utf8) { return variant_bstr(utf8_to_utf16(utf8)); }

}  // namespace

const ClassInfo CommandObject::kClass{kCommandIid, "ICommand", kMembers};
// Checks the table while compiling, so an entry that breaks the rules of class_info_valid stops
// the build.
static_assert(class_info_valid(ClassInfo{kCommandIid, "ICommand", kMembers}));

CommandObject::CommandObject() { ++g_live_objects; }

CommandObject::~CommandObject() {
    // Released while connected: log out first.
    if (s_.connected) logout();
    // Clears this thread's error information, including what the logout above may have left there.
    error_info_set(nullptr);
    --g_live_objects;
}

// S_FALSE is a success code in COM, so a caller has to compare with S_OK to learn the answer.
HRESULT CommandObject::interface_supports_error_info(const Guid& iid) {
    return iid == kCommandIid || iid == IID_IDispatch ? S_OK : S_FALSE;
}

// The command interface is the object's dispatch interface under its own id, so the pointer handed
// out is the Dispatch base, not the start of the object.
HRESULT CommandObject::query_more(const Guid& iid, void** out) {
    if (!(iid == kCommandIid)) return E_NOINTERFACE;
    *out = static_cast<Dispatch*>(this);
    // The caller owns the pointer it receives and releases it, hence the added reference.
    add_ref();
    return S_OK;
}

HRESULT CommandObject::get_pages(std::vector<Guid>* pages) {
    if (!pages) return E_POINTER;
    *pages = {kGeneralPageClsid, kTcpipPageClsid};
    return S_OK;
}

// Notes whether a result was asked for before the table base runs the call, since `call` has no
// parameter for it. Do then reads the member on its way to tcpip_do.
HRESULT CommandObject::invoke(DispId id, const Guid& riid, uint32_t lcid, uint16_t flags, DispParams* params,
                              Variant* result, ExcepInfo* excep, uint32_t* arg_err) {
    // Whether the caller wants a result decides the call kind of an
    // explicit Do.
    call_wants_result_ = result != nullptr;
    return TableObject::invoke(id, riid, lcid, flags, params, result, excep, arg_err);
}

// Does not test whether a connection exists; its callers do that first. The password is used for
// TCPIP and LOCAL, while LOCALOLE logs in without one. A type that matches none of the three names
// exactly, including case, gives kErrBadType.
HRESULT CommandObject::login(const std::string& password) {
    if (s_.props.type == "TCPIP" || s_.props.type == "LOCAL") return tcpip_login(s_, password);
    if (s_.props.type == "LOCALOLE") {
        HRESULT h = localole_login(s_);
        // localole_login sets the mode before it asks the main program for its status, so a
        // failure after that point would otherwise leave the mode at localole without a
        // connection.
        if (failed(h)) s_.mode = Mode::none;
        return h;
    }
    return kErrBadType;
}

// Chooses the way out by mode, so the mode may be reset only after the branch.
HRESULT CommandObject::logout() {
    HRESULT h = S_OK;
    if (s_.mode == Mode::tcpip)
        h = tcpip_logout(s_);
    else if (s_.mode == Mode::localole)
        localole_logout(s_);
    // The state is reset even when tcpip_logout reports an error: the caller gets that error, but
    // the object counts as disconnected and can log in again.
    s_.connected = false;
    s_.mode = Mode::none;
    s_.serv_version.clear();
    return h;
}

// Differs from the LoadFromMCO method in that it settles DoMode when the file does not give it,
// raises error information on failure, and may log in.
HRESULT CommandObject::load(const char16_t* path, uint32_t) {
    if (!path) return E_POINTER;
    bool do_mode_given = false;
    HRESULT h = mco_load(s_, utf16_to_utf8(path), &do_mode_given);
    if (failed(h)) return raise_error(h, "The connection file cannot be loaded");
    // A file of another version is only loaded. Without a DoMode of its own it turns the property
    // off, whatever it was before, whereas a "1.0" file turns it on.
    if (s_.file_version != "1.0") {
        if (!do_mode_given) s_.props.do_mode = VARIANT_FALSE;
        return S_OK;
    }
    if (!do_mode_given) s_.props.do_mode = VARIANT_TRUE;
    if (s_.connected) return kErrConnectionState;
    // Uses the password property as it stands after the load.
    return login(s_.props.password);
}

// The member's kind is tested first because a get and a put share one id. Each of the two property
// branches returns by itself, so the code after them sees methods only.
HRESULT CommandObject::call(const MemberInfo& m, CallArgs& args, Variant* result, ExcepInfo*) {
    CommandProps& p = s_.props;
    if (m.kind == MemberKind::put) {
        s_.changed = true;
        Variant& v = args[0];
        switch (m.dispid) {
        case kType: p.type = text_arg(args, 0); return S_OK;
        case kServer: p.server = text_arg(args, 0); return S_OK;
        case kUsername: p.username = text_arg(args, 0); return S_OK;
        case kPassword: p.password = text_arg(args, 0); return S_OK;
        case kVolgrp: p.volgrp = text_arg(args, 0); return S_OK;
        case kUci: p.uci = text_arg(args, 0); return S_OK;
        case kParams: p.params = text_arg(args, 0); return S_OK;
        // The I2 value carries the port's 16 bits: port 40000 arrives as -25536 and the cast turns
        // it back into 40000. The get makes the opposite cast.
        case kPort: p.port = uint16_t(v.i2); return S_OK;
        case kTimeout: p.timeout = v.i2; return S_OK;
        case kLocalTimeout:
            p.local_timeout = v.i2;
            // An open TCP/IP connection takes the new value at once; otherwise it is just stored.
            // Timeout, by contrast, is only stored here.
            if (s_.connected && s_.mode == Mode::tcpip) tcpip_set_timeout(s_);
            return S_OK;
        case kPartsize: p.partsize = v.i2; return S_OK;
        case kBufferlen: p.bufferlen = v.i2; return S_OK;
        case kDoMode: p.do_mode = v.boolean; return S_OK;
        case kArrayMode: p.array_mode = v.boolean; return S_OK;
        case kIsUnicode:
            // The choice of library cannot change under an open connection, so the put is refused
            // until logout.
            if (s_.connected) return DISP_E_MEMBERNOTFOUND;
            p.is_unicode = v.boolean;
            return S_OK;
        case kExplicitCallType:
            // Before a connection the wish is stored as given. On an open one it holds only for
            // TCP/IP with a sparse-capable connection; otherwise the property stays 0 and the put
            // still succeeds, so a caller has to read it back. A LOCALOLE login also sets it to 0.
            if (!v.boolean)
                p.explicit_call_type = 0;
            else if (!s_.connected)
                p.explicit_call_type = 1;
            else if (s_.mode == Mode::tcpip)
                p.explicit_call_type = sparse_capable(s_) ? 1 : 0;
            else
                p.explicit_call_type = 0;
            return S_OK;
        }
        return DISP_E_MEMBERNOTFOUND;
    }
    if (m.kind == MemberKind::get) {
        switch (m.dispid) {
        case kVersionId: *result = text_value(kVersion); return S_OK;
        case kType: *result = text_value(p.type); return S_OK;
        case kServer: *result = text_value(p.server); return S_OK;
        case kUsername: *result = text_value(p.username); return S_OK;
        case kPassword: *result = text_value(p.password); return S_OK;
        case kVolgrp: *result = text_value(p.volgrp); return S_OK;
        case kUci: *result = text_value(p.uci); return S_OK;
        case kParams: *result = text_value(p.params); return S_OK;
        case kPort: *result = variant_i2(int16_t(p.port)); return S_OK;
        case kTimeout: *result = variant_i2(p.timeout); return S_OK;
        case kLocalTimeout: *result = variant_i2(p.local_timeout); return S_OK;
        case kPartsize: *result = variant_i2(p.partsize); return S_OK;
        case kBufferlen: *result = variant_i2(p.bufferlen); return S_OK;
        case kDoMode:
            result->vt = VT_BOOL;
            result->boolean = p.do_mode;
            return S_OK;
        case kArrayMode:
            result->vt = VT_BOOL;
            result->boolean = p.array_mode;
            return S_OK;
        case kConnected: *result = variant_i4(s_.connected ? 1 : 0); return S_OK;
        case kIsUnicode:
            result->vt = VT_BOOL;
            // While connected this tells which library made the connection; otherwise it is the
            // stored wish for the next login.
            result->boolean = s_.connected ? (s_.unicode ? VARIANT_TRUE : VARIANT_FALSE) : p.is_unicode;
            return S_OK;
        case kServVersion: *result = text_value(s_.serv_version); return S_OK;
        case kSparseAware: *result = variant_bool(sparse_capable(s_)); return S_OK;
        case kExplicitCallType:
            result->vt = VT_BOOL;
            result->boolean = p.explicit_call_type;
            return S_OK;
        }
        return DISP_E_MEMBERNOTFOUND;
    }
    // Methods: their 16-bit results are always 0.
    auto done = [&](HRESULT h) {
        // A failed call leaves the result untouched, so its HRESULT is the only sign of failure.
        if (succeeded(h) && m.result == VT_I2) *result = variant_i2(0);
        return h;
    };
    auto password_of = [&](uint32_t i, std::string* out) {
        // An omitted password falls back to the property. It is read when the lambda runs, so
        // LoginFromMCO has to load the file before calling it.
        if (!args.has(i)) {
            *out = p.password;
            return true;
        }
        // The argument may be any type that converts to text, for example the number 1234, which
        // becomes "1234". One that cannot be converted makes the caller return E_INVALIDARG.
        ScopedVariant t;
        if (failed(variant_change_type(&t, &args[i], 0, VT_BSTR))) return false;
        *out = utf16_to_utf8(bstr_view(t.bstr));
        return true;
    };
    switch (m.dispid) {
    case kLogin: {
        if (s_.connected) return kErrConnectionState;
        std::string pass;
        if (!password_of(0, &pass)) return E_INVALIDARG;
        return done(login(pass));
    }
    case kLoginFromMco: {
        if (s_.connected) return kErrConnectionState;
        // If the load fails, no login is tried.
        if (HRESULT h = mco_load(s_, text_arg(args, 0)); failed(h)) return h;
        std::string pass;
        if (!password_of(1, &pass)) return E_INVALIDARG;
        return done(login(pass));
    }
    case kLoadFromMco: return done(mco_load(s_, text_arg(args, 0)));
    case kSaveToMco: return done(mco_save(s_, text_arg(args, 0)));
    case kLogout:
        if (!s_.connected) return kErrConnectionState;
        return done(logout());
    case kKeepAlive:
        if (!s_.connected) return kErrConnectionState;
        // LOCALOLE has nothing to keep alive here and succeeds without calling the main program.
        return done(s_.mode == Mode::tcpip ? tcpip_keepalive(s_) : S_OK);
    case kXecute: {
        if (!s_.connected) return kErrConnectionState;
        std::u16string out;
        std::u16string cmd(bstr_view(args[0].bstr));
        HRESULT h = s_.mode == Mode::tcpip ? tcpip_xecute(s_, cmd, &out) : localole_xecute(s_, cmd, &out);
        // The output is delivered also with an error.
        *result = variant_bstr(out);
        return h;
    }
    case kDo: {
        if (!s_.connected) return kErrConnectionState;
        Variant* vs[kMaxDoArgs];
        uint32_t n = 0;
        // Stops at the first argument not given: with v1, v2 and v4 passed, has(3) is false, n
        // stays 2 and v4 is not sent.
        while (n < kMaxDoArgs && args.has(n + 1)) {
            // Pointers to the arguments themselves, not copies, so that a mode can write back
            // through by-reference ones.
            vs[n] = &args[n + 1];
            ++n;
        }
        std::u16string routine(bstr_view(args[0].bstr));
        // Only the TCP/IP form is told whether a result is wanted.
        if (s_.mode == Mode::tcpip) return tcpip_do(s_, routine, vs, n, call_wants_result_, result);
        return localole_do(s_, routine, vs, n, result);
    }
    }
    return DISP_E_MEMBERNOTFOUND;
}

namespace {

class CommandFactory final : public Object<ClassFactory> {
  public:
    // Clears the out pointer before anything can fail, so a caller never sees a stale one. The
    // local reference keeps the new object alive during the query; if the interface is refused,
    // that reference is the last and the object goes away with it.
    HRESULT create_instance(Unknown* outer, const Guid& iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        Ref<CommandObject> obj = make<CommandObject>();
        return obj->query_interface(iid, out);
    }
    HRESULT lock_server(bool lock) override {
        // Each lock needs its matching unlock, as the counter is shared by all factories of the
        // module.
        lock ? ++g_server_locks : --g_server_locks;
        return S_OK;
    }
};

}  // namespace

Ref<ClassFactory> make_command_factory() { return make<CommandFactory>(); }

}  // namespace zvk::command
