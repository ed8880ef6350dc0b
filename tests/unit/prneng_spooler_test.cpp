// Reports printed to a printer of the host's spooler (run by
// run_print_spooler, which starts a spooler of the tests' own that offers
// the printer named in ZVK_FAKE_SPOOLER and keeps what it is sent; skipped
// elsewhere).  The printer is listed and found; the engine prints to it
// with the copies and the printer dialog's orientation; the report
// control's printer dialog offers it and the control's print reaches it.
// The script checks the documents the spooler received.
#include "prneng_fixture.h"

#include "com_test_util.h"
#include "controls/report/engine/print_engine.h"
#include "controls/report/engine_link.h"
#include "controls/report/report_control.h"
#include "ctl_fake_site.h"
#include "platform/print.h"
#include "platform/ui/headless/headless_backend.h"
#include "platform/ui/headless/scripted_dialogs.h"
#include "platform/ui/window_layer.h"

#include <cstdlib>

using namespace prneng_test;
namespace ui = zvk::ui;
namespace rp = zvk::ctl::report;
using namespace zvk::com;

namespace {

class PrnengSpooler : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* p = std::getenv("ZVK_FAKE_SPOOLER");
        if (!p || !std::getenv("CUPS_SERVER")) GTEST_SKIP() << "runs beside a spooler of the tests' own (run_print_spooler)";
        printer = p;
        ASSERT_TRUE(EngineOpen());
    }
    void TearDown() override {
        GetCtrlEnvLink()->withdraw(this);
        EngineClose();
    }
    void offer(const std::string& prefix, int n) {
        std::vector<std::vector<BoundValue>> rows;
        for (int i = 0; i < n; ++i) rows.push_back({text(cat(prefix, i)), num(i), none(), flag(true)});
        GetCtrlEnvLink()->withdraw(this);
        ASSERT_TRUE(GetCtrlEnvLink()->register_cursor(this, new FakeSource(sample_columns(), std::move(rows))));
    }
    std::string printer;
    ScratchDir dir;
};

}  // namespace

TEST_F(PrnengSpooler, ReportsReachTheSpoolersPrinter) {
    // Listed beside the file printer, and found without regard to case.
    const std::vector<std::string> all = zvk::print_printers();
    EXPECT_NE(std::find(all.begin(), all.end(), printer), all.end());
    EXPECT_NE(std::find(all.begin(), all.end(), zvk::kPrintFilePrinter), all.end());
    std::string canonical;
    std::string lowered = printer;
    for (char& c : lowered) c = char(std::tolower(static_cast<unsigned char>(c)));
    ASSERT_TRUE(zvk::print_lookup(lowered, &canonical));
    EXPECT_EQ(canonical, printer);

    // The engine: two copies, landscape by the device mode.
    std::string why;
    ASSERT_TRUE(write_report_definition(dir.file("s.rpt"), described(sample_columns()), nullptr, {}, &why)) << why;
    offer("Spooled ", 80);
    pe_job j = JobOpen(dir.file("s.rpt").c_str());
    ASSERT_NE(j, 0);
    ASSERT_TRUE(SetReportTitle(j, "Engine job"));
    ASSERT_TRUE(OutputToPrinter(j, 2));
    DeviceMode dm{};
    dm.size = kDeviceModeSize;
    dm.fields = kDmOrientation;
    dm.orientation = 2;
    ASSERT_TRUE(SelectPrinter(j, "zvkprint", lowered.c_str(), "CUPS:", &dm));
    ASSERT_TRUE(JobStart(j, 1)) << JobErrorCode(j);
    ASSERT_TRUE(JobClose(j));

    // The control: its printer dialog offers the printer; OK prints there.
    rp::EngineEntries entries;
#define ZVK_TEST_ENTRY(n) entries.n = &zvk::prneng::n;
    ZVK_REPORT_ENGINE_ENTRIES(ZVK_TEST_ENTRY)
#undef ZVK_TEST_ENTRY
    rp::use_engine(&entries);
    ui::HeadlessBackend backend;
    ui::Ui facade(backend);
    ui::FacadeWindowLayer layer(facade, false);
    Ref<ctltest::FakeSite> site = make<ctltest::FakeSite>(&layer, ui::kNoWindow);
    ui::ScriptedDialogs dialogs("printer=" + printer + ",copies=1");
    ui::Dialogs* before = ui::set_dialogs(&dialogs);
    {
        Ref<Dispatch> d;
        ASSERT_EQ(rp::make_factory(rp::kReportClsid)->create_instance(nullptr, IID_IDispatch, d.put_void()), S_OK);
        Ref<OleObject> ole;
        ASSERT_EQ(d->query_interface(IID_IOleObject, ole.put_void()), S_OK);
        ASSERT_EQ(ole->set_client_site(site.get()), S_OK);
        auto put = [&](const char16_t* name, Variant v) {
            EXPECT_EQ(comtest::call(d.get(), name, DISPATCH_PROPERTYPUT, {v}), S_OK);
        };
        put(u"ReportFileName", variant_bstr(utf8_to_utf16(dir.file("s.rpt"))));
        put(u"ReportTitle", variant_bstr(u"Control job"));
        put(u"Destination", variant_i2(1));
        EXPECT_EQ(comtest::call(d.get(), u"PrinterSelect", DISPATCH_METHOD, {}), S_OK);
        ASSERT_EQ(dialogs.print_dialogs.size(), 1u);
        const auto& listed = dialogs.print_dialogs[0].printers;
        EXPECT_NE(std::find(listed.begin(), listed.end(), printer), listed.end());
        offer("Control ", 10);
        ScopedVariant r;
        EXPECT_EQ(comtest::call(d.get(), u"PrintReport", DISPATCH_METHOD, {}, &r), S_OK);
        EXPECT_EQ(r.i2, 0);
        ScopedVariant name;
        EXPECT_EQ(comtest::call(d.get(), u"PrinterName", DISPATCH_PROPERTYGET, {}, &name), S_OK);
        EXPECT_EQ(utf16_to_utf8(bstr_view(name.bstr)), printer);
    }
    ui::set_dialogs(before);
    rp::use_engine(nullptr);
}
