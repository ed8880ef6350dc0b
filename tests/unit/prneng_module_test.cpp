// The engine's library as the control binds it: every entry by the name of
// its ordinal through the platform loader, the bound-data link and the
// window layer's entry by name.
#include "prneng_fixture.h"

#include "controls/report/engine/print_engine.h"
#include "platform/host_dl.h"
#include "platform/ui/headless/headless_backend.h"
#include "platform/ui/window_layer.h"

using namespace prneng_test;

namespace {

// Appends the ordinal in decimal to the export prefix, so 1004 looks up the prefix followed by
// "1004", and casts the address to F. Nothing checks F against the real function, so each call
// must spell out its exact signature.
template <typename F>
F entry(void* lib, int ordinal) {
    std::string name = kExportPrefix;
    name += std::to_string(ordinal);
    return reinterpret_cast<F>(zvk::host_dl_symbol(lib, name.c_str()));
}

}  // namespace

// One engine session serves two jobs on the same report file: the first exports to disk, the
// second opens a window. The row source is swapped between them.
TEST(PrnengModule, EveryOrdinalIsExported) {
    bool missing = false;
    void* lib = zvk::host_dl_load(PRNENG_MODULE, &missing);
    ASSERT_NE(lib, nullptr) << PRNENG_MODULE;
    const int ordinals[] = {6,   7,   9,   10,  11,  1004, 1005, 35,  36,  48,  17,  72,   1133, 40,   67,
                            41,  69,  68,  71,  70,  97,   96,   98,  94,  47,  46,  112,  42,   65,   51,
                            1006, 1007, 1163, 107, 76, 75, 30,   31,   32,  33,  34,  21,  24,   23,   25,
                            28,  27,  49,  44,  64,  45,  124,  125,  126, 123, 127, 117, 118,  119,  1008,
                            1009, 1010, 53, 56,  57,  58,  59,   60,   62,  63,  129, 130, 1000, 1001, 1002};
    // EXPECT rather than ASSERT, so one run names every ordinal that is absent.
    for (int o : ordinals) EXPECT_NE(entry<void*>(lib, o), nullptr) << o;
    EXPECT_NE(zvk::host_dl_symbol(lib, "GetCtrlEnvLink"), nullptr);
    // This is the mangled name of zvk::prneng::JobOpen(const char*), which must not be reachable
    // beside its ordinal.
    EXPECT_EQ(zvk::host_dl_symbol(lib, "_ZN3zvk6prneng7JobOpenEPKc"), nullptr);  // nothing else

    // A print through the library's own entries.
    ScratchDir dir;
    std::string why;
    ASSERT_TRUE(write_report_definition(dir.file("r.rpt"), described(sample_columns()), nullptr, {}, &why));
    auto link = reinterpret_cast<CtrlEnvLink* (*)()>(zvk::host_dl_symbol(lib, "GetCtrlEnvLink"))();
    ASSERT_NE(link, nullptr);
    int me = 0;
    // The address of me is only the key that withdraw takes later; its value is not used.
    ASSERT_TRUE(link->register_cursor(&me, new FakeSource(sample_columns(), {{text("x"), num(2), none(), flag(true)}})));
    ASSERT_TRUE(entry<pe_bool (*)()>(lib, kOrdinalEngineOpen)());
    pe_job j = entry<pe_job (*)(const char*)>(lib, kOrdinalJobOpen)(dir.file("r.rpt").c_str());
    ASSERT_NE(j, 0);
    DiskOptions disk{kDiskOptionsSize, nullptr};
    std::string out = dir.file("out.csv");
    // The options are linked by raw pointers, e to disk and disk to the characters of out, so out
    // must stay unchanged while the engine may read them.
    disk.file_name = out.c_str();
    ExportOptions e{};
    e.size = kExportOptionsSize;
    std::strcpy(e.format_library, kFormatSeparated);
    std::strcpy(e.destination_library, kDestDisk);
    e.destination_options = &disk;
    ASSERT_TRUE(entry<pe_bool (*)(pe_job, const ExportOptions*)>(lib, kOrdinalExportTo)(j, &e));
    ASSERT_TRUE(entry<pe_bool (*)(pe_job, pe_bool)>(lib, kOrdinalJobStart)(j, 1));
    // The empty When value leaves nothing between its two commas, and the flag is written as a
    // word.
    EXPECT_EQ(read_file(out), "Name,Amount,When,Paid\nx,2,,True\n");
    EXPECT_EQ(entry<int16_t (*)(pe_job)>(lib, kOrdinalGetPageCount)(j), 1);
    // A job sent to disk has pages but no window to turn them in, hence kErrNoWindow.
    EXPECT_FALSE(entry<pe_bool (*)(pe_job)>(lib, kOrdinalShowNextPage)(j));
    EXPECT_EQ(entry<int16_t (*)(pe_job)>(lib, kOrdinalJobErrorCode)(j), kErrNoWindow);
    EXPECT_TRUE(entry<pe_bool (*)(pe_job)>(lib, kOrdinalJobClose)(j));

    // The preview window: the library makes it on the layer this program
    // lends, in this program's facade (the library keeps no windows of its own).
    auto set_layer = reinterpret_cast<pe_bool (*)(pe_job, zvk::ui::WindowLayer*)>(
        zvk::host_dl_symbol(lib, "SetWindowLayer"));
    ASSERT_NE(set_layer, nullptr);
    // Each of these three refers to the one before, and the job draws through the layer, so the
    // job must be closed before they go out of scope.
    zvk::ui::HeadlessBackend backend;
    zvk::ui::Ui facade(backend);
    zvk::ui::FacadeWindowLayer layer(facade, false);
    link->withdraw(&me);
    ASSERT_TRUE(link->register_cursor(&me, new FakeSource(sample_columns(), {{text("y"), num(3), none(), flag(true)}})));
    j = entry<pe_job (*)(const char*)>(lib, kOrdinalJobOpen)(dir.file("r.rpt").c_str());
    ASSERT_NE(j, 0);
    ASSERT_TRUE((entry<pe_bool (*)(pe_job, const char*, int32_t, int32_t, int32_t, int32_t, uint32_t, uintptr_t)>(
        lib, kOrdinalOutputToWindow)(j, "Loaded", 5, 5, 400, 300, zvk::ui::WS_VISIBLE, 0)));
    // Must come before the start: a window job without a layer fails with kErrNoWindow.
    ASSERT_TRUE(set_layer(j, &layer));
    ASSERT_TRUE(entry<pe_bool (*)(pe_job, pe_bool)>(lib, kOrdinalJobStart)(j, 1))
        << entry<int16_t (*)(pe_job)>(lib, kOrdinalJobErrorCode)(j);
    zvk::ui::Hwnd shown = zvk::ui::kNoWindow;
    // No entry used here hands back the window's handle, so handles from 1 up are searched for the
    // title, which must be unique in this facade. The loop stops at the first match.
    for (zvk::ui::Hwnd h = 1; h < 4096 && !shown; ++h)
        if (facade.is_window(h) && facade.get_window_text(h) == "Loaded") shown = h;
    ASSERT_NE(shown, zvk::ui::kNoWindow);
    EXPECT_TRUE(facade.is_window_visible(shown));
    // Succeeds with a window even on a one-page report, since a step past the end stays on the
    // last page.
    EXPECT_TRUE(entry<pe_bool (*)(pe_job)>(lib, kOrdinalShowNextPage)(j));
    EXPECT_TRUE(entry<pe_bool (*)(pe_job)>(lib, kOrdinalJobClose)(j));
    EXPECT_FALSE(facade.is_window(shown));
    link->withdraw(&me);
    entry<void (*)()>(lib, kOrdinalEngineClose)();
    // The library keeps its state; the test leaves it loaded.
}

TEST(PrnengModule, FileTypesMapToTheEnginesFormats) {
    struct {
        int file_type;
        const char* library;
        uint32_t type;
    } cases[] = {{0, kFormatRecord, 0}, {1, kFormatSeparated, 1}, {2, kFormatText, 0}, {4, kFormatSeparated, 0},
                 {5, kFormatSeparated, 2}, {6, kFormatText, 1}, {20, kFormatHtml, 0}, {22, kFormatHtml, 2},
                 {24, kFormatText, 2}, {25, kFormatSpreadsheet, 4}, {11, kFormatWorksheet, 1},
                 {14, "", 0}, {16, "", 0}, {18, "", 0}, {26, "", 0}};
    for (auto& c : cases) {
        // The null and the 99 are values no case expects, so a pass proves both outputs are
        // written even on refusal: type 14 returns false, yet must set "" and 0.
        const char* lib = nullptr;
        uint32_t type = 99;
        EXPECT_EQ(export_format_for_file_type(c.file_type, &lib, &type), *c.library != 0) << c.file_type;
        EXPECT_STREQ(lib, c.library) << c.file_type;
        EXPECT_EQ(type, c.type) << c.file_type;
    }
}
