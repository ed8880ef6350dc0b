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

#include "controls/grid/grid_control.h"
#include "controls/report/engine_link.h"
#include "controls/report/report_control.h"
#include "platform/com/bstr.h"
#include "platform/com/container_objects.h"
#include "platform/com/control.h"

using namespace zvk::com;
namespace rp = zvk::ctl::report;
namespace pe = zvk::prneng;

namespace {

HRESULT call(Dispatch* d, const char16_t* name, uint16_t flags, std::vector<Variant> args, Variant* result = nullptr) {
    DispId id;
    HRESULT h = d->get_ids_of_names(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id);
    if (failed(h)) return h;
    std::vector<Variant> rev(args.rbegin(), args.rend());
    DispId put = DISPID_PROPERTYPUT;
    const bool is_put = flags & DISPATCH_PROPERTYPUT;
    DispParams p{rev.data(), is_put ? &put : nullptr, uint32_t(rev.size()), is_put ? 1u : 0u};
    h = d->invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &p, result, nullptr, nullptr);
    for (Variant& v : rev) variant_clear(&v);
    return h;
}
void put(Dispatch* d, const char16_t* name, Variant v) {
    if (failed(call(d, name, DISPATCH_PROPERTYPUT, {v})))
        std::fprintf(stderr, "cannot set %s\n", utf16_to_utf8(name).c_str());
}

class Form final : public Object<OleContainer, ContainerObjects> {
  public:
    HRESULT objects(std::vector<Ref<Unknown>>* out) override {
        *out = controls;
        return S_OK;
    }
    std::vector<Ref<Unknown>> controls;
};

// The report control's site: run mode, the form as its container.
class Site final : public Object<OleClientSite, Dispatch> {
  public:
    HRESULT save_object() override { return E_NOTIMPL; }
    HRESULT get_moniker(uint32_t, uint32_t, Unknown** out) override {
        *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT get_container(OleContainer** out) override {
        *out = Ref<OleContainer>(static_cast<OleContainer*>(form.get())).detach();
        return S_OK;
    }
    HRESULT show_object() override { return S_OK; }
    HRESULT on_show_window(bool) override { return S_OK; }
    HRESULT request_new_object_layout() override { return E_NOTIMPL; }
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
    HRESULT invoke(DispId id, const Guid&, uint32_t, uint16_t, DispParams*, Variant* result, ExcepInfo*,
                   uint32_t*) override {
        if (id != DISPID_AMBIENT_USERMODE) return DISP_E_MEMBERNOTFOUND;
        *result = variant_bool(true);
        return S_OK;
    }
    Ref<Form> form;
};

}  // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::atoi(argv[1]) : 10000;
    rp::EngineEntries entries;
#define ZVK_BENCH_ENTRY(n) entries.n = &pe::n;
    ZVK_REPORT_ENGINE_ENTRIES(ZVK_BENCH_ENTRY)
#undef ZVK_BENCH_ENTRY
    entries.GetCtrlEnvLink = &pe::GetCtrlEnvLink;
    rp::use_engine(&entries);

    std::string dir = (std::filesystem::temp_directory_path() / "zvkrbXXXXXX").string();
    if (!::mkdtemp(dir.data())) return 1;
    ::setenv("TMPDIR", dir.c_str(), 1);

    Ref<Dispatch> grid;
    if (failed(zvk::ctl::grid::make_factory(zvk::ctl::grid::kGridClsid)
                   ->create_instance(nullptr, IID_IDispatch, grid.put_void())))
        return 1;
    put(grid.get(), u"Cols", variant_i2(3));
    put(grid.get(), u"FixedRows", variant_i2(0));
    put(grid.get(), u"Rows", variant_i2(1));
    put(grid.get(), u"Text", variant_bstr(u"Name"));
    for (int c = 1; c < 3; ++c) {
        put(grid.get(), u"Col", variant_i2(int16_t(c)));
        put(grid.get(), u"Text", variant_bstr(c == 1 ? u"Amount" : u"City"));
    }
    for (int r = 0; r < rows && r < 32766; ++r) {
        std::string line = "Row ";
        line += std::to_string(r);
        line += '\t';
        line += std::to_string(r * 3 / 2);
        line += ".5\tTown ";
        line += std::to_string(r % 97);
        call(grid.get(), u"InsertRow", DISPATCH_METHOD, {variant_bstr(utf8_to_utf16(line))});
    }
    put(grid.get(), u"FixedRows", variant_i2(1));

    Ref<Site> site = make<Site>();
    site->form = make<Form>();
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
