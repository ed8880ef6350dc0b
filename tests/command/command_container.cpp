// A container of the M.Command object, as an automation client uses it:
//   command_container MODULE PORT USER PASSWORD
// registers the in-process server library, creates "M.Command" by its
// ProgID, logs in over TCP/IP to the client server on 127.0.0.1:PORT, runs
// lines, calls routines with arguments by value, by reference, as an array
// and as a sparse array, walks and changes globals, locks, and logs out.
// Each step prints one line; the test compares them.
//   command_container MODULE localole SERVER PARAMS
// does the same in LOCALOLE mode: the object finds (or starts) the main
// program SERVER with PARAMS, runs lines in it and logs out.
//   command_container MODULE unicode PORT USER PASSWORD ISUNICODE
// logs in with IsUnicode as given (0 or 1), says which library made the
// connection, and runs lines and calls with texts beyond ASCII.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/com/activation.h"
#include "platform/com/class_registry.h"
#include "platform/com/error_info.h"

using namespace zvk::com;

namespace {

Dispatch* g_obj = nullptr;

HRESULT invoke(Dispatch* d, const char16_t* name, uint16_t flags, std::vector<Variant> args,
               Variant* result) {
    DispId id;
    if (HRESULT h = d->get_ids_of_names(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id); failed(h)) return h;
    std::vector<Variant> rev(args.rbegin(), args.rend());
    DispId named = DISPID_PROPERTYPUT;
    bool is_put = flags == DISPATCH_PROPERTYPUT;
    DispParams p{rev.data(), is_put ? &named : nullptr, uint32_t(rev.size()), is_put ? 1u : 0u};
    HRESULT h = d->invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &p, result, nullptr, nullptr);
    for (Variant& v : rev)
        if (!(v.vt & VT_BYREF)) variant_clear(&v);
    return h;
}

std::string text(const Variant& v) {
    ScopedVariant t;
    if (failed(variant_change_type(&t, &v, 0, VT_BSTR))) return "?";
    return utf16_to_utf8(bstr_view(t.bstr));
}

std::string hex(HRESULT h) {
    char b[16];
    std::snprintf(b, sizeof b, "%08X", uint32_t(h));
    return b;
}

void line(const std::string& what, HRESULT h, const std::string& rest = "") {
    std::printf("%s %s%s%s\n", what.c_str(), h == S_OK ? "0" : hex(h).c_str(), rest.empty() ? "" : " ",
                rest.c_str());
    std::fflush(stdout);
}

HRESULT xecute(const char16_t* cmd, std::string* out) {
    ScopedVariant r;
    HRESULT h = invoke(g_obj, u"Xecute", DISPATCH_METHOD, {variant_bstr(cmd)}, &r);
    *out = text(r);
    return h;
}

void set_props(Dispatch* d, const std::string& port, const std::string& user) {
    invoke(d, u"Server", DISPATCH_PROPERTYPUT, {variant_bstr(u"127.0.0.1")}, nullptr);
    invoke(d, u"Port", DISPATCH_PROPERTYPUT, {variant_i2(int16_t(std::atoi(port.c_str())))}, nullptr);
    invoke(d, u"Username", DISPATCH_PROPERTYPUT, {variant_bstr(utf8_to_utf16(user))}, nullptr);
}

// An empty M array as a sparse string: no top value, then the end.
std::u16string empty_sparse() {
    std::u16string s;
    s.push_back(0xF0F0);
    s += u"SPARSE";
    s.push_back(0xFFFF);
    s.push_back(0xFFFF);
    s.append(3, u'\0');
    return s;
}

// LOCALOLE: the main program's command object, found or started.
int local_ole(const std::string& server, const std::string& params) {
    invoke(g_obj, u"Type", DISPATCH_PROPERTYPUT, {variant_bstr(u"LOCALOLE")}, nullptr);
    invoke(g_obj, u"Server", DISPATCH_PROPERTYPUT, {variant_bstr(utf8_to_utf16(server))}, nullptr);
    invoke(g_obj, u"Params", DISPATCH_PROPERTYPUT, {variant_bstr(utf8_to_utf16(params))}, nullptr);
    ScopedVariant r;
    line("login", invoke(g_obj, u"Login", DISPATCH_METHOD, {variant_bstr(u"")}, &r));
    invoke(g_obj, u"Connected", DISPATCH_PROPERTYGET, {}, &r);
    line("connected", S_OK, text(r));
    std::string out;
    line("xecute", xecute(u"S ^LO(1)=6*7 W \"answer=\",^LO(1)", &out), out);
    line("again", xecute(u"W $D(^LO(1))", &out), out);
    line("error", xecute(u"W 1/0", &out));
    line("after error", xecute(u"W \"still\"", &out), out);
    line("logout", invoke(g_obj, u"Logout", DISPATCH_METHOD, {}, &r));
    return 0;
}

// The Unicode client library: a login with IsUnicode set, or an ANSI
// login that the server's "/U" sends on to it.
int unicode(const char* port, const char* user, const char* password, bool is_unicode) {
    set_props(g_obj, port, user);
    invoke(g_obj, u"IsUnicode", DISPATCH_PROPERTYPUT, {variant_bool(is_unicode)}, nullptr);
    ScopedVariant r;
    line("login", invoke(g_obj, u"Login", DISPATCH_METHOD, {variant_bstr(utf8_to_utf16(password))}, &r));
    invoke(g_obj, u"IsUnicode", DISPATCH_PROPERTYGET, {}, &r);
    line("unicode", S_OK, text(r));
    invoke(g_obj, u"ServVersion", DISPATCH_PROPERTYGET, {}, &r);
    line("version", S_OK, text(r));
    line("put while connected",
         invoke(g_obj, u"IsUnicode", DISPATCH_PROPERTYPUT, {variant_bool(false)}, nullptr));
    std::string out;
    line("xecute", xecute(u"S ^UNI=\"caf\u00E9 \u20AC\u2603\" W ^UNI,\" \",$L(^UNI)", &out), out);
    HRESULT h =
        invoke(g_obj, u"Do", DISPATCH_METHOD, {variant_bstr(u"ADD^CSR"), variant_i4(2), variant_i4(3)}, &r);
    line("do", h, text(r));
    Bstr word = bstr_alloc(u"\u00FCber");
    Variant ref;
    ref.vt = VT_BYREF | VT_BSTR;
    ref.pbstr = &word;
    h = invoke(g_obj, u"Do", DISPATCH_METHOD, {variant_bstr(u"UP^CSR"), ref}, &r);
    line("byref", h, text(r) + " " + utf16_to_utf8(bstr_view(word)));
    bstr_free(word);
    Bstr sparse = bstr_alloc(empty_sparse());
    Variant sref;
    sref.vt = VT_BYREF | VT_BSTR;
    sref.pbstr = &sparse;
    h = invoke(g_obj, u"Do", DISPATCH_METHOD, {variant_bstr(u"SP^CSR"), sref}, &r);
    line("sparse set", h, text(r));
    h = invoke(g_obj, u"Do", DISPATCH_METHOD, {variant_bstr(u"SPC^CSR"), variant_bstr(bstr_view(sparse))},
               &r);
    line("sparse read", h, text(r));
    bstr_free(sparse);
    error_info_set(nullptr);
    line("error", xecute(u"W UNDEFINEDNAME", &out));
    line("keepalive", invoke(g_obj, u"KeepAlive", DISPATCH_METHOD, {}, &r));
    line("logout", invoke(g_obj, u"Logout", DISPATCH_METHOD, {}, &r));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: command_container MODULE PORT USER PASSWORD\n");
        return 2;
    }
    line("register", register_server_library(argv[1], false));
    Guid clsid;
    HRESULT h = clsid_from_progid(u"M.Command", &clsid);
    Ref<Dispatch> obj;
    if (succeeded(h))
        h = create_instance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, obj.put_void());
    line("create", h);
    if (failed(h)) return 1;
    g_obj = obj.get();
    if (std::string(argv[2]) == "localole") return local_ole(argv[3], argv[4]);
    if (std::string(argv[2]) == "unicode" && argc >= 7)
        return unicode(argv[3], argv[4], argv[5], std::string(argv[6]) == "1");
    set_props(g_obj, argv[2], argv[3]);

    {
        // A wrong password fails the login and leaves the object disconnected.
        Ref<Dispatch> other;
        create_instance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, other.put_void());
        set_props(other.get(), argv[2], argv[3]);
        ScopedVariant r;
        line("wrong password", invoke(other.get(), u"Login", DISPATCH_METHOD, {variant_bstr(u"nope")}, &r));
    }

    ScopedVariant r;
    line("login", invoke(g_obj, u"Login", DISPATCH_METHOD, {variant_bstr(utf8_to_utf16(argv[4]))}, &r));
    invoke(g_obj, u"Connected", DISPATCH_PROPERTYGET, {}, &r);
    line("connected", S_OK, text(r));
    invoke(g_obj, u"ServVersion", DISPATCH_PROPERTYGET, {}, &r);
    line("version", S_OK, text(r));
    invoke(g_obj, u"SparseAware", DISPATCH_PROPERTYGET, {}, &r);
    line("sparse aware", S_OK, text(r));

    std::string out;
    h = xecute(u"S A=2,B=3 W \"sum=\",A+B", &out);
    line("xecute", h, out);

    h = invoke(g_obj, u"Do", DISPATCH_METHOD, {variant_bstr(u"ADD^CSR"), variant_i4(2), variant_i4(3)}, &r);
    line("do", h, text(r));

    int32_t n = 5;
    Variant ref;
    ref.vt = VT_BYREF | VT_I4;
    ref.pi4 = &n;
    h = invoke(g_obj, u"Do", DISPATCH_METHOD, {variant_bstr(u"INC^CSR"), ref}, &r);
    line("byref", h, text(r) + " " + std::to_string(n));

    SafeArray* sa = safearray_create_vector(VT_I4, 0, 3);
    for (int32_t i = 0; i < 3; ++i) {
        int32_t v = i + 1;
        safearray_put_element(sa, &i, &v);
    }
    Variant arr;
    arr.vt = VT_BYREF | VT_ARRAY | VT_I4;
    arr.parray = &sa;
    h = invoke(g_obj, u"Do", DISPATCH_METHOD, {variant_bstr(u"DBL^CSR"), arr}, &r);
    std::string elems;
    for (int32_t i = 0; i < 3; ++i) {
        int32_t v = 0;
        safearray_get_element(sa, &i, &v);
        if (i) elems += ',';
        elems += std::to_string(v);
    }
    line("array", h, text(r) + " " + elems);
    safearray_destroy(sa);

    Bstr sparse = bstr_alloc(empty_sparse());
    Variant sref;
    sref.vt = VT_BYREF | VT_BSTR;
    sref.pbstr = &sparse;
    h = invoke(g_obj, u"Do", DISPATCH_METHOD, {variant_bstr(u"SP^CSR"), sref}, &r);
    line("sparse set", h, text(r));
    h = invoke(g_obj, u"Do", DISPATCH_METHOD, {variant_bstr(u"SPC^CSR"), variant_bstr(bstr_view(sparse))},
               &r);
    line("sparse read", h, text(r));
    bstr_free(sparse);

    h = xecute(u"K ^CMD S ^CMD(\"a\")=1,^CMD(\"b\")=2,^CMD(\"c\")=3", &out);
    line("set", h, out);
    h = xecute(u"S K=\"\" F  S K=$O(^CMD(K)) Q:K=\"\"  W K,\"=\",^CMD(K),\";\"", &out);
    line("walk", h, out);
    h = xecute(u"S ^CMD(\"b\")=20 W ^CMD(\"b\"),\" \",$Q(^CMD(\"a\"))", &out);
    line("change", h, out);
    h = xecute(u"L +^CMD(\"x\"):1 W $T", &out);
    line("lock", h, out);
    h = xecute(u"L -^CMD(\"x\") W \"free\"", &out);
    line("unlock", h, out);
    h = xecute(u"K ^CMD W $D(^CMD)", &out);
    line("kill", h, out);

    error_info_set(nullptr);
    h = xecute(u"W UNDEFINEDNAME", &out);
    Ref<ErrorInfo> info;
    std::string source;
    if (error_info_get(info.put()) == S_OK) {
        ErrorFields f = error_info_fields(info.get());
        source = f.source + " " + f.description;
    }
    line("error", h, source);

    line("keepalive", invoke(g_obj, u"KeepAlive", DISPATCH_METHOD, {}, &r));
    line("logout", invoke(g_obj, u"Logout", DISPATCH_METHOD, {}, &r));
    invoke(g_obj, u"Connected", DISPATCH_PROPERTYGET, {}, &r);
    line("connected", S_OK, text(r));
    line("xecute after logout", xecute(u"W 1", &out));
    g_obj = nullptr;
    obj.reset();
    return 0;
}
