// The report control, made by its registered library, in a headless test
// container: every property's default, the access families at design and
// run time with their errors, notifications and the dirty flag, the
// indexed lists, the methods that need no print engine, browsing and
// categories, the help strings, and both saved forms (golden bytes of the
// current binary block and property bag, every older generation built
// from its layout, damaged and truncated blocks, a fuzz of the loader).
#include <dlfcn.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <unistd.h>

#include "com_test_util.h"
#include "controls/report/report_control.h"
#include "controls/report/report_convert.h"
#include "controls/report/report_state.h"
#include "ctl_fake_site.h"
#include "ctl_report_form.h"
#include "platform/com/activation.h"
#include "platform/com/class_registry.h"
#include "platform/com/container_objects.h"
#include "platform/com/data_binding.h"
#include "platform/com/error_info.h"
#include "platform/com/property_bag.h"
#include "platform/com/property_browsing.h"
#include "platform/com/storage.h"
#include "platform/com/view_object.h"
#include "platform/ui/headless/recording_canvas.h"
#include "platform/settings.h"

using namespace zvk::com;
using namespace ctltest;
namespace rp = zvk::ctl::report;
namespace fs = std::filesystem;

namespace {

// The low word of each result is a plain error number: 0x18A is 394 for a get that is refused,
// 0x17F is 383 for a put that is refused, and 0x17D is 381 for an array index below zero.
constexpr HRESULT kWriteOnly = hr(0x800A018A);
constexpr HRESULT kReadOnly = hr(0x800A017F);
constexpr HRESULT kBadIndex = hr(0x800A017D);

// Little-endian building blocks of saved bytes.
void u8(std::vector<uint8_t>& b, uint8_t v) { b.push_back(v); }
// Low byte first, made by shifts and not by copying memory, so the expected bytes do not depend on
// the host's byte order: 300 (0x012C) becomes 2C 01.
void u16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
// Four bytes from the lowest up: 0x00055000 becomes 00 50 05 00. Negative numbers have to be cast
// by the caller.
void u32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
// A slot of the text area: length with the zero, the text, the zero.
void slot(std::vector<uint8_t>& b, const std::string& t) {
    // An empty text is a bare zero length with no closing zero behind it, so it costs four bytes.
    // "Head" costs nine: the length 5, four letters and the zero.
    if (t.empty()) return u32(b, 0);
    u32(b, uint32_t(t.size() + 1));
    b.insert(b.end(), t.begin(), t.end());
    b.push_back(0);
}
// An archive text: a one-byte length (or 0xFF and a word) and the bytes.
void atext(std::vector<uint8_t>& b, const std::string& t) {
    // 0xFF is the mark of the long form, so a text of exactly 255 bytes already needs it. "abc" is
    // 03 and three bytes; 300 letters start with FF 2C 01. There is no closing zero, unlike in a
    // slot.
    if (t.size() < 0xFF) {
        u8(b, uint8_t(t.size()));
    } else {
        u8(b, 0xFF);
        u16(b, uint16_t(t.size()));
    }
    b.insert(b.end(), t.begin(), t.end());
}

// The scalar record of a control with every default (64 bytes).
std::vector<uint8_t> default_record() {
    // Twelve words, six double words and eight words: 24 + 24 + 16 = 64 bytes. Tests patch this
    // record by offset, so the order is fixed: the width is the word at 22, Destination the double
    // word at 24, and WindowBorderStyle the fifth double word, at 24 + 16 = 40.
    std::vector<uint8_t> b;
    for (uint16_t v : {1, 1, 0, 0, 0, 0, 0, 0, 300, 100, 100, 490}) u16(b, v);  // copies ... width
    for (uint32_t v : {0u, 2u, 0u, 0u, 2u, 0u}) u32(b, v);  // destination ... window state
    for (uint16_t v : {0, 0, 0, 0, 1, 1, 1, 1}) u16(b, v);  // footer ... min button
    return b;
}

// A header of one of the block generations with an extent of 28 x 28
// pixels (741 HIMETRIC).
std::vector<uint8_t> header(uint32_t generation, const std::vector<uint8_t>& record) {
    // Six double words, 24 bytes, stand before the record, so the fields that follow a 64-byte
    // record begin at offset 88. The second double word is 0 in every valid block; a block with
    // another value there is refused as an unknown generation. 28 pixels at 96 to the inch are 28
    // * 2540 / 96 = 740.8, rounded to 741.
    std::vector<uint8_t> b;
    u32(b, generation);
    u32(b, 0);
    u32(b, 0xBADDFADD);
    u32(b, 0xBADDFADD);
    u32(b, 741);
    u32(b, 741);
    b.insert(b.end(), record.begin(), record.end());
    return b;
}

// Shared ground of the tests: settings of their own with the control's module opened in them, a
// desk for the windows and one site. The static helpers reach the control through its dispatch
// interface by name, as a container's script would, and the save and load helpers go through its
// stream interface.
class ReportControlHost : public ::testing::Test {
  protected:
    // A fatal failure here keeps the test body from running, so no test goes on without the
    // control's registration.
    void SetUp() override {
        ASSERT_EQ(scratch.open("report", REPORT_MODULE), S_OK);
        site = make<FakeSite>(&desk.layer, desk.frame);
    }
    // The site is let go before the settings close. Controls made in a test body are locals there
    // and are gone by now.
    void TearDown() override {
        site.reset();
        scratch.close();
    }
    // Made by ProgID; sited in a container whose UserMode says run or
    // design mode, or not sited at all (the mode then is run mode).
    enum class Mode { none, run, design };
    // The user mode is put on the site before the control is sited, because the control keeps the
    // first answer its container gives. All controls of one test share this site: a later create
    // with another mode changes the answer for an earlier control that has not asked yet.
    Ref<Dispatch> create(Mode mode = Mode::run) {
        Guid clsid;
        EXPECT_EQ(clsid_from_progid(u"Lumvale.LumvaleReport", &clsid), S_OK);
        Ref<Dispatch> d;
        EXPECT_EQ(create_instance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, d.put_void()), S_OK);
        if (mode != Mode::none) {
            site->set_ambient(DISPID_AMBIENT_USERMODE, variant_bool(mode == Mode::run));
            EXPECT_EQ(query<OleObject>(d.get())->set_client_site(site.get()), S_OK);
        }
        return d;
    }
    // The arguments are the indices of an indexed property; the list stays empty for a plain one.
    static HRESULT get(Dispatch* d, const char16_t* name, Variant* out, std::vector<Variant> args = {}) {
        return comtest::call(d, name, DISPATCH_PROPERTYGET, std::move(args), out);
    }
    // The new value goes behind the indices: Formulas(2) = "x" is called with the arguments 2 and
    // "x".
    static HRESULT put(Dispatch* d, const char16_t* name, Variant v, std::vector<Variant> index = {}) {
        index.push_back(v);
        return comtest::call(d, name, DISPATCH_PROPERTYPUT, std::move(index));
    }
    static HRESULT run(Dispatch* d, const char16_t* name, std::vector<Variant> args = {}, Variant* out = nullptr) {
        return comtest::call(d, name, DISPATCH_METHOD, std::move(args), out);
    }
    // A value as text (booleans as numbers: 1 stays 1).
    static std::string shown(const Variant& v) {
        // Booleans skip the conversion to text because the control holds two kinds of true: a
        // default flag is 1, one set through variant_bool(true) is -1. Converted to text they
        // could no longer be told apart.
        if (v.vt == VT_BOOL) return std::to_string(v.boolean);
        ScopedVariant t;
        if (failed(variant_change_type(&t, &v, 0, VT_BSTR))) return "?";
        return utf16_to_utf8(bstr_view(t.bstr));
    }
    // A refused get gives "!" and a value with no text form gives "?", so a comparison fails with
    // a visible mark and the test goes on to its next check.
    static std::string read(Dispatch* d, const char16_t* name, std::vector<Variant> args = {}) {
        ScopedVariant r;
        if (failed(get(d, name, &r, std::move(args)))) return "!";
        return shown(r);
    }
    // The description of the thread's error information, taken.
    static std::string error_text() {
        // Reading the error information removes it from the thread, so a second call right after
        // the first gives "(none)". Every error that passes through here is also checked for its
        // source and for the interface it names, which is why tests call this even where the text
        // is plain.
        Ref<ErrorInfo> e;
        if (error_info_get(e.put()) != S_OK) return "(none)";
        ErrorFields f = error_info_fields(e.get());
        EXPECT_EQ(f.source, "LumvaleReport");
        EXPECT_EQ(f.guid, rp::kCtrlIid);
        return f.description;
    }
    static std::vector<uint8_t> saved(Dispatch* d) {
        // Saves with the request to clear the dirty flag, so calling this helper changes the
        // control: after it the control counts as unchanged. Tests that need a dirty control must
        // make another put first.
        Ref<Stream> s = stream_on_memory();
        EXPECT_EQ(query<PersistStreamInit>(d)->save(s.get(), true), S_OK);
        StatStg st;
        s->stat(&st, 1);
        std::vector<uint8_t> b(st.size);
        uint64_t pos;
        // The save leaves the stream's position behind the last byte written; without going back
        // to the start the read would get nothing.
        s->seek(0, 0, &pos);
        uint32_t got = 0;
        s->read(b.data(), uint32_t(b.size()), &got);
        return b;
    }
    static HRESULT loaded(Dispatch* d, const std::vector<uint8_t>& bytes) {
        // Loads through the control's own interface, so resetting to defaults and the choice of
        // the block's generation are covered as well. The stream ends exactly where the bytes end,
        // which the tests on truncated blocks rely on.
        Ref<Stream> s = stream_on_memory(bytes);
        return query<PersistStreamInit>(d)->load(s.get());
    }

    ScratchSettings scratch;
    Desk desk;
    // Declared after the desk because it is built on the desk's layer and frame: members are
    // destroyed in reverse order, so the site goes first.
    Ref<FakeSite> site;
};

// Takes the registration through three states: as the fixture left it, unregistered with entries
// of earlier generations planted beside it, and unregistered once more with a 16-bit server entry
// under the class. The class is left unregistered at the end; the next test opens its own
// settings.
TEST_F(ReportControlHost, RegistrationDescribesTheClass) {
    std::string progid, v;
    ASSERT_EQ(progid_from_clsid(rp::kReportClsid, &progid), S_OK);
    EXPECT_EQ(progid, "Lumvale.LumvaleReport");
    const std::string k = "Classes/CLSID/{796F7601-FEB5-D435-E94B-31EF28FB16DA}";
    struct Case {
        const char* sub;
        std::string want;
    };
    // Each row is a subkey of the class and its default value. 132497 under the content aspect is
    // 0x20591, the same number the live control answers in IdentityExtentAndHostName, so a change
    // has to be made in both places.
    const Case cases[] = {
        {"", "Lumvale Report Control"},
        {"/Version", "5.2"},
        {"/Control", ""},
        {"/MiscStatus", "0"},
        {"/MiscStatus/1", "132497"},
        {"/ToolboxBitmap32", std::string(fs::absolute(REPORT_MODULE).string()) + ", 1"},
        {"/TypeLib", "{796F7600-FEB5-D435-E94B-31EF28FB16DA}"},
        {"/Implemented Categories/{0DE86A52-2BAA-11CF-A229-00AA003D7352}", ""},
    };
    for (const Case& c : cases) {
        // Some wanted values are empty, so v starts as a mark that fits no row. A lookup that
        // leaves v alone then fails, instead of passing on the value of the row before.
        v = "?";
        EXPECT_TRUE(zvk::settings_get_string(k + c.sub, "", v)) << c.sub;
        EXPECT_EQ(v, c.want) << c.sub;
    }
    // The type library the class names is registered beside it.
    const std::string lib = "Classes/TypeLib/{796F7600-FEB5-D435-E94B-31EF28FB16DA}";
    // The registered paths are absolute, while the build may hand the module's path over as a
    // relative one. The help directory is this path without its last part.
    const std::string module = fs::absolute(REPORT_MODULE).string();
    const Case lib_cases[] = {
        {"/5.2", "Lumvale Report Control"},
        {"/5.2/0/win32", module},
        {"/5.2/FLAGS", "2"},
        {"/5.2/HELPDIR", module.substr(0, module.rfind('/'))},
    };
    for (const Case& c : lib_cases) {
        v = "?";
        EXPECT_TRUE(zvk::settings_get_string(lib + c.sub, "", v)) << c.sub;
        EXPECT_EQ(v, c.want) << c.sub;
    }
    // Unregistering takes the earlier generations' entries too, and the
    // interfaces of this one unless a 16-bit server of it stays.
    const char* old_keys[] = {"Classes/CLSID/{64E63514-0CB1-22BD-31E7-2C5773179671}",
                              "Classes/Lumvale.LumvaleReport.5",
                              "Classes/TypeLib/{64E63510-0CB1-22BD-31E7-2C5773179671}",
                              "Classes/Interface/{796F7614-FEB5-D435-E94B-31EF28FB16DA}",
                              "Classes/Interface/{9F6AA700-D188-11CD-AD48-00AA003C9CB6}",
                              "Classes/Interface/{55555555-0CB1-22BD-31E7-2C5773179671}"};
    // The positions in the list matter below: 0 to 4 have to vanish, 3 is an interface of the
    // current generation that a 16-bit server keeps alive, and 5 is foreign. The foreign
    // identifier shares its tail with those of the earlier generation, so matching on the tail
    // alone would delete it by mistake.
    for (const char* key : old_keys) ASSERT_TRUE(zvk::settings_set_string(key, "", "old"));
    // With true the call unregisters, with false it registers.
    ASSERT_EQ(register_server_library(REPORT_MODULE, true), S_OK);
    EXPECT_FALSE(zvk::settings_get_string(k + "/Version", "", v));
    EXPECT_EQ(progid_from_clsid(rp::kReportClsid, &progid), REGDB_E_CLASSNOTREG);
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(zvk::settings_get_string(old_keys[i], "", v)) << old_keys[i];
    EXPECT_TRUE(zvk::settings_get_string(old_keys[5], "", v));  // not ours: kept
    std::vector<std::string> left;
    // No key may be left below the library's identifier, not even an empty version key; the
    // message names the first one found.
    EXPECT_FALSE(zvk::settings_list_keys(lib, left)) << (left.empty() ? "" : left.front());

    // The first round removed everything, so the class is registered anew before the second round
    // plants its entries.
    ASSERT_EQ(register_server_library(REPORT_MODULE, false), S_OK);
    // InprocServer without the 32 is where a 16-bit server is registered. Its presence is what
    // makes the unregistering below leave the interfaces of this generation alone, and the entry
    // itself has to survive with its value.
    ASSERT_TRUE(zvk::settings_set_string(k + "/InprocServer", "", "lumvl16"));
    ASSERT_TRUE(zvk::settings_set_string(old_keys[3], "", "old"));
    ASSERT_EQ(register_server_library(REPORT_MODULE, true), S_OK);
    EXPECT_TRUE(zvk::settings_get_string(old_keys[3], "", v));
    EXPECT_TRUE(zvk::settings_get_string(k + "/InprocServer", "", v));
    EXPECT_EQ(v, "lumvl16");
    EXPECT_FALSE(zvk::settings_get_string(old_keys[4], "", v));
}

TEST_F(ReportControlHost, EveryPropertyStartsAtItsDefault) {
    // Run mode is needed for the whole table: in design mode several of these properties, such as
    // PrintDay and Status, refuse to be read.
    Ref<Dispatch> d = create();
    struct Case {
        const char16_t* name;
        VarType vt;
        const char* value;
    };
    // Type and value are both pinned, since a container sees both. Boolean defaults read as 1 and
    // not -1, so code that compares them with the usual true value gets a mismatch. The window
    // figures 300, 100, 100 and 490 are the ones at the end of the word group in default_record.
    const Case cases[] = {
        {u"ReportFileName", VT_BSTR, ""},         {u"WindowLeft", VT_I2, "100"},
        {u"WindowTop", VT_I2, "100"},             {u"WindowWidth", VT_I2, "490"},
        {u"WindowHeight", VT_I2, "300"},          {u"WindowTitle", VT_BSTR, ""},
        {u"WindowControlBox", VT_BOOL, "1"},      {u"WindowMaxButton", VT_BOOL, "1"},
        {u"WindowMinButton", VT_BOOL, "1"},       {u"CopiesToPrinter", VT_I2, "1"},
        {u"PrinterCopies", VT_I2, "1"},           {u"DetailCopies", VT_I2, "1"},
        {u"Destination", VT_I4, "0"},             {u"PrintFileType", VT_I4, "0"},
        {u"WindowBorderStyle", VT_I4, "2"},       {u"ReportSource", VT_I4, "0"},
        {u"PrinterCollation", VT_I4, "2"},        {u"WindowState", VT_I4, "0"},
        {u"BoundReportFooter", VT_BOOL, "0"},     {u"DiscardSavedData", VT_BOOL, "0"},
        {u"MarginBottom", VT_I2, "0"},            {u"PrinterStopPage", VT_I2, "0"},
        {u"WindowControls", VT_BOOL, "1"},        {u"ProgressDialog", VT_BOOL, "1"},
        {u"PrintFileLinesPerPage", VT_I2, "60"},  {u"WindowShowGroupTree", VT_BOOL, "0"},
        {u"WindowAllowDrillDown", VT_BOOL, "0"},  {u"WindowShowNavigationCtls", VT_BOOL, "1"},
        {u"WindowShowCancelBtn", VT_BOOL, "1"},   {u"WindowShowPrintBtn", VT_BOOL, "1"},
        {u"WindowShowExportBtn", VT_BOOL, "1"},   {u"WindowShowZoomCtl", VT_BOOL, "1"},
        {u"WindowShowCloseBtn", VT_BOOL, "0"},    {u"WindowShowProgressCtls", VT_BOOL, "1"},
        {u"WindowShowSearchBtn", VT_BOOL, "0"},   {u"WindowShowPrintSetupBtn", VT_BOOL, "0"},
        {u"WindowShowRefreshBtn", VT_BOOL, "0"},  {u"PrintDay", VT_I2, "0"},
        {u"PrintYear", VT_I2, "0"},               {u"SessionHandle", VT_I4, "0"},
        {u"WindowParentHandle", VT_I4, "0"},      {u"DialogParentHandle", VT_I4, "0"},
        {u"Password", VT_BSTR, ""},               {u"LastErrorNumber", VT_I2, "0"},
        {u"LastErrorString", VT_BSTR, ""},        {u"SubreportToChange", VT_BSTR, ""},
        {u"GridSource", VT_BSTR, ""},             {u"ExchangeFolder", VT_BSTR, ""},
        // No print job is open: the job's figures read -1.
        {u"Status", VT_I2, "-1"},                 {u"RecordsRead", VT_I4, "-1"},
        {u"RecordsPrinted", VT_I4, "-1"},         {u"ReportLatestPage", VT_I2, "-1"},
    };
    // A property that cannot be read at all ends the test here; a wrong type or value is only
    // noted, so one run lists every wrong default.
    for (const Case& c : cases) {
        ScopedVariant r;
        ASSERT_EQ(get(d.get(), c.name, &r), S_OK) << utf16_to_utf8(c.name);
        EXPECT_EQ(r.vt, c.vt) << utf16_to_utf8(c.name);
        EXPECT_EQ(shown(r), c.value) << utf16_to_utf8(c.name);
    }
    // No element was ever stored: an index without an element reads as an empty text and not as an
    // error.
    EXPECT_EQ(read(d.get(), u"Formulas", {variant_i2(0)}), "");
    EXPECT_EQ(read(d.get(), u"DataFiles", {variant_i2(7)}), "");
}

TEST_F(ReportControlHost, AccessFamiliesAnswerByModeWithTheirErrors) {
    struct Case {
        Mode mode;
        bool write;
        const char16_t* name;
        HRESULT want;
        const char* text;  // the error's description
    };
    // One row for each answer of a family. At design time a run-time property refuses a get with
    // 394 and a put with 383. LastErrorNumber and LastErrorString differ on purpose here: the
    // number can be put in design mode, the text cannot. DataSource is the reverse of the others,
    // readable at design time only.
    const Case cases[] = {
        {Mode::design, false, u"PrintDay", kWriteOnly, "Property is write-only"},
        {Mode::design, true, u"PrintDay", kReadOnly, "Property is read-only"},
        {Mode::run, true, u"PrintDay", S_OK, nullptr},
        {Mode::design, true, u"Password", kReadOnly, "Property is read-only"},
        {Mode::run, false, u"Action", kWriteOnly, "Property is write-only"},
        {Mode::design, false, u"Action", kWriteOnly, "Property is write-only"},
        {Mode::design, true, u"Action", kReadOnly, "Property is read-only"},
        {Mode::design, false, u"Status", kWriteOnly, "Property is write-only"},
        {Mode::run, true, u"Status", kReadOnly, "Property is read-only"},
        {Mode::run, true, u"RecordsSelected", kReadOnly, "Property is read-only"},
        {Mode::run, false, u"DataSource", kWriteOnly, "Property is write-only"},
        {Mode::run, true, u"DataSource", kReadOnly, "Property is read-only"},
        {Mode::design, false, u"DataSource", S_OK, nullptr},
        {Mode::design, false, u"LastErrorNumber", kWriteOnly, "Property is write-only"},
        {Mode::design, true, u"LastErrorNumber", S_OK, nullptr},
        {Mode::design, true, u"LastErrorString", kReadOnly, "Property is read-only"},
        {Mode::design, false, u"WindowTitle", S_OK, nullptr},
        {Mode::design, true, u"SubreportToChange", kReadOnly, "Property is read-only"},
        {Mode::none, false, u"PrintDay", S_OK, nullptr},  // no UserMode: run mode
    };
    for (const Case& c : cases) {
        // A new control for each row, because a control keeps the mode it has once learned.
        Ref<Dispatch> d = create(c.mode);
        // The value has to suit the property, or the call could fail on its type before the access
        // rule is reached: an empty value for DataSource, a text for the two text properties and 3
        // for the rest. The names are compared as views, by content and not by address.
        Variant v = c.name == std::u16string_view(u"DataSource") ? Variant{} : variant_i2(3);
        if (c.name == std::u16string_view(u"Password") || c.name == std::u16string_view(u"LastErrorString"))
            v = variant_bstr(u"x");
        ScopedVariant r;
        // Error information belongs to the thread and outlives the control that set it. Cleared
        // here, a text found afterwards can only come from this row's call.
        error_info_set(nullptr);
        HRESULT h = c.write ? put(d.get(), c.name, v) : get(d.get(), c.name, &r);
        // On a get, v was not passed to anything, so its text has to be freed here. On a put it
        // went along with the call.
        if (!c.write) variant_clear(&v);
        const std::string what = utf16_to_utf8(c.name) + (c.write ? " put" : " get");
        EXPECT_EQ(h, c.want) << what;
        // Only refused rows have a description. The successful ones must not call error_text,
        // which would give "(none)".
        if (c.text) EXPECT_EQ(error_text(), c.text) << what;
    }
}

TEST_F(ReportControlHost, TheModeIsDecidedOnceTheContainerAnswers) {
    // Not sited, the control has nobody to ask: it acts as in run mode but does not settle on
    // that. The first answer of a container is the one that stays.
    Ref<Dispatch> d = create(Mode::none);
    ScopedVariant r;
    EXPECT_EQ(get(d.get(), u"PrintDay", &r), S_OK);  // run mode, nothing kept
    site->set_ambient(DISPID_AMBIENT_USERMODE, variant_bool(false));
    ASSERT_EQ(query<OleObject>(d.get())->set_client_site(site.get()), S_OK);
    EXPECT_EQ(get(d.get(), u"PrintDay", &r), kWriteOnly);  // now design mode, kept
    // The container changes its mind, yet the control does not ask a second time and stays in
    // design mode. Container code therefore has to set the user mode before the control first
    // needs it.
    site->set_ambient(DISPID_AMBIENT_USERMODE, variant_bool(true));
    EXPECT_EQ(get(d.get(), u"PrintDay", &r), kWriteOnly);
    // Both refused gets left their error on the thread; it is dropped here so that it does not
    // reach the next test.
    error_info_set(nullptr);
}

// A put that leaves the stored value as it was must neither notify nor make the control dirty.
// What counts is the value after its correction, not the one passed in: CopiesToPrinter put to 0
// is corrected to 1, equals the default and passes unnoticed.
TEST_F(ReportControlHost, PutsNotifyAndDirtyOnlyOnAChange) {
    Ref<Dispatch> d = create();
    Ref<NotifySink> sink = make<NotifySink>();
    Ref<ConnectionPoint> cp;
    ASSERT_EQ(query<ConnectionPointContainer>(d.get())->find_connection_point(IID_IPropertyNotifySink, cp.put()),
              S_OK);
    uint32_t cookie = 0;
    // Only notifications from here on are seen; the sink has to be taken off again with the same
    // cookie at the end.
    ASSERT_EQ(cp->advise(sink->unknown(), &cookie), S_OK);
    Ref<PersistStreamInit> ps = query<PersistStreamInit>(d.get());
    // Each put in turn: what it reads back, what it tells the container,
    // and whether the control is dirty after it.
    struct Step {
        const char16_t* name;
        Variant value;
        const char* reads;
        std::vector<std::string> told;
        bool dirty;
    };
    // The steps run in order on one control, and each builds on the values left by the one before.
    // Nothing in the list saves, so once a step has made the control dirty it stays so.
    // PrinterCopies and CopiesToPrinter are two names for one value, so a change through either
    // name tells both identifiers, 16 and 46: 4 copies put to -5 become 1 and notify twice.
    Step steps[] = {
        {u"WindowTitle", variant_bstr(u""), "", {}, false},     // empty into empty: nothing
        {u"CopiesToPrinter", variant_i2(0), "1", {}, false},    // 0 is stored as 1, the default
        {u"CopiesToPrinter", variant_i2(-5), "1", {}, false},
        {u"PrintDay", variant_i2(9), "9", {"changed 44"}, true},  // run time: as plain
        {u"CopiesToPrinter", variant_i2(4), "4", {"changed 16", "changed 46"}, true},
        {u"PrinterCopies", variant_i2(-5), "1", {"changed 16", "changed 46"}, true},
        {u"WindowTitle", variant_bstr(u"Sales"), "Sales", {"changed 8"}, true},
        {u"WindowTitle", variant_bstr(u"Sales"), "Sales", {}, true},
        {u"WindowTitle", variant_bstr(u"SALES"), "SALES", {"changed 8"}, true},  // case counts
        {u"Destination", variant_i4(99), "99", {"changed 24"}, true},            // no range check
        {u"WindowTitle", variant_bstr(u""), "", {"changed 8"}, true},
    };
    for (Step& s : steps) {
        const std::string name = utf16_to_utf8(s.name);
        // Without this the notifications of the earlier steps would be counted again.
        sink->log.clear();
        ASSERT_EQ(put(d.get(), s.name, s.value), S_OK) << name;
        EXPECT_EQ(read(d.get(), s.name), s.reads) << name;
        // Checked after every step, not only after those that set the copies, so the two names can
        // never drift apart.
        EXPECT_EQ(read(d.get(), u"PrinterCopies"), read(d.get(), u"CopiesToPrinter"));
        // The sink may log other kinds of calls; only lines that begin with "changed" are
        // compared, in the order they came.
        std::vector<std::string> told;
        for (const std::string& l : sink->log)
            if (l.rfind("changed", 0) == 0) told.push_back(l);
        EXPECT_EQ(told, s.told) << name << " " << s.reads;
        EXPECT_EQ(ps->is_dirty(), s.dirty ? S_OK : S_FALSE) << name << " " << s.reads;
    }
    // The last error and the arrays neither notify nor make the control dirty.
    ASSERT_EQ(ps->init_new(), S_OK);
    // init_new has just put the control back to clean, so the checks below start from an unset
    // flag and an empty log.
    sink->log.clear();
    EXPECT_EQ(put(d.get(), u"LastErrorNumber", variant_i2(7)), S_OK);
    EXPECT_EQ(put(d.get(), u"LastErrorString", variant_bstr(u"oops")), S_OK);
    EXPECT_EQ(put(d.get(), u"Formulas", variant_bstr(u"x"), {variant_i2(2)}), S_OK);
    EXPECT_TRUE(sink->log.empty());
    EXPECT_EQ(ps->is_dirty(), S_FALSE);
    EXPECT_EQ(read(d.get(), u"LastErrorString"), "oops");
    // The counterpart to the quiet puts above: an ordinary property still sets the flag after
    // init_new, so the unset flag was not merely stuck.
    put(d.get(), u"WindowLeft", variant_i2(5));
    EXPECT_EQ(ps->is_dirty(), S_OK);
    cp->unadvise(cookie);
}

// Two pairs of properties shut each other out, in both directions. The put that comes second is
// refused, keeps its old value, raises an error and also stores it in LastErrorNumber.
TEST_F(ReportControlHost, ConnectAndLogonInfoAndTheTwoSelectionFormulasExcludeEachOther) {
    Ref<Dispatch> d = create();
    ASSERT_EQ(put(d.get(), u"Connect", variant_bstr(u"dsn=sales")), S_OK);
    // The low word of the result is the control's own number: 0x4FB0 is 20400, the figure
    // LastErrorNumber gives back below, and 0x4FB2 is 20402.
    EXPECT_EQ(put(d.get(), u"LogonInfo", variant_bstr(u"uid=me"), {variant_i2(0)}), hr(0x800A4FB0));
    EXPECT_EQ(error_text(), "Do not use both Connect property and LogonInfo property");
    EXPECT_EQ(read(d.get(), u"LogonInfo", {variant_i2(0)}), "");
    EXPECT_EQ(read(d.get(), u"LastErrorNumber"), "20400");
    // The other way round.
    ASSERT_EQ(put(d.get(), u"Connect", variant_bstr(u"")), S_OK);
    // Emptying Connect lifted the refusal, so the same kind of put succeeds now. One text at any
    // index, here 3, is enough to block Connect; the check is not limited to element 0.
    ASSERT_EQ(put(d.get(), u"LogonInfo", variant_bstr(u"uid=me"), {variant_i2(3)}), S_OK);
    EXPECT_EQ(put(d.get(), u"Connect", variant_bstr(u"dsn=sales")), hr(0x800A4FB0));
    EXPECT_EQ(read(d.get(), u"Connect"), "");
    // The refused put of Connect left an error that no check took.
    error_info_set(nullptr);

    // A pending replacement refuses SelectionFormula, and the reverse.
    ASSERT_EQ(run(d.get(), u"ReplaceSelectionFormula", {variant_bstr(u"")}), S_OK);
    EXPECT_EQ(put(d.get(), u"SelectionFormula", variant_bstr(u"{a} > 1")), hr(0x800A4FB2));
    EXPECT_EQ(error_text(), "Do not use both SelectionFormula and ReplaceSelectionFormula");
    // A second control, since the first still has its replacement pending and would refuse the
    // property.
    Ref<Dispatch> e = create();
    ASSERT_EQ(put(e.get(), u"SelectionFormula", variant_bstr(u"{a} > 1")), S_OK);
    EXPECT_EQ(run(e.get(), u"ReplaceSelectionFormula", {variant_bstr(u"{b} < 2")}), hr(0x800A4FB2));
    EXPECT_EQ(read(e.get(), u"LastErrorNumber"), "20402");
    error_info_set(nullptr);
}

TEST_F(ReportControlHost, ArrayPropertiesAreSparseListsByIndex) {
    Ref<Dispatch> d = create();
    EXPECT_EQ(put(d.get(), u"SortFields", variant_bstr(u"+{a}"), {variant_i2(-1)}), kBadIndex);
    EXPECT_EQ(error_text(), "Invalid array index");
    ScopedVariant r;
    EXPECT_EQ(get(d.get(), u"SortFields", &r, {variant_i2(-1)}), kBadIndex);
    EXPECT_EQ(error_text(), "Invalid array index");
    // The highest index a 16-bit number can hold. Nothing is stored below it and no size was
    // announced before, so the lists take any index from 0 up.
    EXPECT_EQ(put(d.get(), u"SortFields", variant_bstr(u"-{z}"), {variant_i2(32767)}), S_OK);
    EXPECT_EQ(read(d.get(), u"SortFields", {variant_i2(32767)}), "-{z}");

    // The list class by itself, without a control around it, since walking and handing over cannot
    // be reached through the properties.
    rp::IndexedStringList l;
    ASSERT_EQ(l.put(3, "three"), S_OK);
    ASSERT_EQ(l.put(1, "one"), S_OK);
    ASSERT_EQ(l.put(2, ""), S_OK);  // an element with no text: not walked
    ASSERT_EQ(l.put(5, "five"), S_OK);
    ASSERT_EQ(l.put(5, ""), S_OK);  // emptied: reads empty, not walked
    using E = std::vector<std::pair<int16_t, std::string>>;
    // The walk goes by rising index and not by order of storing: 3 was put first and comes second.
    // Elements without text, 2 and the emptied 5, are left out, though get still answers them with
    // an empty text.
    EXPECT_EQ(l.elements(), (E{{1, "one"}, {3, "three"}}));
    // Starts as a mark so that the empty text can only have been written by get.
    std::string t = "?";
    EXPECT_EQ(l.get(5, &t), S_OK);
    EXPECT_EQ(t, "");
    EXPECT_EQ(l.get(-2, &t), rp::kInvalidIndex);
    rp::IndexedStringList other;
    // Handing over moves the texts: the new list has both elements and the old one has none left.
    other.take_over(l);
    EXPECT_EQ(other.elements().size(), 2u);
    EXPECT_FALSE(l.has_text());
}

TEST_F(ReportControlHost, IdentityExtentAndHostName) {
    Ref<Dispatch> d = create();
    void* a = nullptr;
    void* b = nullptr;
    // An alias identifier has to lead to the very same interface pointer as the main one. Each
    // successful query added a reference, which the two releases below give back.
    ASSERT_EQ(d->query_interface(rp::kCtrlIidAliases[3], &a), S_OK);  // ...7612
    ASSERT_EQ(d->query_interface(rp::kCtrlIid, &b), S_OK);
    EXPECT_EQ(a, b);
    static_cast<Unknown*>(a)->release();
    static_cast<Unknown*>(b)->release();
    // Starts as a pointer that is not null, so that the check shows the refused query setting it
    // to null, as COM asks. This control has no site in design mode to fetch a cursor from.
    void* c = reinterpret_cast<void*>(1);
    EXPECT_EQ(d->query_interface(rp::kDesignCursorIid, &c), E_NOINTERFACE);
    EXPECT_EQ(c, nullptr);
    // The control keeps its picture's size whatever it is asked.
    Ref<OleObject> o = query<OleObject>(d.get());
    SizeL before{}, after{};
    ASSERT_EQ(o->get_extent(DVASPECT_CONTENT, &before), S_OK);
    // 10583 by 7938 HIMETRIC are 400 by 300 pixels at 96 to the inch. The request must be refused
    // openly and must not alter the size; a success that did nothing would mislead the container.
    EXPECT_NE(o->set_extent(DVASPECT_CONTENT, SizeL{10583, 7938}), S_OK);
    ASSERT_EQ(o->get_extent(DVASPECT_CONTENT, &after), S_OK);
    EXPECT_EQ(after.cx, before.cx);
    EXPECT_EQ(after.cy, before.cy);
    EXPECT_EQ(after.cx, 741);  // 28 pixels
    uint32_t misc = 0;
    ASSERT_EQ(o->get_misc_status(DVASPECT_CONTENT, &misc), S_OK);
    // 0x20591 is 132497, the figure registered under MiscStatus/1. A container may read either
    // one, so they must agree.
    EXPECT_EQ(misc, 0x20591u);
    // Drawn into a larger rectangle, the picture stays in its top-left
    // corner at its own size.
    zvk::ui::RecordingCanvas canvas;
    // The target is 400 by 300 pixels with its corner at 50, 60. A picture of 28 pixels in its own
    // size ends at 78, 88 at the latest.
    ASSERT_EQ(query<ViewObject>(d.get())->draw(DVASPECT_CONTENT, &canvas, zvk::ui::Rect{50, 60, 450, 360}), S_OK);
    int drawn = 0;
    for (const zvk::ui::DrawOp& op : canvas.ops()) {
        // A clip covers whatever area the control limits itself to and paints nothing, so it is
        // neither counted nor measured.
        if (op.kind == zvk::ui::DrawOp::kClip) continue;
        ++drawn;
        // A line operation carries its two end points and the other kinds a rectangle; both are
        // brought into one form for the same check.
        const zvk::ui::Rect r = op.kind == zvk::ui::DrawOp::kLine
                                    ? zvk::ui::Rect{op.from.x, op.from.y, op.to.x, op.to.y}
                                    : op.rect;
        EXPECT_TRUE(r.left >= 50 && r.top >= 60 && r.right <= 50 + 28 && r.bottom <= 60 + 28)
            << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
    // Makes sure something was drawn: with no operations at all the loop above would pass without
    // checking anything.
    EXPECT_GT(drawn, 2);
    // Browsing offers no values to a container that named itself so.
    Ref<PerPropertyBrowsing> pb = query<PerPropertyBrowsing>(d.get());
    std::vector<std::u16string> names;
    std::vector<uint32_t> cookies;
    // 24 is Destination and 114 is GridSource. Before the host gives its name the answer is
    // success with empty lists; after it the same question gets S_FALSE, even for the grids.
    EXPECT_EQ(pb->get_predefined_strings(24, &names, &cookies), S_OK);
    EXPECT_TRUE(names.empty());
    ASSERT_EQ(o->set_host_names("Microsoft Access", "Form1"), S_OK);
    EXPECT_EQ(pb->get_predefined_strings(24, &names, &cookies), S_FALSE);
    EXPECT_EQ(pb->get_predefined_strings(114, &names, &cookies), S_FALSE);
}

TEST_F(ReportControlHost, MethodsWithoutAPrintEngine) {
    // In design mode PrintReport does nothing and answers 0. The run-mode control of the first row
    // below has the same empty file name and answers 20507.
    Ref<Dispatch> design = create(Mode::design);
    ScopedVariant r;
    ASSERT_EQ(run(design.get(), u"PrintReport", {}, &r), S_OK);
    EXPECT_EQ(shown(r), "0");

    struct Case {
        const char* setup;  // "file" sets ReportFileName, "dest7" Destination 7, "src2" ReportSource 2
        const char* result;
        const char* text;
    };
    // The rows show the order of the checks. With no file name the answer is 20507 before anything
    // is loaded. With one, the job is opened before the destination matters, so destinations 7 and
    // 4 fail like the plain case. Sources 2 and 3 are decided without a file name.
    const Case cases[] = {
        {"", "20507", "Invalid report file name"},
        {"src2", "0", ""},
        // The engine's library is loaded by ordinal and opens the job
        // before the destination is looked at: a missing file is its 508.
        {"file dest7", "20508", "Cannot open the report file sales.rpt."},
        {"file dest4", "20508", "Cannot open the report file sales.rpt."},
        {"src3", "20537", "DataSource property not set"},
        {"file", "20508", "Cannot open the report file sales.rpt."},
    };
    for (const Case& c : cases) {
        Ref<Dispatch> d = create();
        const std::string s = c.setup;
        // The setup is searched for its parts, so one row can combine several, as "file dest7"
        // does.
        if (s.find("file") != std::string::npos) put(d.get(), u"ReportFileName", variant_bstr(u"sales.rpt"));
        if (s.find("dest7") != std::string::npos) put(d.get(), u"Destination", variant_i4(7));
        if (s.find("dest4") != std::string::npos) put(d.get(), u"Destination", variant_i4(4));
        if (s.find("src2") != std::string::npos) put(d.get(), u"ReportSource", variant_i4(2));
        if (s.find("src3") != std::string::npos) put(d.get(), u"ReportSource", variant_i4(3));
        // The puts above and the row before may have left an error, which would spoil the check
        // for "(none)".
        error_info_set(nullptr);
        ScopedVariant out;
        ASSERT_EQ(run(d.get(), u"PrintReport", {}, &out), S_OK) << s;
        EXPECT_EQ(shown(out), c.result) << s;
        EXPECT_EQ(read(d.get(), u"LastErrorString"), c.text) << s;
        EXPECT_EQ(error_text(), "(none)") << s;  // PrintReport never raises
        // Writing Action prints the same way and raises the error instead.
        const HRESULT want = std::string(c.result) == "0" ? S_OK : hr(0x800A0000u | uint32_t(std::stoi(c.result)));
        EXPECT_EQ(put(d.get(), u"Action", variant_i2(1)), want) << s;
        // Taking the text also clears the thread for the next row. A successful row has nothing to
        // take.
        if (want != S_OK) EXPECT_EQ(error_text(), c.text) << s;
    }

    Ref<Dispatch> d = create();
    // The type of the third argument decides: a number is not supported, a text is accepted.
    EXPECT_EQ(run(d.get(), u"SetTablePrivateData", {variant_i2(2), variant_i4(1), variant_i4(5)}), E_NOTIMPL);
    EXPECT_EQ(run(d.get(), u"SetTablePrivateData", {variant_i2(2), variant_i4(1), variant_bstr(u"a")}), S_OK);
    // The two methods need a report and say so with 20401 as long as ReportFileName is empty.
    EXPECT_EQ(run(d.get(), u"GetNSubreports", {}, &r), hr(0x800A0000u | 20401));
    EXPECT_EQ(error_text(), "ReportFileName property must be set before calling method");
    EXPECT_EQ(run(d.get(), u"FetchSelectionFormula", {}, &r), hr(0x800A0000u | 20401));
    error_info_set(nullptr);
    put(d.get(), u"ReportFileName", variant_bstr(u"sales.rpt"));
    ScopedVariant n;
    // Now the name is set, but the report cannot be opened. The call still succeeds and counts 0
    // subreports, unlike PrintReport, which reports 20508 for the same file.
    ASSERT_EQ(run(d.get(), u"GetNSubreports", {}, &n), S_OK);
    EXPECT_EQ(shown(n), "0");
    // With a count of 0 even index 0 is out of range.
    EXPECT_EQ(run(d.get(), u"GetNthSubreportName", {variant_i2(0)}, &r), hr(0x800A0000u | 20405));
    EXPECT_EQ(error_text(), "Invalid Subreport index");
    // A subreport is looked up when its name is put, so an unknown name fails at once and not at
    // the next print.
    EXPECT_EQ(put(d.get(), u"SubreportToChange", variant_bstr(u"Detail")), hr(0x800A0000u | 20406));
    EXPECT_EQ(error_text(), "Unknown Subreport name");
    // Only the first argument is empty here; the others are filled so that nothing else can be the
    // cause.
    EXPECT_EQ(run(d.get(), u"LogOnServer",
                  {variant_bstr(u""), variant_bstr(u"s"), variant_bstr(u"d"), variant_bstr(u"u"), variant_bstr(u"p")}, &r),
              hr(0x800A0000u | 20403));
    EXPECT_EQ(error_text(), "DLL name must be specified");
    // 128 characters are already too many. The library's name is given in this call, so the
    // refusal is about the length of the server's name.
    const std::u16string long_text(128, u'x');
    EXPECT_EQ(run(d.get(), u"LogOnServer",
                  {variant_bstr(u"net"), variant_bstr(long_text), variant_bstr(u"d"), variant_bstr(u"u"),
                   variant_bstr(u"p")},
                  &r),
              hr(0x800A0000u | 20404));
    EXPECT_EQ(error_text(), "A string is too long");
    // The preview methods do nothing without a job.
    EXPECT_EQ(run(d.get(), u"PageNext"), S_OK);
    EXPECT_EQ(run(d.get(), u"PageCount", {}, &r), S_OK);
    EXPECT_EQ(shown(r), "0");
}

TEST_F(ReportControlHost, ResetRestoresEveryDefaultAtRunTimeOnly) {
    // Reset answers S_OK in both modes, so the return value does not tell whether anything
    // happened; only the values do.
    for (Mode m : {Mode::run, Mode::design}) {
        Ref<Dispatch> d = create(m);
        // One of each kind of state: a number whose default is not zero, an element of an indexed
        // list and a text. A reset that forgot one kind would show in its line below.
        put(d.get(), u"WindowWidth", variant_i2(12));
        put(d.get(), u"Formulas", variant_bstr(u"x"), {variant_i2(1)});
        put(d.get(), u"ReportTitle", variant_bstr(u"T"));
        ASSERT_EQ(run(d.get(), u"Reset"), S_OK);
        const bool reset = m == Mode::run;
        EXPECT_EQ(read(d.get(), u"WindowWidth"), reset ? "490" : "12");
        EXPECT_EQ(read(d.get(), u"Formulas", {variant_i2(1)}), reset ? "" : "x");
        EXPECT_EQ(read(d.get(), u"ReportTitle"), reset ? "" : "T");
    }
}

TEST_F(ReportControlHost, CategoriesPagesAndHelpStrings) {
    Ref<Dispatch> d = create();
    Ref<CategorizeProperties> cat = query<CategorizeProperties>(d.get());
    ASSERT_TRUE(cat);
    struct Case {
        DispId id;
        HRESULT h;
        int32_t cat;
    };
    // Positive categories are the control's own and have a name to ask for, such as 103. Negative
    // ones are the predefined categories, which the container names itself, so asking the control
    // for the name of -2 fails. Identifiers the control does not categorise, 0 and -552 among
    // them, get "member not found" and no category.
    const Case cases[] = {
        {46, S_OK, 101}, {3, S_OK, -7},  {256, S_OK, -7}, {39, S_OK, 103},  {108, S_OK, -6}, {127, S_OK, -2},
        {28, S_OK, -2},  {8, S_OK, 100}, {52, S_OK, 102}, {78, DISP_E_MEMBERNOTFOUND, 0},
        {0, DISP_E_MEMBERNOTFOUND, 0},   {128, DISP_E_MEMBERNOTFOUND, 0}, {-552, DISP_E_MEMBERNOTFOUND, 0},
    };
    for (const Case& c : cases) {
        int32_t got = 0;
        EXPECT_EQ(cat->map_property_to_category(c.id, &got), c.h) << c.id;
        if (c.h == S_OK) EXPECT_EQ(got, c.cat) << c.id;
    }
    Bstr name = nullptr;
    EXPECT_EQ(cat->get_category_name(-2, 0x409, &name), E_FAIL);
    EXPECT_EQ(name, nullptr);
    ASSERT_EQ(cat->get_category_name(103, 0x409, &name), S_OK);
    EXPECT_EQ(utf16_to_utf8(bstr_view(name)), "To EMail");
    // The name is handed over to the caller, who frees it.
    bstr_free(name);

    Ref<PerPropertyBrowsing> pb = query<PerPropertyBrowsing>(d.get());
    Guid page{};
    EXPECT_EQ(pb->map_property_to_page(3, &page), S_OK);
    EXPECT_EQ(page, rp::kReportFilePage);
    EXPECT_EQ(pb->map_property_to_page(12, &page), S_OK);
    EXPECT_EQ(page, rp::kPrintFilePage);
    // 24 has no page. The variable still holds the page of the question before, so the next check
    // proves that the control clears it on failure.
    EXPECT_EQ(pb->map_property_to_page(24, &page), PERPROP_E_NOPAGEAVAILABLE);
    EXPECT_EQ(page, Guid{});
    // Starts as a pointer that is not null, to see that the control sets it to null when it has no
    // text of its own and leaves the display to the container.
    Bstr shown_text = reinterpret_cast<Bstr>(1);
    EXPECT_EQ(pb->get_display_string(3, &shown_text), S_FALSE);
    EXPECT_EQ(shown_text, nullptr);
    ScopedVariant v;
    // This control's site offered no grids, so no cookie is valid, not even 0. The missing out
    // pointer is told apart with its own error.
    EXPECT_EQ(pb->get_predefined_value(114, 0, &v), E_UNEXPECTED);
    EXPECT_EQ(pb->get_predefined_value(114, 0, nullptr), E_POINTER);

    // The library's help strings by context.
    void* lib = ::dlopen(REPORT_MODULE, RTLD_NOW);
    // The documentation function is an export of the library and not part of an interface, so the
    // module is opened directly and the function looked up by name.
    ASSERT_NE(lib, nullptr);
    using Doc = HRESULT (*)(void*, void*, uint32_t, uint32_t, Bstr*);
    auto doc = reinterpret_cast<Doc>(::dlsym(lib, "DLLGetDocumentation"));
    ASSERT_NE(doc, nullptr);
    struct Help {
        uint32_t context;
        const char* text;
    };
    // 0x10006 shares its low word with 6 and finds the same string. A context without a string,
    // 9999, is no error: the call succeeds and the text is null.
    const Help helps[] = {{6, "The filename of the report to be printed"},
                          {0x10006, "The filename of the report to be printed"},
                          {145, "Set private data for table"},
                          {813, "Excel 5.0 XLS Tabular"},
                          {2202, "To File"},
                          {9999, nullptr}};
    for (const Help& h : helps) {
        // Starts as a pointer that is not null, so the last row shows that the function itself
        // writes the null.
        Bstr out = reinterpret_cast<Bstr>(1);
        EXPECT_EQ(doc(nullptr, nullptr, 0x409, h.context, &out), S_OK);
        if (h.text)
            EXPECT_EQ(utf16_to_utf8(bstr_view(out)), h.text) << h.context;
        else
            EXPECT_EQ(out, nullptr);
        bstr_free(out);
    }
    ::dlclose(lib);
}

// ---- persistence ----

// The default block, built from its layout.
std::vector<uint8_t> default_block() {
    // Offsets that the tests on damaged blocks use: the header and record take 88 bytes,
    // ProgressDialog is at 88, the lines per page at 89 and the twelve switches from 91 to 102.
    // The length of the text area is at 103, and the area begins at 107.
    std::vector<uint8_t> b = header(0x00055000, default_record());
    u8(b, 1);    // ProgressDialog
    u16(b, 60);  // PrintFileLinesPerPage
    // Twelve window switches of one byte each, in saved order. Being bytes they can only keep on
    // or off, whereas the flags in the record are words and keep 1 and -1 apart.
    for (uint8_t s : {0, 0, 1, 1, 1, 1, 1, 0, 1, 0, 0, 0}) u8(b, s);
    // 28 empty slots of four bytes make an area of 112, and the whole block 107 + 112 = 219 bytes.
    u32(b, 28 * 4);
    for (int i = 0; i < 28; ++i) u32(b, 0);
    return b;
}

TEST_F(ReportControlHost, TheDefaultBinarySaveIsItsLayoutByteForByte) {
    // A control nobody has touched must save exactly the block built by hand. Any new field or
    // changed default shows up here first and needs a new generation or a change to the layout
    // above.
    Ref<Dispatch> d = create();
    const std::vector<uint8_t> got = saved(d.get());
    EXPECT_EQ(got.size(), 219u);
    EXPECT_EQ(got, default_block());
    // Texts land in their slots, the reserved slot empty.
    put(d.get(), u"BoundReportHeading", variant_bstr(u"Head"));
    put(d.get(), u"GroupSelectionFormula", variant_bstr(u"g"));
    put(d.get(), u"GridSource", variant_bstr(u"Grid1"));
    std::vector<uint8_t> want = default_block();
    // Keeps the fixed part and drops the old length and area, which are built anew: the new area
    // is 28 * 4 + 5 + 2 + 6 = 125 bytes, each text with its closing zero.
    want.resize(103);
    std::vector<uint8_t> area;
    // The slot numbers are part of the saved format: the heading is first, the group formula is
    // the eighth and the grid's name the last. The order in which the properties were put has no
    // influence.
    for (int i = 0; i < 28; ++i) slot(area, i == 0 ? "Head" : i == 7 ? "g" : i == 27 ? "Grid1" : "");
    u32(want, uint32_t(area.size()));
    want.insert(want.end(), area.begin(), area.end());
    EXPECT_EQ(saved(d.get()), want);
    // Saving cleared the dirty flag.
    EXPECT_EQ(query<PersistStreamInit>(d.get())->is_dirty(), S_FALSE);
}

TEST_F(ReportControlHost, ABlockReadBackGivesEqualProperties) {
    // Values are chosen where a field could lose something: negative numbers, a letter outside
    // ASCII, a true of -1 and a switch given as 5. Two values that are not part of the block are
    // set as well, to see that they stay behind.
    Ref<Dispatch> d = create();
    put(d.get(), u"ReportFileName", variant_bstr(u"/data/sales.rpt"));
    put(d.get(), u"WindowTitle", variant_bstr(u"Caf\u00e9 sales"));
    put(d.get(), u"Destination", variant_i4(-3));
    put(d.get(), u"WindowControlBox", variant_bool(true));  // stored as -1
    put(d.get(), u"PrintFileLinesPerPage", variant_i2(-2));
    put(d.get(), u"WindowShowSearchBtn", variant_i2(5));
    put(d.get(), u"ProgressDialog", variant_bool(false));
    put(d.get(), u"PrintDay", variant_i2(4));  // never saved
    put(d.get(), u"Formulas", variant_bstr(u"f"), {variant_i2(0)});  // never saved
    const std::vector<uint8_t> block = saved(d.get());
    Ref<Dispatch> e = create();
    ASSERT_EQ(loaded(e.get(), block), S_OK);
    EXPECT_EQ(read(e.get(), u"ReportFileName"), "/data/sales.rpt");
    EXPECT_EQ(read(e.get(), u"WindowTitle"), "Caf\u00e9 sales");
    EXPECT_EQ(read(e.get(), u"Destination"), "-3");
    EXPECT_EQ(read(e.get(), u"WindowControlBox"), "-1");
    EXPECT_EQ(read(e.get(), u"PrintFileLinesPerPage"), "-2");
    // The reduction from 5 to 1 comes from the byte in the block. WindowControlBox above, kept in
    // a word, returns as -1.
    EXPECT_EQ(read(e.get(), u"WindowShowSearchBtn"), "1");  // a byte: 1 when non-zero
    EXPECT_EQ(read(e.get(), u"ProgressDialog"), "0");
    EXPECT_EQ(read(e.get(), u"PrintDay"), "0");
    EXPECT_EQ(read(e.get(), u"Formulas", {variant_i2(0)}), "");
    // Saving the loaded control gives the same bytes again, which also covers the properties not
    // read one by one.
    EXPECT_EQ(saved(e.get()), block);
    // Storage persistence keeps the same block in the stream "Contents".
    Ref<LockBytes> lb = lock_bytes_on_memory();
    Ref<Storage> stg;
    ASSERT_EQ(storage_create_on(lb.get(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, stg.put()), S_OK);
    // The save to memory above cleared the dirty flag, so a change is needed before the flag can
    // be watched through a storage save.
    put(d.get(), u"WindowLeft", variant_i2(7));
    ASSERT_EQ(query<PersistStorage>(d.get())->save(stg.get(), false), S_OK);
    // Unlike the stream save, a storage save only writes. The container may still fail to commit,
    // so the flag falls when save_completed tells that all went well.
    EXPECT_EQ(query<PersistStorage>(d.get())->is_dirty(), S_OK);  // until the save is completed
    ASSERT_EQ(query<PersistStorage>(d.get())->save_completed(nullptr), S_OK);
    EXPECT_EQ(query<PersistStorage>(d.get())->is_dirty(), S_FALSE);
    Ref<Dispatch> f = create();
    ASSERT_EQ(query<PersistStorage>(f.get())->load(stg.get()), S_OK);
    EXPECT_EQ(read(f.get(), u"WindowTitle"), "Caf\u00e9 sales");
}

TEST_F(ReportControlHost, EveryOlderGenerationLoads) {
    // The record of these blocks: WindowWidth 222, Destination 2,
    // WindowBorderStyle 0, the others at their defaults.
    std::vector<uint8_t> rec = default_record();
    // The width is a word at 22 with the low byte first. Its default 490 is 0x01EA, so the high
    // byte has to be cleared too, or 222 would read as 478.
    rec[22] = 222;
    rec[23] = 0;
    rec[24] = 2;
    // The fifth double word of the group that begins at 24 is WindowBorderStyle. Its default 2
    // fits in the low byte, so one byte is enough to make it 0.
    rec[24 + 16] = 0;
    // What sets the generations apart: the number of text slots, and whether ProgressDialog and
    // the lines per page stand before the area. All three lack the twelve switches of the current
    // block.
    struct Gen {
        uint32_t generation;
        int slots;
        bool has_lines;
    };
    for (const Gen g : {Gen{0x00040006, 19, false}, Gen{0x00050000, 26, true}, Gen{0x00050002, 27, true}}) {
        std::vector<uint8_t> b = header(g.generation, rec);
        if (g.has_lines) {
            u8(b, 0);    // ProgressDialog off
            u16(b, 33);  // lines per page
        }
        std::vector<uint8_t> area;
        // Texts are tied to slot numbers that keep their meaning from one generation to the next;
        // later ones only add at the end. A generation with 19 slots never reaches 25 or 26, so
        // the properties behind them keep their defaults.
        for (int i = 0; i < g.slots; ++i) {
            std::string t;
            if (i == 18) t = "Old window";
            if (i == 25) t = "odbc_table";
            if (i == 26) t = "Title";
            if (i == 6) t = "reserved text";  // read and dropped
            slot(area, t);
        }
        u32(b, uint32_t(area.size()));
        b.insert(b.end(), area.begin(), area.end());
        Ref<Dispatch> d = create();
        ASSERT_EQ(loaded(d.get(), b), S_OK) << std::hex << g.generation;
        EXPECT_EQ(read(d.get(), u"WindowWidth"), "222");
        EXPECT_EQ(read(d.get(), u"Destination"), "2");
        EXPECT_EQ(read(d.get(), u"WindowBorderStyle"), "0");
        EXPECT_EQ(read(d.get(), u"WindowTitle"), "Old window");
        // The oldest of these blocks has no such fields, so the defaults 1 and 60 have to show
        // through; the others bring 0 and 33.
        EXPECT_EQ(read(d.get(), u"ProgressDialog"), g.has_lines ? "0" : "1");
        EXPECT_EQ(read(d.get(), u"PrintFileLinesPerPage"), g.has_lines ? "33" : "60");
        EXPECT_EQ(read(d.get(), u"PrintFileODBCTable"), g.slots >= 26 ? "odbc_table" : "");
        EXPECT_EQ(read(d.get(), u"ReportTitle"), g.slots >= 27 ? "Title" : "");
        // Nothing of the newer fields: the switches keep their defaults.
        EXPECT_EQ(read(d.get(), u"WindowShowNavigationCtls"), "1");
        EXPECT_EQ(read(d.get(), u"GridSource"), "");
    }

    // The archive forms: items in order, without and with the version.
    for (bool version : {false, true}) {
        std::vector<uint8_t> b;
        // The form without a version begins straight with the width. With the version the same
        // items come first and a second group follows after BoundReportFooter.
        if (version) u32(b, 0x00040005);
        u32(b, 120);  // width
        u32(b, 40);   // height
        u32(b, 0);    // ignored
        atext(b, "rep.rpt");
        for (uint16_t w : {1, 10, 20, 300, 200}) u16(b, w);  // Destination, left, top, width, height
        // 300 letters do not fit a one-byte length, so this text starts with FF 2C 01.
        atext(b, std::string(300, 'w'));                     // WindowTitle, with a two-byte length
        u16(b, 3);                                           // WindowBorderStyle
        // The 7 for the maximise button must read back as 1: any byte that is not zero counts as
        // true.
        for (uint8_t x : {0, 7, 1}) u8(b, x);                // control box, max, min
        u16(b, 4);                                           // CopiesToPrinter
        atext(b, "out.txt");
        // The word is widened without its sign, so FFFF reads as 65535. The property bag differs:
        // there a 16-bit -1 stays -1.
        u16(b, 0xFFFF);  // PrintFileType: a 16-bit item fills the low half
        for (const char* t : {"{a}", "{g}", "dsn", "me"}) atext(b, t);
        u16(b, 3);  // ReportSource
        atext(b, "Heading");
        u8(b, 1);  // BoundReportFooter
        if (version) {
            atext(b, "select 1");
            u8(b, 1);  // DiscardSavedData
            u8(b, 0);  // WindowControls
            for (const char* t : {"drv", "prn", "lpt"}) atext(b, t);
            // Nine words in a row. The fourth becomes PrinterCollation 1 and the last MarginBottom
            // 14, so an item skipped or read twice shows up in one of the two.
            for (uint16_t w : {2, 3, 9, 1, 2, 11, 12, 13, 14}) u16(b, w);
            u8(b, 1);
            u8(b, 0);
            // The seventh text belongs to no property, but it is still read: the cut archive below
            // ends inside it and fails.
            for (const char* t : {";", "'", "subj", "msg", "to", "cc", "ignored"}) atext(b, t);
        }
        Ref<Dispatch> d = create();
        ASSERT_EQ(loaded(d.get(), b), S_OK) << version;
        EXPECT_EQ(read(d.get(), u"ReportFileName"), "rep.rpt");
        EXPECT_EQ(read(d.get(), u"WindowWidth"), "300");
        EXPECT_EQ(read(d.get(), u"WindowTitle"), std::string(300, 'w'));
        EXPECT_EQ(read(d.get(), u"WindowMaxButton"), "1");
        EXPECT_EQ(read(d.get(), u"WindowControlBox"), "0");
        EXPECT_EQ(read(d.get(), u"CopiesToPrinter"), "4");
        // 65535 and not -1, see the item above.
        EXPECT_EQ(read(d.get(), u"PrintFileType"), "65535");
        EXPECT_EQ(read(d.get(), u"UserName"), "me");
        EXPECT_EQ(read(d.get(), u"BoundReportFooter"), "1");
        EXPECT_EQ(read(d.get(), u"SQLQuery"), version ? "select 1" : "");
        EXPECT_EQ(read(d.get(), u"MarginBottom"), version ? "14" : "0");
        EXPECT_EQ(read(d.get(), u"PrinterCollation"), version ? "1" : "2");
        EXPECT_EQ(read(d.get(), u"EMailCCList"), version ? "cc" : "");
        EXPECT_EQ(read(d.get(), u"PrintFileCharSepQuote"), version ? "'" : "");
        // A cut archive fails and keeps what was read.
        std::vector<uint8_t> cut(b.begin(), b.end() - 3);
        Ref<Dispatch> e = create();
        EXPECT_EQ(loaded(e.get(), cut), E_FAIL);
        EXPECT_EQ(read(e.get(), u"ReportFileName"), "rep.rpt");
    }
}

TEST_F(ReportControlHost, DamagedBlocksFailWithoutReadingPastThem) {
    // Every case changes one thing in a valid block of 219 bytes, so the result belongs to that
    // change alone.
    const std::vector<uint8_t> good = default_block();
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        HRESULT want;
    };
    std::vector<Case> cases;
    cases.push_back({"19 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 19), E_FAIL});
    std::vector<uint8_t> odd = good;
    // The second double word becomes 1, which no generation has. The result is E_UNEXPECTED and
    // not E_FAIL: an unknown block is told apart from a broken one.
    odd[4] = 1;  // 0x00055000, 1, filler, filler
    cases.push_back({"unknown generation", odd, E_UNEXPECTED});
    // 100 bytes end among the switches, three bytes before the length of the text area.
    cases.push_back({"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 100), E_FAIL});
    // The announced area of 112 bytes is one byte longer than what is left.
    cases.push_back({"text area cut", std::vector<uint8_t>(good.begin(), good.end() - 1), E_FAIL});
    std::vector<uint8_t> huge = good;
    // The four bytes at 103 are the area's length. The loader must not reserve memory by this
    // figure before it knows that the stream holds as much.
    huge[103] = huge[104] = huge[105] = huge[106] = 0xFF;  // L of 4 GB
    cases.push_back({"area longer than the stream", huge, E_FAIL});
    std::vector<uint8_t> runs = good;
    // The first slot claims 200 bytes, while only 108 are left in the area behind its length.
    runs[107] = 200;  // the first slot runs past the area
    cases.push_back({"slot past the area", runs, E_FAIL});
    std::vector<uint8_t> last = good;
    // The last length stands at 107 + 27 * 4 = 215 and is followed by the end of the area, so even
    // a single byte is too many.
    last[215] = 1;  // the last slot claims a byte the area does not have
    cases.push_back({"last slot past the area", last, E_FAIL});
    for (const Case& c : cases) {
        Ref<Dispatch> d = create();
        // A title that differs from the default. It must be gone after a failed load too, which
        // shows that the reset comes before the reading and that a failure does not bring the old
        // values back.
        put(d.get(), u"WindowTitle", variant_bstr(u"before"));
        EXPECT_EQ(loaded(d.get(), c.bytes), c.want) << c.what;
        // A load starts from the defaults.
        EXPECT_EQ(read(d.get(), u"WindowTitle"), "") << c.what;
    }
}

TEST_F(ReportControlHost, TheLoaderSurvivesDamagedBytes) {
    // Valid blocks of each kind, mutated at random, and random bytes
    // behind valid headers: every load ends with one of the loader's
    // results and never reads or allocates past what it was given.
    Ref<Dispatch> d = create();
    put(d.get(), u"ReportFileName", variant_bstr(u"a.rpt"));
    put(d.get(), u"GridSource", variant_bstr(u"g"));
    // A block with texts, the plain block and an archive, so the edits reach each way through the
    // loader. saved() and default_block() give the current generation.
    std::vector<std::vector<uint8_t>> seeds = {saved(d.get()), default_block()};
    std::vector<uint8_t> arch;
    u32(arch, 0x00040005);
    u32(arch, 1);
    u32(arch, 1);
    u32(arch, 0);
    // Forty times 03 61 62 63. The loader also takes words and single bytes from this stretch, so
    // it soon drifts out of step with the text lengths, which is welcome here.
    for (int i = 0; i < 40; ++i) atext(arch, "abc");
    seeds.push_back(arch);
    // A fixed seed makes every run produce the same blocks, so a failing round can be repeated.
    std::mt19937 rng(51);
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> b = seeds[size_t(round) % seeds.size()];
        const int edits = 1 + int(rng() % 8);
        // One to eight edits on the same block: replace a byte, cut, insert a byte, or put FF into
        // the length of the text area.
        for (int e = 0; e < edits; ++e) {
            switch (rng() % 4) {
            case 0: b[rng() % b.size()] = uint8_t(rng()); break;
            case 1: b.resize(rng() % (b.size() + 1)); break;
            case 2: b.insert(b.begin() + long(rng() % (b.size() + 1)), uint8_t(rng())); break;
            case 3:
                // Bytes 103 to 106 hold the area's length in a current block. Random edits would
                // seldom hit them, so one case in four aims there. The size is tested first
                // because an earlier edit may have cut the block.
                if (b.size() > 110) b[103 + rng() % 4] = 0xFF;
                break;
            }
            // A cut may leave nothing, and the next edit takes a remainder by the size, which must
            // not be zero.
            if (b.empty()) b.push_back(0);
        }
        // The loader is called on a bare state without a control, which is quicker and leaves
        // nothing over from one round to the next.
        rp::ReportState s;
        Ref<Stream> st = stream_on_memory(b);
        int32_t w = 0, h = 0;
        const HRESULT r = rp::load_binary(s, st.get(), &w, &h);
        // Any of the three results will do, since damage can also leave a block valid. The real
        // check is that the loop ends without a crash.
        EXPECT_TRUE(r == S_OK || r == E_FAIL || r == E_UNEXPECTED) << std::hex << r;
    }
}

// The values of a bag as "name=type:value" lines.
std::vector<std::string> bag_lines(MemoryPropertyBag* bag) {
    // The lines come in the order of the bag, so comparing them checks the order of writing too.
    // The type is its plain number: 2 and 3 for 16 and 32 bits, 8 for a text, 11 for a boolean.
    std::vector<std::string> out;
    for (const auto& [name, v] : bag->values()) {
        std::string line = utf16_to_utf8(name) + "=" + std::to_string(v.vt) + ":";
        // The raw number, so that 1 and -1 stay apart as in the property tests.
        if (v.vt == VT_BOOL)
            line += std::to_string(v.boolean);
        else if (v.vt == VT_BSTR)
            line += utf16_to_utf8(bstr_view(v.bstr));
        else
            line += std::to_string(v.vt == VT_I2 ? v.i2 : v.i4);
        out.push_back(line);
    }
    return out;
}

TEST_F(ReportControlHost, ThePropertyBagSaveWritesWhatDiffersInItsOrder) {
    Ref<Dispatch> d = create();
    Ref<PersistPropertyBag> pb = query<PersistPropertyBag>(d.get());
    ASSERT_TRUE(pb);
    Ref<MemoryPropertyBag> bag = make_memory_property_bag();
    ASSERT_EQ(pb->save(bag.get(), true, false), S_OK);
    // Only the version and the lines per page (tested against 0).
    EXPECT_EQ(bag_lines(bag.get()),
              (std::vector<std::string>{"_Version=3:348160", "PrintFileLinesPerPage=2:60"}));

    // 0x12345 loses its upper half: 0x2345 is 9029, and that is what a reader of the bag gets
    // back. The enumerations go into the bag as 16-bit values.
    put(d.get(), u"WindowState", variant_i4(0x12345));  // low 16 bits written
    put(d.get(), u"UserName", variant_bstr(u"ann"));
    put(d.get(), u"WindowControls", variant_i2(0));
    put(d.get(), u"WindowShowCloseBtn", variant_bool(true));
    Ref<MemoryPropertyBag> bag2 = make_memory_property_bag();
    ASSERT_EQ(pb->save(bag2.get(), true, false), S_OK);
    // The order is the save's own and not the order of the puts: UserName was set after
    // WindowState but stands before it.
    EXPECT_EQ(bag_lines(bag2.get()),
              (std::vector<std::string>{"_Version=3:348160", "UserName=8:ann", "WindowControls=11:0",
                                        "WindowState=2:9029", "PrintFileLinesPerPage=2:60",
                                        "WindowShowCloseBtn=11:-1"}));

    // All properties: 67 values after the version, empty texts as "".
    Ref<MemoryPropertyBag> all = make_memory_property_bag();
    ASSERT_EQ(pb->save(all.get(), true, true), S_OK);
    const std::vector<std::string> lines = bag_lines(all.get());
    // 67 properties and the version. The places checked below are the first, an early one, a flag
    // and the last, so a property added or moved shifts at least one of them.
    ASSERT_EQ(lines.size(), 68u);
    EXPECT_EQ(lines[1], "ReportFileName=8:");
    EXPECT_EQ(lines[2], "Destination=2:0");
    EXPECT_EQ(lines[10], "WindowMaxButton=11:1");
    EXPECT_EQ(lines[67], "WindowShowRefreshBtn=11:0");

    // A save asked to clear the dirty flag clears it; one not asked leaves it.
    put(d.get(), u"WindowTop", variant_i2(1));
    EXPECT_EQ(query<PersistStreamInit>(d.get())->is_dirty(), S_OK);
    Ref<MemoryPropertyBag> again = make_memory_property_bag();
    // The second argument asks for the flag to be cleared, the third for all properties to be
    // written.
    ASSERT_EQ(pb->save(again.get(), false, false), S_OK);
    EXPECT_EQ(query<PersistStreamInit>(d.get())->is_dirty(), S_OK);
    ASSERT_EQ(pb->save(again.get(), true, false), S_OK);
    EXPECT_EQ(query<PersistStreamInit>(d.get())->is_dirty(), S_FALSE);

    // A failing write ends the save with its error; what was written stays.
    Ref<MemoryPropertyBag> full = make_memory_property_bag();
    // The first three writes succeed and the fourth fails. The save must stop there and pass the
    // error on, and it takes nothing back.
    full->fail_writes_after = 3;
    EXPECT_EQ(pb->save(full.get(), true, true), STG_E_MEDIUMFULL);
    EXPECT_EQ(full->values().size(), 3u);

    // Read back into a fresh control.
    Ref<Dispatch> e = create();
    // 9029 and not 0x12345 comes back below: the loss happened in the save, and the load takes the
    // value as it finds it.
    ASSERT_EQ(query<PersistPropertyBag>(e.get())->load(bag2.get(), nullptr), S_OK);
    EXPECT_EQ(read(e.get(), u"UserName"), "ann");
    EXPECT_EQ(read(e.get(), u"WindowState"), "9029");
    EXPECT_EQ(read(e.get(), u"WindowControls"), "0");
    EXPECT_EQ(read(e.get(), u"WindowShowCloseBtn"), "-1");
}

TEST_F(ReportControlHost, ABagLoadsOnlyWhatItsVersionHolds) {
    struct Case {
        int32_t version;  // 0: no "_Version"
        bool sql, lines, title, grid;
    };
    // Each version adds to the one before: the query text from 0x00040005, the lines per page from
    // 0x00050000, the title from 0x00050002, the grid's name and the window switches from
    // 0x00055000. 0x00040004 behaves like no version at all.
    const Case cases[] = {
        {0, false, false, false, false},          {0x00040004, false, false, false, false},
        {0x00040005, true, false, false, false},  {0x00050000, true, true, false, false},
        {0x00050002, true, true, true, false},    {0x00055000, true, true, true, true},
    };
    for (const Case& c : cases) {
        Ref<MemoryPropertyBag> bag = make_memory_property_bag();
        // The row with 0 leaves the entry out, which is a different case from a version entry
        // holding 0.
        if (c.version) {
            Variant v = variant_i4(c.version);
            bag->write(u"_Version", &v);
        }
        // Clears the value after writing it, so the bag has to hold its own copy of a text. All
        // entries are written for every version; only the version entry decides which of them the
        // load may use.
        auto w = [&](const char16_t* n, Variant v) {
            bag->write(n, &v);
            variant_clear(&v);
        };
        w(u"WindowTitle", variant_bstr(u"T"));
        w(u"PrintFileType", variant_i2(-1));  // sign-extended into the enumeration
        w(u"SQLQuery", variant_bstr(u"q"));
        w(u"PrintFileLinesPerPage", variant_i2(7));
        w(u"ReportTitle", variant_bstr(u"R"));
        w(u"GridSource", variant_bstr(u"G"));
        w(u"WindowShowGroupTree", variant_bool(true));
        w(u"UserName", variant_bstr(u""));  // empty: left at its default
        w(u"WindowLeft", variant_bstr(u"not a number"));  // unreadable: left at its default
        Ref<Dispatch> d = create();
        // The load succeeds although WindowLeft holds a text that is no number: one bad entry
        // costs only its own property.
        ASSERT_EQ(query<PersistPropertyBag>(d.get())->load(bag.get(), nullptr), S_OK);
        const std::string at = std::to_string(c.version);
        EXPECT_EQ(read(d.get(), u"WindowTitle"), "T") << at;
        // A 16-bit -1 keeps its sign here, while the archive form turns the same bits into 65535.
        EXPECT_EQ(read(d.get(), u"PrintFileType"), "-1") << at;
        EXPECT_EQ(read(d.get(), u"WindowLeft"), "100") << at;
        EXPECT_EQ(read(d.get(), u"SQLQuery"), c.sql ? "q" : "") << at;
        EXPECT_EQ(read(d.get(), u"PrintFileLinesPerPage"), c.lines ? "7" : "60") << at;
        EXPECT_EQ(read(d.get(), u"ReportTitle"), c.title ? "R" : "") << at;
        EXPECT_EQ(read(d.get(), u"GridSource"), c.grid ? "G" : "") << at;
        // -1 because the switch came in as variant_bool(true), and the bag keeps it as it is.
        EXPECT_EQ(read(d.get(), u"WindowShowGroupTree"), c.grid ? "-1" : "0") << at;
    }
}

// ---- data binding and conversion ----

// A row cursor stand-in: any object with a count of its references.
class FakeCursor final : public Object<Dispatch> {
  public:
    // The dispatch methods answer with the least they may: no type information, no names, no
    // members. The control only has to hold the object and hand it on.
    HRESULT get_type_info_count(uint32_t* out) override {
        *out = 0;
        return S_OK;
    }
    HRESULT get_type_info(uint32_t, uint32_t, TypeInfo** out) override {
        *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT get_ids_of_names(const Guid&, const char16_t* const*, uint32_t, uint32_t, DispId*) override {
        return E_NOTIMPL;
    }
    HRESULT invoke(DispId, const Guid&, uint32_t, uint16_t, DispParams*, Variant*, ExcepInfo*, uint32_t*) override {
        return DISP_E_MEMBERNOTFOUND;
    }
    // Release returns the count that is left, so a reference taken and given back reads the count
    // without changing it.
    uint32_t refs() {
        add_ref();
        return release();
    }
};

TEST_F(ReportControlHost, ABoundDataSourceHandsTheControlItsCursor) {
    Ref<FakeCursor> cursor = make<FakeCursor>();
    // Both modes with one shared cursor: design mode hands the cursor on to whoever queries for
    // it, run mode uses it for printing and does not give it out.
    for (bool run_mode : {false, true}) {
        Ref<ReportSite> bs = make<ReportSite>(run_mode);
        bs->cursor = Ref<Unknown>(cursor->unknown());
        Ref<Dispatch> d = create(Mode::none);
        ASSERT_EQ(query<OleObject>(d.get())->set_client_site(bs.get()), S_OK);
        void* got = nullptr;
        if (!run_mode) {
            // At design time the query fetches the cursor from the site.
            ASSERT_EQ(d->query_interface(rp::kDesignCursorIid, &got), S_OK);
            EXPECT_EQ(got, static_cast<void*>(cursor->unknown()));
            // The query gave a reference, which is dropped at once. The control keeps its own, so
            // the cursor is not fetched again by the next query.
            static_cast<Unknown*>(got)->release();
            // The site is asked exactly once and for the data source, 256.
            EXPECT_EQ(bs->requests, std::vector<DispId>{256});
            ASSERT_EQ(d->query_interface(rp::kDesignCursorIid, &got), S_OK);  // held: not asked again
            static_cast<Unknown*>(got)->release();
            EXPECT_EQ(bs->requests.size(), 1u);
            // Unbinding lets it go; the next query fetches it again.
            const uint32_t held = cursor->refs();
            bool owns = false;
            // The 0 tells the control that the source is no longer bound, the 1 further down that
            // it is.
            ASSERT_EQ(query<BoundObject>(d.get())->on_source_changed(256, 0, &owns), S_OK);
            EXPECT_TRUE(owns);
            EXPECT_EQ(cursor->refs(), held - 1);
            ASSERT_EQ(d->query_interface(rp::kDesignCursorIid, &got), S_OK);
            static_cast<Unknown*>(got)->release();
            EXPECT_EQ(bs->requests.size(), 2u);
            continue;
        }
        // In run mode the interface is refused without asking the site at all.
        EXPECT_EQ(d->query_interface(rp::kDesignCursorIid, &got), E_NOINTERFACE);
        EXPECT_TRUE(bs->requests.empty());
        // A data-control report needs the cursor.
        put(d.get(), u"ReportSource", variant_i4(3));
        ScopedVariant r;
        ASSERT_EQ(run(d.get(), u"PrintReport", {}, &r), S_OK);
        EXPECT_EQ(shown(r), "20537");
        EXPECT_EQ(read(d.get(), u"LastErrorString"), "DataSource property not set");
        bool owns = false;
        ASSERT_EQ(query<BoundObject>(d.get())->on_source_changed(256, 1, &owns), S_OK);
        EXPECT_EQ(query<BoundObject>(d.get())->is_dirty(256), S_FALSE);
        ScopedVariant r2;
        ASSERT_EQ(run(d.get(), u"PrintReport", {}, &r2), S_OK);
        // Past the check: the stand-in cursor has no columns to print.
        EXPECT_EQ(shown(r2), "20537");
        EXPECT_EQ(read(d.get(), u"LastErrorString"), "No printable fields in control's data");
        // A site that cannot give a cursor keeps the one held.
        bs->cursor.reset();
        ASSERT_EQ(query<BoundObject>(d.get())->on_source_changed(256, 1, &owns), S_OK);
        ScopedVariant r3;
        ASSERT_EQ(run(d.get(), u"PrintReport", {}, &r3), S_OK);
        EXPECT_EQ(shown(r3), "20537");
        EXPECT_EQ(read(d.get(), u"LastErrorString"), "No printable fields in control's data");
        query<OleObject>(d.get())->set_client_site(nullptr);
    }
}

// A serialised property set as the earlier generation's design
// environment writes it: one section with the dictionary (id 0) and the
// values; dictionary_last puts the dictionary after the values.
struct SetValue {
    // number selects which of the last two fields counts: value when it is set, text otherwise.
    // The identifier links an entry of the dictionary to its value.
    uint32_t id;
    std::string name;
    bool number;
    int16_t value;
    std::string text;
};
// Builds the set from the inside out: the dictionary and the value bodies first, then the table of
// offsets, then the headers. The fixed header is 48 bytes long and the section follows it
// directly.
std::vector<uint8_t> property_set(const std::vector<SetValue>& values, bool dictionary_last = false) {
    std::vector<uint8_t> dict;
    u32(dict, uint32_t(values.size()));
    // One entry is the identifier, the length of the name with its zero, and the name. Entries are
    // not padded to four bytes.
    for (const SetValue& v : values) {
        u32(dict, v.id);
        u32(dict, uint32_t(v.name.size() + 1));
        dict.insert(dict.end(), v.name.begin(), v.name.end());
        dict.push_back(0);
    }
    std::vector<std::vector<uint8_t>> bodies;
    for (const SetValue& v : values) {
        std::vector<uint8_t> b;
        // The standard property types: 2 is a 16-bit number, 30 a text in single bytes.
        u32(b, v.number ? 2 : 30);  // type word
        if (v.number) {
            u16(b, uint16_t(v.value));
            // Fills the number up to four bytes. A set cut inside this filler counts as damaged.
            u16(b, 0);
        } else {
            u32(b, uint32_t(v.text.size() + 1));
            b.insert(b.end(), v.text.begin(), v.text.end());
            b.push_back(0);
        }
        bodies.push_back(b);
    }
    // One more than the values, since the dictionary has its own place in the table.
    const uint32_t n = uint32_t(values.size() + 1);
    // Offsets count from the start of the section. Size and count take 8 bytes and each table
    // entry 8 more, so with one value and the dictionary the first body lies at 8 + 8 * 2 = 24.
    uint32_t at = 8 + 8 * n;
    std::vector<uint8_t> table, data;
    // Has to note the offset before the body is appended, as it is taken from the size of the data
    // so far. The order of the calls is therefore the order in the table and in the data.
    auto add = [&](uint32_t id, const std::vector<uint8_t>& body) {
        u32(table, id);
        u32(table, at + uint32_t(data.size()));
        data.insert(data.end(), body.begin(), body.end());
    };
    if (!dictionary_last) add(0, dict);
    for (size_t i = 0; i < values.size(); ++i) add(values[i].id, bodies[i]);
    if (dictionary_last) add(0, dict);
    std::vector<uint8_t> b;
    // Stored as FE FF, the mark for little-endian. A reader that finds the two bytes the other way
    // round has to refuse the set.
    u16(b, 0xFFFE);
    u16(b, 0);
    u32(b, 0x00020006);
    for (int i = 0; i < 16; ++i) u8(b, 0);
    u32(b, 1);                                 // one section
    for (int i = 0; i < 16; ++i) u8(b, 0x11);  // its format id
    u32(b, 48);                                // its offset
    // The size counts itself, the count, the table and the data, but not the 48 bytes before the
    // section.
    u32(b, uint32_t(8 + table.size() + data.size()));
    u32(b, n);
    b.insert(b.end(), table.begin(), table.end());
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

HRESULT convert(Dispatch* d, const std::vector<uint8_t>& bytes, bool release = true, uint32_t tymed = TYMED_ISTREAM,
                uint32_t format = register_clipboard_format("{FB8F0822-0164-101B-84ED-08002B2EC713}")) {
    // Wraps the bytes in a stream medium and offers it to the control's data object as a drop or
    // paste would. Medium and format have to name the same kind of storage.
    Ref<Stream> s = stream_on_memory(bytes);
    StgMedium m;
    m.tymed = tymed;
    // The medium takes over the only reference. With release set, the control has to free it, on
    // success as well as on failure.
    m.stream = s.detach();
    FormatEtc f;
    f.format = format;
    f.tymed = tymed;
    HRESULT h = query<DataObject>(d)->set_data(f, &m, release);
    // The control left the medium alone in this case, so it is freed here.
    if (!release) release_stg_medium(&m);
    return h;
}

TEST_F(ReportControlHost, TheEarlierGenerationsValuesAreTakenOver) {
    Ref<Dispatch> d = create();
    // Values that are present before the conversion: the title is set again to the same text, and
    // the user name is replaced by an empty one. The set's empty text does count here, unlike an
    // empty text in a property bag.
    put(d.get(), u"WindowTitle", variant_bstr(u"keep"));
    put(d.get(), u"UserName", variant_bstr(u"gone"));
    // After the conversion 25, 7 and -1 leave PrintFileType, WindowBorderStyle and WindowState at
    // their defaults 0, 2 and 0, while Destination 6 and the width -40 are taken as they are. The
    // unknown name is passed over and does not fail the rest. The bytes E9 and 80 in the last text
    // stand for an accented letter and the euro sign.
    const std::vector<SetValue> values = {
        {2, "PrintFileType", true, 25, ""},        {3, "windowborderstyle", true, 7, ""},
        {4, "Destination", true, 6, ""},           {5, "WindowTitle", false, 0, "keep"},
        {6, "UserName", false, 0, ""},             {7, "WindowWidth", true, -40, ""},
        {8, "EMailVIMBCCList", false, 0, "vim"},   {9, "ReportFileName", false, 0, "old.rpt"},
        {10, "WindowState", true, -1, ""},         {11, "PrinterCollation", true, 1, ""},
        {12, "NotAProperty", true, 3, ""},         {13, "ReportTitle", false, 0, "Conv\xE9 \x80"},
    };
    ASSERT_EQ(convert(d.get(), property_set(values)), S_OK);
    EXPECT_EQ(read(d.get(), u"PrintFileType"), "0");
    EXPECT_EQ(read(d.get(), u"WindowBorderStyle"), "2");
    EXPECT_EQ(read(d.get(), u"Destination"), "6");
    EXPECT_EQ(read(d.get(), u"WindowTitle"), "keep");
    EXPECT_EQ(read(d.get(), u"UserName"), "");
    EXPECT_EQ(read(d.get(), u"WindowWidth"), "-40");
    EXPECT_EQ(read(d.get(), u"ReportFileName"), "old.rpt");
    EXPECT_EQ(read(d.get(), u"WindowState"), "0");
    EXPECT_EQ(read(d.get(), u"PrinterCollation"), "1");
    // The set's texts are in the ANSI code page.
    EXPECT_EQ(read(d.get(), u"ReportTitle"), "Conv\u00e9 \u20ac");

    // Values before the dictionary cannot be matched to a property.
    Ref<Dispatch> e = create();
    // The set is well formed and the call succeeds, but the value is met before its name is known
    // and is dropped, so the default 100 stays.
    ASSERT_EQ(convert(e.get(), property_set({{2, "WindowLeft", true, 9, ""}}, true)), S_OK);
    EXPECT_EQ(read(e.get(), u"WindowLeft"), "100");

    // Wrong media, formats and bytes: nothing applied; a medium given to
    // be released is released in every case.
    const std::vector<uint8_t> good = property_set({{2, "WindowLeft", true, 9, ""}});
    std::vector<uint8_t> swapped = good;
    // FF FE reads as 0xFEFF, the mark of the other byte order.
    swapped[0] = 0xFF;
    swapped[1] = 0xFE;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        uint32_t tymed;
        uint32_t format;
        HRESULT want;
    };
    // The same name as the default in convert(), but in lower case. The rows that use it get past
    // the format check, so format names are registered without regard to case.
    const uint32_t cf = register_clipboard_format("{fb8f0822-0164-101b-84ed-08002b2ec713}");
    const Case cases[] = {
        {"memory medium", good, TYMED_HGLOBAL, cf, DV_E_TYMED},
        {"another format", good, TYMED_ISTREAM, register_clipboard_format("Text of ours"), DV_E_FORMATETC},
        {"byte order", swapped, TYMED_ISTREAM, cf, E_UNEXPECTED},
        {"cut", std::vector<uint8_t>(good.begin(), good.end() - 2), TYMED_ISTREAM, cf, STG_E_READFAULT},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 20), TYMED_ISTREAM, cf, STG_E_READFAULT},
    };
    for (const Case& c : cases) {
        Ref<Dispatch> f = create();
        Ref<Stream> s = stream_on_memory(c.bytes);
        // A reference taken and given back shows the count, here with only the local reference in
        // place.
        s->add_ref();
        const uint32_t before = s->release();
        StgMedium m;
        m.tymed = c.tymed;
        // A temporary Ref adds a reference and detach hands it to the medium, so the local one
        // stays and the count can be compared after the call.
        m.stream = Ref<Stream>(s.get()).detach();
        FormatEtc fe;
        fe.format = c.format;
        fe.tymed = c.tymed;
        EXPECT_EQ(query<DataObject>(f.get())->set_data(fe, &m, true), c.want) << c.what;
        s->add_ref();
        EXPECT_EQ(s->release(), before) << c.what;  // the medium's reference went
        // Every row carries WindowLeft 9, so 100 shows that not even a part was applied.
        EXPECT_EQ(read(f.get(), u"WindowLeft"), "100") << c.what;
    }
    // The data object gives nothing out.
    FormatEtc fe;
    StgMedium m;
    // The data object exists only to take the earlier values in: it offers no format and keeps no
    // advisory connections.
    EXPECT_EQ(query<DataObject>(d.get())->get_data(fe, &m), DV_E_FORMATETC);
    EXPECT_EQ(query<DataObject>(d.get())->d_unadvise(1), OLE_E_ADVISENOTSUPPORTED);
}

TEST_F(ReportControlHost, TheConversionReaderSurvivesDamagedBytes) {
    // A number and two texts, so that the edits reach dictionary lengths, offsets, type words and
    // both kinds of value.
    const std::vector<uint8_t> seed = property_set({{2, "WindowLeft", true, 9, ""},
                                                    {3, "WindowTitle", false, 0, "title"},
                                                    {4, "ReportFileName", false, 0, "a.rpt"}});
    std::mt19937 rng(108);
    for (int round = 0; round < 2000; ++round) {
        std::vector<uint8_t> b = seed;
        for (int e = 0, n = 1 + int(rng() % 6); e < n; ++e) {
            // About a third of the edits cut the set. The others replace a byte, half of them with
            // FF, which makes lengths and offsets very large. The test for an empty set keeps the
            // remainder from dividing by zero.
            if (rng() % 3 == 0)
                b.resize(rng() % (b.size() + 1));
            else if (!b.empty())
                b[rng() % b.size()] = uint8_t(rng() % 2 ? rng() : 0xFF);
        }
        Ref<Stream> s = stream_on_memory(b);
        rp::ConvertValues v;
        const HRESULT h = rp::read_conversion(s.get(), &v);
        // Four results are allowed, S_OK among them, since many edits only touch a text or a name.
        EXPECT_TRUE(h == S_OK || h == E_UNEXPECTED || h == STG_E_READFAULT || h == STG_E_INVALIDFUNCTION)
            << std::hex << h;
    }
}

// ---- the grids on the container's form ----

// The extended control of a grid: its Name, a text or another value.
class ExtendedName final : public Object<Dispatch> {
  public:
    // Takes the value over: the member frees it, so the caller must not clear it as well.
    explicit ExtendedName(Variant name) : name_(name) {}
    HRESULT get_type_info_count(uint32_t* out) override {
        *out = 0;
        return S_OK;
    }
    HRESULT get_type_info(uint32_t, uint32_t, TypeInfo** out) override {
        *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT get_ids_of_names(const Guid&, const char16_t* const* names, uint32_t, uint32_t, DispId* out) override {
        // The object knows one member only. 7 is an arbitrary identifier that has to match the
        // test in invoke.
        if (std::u16string_view(names[0]) != u"Name") return DISP_E_UNKNOWNNAME;
        *out = 7;
        return S_OK;
    }
    HRESULT invoke(DispId id, const Guid&, uint32_t, uint16_t, DispParams*, Variant* result, ExcepInfo*,
                   uint32_t*) override {
        if (id != 7) return DISP_E_MEMBERNOTFOUND;
        // The caller gets its own copy, so freeing the result does not harm the stored name.
        return variant_copy(result, &name_);
    }

  private:
    ScopedVariant name_;
};

// The site of a control on the form, and of the report control: its
// container, and the extended control when it has one.
class FormSite final : public Object<OleClientSite, OleControlSite> {
  public:
    // Of both interfaces only the container and the extended control matter to the report control;
    // the rest are refusals or empty successes.
    HRESULT save_object() override { return E_NOTIMPL; }
    HRESULT get_moniker(uint32_t, uint32_t, Unknown** out) override {
        *out = nullptr;
        return E_NOTIMPL;
    }
    // The caller gets a reference of its own. With no container set the out pointer is null and
    // the call fails, as a site outside a form would.
    HRESULT get_container(OleContainer** out) override {
        *out = Ref<OleContainer>(container.get()).detach();
        return *out ? S_OK : E_NOINTERFACE;
    }
    HRESULT show_object() override { return S_OK; }
    HRESULT on_show_window(bool) override { return S_OK; }
    HRESULT request_new_object_layout() override { return E_NOTIMPL; }
    HRESULT on_control_info_changed() override { return S_OK; }
    HRESULT lock_in_place_active(bool) override { return E_NOTIMPL; }
    // A null member makes the call fail. That is how the form gets a grid whose name cannot be
    // read.
    HRESULT get_extended_control(Dispatch** out) override {
        *out = Ref<Dispatch>(extended.get()).detach();
        return *out ? S_OK : E_NOTIMPL;
    }
    HRESULT transform_coords(PointL*, PointF*, uint32_t) override { return E_NOTIMPL; }
    HRESULT translate_accelerator(const zvk::ui::Msg&, uint32_t) override { return S_FALSE; }
    HRESULT on_focus(bool) override { return S_OK; }
    HRESULT show_property_frame() override { return E_NOTIMPL; }
    // May stay null; the sites of the controls on the form have none, so they do not keep their
    // form alive.
    Ref<OleContainer> container;
    Ref<Dispatch> extended;
};

// A control on the form: kind 1 answers the grid's control, data and
// columns interfaces, kind 2 only its data interface, kind 0 none.  A grid
// found has no columns and no rows.
class FormControl final : public FormObject<GridRowSet, GridNamedProperties, GridControl> {
  public:
    FormControl(int kind, Ref<FormSite> site) : kind_(kind), site_(std::move(site)) {}
    HRESULT query_interface(const Guid& id, void** out) override {
        // The class implements all three grid interfaces, so the kinds that lack some must hide
        // them here before the base class can answer. Kind 2 is refused the first two but still
        // gives its row set; kind 0 is refused all three.
        const bool grid = id == IID_IGridControl || id == IID_IGridNamedProperties;
        if ((grid && kind_ != 1) || (id == IID_IGridRowSet && kind_ == 0)) {
            if (out) *out = nullptr;
            return E_NOINTERFACE;
        }
        return FormObject::query_interface(id, out);
    }
    // Leads from a control of the form to its extended control and so to its name.
    HRESULT get_client_site(OleClientSite** out) override {
        *out = Ref<OleClientSite>(site_.get()).detach();
        return S_OK;
    }
    HRESULT columns(std::vector<RowSetColumn>* out) override {
        // No columns at all: a print that finds this grid ends with "No printable fields in
        // control's data", and that text serves as the proof that the grid was found.
        out->clear();
        return S_OK;
    }
    HRESULT row_count(int32_t* out) override {
        *out = 0;
        return S_OK;
    }
    // Cannot be reached in a valid way, as there are neither rows nor columns.
    HRESULT value(int32_t, int32_t, RowValue*) override { return E_INVALIDARG; }
    HRESULT get_named(std::string_view, Variant*) override { return DISP_E_MEMBERNOTFOUND; }

  private:
    int kind_;
    Ref<FormSite> site_;
};

// A form holding: a grid named "Zeta", a data grid named "alpha", a
// control named "Other" that is no grid, a grid whose Name is a number
// and, when `unnamed`, a grid whose name cannot be read.
Ref<Form> make_form(bool unnamed) {
    Ref<Form> form = make<Form>();
    // Builds one control with its own site. Without a name the site has no extended control, and
    // the value passed is not used.
    auto add = [&](int kind, bool has_name, Variant name) {
        Ref<FormSite> s = make<FormSite>();
        if (has_name) s->extended = make<ExtendedName>(name);
        Ref<FormControl> c = make<FormControl>(kind, s);
        form->controls.push_back(Ref<Unknown>(c->unknown()));
    };
    // Zeta stands before alpha on purpose, so that a list in the order of the form would differ
    // from a sorted one.
    add(1, true, variant_bstr(u"Zeta"));
    add(0, true, variant_bstr(u"Other"));
    add(2, true, variant_bstr(u"alpha"));
    add(1, true, variant_i4(12));
    if (unnamed) add(1, false, Variant{});
    return form;
}

TEST_F(ReportControlHost, TheGridsOfTheFormAreOfferedAndFoundByName) {
    Ref<Form> form = make_form(false);
    Ref<FormSite> own = make<FormSite>();
    own->container = Ref<OleContainer>(static_cast<OleContainer*>(form.get()));
    // The control is made without a site and then put on the form's site, since the fixture's own
    // site has no such container.
    Ref<Dispatch> d = create(Mode::none);
    ASSERT_EQ(query<OleObject>(d.get())->set_client_site(own.get()), S_OK);

    Ref<PerPropertyBrowsing> pb = query<PerPropertyBrowsing>(d.get());
    std::vector<std::u16string> names;
    std::vector<uint32_t> cookies;
    ASSERT_EQ(pb->get_predefined_strings(114, &names, &cookies), S_OK);
    // Sorted without regard to case: by plain character codes Z comes before a. "Other" is missing
    // because it is no grid, and the third grid because its name, 12, is a number.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"alpha", u"Zeta"}));
    // The cookies are positions in the sorted list, so cookie 1 gives back Zeta below and 2 is out
    // of range.
    EXPECT_EQ(cookies, (std::vector<uint32_t>{0, 1}));
    ScopedVariant v;
    ASSERT_EQ(pb->get_predefined_value(114, 1, &v), S_OK);
    EXPECT_EQ(shown(v), "Zeta");
    ScopedVariant none;
    EXPECT_EQ(pb->get_predefined_value(114, 2, &none), E_UNEXPECTED);
    // For a property without such values the call is a success with an empty value, while a bad
    // cookie for the grids is an error.
    EXPECT_EQ(pb->get_predefined_value(24, 0, &none), S_OK);
    EXPECT_EQ(none.vt, VT_EMPTY);

    // The grid report finds its grid by name without regard to case (the
    // stand-in grids found have no columns to print).
    put(d.get(), u"ReportSource", variant_i4(1));
    struct Case {
        const char16_t* grid;
        bool unnamed;
        bool found;
    };
    // The grid with only a data interface counts as found, and "Other" does not. An empty name
    // takes a grid without naming one. The two rows for "nope" differ only in the form: a grid
    // whose name cannot be read is accepted for any name, one whose name is a number is not.
    const Case cases[] = {
        {u"ZETA", false, true}, {u"Alpha", false, true}, {u"Other", false, false},
        {u"nope", false, false}, {u"", false, true},      {u"nope", true, true},
    };
    for (const Case& c : cases) {
        // Each row swaps in a new form behind the same site. The control is not told, so the last
        // row can only pass if it asks its site for the container at every print.
        own->container = Ref<OleContainer>(static_cast<OleContainer*>(make_form(c.unnamed).detach()));
        own->container->release();  // the form's first reference went to the Ref
        put(d.get(), u"GridSource", variant_bstr(c.grid));
        ScopedVariant r;
        ASSERT_EQ(run(d.get(), u"PrintReport", {}, &r), S_OK);
        // Found or not, the number is 20537; only the text below tells the two outcomes apart.
        EXPECT_EQ(shown(r), "20537") << utf16_to_utf8(c.grid) << c.unnamed;
        EXPECT_EQ(read(d.get(), u"LastErrorString"),
                  c.found ? "No printable fields in control's data" : "No TrueDBGrid control on form")
            << utf16_to_utf8(c.grid) << c.unnamed;
    }
    // Takes the control off the site, so it gives up its references to the form's site before the
    // locals go.
    query<OleObject>(d.get())->set_client_site(nullptr);
}

}  // namespace
