// LOCALOLE mode of the M.Command object: the main program's command object
// found in the running-object table under the base name of `Server`, or
// the main program started with "/Automation" (under the named mutex that
// serialises starting across processes) and looked for again.
#include <chrono>
#include <thread>

#include "client/command/command_ids.h"
#include "client/command/command_state.h"
#include "client/command/report_error.h"
#include "platform/com/error_info.h"
#include "platform/com/remote.h"
#include "platform/host_ipc.h"
#include "platform/host_process.h"

namespace zvk::command {

using namespace com;

namespace {

constexpr DispId kDispDo = 1;
constexpr DispId kDispXecute = 2;
constexpr DispId kDispStatus = 4;
constexpr int kMutexWaitMs = 30000;
constexpr int kStarts = 3;
constexpr int kPolls = 20;
constexpr int kPollPauseMs = 500;

// The command object under the base name, asked for its dispatch
// interface; the object itself is kept too.
bool find_main(const std::string& base, Ref<Unknown>* object, Ref<Dispatch>* dispatch) {
    Ref<Unknown> found;
    if (failed(rot_get_object(utf8_to_utf16(base), found.put()))) return false;
    Ref<Dispatch> d = query<Dispatch>(found.get());
    if (!d) return false;
    *object = std::move(found);
    *dispatch = std::move(d);
    return true;
}

// Holds the start mutex for the scope.
class StartLock {
  public:
    StartLock() {
        bool existed = false;
        if (ipc_mutex_create(&m_, kStartMutex, false, &existed) != 0) return;
        auto end = ipc_ticks_ms() + kMutexWaitMs;
        while (!(owned_ = ipc_mutex_try(&m_)) && ipc_ticks_ms() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ~StartLock() {
        if (m_.fd >= 0) ipc_mutex_close(&m_);
    }
    bool owned() const { return owned_; }

  private:
    ipc_mutex m_;
    bool owned_ = false;
};

// A pause that lets this thread's incoming calls through: the main
// program's registration may call back while it starts.
void pause_serving(int ms) {
    auto never = [](void*) { return false; };
    com_serve_until(never, nullptr, ms);
}

bool local_server_start(CommandState& s) {
    std::string base = localole_base_name(s.props.server);
    std::string command = localole_command_line(s.props.server, s.props.params);
    StartLock lock;
    if (!lock.owned()) return false;
    if (find_main(base, &s.main_object, &s.main_dispatch)) return true;
    for (int attempt = 0; attempt < kStarts; ++attempt) {
        int err = 0;
        // Detached, with nothing to read and its output (the error display
        // of its clients' failed calls among it) going to the null device,
        // not into this program's own output.
        if (host_spawn_fed(command.c_str(), "", 0, &err) < 0) continue;
        for (int poll = 0; poll < kPolls; ++poll) {
            pause_serving(kPollPauseMs);
            if (find_main(base, &s.main_object, &s.main_dispatch)) return true;
        }
    }
    return false;
}

// DISP_E_EXCEPTION: the exception record's texts become this thread's
// error information and its status code the result.
HRESULT pass_exception(HRESULT h, ExcepInfo& ex) {
    if (h != DISP_E_EXCEPTION) return h;
    if (ex.deferred_fill) ex.deferred_fill(&ex);
    HRESULT code = ex.scode ? ex.scode : h;
    ErrorFields f;
    f.guid = kCommandClsid;
    f.source = utf16_to_utf8(bstr_view(ex.source));
    f.description = utf16_to_utf8(bstr_view(ex.description));
    excepinfo_clear(&ex);
    return error_info_raise(code, f);
}

}  // namespace

std::string localole_base_name(std::string_view server) {
    size_t slash = server.rfind('/');
    std::string_view name = slash == std::string_view::npos ? server : server.substr(slash + 1);
    size_t dot = name.rfind('.');
    if (dot != std::string_view::npos) name = name.substr(0, dot);
    return std::string(name);
}

std::string localole_command_line(std::string_view server, std::string_view params) {
    std::string line(server);
    line += " /Automation";
    if (!params.empty()) {
        line += ' ';
        line += params;
    }
    return line;
}

HRESULT localole_login(CommandState& s) {
    if (!local_server_start(s)) return kErrMainProgram;
    s.mode = Mode::localole;
    ScopedVariant status;
    DispParams none;
    HRESULT h = s.main_dispatch->invoke(kDispStatus, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET,
                                        &none, &status, nullptr, nullptr);
    if (failed(h) || status.vt != VT_I4) return kErrMainProgram;
    if (status.i4 != -1) return status_result(status.i4);
    s.props.explicit_call_type = 0;
    s.connected = true;
    std::u16string version;
    if (succeeded(localole_xecute(s, u"w $zv", &version))) s.serv_version = utf16_to_utf8(version);
    error_info_set(nullptr);
    return S_OK;
}

void localole_logout(CommandState& s) {
    s.main_dispatch.reset();
    s.main_object.reset();
}

HRESULT localole_xecute(CommandState& s, std::u16string_view command, std::u16string* output) {
    ScopedVariant arg(variant_bstr(command));
    DispParams p{&arg, nullptr, 1, 0};
    ScopedVariant result;
    ExcepInfo ex;
    HRESULT h = s.main_dispatch->invoke(kDispXecute, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &p,
                                        &result, &ex, nullptr);
    if (failed(h)) return pass_exception(h, ex);
    output->clear();
    if (result.vt == VT_BSTR) *output = bstr_view(result.bstr);
    return S_OK;
}

HRESULT localole_do(CommandState& s, std::u16string_view routine, Variant* const* args, uint32_t count,
                    Variant* result) {
    // The routine first, then v1 onward: the array holds them last first.
    std::vector<Variant> params(count + 1);
    params[count] = variant_bstr(routine);
    for (uint32_t i = 0; i < count; ++i) {
        Variant& slot = params[count - 1 - i];
        if (s.props.do_mode) {
            // Copies without references: the main program cannot change
            // the caller's variables.
            variant_init(&slot);
            if (failed(variant_copy_ind(&slot, args[i]))) variant_init(&slot);
        } else {
            slot = *args[i];  // the caller's own Variant, as it is
        }
    }
    DispParams p{params.data(), nullptr, count + 1, 0};
    ExcepInfo ex;
    ScopedVariant scratch;
    Variant* out = result ? result : &scratch;
    HRESULT h = s.main_dispatch->invoke(kDispDo, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &p, out, &ex,
                                        nullptr);
    variant_clear(&params[count]);
    if (s.props.do_mode)
        for (uint32_t i = 0; i < count; ++i) variant_clear(&params[i]);
    if (failed(h)) return pass_exception(h, ex);
    return S_OK;
}

}  // namespace zvk::command
