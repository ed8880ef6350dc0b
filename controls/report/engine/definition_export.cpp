// The report definition export: a job's own report definition file, read
// again when the job runs and checked before it is written out, so the
// file exported is one JobOpen takes.
#include "controls/report/engine/export_files.h"
#include "controls/report/engine/out_file.h"

namespace zvk::prneng {

bool report_definition_file_bytes(const std::string& path, std::string* out, std::string* why) {
    const std::string unreadable = "The report file \"" + path + "\" cannot be read again.";
    file_status st;
    auto f = engine_file_system().open(path.c_str(), HOST_GENERIC_READ, HOST_SHARE_READ, HOST_OPEN_EXISTING,
                                       HOST_ATTR_NORMAL, &st);
    if (!f) {
        *why = unreadable;
        return false;
    }
    uint64_t size = 0;
    bool ok = f->size(&size).ok() && size <= (64u << 20);
    if (ok) {
        out->resize(size_t(size));
        uint32_t done = 0;
        ok = size == 0 || (f->read_at(0, out->data(), uint32_t(size), &done).ok() && done == size);
    }
    (void)f->close();
    if (!ok) {
        *why = unreadable;
        return false;
    }
    ReportDefinition check;
    std::string damage;
    if (!read_report_definition(*out, &check, &damage)) {
        *why = "The report file \"" + path + "\" changed since the job opened it: " + damage;
        return false;
    }
    return true;
}

}  // namespace zvk::prneng
