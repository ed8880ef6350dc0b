// The M.Command object: defaults and properties, the result codes of its
// methods, the client library's results as HRESULTs, the array-capable Do
// as the fields it writes (over a recording client library), binding the
// client library by its export groups, LOCALOLE against a stand-in for the
// main program's command object, connection files, registration and the
// property pages.
#include "client/command/command_object.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

#include "../command/fake_main_object.h"
#include "client/command/api_binding.h"
#include "client/command/command_ids.h"
#include "client/command/mco_file.h"
#include "client/command/property_pages.h"
#include "client/command/registration.h"
#include "client/command/report_error.h"
#include "client/command/sparse_stream.h"
#include "com_test_util.h"
#include "platform/com/class_registry.h"
#include "platform/com/error_info.h"
#include "platform/com/remote.h"
#include "platform/ini.h"
#include "platform/settings.h"
#include "platform/ui/headless/headless_backend.h"

using namespace zvk::com;
using namespace zvk::command;
using comtest::call;
using comtest::text;

namespace {

namespace fs = std::filesystem;

// Goes through the class factory, as a client would, with no outer object, and asks for the
// dispatch interface that the tests call by name.
Ref<Dispatch> new_command() {
    Ref<Dispatch> d;
    make_command_factory()->create_instance(nullptr, IID_IDispatch, d.put_void());
    return d;
}

// The cast is unchecked, so it is valid only for a Dispatch that new_command returned: a
// CommandObject living in this process. It lets a test read and set the state behind the
// properties directly.
CommandObject& object_of(Dispatch* d) { return *static_cast<CommandObject*>(d); }

Variant str(const char16_t* s) { return variant_bstr(s); }

HRESULT put(Dispatch* d, const char16_t* name, Variant v) { return call(d, name, DISPATCH_PROPERTYPUT, {v}); }

// A folder of the test's own for files, settings and sockets.
class CommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        base = fs::temp_directory_path() / ("zvk_mcmd_" + std::to_string(::getpid()));
        fs::remove_all(base);
        fs::create_directories(base / "settings");
        zvk::settings_set_root((base / "settings").string());
        com_set_runtime_dir((base / "run").string());
        com_set_wait_hooks(WaitHooks{nullptr, nullptr, nullptr, 10000});
        fakemain::g_settings = {};
    }
    // Hooks, runtime folder and settings root go back to their defaults before the folder they
    // point into is deleted.
    void TearDown() override {
        com_set_wait_hooks(WaitHooks{});
        com_set_runtime_dir("");
        zvk::settings_set_root("");
        fs::remove_all(base);
    }
    fs::path base;
};

// ---- properties and results ----

TEST_F(CommandTest, FreshObjectHasTheDefaults) {
    Ref<Dispatch> d = new_command();
    // The type decides which column counts: text for strings, number for the integer and boolean
    // types. The type itself is checked first, because reading the wrong member of the variant
    // would compare unrelated bytes.
    struct Case {
        const char16_t* name;
        VarType vt;
        int64_t number;
        const char16_t* text;
    } cases[] = {
        {u"Type", VT_BSTR, 0, u"TCPIP"},       {u"Version", VT_BSTR, 0, u"4.4"},
        {u"Server", VT_BSTR, 0, u""},          {u"Port", VT_I2, 1666, nullptr},
        {u"LocalTimeout", VT_I2, 30, nullptr}, {u"Bufferlen", VT_I2, 4096, nullptr},
        {u"Timeout", VT_I2, 0, nullptr},       {u"Connected", VT_I4, 0, nullptr},
        {u"DoMode", VT_BOOL, 0, nullptr},      {u"SparseAware", VT_BOOL, 0, nullptr},
        {u"ServVersion", VT_BSTR, 0, u""},
    };
    for (const Case& c : cases) {
        ScopedVariant v;
        ASSERT_EQ(call(d.get(), c.name, DISPATCH_PROPERTYGET, {}, &v), S_OK)
            << zvk::com::utf16_to_utf8(c.name);
        ASSERT_EQ(v.vt, c.vt) << zvk::com::utf16_to_utf8(c.name);
        if (c.text) EXPECT_EQ(text(v), c.text);
        if (c.vt == VT_I2) EXPECT_EQ(v.i2, c.number);
        if (c.vt == VT_I4) EXPECT_EQ(v.i4, c.number);
        if (c.vt == VT_BOOL) EXPECT_EQ(v.boolean, c.number);
    }
}

TEST_F(CommandTest, PutsAreKeptAndMarkTheObjectChanged) {
    Ref<Dispatch> d = new_command();
    ASSERT_EQ(put(d.get(), u"Server", str(u"host.example")), S_OK);
    ASSERT_EQ(put(d.get(), u"Port", variant_i2(1972)), S_OK);
    ASSERT_EQ(put(d.get(), u"DoMode", variant_bool(true)), S_OK);
    ASSERT_EQ(put(d.get(), u"ExplicitCallType", variant_bool(true)), S_OK);
    // The state is read directly here, which shows the stored form: a true boolean is kept as -1
    // in do_mode, the COM value for true.
    EXPECT_TRUE(object_of(d.get()).state().changed);
    const CommandProps& p = object_of(d.get()).state().props;
    EXPECT_EQ(p.server, "host.example");
    EXPECT_EQ(p.port, 1972);
    EXPECT_EQ(p.do_mode, -1);
    EXPECT_EQ(p.explicit_call_type, 1);  // stored as 1 while not connected
}

TEST_F(CommandTest, MethodsRefuseTheWrongConnectionState) {
    Ref<Dispatch> d = new_command();
    // Each case is a call that needs a connection, made with arguments that would otherwise be
    // acceptable, so that the connection state is the only reason to refuse it.
    struct Case {
        const char16_t* method;
        std::vector<Variant> args;
    };
    std::vector<Case> cases;
    cases.push_back({u"Xecute", {}});
    cases.back().args.push_back(str(u"W 1"));
    cases.push_back({u"Do", {}});
    cases.back().args.push_back(str(u"X^Y"));
    cases.push_back({u"Logout", {}});
    cases.push_back({u"KeepAlive", {}});
    for (Case& c : cases) {
        ScopedVariant r;
        EXPECT_EQ(call(d.get(), c.method, DISPATCH_METHOD, c.args, &r), kErrConnectionState)
            << zvk::com::utf16_to_utf8(c.method);
    }
    // Type is compared with case.
    ASSERT_EQ(put(d.get(), u"Type", str(u"tcpip")), S_OK);
    // Login is refused for its type and not for the connection state, and the failed attempt must
    // leave Connected at 0.
    ScopedVariant r;
    EXPECT_EQ(call(d.get(), u"Login", DISPATCH_METHOD, {}, &r), kErrBadType);
    EXPECT_EQ(call(d.get(), u"Connected", DISPATCH_PROPERTYGET, {}, &r), S_OK);
    EXPECT_EQ(r.i4, 0);
}

TEST(CommandErrors, LibraryResultsBecomeHresults) {
    struct Case {
        int32_t result;
        const char* text;
        uint32_t want;
    } cases[] = {
        {10060, "<UNDEF>ERR+1^ROU:::2:7:", 0x80040607},  // an M error: class and code from the text
        {10060, "<SYNTX>%zvkcs:::1:1:", 0x80040501},
        {10049, "<DIVER>X:::2:9", 0x80040600},     // no fifth colon: no code
        {10060, "<UNDEF>", 0x80040400},            // too few colons
        {10006, "connection closed", 0x80040306},  // the library's own numbers
        {10048, "a:b:c:2:7:", 0x80040330},
        {10016, "", 0x80040310},
    };
    // For 10060 and 10049 the text is split at the colons: the fourth part is the class and the
    // fifth the code, giving 0x80040400 + class * 0x100 + code. Class 2 with code 7 gives
    // 0x80040607, class 1 with code 1 gives 0x80040501. The other results ignore the text, even
    // one with enough colons, and give 0x80040300 + (result - 10000): 10048 gives 48, which is
    // 0x30, so 0x80040330.
    for (const Case& c : cases)
        EXPECT_EQ(uint32_t(library_error_hresult(c.result, c.text)), c.want) << c.text;
    // A result of 0 is success whatever text comes with it.
    EXPECT_EQ(report_error(0, "anything"), S_OK);
    // Cleared first, so the error object read below can only be the one that report_error leaves
    // next to its return value.
    error_info_set(nullptr);
    EXPECT_EQ(uint32_t(report_error(10060, "<UNDEF>E:::2:7:")), 0x80040607u);
    Ref<ErrorInfo> info;
    ASSERT_EQ(error_info_get(info.put()), S_OK);
    ErrorFields f = error_info_fields(info.get());
    EXPECT_EQ(f.source, "ZVK");
    EXPECT_EQ(f.description, "<UNDEF>E:::2:7:");
    EXPECT_TRUE(f.guid == kCommandClsid);
    // A status is added to 0x80040300, and 0 is no exception: it becomes a failure code and not
    // S_OK.
    EXPECT_EQ(uint32_t(status_result(0)), 0x80040300u);
    EXPECT_EQ(uint32_t(status_result(5)), 0x80040305u);
}

// ---- the array-capable Do over a recording client library ----

struct Recorder {
    std::string routine;
    // The start value matches no kind, so a test that expects one also notices when no request was
    // begun.
    int kind = -99;  // -1: PTDO2START
    // As the caller announced it when starting, which is one more than the number of arguments.
    int field_count = 0;
    std::vector<std::pair<int, std::string>> fields;  // (type, bytes); ENDARRAY as (-2, "")
    char reply_type = 'R';
    int reply_count = 0;
    std::string reply;  // the reply's fields as wire bytes
    // Read position in reply. r_length and r_data both move it, so lengths and bytes must be
    // fetched in turn, as they would come off a connection.
    size_t at = 0;
    bool finished = false;
};
// The client library's functions are plain function pointers without room for a context, so what
// they record has to be global. SetUp assigns a new Recorder before each test, and a test that
// runs several calls does the same between them.
Recorder rec;

// Records the request instead of sending it. The kind of -1 shows that the request was begun
// without a call kind.
int32_t r_start(int32_t, const char* routine, char*, int32_t, int32_t*, int32_t n) {
    rec.routine = routine;
    rec.kind = -1;
    rec.field_count = n;
    return 0;
}
// The kind is set after r_start, which writes -1 into it; the other way round the real kind would
// be lost.
int32_t r_start2(int32_t c, const char* routine, char* b, int32_t cap, int32_t* f, int32_t n, int32_t kind) {
    r_start(c, routine, b, cap, f, n);
    rec.kind = kind;
    return 0;
}
// The bytes are taken by their length and not up to a zero byte, so the tests see data with zeros
// in it whole.
int32_t r_field(int32_t, char*, int32_t, int32_t*, int32_t type, const char* data, int32_t n, int32_t*) {
    rec.fields.emplace_back(type, std::string(data, size_t(n)));
    return 0;
}
// Adds 100 to the type so that raw blocks and ordinary fields can share one list and still be told
// apart: a block of type 9 is kept as 109.
int32_t r_block(int32_t, char*, int32_t, int32_t*, int32_t type, const char* data, int32_t n) {
    rec.fields.emplace_back(100 + type, std::string(data, size_t(n)));
    return 0;
}
// Keeps the end of an array in the same list as the fields, so comparing the list also checks
// where the array was closed.
int32_t r_end(int32_t, char*, int32_t, int32_t*, int32_t*) {
    rec.fields.emplace_back(-2, "");
    return 0;
}
// Nothing is sent. The type and the field count of the reply are whatever the test put into rec
// beforehand.
int32_t r_send(int32_t, char*, int32_t, int32_t*, int32_t* type, int32_t* count, int32_t) {
    *type = rec.reply_type;
    *count = rec.reply_count;
    return 0;
}
// Hands out the next four bytes of the reply as a length, highest byte first: 00 00 00 02 gives 2.
// With fewer than four bytes left it fails with 10016 and moves nothing, which is how a reply that
// ends too early looks to the caller.
int32_t r_length(int32_t, char* b, int32_t, int32_t* len) {
    if (rec.at + 4 > rec.reply.size()) return 10016;
    std::memcpy(b, rec.reply.data() + rec.at, 4);
    auto u = [&](size_t i) { return uint32_t(uint8_t(rec.reply[rec.at + i])); };
    *len = int32_t(u(0) << 24 | u(1) << 16 | u(2) << 8 | u(3));
    rec.at += 4;
    return 0;
}
// Here len goes in as the number of bytes wanted, normally what r_length has just returned. A
// length beyond the end of the reply fails like a missing one, before anything is copied.
int32_t r_data(int32_t, char* b, int32_t, int32_t* len) {
    if (rec.at + size_t(*len) > rec.reply.size()) return 10016;
    std::memcpy(b, rec.reply.data() + rec.at, size_t(*len));
    rec.at += size_t(*len);
    return 0;
}
// Only notes the call. Tests look at the flag to see that the exchange was closed, also after a
// failure.
int32_t r_finish(int32_t) {
    rec.finished = true;
    return 0;
}
// Whatever the text, the answer is the number for an M error, so the HRESULT is then worked out
// from the colons in the text.
int32_t r_error(const char*) { return 10060; }
int32_t r_timeout(int32_t, int32_t) { return 0; }
int32_t r_logout(int32_t) { return 0; }

// Four bytes, highest first, the order r_length reads: word(3) is 00 00 00 03. The list of
// characters keeps the zero bytes, which a string literal would lose.
std::string word(uint32_t n) { return std::string{char(n >> 24), char(n >> 16), char(n >> 8), char(n)}; }
// One field as it stands in a reply, its length and then its bytes: field("ok") is 00 00 00 02
// followed by "ok".
std::string field(const std::string& s) { return word(uint32_t(s.size())) + s; }

// Every function set here works on rec. The two flags are set by hand because no library is
// opened; block_transfer is what stands for the array-capable calls being there.
ApiBinding recording_binding(bool with_start2) {
    ApiBinding b;
    b.bound = b.block_transfer = true;
    b.start = r_start;
    if (with_start2) b.start2 = r_start2;
    b.field = r_field;
    b.block = r_block;
    b.end_array = r_end;
    b.send = r_send;
    b.field_length = r_length;
    b.field_data = r_data;
    b.finish = r_finish;
    b.error_number = r_error;
    b.timeout = r_timeout;
    b.logout = r_logout;
    return b;
}

// Puts a command object into the connected state by hand, with the recording functions as its
// client library. No Login runs, so a test sees nothing in rec but its own Do.
class BlockDoTest : public CommandTest {
  protected:
    // The base class goes first, since it prepares the folders and hooks. rec is renewed before
    // the object exists, and api must be filled before the state points to it.
    void SetUp() override {
        CommandTest::SetUp();
        rec = Recorder{};
        api = recording_binding(true);
        d = new_command();
        CommandState& s = object_of(d.get()).state();
        s.connected = true;
        s.mode = Mode::tcpip;
        s.connection = 3;
        // The state holds a pointer to the fixture's member, so the object must be released while
        // the fixture is still alive.
        s.api = &api;
        // Recent enough for sparse arrays; the sparse test lowers it to see the other path.
        s.serv_version = "4.4.1 zvk";
    }
    void TearDown() override {
        // No connection was ever opened, so the object is marked as disconnected before it is
        // released. The release comes before the base class takes the COM set-up down.
        object_of(d.get()).state().connected = false;
        d.reset();
        CommandTest::TearDown();
    }
    // Do with the arguments as given (by-reference ones point into the test).
    HRESULT run(std::vector<Variant> args, Variant* result) {
        // The entry reference becomes the first argument, and the whole list is then reversed,
        // because Invoke takes its arguments last to first. The reference therefore ends up at the
        // back of rev.
        args.insert(args.begin(), str(u"ENT^RTN"));
        std::vector<Variant> rev(args.rbegin(), args.rend());
        DispParams p{rev.data(), nullptr, uint32_t(rev.size()), 0};
        DispId id = 1;
        // The result pointer is passed on as it is. A null one tells the object that the caller
        // wants no result, which the call-kind test depends on.
        HRESULT h = d->invoke(id, IID_NULL, 0, DISPATCH_METHOD, &p, result, nullptr, nullptr);
        variant_clear(&rev.back());
        // By-value arguments are freed here, so a test must not clear or use them after run.
        // By-reference ones point at the test's own variables and are left alone.
        for (Variant& v : rev)
            if (!(v.vt & VT_BYREF)) variant_clear(&v);
        return h;
    }
    ApiBinding api;
    Ref<Dispatch> d;
};

TEST_F(BlockDoTest, ArgumentTypesFollowReferenceAndModes) {
    struct Case {
        bool byref;
        bool do_mode;
        int want;
    } cases[] = {{false, false, 0}, {true, false, 1}, {true, true, 0}};
    // By value the argument goes as type 0, by reference as type 1, and DoMode turns a reference
    // back into type 0. Only type 1 gets a second field in the reply, so only then may the
    // caller's variable change.
    for (const Case& c : cases) {
        rec = Recorder{};
        // The result, then the by-reference value when one comes back.
        rec.reply = field("ok") + (c.want == 1 ? field("42") : "");
        rec.reply_count = c.want == 1 ? 2 : 1;
        object_of(d.get()).state().props.do_mode = c.do_mode ? -1 : 0;
        // The variable and the by-value argument hold the same number, so the field's bytes must
        // be "41" whichever way the argument is passed.
        int32_t n = 41;
        Variant arg = variant_i4(41);
        if (c.byref) {
            arg.vt = VT_BYREF | VT_I4;
            arg.pi4 = &n;
        }
        ScopedVariant r;
        ASSERT_EQ(run({arg}, &r), S_OK);
        ASSERT_EQ(rec.fields.size(), 1u);
        EXPECT_EQ(rec.fields[0].first, c.want);
        EXPECT_EQ(rec.fields[0].second, "41");
        // One argument, yet 2 is announced.
        EXPECT_EQ(rec.field_count, 2);
        EXPECT_EQ(text(r), u"ok");
        // The text "42" from the reply is converted back to the type of the caller's variable. In
        // the other two cases nothing came back and it keeps 41.
        EXPECT_EQ(n, c.want == 1 ? 42 : 41);
        EXPECT_TRUE(rec.finished);
    }
}

TEST_F(BlockDoTest, ArraysGoElementByElementAndComeBackInPlace) {
    // Each bound is a number of elements and a lower limit, so this is 2 by 3, counted from 0. The
    // element at (i, j) holds 10 * j + i, which makes every position recognisable in the request.
    SafeArrayBound bounds[2] = {{2, 0}, {3, 0}};
    SafeArray* sa = safearray_create(VT_I4, 2, bounds);
    for (int32_t j = 0; j < 3; ++j)
        for (int32_t i = 0; i < 2; ++i) {
            int32_t idx[2] = {i, j};
            int32_t v = 10 * j + i;
            safearray_put_element(sa, idx, &v);
        }
    // The round without ArrayMode has to leave the array as it found it, because the second round
    // expects the same elements in its request.
    for (bool array_mode : {false, true}) {
        rec = Recorder{};
        object_of(d.get()).state().props.array_mode = array_mode ? -1 : 0;
        // The result, the array's six elements (unless ArrayMode), then a
        // by-reference number after it.
        rec.reply = field("r");
        if (!array_mode)
            for (int k = 0; k < 6; ++k) rec.reply += field(std::to_string(100 + k));
        rec.reply += field("77");
        // Without ArrayMode the reply has the result, six elements and the number, 8 fields in
        // all. With it the elements are missing and 2 remain.
        rec.reply_count = array_mode ? 2 : 8;
        Variant arr;
        arr.vt = VT_BYREF | VT_ARRAY | VT_I4;
        // A by-reference array is a pointer to the test's array pointer, not to the array itself,
        // so the callee could also exchange the array.
        arr.parray = &sa;
        int32_t after = 0;
        Variant num;
        num.vt = VT_BYREF | VT_I4;
        num.pi4 = &after;
        ScopedVariant r;
        ASSERT_EQ(run({arr, num}, &r), S_OK);
        // Three numbers about the array's shape come first, then the elements with the first index
        // running fastest: 0, 1, 10, 11, 20, 21. Only the leading type differs between the modes,
        // 5 or 4. The end of the array is marked before the next argument follows as an ordinary
        // by-reference field.
        std::vector<std::pair<int, std::string>> want = {{array_mode ? 4 : 5, "2"},
                                                         {-1, "3"},
                                                         {-1, "2"},
                                                         {-1, "0"},
                                                         {-1, "1"},
                                                         {-1, "10"},
                                                         {-1, "11"},
                                                         {-1, "20"},
                                                         {-1, "21"},
                                                         {-2, ""},
                                                         {1, "0"}};
        EXPECT_EQ(rec.fields, want);
        EXPECT_EQ(after, 77);  // read back also after an array that sent nothing
        int32_t first_idx[2] = {0, 0}, last_idx[2] = {1, 2};
        int32_t first = 0, last = 0;
        safearray_get_element(sa, first_idx, &first);
        safearray_get_element(sa, last_idx, &last);
        // The six values 100 to 105 are stored in the order in which the elements were sent, so
        // (0, 0) gets the first and (1, 2) the last. With ArrayMode the array keeps its own 0 and
        // 21.
        EXPECT_EQ(first, array_mode ? 0 : 100);
        EXPECT_EQ(last, array_mode ? 21 : 105);
        if (!array_mode) {
            // Put the originals back for the second round.
            for (int32_t j = 0; j < 3; ++j)
                for (int32_t i = 0; i < 2; ++i) {
                    int32_t idx[2] = {i, j};
                    int32_t v = 10 * j + i;
                    safearray_put_element(sa, idx, &v);
                }
        }
    }
    safearray_destroy(sa);
}

TEST_F(BlockDoTest, AnArrayOfAnUnusableTypeSendsNothing) {
    // An array of object pointers has no text form for its elements. The check is that such an
    // argument is found before anything is written.
    SafeArray* sa = safearray_create_vector(VT_DISPATCH, 0, 2);
    Variant arr;
    arr.vt = VT_ARRAY | VT_DISPATCH;
    arr.array = sa;
    ScopedVariant r;
    // The status is 43, which is 0x2B, so the HRESULT is 0x8004032B.
    EXPECT_EQ(uint32_t(run({arr}, &r)), 0x80040300u + 43);
    EXPECT_EQ(rec.routine, "");  // refused before the request was begun
    // run() cleared the by-value argument, and the array with it.
}

TEST_F(BlockDoTest, SparseStringsTravelAsRawStreamsAndAreReplaced) {
    // The stream of ("a")="1": head without a value, one entry, the end.
    std::string stream = word(0xFFFFFFFF) + word(3) + std::string("\0\0", 2) + "\"a\"" + word(1) + "1" +
                         word(0) + std::string("\0\0", 2);
    // Builds the same array in the form a caller holds it, as UTF-16 units. The order of the calls
    // is the order of the stream: head, key length, tag, key, value length, value, then a length
    // of 0 and a tag to end it.
    SparseBuilder b;
    b.length(0xFFFFFFFF);
    b.length(3);
    b.tag("\0\0");
    b.data("\"a\"");
    b.length(1);
    b.data("1");
    b.length(0);
    b.tag("\0\0");
    std::string back;
    // The conversion is checked on its own first, so that a later mismatch can only come from the
    // call.
    ASSERT_TRUE(sparse_units_to_stream(b.units(), &back));
    EXPECT_EQ(back, stream);

    // The reply gives a new array: ("b")="22" with the top value "t".
    std::string fresh = word(1) + "t" + word(3) + std::string("\0\0", 2) + "\"b\"" + word(2) + "22" +
                        word(0) + std::string("\0\0", 2);
    // An empty result and then the stream as it is, with no length in front of it: the reader has
    // to find the end from the stream's own lengths.
    rec.reply = field("") + fresh;
    rec.reply_count = 2;
    Bstr s = bstr_alloc(b.units());
    Variant arg;
    arg.vt = VT_BYREF | VT_BSTR;
    // The callee replaces the string through this pointer. The caller owns whatever s holds
    // afterwards, so the new string is the one freed below, not the one allocated here.
    arg.pbstr = &s;
    ScopedVariant r;
    ASSERT_EQ(run({arg}, &r), S_OK);
    ASSERT_EQ(rec.fields.size(), 1u);
    EXPECT_EQ(rec.fields[0].first, 109);  // a raw block of type 9
    EXPECT_EQ(rec.fields[0].second, stream);
    std::string now;
    ASSERT_TRUE(sparse_units_to_stream(bstr_view(s), &now));
    EXPECT_EQ(now, fresh);
    bstr_free(s);

    // Not sparse-capable (an older server): the same string is plain text.
    rec = Recorder{};
    rec.reply = field("");
    rec.reply_count = 1;
    object_of(d.get()).state().serv_version = "4.2.9";
    // The string now goes by value, so run frees it. The units are the same as before; only the
    // server's version makes the difference between type 109 and type 0.
    Variant byval = variant_bstr(b.units());
    ASSERT_EQ(run({byval}, &r), S_OK);
    EXPECT_EQ(rec.fields[0].first, 0);
}

TEST_F(BlockDoTest, ExplicitCallKindFollowsWhetherAResultIsWanted) {
    object_of(d.get()).state().props.explicit_call_type = 1;
    rec.reply = field("x");
    rec.reply_count = 1;
    // Without a result pointer the server still replies with a field, so a reply has to be
    // prepared here too.
    ASSERT_EQ(run({}, nullptr), S_OK);
    EXPECT_EQ(rec.kind, 1);  // "DD"
    rec = Recorder{};
    rec.reply = field("x");
    rec.reply_count = 1;
    ScopedVariant r;
    ASSERT_EQ(run({}, &r), S_OK);
    EXPECT_EQ(rec.kind, 2);  // "DE"
    // With the property off, the kind is 0 even though a result is wanted.
    object_of(d.get()).state().props.explicit_call_type = 0;
    rec = Recorder{};
    rec.reply = field("x");
    rec.reply_count = 1;
    ASSERT_EQ(run({}, &r), S_OK);
    EXPECT_EQ(rec.kind, 0);
}

TEST_F(BlockDoTest, ErrorsAndOddRepliesBecomeHresults) {
    // The text of an error reply is used twice: it becomes the result of the call, and its class 2
    // and code 7 give the HRESULT.
    rec.reply_type = 'E';
    rec.reply = field("<UNDEF>X^Y:::2:7:");
    rec.reply_count = 1;
    ScopedVariant r;
    EXPECT_EQ(uint32_t(run({}, &r)), 0x80040607u);
    EXPECT_EQ(text(r), u"<UNDEF>X^Y:::2:7:");
    // A reply of another type is not one of a call.
    rec = Recorder{};
    rec.reply_type = 'V';
    rec.reply_count = 0;
    // The status is 39, which is 0x27, so the HRESULT is 0x80040327.
    EXPECT_EQ(uint32_t(run({}, &r)), 0x80040300u + 39);
    // A reply cut short: the library's time-out, and the line is drained.
    rec = Recorder{};
    rec.reply_count = 1;
    int32_t n = 5;
    Variant arg;
    arg.vt = VT_BYREF | VT_I4;
    arg.pi4 = &n;
    // Only the result is there, while the by-reference argument needs a second field. The call
    // fails with the code that 10016 maps to, the caller's variable keeps its value, and the
    // exchange is still finished so that no rest of a reply stays behind.
    rec.reply = field("r");
    EXPECT_EQ(uint32_t(run({arg}, &r)), 0x80040310u);
    EXPECT_EQ(n, 5);
    EXPECT_TRUE(rec.finished);
}

// ---- binding the client library ----

TEST(CommandBinding, ExportGroupsDecideWhatIsUsed) {
    // The first library exports just the required group: it binds, with the optional abilities
    // reported as missing. An incomplete group and a file that cannot be opened give the same
    // error, and after the incomplete one the binding is not marked as bound. The last library is
    // the real one with every group tested here.
    ApiBinding b;
    ASSERT_EQ(api_bind_library(FAKE_API_REQUIRED, &b), S_OK);
    EXPECT_TRUE(b.bound);
    EXPECT_FALSE(b.block_transfer);
    EXPECT_FALSE(b.has_login3);
    ApiBinding partial;
    EXPECT_EQ(api_bind_library(FAKE_API_PARTIAL, &partial), kErrNoLibrary);
    EXPECT_FALSE(partial.bound);
    ApiBinding none;
    EXPECT_EQ(api_bind_library("/nonexistent/libzvkapi.so", &none), kErrNoLibrary);
    ApiBinding real;
    ASSERT_EQ(api_bind_library(ZVKAPI_LIBRARY, &real), S_OK);
    EXPECT_TRUE(real.block_transfer);
    EXPECT_TRUE(real.has_login3);
    EXPECT_NE(real.block, nullptr);
}

TEST_F(CommandTest, RequiredGroupOnlyUsesThePlainCalls) {
    // Static, because the object's state keeps a pointer to it and the object is released only at
    // the end of the test.
    static ApiBinding b;
    ASSERT_EQ(api_bind_library(FAKE_API_REQUIRED, &b), S_OK);
    Ref<Dispatch> d = new_command();
    CommandState& s = object_of(d.get()).state();
    // Connected by hand, as no server is there to log in to. The state is a reference, so the
    // later check of connected sees what Logout did to the object.
    s.connected = true;
    s.mode = Mode::tcpip;
    s.connection = 7;
    s.api = &b;
    ScopedVariant r;
    ASSERT_EQ(call(d.get(), u"Do", DISPATCH_METHOD, {str(u"A^B")}, &r), S_OK);
    EXPECT_EQ(text(r), u"A^B|");  // no arguments: one empty argument text
    ASSERT_EQ(call(d.get(), u"Do", DISPATCH_METHOD, {str(u"A^B"), variant_i4(4), str(u"x")}, &r), S_OK);
    // Without block transfer the arguments are turned into text and joined with commas into a
    // single string, which the fake library returns after the bar.
    EXPECT_EQ(text(r), u"A^B|4,x");
    ASSERT_EQ(call(d.get(), u"Xecute", DISPATCH_METHOD, {str(u"W 1")}, &r), S_OK);
    EXPECT_EQ(text(r), u"x:W 1");
    EXPECT_EQ(call(d.get(), u"SparseAware", DISPATCH_PROPERTYGET, {}, &r), S_OK);
    // Sparse arrays need the block calls, so the property stays false with this library although
    // the object is connected.
    EXPECT_EQ(r.boolean, 0);
    ASSERT_EQ(call(d.get(), u"Logout", DISPATCH_METHOD, {}, &r), S_OK);
    EXPECT_EQ(s.connected, false);
}

// ---- LOCALOLE against the stand-in ----

TEST(CommandLocalOle, BaseNameAndCommandLine) {
    struct Case {
        const char* server;
        const char* base;
    } cases[] = {
        {"/opt/zvk/bin/zvkgui.exe", "zvkgui"},
        {"zvkgui.bin.exe", "zvkgui.bin"},  // no folder: its own text up to the last dot
        {"/opt/zvk.d/zvkgui", "zvkgui"},   // the only dot is in a folder's name
        {"zvkgui", "zvkgui"},
    };
    // Folder and extension are both dropped, and the folder has to be known first: a dot before
    // the last slash belongs to a folder and does not start an extension.
    for (const Case& c : cases) EXPECT_EQ(localole_base_name(c.server), c.base) << c.server;
    // Empty parameters add nothing, not even a trailing blank. Others follow the switch after one
    // blank.
    EXPECT_EQ(localole_command_line("/opt/zvk/zvkgui", ""), "/opt/zvk/zvkgui /Automation");
    EXPECT_EQ(localole_command_line("/opt/zvk/zvkgui", "+ZVKDBXX=a.zvk"),
              "/opt/zvk/zvkgui /Automation +ZVKDBXX=a.zvk");
}

class LocalOleTest : public CommandTest {
  protected:
    void SetUp() override {
        CommandTest::SetUp();
        main = make<fakemain::FakeMain>();
        ASSERT_EQ(rot_register(u"zvkfake", main.get(), &cookie), S_OK);
        d = new_command();
        ASSERT_EQ(put(d.get(), u"Type", str(u"LOCALOLE")), S_OK);
        ASSERT_EQ(put(d.get(), u"Server", str(u"/opt/zvk/zvkfake.exe")), S_OK);
    }
    void TearDown() override {
        d.reset();
        rot_revoke(cookie);
        main.reset();
        CommandTest::TearDown();
    }
    Ref<fakemain::FakeMain> main;
    uint32_t cookie = 0;
    Ref<Dispatch> d;
};

TEST_F(LocalOleTest, LoginXecuteDoAndLogout) {
    ScopedVariant r;
    // Set before the login on purpose: the checks further down show that logging in clears it.
    ASSERT_EQ(put(d.get(), u"ExplicitCallType", variant_bool(true)), S_OK);
    ASSERT_EQ(call(d.get(), u"Login", DISPATCH_METHOD, {}, &r), S_OK);
    EXPECT_EQ(call(d.get(), u"Connected", DISPATCH_PROPERTYGET, {}, &r), S_OK);
    EXPECT_EQ(r.i4, 1);
    EXPECT_EQ(call(d.get(), u"ServVersion", DISPATCH_PROPERTYGET, {}, &r), S_OK);
    EXPECT_EQ(text(r), u"4.4 fake");
    EXPECT_EQ(call(d.get(), u"SparseAware", DISPATCH_PROPERTYGET, {}, &r), S_OK);
    EXPECT_NE(r.boolean, 0);
    // ExplicitCallType was cleared, and a put of true reads back false.
    EXPECT_EQ(call(d.get(), u"ExplicitCallType", DISPATCH_PROPERTYGET, {}, &r), S_OK);
    EXPECT_EQ(r.boolean, 0);
    ASSERT_EQ(put(d.get(), u"ExplicitCallType", variant_bool(true)), S_OK);
    EXPECT_EQ(call(d.get(), u"ExplicitCallType", DISPATCH_PROPERTYGET, {}, &r), S_OK);
    EXPECT_EQ(r.boolean, 0);
    // IsUnicode cannot change while connected.
    EXPECT_EQ(put(d.get(), u"IsUnicode", variant_bool(true)), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(object_of(d.get()).state().props.is_unicode, 0);
    // A second Login is refused while the first connection stands, with the same error that calls
    // needing a connection give without one.
    EXPECT_EQ(call(d.get(), u"Login", DISPATCH_METHOD, {}, &r), kErrConnectionState);

    ASSERT_EQ(call(d.get(), u"Xecute", DISPATCH_METHOD, {str(u"S X=1")}, &r), S_OK);
    EXPECT_EQ(text(r), u"ran:S X=1");

    // By reference the main program changes the caller's values; with
    // DoMode it cannot.
    for (bool do_mode : {false, true}) {
        // DoMode can be changed while connected and takes effect with the next call, so both
        // rounds use the same login.
        ASSERT_EQ(put(d.get(), u"DoMode", variant_bool(do_mode)), S_OK);
        int32_t n = 5;
        Variant ref;
        ref.vt = VT_BYREF | VT_I4;
        ref.pi4 = &n;
        ASSERT_EQ(call(d.get(), u"Do", DISPATCH_METHOD, {str(u"E^R"), ref, variant_i4(2)}, &r), S_OK);
        EXPECT_EQ(text(r), u"E^R/2");
        EXPECT_EQ(n, do_mode ? 5 : 6);
    }
    ASSERT_EQ(call(d.get(), u"Logout", DISPATCH_METHOD, {}, &r), S_OK);
    EXPECT_EQ(call(d.get(), u"ServVersion", DISPATCH_PROPERTYGET, {}, &r), S_OK);
    // The version belongs to the connection and is empty again once it ends.
    EXPECT_EQ(text(r), u"");
}

TEST_F(LocalOleTest, MErrorsArriveWithTheirCodeAndSource) {
    ScopedVariant r;
    ASSERT_EQ(call(d.get(), u"Login", DISPATCH_METHOD, {}, &r), S_OK);
    // Clears what an earlier call may have left, so the source and text read below come from this
    // failure.
    error_info_set(nullptr);
    EXPECT_EQ(uint32_t(call(d.get(), u"Xecute", DISPATCH_METHOD, {str(u"ERROR")}, &r)), 0x80040607u);
    Ref<ErrorInfo> info;
    ASSERT_EQ(error_info_get(info.put()), S_OK);
    ErrorFields f = error_info_fields(info.get());
    EXPECT_EQ(f.source, "ZVK");
    EXPECT_EQ(f.description, "<UNDEF>ERR+1^FAKE:::2:7:");
    EXPECT_EQ(call(d.get(), u"Connected", DISPATCH_PROPERTYGET, {}, &r), S_OK);
    EXPECT_EQ(r.i4, 1);  // a failed call leaves it connected
}

// Login asks the main program for its status. A status of 0 or 3 is returned as 0x80040300 plus
// the status, while the -1 has a code of its own. After each failure the object must be left
// disconnected, which also lets the next case use it again.
TEST_F(LocalOleTest, StatusOtherThanReadyFailsTheLogin) {
    struct Case {
        Variant status;
        uint32_t want;
    } cases[] = {{variant_i4(0), 0x80040300u}, {variant_i4(3), 0x80040303u}, {variant_i2(-1), 0x80040206u}};
    for (Case& c : cases) {
        fakemain::g_settings.status = c.status;
        ScopedVariant r;
        EXPECT_EQ(uint32_t(call(d.get(), u"Login", DISPATCH_METHOD, {}, &r)), c.want);
        EXPECT_EQ(object_of(d.get()).state().connected, false);
    }
}

TEST_F(CommandTest, LocalOleStartsTheMainProgramWhenNoneRuns) {
    Ref<Dispatch> d = new_command();
    ASSERT_EQ(put(d.get(), u"Type", str(u"LOCALOLE")), S_OK);
    ASSERT_EQ(put(d.get(), u"Server", str(zvk::com::utf8_to_utf16(COMMAND_FAKE_MAIN).c_str())), S_OK);
    // The parameters hand the test's runtime folder to the program that gets started. Both
    // processes must use the same one to find each other.
    ASSERT_EQ(put(d.get(), u"Params", str(zvk::com::utf8_to_utf16((base / "run").string()).c_str())), S_OK);
    ScopedVariant r;
    ASSERT_EQ(call(d.get(), u"Login", DISPATCH_METHOD, {}, &r), S_OK);
    ASSERT_EQ(call(d.get(), u"Xecute", DISPATCH_METHOD, {str(u"W 2")}, &r), S_OK);
    EXPECT_EQ(text(r), u"ran:W 2");
    // A second object finds the running program instead of starting one.
    Ref<Dispatch> d2 = new_command();
    put(d2.get(), u"Type", str(u"LOCALOLE"));
    put(d2.get(), u"Server", str(zvk::com::utf8_to_utf16(COMMAND_FAKE_MAIN).c_str()));
    // A program started with this folder would not meet the test. The login can therefore only
    // succeed by finding the program that already runs.
    put(d2.get(), u"Params", str(u"/nonexistent"));
    ASSERT_EQ(call(d2.get(), u"Login", DISPATCH_METHOD, {}, &r), S_OK);
    d2.reset();
    // HALT asks the started program to end. The result is not checked, since the program may be
    // gone before it answers, and the Logout after it has to succeed all the same.
    call(d.get(), u"Xecute", DISPATCH_METHOD, {str(u"HALT")}, &r);
    ASSERT_EQ(call(d.get(), u"Logout", DISPATCH_METHOD, {}, &r), S_OK);
}

// ---- connection files ----

TEST_F(CommandTest, ConnectionFilesRoundTripWithoutThePassword) {
    Ref<Dispatch> d = new_command();
    put(d.get(), u"Server", str(u"db.example"));
    put(d.get(), u"UCI", str(u"MGR"));
    put(d.get(), u"Password", str(u"s3cret"));
    put(d.get(), u"Port", variant_i2(1972));
    put(d.get(), u"LocalTimeout", variant_i2(12));
    put(d.get(), u"DoMode", variant_bool(true));
    put(d.get(), u"ExplicitCallType", variant_bool(true));
    // Given without an extension, so the file is expected under the name with ".mco" added.
    std::string name = (base / "conn").string();
    ScopedVariant r;
    ASSERT_EQ(call(d.get(), u"SaveToMCO", DISPATCH_METHOD, {str(zvk::com::utf8_to_utf16(name).c_str())}, &r),
              S_OK);
    EXPECT_EQ(r.i2, 0);
    std::string file = name + ".mco";
    ASSERT_TRUE(fs::exists(file));
    std::string value;
    // The password was set, so the key's absence shows that saving leaves it out rather than
    // writing it empty.
    EXPECT_FALSE(zvk::ini_read(file, "M.Command", "PASSWORD", &value));
    ASSERT_TRUE(zvk::ini_read(file, "M.Command", "DOMODE", &value));
    EXPECT_EQ(value, "-1");
    ASSERT_TRUE(zvk::ini_read(file, "M.Command", "VERSION", &value));
    EXPECT_EQ(value, "4.4");

    // A new object, so that every value checked below can only have come from the file. The
    // password is empty because nothing was there to load.
    Ref<Dispatch> e = new_command();
    ASSERT_EQ(
        call(e.get(), u"LoadFromMCO", DISPATCH_METHOD, {str(zvk::com::utf8_to_utf16(file).c_str())}, &r),
        S_OK);
    const CommandProps& p = object_of(e.get()).state().props;
    EXPECT_EQ(p.server, "db.example");
    EXPECT_EQ(p.uci, "MGR");
    EXPECT_EQ(p.password, "");
    EXPECT_EQ(p.port, 1972);
    EXPECT_EQ(p.local_timeout, 12);
    EXPECT_EQ(p.do_mode, -1);
    EXPECT_EQ(p.explicit_call_type, 1);
}

TEST_F(CommandTest, ConnectionFilesAreWrittenAndReadUnderTheNameGiven) {
    // File names are case-sensitive: the name saved is the name given,
    // letters and extension as they are, with ".mco" added only to a name
    // without an extension; SaveToMCO, LoadFromMCO and LoginFromMCO given
    // the same name reach the same file.
    struct Case {
        const char* given;
        const char* written;
    } cases[] = {
        {"d.mco", "d.mco"},         {"D.Mco", "D.Mco"},       {"e.MCO", "e.MCO"},
        {"plain", "plain.mco"},     {"conn.ini", "conn.ini"}, {"sub.d/f", "sub.d/f.mco"},
        {".hidden", ".hidden.mco"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        // Each case gets a folder of its own, so listing it shows exactly what that one save
        // wrote. The subfolder is made for the name that has a folder part with a dot in it.
        const fs::path folder = base / ("case" + std::to_string(n++));
        fs::create_directories(folder / "sub.d");
        const std::u16string given = zvk::com::utf8_to_utf16((folder / c.given).string());
        Ref<Dispatch> d = new_command();
        put(d.get(), u"Server", str(u"db.example"));
        put(d.get(), u"Type", str(u"tcpip"));  // a login from the file stops at the type
        ScopedVariant r;
        ASSERT_EQ(call(d.get(), u"SaveToMCO", DISPATCH_METHOD, {str(given.c_str())}, &r), S_OK);
        // The one file written is the expected name.
        std::vector<std::string> files;
        for (const auto& e : fs::recursive_directory_iterator(folder))
            if (e.is_regular_file()) files.push_back(fs::relative(e.path(), folder).string());
        // A dot counts as the start of an extension only in the last part of the name and not as
        // its first letter, so "sub.d/f" and ".hidden" both get ".mco" added.
        EXPECT_EQ(files, std::vector<std::string>{c.written});

        Ref<Dispatch> e = new_command();
        ASSERT_EQ(call(e.get(), u"LoadFromMCO", DISPATCH_METHOD, {str(given.c_str())}, &r), S_OK);
        EXPECT_EQ(object_of(e.get()).state().props.server, "db.example");
        Ref<Dispatch> f = new_command();
        // The error about the type shows that the file was found and read, since a missing one
        // gives kErrNoFile instead. It also keeps the test from trying to reach a server.
        EXPECT_EQ(call(f.get(), u"LoginFromMCO", DISPATCH_METHOD, {str(given.c_str())}, &r), kErrBadType);
        EXPECT_EQ(object_of(f.get()).state().props.type, "tcpip");
    }
    // A name with an extension is never given another on loading.
    CommandState s;
    // The first case wrote "d.mco", so a name that differs only in the case of its extension must
    // not find it.
    EXPECT_EQ(mco_load(s, (base / "case0" / "d.MCO").string()), kErrNoFile);
}

TEST_F(CommandTest, LoadingRefusesBadFilesAndFillsDefaults) {
    // The stream is a temporary that is closed at the end of its statement, so the file is
    // complete before its name is returned and loaded.
    auto write = [&](const std::string& name, const std::string& body) {
        std::ofstream(base / name) << "[M.Command]\n" << body;
        return (base / name).string();
    };
    struct Case {
        std::string body;
        HRESULT want;
    } cases[] = {
        {"TYPE=LOCAL\nSERVER=h\n", kErrLocalInFile},
        {"TYPE=TCPIP\nUCI=ABC\n", kErrNoServerInFile},
        {"SERVER=h\nTYPE=\nPORT=12x\nBUFFERLEN=-5\n", S_OK},
    };
    for (const Case& c : cases) {
        CommandState s;
        // Values that no file here contains, to tell three outcomes apart: kept, replaced by a
        // default, or read.
        s.props.local_timeout = 99;
        s.props.uci = "OLD";
        EXPECT_EQ(mco_load(s, write("f.mco", c.body)), c.want) << c.body;
        // In the good file an empty TYPE becomes TCPIP, "12x" is read up to the letter as 12, and
        // -5 becomes 0. Of the two missing keys, the time-out goes to its default of 30 while UCI
        // keeps the value it had.
        if (c.want == S_OK) {
            EXPECT_EQ(s.props.type, "TCPIP");
            EXPECT_EQ(s.props.port, 12);
            EXPECT_EQ(s.props.bufferlen, 0);
            EXPECT_EQ(s.props.local_timeout, 30);
            EXPECT_EQ(s.props.uci, "OLD");
        } else {
            EXPECT_EQ(s.props.local_timeout, 99);  // nothing changed
            EXPECT_EQ(s.props.uci, "OLD");
        }
    }
    CommandState s;
    EXPECT_EQ(mco_load(s, (base / "absent.mco").string()), kErrNoFile);
    // A name that exists only in the settings folder.
    std::ofstream(base / "settings" / "only.mco") << "[M.Command]\nSERVER=there\n";
    ASSERT_EQ(mco_load(s, "only.mco"), S_OK);
    EXPECT_EQ(s.props.server, "there");
}

TEST_F(LocalOleTest, OpeningAVersionOneFileLogsInWithDoMode) {
    std::ofstream(base / "old.mco") << "[M.Command]\nSERVER=/opt/zvkfake\nTYPE=LOCALOLE\nVERSION=1.0\n";
    Ref<PersistFile> pf = query<PersistFile>(d.get());
    ASSERT_TRUE(pf);
    ASSERT_EQ(pf->load(zvk::com::utf8_to_utf16((base / "old.mco").string()).c_str(), 0), S_OK);
    EXPECT_TRUE(object_of(d.get()).state().connected);
    EXPECT_EQ(object_of(d.get()).state().props.do_mode, -1);
    // Another version loads and stays disconnected, DoMode false.
    Ref<Dispatch> e = new_command();
    std::ofstream(base / "new.mco") << "[M.Command]\nSERVER=/opt/zvkfake\nTYPE=LOCALOLE\n";
    // Set to true first, because the file has no DOMODE key: the 0 checked below shows that
    // loading resets it rather than leaving it alone.
    object_of(e.get()).state().props.do_mode = -1;
    ASSERT_EQ(
        query<PersistFile>(e.get())->load(zvk::com::utf8_to_utf16((base / "new.mco").string()).c_str(), 0),
        S_OK);
    EXPECT_FALSE(object_of(e.get()).state().connected);
    EXPECT_EQ(object_of(e.get()).state().props.do_mode, 0);
}

// ---- registration ----

TEST_F(CommandTest, RegistrationWritesAndRemovesTheEntries) {
    // Put there as if by an earlier registration, so the check below shows that registering
    // removes the key and does not merely leave it unwritten.
    zvk::settings_set_string("Classes\\CLSID\\{395EB4A5-41FD-E9AF-68C8-1200EECEBECE}\\Insertable", "", "");
    ASSERT_EQ(command_register("/opt/zvk/libzvkole.so"), S_OK);
    Guid g;
    // The class is found by the extension alone; no such file has to exist.
    ASSERT_EQ(class_of_file(u"/tmp/conn.mco", &g), S_OK);
    EXPECT_TRUE(g == kCommandClsid);
    ASSERT_EQ(clsid_from_progid(u"M.Command", &g), S_OK);
    EXPECT_TRUE(g == kCommandClsid);
    std::vector<std::string> keys;
    zvk::settings_list_keys("Classes\\CLSID\\{395EB4A5-41FD-E9AF-68C8-1200EECEBECE}", keys);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "Insertable"), 0);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "Programmable"), 1);
    ClassServers servers;
    ASSERT_EQ(class_servers(kCommandClsid, &servers), S_OK);
    EXPECT_EQ(servers.inproc, "/opt/zvk/libzvkole.so");

    // Another in-process server under the class keeps the names.
    zvk::settings_set_string("Classes\\CLSID\\{395EB4A5-41FD-E9AF-68C8-1200EECEBECE}\\InprocServer", "", "x");
    ASSERT_EQ(command_unregister(), S_OK);
    EXPECT_EQ(clsid_from_progid(u"M.Command", &g), S_OK);
    EXPECT_EQ(class_of_file(u"/tmp/conn.mco", &g), S_OK);
    zvk::settings_delete_key("Classes\\CLSID\\{395EB4A5-41FD-E9AF-68C8-1200EECEBECE}\\InprocServer");
    // Registered again so that the second removal starts from a full set of entries, this time
    // with no other server, and takes the names away as well.
    ASSERT_EQ(command_register("/opt/zvk/libzvkole.so"), S_OK);
    ASSERT_EQ(command_unregister(), S_OK);
    EXPECT_EQ(clsid_from_progid(u"M.Command", &g), CO_E_CLASSSTRING);
    EXPECT_EQ(class_of_file(u"/tmp/conn.mco", &g), MK_E_INVALIDEXTENSION);
}

// ---- property pages ----

TEST_F(CommandTest, GeneralPageSwitchesFieldsByType) {
    // The three objects are built from the inside out and each refers to the one before, so the
    // page has to be declared after them and is destroyed first.
    zvk::ui::HeadlessBackend backend;
    zvk::ui::Ui ui(backend);
    zvk::ui::FacadeWindowLayer layer(ui, false);
    Ref<Dispatch> d = new_command();
    GeneralPage page(layer);
    // The objects must be set before the page is shown, since showing it fills the controls from
    // their properties.
    page.set_objects({&object_of(d.get())});
    ASSERT_NE(page.show(0), 0u);
    EXPECT_EQ(ui.get_window_text(page.control_window(GeneralPage::kType)), "1 - TCPIP");
    EXPECT_EQ(ui.get_window_text(page.control_window(GeneralPage::kBufferlen)), "4096");
    EXPECT_TRUE(ui.is_window_enabled(page.control_window(GeneralPage::kBufferlen)));
    EXPECT_FALSE(ui.is_window_enabled(page.control_window(GeneralPage::kParams)));
    // Entry 0 is LOCALOLE. The choice swaps the enabled fields at once, before anything is
    // applied, and marks the page as changed.
    page.select(GeneralPage::kType, 0);
    EXPECT_FALSE(ui.is_window_enabled(page.control_window(GeneralPage::kBufferlen)));
    EXPECT_TRUE(ui.is_window_enabled(page.control_window(GeneralPage::kParams)));
    EXPECT_TRUE(page.changed());
    page.type_text(GeneralPage::kParams, "+ZVKDBXX=a.zvk");
    page.type_text(GeneralPage::kBufferlen, "1");  // disabled: ignored
    // Stands in for the file dialog. It returns a path only for the expected title, so the server
    // checked below also proves which title was passed.
    page.browse = [](const std::string& title) { return title == "Browse" ? "/opt/zvk/zvkgui" : ""; };
    page.click(GeneralPage::kBrowse);
    page.set_check(GeneralPage::kDoMode, true);
    page.apply();
    const CommandProps& p = object_of(d.get()).state().props;
    EXPECT_EQ(p.type, "LOCALOLE");
    EXPECT_EQ(p.params, "+ZVKDBXX=a.zvk");
    EXPECT_EQ(p.server, "/opt/zvk/zvkgui");
    // Still the default: text typed into the disabled field did not reach the object.
    EXPECT_EQ(p.bufferlen, 4096);
    EXPECT_EQ(p.do_mode, -1);
    // Server and Params keep at most 127 characters, never a piece of one.
    std::string long_text;
    // Each character takes two bytes in UTF-8, so 130 of them are 260 bytes. The limit counts
    // characters and keeps 127, or 254 bytes; a limit of 127 bytes would cut the 64th character in
    // half.
    for (int i = 0; i < 130; ++i) long_text += "\xC3\xA9";
    page.type_text(GeneralPage::kParams, long_text);
    page.apply();
    // p refers to the live properties, so it shows what the second apply stored.
    EXPECT_EQ(p.params, long_text.substr(0, 127 * 2));
}

TEST_F(CommandTest, ConnectionFilePortsAreUnsigned) {
    // A port is 16 bits without a sign: one above 32767 in a file (or the
    // -1 that an older save wrote for 65535) loads as that port, is written
    // back as it was read and shows so on the TCPIP page.
    zvk::ui::HeadlessBackend backend;
    zvk::ui::Ui ui(backend);
    zvk::ui::FacadeWindowLayer layer(ui, false);
    struct Case {
        const char* in;
        std::uint16_t port;
        const char* out;
    } cases[] = {{"65535", 65535, "65535"}, {"-1", 65535, "65535"}, {"32768", 32768, "32768"}, {"1972", 1972, "1972"}};
    // Both "65535" and "-1" are the same 16 bits, 0xFFFF, so they load as one port and are written
    // as 65535. 32768 is the first port that a signed number could not hold, and 1972 is one for
    // which the sign makes no difference.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        const std::string file = (base / "port.mco").string();
        std::ofstream(file) << "[M.Command]\nSERVER=h\nPORT=" << c.in << "\n";
        Ref<Dispatch> d = new_command();
        ScopedVariant r;
        ASSERT_EQ(call(d.get(), u"LoadFromMCO", DISPATCH_METHOD, {str(zvk::com::utf8_to_utf16(file).c_str())}, &r),
                  S_OK);
        EXPECT_EQ(object_of(d.get()).state().props.port, c.port);
        const std::string saved = (base / "saved.mco").string();
        ASSERT_EQ(call(d.get(), u"SaveToMCO", DISPATCH_METHOD, {str(zvk::com::utf8_to_utf16(saved).c_str())}, &r),
                  S_OK);
        std::string value;
        ASSERT_TRUE(zvk::ini_read(saved, "M.Command", "PORT", &value));
        EXPECT_EQ(value, c.out);
        TcpipPage page(layer);
        page.set_objects({&object_of(d.get())});
        page.show(0);
        EXPECT_EQ(ui.get_window_text(page.control_window(TcpipPage::kPort)), c.out);
        // Applying the page puts the port back unchanged.
        page.apply();
        EXPECT_EQ(object_of(d.get()).state().props.port, c.port);
    }
}

TEST_F(CommandTest, TcpipPageIsDisabledForLocalOleAndMasksThePassword) {
    zvk::ui::HeadlessBackend backend;
    zvk::ui::Ui ui(backend);
    zvk::ui::FacadeWindowLayer layer(ui, false);
    Ref<Dispatch> d = new_command();
    object_of(d.get()).state().props.password = "pa55";
    // The order matters: the TCPIP round applies port 1972 to the object that both rounds share,
    // and the LOCALOLE round then expects to see it.
    for (const char* type : {"TCPIP", "LOCALOLE"}) {
        object_of(d.get()).state().props.type = type;
        TcpipPage page(layer);
        page.set_objects({&object_of(d.get())});
        page.show(0);
        bool on = std::string(type) == "TCPIP";
        // Relies on the control ids from the user name to the volume group being consecutive.
        for (std::uint32_t id = TcpipPage::kUsername; id <= TcpipPage::kVolgrp; ++id)
            EXPECT_EQ(ui.is_window_enabled(page.control_window(id)), on) << type << " " << id;
        // The password box masks what it shows, and its window's text.
        EXPECT_NE(ui.get_style(page.control_window(TcpipPage::kPassword)) & zvk::ui::ES_PASSWORD, 0u);
        // One star for each of the four characters. The real password is not in the window, so
        // reading its text does not reveal it.
        EXPECT_EQ(ui.get_window_text(page.control_window(TcpipPage::kPassword)), "****");
        EXPECT_EQ(ui.get_window_text(page.control_window(TcpipPage::kPort)), on ? "1666" : "1972");
        if (on) {
            page.type_text(TcpipPage::kPort, "1972");
            page.apply();
            EXPECT_EQ(object_of(d.get()).state().props.port, 1972);
            // Applying must not write the stars back: with the box untouched the object keeps the
            // password it had.
            EXPECT_EQ(object_of(d.get()).state().props.password, "pa55");
        }
    }
}

}  // namespace
