// A client of the program's command object in another process, for the
// tests:
//   command_client calls NAME    finds the object by name, checks every
//                                member against the routine ZZCMD that
//                                run_command_object stores, calls it many
//                                times, then lets go
//   command_client class         makes the object through its class (the
//                                registry's local server starts the
//                                program), a few calls, then lets go
//   command_client status NAME   prints DISPID 4 and lets go
//   command_client hold NAME     takes the object, prints "holding" and
//                                waits to be killed
//   command_client die NAME      is killed by SIGALRM in the middle of a
//                                call that takes two seconds
// Each check prints "ok" or "FAIL" and a line; the exit code counts the
// failures (2 when the object is not found).
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "automation/ole_server.h"
#include "platform/com/activation.h"
#include "platform/com/remote.h"

using namespace zvk::com;
using zvk::kCommandObjectClsid;

namespace {

int failures = 0;

void check(bool ok, const std::string& what) {
    std::printf("%s - %s\n", ok ? "ok" : "FAIL", what.c_str());
    if (!ok) ++failures;
}

std::string hex(HRESULT h) {
    char b[16];
    std::snprintf(b, sizeof b, "%08X", static_cast<uint32_t>(h));
    return b;
}

// A result as text, whatever its type.
std::string utf8(const Variant& v) {
    ScopedVariant t;
    if (failed(variant_change_type(&t, &v, 0, VT_BSTR))) return "?";
    return utf16_to_utf8(bstr_view(t.bstr));
}

// One call: the arguments first to last (taken over), positional.
struct Reply {
    HRESULT hr = S_OK;
    ScopedVariant result;
    ExcepInfo ex;
    uint32_t arg_err = 0xFFFF;
    ~Reply() { excepinfo_clear(&ex); }
    std::string description() const { return utf16_to_utf8(bstr_view(ex.description)); }
    std::string source() const { return utf16_to_utf8(bstr_view(ex.source)); }
};

void invoke(Dispatch* d, DispId id, std::vector<Variant> args, Reply* r, bool want = true,
            uint16_t flags = DISPATCH_METHOD) {
    std::vector<Variant> rev(args.rbegin(), args.rend());
    DispParams p{rev.data(), nullptr, static_cast<uint32_t>(rev.size()), 0};
    r->hr = d->invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &p, want ? &r->result : nullptr, &r->ex,
                      &r->arg_err);
    for (Variant& v : rev) variant_clear(&v);
}

Variant text(const std::string& s) { return variant_bstr(utf8_to_utf16(s)); }

std::string xecute(Dispatch* d, const std::string& line, HRESULT* hr = nullptr) {
    Reply r;
    invoke(d, zvk::kCmdXecute, {text(line)}, &r);
    if (hr) *hr = r.hr;
    if (r.hr == S_OK) return utf8(r.result);
    std::string failure = "<";
    failure += hex(r.hr);
    failure += '>';
    return failure;
}

Ref<Dispatch> find(const char* name) {
    Ref<Unknown> obj;
    HRESULT h = rot_get_object(utf8_to_utf16(name), obj.put());
    if (failed(h)) {
        std::printf("FAIL - no object under %s: %s\n", name, hex(h).c_str());
        return {};
    }
    return query<Dispatch>(obj.get());
}

void check_names(Dispatch* d) {
    struct Case {
        std::vector<const char16_t*> names;
        DispId first;
        HRESULT hr;
    };
    const Case cases[] = {
        {{u"do"}, zvk::kCmdDo, S_OK},
        {{u"Xecute"}, zvk::kCmdXecute, S_OK},
        {{u"hTmL"}, zvk::kCmdHtml, S_OK},
        {{u"DO", u"routine"}, zvk::kCmdDo, DISP_E_UNKNOWNNAME},
        {{u"QUIT"}, DISPID_UNKNOWN, DISP_E_UNKNOWNNAME},
    };
    for (const Case& c : cases) {
        std::vector<DispId> ids(c.names.size(), 99);
        HRESULT h = d->get_ids_of_names(IID_NULL, c.names.data(), static_cast<uint32_t>(c.names.size()), 0,
                                        ids.data());
        bool ok = h == c.hr && ids[0] == c.first;
        for (size_t i = 1; i < ids.size(); ++i) ok = ok && ids[i] == DISPID_UNKNOWN;
        check(ok, "names " + utf16_to_utf8(c.names[0]) + " give " + std::to_string(ids[0]) + " " + hex(h));
    }
}

void check_status(Dispatch* d, int32_t want) {
    Reply r;
    invoke(d, zvk::kCmdStatus, {}, &r, true, DISPATCH_PROPERTYGET);
    check(r.hr == S_OK && r.result.vt == VT_I4 && r.result.i4 == want,
          "status is " + std::to_string(r.result.i4) + " " + hex(r.hr));
}

void check_xecute(Dispatch* d) {
    check(xecute(d, "W 1+1") == "2", "XECUTE answers what the line wrote");
    // Many calls on one object; the variables stay from one to the next.
    bool all = true;
    for (int i = 1; i <= 2000 && all; ++i) {
        std::string got = xecute(d, "S N=$G(N)+1 W N");
        all = got == std::to_string(i);
        if (!all) check(false, "call " + std::to_string(i) + " answered " + got);
    }
    check(all, "2000 calls in a row, each with its own answer");
    check(xecute(d, "W $C(233),$C(128)") == "\u00e9\u20ac", "bytes come back through the ANSI code page");
    // Output up to the buffer's capacity comes back whole; one byte more
    // is the full-output failure, without a description.
    check(xecute(d, "W $J(\"\",4999)").size() == 4999, "4999 bytes of output");
    check(xecute(d, "W $J(\"\",5000)").size() == 5000, "5000 bytes of output");
    Reply r;
    invoke(d, zvk::kCmdXecute, {text("W $J(\"\",5001)")}, &r);
    check(r.hr == DISP_E_EXCEPTION && r.ex.scode == zvk::kCmdOutputFull && !r.ex.description &&
              r.source() == "ZVK",
          "5001 bytes fail with " + hex(r.ex.scode));
    check(xecute(d, "W 7") == "7", "the next call writes into an empty buffer");
    Reply page;
    invoke(d, zvk::kCmdHtml, {text("PAGE^ZZCMD")}, &page);
    check(page.hr == S_OK && utf8(page.result) == "<p>page</p>", "HTML calls its label: " + utf8(page.result));
}

// M errors: the scode carries the error's class and code, the description
// its text, the source "ZVK"; the job goes on serving.
void check_errors(Dispatch* d) {
    struct Case {
        DispId id;
        const char* arg;
        HRESULT scode;
        const char* name;
    };
    const Case cases[] = {
        {zvk::kCmdXecute, "W UNDEFVAR", zvk::cmd_error_scode(4, 0), "<UNDEF>"},
        {zvk::kCmdXecute, "S Y=1/0", zvk::cmd_error_scode(5, 2), "<DIVER>"},
        {zvk::kCmdXecute, "W 1 S Y=1/0", zvk::cmd_error_scode(5, 2), "<DIVER>"},
        {zvk::kCmdDo, "NOPE^ZZCMD", zvk::cmd_error_scode(4, 2), "<LINER>"},
        {zvk::kCmdDo, "^ZZNOSUCH", zvk::cmd_error_scode(4, 3), "<NOPGM>"},
        {zvk::kCmdDo, "ERR^ZZCMD", zvk::cmd_error_scode(5, 2), "<DIVER>"},
        {zvk::kCmdXecute, "S X=", zvk::cmd_error_scode(3, 7), "<SYNTX>"},
    };
    for (const Case& c : cases) {
        Reply r;
        invoke(d, c.id, {text(c.arg)}, &r, c.id == zvk::kCmdXecute);
        std::string desc = r.description();
        check(r.hr == DISP_E_EXCEPTION && r.ex.scode == c.scode && r.source() == "ZVK" &&
                  desc.find(c.name) != std::string::npos,
              std::string(c.arg) + " fails with " + hex(r.ex.scode) + " " + desc);
        // Each failure describes its own error only.
        check(desc.find(c.name) == desc.rfind(c.name), std::string(c.arg) + " describes one error");
    }
    check(xecute(d, "W \"still\"") == "still", "the job serves on after errors");
}

void check_do(Dispatch* d) {
    {
        Reply r;
        invoke(d, zvk::kCmdDo, {text("ADD^ZZCMD"), variant_i4(2), variant_i4(3)}, &r);
        check(r.hr == S_OK && utf8(r.result) == "5",
              "DO with a result calls the extrinsic: " + utf8(r.result) + " " + hex(r.hr));
    }
    {
        Reply r;
        invoke(d, zvk::kCmdDo, {text("ADDITIONAL^ZZCMD()")}, &r);
        check(r.hr == S_OK && utf8(r.result) == "cut",
              "a label is cut to 8 characters: " + hex(r.hr) + " " + r.description());
    }
    {
        // From the routine's first line, no parameter list, no result.
        Reply r;
        invoke(d, zvk::kCmdDo, {text("^ZZCMD")}, &r, false);
        check(r.hr == S_OK && xecute(d, "W ^ZZCMD(\"first\")") == "1", "DO ^ZZCMD runs its first line");
    }
    {
        // A by-reference argument receives what the routine left in it.
        Variant inner = variant_i4(21);
        Variant ref;
        ref.vt = VT_BYREF | VT_VARIANT;
        ref.pvar = &inner;
        Reply r;
        invoke(d, zvk::kCmdDo, {text("TWICE^ZZCMD"), ref}, &r, false);
        check(r.hr == S_OK && inner.vt == VT_I4 && inner.i4 == 42,
              "a by-reference argument comes back changed: " + std::to_string(inner.i4));
        variant_clear(&inner);
        int32_t n = 5;
        Variant typed;
        typed.vt = VT_BYREF | VT_I4;
        typed.pi4 = &n;
        Reply r2;
        invoke(d, zvk::kCmdDo, {text("TWICE^ZZCMD"), typed}, &r2, false);
        check(r2.hr == S_OK && n == 10, "a typed by-reference argument too: " + std::to_string(n));
        check(xecute(d, "W $D(SA1)") == "0", "the temporary variables are gone");
    }
    {
        // An object as the result is the client's to call and release,
        // again and again.
        const std::string job = xecute(d, "W $J");
        for (int round = 1; round <= 3; ++round) {
            Reply r;
            invoke(d, zvk::kCmdDo, {text("OBJ^ZZCMD()")}, &r);
            std::string v;
            if (r.hr == S_OK && r.result.vt == VT_DISPATCH && r.result.disp) {
                DispParams none;
                ScopedVariant value;
                if (r.result.disp->invoke(DISPID_VALUE, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value, nullptr,
                                          nullptr) == S_OK)
                    v = utf8(value);
            }
            check(v == job, "an object result, round " + std::to_string(round) + ": " + v);
        }
    }
    {
        // A string longer than the job's limit arrives as a variable with
        // chunks; an array as a variable with its elements.
        Reply r;
        invoke(d, zvk::kCmdDo, {text("LONG^ZZCMD"), text(std::string(40000, 'x'))}, &r);
        check(r.hr == S_OK && utf8(r.result) == "10,32764,7236", "a long string in chunks: " + utf8(r.result));
        SafeArray* sa = safearray_create_vector(VT_BSTR, 0, 2);
        int32_t i0 = 0, i1 = 1;
        Bstr a = bstr_alloc(u"left"), b = bstr_alloc(u"right");
        safearray_put_element(sa, &i0, a);
        safearray_put_element(sa, &i1, b);
        bstr_free(a);
        bstr_free(b);
        Variant arr;
        arr.vt = VT_ARRAY | VT_BSTR;
        arr.array = sa;
        Reply r2;
        invoke(d, zvk::kCmdDo, {text("ARR^ZZCMD"), arr}, &r2);
        check(r2.hr == S_OK && utf8(r2.result) == "left|right", "an array as a variable: " + utf8(r2.result));
        check(xecute(d, "W $D(SA1)+$D(SA2)+$D(SA3)") == "0", "no temporary variable is left");
    }
}

// Calls the object refuses before any M code runs.
void check_refusals(Dispatch* d) {
    struct Case {
        const char* what;
        DispId id;
        std::vector<Variant> args;
        HRESULT hr;
        uint32_t arg_err;  // 0xFFFF: not examined (only a type mismatch carries it across)
    };
    SafeArray* sa = safearray_create_vector(VT_I4, 0, 1);
    Variant arr;
    arr.vt = VT_ARRAY | VT_I4;
    arr.array = sa;
    std::vector<Case> cases;
    cases.push_back({"DO without arguments", zvk::kCmdDo, {}, DISP_E_BADPARAMCOUNT, 0xFFFF});
    cases.push_back({"DO of the empty text", zvk::kCmdDo, {text("")}, E_INVALIDARG, 0xFFFF});
    cases.push_back({"DO of LAB^", zvk::kCmdDo, {text("ADD^")}, E_INVALIDARG, 0xFFFF});
    cases.push_back({"DO of ^()", zvk::kCmdDo, {text("^()")}, E_INVALIDARG, 0xFFFF});
    cases.push_back({"DO of an array", zvk::kCmdDo, {arr}, DISP_E_TYPEMISMATCH, 0});
    cases.push_back({"XECUTE without arguments", zvk::kCmdXecute, {}, DISP_E_BADPARAMCOUNT, 0xFFFF});
    cases.push_back({"HTML with two", zvk::kCmdHtml, {text("W 1"), text("W 2")}, DISP_E_BADPARAMCOUNT, 0xFFFF});
    cases.push_back({"DISPID 9", 9, {}, DISP_E_MEMBERNOTFOUND, 0xFFFF});
    for (Case& c : cases) {
        Reply r;
        invoke(d, c.id, std::move(c.args), &r);
        check(r.hr == c.hr && (c.arg_err == 0xFFFF || r.arg_err == c.arg_err),
              std::string(c.what) + ": " + hex(r.hr));
    }
    // Named arguments are refused whatever the member.
    Variant v = text("W 1");
    DispId named = 0;
    DispParams p{&v, &named, 1, 1};
    HRESULT h = d->invoke(zvk::kCmdXecute, IID_NULL, 0, DISPATCH_METHOD, &p, nullptr, nullptr, nullptr);
    variant_clear(&v);
    check(h == DISP_E_NONAMEDARGS, "named arguments: " + hex(h));
}

int calls(const char* name) {
    Ref<Dispatch> d = find(name);
    if (!d) return 2;
    check_status(d.get(), -1);
    check_names(d.get());
    check_xecute(d.get());
    check_errors(d.get());
    check_do(d.get());
    check_refusals(d.get());
    return failures;
}

int by_class() {
    Ref<Dispatch> d;
    HRESULT h = create_instance(kCommandObjectClsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch, d.put_void());
    if (failed(h)) {
        std::printf("FAIL - no object of the class: %s\n", hex(h).c_str());
        return 2;
    }
    check_status(d.get(), -1);
    for (int i = 0; i < 100; ++i) xecute(d.get(), "S M=$G(M)+1");
    check(xecute(d.get(), "W M") == "100", "a program started for the class serves its calls");
    return failures;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::string mode = argc > 1 ? argv[1] : "";
    com_set_server_start_timeout(30000);
    WaitHooks hooks;
    hooks.timeout_ms = 60000;
    com_set_wait_hooks(hooks);
    if (mode == "calls" && argc > 2) return calls(argv[2]);
    if (mode == "class") return by_class();
    if (mode == "status" && argc > 2) {
        Ref<Dispatch> d = find(argv[2]);
        if (!d) return 2;
        Reply r;
        invoke(d.get(), zvk::kCmdStatus, {}, &r, true, DISPATCH_PROPERTYGET);
        std::printf("status %d %s\n", r.result.i4, hex(r.hr).c_str());
        return 0;
    }
    if (mode == "hold" && argc > 2) {
        Ref<Dispatch> d = find(argv[2]);
        if (!d) return 2;
        std::printf("holding\n");
        for (;;) ::pause();
    }
    if (mode == "die" && argc > 2) {
        Ref<Dispatch> d = find(argv[2]);
        if (!d) return 2;
        std::signal(SIGALRM, SIG_DFL);
        ::alarm(1);
        xecute(d.get(), "H 2");
        std::printf("FAIL - the call ended before the client was killed\n");
        return 1;
    }
    std::fprintf(stderr, "usage: command_client calls NAME | class | status NAME | hold NAME | die NAME\n");
    return 2;
}
