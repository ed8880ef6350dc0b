// External calls below M: the default gate on a real library (argument
// layouts, batches, result types), the guarded invocation, the package
// descriptions, the handle table, LONGWAIT's wake-up from another thread
// and the INI file rules.
#include "engine/xcall/xcall.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "automation/pkg_zvk_internal.h"
#include "automation/xc_handles.h"
#include "automation/xc_registry.h"
#include "engine/job/jobs.h"
#include "platform/ini.h"
#include "platform/settings.h"

namespace zvk {
namespace {

class XcallModule : public ::testing::Test {
  protected:
    void SetUp() override {
        lib_ = dlopen(XCALL_MODULE, RTLD_NOW);
        ASSERT_NE(lib_, nullptr) << dlerror();
    }
    void TearDown() override {
        if (lib_) dlclose(lib_);
    }
    void* sym(const char* name) {
        void* p = dlsym(lib_, name);
        EXPECT_NE(p, nullptr) << name;
        return p;
    }
    void* lib_ = nullptr;
};

xc_call plain(void* entry, const uint32_t* words, int count, int result_type = 2) {
    xc_call c{};
    c.entry = entry;
    c.args = words;
    c.count = count;
    c.result_type = result_type;
    return c;
}

TEST_F(XcallModule, PlainWordsReachTheFunctionInOrder) {
    const uint32_t w[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    struct Case {
        const char* fn;
        int count;
        int32_t want;
    } cases[] = {
        {"xt_none", 0, 42},
        {"xt_weigh5", 5, 1 + 4 + 9 + 16 + 25},
        {"xt_weigh5", 3, 1 + 4 + 9},                      // a short call: the batch's surplus words are zero
        {"xt_weigh7", 7, 1 + 4 + 9 + 16 + 25 + 36 + 49},  // 7 words travel in a batch of 10
        {"xt_weigh10", 10, 385},
    };
    for (const Case& c : cases) {
        xc_call call = plain(sym(c.fn), w, c.count);
        int32_t r = xc_call_default(&call);
        EXPECT_EQ(r, c.want) << c.fn << " with " << c.count;
        EXPECT_EQ(int32_t(call.result.word), c.want) << c.fn;
    }
}

TEST_F(XcallModule, TooManyWordsCallNothing) {
    auto* calls = static_cast<int32_t*>(sym("xt_calls"));
    int32_t before = *calls;
    uint32_t words[126] = {};
    xc_call call = plain(sym("xt_mark"), words, 126);
    EXPECT_EQ(xc_call_default(&call), kXcTooManyWords);
    EXPECT_EQ(*calls, before);
    call = plain(sym("xt_mark"), words, 125);
    xc_call_default(&call);
    EXPECT_EQ(*calls, before + 1);
}

TEST_F(XcallModule, ResultsAreStoredByType) {
    uint32_t seven = 7;
    xc_call byte = plain(sym("xt_wide_byte"), nullptr, 0, 0);
    xc_call_default(&byte);
    EXPECT_EQ(byte.result.bits, 0xFFu);  // only the low byte
    xc_call dbl = plain(sym("xt_half"), &seven, 1, 5);
    int32_t high = xc_call_default(&dbl);
    EXPECT_EQ(dbl.result.d, 3.5);
    EXPECT_EQ(uint32_t(high), uint32_t(dbl.result.bits >> 32));
    xc_call flt = plain(sym("xt_third"), &seven, 1, 4);
    xc_call_default(&flt);
    EXPECT_EQ(flt.result.f, 7.0f / 3.0f);
}

TEST_F(XcallModule, TypedBlocksPassEachPositionAsItsType) {
    // int8 -3, double 0.25, a text of 4 bytes by address, float 0.5, int16 2.
    alignas(8) unsigned char block[40] = {};
    int8_t small = -3;
    double d = 0.25;
    const char* text = "abcd";
    float f = 0.5f;
    int16_t mid = 2;
    std::memcpy(block + 0, &small, 1);
    std::memcpy(block + 4, &d, 8);
    std::memcpy(block + 12, &text, 8);
    std::memcpy(block + 20, &f, 4);
    std::memcpy(block + 24, &mid, 2);
    const uint8_t types[] = {5, 0, 5, kXcByAddress, 4, 1};
    xc_call call{};
    call.entry = sym("xt_mix");
    call.args = block;
    call.count = 7;
    call.types = types;
    call.result_type = 5;
    xc_call_default(&call);
    EXPECT_EQ(call.result.d, -3 + 0.25 + 4000 + 0.5 + 200000);
    // A block too short for its types is refused, not read past.
    call.count = 6;
    EXPECT_EQ(xc_call_default(&call), kXcTooManyWords);
}

TEST_F(XcallModule, WholeNumbersAndAddressesPassEachAsItsWidth) {
    // int8 -3, int16 -2, int32 -70000, a text of 4 bytes by address, int32
    // -1 and 5: six positions, each sign-extended from its own width.
    alignas(8) unsigned char block[28] = {};
    const int8_t small = -3;
    const int16_t mid = -2;
    const int32_t big = -70000, minus = -1, five = 5;
    const char* text = "abcd";
    std::memcpy(block + 0, &small, 1);
    std::memset(block + 1, 0x7F, 3);   // what follows a narrow value in its word is not read
    std::memcpy(block + 4, &mid, 2);
    std::memset(block + 6, 0x7F, 2);
    std::memcpy(block + 8, &big, 4);
    std::memcpy(block + 12, &text, 8);
    std::memcpy(block + 20, &minus, 4);
    std::memcpy(block + 24, &five, 4);
    const uint8_t types[] = {6, 0, 1, 2, kXcByAddress, 3, 3};
    xc_call call{};
    call.entry = sym("xt_ints");
    call.args = block;
    call.count = 7;
    call.types = types;
    call.result_type = 2;
    const int32_t want = -3 - 20 - 70000000 + 400 - 7 + 15;
    EXPECT_EQ(xc_call_default(&call), want);
    EXPECT_EQ(int32_t(call.result.word), want);
    // A block too short for its types is refused, not read past.
    call.count = 6;
    EXPECT_EQ(xc_call_default(&call), kXcTooManyWords);
    // Negative plain words, and an address as the result.
    const uint32_t w[5] = {uint32_t(-1), uint32_t(-2), 0, 0, 0};
    xc_call weigh = plain(sym("xt_weigh5"), w, 5);
    EXPECT_EQ(xc_call_default(&weigh), -5);
    xc_call name = plain(sym("xt_name"), nullptr, 0);
    name.result_mode = 1;
    xc_call_default(&name);
    EXPECT_STREQ(static_cast<const char*>(name.result.address), "xt");
}

TEST(XcallGate, APackageWithoutGateIsNotCalled) {
    xc_call call{};
    call.status = 99;
    xc_pkg_init(&call, nullptr);
    EXPECT_EQ(call.status, kXcNoGate);
    xc_pkg_init(&call, [](xc_call* c) {
        c->result.word = 5;
        return int32_t(5);
    });
    EXPECT_EQ(call.status, 0);
    EXPECT_EQ(call.result.word, 5u);
}

// ---- package descriptions ---------------------------------------------------

TEST(XcallRegistry, DescriptionsBuildSortedTablesAndRefuseMistakes) {
    xc_pkg* p = xc_package_build("T", {
                                          {"b", "int", {"in int", "in text=x", "hidden in long=-1"}, nullptr},
                                          {"B", "text*", {}, nullptr},
                                          {"a", "none", {"out &long"}, nullptr},
                                      });
    // Upper case sorts before lower case; every name is found.
    EXPECT_STREQ(p->names[0].name, "B");
    for (const char* n : {"a", "b", "B"}) {
        const xc_name* f = xc_find_function(p, n, std::strlen(n));
        ASSERT_NE(f, nullptr) << n;
        EXPECT_STREQ(f->name, n);
    }
    EXPECT_EQ(xc_find_function(p, "c", 1), nullptr);
    EXPECT_EQ(xc_find_function(p, "bb", 2), nullptr);
    const xc_name* b = xc_find_function(p, "b", 1);
    const xc_sig& s = p->sigs[b->index];
    EXPECT_EQ(s.count, 3);
    EXPECT_EQ(s.optional, 1);
    EXPECT_EQ(s.hidden, 1);
    EXPECT_EQ(xcp::optionality(p->params[s.first + 3].flags), xcp::kOptAlways);
    EXPECT_STREQ(p->defaults[p->params[s.first + 2].default_index].text, "x");

    const char* bad[][2] = {
        {"in", "no type"},
        {"in float", "unknown type"},
        {"sideways int", "direction"},
        {"hidden in int", "hidden without default"},
    };
    for (const auto& b2 : bad)
        EXPECT_THROW(xc_package_build("T", {{"f", "int", {b2[0]}, nullptr}}), std::logic_error) << b2[1];
    EXPECT_THROW(xc_package_build("T", {{"f", "int", {"in int=1", "in int"}, nullptr}}), std::logic_error);
    EXPECT_THROW(xc_package_build("T", {{"f", "int", {}, nullptr}, {"f", "int", {}, nullptr}}),
                 std::logic_error);
    EXPECT_THROW(xc_package_build("ABCDEFGHIJKLMNOPQRSTUVWXY", {}), std::logic_error);
}

TEST(XcallRegistry, TheBuiltInPackagesAreLinkedWithZvkSearched) {
    xcall_registry_init();
    ASSERT_NE(xc_registry, nullptr);
    const char* names[] = {"ZVK", "ZVKAPI", "ZVKSQL", "MWAPI", "MWIN", "OLE"};
    size_t i = 0;
    for (xc_pkg* p = xc_registry->packages; p; p = p->next, ++i) {
        ASSERT_LT(i, std::size(names));
        EXPECT_STREQ(p->name, names[i]);
        EXPECT_EQ(p->gate, xc_call_default);
        unsigned sum = 0;
        for (const char* c = p->name; *c; ++c) sum += uint8_t(*c);
        EXPECT_EQ(p->name_sum, uint8_t(sum));
        EXPECT_EQ(xc_find_package(p->name, p->name_len, p->name_sum), p);
    }
    EXPECT_EQ(i, std::size(names));
    EXPECT_EQ(xc_registry->search->count, 1);
    EXPECT_STREQ(xc_registry->search->packages[0]->name, "ZVK");
    EXPECT_EQ(xc_find_package("ZVK", 3, 0), nullptr);  // the byte sum must match too
}

// ---- handles -----------------------------------------------------------------

TEST(XcallHandles, NumbersMapOnlyToWhatWasGivenOut) {
    int lib_a = 0, entry_a = 0;
    uint32_t h = xc_library_add(&lib_a);
    EXPECT_GE(h, kXcFirstHandle);
    EXPECT_EQ(xc_library_add(&lib_a), h);  // the same library, counted twice
    uint32_t e = xc_entry_add(h, &entry_a);
    EXPECT_EQ(xc_entry(e), &entry_a);
    EXPECT_EQ(xc_library(e), nullptr);  // an entry is no library
    EXPECT_EQ(xc_entry(h), nullptr);
    EXPECT_EQ(xc_entry(5), nullptr);
    EXPECT_EQ(xc_library_release(h), &lib_a);
    EXPECT_EQ(xc_entry(e), &entry_a);  // one load is left
    EXPECT_EQ(xc_library_release(h), &lib_a);
    EXPECT_EQ(xc_library(h), nullptr);
    EXPECT_EQ(xc_entry(e), nullptr);  // gone with its library
    EXPECT_EQ(xc_library_release(h), nullptr);
}

// ---- LONGWAIT -----------------------------------------------------------------

TEST(XcallLongwait, AnotherThreadEndsTheWait) {
    struct Case {
        uint32_t code;
        int32_t want;
    } cases[] = {{7, 7}, {0, 1}};  // a wake-up with code 0 counts as 1
    for (const Case& c : cases) {
        std::thread waker([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            zvk_wake(c.code);
        });
        EXPECT_EQ(zvk_longwait(0), c.want);
        waker.join();
    }
    // A wake-up that came before the wait is not lost; it is taken once.
    zvk_wake(3);
    EXPECT_EQ(zvk_longwait(0), 3);
}

TEST(XcallLongwait, APendingInterruptEndsOnlyAnInterruptibleWait) {
    intr_pending.store(INTR_ASYNC);
    // Interruptible: the wait ends at once (the interrupt is raised once the
    // call is back in the dispatcher).
    EXPECT_EQ(zvk_longwait(1), 0);
    // Not interruptible: it keeps waiting for its wake-up.
    std::thread waker([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        zvk_wake(9);
    });
    EXPECT_EQ(zvk_longwait(0), 9);
    waker.join();
    intr_pending.store(0);
}

// ---- INI files ----------------------------------------------------------------

class IniFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/zvk_ini_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        settings_set_root(dir_);
    }
    void TearDown() override {
        settings_set_root("");
        std::system(("rm -rf '" + dir_ + "'").c_str());
    }
    void put(const std::string& text) { std::ofstream(dir_ + "/t.ini") << text; }
    std::string contents() {
        std::ifstream in(dir_ + "/t.ini");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string dir_;
};

TEST_F(IniFiles, ReadingFollowsTheProfileRules) {
    put("top=ignored\n"
        "[Main]\n"
        "  Key = spaced value  \n"
        "; comment=no\n"
        "quoted=\"  kept  \"\n"
        "single='x'\n"
        "half=\"open\n"
        "dup=first\n"
        "dup=second\n"
        "novalue\n"
        "[ Other ]\r\n"
        "key=other\r\n"
        "[main]\n"
        "late=not seen\n");
    struct Case {
        const char *section, *key;
        bool found;
        const char* want;
    } cases[] = {
        {"Main", "key", true, "spaced value"},  // names without regard to case, blanks dropped
        {"MAIN", "KEY", true, "spaced value"},
        {"Main", "quoted", true, "  kept  "},  // matching quotes come off
        {"Main", "single", true, "x"},
        {"Main", "half", true, "\"open"},
        {"Main", "dup", true, "first"},  // the first of two
        {"Main", "; comment", false, ""},
        {"Main", "novalue", false, ""},
        {"Main", "top", false, ""},       // before any section
        {"Main", "late", false, ""},      // the second [main] is never reached
        {"Other", "key", true, "other"},  // blanks inside the brackets, CR LF lines
        {"Missing", "key", false, ""},
    };
    for (const Case& c : cases) {
        std::string v;
        EXPECT_EQ(ini_read("t.ini", c.section, c.key, &v), c.found) << c.section << "/" << c.key;
        if (c.found) EXPECT_EQ(v, c.want) << c.section << "/" << c.key;
    }
    EXPECT_EQ(ini_sections("t.ini"), (std::vector<std::string>{"Main", "Other", "main"}));
    EXPECT_EQ(ini_keys("t.ini", "other"), (std::vector<std::string>{"key"}));
    std::string v;
    EXPECT_FALSE(ini_read("absent.ini", "Main", "key", &v));
    EXPECT_TRUE(ini_sections("absent.ini").empty());
}

TEST_F(IniFiles, WritingKeepsCommentsAndCreatesWhatIsMissing) {
    EXPECT_TRUE(ini_write("t.ini", "S", "a", "1"));  // creates the file
    EXPECT_EQ(contents(), "[S]\r\na=1\r\n");
    put("; head\n[S]\na=1\n; note\n\n[T]\nb=2\n");
    EXPECT_TRUE(ini_write("t.ini", "s", "A", "9"));  // replaces, keeping the line's place
    EXPECT_TRUE(ini_write("t.ini", "S", "c", "3"));  // appends after the section's last key
    EXPECT_TRUE(ini_write("t.ini", "U", "d", "4"));  // a new section at the end
    EXPECT_EQ(contents(), "; head\r\n[S]\r\nA=9\r\nc=3\r\n; note\r\n\r\n[T]\r\nb=2\r\n[U]\r\nd=4\r\n");
    EXPECT_TRUE(ini_delete_key("t.ini", "S", "a"));
    EXPECT_TRUE(ini_delete_section("t.ini", "t"));
    EXPECT_EQ(contents(), "; head\r\n[S]\r\nc=3\r\n; note\r\n\r\n[U]\r\nd=4\r\n");
    // Deleting what is not there changes nothing and creates no file.
    EXPECT_TRUE(ini_delete_section("none.ini", "S"));
    EXPECT_TRUE(ini_delete_key("none.ini", "S", "k"));
    EXPECT_FALSE(std::ifstream(dir_ + "/none.ini").good());
    // An absolute name is used as given.
    EXPECT_TRUE(ini_write(dir_ + "/abs.ini", "S", "k", "v"));
    std::string v;
    EXPECT_TRUE(ini_read(dir_ + "/abs.ini", "S", "k", &v));
    EXPECT_EQ(v, "v");
}

}  // namespace
}  // namespace zvk
