// The data-dictionary objects through their dispatch interfaces, over a
// small dictionary answered in place of the M routine: the error numbers
// and texts, the dispatch base, collections and enumerators, the record
// set's refusals and a failed M call.
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "automation/dd_model.h"
#include "com_test_util.h"
#include "platform/com/bstr.h"

namespace zvk::test {
namespace {

using namespace com;
using namespace dd;
using comtest::call;

// Drives the data-dictionary objects through Invoke by member name, as an automation client would,
// and compares what comes back. SetUp installs answer as the entry runner, so calls meant for the
// M routine are answered from the global dict; a test changes the dictionary there and looks at
// the effect through sessions, collections and record sets. The helper get follows a member that
// returns an object, and number gives the error number of a member expected to fail. The DdErrors
// tests need no dictionary and check error records and text functions directly.
constexpr uint16_t kGet = DISPATCH_PROPERTYGET;
// Both flags together reach a member whether it is exposed as a method or as a property.
constexpr uint16_t kCall = DISPATCH_METHOD | DISPATCH_PROPERTYGET;

Variant text(std::u16string_view s) {
    Variant v;
    v.vt = VT_BSTR;
    v.bstr = bstr_alloc(s);
    return v;
}

Variant i4(int32_t n) {
    Variant v;
    v.vt = VT_I4;
    v.i4 = n;
    return v;
}

std::u16string wide(const char* s) { return std::u16string(s, s + std::char_traits<char>::length(s)); }

// ---- the stand-in for %ddIFf ------------------------------------------------------
//
// One database DB with a table T (fields A single and M multiple, key A;
// records by key) and a typed table TY.  A record key "bad" makes GTbRHan
// fail as an M error does.

struct Dictionary {
    // Key to the value of A and the entries of M. The map sorts by key, so the records run 1, 2,
    // bad, whatever order SetUp adds them in.
    std::map<std::u16string, std::pair<std::u16string, std::vector<std::u16string>>> records;
    std::vector<std::string> calls;
    // Told to the caller as the dictionary's serial; 0 also makes the database scan answer
    // nothing.
    int serial = 1;
};
Dictionary dict;

HRESULT answer(std::string_view label, std::initializer_list<std::u16string_view> list, bool want,
               std::u16string* out, ExcepInfo* excep) {
    std::vector<std::u16string> a(list.begin(), list.end());
    // Recorded before the answer is worked out, so failing calls are in the list too.
    dict.calls.emplace_back(label);
    const std::string l(label);
    // Neighbour of a key in map order; an empty key starts from the end the direction begins at,
    // and an empty result means there is none. From 1, forward gives 2; from 2, backward gives 1.
    auto next = [&](bool forward, std::u16string_view at) -> std::u16string {
        if (forward) {
            auto it = at.empty() ? dict.records.begin() : dict.records.upper_bound(std::u16string(at));
            return it == dict.records.end() ? u"" : it->first;
        }
        auto it = at.empty() ? dict.records.end() : dict.records.lower_bound(std::u16string(at));
        return it == dict.records.begin() ? u"" : std::prev(it)->first;
    };
    std::u16string r;
    // Scans take the last name and answer the next, so the tables run 0, T, TY, empty. A handle is
    // a letter before the name: FTY is the handle of TY, and the only one IsTbTypd answers 1 for.
    if (l == "GDDSer")
        r = wide(std::to_string(dict.serial).c_str());
    else if (l == "DBNScn")
        r = a[0] == u"0" && dict.serial ? u"DB" : u"";
    else if (l == "TBNScn")
        r = a[1] == u"0" ? u"T" : a[1] == u"T" ? u"TY" : u"";
    else if (l == "GTbFHan")
        r = u"F" + a[1];
    else if (l == "IsTbTypd")
        r = a[0] == u"FTY" ? u"1" : u"0";
    else if (l == "GTbDHan")
        r = u"D" + a[1];
    else if (l == "GTbKHan")
        r = u"K" + a[1];
    else if (l == "GetNF")
        r = u"2";
    else if (l == "GTbFnm")
        r = a[1] == u"1" ? u"A" : u"M";
    else if (l == "GTbFdsc" || l == "GTbFty")
        r = u"";
    else if (l == "GTbFtyr")
        r = a[1] == u"A" ? u"single:text:string::" : u"multiple:text:string::";
    else if (l == "GetNK")
        r = u"1";
    else if (l == "GTbKnm" || l == "GTbKex")
        r = u"A";
    else if (l == "GetNS")
        r = u"0";
    else if (l == "IsEmpty")
        r = dict.records.empty() ? u"1" : u"0";
    else if (l == "PExists")
        r = dict.records.count(a[1]) ? u"1" : u"0";
    else if (l == "GFPKV")
        r = next(true, u"");
    else if (l == "GLPKV")
        r = next(false, u"");
    else if (l == "GNPKV")
        r = next(true, a[1]);
    else if (l == "GPPKV")
        r = next(false, a[1]);
    else if (l == "GTbRHan") {
        if (a[1] == u"bad") {
            // The record is cleared first, since its strings are owned and overwriting the
            // pointers would lose them.
            excepinfo_clear(excep);
            // The offset comes to 1553 on top of the M error base; the tests expect clients to see
            // 3002 instead of this number.
            excep->scode = hr(kScodeMError + 6 * 256 + 17);
            excep->source = bstr_from_utf8("ZVK");
            excep->description = bstr_from_utf8("<ZNOREC>GTbRHan^%ddIFf");
            return DISP_E_EXCEPTION;
        }
        // The key can be taken back out of the handle with substr(1), which the GRec labels below
        // rely on: R1 stands for record 1. GRecFE counts entries from 1 and reads a single digit,
        // so entry 2 is index 1.
        r = u"R" + a[1];
    } else if (l == "GRecKV")
        r = a[2].substr(1);
    else if (l == "GRecFV")
        r = dict.records[a[0].substr(1)].first;
    else if (l == "GRecFNE")
        r = wide(std::to_string(dict.records[a[0].substr(1)].second.size()).c_str());
    else if (l == "GRecFE")
        r = dict.records[a[0].substr(1)].second[size_t(a[2][0] - u'1')];
    else
        return E_NOTIMPL;
    if (want) *out = r;
    return S_OK;
}

class DdObjects : public ::testing::Test {
  protected:
    void SetUp() override {
        dict = Dictionary{};
        // Record 1 has two entries in M, for the entry tests; bad has a key that GTbRHan refuses,
        // and it comes after 2 in key order.
        dict.records[u"1"] = {u"one", {u"x", u"y"}};
        dict.records[u"bad"] = {u"", {}};
        dict.records[u"2"] = {u"two", {}};
        entry_runner = answer;
    }
    void TearDown() override {
        // The sessions are dropped before the runner is taken away, so none is left that would
        // call through a null runner.
        manager().forget_sessions();
        entry_runner = nullptr;
        error_info_set(nullptr);
    }
    // A session over the stand-in (the caller's reference).
    static Ref<Dispatch> session(uint16_t word = 33) {
        Session* s = nullptr;
        EXPECT_EQ(manager().session(word, &s), S_OK);
        return Ref<Dispatch>::adopt(static_cast<Dispatch*>(s));
    }
    static Ref<Dispatch> get(Dispatch* d, const char16_t* name, std::vector<Variant> args = {}) {
        ScopedVariant r;
        EXPECT_EQ(call(d, name, kCall, std::move(args), &r), S_OK) << bstr_view(name).size();
        EXPECT_EQ(r.vt, VT_DISPATCH);
        // The variant gives up its reference at the end of the scope, so out has to hold one of
        // its own.
        Ref<Dispatch> out(r.disp);
        return out;
    }
    static Ref<Dispatch> table(const char16_t* name) {
        // The objects on the way are released on return, so the table must work without the test
        // holding its parents.
        Ref<Dispatch> dbs = get(session().get(), u"Databases");
        Ref<Dispatch> db = get(dbs.get(), u"Item", {i4(1)});
        Ref<Dispatch> tables = get(db.get(), u"Tables");
        return get(tables.get(), u"Item", {text(name)});
    }
    // The error number a failing member reported (through Invoke's record).
    static int number(Dispatch* d, const char16_t* name, uint16_t flags, std::vector<Variant> args,
                      HRESULT* h = nullptr) {
        ExcepInfo ex;
        ScopedVariant r;
        HRESULT got = call(d, name, flags, std::move(args), &r, &ex);
        if (h) *h = got;
        // Base plus number makes the scode: 0x8004C011 gives 3017. Success and a plain failure
        // code both give 0, so tests that expect a plain code use call instead.
        const int n = got == DISP_E_EXCEPTION ? int(uint32_t(ex.scode) - kScodeBase) : 0;
        excepinfo_clear(&ex);
        return n;
    }
};

// ---- errors ---------------------------------------------------------------------------

TEST(DdErrors, TextsOfEveryNumber) {
    const std::map<uint16_t, const char*> golden = {
        {3002, "An error occurred in the M server"},
        {3003, "Already connected to ZVK"},
        {3004, "Bof, Eof, Key and Edit cannot be used when a new record is being added"},
        {3005, "No current record"},
        {3006, "The record can only be written to when it is being updated"},
        {3007, "Cannot move through recordset when the record is being updated (possibly in subtable)"},
        {3008, "MoveNext attempted at end-of-file"},
        {3009, "MovePrev attempted at beginning-of-file"},
        {3010, "Empty primary key string given"},
        {3011, "AddNew cannot be used when an old record is being updated (possibly in subtable)"},
        {3012, "Delete cannot be used when a record is being updated (possibly in subtable)"},
        {3013, "OpenRecordSet cannot be used with 'typed' tables"},
        {3014, "Key is invalid (null or contains control characters)"},
        {3015, "Value is not in the reference table"},
        {3016, "The parent recordset has no current record"},
        {3017, "Not connected to ZVK"},
        {3018, "No such database"},
        {3019, "Index out of range (Databases)"},
        {3020, "No such field"},
        {3021, "No such subtable field"},
        {3022, "No key with that name"},
        {3023, "Index out of range (Tables)"},
        {3024, "No such table"},
        {3025, "Not a multiple field"},
        {3026, "Not a single field"},
        {3027, "Index out of range (multiple field entries)"},
        {3028, "Parameters are not of the correct type."},
        {3029, "Specified [UCI,VOL] is not valid."},
    };
    // The range reaches past both ends of the table, so 3000, 3001, 3030 and 3031 must have no
    // text.
    for (uint16_t n = 3000; n <= 3031; ++n) {
        auto it = golden.find(n);
        if (it == golden.end()) {
            EXPECT_EQ(error_text(n), nullptr) << n;
        } else {
            ASSERT_NE(error_text(n), nullptr) << n;
            EXPECT_STREQ(error_text(n), it->second) << n;
        }
    }
}

TEST(DdErrors, ReportedErrorInformation) {
    EXPECT_EQ(report_error(kErrNotConnected, kIidSession), DISP_E_EXCEPTION);
    EXPECT_EQ(last_error(), 3017);
    Ref<ErrorInfo> info;
    ASSERT_EQ(error_info_get(info.put()), S_OK);
    const ErrorFields f = error_info_fields(info.get());
    EXPECT_TRUE(f.guid == kIidSession);
    EXPECT_EQ(f.source, "CMao.Session");
    EXPECT_EQ(f.description, "Not connected to ZVK");
    EXPECT_EQ(f.help_file, "cmaoa0000.hlp");
    EXPECT_EQ(f.help_context, 123153u);
    EXPECT_EQ(kScodeBase + 3017, 0x8004C011u);
}

TEST(DdErrors, CutDescriptions) {
    // The name between <Z and > replaces the whole text, wherever it stands: at <ZHANDLE> here
    // becomes HANDLE. A text without such a name comes back unchanged.
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"<ZNOREC>UPD+3^%ddIFf", u"NOREC"},
        {u"at <ZHANDLE> here", u"HANDLE"},
        {u"<UNDEF>X^Y", u"<UNDEF>X^Y"},  // not a user error
        {u"<Z>X", u"<Z>X"},              // nothing between "<Z" and ">"
        {u"<ZABC", u"<ZABC"},            // no ">"
        {u"", u""},
    };
    for (auto [in, out] : cases)
        EXPECT_EQ(cut_description(in), out) << std::string(in, in + bstr_view(in).size());
}

TEST(DdErrors, CallErrorTexts) {
    EXPECT_EQ(CallError(E_INVALIDARG, u"Invoke failed").text(1024), u"Invoke failed: ");
    ExcepInfo ex;
    ex.source = bstr_from_utf8("ZVK");
    ex.scode = hr(0x80040A05);
    ex.description = bstr_from_utf8("<ZNOREC>DelRec^%ddIFf");
    // Only DISP_E_EXCEPTION carries the record's detail.
    EXPECT_EQ(CallError(hr(0x80040A05), u"Invoke failed", &ex).text(1024), u"Invoke failed: ");
    // The description is cut in the same way as in CutDescriptions, so <ZNOREC>DelRec^%ddIFf shows
    // as NOREC.
    const CallError e(DISP_E_EXCEPTION, u"Invoke failed", &ex);
    EXPECT_EQ(e.text(1024), u"Invoke failed:  - Error 0x80040A05 in ZVK:  NOREC");
    // The limit counts a terminator: 8 leaves seven characters.
    EXPECT_EQ(e.text(8), u"Invoke ");
    bstr_free(ex.description);
    // Null after the free, because excepinfo_clear below would otherwise free the string a second
    // time.
    ex.description = nullptr;
    // Without a description the number and source are left out as well, although the record still
    // has them.
    EXPECT_EQ(CallError(DISP_E_EXCEPTION, u"m", &ex).text(1024),
              u"m:  - An unspecified error occurred in the automation object.");
    excepinfo_clear(&ex);
    EXPECT_EQ(CallError(DISP_E_EXCEPTION, u"m", &ex).text(1024),
              u"m:  - An unspecified error occurred in the automation object.");
}

TEST(DdErrors, PiecesAndNumbers) {
    // Pieces count from 1: in the first text piece 4 is DB.T and piece 5 is K. Number 0 counts as
    // 1, two delimiters side by side enclose an empty piece, and a number past the last piece
    // gives an empty text.
    const struct {
        const char16_t* text;
        int n;
        const char16_t* want;
    } pieces[] = {
        {u"single:text:ref:DB.T:K", 1, u"single"},
        {u"single:text:ref:DB.T:K", 5, u"K"},
        {u"single:text:ref:DB.T:K", 6, u""},
        {u"a:b", 0, u"a"},
        {u"a::c", 2, u""},
        {u"abc", 2, u""},
    };
    for (const auto& c : pieces) EXPECT_EQ(piece(c.text, u":", c.n), c.want) << c.n;
    EXPECT_EQ(piece(u"DBONLY", u".", 1), u"DBONLY");
    EXPECT_EQ(piece(u"DBONLY", u".", 2), u"");
    // Reading stops at the first character that can't continue an integer, so +7.9 gives 7; with
    // no digits before it the result is 0.
    const std::pair<const char16_t*, int32_t> numbers[] = {
        {u"12", 12}, {u"-3x", -3}, {u"x1", 0}, {u"", 0}, {u"+7.9", 7}};
    for (auto [t, n] : numbers) EXPECT_EQ(leading_number(t), n);
}

// ---- dispatch base --------------------------------------------------------------------

TEST_F(DdObjects, TypeInformationAndErrorSupport) {
    Ref<Dispatch> s = session();
    TypeInfo* ti = nullptr;
    // 0x0407 is German, which is refused; US English 0x0409 and the neutral 0 are taken.
    EXPECT_EQ(s->get_type_info(0, 0x0407, &ti), DISP_E_UNKNOWNLCID);
    EXPECT_EQ(s->get_type_info(1, 0x0409, &ti), TYPE_E_ELEMENTNOTFOUND);
    for (uint32_t lcid : {0x0409u, 0u}) {
        ASSERT_EQ(s->get_type_info(0, lcid, &ti), S_OK);
        const ClassInfo* c = nullptr;
        ASSERT_EQ(ti->get_class_info(&c), S_OK);
        EXPECT_TRUE(c->iid == kIidSession);
        ti->release();
    }
    const char16_t* name = u"MTime";
    DispId id = 0;
    // The interface argument is reserved in IDispatch and must be IID_NULL; even the object's own
    // interface is refused.
    EXPECT_EQ(s->get_ids_of_names(kIidSession, &name, 1, 0, &id), DISP_E_UNKNOWNINTERFACE);
    EXPECT_EQ(s->get_ids_of_names(IID_NULL, &name, 1, 0, &id), S_OK);
    EXPECT_EQ(id, kFirstId + 1);

    Ref<SupportErrorInfo> support = query<SupportErrorInfo>(s.get());
    ASSERT_TRUE(support);
    // The answer doesn't depend on the object's own interface alone: a session also says yes for
    // tables and record sets.
    const std::pair<Guid, HRESULT> cases[] = {
        {kIidSession, S_OK}, {kIidTable, S_OK},      {kIidRecordSet, S_OK},
        {kIidKeys, S_FALSE}, {kIidManager, S_FALSE}, {kIidField, S_FALSE},
    };
    for (auto [iid, want] : cases) EXPECT_EQ(support->interface_supports_error_info(iid), want);
    // The object answers its own interface and IDispatch with itself.
    void* p = nullptr;
    ASSERT_EQ(s->query_interface(kIidSession, &p), S_OK);
    EXPECT_EQ(p, static_cast<void*>(s.get()));
    s->release();
    EXPECT_EQ(s->query_interface(kIidTable, &p), E_NOINTERFACE);
}

TEST_F(DdObjects, SessionsByWordAndTheirMembers) {
    Ref<Dispatch> a = session(33), b = session(33);
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(manager().sessions(), 1u);
    ScopedVariant d;
    ASSERT_EQ(call(a.get(), u"Description", kGet, {}, &d), S_OK);
    EXPECT_EQ(bstr_view(d.bstr), u"");
    // Arguments that are not three-letter names, or are no text at all.
    Ref<Dispatch> m = Ref<Dispatch>::adopt(manager_dispatch());
    HRESULT h = S_OK;
    EXPECT_EQ(number(m.get(), u"Session", kCall, {text(u"MGRX"), text(u"SYS")}, &h), 3029);
    EXPECT_EQ(number(m.get(), u"Session", kCall, {text(u""), text(u"")}, &h), 3029);
    Variant obj;
    obj.vt = VT_DISPATCH;
    obj.disp = a.get();
    a->add_ref();
    // The member answers with a plain code here and not with DISP_E_EXCEPTION, so number would
    // give 0; the error number shows only in last_error.
    EXPECT_EQ(call(m.get(), u"Session", kCall, {obj, text(u"SYS")}), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(last_error(), 3028);
}

TEST_F(DdObjects, DatabasesFollowTheDictionarySerial) {
    // With serial 0 the scan answers an empty name at once, so the collection has no entries and
    // even item 1 is out of range.
    dict.serial = 0;
    Ref<Dispatch> dbs = get(session().get(), u"Databases");
    ScopedVariant n;
    ASSERT_EQ(call(dbs.get(), u"Count", kGet, {}, &n), S_OK);
    EXPECT_EQ(n.i4, 0);
    EXPECT_EQ(number(dbs.get(), u"Item", kCall, {i4(1)}), 3019);
    // Definitions made since show once the serial has moved on.
    dict.serial = 2;
    Ref<Dispatch> again = get(session().get(), u"Databases");
    ScopedVariant m;
    ASSERT_EQ(call(again.get(), u"Count", kGet, {}, &m), S_OK);
    EXPECT_EQ(m.i4, 1);
}

// ---- collections ------------------------------------------------------------------------

TEST_F(DdObjects, ItemByNumberNameAndNothing) {
    Ref<Dispatch> dbs = get(session().get(), u"Databases");
    Ref<Dispatch> tables = get(get(dbs.get(), u"Item", {text(u"DB")}).get(), u"Tables");
    Ref<Dispatch> first = get(tables.get(), u"Item", {i4(1)});
    ScopedVariant name;
    ASSERT_EQ(call(first.get(), u"name", kGet, {}, &name), S_OK);
    EXPECT_EQ(bstr_view(name.bstr), u"T");
    EXPECT_EQ(get(tables.get(), u"Item", {}).get(), tables.get());
    // Numbers run from 1 to 2 here, for T and TY; 0 and 3 are the first ones outside.
    EXPECT_EQ(number(tables.get(), u"Item", kCall, {i4(0)}), 3023);
    EXPECT_EQ(number(tables.get(), u"Item", kCall, {i4(3)}), 3023);
    EXPECT_EQ(number(tables.get(), u"Item", kCall, {text(u"t")}), 3024);  // names are case-sensitive
    EXPECT_EQ(number(dbs.get(), u"Item", kCall, {text(u"NOPE")}), 3018);
    Variant dbl;
    // A double is refused even with a whole value; the number isn't converted.
    dbl.vt = VT_R8;
    dbl.r8 = 2.0;
    EXPECT_EQ(call(tables.get(), u"Item", kCall, {dbl}), E_INVALIDARG);
    Ref<Dispatch> keys = get(table(u"T").get(), u"Keys");
    EXPECT_EQ(number(keys.get(), u"Item", kCall, {text(u"NOKEY")}), 3024);
    ScopedVariant index;
    ASSERT_EQ(call(get(keys.get(), u"Item", {i4(1)}).get(), u"Index", kGet, {}, &index), S_OK);
    // Index counts from 0 while Item counts from 1, so the first key has index 0.
    EXPECT_EQ(index.i4, 0);
}

TEST_F(DdObjects, EnumeratorOutlivesItsCollection) {
    Ref<Dispatch> tables =
        get(get(get(session().get(), u"Databases").get(), u"Item", {i4(1)}).get(), u"Tables");
    ScopedVariant e;
    ASSERT_EQ(call(tables.get(), u"_NewEnum", kCall, {}, &e), S_OK);
    ASSERT_EQ(e.vt, VT_UNKNOWN);
    Ref<EnumVariant> en = query<EnumVariant>(e.unk);
    ASSERT_TRUE(en);
    // Drops the test's only reference to the collection; the enumerator has to carry on by itself.
    tables.reset();
    Variant got[3];
    uint32_t fetched = 9;
    EXPECT_EQ(en->next(2, got, &fetched), S_OK);
    EXPECT_EQ(fetched, 2u);
    ScopedVariant name;
    ASSERT_EQ(call(got[1].disp, u"name", kGet, {}, &name), S_OK);
    EXPECT_EQ(bstr_view(name.bstr), u"TY");
    for (Variant& v : got) variant_clear(&v);
    // Fewer items than asked for is S_FALSE, with fetched telling how many came; skip also answers
    // S_FALSE when it runs past the end.
    EXPECT_EQ(en->next(1, got, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(en->reset(), S_OK);
    EXPECT_EQ(en->skip(2), S_OK);
    EXPECT_EQ(en->skip(1), S_FALSE);
    Ref<EnumVariant> copy;
    // The enumerator goes back first because a clone starts at its source's position, and skipping
    // two items works only from the start.
    EXPECT_EQ(en->reset(), S_OK);
    ASSERT_EQ(en->clone(copy.put()), S_OK);
    EXPECT_EQ(copy->skip(2), S_OK);
}

// ---- tables and record sets ----------------------------------------------------------

TEST_F(DdObjects, TypedTableHasNoRecordSet) {
    Ref<Dispatch> t = table(u"TY");
    ScopedVariant typed;
    ASSERT_EQ(call(t.get(), u"IsTyped", kGet, {}, &typed), S_OK);
    EXPECT_EQ(typed.i2, -1);
    EXPECT_EQ(number(t.get(), u"OpenRecordSet", kCall, {}), 3013);
    ScopedVariant n;
    ASSERT_EQ(call(get(t.get(), u"Fields").get(), u"Count", kGet, {}, &n), S_OK);
    EXPECT_EQ(n.i4, 2);
}

TEST_F(DdObjects, RecordSetOnAnEmptyTable) {
    dict.records.clear();
    Ref<Dispatch> rs = get(table(u"T").get(), u"OpenRecordSet");
    // Both flags are true at once on an empty table. MoveNext and MovePrev are then refused with
    // different numbers, while MoveFirst succeeds without giving a current record.
    for (const char16_t* flag : {u"Bof", u"Eof"}) {
        ScopedVariant v;
        ASSERT_EQ(call(rs.get(), flag, kGet, {}, &v), S_OK);
        EXPECT_EQ(v.i2, -1);
    }
    EXPECT_EQ(number(rs.get(), u"MoveNext", kCall, {}), 3008);
    EXPECT_EQ(number(rs.get(), u"MovePrev", kCall, {}), 3009);
    EXPECT_EQ(call(rs.get(), u"MoveFirst", kCall, {}), S_OK);
    EXPECT_EQ(number(rs.get(), u"Fields", kGet, {text(u"A")}), 3005);
}

TEST_F(DdObjects, RecordSetRefusals) {
    Ref<Dispatch> rs = get(table(u"T").get(), u"OpenRecordSet");
    ScopedVariant bof;
    ASSERT_EQ(call(rs.get(), u"Bof", kGet, {}, &bof), S_OK);
    // A new record set stands before its first record, so MoveNext has to come first to make
    // record 1 current.
    EXPECT_EQ(bof.i2, -1);
    EXPECT_EQ(number(rs.get(), u"MovePrev", kCall, {}), 3009);
    EXPECT_EQ(number(rs.get(), u"Fields", kGet, {text(u"A")}), 3005);
    ASSERT_EQ(call(rs.get(), u"MoveNext", kCall, {}), S_OK);
    ScopedVariant v;
    ASSERT_EQ(call(rs.get(), u"Fields", kGet, {text(u"A")}, &v), S_OK);
    EXPECT_EQ(bstr_view(v.bstr), u"one");
    struct Case {
        const char16_t* member;
        uint16_t flags;
        std::vector<Variant> args;
        int want;
    };
    Variant empty;
    std::vector<Case> cases;
    cases.push_back({u"MoveFirst", kCall, {text(u"NOKEY")}, 3022});
    cases.push_back({u"Fields", DISPATCH_PROPERTYPUT, {text(u"A"), text(u"z")}, 3006});
    cases.push_back({u"Fields", kGet, {text(u"NOPE")}, 3020});
    // The edit state is checked before the field name: an unknown name outside an edit gives 3006
    // and not 3020.
    cases.push_back({u"MClear", kCall, {text(u"NOPE")}, 3006});
    cases.push_back({u"MCount", kGet, {text(u"A")}, 3025});
    cases.push_back({u"MFields", kGet, {text(u"M"), i4(0)}, 3026});
    // M holds x and y in this record, so entry 3 is the first past the end.
    cases.push_back({u"MFields", kGet, {text(u"M"), i4(3)}, 3027});
    cases.push_back({u"MoveAfter", kCall, {text(u"")}, 3010});
    cases.push_back({u"OpenRecordSet", kCall, {text(u"NOSUB")}, 3021});
    for (Case& c : cases) EXPECT_EQ(number(rs.get(), c.member, c.flags, std::move(c.args)), c.want) << c.want;
    // An empty VARIANT is no key name.
    EXPECT_EQ(call(rs.get(), u"MoveFirst", kCall, {empty}), E_INVALIDARG);
    ScopedVariant entry;
    ASSERT_EQ(call(rs.get(), u"MFields", kGet, {text(u"M"), i4(2)}, &entry), S_OK);
    EXPECT_EQ(bstr_view(entry.bstr), u"y");
    // Adding: the flags and Edit are refused, the (empty) values answer.
    ASSERT_EQ(call(rs.get(), u"AddNew", kCall, {}), S_OK);
    EXPECT_EQ(number(rs.get(), u"Bof", kGet, {}), 3004);
    EXPECT_EQ(number(rs.get(), u"Edit", kCall, {}), 3004);
    EXPECT_EQ(number(rs.get(), u"MoveNext", kCall, {}), 3007);
    EXPECT_EQ(number(rs.get(), u"Delete", kCall, {}), 3012);
    ScopedVariant blank;
    ASSERT_EQ(call(rs.get(), u"Fields", kGet, {text(u"A")}, &blank), S_OK);
    EXPECT_EQ(bstr_view(blank.bstr), u"");
    EXPECT_EQ(call(rs.get(), u"Cancel", kCall, {}), S_OK);
    // After Cancel nothing is being added, and Update succeeds without writing: answer has no
    // label that stores a record.
    EXPECT_EQ(call(rs.get(), u"Update", kCall, {}), S_OK);
}

TEST_F(DdObjects, FailedMCallIsError3002WithItsText) {
    Ref<Dispatch> s = session();
    Ref<Dispatch> rs = get(table(u"T").get(), u"OpenRecordSet");
    ASSERT_EQ(call(rs.get(), u"MoveNext", kCall, {}), S_OK);
    ASSERT_EQ(call(rs.get(), u"MoveNext", kCall, {}), S_OK);
    dict.calls.clear();
    // The next record is "bad": its record handle fails as an M error.
    ExcepInfo ex;
    EXPECT_EQ(call(rs.get(), u"MoveNext", kCall, {}, nullptr, &ex), DISP_E_EXCEPTION);
    // The client sees base plus 3002 and the session as source; the number and source the M call
    // gave are replaced, and its text is kept in the session's Description.
    EXPECT_EQ(uint32_t(ex.scode), 0x8004C002u);
    EXPECT_EQ(std::u16string(bstr_view(ex.source)), u"CMao.Session");
    EXPECT_EQ(std::u16string(bstr_view(ex.description)), u"An error occurred in the M server");
    excepinfo_clear(&ex);
    // The key was found before the record handle failed, and nothing was called after that.
    EXPECT_EQ(dict.calls, (std::vector<std::string>{"GNPKV", "GTbRHan"}));
    ScopedVariant d;
    // s is the session the table came from, since both use word 33.
    ASSERT_EQ(call(s.get(), u"Description", kGet, {}, &d), S_OK);
    EXPECT_EQ(bstr_view(d.bstr), u"<ZNOREC>GTbRHan^%ddIFf");
    // The record set went on to the record with an incomplete buffer; a
    // move from there works again.
    EXPECT_EQ(call(rs.get(), u"MoveFirst", kCall, {}), S_OK);
}

}  // namespace
}  // namespace zvk::test
