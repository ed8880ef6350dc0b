// Objects across processes: the local server program of the test class,
// the running-object table, the socket folder's permissions, the wait of a
// client (time-out, interrupt, a server that dies mid-call) and bad bytes
// on the socket from either side.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "../com/widget.h"
#include "com_test_util.h"
#include "platform/com/activation.h"
#include "platform/com/class_registry.h"
#include "platform/com/error_info.h"
#include "platform/com/remote.h"
#include "platform/com/wire.h"
#include "platform/host_process.h"
#include "platform/settings.h"

using namespace zvk::com;
using comtest::call;
using comtest::text;

namespace {

namespace fs = std::filesystem;

// The fixture gives the tests a folder tree of their own and points the object layer's runtime
// folder and the settings at it, then registers two classes whose server command line names the
// same runtime folder, so that a started server and this process meet there. Tests reach a server
// through create_local, learn its process with pid_of and watch it end with ends_within. The tests
// on bad bytes go round the proxies and build their messages with Bytes and frame. The settings
// made here are undone in TearDown, before the folder goes.
class ComRemote : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id in the name keeps test processes that run side by side apart; remove_all
        // clears what an earlier process with the same id may have left.
        base = fs::temp_directory_path() / ("zvk_com_rt_" + std::to_string(::getpid()));
        fs::remove_all(base);
        fs::create_directories(base);
        // Only the parent folder is made in SetUp. The run folder itself is left to the code under
        // test, because RunningObjectTableAndFolderModes checks the mode it gets.
        dir = (base / "run").string();
        com_set_runtime_dir(dir);
        zvk::settings_set_root((base / "settings").string());
        // The last field limits a wait in milliseconds: 300 makes a 1200 ms call time out further
        // down. Ten seconds leaves room for a slow machine without letting a hung server block the
        // run for long.
        com_set_wait_hooks(WaitHooks{nullptr, nullptr, nullptr, 10000});
        com_set_server_start_timeout(10000);
        ClassRegistration r;
        r.clsid = widget::kClsid;
        r.progid = widget::kProgId;
        // The server takes the runtime folder as its first argument. It has to be the folder set
        // above, or the two processes would look for each other's sockets in different places.
        r.local_server = std::string(COM_WIDGET_SERVER) + " " + dir;
        ASSERT_EQ(class_register(r), S_OK);
        r.clsid = widget::kShiftingClsid;
        // The record is reused for the second class, so both classes start the same program. The
        // ProgID is cleared because it belongs to the first class.
        r.progid.clear();
        ASSERT_EQ(class_register(r), S_OK);
    }
    void TearDown() override {
        // These settings are made through free functions and would outlive the fixture, so they
        // are put back before the folder they point to is removed.
        com_set_wait_hooks(WaitHooks{});
        com_set_runtime_dir("");
        zvk::settings_set_root("");
        fs::remove_all(base);
    }
    // Returns a value, so it can use EXPECT but not ASSERT, which needs a void function. A failed
    // creation comes back as an empty reference, and callers test it before use.
    Ref<Dispatch> create_local() {
        Ref<Dispatch> d;
        EXPECT_EQ(create_instance(widget::kClsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch, d.put_void()),
                  S_OK);
        return d;
    }
    // Asks the object itself, so the answer is the id of the process the object lives in. The call
    // has to be made while the server is up; tests that watch the server end fetch the id first.
    static int32_t pid_of(Dispatch* d) {
        ScopedVariant p;
        EXPECT_EQ(call(d, u"Pid", DISPATCH_PROPERTYGET, {}, &p), S_OK);
        return p.i4;
    }
    // Whether the process has ended within ms.
    static bool ends_within(pid_t pid, int ms) {
        // Polls in steps of 20 ms, so 5000 ms gives 250 rounds. A limit below 20 gives no round at
        // all and answers false.
        for (int i = 0; i < ms / 20; ++i) {
            int st;
            // waitpid comes first because an ended child stays a zombie until it is reaped, and
            // kill with signal 0 still succeeds on a zombie. A result of 0 means the child is
            // running; ECHILD, no child left to wait for, counts as ended.
            pid_t r = ::waitpid(pid, &st, WNOHANG);
            if (r == pid || (r < 0 && errno == ECHILD)) return true;
            if (::kill(pid, 0) != 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    fs::path base;
    std::string dir;
};

TEST_F(ComRemote, LocalServerCallsWithEveryKindOfValue) {
    Ref<Dispatch> d = create_local();
    ASSERT_TRUE(d);
    // Kept for the last check: once the proxies are released there is no object left to ask.
    pid_t pid = pid_of(d.get());
    EXPECT_NE(pid, ::getpid());
    ScopedVariant r;
    EXPECT_EQ(call(d.get(), u"Where", DISPATCH_PROPERTYGET, {}, &r), S_OK);
    EXPECT_EQ(text(r), u"local");
    // Two things at once: the name is found in lower case, and the string "40" is converted to a
    // number in the server, so 40 + 2 gives 42.
    EXPECT_EQ(call(d.get(), u"add", DISPATCH_METHOD, {variant_bstr(u"40"), variant_i4(2)}, &r), S_OK);
    EXPECT_EQ(r.i4, 42);
    DispId ids[2];
    const char16_t* names[2] = {u"Add", u"nope"};
    // One unknown name fails the whole look-up, yet the ids that were found are still filled in:
    // Add gets 2 and the unknown name gets DISPID_UNKNOWN.
    EXPECT_EQ(d->get_ids_of_names(IID_NULL, names, 2, 0, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], 2);
    EXPECT_EQ(ids[1], DISPID_UNKNOWN);

    // every type made there arrives as made
    const VarType types[] = {VT_EMPTY, VT_NULL, VT_I2, VT_I4,   VT_UI1,  VT_BOOL,
                             VT_R4,    VT_R8,   VT_CY, VT_DATE, VT_BSTR, VT_ERROR};
    for (VarType t : types) {
        ScopedVariant v;
        // Make takes the number of a variant type and returns a value of that type, so one method
        // covers the whole table.
        ASSERT_EQ(call(d.get(), u"Make", DISPATCH_METHOD, {variant_i2(int16_t(t))}, &v), S_OK) << t;
        EXPECT_EQ(v.vt, t);
        // The expected value comes from the same Make on an object in this process. The comparison
        // therefore shows what the journey changed, without a second table of values.
        ScopedVariant local;
        Ref<Dispatch> here;
        ASSERT_EQ(widget::make_factory()->create_instance(nullptr, IID_IDispatch, here.put_void()), S_OK);
        ASSERT_EQ(call(here.get(), u"Make", DISPATCH_METHOD, {variant_i2(int16_t(t))}, &local), S_OK);
        // A string variant holds a pointer, which differs between the two copies, so strings are
        // compared by text. The other types here keep their value in the union itself and can be
        // compared raw.
        if (t == VT_BSTR)
            EXPECT_EQ(text(v), text(local));
        else
            EXPECT_EQ(v.raw, local.raw) << t;
        // and goes back unchanged
        Variant copy;
        // Echo is given a copy, so v keeps its own value whatever happens to the argument. The
        // check on the way back is on the type alone.
        ASSERT_EQ(variant_copy(&copy, &v), S_OK);
        ScopedVariant echo;
        ASSERT_EQ(call(d.get(), u"Echo", DISPATCH_METHOD, {copy}, &echo), S_OK);
        EXPECT_EQ(echo.vt, t);
    }
    // by-reference arguments come back changed
    int32_t n = 1;
    Bstr s = bstr_alloc(u"x");
    // Both variables go by address: the server's changes must be written back here, 1 becoming 2
    // and "x" becoming "x!". The string in s may be a new one afterwards, so s is freed after the
    // call through the variable, not through an earlier copy of the pointer.
    EXPECT_EQ(comtest::bump_by_ref(d.get(), &n, &s), S_OK);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(bstr_view(s), u"x!");
    bstr_free(s);
    // a by-reference Variant receives whatever type the server stores
    ScopedVariant target(variant_i4(5));
    // Arguments stand in reverse order in DispParams, the last one first. So wargs[1] is the first
    // argument, the variant to be filled, and wargs[0] is the second, the type wanted. The target
    // starts as a VT_I4, so ending as VT_BSTR proves that the type was replaced along with the
    // value.
    Variant wargs[2];
    wargs[1].vt = VT_BYREF | VT_VARIANT;
    wargs[1].pvar = &target;
    wargs[0] = variant_i2(VT_BSTR);
    DispParams wp{wargs, nullptr, 2, 0};
    // Invoked by DISPID, with no look-up of a name, and with null for the result, the exception
    // and the argument index, none of which this call needs.
    EXPECT_EQ(d->invoke(13, IID_NULL, 0, DISPATCH_METHOD, &wp, nullptr, nullptr, nullptr), S_OK);
    ASSERT_EQ(target.vt, VT_BSTR);
    EXPECT_EQ(text(target), u"text \u00e9");

    // arrays both ways
    ScopedVariant m;
    ASSERT_EQ(call(d.get(), u"Matrix", DISPATCH_METHOD, {variant_i4(3), variant_i4(2)}, &m), S_OK);
    ASSERT_EQ(m.vt, VT_ARRAY | VT_VARIANT);
    // The indices start at 1, as the lower bound read below confirms, so {3, 2} is the last
    // element of a 3 by 2 matrix. Its value 32 has the row as tens and the column as units, so
    // swapped dimensions would show.
    int32_t idx[2] = {3, 2}, lb = 0;
    ScopedVariant el;
    EXPECT_EQ(safearray_get_element(m.array, idx, &el), S_OK);
    EXPECT_EQ(el.i4, 32);
    EXPECT_EQ(safearray_get_lbound(m.array, 1, &lb), S_OK);
    EXPECT_EQ(lb, 1);
    // Three elements from index -1: a negative lower bound has to survive the journey too. The
    // values are 9.5, 10.5 and 11.5, which add up to 31.5.
    SafeArray* nums = safearray_create_vector(VT_R8, -1, 3);
    for (int32_t i = -1; i <= 1; ++i) {
        double x = i + 10.5;
        safearray_put_element(nums, &i, &x);
    }
    Variant arr;
    arr.vt = VT_ARRAY | VT_R8;
    arr.array = nums;
    ScopedVariant sum;
    EXPECT_EQ(call(d.get(), u"Sum", DISPATCH_METHOD, {arr}, &sum), S_OK);
    EXPECT_EQ(sum.r8, 31.5);

    // objects: one made there comes as a proxy and goes home as itself; one
    // of ours comes back as ours
    ScopedVariant child;
    ASSERT_EQ(call(d.get(), u"Child", DISPATCH_PROPERTYGET, {variant_bstr(u"kid")}, &child), S_OK);
    ASSERT_EQ(child.vt, VT_DISPATCH);
    ScopedVariant name;
    EXPECT_EQ(call(child.disp, u"Name", DISPATCH_PROPERTYGET, {}, &name), S_OK);
    EXPECT_EQ(text(name), u"kid");
    ScopedVariant back;
    EXPECT_EQ(call(d.get(), u"Echo", DISPATCH_METHOD, {variant_dispatch(child.disp)}, &back), S_OK);
    // Identity is compared by pointer. The child went back to the server as the server's own
    // object, and its return gave the proxy already held here, not a second one.
    EXPECT_EQ(back.disp, child.disp);
    Ref<Dispatch> mine;
    ASSERT_EQ(widget::make_factory()->create_instance(nullptr, IID_IDispatch, mine.put_void()), S_OK);
    EXPECT_EQ(call(d.get(), u"Echo", DISPATCH_METHOD, {variant_dispatch(mine.get())}, &back), S_OK);
    // Our object is handed back as the original pointer, not as a proxy that would send calls out
    // to the server and back again.
    EXPECT_EQ(back.disp, mine.get());

    // errors in both forms
    ExcepInfo ex;
    // First form: the call returns DISP_E_EXCEPTION and the details, with the real code in scode,
    // arrive in the ExcepInfo. Its strings belong to the caller, hence excepinfo_clear below.
    EXPECT_EQ(call(d.get(), u"Fail", DISPATCH_METHOD, {variant_i4(int32_t(0x80040400))}, nullptr, &ex),
              DISP_E_EXCEPTION);
    EXPECT_EQ(uint32_t(ex.scode), 0x80040400u);
    EXPECT_EQ(bstr_view(ex.description), u"failed on purpose");
    excepinfo_clear(&ex);
    // Second form, chosen by the extra argument: the method's own HRESULT is returned, and the
    // details are fetched separately with error_info_get.
    EXPECT_EQ(call(d.get(), u"Fail", DISPATCH_METHOD, {variant_i4(int32_t(E_FAIL)), variant_i4(1)}), E_FAIL);
    ErrorInfo* info = nullptr;
    ASSERT_EQ(error_info_get(&info), S_OK);
    EXPECT_EQ(error_info_fields(info).source, "ZvkTest");
    // The pointer is a raw one, so the reference that error_info_get gave is released by hand.
    info->release();
    // an enumerator has no Dispatch: it cannot travel, and says so
    ScopedVariant e;
    EXPECT_EQ(d->invoke(DISPID_NEWENUM, IID_NULL, 0, DISPATCH_PROPERTYGET, nullptr, &e, nullptr, nullptr),
              DISP_E_TYPEMISMATCH);

    // releasing everything is the server's last Release: it ends
    variant_clear(&child);
    variant_clear(&back);
    mine.reset();
    // The proxies in child and d and the references to our own object are all gone with this line.
    // One left behind could keep the server running and make the wait below fail.
    d.reset();
    EXPECT_TRUE(ends_within(pid, 5000));
}

// Round trips a call by name makes: the look-up goes to the server once
// per server and class (in any case of the letters); later calls, on the
// same object or on another of the class, are one round trip each.
TEST_F(ComRemote, NamesAreLookedUpOncePerClass) {
    Ref<Dispatch> a = create_local(), b = create_local();
    ASSERT_TRUE(a && b);
    Ref<Dispatch> other;  // same name, another class: Where is 22 there, 11 here
    ASSERT_EQ(create_instance(widget::kShiftingClsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                              other.put_void()),
              S_OK);
    // Measures by difference: the counter is read before and after f, so the trips that creating
    // the objects took do not count.
    auto trips = [](const std::function<void()>& f) {
        uint64_t before = com_round_trips();
        f();
        return com_round_trips() - before;
    };
    // Checks the result and returns the number of trips, so that one expectation covers both the
    // right answer and its cost.
    auto where = [&](Dispatch* d, const char16_t* name, std::u16string want) {
        return trips([&] {
            ScopedVariant r;
            EXPECT_EQ(call(d, name, DISPATCH_PROPERTYGET, {}, &r), S_OK) << utf16_to_utf8(name);
            EXPECT_EQ(text(r), want);
        });
    };
    // Two trips are the look-up of the name and the call; one trip is the call alone with the id
    // that was kept.
    EXPECT_EQ(where(a.get(), u"Where", u"local"), 2u);
    EXPECT_EQ(where(a.get(), u"Where", u"local"), 1u);
    EXPECT_EQ(where(a.get(), u"wHERE", u"local"), 1u);
    EXPECT_EQ(where(b.get(), u"WHERE", u"local"), 1u);  // another object of the class
    // The same name on the other class needs a look-up of its own. An id shared between the
    // classes would be wrong here, as Where is 11 in one and 22 in the other.
    EXPECT_EQ(where(other.get(), u"Where", u"shifting"), 2u);
    EXPECT_EQ(where(other.get(), u"where", u"shifting"), 1u);
    struct Case {
        Dispatch* d;
        std::vector<const char16_t*> names;
        HRESULT want;
        std::vector<DispId> ids;
    } cases[] = {
        {a.get(), {u"Where"}, S_OK, {11}},
        {other.get(), {u"Where"}, S_OK, {22}},
        {b.get(), {u"where"}, S_OK, {11}},
        {a.get(), {u"Add", u"B"}, S_OK, {2, 1}},  // named arguments: kept as a whole
        {a.get(), {u"Add", u"nope"}, DISP_E_UNKNOWNNAME, {2, DISPID_UNKNOWN}},
        {a.get(), {u"Nope"}, DISP_E_UNKNOWNNAME, {DISPID_UNKNOWN}},
    };
    // The first round fills in look-ups not yet made, and its trips are not checked, because some
    // names are already known from the calls above. The second round checks the count: 0 for a
    // look-up that succeeded, 1 for one that failed.
    for (int round = 0; round < 2; ++round)
        for (const Case& c : cases) {
            // 99 is none of the expected ids, so an entry that was left unwritten shows up in the
            // comparison.
            std::vector<DispId> ids(c.names.size(), 99);
            uint64_t n = trips([&] {
                EXPECT_EQ(
                    c.d->get_ids_of_names(IID_NULL, c.names.data(), uint32_t(c.names.size()), 0, ids.data()),
                    c.want);
            });
            EXPECT_EQ(ids, c.ids) << utf16_to_utf8(c.names[0]);
            // the second time only a failed look-up goes to the server again
            if (round == 1) EXPECT_EQ(n, c.want == S_OK ? 0u : 1u) << utf16_to_utf8(c.names[0]);
        }
    // a look-up in another locale is another look-up
    DispId id;
    const char16_t* name = u"Where";
    // Where is already known for locale 0, the one used in the table above, so the single trip
    // here comes from the locale being part of what is looked up.
    EXPECT_EQ(trips([&] { EXPECT_EQ(a->get_ids_of_names(IID_NULL, &name, 1, 0x409, &id), S_OK); }), 1u);
}

// A refusal of a call whose ids were kept: when the names still give those
// ids it stands; when they changed the call goes as without what was kept.
TEST_F(ComRemote, RefusedKeptIdsAreAskedAgain) {
    Ref<Dispatch> w = create_local(), s;
    ASSERT_TRUE(w);
    ASSERT_EQ(
        create_instance(widget::kShiftingClsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch, s.put_void()),
        S_OK);
    // Like the helper in the test before, but f returns its HRESULT and the wanted one is checked
    // here, since several of the calls are meant to fail.
    auto trips = [](const std::function<HRESULT()>& f, HRESULT want) {
        uint64_t before = com_round_trips();
        EXPECT_EQ(f(), want);
        return com_round_trips() - before;
    };
    ScopedVariant r;
    // Where has no put: refused with the kept id, asked again, the same
    // refusal as the first time
    for (uint64_t n : {2u, 2u})
        EXPECT_EQ(trips([&] { return call(w.get(), u"Where", DISPATCH_PROPERTYPUT, {variant_i4(1)}); },
                        DISP_E_MEMBERNOTFOUND),
                  n);
    // Go is called by name on each use, so every use may take the kept id or ask again. The number
    // of trips tells which path was taken.
    auto go = [&] { return call(s.get(), u"Go", DISPATCH_METHOD, {}, &r); };
    EXPECT_EQ(trips(go, S_OK), 2u);
    EXPECT_EQ(trips(go, S_OK), 1u);
    // Go moves: the kept id is refused, the new one asked and called
    EXPECT_EQ(call(s.get(), u"Move", DISPATCH_METHOD, {variant_i4(30)}), S_OK);
    // Three trips: the call with the old id, which is refused, then the look-up, then the call
    // with the new id. The next line shows that the new id was kept.
    EXPECT_EQ(trips(go, S_OK), 3u);
    EXPECT_EQ(text(r), u"went");
    EXPECT_EQ(trips(go, S_OK), 1u);
    // Go loses its name: the failure of its look-up, as without keeping
    EXPECT_EQ(call(s.get(), u"Move", DISPATCH_METHOD, {variant_i4(0)}), S_OK);
    // Two trips: the refused call with the kept id and the look-up that fails. After that nothing
    // is kept, so the last call spends one trip on the failing look-up and makes no call.
    EXPECT_EQ(trips(go, DISP_E_UNKNOWNNAME), 2u);
    EXPECT_EQ(trips(go, DISP_E_UNKNOWNNAME), 1u);
}

TEST_F(ComRemote, ServerDyingMidCallTimeOutAndInterrupt) {
    Ref<Dispatch> d = create_local();
    ASSERT_TRUE(d);
    // a wait that gives up: the late reply is dropped, the next call works
    com_set_wait_hooks(WaitHooks{nullptr, nullptr, nullptr, 300});
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(call(d.get(), u"Sleep", DISPATCH_METHOD, {variant_i4(1200)}), RPC_E_TIMEOUT);
    // The bound lies below the 1200 ms the server sleeps, so passing it proves that the caller
    // gave up by its own limit of 300 ms.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1100));
    // The server may still be asleep for some 900 ms, longer than the short limit, so the limit is
    // raised before the next call. That call must also skip the late answer to Sleep: 1 + 1 giving
    // 2 shows that it received its own reply.
    com_set_wait_hooks(WaitHooks{nullptr, nullptr, nullptr, 10000});
    ScopedVariant r;
    EXPECT_EQ(call(d.get(), u"Add", DISPATCH_METHOD, {variant_i4(1), variant_i4(1)}, &r), S_OK);
    EXPECT_EQ(r.i4, 2);
    // an interrupt asked for by the engine's check
    static int rounds;
    // The hooks below are lambdas that capture nothing, so the count they share is a static. It is
    // set here, not just initialised, so that a repeated run of the test in one process starts
    // from zero.
    rounds = 0;
    // The first hook counts the rounds of the wait and the second asks for the interrupt from the
    // third round on, long before the Sleep of 1000 ms would end.
    com_set_wait_hooks(WaitHooks{[](void*) { ++rounds; }, [](void*) { return rounds >= 3; }, nullptr, 10000});
    EXPECT_EQ(call(d.get(), u"Sleep", DISPATCH_METHOD, {variant_i4(1000)}), RPC_E_CALL_CANCELED);
    EXPECT_GE(rounds, 3);
    // the server killed while it runs a call
    static pid_t victim;
    // The interrupting hook has to go before the next call: rounds is already 3 or more, so pid_of
    // would be cancelled at once.
    com_set_wait_hooks(WaitHooks{nullptr, nullptr, nullptr, 10000});
    victim = pid_of(d.get());
    com_set_wait_hooks(WaitHooks{[](void*) {
                                     // The kill waits for the sixth round, when the request is out
                                     // and the server is in its Sleep. The comparison is for
                                     // equality, so the signal is sent once.
                                     if (++rounds == 6) ::kill(victim, SIGKILL);
                                 },
                                 nullptr, nullptr, 10000});
    // Needed before the call: a count left at 6 or more would step past the comparison, and the
    // server would not be killed.
    rounds = 0;
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(call(d.get(), u"Sleep", DISPATCH_METHOD, {variant_i4(8000)}), RPC_E_DISCONNECTED);
    // The Sleep would take 8 s and the limit is 10 s, so ending within 5 s shows that the lost
    // connection, not a time-out, ended the wait.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // The proxy outlives its server, and later calls on it fail the same way instead of starting a
    // new server behind the caller's back.
    EXPECT_EQ(call(d.get(), u"Add", DISPATCH_METHOD, {variant_i4(1)}, &r), RPC_E_DISCONNECTED);
    EXPECT_TRUE(ends_within(victim, 2000));
    // the class socket it left is found stale and a new server is started
    Ref<Dispatch> again = create_local();
    ASSERT_TRUE(again);
    pid_t second = pid_of(again.get());
    EXPECT_NE(second, victim);
    again.reset();
    EXPECT_TRUE(ends_within(second, 5000));
}

TEST_F(ComRemote, RunningObjectTableAndFolderModes) {
    Ref<Dispatch> mine;
    ASSERT_EQ(widget::make_factory()->create_instance(nullptr, IID_IDispatch, mine.put_void()), S_OK);
    uint32_t cookie = 0;
    ASSERT_EQ(rot_register(u"Zvk Test Doc", mine.get(), &cookie), S_OK);
    // the folder and the socket are the user's own
    struct stat st;
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The name is given in another case than at the registration, and the path still leads to the
    // same socket file.
    std::string sock = rot_socket_path(u"zvk test doc");
    ASSERT_EQ(::stat(sock.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    // found by name in any case; a second registration of a live name fails
    Ref<Unknown> found;
    EXPECT_EQ(rot_get_object(u"ZVK TEST DOC", found.put()), S_OK);
    EXPECT_EQ(found.get(), mine->query_interface(IID_IUnknown, reinterpret_cast<void**>(found.put())) == S_OK
                               ? found.get()
                               : nullptr);
    uint32_t second = 0;
    EXPECT_EQ(rot_register(u"zvk test doc", mine.get(), &second), CO_E_OBJISREG);
    EXPECT_EQ(rot_revoke(cookie), S_OK);
    // Revoking takes away both the entry and its socket file, as the next check shows, so a later
    // lookup has nothing stale to find.
    EXPECT_EQ(rot_get_object(u"Zvk Test Doc", found.put()), MK_E_UNAVAILABLE);
    EXPECT_FALSE(fs::exists(sock));

    // a socket left by a process that has gone is removed by a lookup and
    // replaced by a registration
    std::string stale = rot_socket_path(u"stale");
    // Binding creates the socket file, and closing the descriptor does not remove it. The result
    // is what a crashed process leaves: a path that nobody listens on.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strcpy(a.sun_path, stale.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::close(fd);
    EXPECT_EQ(rot_get_object(u"stale", found.put()), MK_E_UNAVAILABLE);
    EXPECT_FALSE(fs::exists(stale));
    // bind fails on a path that exists, so that this one succeeds also confirms that the lookup
    // removed the file. The second stale socket is for the registration, which must replace it and
    // not answer that the name is taken.
    ASSERT_EQ(::bind(fd = ::socket(AF_UNIX, SOCK_STREAM, 0), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::close(fd);
    EXPECT_EQ(rot_register(u"stale", mine.get(), &cookie), S_OK);
    EXPECT_EQ(rot_revoke(cookie), S_OK);

    // active objects by class
    EXPECT_EQ(register_active_object(mine.get(), widget::kClsid, &cookie), S_OK);
    // The class identifier takes the place of a name here; the cookie is revoked the same way, and
    // the object is then unavailable.
    EXPECT_EQ(get_active_object(widget::kClsid, found.put()), S_OK);
    EXPECT_EQ(rot_revoke(cookie), S_OK);
    EXPECT_EQ(get_active_object(widget::kClsid, found.put()), MK_E_UNAVAILABLE);

    // a folder that is not ours alone is refused, never used
    std::string open_dir = (base / "open").string();
    fs::create_directories(open_dir);
    ::chmod(open_dir.c_str(), 0755);
    com_set_runtime_dir(open_dir);
    std::string out;
    // The refusal's error information names the folder and what is wrong.
    auto refusal = [] {
        Ref<ErrorInfo> info;
        // Has to run right after the failing call, before another call can replace the error
        // information.
        if (error_info_get(info.put()) != S_OK || !info) return std::string("(no error information)");
        return error_info_fields(info.get()).description;
    };
    EXPECT_EQ(com_runtime_dir(&out), E_ACCESSDENIED);
    EXPECT_EQ(refusal(), "the folder " + open_dir +
                             " has mode 0755 and so is open to other users (it must be 0700), remove it and try again");
    EXPECT_EQ(rot_register(u"x", mine.get(), &cookie), E_ACCESSDENIED);
    // The link leads to the proper folder, whose mode is right, so the refusal can come from
    // nothing but the link itself.
    fs::create_directory_symlink(dir, base / "link");
    com_set_runtime_dir((base / "link").string());
    EXPECT_EQ(com_runtime_dir(&out), E_ACCESSDENIED);
    EXPECT_EQ(refusal(), "the folder " + (base / "link").string() +
                             " is a symbolic link, not a folder of this user's own, remove it and try again");
    com_set_runtime_dir(dir);
}

TEST_F(ComRemote, RunningObjectOfAnotherProcess) {
    int err = 0;
    // The third argument makes the server register an object under that name, which this process
    // then looks up in another case.
    std::string cmd = std::string(COM_WIDGET_SERVER) + " " + dir + " shared-doc";
    pid_t pid = zvk::host_run(cmd.c_str(), false, false, &err, true);
    ASSERT_GT(pid, 0);
    Ref<Unknown> u;
    HRESULT h = MK_E_UNAVAILABLE;
    // The process needs time to start and register, so the lookup is repeated up to 250 times at
    // 20 ms, about five seconds. Just MK_E_UNAVAILABLE is retried; another error ends the loop and
    // fails the check below.
    for (int i = 0; i < 250 && h == MK_E_UNAVAILABLE; ++i) {
        h = rot_get_object(u"Shared-Doc", u.put());
        if (h == MK_E_UNAVAILABLE) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(h, S_OK);
    Ref<Dispatch> d = query<Dispatch>(u.get());
    ASSERT_TRUE(d);
    // Proves that the object found lives in the process started above and not in a server started
    // by the lookup.
    EXPECT_EQ(pid_of(d.get()), pid);
    ::kill(pid, SIGKILL);
    EXPECT_TRUE(ends_within(pid, 2000));
    EXPECT_EQ(call(d.get(), u"Where", DISPATCH_PROPERTYGET, {}), RPC_E_DISCONNECTED);
}

// Raw bytes to a served connection.
void put_le(std::vector<uint8_t>& b, uint64_t v, int n) {
    // Low byte first: 0x1234 with n = 2 appends 34 12. Bytes of v above n are dropped.
    for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Puts the length of the body before it as four bytes, low byte first, not counting those four. A
// body of 5 bytes becomes 05 00 00 00 and the 5 bytes. Cases that need a false length build their
// bytes without this function.
std::vector<uint8_t> frame(std::vector<uint8_t> body) {
    std::vector<uint8_t> f(4 + body.size());
    for (int i = 0; i < 4; ++i) f[size_t(i)] = static_cast<uint8_t>(body.size() >> (8 * i));
    std::copy(body.begin(), body.end(), f.begin() + 4);
    return f;
}

// Builds a message by chained calls, each returning the object itself; the finished bytes are read
// from b. No length prefix is added, which is the work of frame.
struct Bytes {
    std::vector<uint8_t> b;
    Bytes& u8(uint8_t v) {
        b.push_back(v);
        return *this;
    }
    Bytes& u16(uint16_t v) {
        put_le(b, v, 2);
        return *this;
    }
    Bytes& u32(uint32_t v) {
        put_le(b, v, 4);
        return *this;
    }
};

// An invoke of DISPID 1 on object 1 whose arguments are the given bytes.
std::vector<uint8_t> invoke_with(uint32_t argc, const std::vector<uint8_t>& args) {
    Bytes b;
    // argc is written as given and not counted from args, so a case can claim 200 arguments and
    // send none. The fixed part is 28 bytes; the arguments follow it directly.
    b.u8(4).u32(9).u32(1).u32(1).u32(0).u16(DISPATCH_METHOD).u8(1).u32(argc).u32(0);
    b.b.insert(b.b.end(), args.begin(), args.end());
    return frame(b.b);
}

TEST_F(ComRemote, GarbageFromAClientEndsOnlyItsConnection) {
    Ref<Dispatch> mine;
    ASSERT_EQ(widget::make_factory()->create_instance(nullptr, IID_IDispatch, mine.put_void()), S_OK);
    uint32_t cookie = 0;
    ASSERT_EQ(rot_register(u"target", mine.get(), &cookie), S_OK);
    const std::string path = rot_socket_path(u"target");
    // The object is served by this same thread, so the connection is made before anything accepts
    // it; a listening local socket queues it until com_serve_pending runs. The caller closes the
    // descriptor.
    auto connect_raw = [&] {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strcpy(a.sun_path, path.c_str());
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        return fd;
    };
    // Serves until the peer has an answer or the connection closed: the
    // bytes that came back (empty: closed without an answer).
    auto exchange = [&](int fd, const std::vector<uint8_t>& bytes, bool* closed) {
        EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        std::vector<uint8_t> got;
        *closed = false;
        // At most 200 rounds of 10 ms, about two seconds. If neither an answer nor a close
        // arrives, the result is empty and closed stays false, which is why the cases check both.
        for (int i = 0; i < 200; ++i) {
            com_serve_pending();
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 10) == 1) {
                uint8_t buf[4096];
                ssize_t n = ::read(fd, buf, sizeof buf);
                // End of file and a reset connection both count as closed.
                if (n <= 0) {
                    *closed = true;
                    break;
                }
                got.insert(got.end(), buf, buf + n);
                // Stops once the length prefix is there. Checks that look further into a reply
                // rely on the whole reply arriving in one read.
                if (got.size() >= 4) break;
            }
        }
        return got;
    };
    // a well-formed bind is answered: the way the cases below start
    {
        int fd = connect_raw();
        bool closed;
        auto got = exchange(fd, frame(Bytes().u8(2).u32(1).b), &closed);
        // Nine bytes are the length, the kind and the call id. The kind is the first byte of the
        // body, at offset 4, and 0x80 marks a reply.
        ASSERT_GE(got.size(), 9u);
        EXPECT_EQ(got[4], 0x80);
        ::close(fd);
    }
    // So near the top of 32 bits that adding 16 wraps to 0. A length check that adds before it
    // compares would let such a count through.
    const uint32_t huge = 0xFFFFFFF0u;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Most rows spoil one thing in a message that is otherwise well formed. The row with trailing
    // bytes shows that a message must be used up exactly, and three bytes of string cannot be
    // 16-bit units.
    const Case cases[] = {
        {"frame longer than the limit", Bytes().u32(kMaxFrame + 1).u8(4).b},
        {"frame shorter than its header", frame(Bytes().u8(4).b)},
        {"unknown kind", frame(Bytes().u8(77).u32(1).b)},
        {"reply nobody asked for", frame(Bytes().u8(0x80).u32(5).u32(0).b)},
        {"bind with trailing bytes", frame(Bytes().u8(2).u32(1).u8(0).b)},
        {"invoke cut short", frame(Bytes().u8(4).u32(1).u32(1).b)},
        {"more arguments than bytes", invoke_with(200, {})},
        {"argument count beyond the limit", invoke_with(huge, {})},
        {"string longer than the frame", invoke_with(1, Bytes().u16(VT_BSTR).u32(huge).b)},
        {"string of odd length", invoke_with(1, Bytes().u16(VT_BSTR).u32(3).u8(1).u8(2).u8(3).b)},
        {"unknown value type", invoke_with(1, Bytes().u16(0x77).b)},
        {"array of more elements than bytes",
         invoke_with(1, Bytes().u16(VT_ARRAY | VT_I4).u16(VT_I4).u16(2).u32(huge).u32(0).u32(huge).u32(0).b)},
        {"array with no dimensions", invoke_with(1, Bytes().u16(VT_ARRAY | VT_I4).u16(VT_I4).u16(0).b)},
        {"array whose element type disagrees",
         invoke_with(1, Bytes().u16(VT_ARRAY | VT_I4).u16(VT_BSTR).u16(1).u32(1).u32(0).u32(0).b)},
        {"reference to an object never exported", invoke_with(1, Bytes().u16(VT_DISPATCH).u8(2).u32(999).b)},
        {"object reference of an unknown form", invoke_with(1, Bytes().u16(VT_DISPATCH).u8(9).u32(1).b)},
        {"a reference inside an array", invoke_with(1, Bytes()
                                                           .u16(VT_ARRAY | VT_VARIANT)
                                                           .u16(VT_VARIANT)
                                                           .u16(1)
                                                           .u32(1)
                                                           .u32(0)
                                                           .u16(VT_BYREF | VT_I4)
                                                           .u32(1)
                                                           .b)},
    };
    for (const Case& c : cases) {
        // A new connection for each case, because a correct outcome closes the one it used.
        int fd = connect_raw();
        bool closed;
        // start each connection properly, so object 1 exists
        exchange(fd, frame(Bytes().u8(2).u32(1).b), &closed);
        // exchange sets closed afresh, so the value tested below belongs to the bad message and
        // not to the bind. Bad bytes must end the connection without a reply.
        auto got = exchange(fd, c.bytes, &closed);
        EXPECT_TRUE(closed) << c.what;
        EXPECT_TRUE(got.empty()) << c.what;
        ::close(fd);
    }
    // nesting beyond the limit: arrays of Variants holding arrays
    {
        // The loop writes kMaxNesting + 2 levels, each an array of one Variant whose element is
        // the next array. A plain integer ends the nesting, so the depth is the one thing wrong
        // with the message.
        Bytes b;
        for (int i = 0; i <= kMaxNesting + 1; ++i)
            b.u16(VT_ARRAY | VT_VARIANT).u16(VT_VARIANT).u16(1).u32(1).u32(0);
        b.u16(VT_I4).u32(1);
        int fd = connect_raw();
        bool closed;
        exchange(fd, frame(Bytes().u8(2).u32(1).b), &closed);
        exchange(fd, invoke_with(1, b.b), &closed);
        EXPECT_TRUE(closed);
        ::close(fd);
    }
    // the object still serves well-formed calls
    int fd = connect_raw();
    bool closed;
    // The bind again comes first, since the invoke is addressed to object 1.
    exchange(fd, frame(Bytes().u8(2).u32(1).b), &closed);
    auto got = exchange(fd, invoke_with(1, Bytes().u16(VT_I4).u32(5).b), &closed);
    EXPECT_FALSE(closed);
    // Beyond the nine bytes of length, kind and id come the four of the HRESULT and at least six
    // more, the size of a type and a 32-bit value.
    ASSERT_GE(got.size(), 9u + 4 + 6);
    int32_t h;
    // The HRESULT starts at offset 9, which is not aligned for an int32_t, so it is copied out
    // rather than read through a cast pointer.
    std::memcpy(&h, got.data() + 9, 4);
    EXPECT_EQ(h, S_OK);
    ::close(fd);
    EXPECT_EQ(rot_revoke(cookie), S_OK);
}

TEST_F(ComRemote, GarbageFromAServerFailsTheCall) {
    struct Case {
        const char* what;
        // Receives the id of the call it answers, so a row can reply under the right id or a wrong
        // one. An empty result stands for closing without a word.
        std::function<std::vector<uint8_t>(uint32_t call_id)> reply;
        HRESULT expect;
    };
    // A closed connection or an impossible length ends as RPC_E_DISCONNECTED, and a bad body under
    // the right id as RPC_E_INVALID_DATAPACKET. The reply under id + 7 is well formed but is not
    // taken as the answer, so that call ends as disconnected too.
    const Case cases[] = {
        {"closes without answering", [](uint32_t) { return std::vector<uint8_t>{}; }, RPC_E_DISCONNECTED},
        {"length beyond the limit", [](uint32_t) { return Bytes().u32(0xFFFFFFFFu).u8(0x80).b; },
         RPC_E_DISCONNECTED},
        {"reply cut short", [](uint32_t id) { return frame(Bytes().u8(0x80).u32(id).u16(0).b); },
         RPC_E_INVALID_DATAPACKET},
        {"reply to another call", [](uint32_t id) { return frame(Bytes().u8(0x80).u32(id + 7).u32(0).b); },
         RPC_E_DISCONNECTED},
        {"object reference of an unknown form",
         [](uint32_t id) { return frame(Bytes().u8(0x80).u32(id).u32(0).u8(5).u32(1).b); },
         RPC_E_INVALID_DATAPACKET},
        {"success without an object",
         [](uint32_t id) { return frame(Bytes().u8(0x80).u32(id).u32(0).u8(0).u32(0).b); },
         RPC_E_INVALID_DATAPACKET},
    };
    for (const Case& c : cases) {
        std::string path = rot_socket_path(u"fake");
        ::unlink(path.c_str());
        int lfd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strcpy(a.sun_path, path.c_str());
        // bind fails on an existing path, so the socket file of the round before is unlinked
        // above.
        ASSERT_EQ(::bind(lfd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        // Listening starts before the thread does, so the client can connect even if accept has
        // not been reached yet.
        ASSERT_EQ(::listen(lfd, 1), 0);
        // The fake server needs its own thread because rot_get_object blocks this one until it is
        // answered. The locals are captured by reference, which holds because the thread is joined
        // before the round ends.
        std::thread server([&] {
            int fd = ::accept(lfd, nullptr, nullptr);
            uint8_t req[64];
            ssize_t n = ::read(fd, req, sizeof req);
            uint32_t id = 0;
            // The call id lies after the four bytes of length and the one of kind, at offset 5. A
            // request shorter than nine bytes leaves the id at 0.
            if (n >= 9) std::memcpy(&id, req + 5, 4);
            auto bytes = c.reply(id);
            if (!bytes.empty()) (void)!::write(fd, bytes.data(), bytes.size());
            // Keeps the connection open for a moment, so that the reply is read before the close
            // is seen.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ::close(fd);
        });
        Ref<Unknown> u;
        EXPECT_EQ(rot_get_object(u"fake", u.put()), c.expect) << c.what;
        // A failed lookup must not leave an object in the caller's reference, even when the reply
        // claimed success.
        EXPECT_FALSE(u) << c.what;
        server.join();
        ::close(lfd);
    }
}

// Values through the wire form: each type round-trips; short bytes fail.
class NoObjects final : public ObjectMarshal {
  public:
    // Writes the form byte and id of a null object whatever it is given, and reports success for
    // null alone, so an object in a value would make the writer fail.
    bool put_object(WireWriter& w, Unknown* obj) override {
        w.u8(0);
        w.u32(0);
        return obj == nullptr;
    }
    // Accepts the null form alone and always leaves a null pointer, also when the bytes run out.
    bool get_object(WireReader& r, Dispatch** out) override {
        uint8_t t;
        uint32_t id;
        *out = nullptr;
        return r.u8(&t) && r.u32(&id) && t == 0;
    }
};

TEST(ComWire, ValuesRoundTripAndEveryShortCutFails) {
    NoObjects m;
    // Each bound is a count and a lower bound: two elements from 0, then one from 5. The cell at
    // {1, 5} is the last one; the other is left unset, so an empty string travels as well.
    SafeArrayBound b[2] = {{2, 0}, {1, 5}};
    SafeArray* sa = safearray_create(VT_BSTR, 2, b);
    int32_t idx[2] = {1, 5};
    Bstr s = bstr_alloc(u"cell");
    safearray_put_element(sa, idx, s);
    // The array keeps its own copy of the string, so this one is freed here.
    bstr_free(s);
    Variant arr;
    arr.vt = VT_ARRAY | VT_BSTR;
    arr.array = sa;
    std::vector<ScopedVariant> values;
    values.emplace_back(variant_i2(-7));
    values.emplace_back(variant_r8(0.5));
    values.emplace_back(variant_bstr(u"\u00e9t\u00e9"));
    values.emplace_back(variant_bool(true));
    values.emplace_back(variant_error(DISP_E_PARAMNOTFOUND));
    values.emplace_back(arr);
    for (ScopedVariant& v : values) {
        WireWriter w;
        ASSERT_EQ(wire_put_variant(w, v, m), S_OK);
        const auto& bytes = w.buffer();
        ScopedVariant back;
        WireReader r(bytes.data(), bytes.size());
        // The null pointer in third place means that the caller accepts no by-reference value; the
        // end of the test shows both answers.
        ASSERT_EQ(wire_get_variant(r, &back, nullptr, m), S_OK);
        // The reader must use exactly the bytes the writer made, otherwise the next value in a
        // message would start at the wrong place.
        EXPECT_TRUE(r.at_end());
        EXPECT_EQ(back.vt, v.vt);
        if (v.vt == VT_BSTR) EXPECT_EQ(text(back), text(v));
        if (v.vt & VT_ARRAY) {
            Bstr got = nullptr;
            EXPECT_EQ(safearray_get_element(back.array, idx, &got), S_OK);
            EXPECT_EQ(bstr_view(got), u"cell");
            bstr_free(got);
        } else if (v.vt != VT_BSTR) {
            EXPECT_EQ(back.raw, v.raw);
        }
        // every proper prefix is malformed, and nothing leaks or crashes
        for (size_t cut = 0; cut < bytes.size(); ++cut) {
            ScopedVariant partial;
            WireReader pr(bytes.data(), cut);
            EXPECT_EQ(wire_get_variant(pr, &partial, nullptr, m), RPC_E_INVALID_DATAPACKET) << cut;
            EXPECT_EQ(partial.vt, VT_EMPTY);
        }
    }
    // a by-reference value is refused where no reference may come
    int32_t n = 3;
    Variant ref;
    ref.vt = VT_BYREF | VT_I4;
    ref.pi4 = &n;
    WireWriter w;
    ASSERT_EQ(wire_put_variant(w, ref, m), S_OK);
    ScopedVariant out;
    WireReader r(w.buffer().data(), w.buffer().size());
    EXPECT_EQ(wire_get_variant(r, &out, nullptr, m), RPC_E_INVALID_DATAPACKET);
    // The refused attempt has moved the first reader on, so the same bytes are read again from the
    // start.
    WireReader r2(w.buffer().data(), w.buffer().size());
    WireRef byref = WireRef::none;
    // With a place to report it, the reference is accepted: byref says that it was a typed one,
    // and the value comes without the VT_BYREF bit, as a plain VT_I4 of 3.
    EXPECT_EQ(wire_get_variant(r2, &out, &byref, m), S_OK);
    EXPECT_EQ(byref, WireRef::typed);
    EXPECT_EQ(out.vt, VT_I4);
    EXPECT_EQ(out.i4, 3);
}

}  // namespace
