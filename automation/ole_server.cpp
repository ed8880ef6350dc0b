// The command object, its class object and their registrations.
#include "automation/ole_server.h"

#include <climits>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#include "automation/mval_locals.h"
#include "automation/mval_variant.h"
#include "base/errnames.h"
#include "base/errors.h"
#include "base/stringstack.h"
#include "database/database.h"
#include "devices/io.h"
#include "engine/job/job.h"
#include "engine/job/jobs.h"
#include "engine/levels/levels.h"
#include "platform/com/activation.h"
#include "platform/com/class_registry.h"
#include "platform/com/remote.h"
#include "platform/gui_bridge.h"

namespace zvk {

using namespace com;

namespace {

class CommandObject;

// One set for the program.  The server keeps no reference of its own on
// the object: the weak table entry and the clients hold it, so its count
// reaches 0 exactly when the last client lets go.
struct ServerState {
    int32_t status = -1;
    uint32_t class_cookie = 0;
    uint32_t rot_cookie = 0;
    std::string routine, xecute_label, html_label;
    bool served = false;
    CommandObject* current = nullptr;
};
ServerState g;

constexpr size_t kNameMax = 8;

struct MemberName {
    const char* name;
    DispId id;
};
constexpr MemberName kMembers[] = {{"DO", kCmdDo}, {"XECUTE", kCmdXecute}, {"HTML", kCmdHtml}};

// A temporary variable made for one argument of a call.
struct TempArg {
    mval ref;
    uint32_t index;  // the argument's DISPPARAMS slot
    bool byref;
};

// Fills the caller's exception record: source "ZVK", the error text (ANSI
// bytes) as description when there is one.
HRESULT fill_exception(ExcepInfo* e, HRESULT scode, const std::string& description) {
    if (!e) return DISP_E_EXCEPTION;
    excepinfo_clear(e);
    e->scode = scode;
    e->source = bstr_alloc(u"ZVK");
    if (!description.empty()) e->description = bstr_alloc(ansi_to_units(description));
    if (!e->source || (!description.empty() && !e->description)) {
        excepinfo_clear(e);
        return E_OUTOFMEMORY;
    }
    return DISP_E_EXCEPTION;
}

// "<NAME>" of an error raised outside the called M code.
std::string error_name_text(const MError& err) {
    char buf[256];
    size_t n = err_format(buf, sizeof buf, err.cls, err.code, err.has_extra ? err.extra.c_str() : nullptr,
                          err.has_extra, "", nullptr, nullptr);
    std::string text(buf, n);
    size_t close = text.find('>');
    return close == std::string::npos ? text : text.substr(0, close + 1);
}

class CommandObject final : public Dispatch {
  public:
    HRESULT query_interface(const Guid& iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid == SharedNames::iid) {
            *out = static_cast<SharedNames*>(&shared_names_);
        } else if (iid == IID_IUnknown || iid == IID_IDispatch) {
            *out = static_cast<Dispatch*>(this);
        } else {
            return E_NOINTERFACE;
        }
        add_ref();
        return S_OK;
    }
    uint32_t add_ref() override { return ++refs_; }
    uint32_t release() override {
        if (refs_ == 0) return 0;  // a release nobody's add_ref paid for
        if (--refs_ == 0) {
            // The last client has let go: RUN, which serves this object,
            // ends at its next look.
            if (g.current == this) {
                g.current = nullptr;
                g.served = true;
                if (gui_bridge.wake) gui_bridge.wake();
            }
            delete this;
            return 0;
        }
        return refs_;
    }
    uint32_t refs() const { return refs_; }

    HRESULT get_type_info_count(uint32_t* out) override {
        if (!out) return E_POINTER;
        *out = 0;
        return S_OK;
    }
    HRESULT get_type_info(uint32_t, uint32_t, TypeInfo** out) override {
        if (out) *out = nullptr;
        return E_NOTIMPL;
    }

    // The first name is a member (any case); the members have no named
    // parameters, so every further name is unknown.
    HRESULT get_ids_of_names(const Guid& riid, const char16_t* const* names, uint32_t count, uint32_t,
                             DispId* out) override {
        if (!(riid == IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
        if (!names || !out) return E_POINTER;
        if (count == 0) return S_OK;
        for (uint32_t i = 0; i < count; ++i) out[i] = DISPID_UNKNOWN;
        if (names[0])
            for (const MemberName& m : kMembers)
                if (names_equal(names[0], m.name)) out[0] = m.id;
        return out[0] != DISPID_UNKNOWN && count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
    }

    HRESULT invoke(DispId id, const Guid& riid, uint32_t, uint16_t, DispParams* params, Variant* result,
                   ExcepInfo* excep, uint32_t* arg_err) override {
        DispParams none;
        if (!params) params = &none;
        if (params->named_count) return DISP_E_NONAMEDARGS;
        if (!(riid == IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
        if (params->arg_count && !params->args) return E_INVALIDARG;
        switch (id) {
        case kCmdStatus:
            if (result) {
                variant_clear(result);
                result->vt = VT_I4;
                result->i4 = g.status;
            }
            return S_OK;
        case kCmdDo:
        case kCmdXecute:
        case kCmdHtml: {
            uint32_t ignored = 0;
            return call_m(id, *params, result, excep, arg_err ? arg_err : &ignored);
        }
        default: return DISP_E_MEMBERNOTFOUND;
        }
    }

  private:
    ~CommandObject() = default;

    HRESULT call_m(DispId id, DispParams& p, Variant* result, ExcepInfo* excep, uint32_t* arg_err);

    uint32_t refs_ = 0;
    // Its names are the fixed three of kMembers: a client in another
    // process may remember them.
    SharedNamesPart shared_names_{*this, kMembers, kCommandObjectClsid};
};

HRESULT CommandObject::call_m(DispId id, DispParams& p, Variant* result, ExcepInfo* excep, uint32_t* arg_err) {
    std::string label, routine;
    bool want = false, parens = false;
    uint32_t count;  // M actual parameters
    if (id == kCmdDo) {
        if (p.arg_count == 0) return DISP_E_BADPARAMCOUNT;
        if (result) {
            variant_clear(result);
            want = true;
        }
        ScopedVariant first;
        HRESULT h = disp_get_param(&p, 0, VT_BSTR, &first, arg_err);
        if (failed(h)) return h;
        CmdEntry entry;
        if (!cmd_entry_parse(units_to_ansi(bstr_view(first.bstr)), &entry)) {
            *arg_err = 0;
            return E_INVALIDARG;
        }
        label = std::move(entry.label);
        routine = std::move(entry.routine);
        parens = entry.parens;
        count = p.arg_count - 1;
    } else {
        if (p.arg_count != 1) return DISP_E_BADPARAMCOUNT;
        label = id == kCmdXecute ? g.xecute_label : g.html_label;
        routine = g.routine;
        count = 1;
    }
    // M code runs in the job that serves the object.
    job_rec* const job = cur_job;
    if (!job) return E_UNEXPECTED;

    char* const saved = stap;
    std::vector<TempArg> temps;
    // Every temporary variable of the call goes when it ends, whatever the
    // way out; the string stack is the caller's again.
    struct Tidy {
        std::vector<TempArg>& temps;
        char* saved;
        ~Tidy() {
            for (TempArg& t : temps) local_kill_ref(&t.ref);
            stap = saved;
        }
    } tidy{temps, saved};

    HRESULT outcome = S_OK;
    try {
        // DO without arguments, result or "()" has no actual-parameter list.
        parmtab* table = nullptr;
        if (id != kCmdDo || count > 0 || want || parens) table = setup_parmtab(count);
        for (uint32_t k = 0; k < count; ++k) {
            // Parameter 1 is the leftmost remaining argument: the slots are
            // taken from the last one backwards.
            const uint32_t index = count - 1 - k;
            Variant* arg = &p.args[index];
            mval* v = &table->args()[k];
            if (variant_to_val(v, arg, 0) != MVC_OK) {
                *arg_err = index;
                return DISP_E_TYPEMISMATCH;
            }
            const bool byref = (arg->vt & VT_BYREF) != 0;
            if (v->type == MV_REF) {
                // An array or a sparse-array string: already a temporary
                // variable.
                temps.push_back({*v, index, byref});
                continue;
            }
            if (byref || is_long_string(v)) {
                mval value = *v;
                const bool made = tmp_array_create(v);
                if (is_long_string(&value)) long_string_free(&value);
                if (!made) return E_OUTOFMEMORY;
                temps.push_back({*v, index, byref});
            }
        }

        // Each call's failure describes its own error alone, and the
        // serving job keeps no error of its clients.
        ecode_add(nullptr, 0);
        mbuf_reset();
        mval value;
        value.set_none();
        mval ecode;
        ecode.set_none();
        const uint16_t io = job->curdev;
        const int completed = xe_domumps(want ? &value : nullptr, label.data(), label.size(), routine.data(),
                                         routine.size(), table, &ecode);
        // An error shown on the way out leaves the principal device
        // current: the next call writes where this one began.
        if (job->curdev != io) {
            try {
                (void)io_use(io, 0, 0);
            } catch (const MError&) {}
        }
        std::string description;
        int cls = 0, code = 0;
        if (!completed) {
            if (ecode.type == MV_STR && ecode.str) description.assign(ecode.str, ecode.len);
            if (job->err) {
                cls = job->err->cls;
                code = job->err->code;
            }
            ecode_add(nullptr, 0);
        }
        if (id == kCmdDo)
            for (TempArg& t : temps)
                if (t.byref) (void)val_into_variant(&p.args[t.index], &t.ref);

        if (!completed) {
            outcome = fill_exception(excep, cmd_error_scode(cls, code), description);
        } else if (mbuf_dropped()) {
            // The output did not fit: what the client would get is not
            // what the M code wrote.
            outcome = fill_exception(excep, kCmdOutputFull, "");
        } else if (result) {
            int rc;
            if (id == kCmdDo && value.type == MV_OBJ) {
                // The client's result owns its reference: the value's own
                // goes over to it, or one is added for it.
                variant_clear(result);
                result->vt = VT_DISPATCH;
                result->disp = reinterpret_cast<Dispatch*>(value.str);
                if (value.len == 1)
                    value.len = 0;
                else if (result->disp)
                    result->disp->add_ref();
                rc = MVC_OK;
            } else if (id == kCmdDo) {
                rc = val_to_variant(result, &value, false);
            } else {
                size_t used = 0;
                const char* data = mbuf_data(&used);
                if (!data || mbuf_interrupted()) used = 0;
                mval text;
                text.set_str(const_cast<char*>(data), uint16_t(used));
                variant_clear(result);
                rc = val_to_variant(result, &text, false);
            }
            if (rc != MVC_OK) outcome = rc == MVC_MEMORY ? E_OUTOFMEMORY : DISP_E_TYPEMISMATCH;
        }
        if (value.type == MV_OBJ && value.len == 1 && value.str)
            reinterpret_cast<Dispatch*>(value.str)->release();  // an object result nobody took
    } catch (const MError& err) {
        // Raised while the call was being prepared (no room on the string
        // stack for the arguments): reported as the M error it is.
        outcome = fill_exception(excep, cmd_error_scode(err.cls, err.code), error_name_text(err));
    }
    return outcome;
}

class CommandFactory final : public Object<ClassFactory> {
  public:
    HRESULT create_instance(Unknown* outer, const Guid& iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        if (!g.current) return E_OUTOFMEMORY;
        return g.current->query_interface(iid, out);
    }
    HRESULT lock_server(bool) override { return S_OK; }
};

// Frees an object that is not the current one when nobody holds it.
void discard(CommandObject* obj) {
    if (obj->refs() > 0) return;
    obj->add_ref();
    obj->release();
}

std::string cut(std::string_view s) { return std::string(s.substr(0, kNameMax)); }

// An option of this program's command line for the started server: the
// value made absolute when it is a path; nothing when it holds a blank
// (the command line is split at blanks).
void add_option(std::string* line, const char* name, int index, bool path) {
    if (!param_given(index)) return;
    const char* value = param_str(index);
    if (!value || !*value) return;
    std::string v = value;
    if (path && v[0] != '/') {
        if (char* real = ::realpath(value, nullptr)) {
            v = real;
            std::free(real);
        }
    }
    if (v.find_first_of(" \t") != std::string::npos) return;
    *line += " +";
    *line += name;
    *line += '=';
    *line += v;
}

// The class's local-server entry: this program with "/Automation" and the
// options that name its database, so that a program started for a client
// serves the same database under the same name.
void write_class_entry() {
    std::string program = module_path_of(reinterpret_cast<const void*>(&ole_srv_register));
    if (program.empty() || program.find_first_of(" \t") != std::string::npos) return;
    ClassRegistration r;
    r.clsid = kCommandObjectClsid;
    r.description = "ZVK command object";
    r.local_server = program + " /Automation";
    add_option(&r.local_server, "ZVKDBXX", P_ZVKDBXX, true);
    add_option(&r.local_server, "ZVKAPPLID", P_ZVKAPPLID, false);
    add_option(&r.local_server, "ZVKAPPLDB", P_ZVKAPPLDB, true);
    (void)class_register(r);  // a store that refuses it only stops starts by class
}

}  // namespace

bool cmd_entry_parse(std::string_view text, CmdEntry* out) {
    *out = CmdEntry{};
    if (text.empty() || text.back() == '^') return false;
    if (text.size() >= 2 && text.substr(text.size() - 2) == "()") {
        out->parens = true;
        text.remove_suffix(2);
    }
    const size_t caret = text.find('^');
    if (caret == std::string_view::npos) {
        out->routine = cut(text);
    } else {
        out->label = cut(text.substr(0, caret));
        out->routine = cut(text.substr(caret + 1));
    }
    return !out->routine.empty();
}

void ole_srv_set_names(std::string_view routine, std::string_view xecute_label, std::string_view html_label) {
    g.routine = cut(routine);
    g.xecute_label = cut(xecute_label);
    g.html_label = cut(html_label);
}

std::u16string ole_srv_moniker() {
    const char* app = db_app_name();
    std::string name = app ? app : "";
    if (name.empty()) {
        std::string program = module_path_of(reinterpret_cast<const void*>(&ole_srv_moniker));
        size_t slash = program.rfind('/');
        name = slash == std::string::npos ? program : program.substr(slash + 1);
        size_t dot = name.rfind('.');
        if (dot != std::string::npos && dot > 0) name.resize(dot);
    }
    return ansi_to_units(name);
}

HRESULT ole_srv_register(int32_t status) {
    (void)ole_srv_revoke();
    g.status = status;
    g.rot_cookie = 0;
    g.class_cookie = 0;
    auto* obj = new (std::nothrow) CommandObject;
    if (!obj) return E_OUTOFMEMORY;
    Ref<CommandFactory> factory(new (std::nothrow) CommandFactory);
    if (!factory) {
        discard(obj);
        return E_OUTOFMEMORY;
    }
    g.current = obj;
    write_class_entry();
    // Either way in is enough: another program of this user may serve the
    // class already (clients then find this one by name), and a name taken
    // by another program still leaves the class object to a client that
    // started this program.
    HRESULT by_class = register_class_object(kCommandObjectClsid, factory->unknown(), CLSCTX_LOCAL_SERVER,
                                             REGCLS_SINGLEUSE, &g.class_cookie);
    if (failed(by_class)) g.class_cookie = 0;
    HRESULT by_name = rot_register(ole_srv_moniker(), obj, &g.rot_cookie, true);
    if (failed(by_name)) g.rot_cookie = 0;
    if (!g.class_cookie && !g.rot_cookie) {
        g.current = nullptr;
        discard(obj);
        return by_class;
    }
    return S_OK;
}

HRESULT ole_srv_revoke() {
    HRESULT h = S_OK;
    if (g.rot_cookie) h = rot_revoke(std::exchange(g.rot_cookie, 0u));
    if (g.class_cookie) h = revoke_class_object(std::exchange(g.class_cookie, 0u));
    if (CommandObject* obj = std::exchange(g.current, nullptr)) {
        // Still here: either nobody ever held it (it goes now) or clients
        // do (it stays theirs).  Either way RUN has nothing left to serve.
        g.served = true;
        discard(obj);
        if (gui_bridge.wake) gui_bridge.wake();
    }
    return h;
}

bool ole_srv_has_object() { return g.current != nullptr; }
bool ole_srv_served() { return g.served; }
void ole_srv_clear_served() { g.served = false; }
Dispatch* ole_srv_object() { return g.current; }

}  // namespace zvk
