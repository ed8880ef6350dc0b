// The print engine rendering a data-bound report of 10,000 rows (a name,
// an amount, a date and a flag) to a CSV file and to a PDF file: the time
// of each JobStart, rows fetched through the bound-data link included.
//   report_render [ROWS]
#include "controls/report/engine/bound_link.h"
#include "controls/report/engine/print_engine.h"
#include "controls/report/engine/report_file.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

using namespace zvk::prneng;

namespace {

// Makes its rows up from the row number as they are asked for, so almost nothing but the engine
// and the link is timed. It moves forward only and cannot be rewound, so each job needs a new one.
class Rows : public BoundRowSource {
public:
    explicit Rows(int n) : n_(n) {}
    // Deletes the object itself, so an instance that will be released must come from new.
    void release() override { delete this; }
    int column_count() override { return 4; }
    std::string column_name(int i) override { return kNames[i]; }
    void column_type(int i, uint16_t* size, uint16_t* type) override {
        // The sizes agree with describe() and with the bytes value() hands out: 8 for each double,
        // 1 for the flag, and at most 19 characters of text, which fit in 24.
        static const uint16_t sizes[] = {24, 8, 8, 1}, types[] = {kSourceText, kSourceDouble, kSourceDate, kSourceBoolean};
        *size = sizes[i];
        *type = types[i];
    }
    int column_index(std::string_view name) override {
        for (int i = 0; i < 4; ++i)
            if (name == kNames[i]) return i;
        return -1;
    }
    bool describe(std::vector<BoundColumn>* out) override {
        static const uint16_t vt[] = {kValueText, kValueNumber, kValueDate, kValueBoolean}, w[] = {20, 12, 10, 6},
                              ds[] = {24, 8, 8, 1};
        for (int i = 0; i < 4; ++i) {
            BoundColumn c;
            c.name = kNames[i];
            c.value_type = vt[i];
            c.display_width = w[i];
            c.data_size = ds[i];
            out->push_back(c);
        }
        return true;
    }
    // The position starts at -1, so the first fetch lands on row 0. With 3 rows it succeeds for 0,
    // 1 and 2 and then fails; with none it fails at once.
    bool fetch() override { return ++at_ < n_; }
    void value(int i, BoundValue* v) override {
        v->present = true;
        switch (i) {
        case 0:
            v->bytes = "Customer ";
            v->bytes += std::to_string(at_);
            break;
        case 1: {
            // Numbers go over as the raw 8 bytes of a double in the machine's own order; row 4
            // gives 5.0.
            double d = at_ * 1.25;
            v->bytes.assign(reinterpret_cast<const char*>(&d), 8);
            break;
        }
        case 2: {
            // The remainder is taken first, so the values run from 45000 to 45364 and row 365
            // starts again at 45000.
            double d = 45000 + at_ % 365;
            v->bytes.assign(reinterpret_cast<const char*>(&d), 8);
            break;
        }
        default: v->bytes.assign(1, char(at_ & 1)); break;
        }
    }

private:
    static constexpr const char* kNames[] = {"Name", "Amount", "When", "Paid"};
    int n_, at_ = -1;
};

double run(const std::string& report, const char* format, const std::string& out, int rows, int* pages) {
    // Only the address matters: it is the key the row source is registered under, the same for
    // both runs.
    static int owner;
    GetCtrlEnvLink()->register_cursor(&owner, new Rows(rows));
    pe_job j = JobOpen(report.c_str());
    // The export options point to this structure and it points into out, so both must stay alive
    // while the job uses them; they last beyond JobClose.
    DiskOptions disk{kDiskOptionsSize, out.c_str()};
    ExportOptions e{};
    e.size = kExportOptionsSize;
    std::strcpy(e.format_library, format);
    std::strcpy(e.destination_library, kDestDisk);
    e.destination_options = &disk;
    if (!j || !ExportTo(j, &e)) {
        std::fprintf(stderr, "cannot set up the job: %d\n", JobErrorCode(j));
        std::exit(1);
    }
    // Opening the job and setting up the export are left out of the time.
    auto t0 = std::chrono::steady_clock::now();
    if (!JobStart(j, 1)) {
        std::fprintf(stderr, "JobStart failed: %d\n", JobErrorCode(j));
        std::exit(1);
    }
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    *pages = GetPageCount(j);
    JobClose(j);
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    int rows = argc > 1 ? std::atoi(argv[1]) : 10000;
    std::string dir = (std::filesystem::temp_directory_path() / "zvkbenchXXXXXX").string();
    // mkdtemp replaces the X's in place, so dir holds the real name from here on.
    if (!::mkdtemp(dir.data())) return 1;
    std::vector<BoundColumn> cols;
    // The columns do not depend on the row count, so an empty temporary is enough to describe
    // them.
    Rows(0).describe(&cols);
    DefinitionOptions o;
    o.heading = "Customers";
    o.footer = true;
    std::string report = dir + "/r.rpt", why;
    if (!write_report_definition(report, cols, nullptr, o, &why)) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    EngineOpen();
    int pages = 0;
    double csv = run(report, kFormatSeparated, dir + "/out.csv", rows, &pages);
    std::printf("%d rows to CSV: %.3f s\n", rows, csv);
    double pdf = run(report, kFormatPdf, dir + "/out.pdf", rows, &pages);
    std::printf("%d rows to PDF: %.3f s (%d pages)\n", rows, pdf, pages);
    EngineClose();
    std::filesystem::remove_all(dir);
    return 0;
}
