// The report control printing a grid of 10,000 rows (three text columns of
// our grid control) as a data-bound report, to a CSV file and to a PDF
// file: the time of each PrintReport, the grid's columns and rows read by
// the control's grid source, the definition file written and the rows
// pulled through the bound-data link by the engine (linked in).
//   report_bound [ROWS]
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "controls/report/report_control.h"
#include "ctl_report_form.h"

using namespace zvk::com;
namespace rp = zvk::ctl::report;
using comtest::call;

namespace {

void put(Dispatch* d, const char16_t* name, Variant v) {
    if (failed(call(d, name, DISPATCH_PROPERTYPUT, {v})))
        std::fprintf(stderr, "cannot set %s\n", utf16_to_utf8(name).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::atoi(argv[1]) : 10000;
    const rp::EngineEntries entries = ctltest::linked_engine();
    rp::use_engine(&entries);

    std::string dir = (std::filesystem::temp_directory_path() / "zvkrbXXXXXX").string();
    if (!::mkdtemp(dir.data())) return 1;
    ::setenv("TMPDIR", dir.c_str(), 1);

    std::vector<std::string> lines;
    for (int r = 0; r < rows && r < 32766; ++r) {
        std::string line = "Row ";
        line += std::to_string(r);
        line += '\t';
        line += std::to_string(r * 3 / 2);
        line += ".5\tTown ";
        line += std::to_string(r % 97);
        lines.push_back(std::move(line));
    }
    Ref<Dispatch> grid = ctltest::make_grid({u"Name", u"Amount", u"City"}, lines);
    if (!grid) return 1;

    Ref<ctltest::ReportSite> site = make<ctltest::ReportSite>();
    site->form = make<ctltest::Form>();
    site->form->controls.push_back(Ref<Unknown>(static_cast<Unknown*>(grid.get())));
    Ref<Dispatch> report;
    if (failed(rp::make_factory(rp::kReportClsid)->create_instance(nullptr, IID_IDispatch, report.put_void())))
        return 1;
    query<OleObject>(report.get())->set_client_site(site.get());
    put(report.get(), u"ReportSource", variant_i4(1));
    put(report.get(), u"BoundReportHeading", variant_bstr(u"Bench"));
    put(report.get(), u"BoundReportFooter", variant_bool(true));

    auto run = [&](const char* what) {
        ScopedVariant r;
        const auto t0 = std::chrono::steady_clock::now();
        call(report.get(), u"PrintReport", DISPATCH_METHOD, {}, &r);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ScopedVariant pages;
        call(report.get(), u"PageCount", DISPATCH_METHOD, {}, &pages);
        std::printf("%d grid rows to %s: %.3f s (result %d, %d pages)\n", rows, what, s, r.i2, pages.i2);
    };
    put(report.get(), u"Destination", variant_i4(2));
    put(report.get(), u"PrintFileType", variant_i4(4));
    put(report.get(), u"PrintFileName", variant_bstr(utf8_to_utf16(dir + "/out.csv")));
    run("CSV");
    ::setenv("ZVK_PRINT_DIR", dir.c_str(), 1);
    put(report.get(), u"Destination", variant_i4(1));
    put(report.get(), u"ReportTitle", variant_bstr(u"bench"));
    run("PDF");
    query<OleObject>(report.get())->set_client_site(nullptr);
    report.reset();
    rp::use_engine(nullptr);
    std::filesystem::remove_all(dir);
    return 0;
}
