// The engine's entries: jobs opened on report files, every setting pushed
// to a job checked and stored (with a record of the call), the queries
// answered from the report and the settings, and JobStart handing the job
// to the renderer.
#include "controls/report/engine/engine_state.h"
#include "controls/report/engine/job.h"
#include "controls/report/engine/preview.h"

#include "platform/print.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <sstream>

namespace zvk::prneng {

namespace {

// At most 256 jobs are open at once. JobOpen relies on this being far below the 32767 possible
// handles: its search for an unused number must find one.
constexpr size_t kMaxJobs = 256;

// The state the entries share, guarded by mutex. The mutex is recursive, so a thread already
// inside an entry can call another one. code, text and calls serve what belongs to no open job:
// the engine's own entries and calls with an unknown handle. The jobs hold their own copies of the
// same three things.
struct engine_state {
    std::recursive_mutex mutex;
    bool open = false;
    // The map owns the jobs. Erasing an entry destroys its Job, so a Job pointer is good only
    // while the mutex is held and the entry is still there.
    std::map<pe_job, std::unique_ptr<Job>> jobs;
    // The number given out last, not the highest one in use. EngineClose leaves it alone, so
    // numbering goes on after the engine is opened again and an old handle is not soon mistaken
    // for a new job.
    pe_job last_handle = 0;
    int16_t code = 0;
    std::string text;
    std::vector<std::string> calls;
};
engine_state& E() {
    // Allocated once and not deleted, so the state still exists for calls made while static
    // objects are being destroyed at exit. The language makes the first initialisation safe
    // between threads.
    static engine_state* e = new engine_state;
    return *e;
}

// The text fail() falls back on when its caller gives none. A code without a case here gets the
// general text, so a new code needs its own line to be told apart.
const char* default_text(int16_t code) {
    switch (code) {
    case kErrNoMemory: return "Not enough memory.";
    case kErrBadJob: return "Invalid print job handle.";
    case kErrNotOpen: return "The print engine is not open.";
    case kErrBadRecord: return "Invalid record size.";
    case kErrOpenReport: return "Cannot open the report file.";
    case kErrFormulaName: return "No formula of that name.";
    case kErrFormula: return "Error in formula.";
    case kErrSortField: return "Unknown sort field.";
    case kErrIndex: return "Index out of range.";
    case kErrSection: return "Unknown section code.";
    case kErrReportFile: return "The report file is damaged.";
    case kErrDestination: return "Destination not available.";
    case kErrJobStarted: return "Job already started";
    case kErrExportFormat: return "Export format not available.";
    case kErrWrite: return "Cannot write the output file.";
    case kErrPrinter: return "Cannot print.";
    case kErrData: return "Cannot get the report's data.";
    case kErrBadValue: return "Invalid value.";
    case kErrTooLong: return "Text too long.";
    case kErrLogOn: return "Unable to log on to the server.";
    case kErrNoWindow: return "The job has no preview window.";
    default: return "Print engine error.";
    }
}

// Sets the error of job (the engine's when null); returns 0.
int fail(Job* j, int16_t code, std::string text = {}) {
    // An empty text means "use the default", so an error cannot be stored without a text this way.
    // The int 0 it returns turns into false, a zero handle or a zero count, which lets every kind
    // of entry write "return fail(...)".
    if (text.empty()) text = default_text(code);
    if (j) {
        j->error_code = code;
        j->error_text = std::move(text);
    } else {
        E().code = code;
        E().text = std::move(text);
    }
    return 0;
}

// A null text is recorded as "(null)" and not passed to std::string, which must not be built from
// a null pointer. Several error messages lean on this when they quote a name the caller left out.
std::string arg(const char* s) { return s ? std::string(s) : std::string("(null)"); }
std::string arg(const std::string& s) { return s; }
// Takes the numbers. String literals and const char* values go to the plain overloads above, which
// win over the template when both fit equally well.
template <typename T>
std::string arg(T v) {
    return std::to_string(v);
}
template <typename... A>
std::string line(const char* name, A... a) {  // by value: record fields are packed
    // Each value goes after a blank: line("JobClose", 3) gives "JobClose 3". With an empty name
    // the result starts with the blank, which section_options_text cuts off and SelectPrinter
    // makes use of.
    std::string s = name;
    ((s += ' ', s += arg(a)), ...);
    return s;
}

// With a null job the entry goes into the engine's list. Entries that correct their record later
// through calls.back() count on theirs being the newest in the job's list.
void log(Job* j, std::string entry) {
    (j ? j->calls : E().calls).push_back(std::move(entry));
}

// The job of a handle; null (with the engine's error) when the engine is
// not open or no such job is.
Job* job_of(pe_job h, const std::string& entry) {
    // The caller must already hold the mutex, as the pointer returned is into the shared map. The
    // call is recorded in either case: in the job's list when the handle is good, else in the
    // engine's, where the error goes too.
    engine_state& e = E();
    if (!e.open) {
        log(nullptr, entry);
        fail(nullptr, kErrNotOpen);
        return nullptr;
    }
    auto it = e.jobs.find(h);
    if (it == e.jobs.end()) {
        log(nullptr, entry);
        fail(nullptr, kErrBadJob);
        return nullptr;
    }
    log(it->second.get(), entry);
    return it->second.get();
}

// Opens an entry: takes the lock for the rest of the function, records the call and declares j. A
// bad handle leaves the function with 0, so it suits only functions for which 0 can be returned.
// It declares names in the enclosing scope and can stand once in a function; the closing semicolon
// comes from the place of use.
#define JOB(h, ...)                                          \
    std::lock_guard<std::recursive_mutex> guard_(E().mutex); \
    Job* j = job_of(h, line(__VA_ARGS__));                   \
    if (!j) return 0

// A record given to an entry: present and of its size.
template <typename R>
bool record_ok(Job* j, const R* r, uint16_t size) {
    // The size is taken from the record's first two bytes before any other field is touched,
    // because a record of another size may end before the fields the caller of this function reads
    // next. A null job sends the error to the engine, as ServerLogOn needs.
    if (!r) return fail(j, kErrBadRecord, "No record was given.");
    uint16_t given;
    // Copied bytewise, so the record need not be aligned for a 16-bit read.
    std::memcpy(&given, r, 2);
    if (given != size) {
        std::string t = "Invalid record size: ";
        t += std::to_string(given);
        t += " where ";
        t += std::to_string(size);
        t += " is expected.";
        return fail(j, kErrBadRecord, t);
    }
    return true;
}

// A text field of a record: NUL-terminated within its field.
template <size_t N>
bool field_text(Job* j, const char (&f)[N], std::string* out) {
    // The search stops at the field's end, so a field filled to its last byte is refused and not
    // read past. A field of 32 bytes thus holds at most 31 characters. out is changed only on
    // success.
    const void* nul = std::memchr(f, 0, N);
    if (!nul) return fail(j, kErrTooLong, "A text of the record has no end within its field.");
    out->assign(f, static_cast<const char*>(nul) - f);
    return true;
}
// The counterpart of field_text: a longer text is cut to N - 1 bytes and the rest of the field is
// zeroed, so the result has its NUL and no old bytes stay behind it.
template <size_t N>
void put_text(char (&f)[N], const std::string& s) {
    size_t n = std::min(s.size(), N - 1);
    std::memcpy(f, s.data(), n);
    std::memset(f + n, 0, N - n);
}

// A text handed out: a block of the text and its NUL.
pe_bool give_text(Job* j, const std::string& s, void** handle, int16_t* length) {
    // On each failure the caller's handle and length stay untouched. On success the block, taken
    // with malloc, belongs to the caller.
    if (!handle || !length) return fail(j, kErrBadValue, "No place for the text was given.");
    // The length handed out counts the NUL and must fit an int16_t: 32766 characters and the NUL
    // make 32767, the largest value it holds.
    if (s.size() > 32766) return fail(j, kErrTooLong);
    char* b = static_cast<char*>(std::malloc(s.size() + 1));
    if (!b) return fail(j, kErrNoMemory);
    std::memcpy(b, s.data(), s.size());
    b[s.size()] = '\0';
    *handle = b;
    *length = int16_t(s.size() + 1);
    return 1;
}

std::string lower(std::string s) {
    // The cast matters: tolower is undefined for a negative value other than EOF, and bytes above
    // 127 are negative where char is signed.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A field of the report by any of the names a formula or a sort field may
// use ("{Table.Name}", "Table.Name", "Name"); its own name, or empty.
std::string resolve_field(const Job& j, const char* given) {
    // With the table "Orders" and a field "Total", the texts "{orders.total}", " Orders.Total "
    // and "TOTAL" all give "Total", the report's own spelling. An empty result stands for no
    // match, which the callers turn into their own error.
    if (!given) return {};
    std::string_view n = given;
    while (!n.empty() && n.front() == ' ') n.remove_prefix(1);
    while (!n.empty() && n.back() == ' ') n.remove_suffix(1);
    // Blanks are cut before the braces are looked at, and not again after, so a blank just inside
    // the braces stays part of the name.
    if (n.size() >= 2 && n.front() == '{' && n.back() == '}') n = n.substr(1, n.size() - 2);
    // The split is at the last dot, so a table name may contain dots itself. A table that is named
    // must be the report's; without a dot the field name alone decides.
    size_t dot = n.rfind('.');
    if (dot != std::string_view::npos) {
        std::string_view table = n.substr(0, dot);
        if (table.size() != j.report.table.size() ||
            strncasecmp(table.data(), j.report.table.data(), table.size()) != 0)
            return {};
        n.remove_prefix(dot + 1);
    }
    // The sizes are compared first because strncasecmp looks at n.size() characters only: without
    // that test "Tot" would match a field "Total". The view also need not end in a NUL, as the
    // closing brace may follow it.
    for (const ReportFieldDef& f : j.report.fields)
        if (f.name.size() == n.size() && strncasecmp(f.name.data(), n.data(), n.size()) == 0)
            return f.name;
    return {};
}

// Takes 0 and the codes 1000 to 8999 except 6000 to 6999: 3008 / 1000 is 3 and passes, 999 / 1000
// is 0 and does not. Only the number is checked, not whether the report has such a section.
bool valid_section(int16_t code) {
    if (code == 0) return true;
    int kind = code / 1000;
    return code > 0 && kind >= 1 && kind <= 8 && kind != 6;
}

// A report has one table or none, so 0 is the only number that can pass. The entries call this
// before they index logons, sessions or locations, which JobOpen sized by table_count.
bool table_ok(Job* j, int16_t table) {
    if (j->report.table.empty() || table != 0)
        return fail(j, kErrIndex, "The report has no table of that number.");
    return true;
}

int16_t table_count(const Job& j) { return j.report.table.empty() ? 0 : 1; }

// Serves both the record sort and the group sort. With two fields in the list, n of 0 or 1
// replaces one, 2 appends, and 3 fails, so the list has no gaps. All checks come before the
// change, and a failed call leaves the list as it was.
bool sort_field_set(Job* j, std::vector<SortField>& list, int16_t n, const char* name,
                    int16_t direction) {
    if (n < 0 || size_t(n) > list.size()) return fail(j, kErrIndex);
    if (direction != 0 && direction != 1)
        return fail(j, kErrBadValue, "A sort direction is 0 or 1.");
    // The list keeps the report's own spelling of the name and not the caller's.
    std::string f = resolve_field(*j, name);
    if (f.empty()) return fail(j, kErrSortField, "Unknown sort field \"" + arg(name) + "\".");
    if (size_t(n) == list.size()) list.push_back({f, direction});
    else list[size_t(n)] = {f, direction};
    return true;
}

std::string section_options_text(const SectionOptions& o) {
    // The empty name makes the text start with a blank, which substr(1) takes off; the caller's
    // line() puts its own blank before the text.
    return line("", o.visible, o.new_page_before, o.new_page_after, o.keep_together,
                o.suppress_blank, o.reset_page_after, o.print_at_bottom, o.background_colour,
                o.underlay, o.free_form, o.new_page_each)
        .substr(1);
}

}  // namespace

// Gives other code the same lock the entries take. As it is recursive, a thread holding it can
// still call the entries.
std::recursive_mutex& engine_mutex() { return E().mutex; }

// ---- engine and jobs ------------------------------------------------------------

pe_bool EngineOpen() {
    // Opening is not counted: a second EngineOpen changes nothing, and a single EngineClose closes
    // the engine however often it was opened.
    std::lock_guard<std::recursive_mutex> g(E().mutex);
    log(nullptr, "EngineOpen");
    E().open = true;
    return 1;
}

void EngineClose() {
    // Destroys each open job, so all handles and the pointers from job_preview end here. The
    // engine's last error, its record of calls and last_handle are kept.
    std::lock_guard<std::recursive_mutex> g(E().mutex);
    log(nullptr, "EngineClose");
    E().jobs.clear();
    E().open = false;
}

pe_job JobOpen(const char* path) {
    std::lock_guard<std::recursive_mutex> g(E().mutex);
    engine_state& e = E();
    log(nullptr, line("JobOpen", path));
    // No job exists yet, so the failures here go to the engine's error. The caller gets 0, which
    // is no job's handle, and JobErrorCode(0) then answers with that error.
    if (!e.open) return pe_job(fail(nullptr, kErrNotOpen));
    if (!path || !*path) return pe_job(fail(nullptr, kErrOpenReport, "No report file name was given."));
    if (e.jobs.size() >= kMaxJobs) return pe_job(fail(nullptr, kErrNoMemory, "Too many print jobs are open."));
    // The job is built outside the map and moved in last. A definition that fails to load
    // therefore uses up no handle and leaves nothing to clean up.
    auto j = std::make_unique<Job>();
    std::string why;
    if (!load_report_definition(path, &j->report, &why)) {
        // The kind of failure is read from the start of the loader's message: "Cannot open" and
        // "Cannot read" give kErrOpenReport, anything else kErrReportFile. Rewording those
        // messages would change the code callers see.
        bool missing = why.rfind("Cannot open", 0) == 0 || why.rfind("Cannot read", 0) == 0;
        return pe_job(fail(nullptr, missing ? kErrOpenReport : kErrReportFile, why));
    }
    // Handles run from 1 to 32767 and then start at 1 again, passing over those still in use. With
    // last_handle at 32767 and job 1 open, the next handle is 2. Counting on from the last one
    // keeps a handle just closed from being reused at once.
    pe_job h = e.last_handle;
    do {
        h = pe_job(h >= 32767 ? 1 : h + 1);
    } while (e.jobs.count(h));
    e.last_handle = h;
    j->handle = h;
    j->path = path;
    // One entry a table, so these three lists have one element or are empty, which is what
    // table_ok guards.
    size_t tables = size_t(table_count(*j));
    // Each record starts with its proper size filled in, since the Get entries copy the whole
    // record over the caller's, size field included.
    j->logons.assign(tables, LogOnInfo{kLogOnInfoSize, {}, {}, {}, {}});
    j->sessions.assign(tables, SessionInfo{kSessionInfoSize, {}, {}, 0});
    j->locations.assign(tables, TableLocation{kTableLocationSize, {}});
    // Until SetNthTableLocation is called, the location is the table's name from the report, cut
    // to fit the field.
    for (auto& l : j->locations) put_text(l.location, j->report.table);
    // The call went into the engine's list already; this copy lets job_calls show a job's history
    // from its opening.
    j->calls.push_back(line("JobOpen", path));
    e.jobs[h] = std::move(j);
    return h;
}

pe_bool JobClose(pe_job h) {
    JOB(h, "JobClose", h);
    // Jobs whose parent is this one go first, then the job itself. erase returns the next element,
    // so the loop steps on only when nothing was erased. The job's record of calls goes with it,
    // and j must not be used after the last erase.
    for (auto it = E().jobs.begin(); it != E().jobs.end();) {
        if (it->second->parent == h) it = E().jobs.erase(it);
        else ++it;
    }
    E().jobs.erase(h);
    return 1;
}

pe_bool JobStart(pe_job h, pe_bool wait) {
    JOB(h, "JobStart", h, wait);
    if (j->parent) return fail(j, kErrBadJob, "A subreport's job is started with its main report.");
    // A job that has completed or failed can be started again; only one in progress is refused.
    if (j->status == kStatusInProgress) return fail(j, kErrJobStarted);
    // Set before rendering, so a call that comes back in on the same thread, which the recursive
    // lock lets through, sees the job as started. The outcome replaces it before the entry
    // returns, whatever wait says.
    j->status = kStatusInProgress;
    bool ok = render_job(*j);
    j->status = ok ? kStatusCompleted : kStatusFailed;
    return ok ? 1 : 0;
}

pe_job SubreportJobOpen(pe_job parent, const char* name) {
    JOB(parent, "SubreportJobOpen", parent, name);
    // Fails for each name, with the error on the parent job, whose handle the caller already has
    // for asking about it.
    return pe_job(fail(j, kErrIndex, "The report has no subreport \"" + arg(name) + "\"."));
}

pe_bool SubreportJobClose(pe_job h) {
    JOB(h, "SubreportJobClose", h);
    // Only a job with a parent is closed here, so a main job cannot be closed by this entry
    // without the jobs that hang on it.
    if (!j->parent) return fail(j, kErrBadJob, "The job is no subreport's.");
    E().jobs.erase(h);
    return 1;
}

int16_t JobErrorCode(pe_job h) {
    std::lock_guard<std::recursive_mutex> g(E().mutex);
    // An unknown handle, 0 included, gets the engine's error, which is how the reason for a failed
    // JobOpen is read. Neither this nor JobErrorText records the call or changes the error, so
    // asking twice gives the same answer. Successful calls here do not reset the error either; the
    // return value tells whether a call failed.
    auto it = E().jobs.find(h);
    return it == E().jobs.end() ? E().code : it->second->error_code;
}

pe_bool JobErrorText(pe_job h, void** handle, int16_t* length) {
    std::lock_guard<std::recursive_mutex> g(E().mutex);
    auto it = E().jobs.find(h);
    // A reference into the job or the engine, valid because the lock is held until the text is
    // copied.
    const std::string& t = it == E().jobs.end() ? E().text : it->second->error_text;
    if (t.empty() || !handle || !length) return 0;
    // give_text reports its own failures on the job it is given. A scratch job takes them, so a
    // failure to hand out the text does not overwrite the error being asked for.
    Job scratch;
    return give_text(&scratch, t, handle, length);
}

int32_t JobStatus(pe_job h, JobInfo* info) {
    JOB(h, "JobStatus", h);
    if (!record_ok(j, info, kJobInfoSize)) return 0;
    // The counts are those the job holds at this moment. start_page is 1 as soon as there is a
    // page and 0 before, and the reserved bytes are zeroed so the caller gets no stale content.
    info->records_read = j->records_read;
    info->records_selected = j->records_selected;
    info->records_printed = j->records_printed;
    info->display_page = j->display_page;
    info->latest_page = j->pages;
    info->start_page = j->pages ? 1 : 0;
    std::memset(info->reserved, 0, sizeof info->reserved);
    return j->status;
}

// ---- destinations ------------------------------------------------------------------

pe_bool OutputToWindow(pe_job h, const char* title, int32_t left, int32_t top, int32_t width,
                       int32_t height, uint32_t style, uintptr_t parent) {
    JOB(h, "OutputToWindow", h, title, left, top, width, height, style, parent);
    // The destination is a single setting: whichever of OutputToWindow, OutputToPrinter and
    // ExportTo succeeded last decides it, while the settings of the others stay stored.
    j->destination = Destination::kWindow;
    j->window_title = title ? title : "";
    // The last two numbers are width and height, not the right and bottom edges.
    j->window_rect[0] = left;
    j->window_rect[1] = top;
    j->window_rect[2] = width;
    j->window_rect[3] = height;
    j->window_style = style;
    j->window_parent = parent;
    return 1;
}

pe_bool ShowPrintControls(pe_job h, pe_bool show) {
    JOB(h, "ShowPrintControls", h, show);
    j->print_controls = show != 0;
    return 1;
}

pe_bool SetWindowOptions(pe_job h, const WindowOptions* o) {
    JOB(h, "SetWindowOptions", h);
    if (!record_ok(j, o, kWindowOptionsSize)) return 0;
    j->window_options = *o;
    // The first record, made by JOB, has only the handle, because the options may not be read
    // before the size is checked. Now that it is, the fuller line replaces it. Other entries that
    // take a record do the same.
    std::string t = line("SetWindowOptions", h);
    WindowOptions copy = *o;
    for (int16_t v : {copy.show_group_tree, copy.allow_drill_down, copy.show_navigation_ctls,
                      copy.show_cancel_btn, copy.show_print_btn, copy.show_export_btn,
                      copy.show_zoom_ctl, copy.show_close_btn, copy.show_progress_ctls,
                      copy.show_search_btn, copy.show_print_setup_btn, copy.show_refresh_btn}) {
        t += ' ';
        t += std::to_string(v);
    }
    j->calls.back() = t;
    return 1;
}

pe_bool OutputToPrinter(pe_job h, int16_t copies) {
    JOB(h, "OutputToPrinter", h, copies);
    if (copies < 1) return fail(j, kErrBadValue, "At least one copy is printed.");
    j->destination = Destination::kPrinter;
    j->printer_copies = copies;
    return 1;
}

pe_bool SelectPrinter(pe_job h, const char* driver, const char* printer, const char* port,
                      const void* device_mode) {
    JOB(h, "SelectPrinter", h, driver, printer, port, device_mode ? 1 : 0);
    // All is gathered in locals and stored at the end, so a refused printer, orientation or paper
    // leaves the earlier choice whole. The name stored is the one print_lookup gives back, not the
    // caller's spelling.
    std::string canonical;
    if (!printer || !print_lookup(printer, &canonical))
        return fail(j, kErrPrinter, "No printer named \"" + arg(printer) + "\".");
    // Starts from the defaults: a call without a device mode, or with one whose field bits are
    // off, drops the orientation, paper and collation set by an earlier call.
    DeviceSettings device;
    if (device_mode) {
        const auto* dm = static_cast<const DeviceMode*>(device_mode);
        if (!record_ok(j, dm, kDeviceModeSize)) return 0;
        DeviceMode c = *dm;
        // A field counts only when its bit is set in fields; the others are neither checked nor
        // taken over.
        if (c.fields & kDmOrientation) {
            if (c.orientation != 1 && c.orientation != 2)
                return fail(j, kErrBadValue, "An orientation is 1 (portrait) or 2 (landscape).");
            device.orientation = c.orientation;
        }
        if (c.fields & kDmPaper) {
            std::string paper;
            if (!field_text(j, c.paper, &paper)) return 0;
            print_page pg;
            // Looked up only to learn whether the paper exists; the job keeps the name, and the
            // page found is dropped.
            if (!print_paper(paper, false, &pg))
                return fail(j, kErrBadValue, "No paper named \"" + paper + "\".");
            device.paper = paper;
        }
        if (c.fields & kDmCollate) device.collate = c.collate ? 1 : 0;
        // The empty name gives a leading blank, which parts these values from the entry they are
        // added to. "-" stands for no paper, so the number of items stays the same.
        j->calls.back() += line("", device.orientation, device.paper.empty() ? "-" : device.paper);
    }
    j->printer_driver = driver ? driver : "";
    j->printer_name = canonical;
    j->printer_port = port ? port : "";
    j->device = device;
    return 1;
}

pe_bool ExportTo(pe_job h, const ExportOptions* o) {
    JOB(h, "ExportTo", h);
    if (!record_ok(j, o, kExportOptionsSize)) return 0;
    std::string format, dest;
    if (!field_text(j, o->format_library, &format) || !field_text(j, o->destination_library, &dest))
        return 0;
    uint32_t type = o->format_type;
    j->calls.back() = line("ExportTo", h, format.empty() ? "-" : format, type,
                           dest.empty() ? "-" : dest, o->destination_type);
    // The settings are built here and reach the job only after the last check, so a failed call
    // leaves the earlier destination and export settings in force. The destination is checked
    // before the format; when both are wrong, the caller hears of the destination.
    ExportSettings s;
    s.format = format;
    s.type = type;
    // The destination.
    if (dest == kDestMail || dest == kDestExchange)
        return fail(j, kErrDestination,
                    dest == kDestMail ? "Electronic mail is not available on this system."
                                      : "Exchange folders are not available on this system.");
    if (dest != kDestDisk || o->destination_type != 0)
        return fail(j, kErrDestination, "Unknown destination \"" + dest + "\".");
    if (o->destination_options) {
        const auto* d = static_cast<const DiskOptions*>(o->destination_options);
        if (!record_ok(j, d, kDiskOptionsSize)) return 0;
        // Copied into a string, so the caller's buffer need not outlive the call. Whether there is
        // a name at all is tested at the end, since the HTML options can still supply one.
        if (d->file_name) s.file_name = d->file_name;
    }
    // The format.
    auto options_of = [&](auto* rec, uint16_t size) -> bool {
        using R = std::remove_const_t<std::remove_pointer_t<decltype(rec)>>;
        // Without options the record keeps the defaults it was built with, and that counts as
        // success. With options the whole record is replaced after its size has been checked,
        // against the type the format calls for.
        if (!o->format_options) return true;
        const R* r = static_cast<const R*>(o->format_options);
        if (!record_ok(j, r, size)) return false;
        *const_cast<R*>(rec) = *r;
        return true;
    };
    if (format.empty()) return fail(j, kErrExportFormat, "No export format was given.");
    if (!export_format_written(format, type))
        return fail(j, kErrExportFormat,
                    "The export format \"" + format + "\" type " + std::to_string(type) +
                        " is not available.");
    // The type picks the record: type 2 brings its own quote and separator, the other types only
    // the two switches for number and date formats. Reading the wrong record would be caught by
    // its size only where the sizes differ.
    if (format == kFormatSeparated) {
        if (type == 2) {
            CharSeparatedOptions c{kCharSeparatedOptionsSize, 0, 0, '"', nullptr};
            if (!options_of(&c, kCharSeparatedOptionsSize)) return 0;
            s.report_number_format = c.use_report_number_format != 0;
            s.report_date_format = c.use_report_date_format != 0;
            s.quote = c.quote;
            if (c.separator) {
                // Looks at 33 bytes at most: a result of 33 means no NUL within the 32 allowed, so
                // a long or unterminated separator is refused without reading on. A null separator
                // leaves the setting's own default.
                size_t n = strnlen(c.separator, 33);
                if (n > 32) return fail(j, kErrTooLong, "The separator is too long.");
                s.separator.assign(c.separator, n);
            }
        } else {
            SeparatedOptions c{kSeparatedOptionsSize, 0, 0};
            if (!options_of(&c, kSeparatedOptionsSize)) return 0;
            s.report_number_format = c.use_report_number_format != 0;
            s.report_date_format = c.use_report_date_format != 0;
        }
    } else if (format == kFormatRecord || format == kFormatDif) {
        SeparatedOptions c{kSeparatedOptionsSize, 0, 0};
        if (!options_of(&c, kSeparatedOptionsSize)) return 0;
        s.report_number_format = c.use_report_number_format != 0;
        s.report_date_format = c.use_report_date_format != 0;
    } else if (format == kFormatText) {
        if (type == 2) {
            PaginatedTextOptions c{kPaginatedTextOptionsSize, 60};
            if (!options_of(&c, kPaginatedTextOptionsSize)) return 0;
            // 0 asks for the default of 60, the same as giving no options, so lines_per_page is 1
            // to 1000 once stored.
            if (c.lines_per_page == 0) c.lines_per_page = 60;
            if (c.lines_per_page > 1000) return fail(j, kErrBadValue, "Too many lines per page.");
            s.lines_per_page = c.lines_per_page;
        }
    } else if (format == kFormatHtml) {
        HtmlOptions c{kHtmlOptionsSize, nullptr, {}};
        if (!options_of(&c, kHtmlOptionsSize)) return 0;
        // A name in the HTML options takes the place of the one from the disk options; an empty
        // one does not.
        if (c.file_name && *c.file_name) s.file_name = c.file_name;
    } else if (format == kFormatSpreadsheet && type == 4) {
        TabularOptions c{kTabularOptionsSize, 0};
        if (!options_of(&c, kTabularOptionsSize)) return 0;
    }
    if (s.file_name.empty()) return fail(j, kErrDestination, "No output file name was given.");
    j->destination = Destination::kExport;
    j->export_settings = s;
    return 1;
}

// ---- the preview's pages -------------------------------------------------------------

namespace {
// Page navigation acts on the job's preview window while it is open.
bool can_navigate(Job* j) {
    // Must come before shown(), which uses the preview without testing it. A window that has been
    // closed counts like one that never was.
    if (!j->preview || !j->preview->is_open()) return fail(j, kErrNoWindow);
    return true;
}
pe_bool shown(Job* j) {
    j->preview->refresh();
    return 1;
}
}  // namespace

pe_bool ShowFirstPage(pe_job h) {
    JOB(h, "ShowFirstPage", h);
    if (!can_navigate(j)) return 0;
    // Pages count from 1, and 0 means there is none to show. The navigation entries keep
    // display_page between 0 and pages.
    j->display_page = j->pages ? 1 : 0;
    return shown(j);
}
pe_bool ShowNextPage(pe_job h) {
    JOB(h, "ShowNextPage", h);
    if (!can_navigate(j)) return 0;
    // On the last page it stays where it is, and the call still refreshes and succeeds.
    // ShowPreviousPage does the same on page 1.
    if (j->display_page < j->pages) ++j->display_page;
    return shown(j);
}
pe_bool ShowLastPage(pe_job h) {
    JOB(h, "ShowLastPage", h);
    if (!can_navigate(j)) return 0;
    j->display_page = j->pages;
    return shown(j);
}
pe_bool ShowPreviousPage(pe_job h) {
    JOB(h, "ShowPreviousPage", h);
    if (!can_navigate(j)) return 0;
    if (j->display_page > 1) --j->display_page;
    return shown(j);
}
pe_bool ShowNthPage(pe_job h, int16_t page) {
    JOB(h, "ShowNthPage", h, page);
    if (!can_navigate(j)) return 0;
    // Unlike the next and previous entries, a number out of range is an error here and the page
    // shown stays. Without pages, every number fails.
    if (page < 1 || page > j->pages) return fail(j, kErrIndex, "No page of that number.");
    j->display_page = uint16_t(page);
    return shown(j);
}
int16_t GetPageCount(pe_job h) {
    JOB(h, "GetPageCount", h);
    return int16_t(j->pages);
}
pe_bool ZoomPreview(pe_job h, int16_t level) {
    JOB(h, "ZoomPreview", h, level);
    // Two separate ranges are taken: the levels 0 to 2 and the percentages 25 to 400. 3 to 24 lie
    // between them and are refused.
    if (!(level >= 0 && level <= 2) && !(level >= 25 && level <= 400))
        return fail(j, kErrBadValue, "A zoom level is 0, 1, 2 or 25 to 400 percent.");
    // Kept even when no preview is open; an open one is refreshed at once.
    j->zoom = level;
    if (j->preview && j->preview->is_open()) j->preview->refresh();
    return 1;
}
pe_bool NextZoomLevel(pe_job h) {
    JOB(h, "NextZoomLevel", h);
    // Goes 0, 1, 2 and back to 0. A percentage set by ZoomPreview is outside that round and leads
    // to 0 as well: 150 becomes 0.
    j->zoom = int16_t(j->zoom >= 0 && j->zoom < 2 ? j->zoom + 1 : 0);
    if (j->preview && j->preview->is_open()) j->preview->refresh();
    return 1;
}

pe_bool SetWindowLayer(pe_job h, ui::WindowLayer* layer) {
    // Does the checks of JOB by hand, without a record of the call, and puts failures on the
    // engine's error. Only the pointer is stored, so the layer must live as long as the job may
    // use it.
    std::lock_guard<std::recursive_mutex> guard_(E().mutex);
    engine_state& e = E();
    if (!e.open) return fail(nullptr, kErrNotOpen);
    auto it = e.jobs.find(h);
    if (it == e.jobs.end()) return fail(nullptr, kErrBadJob);
    it->second->layer = layer;
    return 1;
}

// ---- print options -------------------------------------------------------------------

pe_bool SetPrintOptions(pe_job h, const PrintOptions* o) {
    JOB(h, "SetPrintOptions", h);
    if (!record_ok(j, o, kPrintOptionsSize)) return 0;
    PrintOptions c = *o;
    j->calls.back() = line("SetPrintOptions", h, c.start_page, c.stop_page, c.copies, c.collation);
    // A stop page of 0 sets no limit and skips the comparison: 5 to 0 is taken, 5 to 3 is refused.
    // The values are recorded before the check, so a refused call still shows what was asked.
    if (c.collation > 2 || (c.stop_page && c.start_page > c.stop_page))
        return fail(j, kErrBadValue, "Invalid print options.");
    j->print_options = c;
    return 1;
}
pe_bool SetDetailCopies(pe_job h, int16_t copies) {
    JOB(h, "SetDetailCopies", h, copies);
    if (copies < 1 || copies > 100) return fail(j, kErrBadValue, "Detail copies are 1 to 100.");
    j->detail_copies = copies;
    return 1;
}
pe_bool GetMargins(pe_job h, uint16_t* l, uint16_t* r, uint16_t* t, uint16_t* b) {
    JOB(h, "GetMargins", h);
    // All four places are tested before the first is written, so the caller never gets only some
    // of the margins. The order is left, right, top, bottom, as in SetMargins.
    if (!l || !r || !t || !b) return fail(j, kErrBadValue, "No place for the margins was given.");
    *l = j->margins[0];
    *r = j->margins[1];
    *t = j->margins[2];
    *b = j->margins[3];
    return 1;
}
pe_bool SetMargins(pe_job h, uint16_t l, uint16_t r, uint16_t t, uint16_t b) {
    JOB(h, "SetMargins", h, l, r, t, b);
    // All four are checked before any is stored. 7200 for 5 inches makes the unit 1440 to the
    // inch, so a margin of one inch is 1440.
    for (uint16_t m : {l, r, t, b})
        if (m > 7200) return fail(j, kErrBadValue, "A margin is at most 5 inches.");
    j->margins[0] = l;
    j->margins[1] = r;
    j->margins[2] = t;
    j->margins[3] = b;
    return 1;
}
pe_bool SetPrintDate(pe_job h, int16_t y, int16_t m, int16_t d) {
    JOB(h, "SetPrintDate", h, y, m, d);
    // day_number gives a negative result for a date that does not exist, and the old date then
    // stays.
    if (day_number(y, m, d) < 0) return fail(j, kErrBadValue, "The print date is no valid date.");
    j->print_date[0] = y;
    j->print_date[1] = m;
    j->print_date[2] = d;
    return 1;
}
pe_bool SetReportTitle(pe_job h, const char* title) {
    JOB(h, "SetReportTitle", h, title);
    // A longer title is cut to 1024 bytes without an error, and a null one clears the title.
    j->report_title = title ? std::string(title, strnlen(title, 1024)) : "";
    return 1;
}
pe_bool SetDialogParent(pe_job h, uintptr_t parent) {
    JOB(h, "SetDialogParent", h, parent);
    j->dialog_parent = parent;
    return 1;
}
pe_bool EnableProgressDialog(pe_job h, pe_bool enable) {
    JOB(h, "EnableProgressDialog", h, enable);
    j->progress_dialog = enable != 0;
    return 1;
}

pe_bool SetNthTablePrivateInfo(pe_job h, int16_t table, const TablePrivateInfo* info) {
    JOB(h, "SetNthTablePrivateInfo", h, table);
    if (!record_ok(j, info, kTablePrivateInfoSize)) return 0;
    TablePrivateInfo c = *info;
    // The record shows the length and the tag of the data, not the bytes.
    j->calls.back() = line("SetNthTablePrivateInfo", h, table, c.data_length, c.tag);
    if (!table_ok(j, table)) return 0;
    if (c.data_length && !c.data) return fail(j, kErrBadValue, "Private data without its bytes.");
    // The bytes are copied by their length, so they may contain NULs and the caller's block is
    // free after the call. Each call appends an entry; an earlier one for the same table is not
    // replaced.
    j->table_private.emplace_back(
        table, std::string(static_cast<const char*>(c.data), c.data_length));
    return 1;
}
pe_bool DiscardJobSavedData(pe_job h) {
    JOB(h, "DiscardJobSavedData", h);
    j->discard_saved_data = true;
    return 1;
}
pe_bool SetSqlQuery(pe_job h, const char* q) {
    JOB(h, "SetSqlQuery", h, q);
    if (!q) return fail(j, kErrBadValue);
    j->sql_query = q;
    return 1;
}
pe_bool GetSqlQuery(pe_job h, void** handle, int16_t* length) {
    JOB(h, "GetSqlQuery", h);
    return give_text(j, j->sql_query, handle, length);
}

// ---- formulas and sorting ---------------------------------------------------------------

pe_bool SetFormula(pe_job h, const char* name, const char* text) {
    JOB(h, "SetFormula", h, name, text);
    if (!name || !*name || !text) return fail(j, kErrFormulaName);
    std::string n = name;
    // Braces are what a formula text puts around a name, so a name containing them is refused, as
    // is one with a blank at either end or a tab at its end.
    if (n.back() == ' ' || n.back() == '\t' || n.front() == ' ' || n.find_first_of("{}") != std::string::npos)
        return fail(j, kErrFormulaName, "No formula is named \"" + n + "\".");
    Formula f;
    std::string why;
    // Parsed into a local first, so a text with an error leaves an earlier formula of that name in
    // place.
    if (!f.parse(text, &why)) return fail(j, kErrFormula, "Error in formula @" + n + ": " + why);
    // The key is in lower case: "Total" and "TOTAL" are one formula, and the later call replaces
    // the earlier.
    j->formulas[lower(n)] = {text, std::move(f)};
    return 1;
}
pe_bool GetSelectionFormula(pe_job h, void** handle, int16_t* length) {
    JOB(h, "GetSelectionFormula", h);
    return give_text(j, j->selection_text, handle, length);
}
pe_bool SetSelectionFormula(pe_job h, const char* text) {
    JOB(h, "SetSelectionFormula", h, text);
    if (!text) return fail(j, kErrFormula);
    Formula f;
    std::string why;
    if (!f.parse(text, &why)) return fail(j, kErrFormula, "Error in the selection formula: " + why);
    // The parsed formula and its text change together and only after parsing succeeded, so
    // GetSelectionFormula returns the text of the formula in force. The group selection below
    // keeps the same rule.
    j->selection = std::move(f);
    j->selection_text = text;
    return 1;
}
pe_bool GetGroupSelectionFormula(pe_job h, void** handle, int16_t* length) {
    JOB(h, "GetGroupSelectionFormula", h);
    return give_text(j, j->group_selection_text, handle, length);
}
pe_bool SetGroupSelectionFormula(pe_job h, const char* text) {
    JOB(h, "SetGroupSelectionFormula", h, text);
    if (!text) return fail(j, kErrFormula);
    Formula f;
    std::string why;
    if (!f.parse(text, &why))
        return fail(j, kErrFormula, "Error in the group selection formula: " + why);
    j->group_selection = std::move(f);
    j->group_selection_text = text;
    return 1;
}

int16_t GetSortFieldCount(pe_job h) {
    JOB(h, "GetSortFieldCount", h);
    return int16_t(j->sort_fields.size());
}
pe_bool DeleteNthSortField(pe_job h, int16_t n) {
    JOB(h, "DeleteNthSortField", h, n);
    if (n < 0 || size_t(n) >= j->sort_fields.size()) return fail(j, kErrIndex);
    // The fields behind it move down by one. To empty the list, a caller deletes number 0 until
    // the count is 0; counting upwards would skip every second field.
    j->sort_fields.erase(j->sort_fields.begin() + n);
    return 1;
}
pe_bool SetNthSortField(pe_job h, int16_t n, const char* name, int16_t direction) {
    JOB(h, "SetNthSortField", h, n, name, direction);
    return sort_field_set(j, j->sort_fields, n, name, direction) ? 1 : 0;
}
int16_t GetGroupSortFieldCount(pe_job h) {
    JOB(h, "GetGroupSortFieldCount", h);
    return int16_t(j->group_sort_fields.size());
}
pe_bool DeleteNthGroupSortField(pe_job h, int16_t n) {
    JOB(h, "DeleteNthGroupSortField", h, n);
    if (n < 0 || size_t(n) >= j->group_sort_fields.size()) return fail(j, kErrIndex);
    j->group_sort_fields.erase(j->group_sort_fields.begin() + n);
    return 1;
}
pe_bool SetNthGroupSortField(pe_job h, int16_t n, const char* name, int16_t direction) {
    JOB(h, "SetNthGroupSortField", h, n, name, direction);
    return sort_field_set(j, j->group_sort_fields, n, name, direction) ? 1 : 0;
}

// ---- sections ----------------------------------------------------------------------------

pe_bool SetGroupCondition(pe_job h, int16_t section, const char* field, int16_t condition,
                          int16_t direction) {
    JOB(h, "SetGroupCondition", h, section, field, condition, direction);
    // Nine group headers are possible, and the code gives the group's number: 3000 - 2999 is 1 and
    // 3008 - 2999 is 9. A second call for the same section replaces the group's condition.
    if (section < 3000 || section > 3008)
        return fail(j, kErrSection, "A group condition names a group header section, 3000 to 3008.");
    std::string f = resolve_field(*j, field);
    if (f.empty()) return fail(j, kErrSortField, "Unknown group field \"" + arg(field) + "\".");
    if (condition < 0 || condition > 7) return fail(j, kErrBadValue, "Unknown group condition.");
    if (direction != 0 && direction != 1) return fail(j, kErrBadValue, "A group direction is 0 or 1.");
    j->groups[int16_t(section - 2999)] = {f, condition, direction};
    return 1;
}
pe_bool SetMinSectionHeight(pe_job h, int16_t section, int16_t height) {
    JOB(h, "SetMinSectionHeight", h, section, height);
    if (!valid_section(section)) return fail(j, kErrSection);
    if (height < 0) return fail(j, kErrBadValue, "A section height is not negative.");
    j->min_heights[section] = height;
    return 1;
}
pe_bool SetSectionFormat(pe_job h, int16_t section, const SectionOptions* o) {
    JOB(h, "SetSectionFormat", h, section);
    if (!record_ok(j, o, kSectionOptionsSize)) return 0;
    // Recorded before the section code is checked, so a refused call still shows its options. The
    // size check has to come first, as the options are read here.
    j->calls.back() = line("SetSectionFormat", h, section, section_options_text(*o));
    if (!valid_section(section)) return fail(j, kErrSection);
    j->section_formats[section] = *o;
    return 1;
}
pe_bool SetFont(pe_job h, int16_t section, int16_t scope, const char* face, int16_t family,
                int16_t pitch, int16_t char_set, int16_t size, int16_t italic, int16_t underline,
                int16_t strike_out, int16_t weight) {
    JOB(h, "SetFont", h, section, scope, face ? face : "-", family, pitch, char_set, size, italic,
        underline, strike_out, weight);
    if (!valid_section(section)) return fail(j, kErrSection);
    if (scope < 1 || scope > 3) return fail(j, kErrBadValue, "A font's scope is 1, 2 or 3.");
    // At most 32 bytes are looked at, so a name without an end is refused like one that is too
    // long. A null face is allowed and is stored as an empty name.
    if (face && strnlen(face, 32) > 31) return fail(j, kErrTooLong, "A font name is at most 31 characters.");
    if (size < 0 || size > 1638 || weight < 0 || weight > 1000)
        return fail(j, kErrBadValue, "Invalid font size or weight.");
    FontOverride f;
    f.face = face ? face : "";
    f.point_size = size;
    f.italic = italic;
    f.underline = underline;
    f.strike_out = strike_out;
    f.weight = weight;
    // One override a section code: a later call replaces the earlier one whole and does not merge
    // its values.
    j->section_fonts[section] = f;
    return 1;
}

// ---- graphs: reports of this engine hold none --------------------------------------------

namespace {
// The common end of the graph entries, and it always fails. An unknown section code is told apart
// from a valid one that has no such graph.
int no_graph(Job* j, int16_t section, int16_t graph) {
    if (!valid_section(section)) return fail(j, kErrSection);
    std::string t = "The report has no graph ";
    t += std::to_string(graph);
    t += " in section ";
    t += std::to_string(section);
    t += ".";
    return fail(j, kErrIndex, t);
}
}  // namespace

pe_bool SetGraphType(pe_job h, int16_t section, int16_t graph, int16_t type) {
    JOB(h, "SetGraphType", h, section, graph, type);
    return no_graph(j, section, graph);
}
pe_bool SetGraphData(pe_job h, int16_t section, int16_t graph, const GraphDataInfo* d) {
    JOB(h, "SetGraphData", h, section, graph);
    // The record is checked although the call fails anyway, so a caller with a wrong record learns
    // of that first. The other graph entries that take a record do the same.
    if (!record_ok(j, d, kGraphDataInfoSize)) return 0;
    GraphDataInfo c = *d;
    j->calls.back() = line("SetGraphData", h, section, graph, c.row_group, c.column_group,
                           c.summarized_field, c.direction);
    return no_graph(j, section, graph);
}
pe_bool SetGraphText(pe_job h, int16_t section, int16_t graph, const GraphTextInfo* t) {
    JOB(h, "SetGraphText", h, section, graph);
    if (!record_ok(j, t, kGraphTextInfoSize)) return 0;
    std::string s[8];
    if (!field_text(j, t->title, &s[0]) || !field_text(j, t->sub_title, &s[1]) ||
        !field_text(j, t->foot_note, &s[2]) || !field_text(j, t->groups_title, &s[3]) ||
        !field_text(j, t->series_title, &s[4]) || !field_text(j, t->x_axis_title, &s[5]) ||
        !field_text(j, t->y_axis_title, &s[6]) || !field_text(j, t->z_axis_title, &s[7]))
        return 0;
    std::string l = line("SetGraphText", h, section, graph);
    // Each text follows its own " |", so an empty one still shows its place: the title "Sales" and
    // seven empty texts give " |Sales" and then " |" seven times.
    for (auto& x : s) {
        l += " |";
        l += x;
    }
    j->calls.back() = l;
    return no_graph(j, section, graph);
}
pe_bool GetGraphOptions(pe_job h, int16_t section, int16_t graph, GraphOptions* o) {
    JOB(h, "GetGraphOptions", h, section, graph);
    if (!record_ok(j, o, kGraphOptionsSize)) return 0;
    return no_graph(j, section, graph);
}
pe_bool SetGraphOptions(pe_job h, int16_t section, int16_t graph, const GraphOptions* o) {
    JOB(h, "SetGraphOptions", h, section, graph);
    if (!record_ok(j, o, kGraphOptionsSize)) return 0;
    std::string face;
    if (!field_text(j, o->font_face, &face)) return 0;
    return no_graph(j, section, graph);
}

// ---- stored procedures and parameter fields: none in this engine's reports -------------

int16_t GetStoredProcParamCount(pe_job h) {
    JOB(h, "GetStoredProcParamCount", h);
    // 0 is also what JOB returns for a bad handle; the return value alone does not tell the two
    // apart.
    return 0;
}
pe_bool GetNthStoredProcParam(pe_job h, int16_t n, void** handle, int16_t* length) {
    JOB(h, "GetNthStoredProcParam", h, n);
    (void)handle;
    (void)length;
    return fail(j, kErrIndex, "The report has no stored procedure parameters.");
}
pe_bool SetNthStoredProcParam(pe_job h, int16_t n, const char* value) {
    JOB(h, "SetNthStoredProcParam", h, n, value);
    return fail(j, kErrIndex, "The report has no stored procedure parameters.");
}
int16_t GetParameterFieldCount(pe_job h) {
    JOB(h, "GetParameterFieldCount", h);
    return 0;
}
pe_bool GetNthParameterField(pe_job h, int16_t n, ParameterFieldInfo* info) {
    JOB(h, "GetNthParameterField", h, n);
    if (!record_ok(j, info, kParameterFieldInfoSize)) return 0;
    return fail(j, kErrIndex, "The report has no parameter fields.");
}
pe_bool SetNthParameterField(pe_job h, int16_t n, const ParameterFieldInfo* info) {
    JOB(h, "SetNthParameterField", h, n);
    if (!record_ok(j, info, kParameterFieldInfoSize)) return 0;
    return fail(j, kErrIndex, "The report has no parameter fields.");
}

// ---- tables and servers ------------------------------------------------------------------

int16_t GetTableCount(pe_job h) {
    JOB(h, "GetTableCount", h);
    return table_count(*j);
}
pe_bool SetNthTableSessionInfo(pe_job h, int16_t table, const SessionInfo* info, pe_bool propagate) {
    JOB(h, "SetNthTableSessionInfo", h, table, propagate);
    if (!record_ok(j, info, kSessionInfoSize)) return 0;
    std::string user, password;
    if (!field_text(j, info->user_id, &user) || !field_text(j, info->password, &password)) return 0;
    uint32_t session = info->session_handle;
    // The user and the session are recorded, the password is not. It is checked for its end above
    // like the user name, since the whole record is stored below.
    j->calls.back() = line("SetNthTableSessionInfo", h, table, user, session, propagate);
    if (!table_ok(j, table)) return 0;
    j->sessions[size_t(table)] = *info;
    return 1;
}
pe_bool GetNthTableLogOnInfo(pe_job h, int16_t table, LogOnInfo* info) {
    JOB(h, "GetNthTableLogOnInfo", h, table);
    // The caller must fill in the record's size before asking, even though the record is for
    // output. On failure it is left as it was.
    if (!record_ok(j, info, kLogOnInfoSize) || !table_ok(j, table)) return 0;
    *info = j->logons[size_t(table)];
    std::memset(info->password, 0, sizeof info->password);  // never given back
    return 1;
}
pe_bool SetNthTableLogOnInfo(pe_job h, int16_t table, const LogOnInfo* info, pe_bool propagate) {
    JOB(h, "SetNthTableLogOnInfo", h, table, propagate);
    if (!record_ok(j, info, kLogOnInfoSize)) return 0;
    std::string s, d, u, p;
    if (!field_text(j, info->server, &s) || !field_text(j, info->database, &d) ||
        !field_text(j, info->user_id, &u) || !field_text(j, info->password, &p))
        return 0;
    // Server, database and user are recorded; the password is left out, so it does not turn up in
    // what job_calls returns.
    j->calls.back() = line("SetNthTableLogOnInfo", h, table, s, d, u, propagate);
    if (!table_ok(j, table)) return 0;
    j->logons[size_t(table)] = *info;
    return 1;
}
pe_bool GetNthTableLocation(pe_job h, int16_t table, TableLocation* location) {
    JOB(h, "GetNthTableLocation", h, table);
    if (!record_ok(j, location, kTableLocationSize) || !table_ok(j, table)) return 0;
    *location = j->locations[size_t(table)];
    return 1;
}
pe_bool SetNthTableLocation(pe_job h, int16_t table, const TableLocation* location) {
    JOB(h, "SetNthTableLocation", h, table);
    if (!record_ok(j, location, kTableLocationSize)) return 0;
    std::string l;
    if (!field_text(j, location->location, &l)) return 0;
    // The new location goes into the record even when the table number is then refused.
    j->calls.back() = line("SetNthTableLocation", h, table, l);
    if (!table_ok(j, table)) return 0;
    j->locations[size_t(table)] = *location;
    return 1;
}
pe_bool ServerLogOn(const char* library, const LogOnInfo* info) {
    std::lock_guard<std::recursive_mutex> g(E().mutex);
    log(nullptr, line("ServerLogOn", library));
    if (!E().open) return fail(nullptr, kErrNotOpen);
    // There is no job, so errors go to the engine and are read with a handle that no job has, such
    // as 0. A valid record does not lead to success here, only to a different error.
    if (!record_ok<LogOnInfo>(nullptr, info, kLogOnInfoSize)) return 0;
    // Reports of this engine take their rows from the bound-data link; no
    // server library is available to log on with.
    return fail(nullptr, kErrLogOn, "No server library \"" + arg(library) + "\" is available.");
}
pe_bool ServerLogOff(const char* library, const LogOnInfo* info) {
    std::lock_guard<std::recursive_mutex> g(E().mutex);
    log(nullptr, line("ServerLogOff", library));
    if (!E().open) return fail(nullptr, kErrNotOpen);
    if (!record_ok<LogOnInfo>(nullptr, info, kLogOnInfoSize)) return 0;
    return fail(nullptr, kErrLogOn, "Not logged on to \"" + arg(library) + "\".");
}

// ---- sections and subreports ----------------------------------------------------------------

int16_t GetSectionCount(pe_job h) {
    JOB(h, "GetSectionCount", h);
    return int16_t(j->report.sections.size());
}
int16_t GetNthSectionCode(pe_job h, int16_t n) {
    JOB(h, "GetNthSectionCode", h, n);
    // fail returns 0, so this gives -1 for a number out of range. A bad handle still gives 0, from
    // JOB.
    if (n < 0 || size_t(n) >= j->report.sections.size()) return int16_t(fail(j, kErrIndex) - 1);
    return j->report.sections[size_t(n)].code;
}
int16_t GetSubreportCountInSection(pe_job h, int16_t section) {
    JOB(h, "GetSubreportCountInSection", h, section);
    // A section the report has answers 0, a real count; one it lacks gives -1 and an error. Here
    // the report's own sections are searched, not just the range that valid_section takes.
    for (const ReportSection& s : j->report.sections)
        if (s.code == section) return 0;
    return int16_t(fail(j, kErrSection) - 1);
}
uint32_t GetNthSubreportInSection(pe_job h, int16_t section, int16_t n) {
    JOB(h, "GetNthSubreportInSection", h, section, n);
    return uint32_t(fail(j, kErrIndex, "The section has no subreports."));
}
pe_bool GetSubreportInfo(pe_job h, uint32_t subreport, SubreportInfo* info) {
    JOB(h, "GetSubreportInfo", h, subreport);
    if (!record_ok(j, info, kSubreportInfoSize)) return 0;
    return fail(j, kErrIndex, "The report has no subreports.");
}

// ---- the record ------------------------------------------------------------------------------

std::vector<std::string> job_calls(pe_job h) {
    std::lock_guard<std::recursive_mutex> g(E().mutex);
    auto it = E().jobs.find(h);
    // A copy, so the caller can go through it after the lock is released and while the job records
    // more calls. An unknown handle gives an empty list and sets no error.
    return it == E().jobs.end() ? std::vector<std::string>{} : it->second->calls;
}
PreviewWindow* job_preview(pe_job h) {
    std::lock_guard<std::recursive_mutex> g(E().mutex);
    auto it = E().jobs.find(h);
    if (it == E().jobs.end() || !it->second->preview || !it->second->preview->is_open()) return nullptr;
    // The window stays the job's. The pointer outlives the lock taken here, so the caller must not
    // use it after the job is closed, by JobClose or EngineClose.
    return it->second->preview.get();
}
std::vector<std::string> engine_calls() {
    std::lock_guard<std::recursive_mutex> g(E().mutex);
    return E().calls;
}
void clear_engine_calls() {
    std::lock_guard<std::recursive_mutex> g(E().mutex);
    E().calls.clear();
    // Clears the jobs' lists as well as the engine's, including the JobOpen line each job's list
    // began with.
    for (auto& [h, j] : E().jobs) j->calls.clear();
}

}  // namespace zvk::prneng
