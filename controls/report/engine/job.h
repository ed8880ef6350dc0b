// The engine's jobs: what each holds (the report read from its file and
// every setting pushed to it), the record of the calls it received, and
// the rendering that JobStart runs.  Internal to the engine; tests read the
// record through engine_state.h.
#pragma once
#include "controls/report/engine/formula.h"
#include "controls/report/engine/print_engine.h"
#include "controls/report/engine/report_file.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace zvk::prneng {

struct SortField {
    std::string name;  // the field's own name
    int16_t direction = 1;  // 1 ascending, 0 descending
};

struct GroupCondition {
    std::string field;
    int16_t condition = 0, direction = 1;
};

struct FontOverride {
    std::string face;  // empty: keep
    int16_t point_size = 0, italic = -1, underline = -1, strike_out = -1, weight = 0;
};

enum class Destination { kWindow, kPrinter, kExport };

struct ExportSettings {
    std::string format;        // a kFormat* code
    uint32_t type = 0;
    std::string file_name;
    bool report_number_format = false, report_date_format = false;
    char quote = '"';
    std::string separator = ",";
    uint16_t lines_per_page = 60;
};

// The printer settings a printer dialog chose (SelectPrinter's device mode).
struct DeviceSettings {
    int16_t orientation = 0;  // 0 as the report is laid out, 1 portrait, 2 landscape
    std::string paper;        // empty: the default paper
    int16_t collate = -1;     // -1 not chosen, 0 or 1
};

struct LaidOut;        // render.cpp: the pages of the last run
class PreviewWindow;   // preview.h

struct Job {
    pe_job handle = 0;
    pe_job parent = 0;  // the main job of a subreport job
    std::string path;
    ReportDefinition report;
    int16_t error_code = 0;
    std::string error_text;
    std::vector<std::string> calls;  // the record of calls

    Destination destination = Destination::kWindow;
    std::string window_title;
    int32_t window_rect[4] = {};
    uint32_t window_style = 0;
    uintptr_t window_parent = 0;
    bool print_controls = true;
    WindowOptions window_options{};
    int16_t printer_copies = 1;
    ExportSettings export_settings;
    std::string printer_driver, printer_name, printer_port;
    DeviceSettings device;
    ui::WindowLayer* layer = nullptr;  // lent for the preview window

    PrintOptions print_options{kPrintOptionsSize, 0, 0, 0, 2};
    int16_t detail_copies = 1;
    uint16_t margins[4] = {360, 360, 360, 360};  // left, right, top, bottom; twips
    int16_t print_date[3] = {};                  // year, month, day; 0: today
    std::string report_title;
    uintptr_t dialog_parent = 0;
    bool progress_dialog = true;
    bool discard_saved_data = false;
    std::vector<std::pair<int16_t, std::string>> table_private;  // table, data
    std::string sql_query;

    std::map<std::string, std::pair<std::string, Formula>> formulas;  // lower-case name
    std::string selection_text, group_selection_text;
    Formula selection, group_selection;
    std::vector<SortField> sort_fields, group_sort_fields;
    std::map<int16_t, GroupCondition> groups;  // by group number (1..)
    std::map<int16_t, int16_t> min_heights;    // section code, twips
    std::map<int16_t, SectionOptions> section_formats;
    std::map<int16_t, FontOverride> section_fonts;
    std::vector<LogOnInfo> logons;       // per table
    std::vector<SessionInfo> sessions;   // per table
    std::vector<TableLocation> locations;

    // After JobStart.
    int32_t status = kStatusNotStarted;
    uint32_t records_read = 0, records_selected = 0, records_printed = 0;
    uint16_t pages = 0, display_page = 0;
    int16_t zoom = 0;
    std::shared_ptr<const LaidOut> laid_out;
    std::shared_ptr<PreviewWindow> preview;
};

// The engine's lock: every entry holds it, and so does the preview window
// while it answers the user.
std::recursive_mutex& engine_mutex();

// A text of a page as every output places it: twips from the page's
// top-left corner, the room of its column, its alignment (1 left,
// 2 centre, 3 right) and font.
struct PlacedText {
    int x = 0, y = 0, room = 0, align = 1;
    std::string text;
    FontRecord font;
};
struct PageGeometry {
    int width = 0, height = 0;  // twips
    bool landscape = false;
    int pages = 0;
};
// The texts of page page_no (from 1) of the laid-out report.
std::vector<PlacedText> place_page(const Job& j, const LaidOut& laid, int page_no);
PageGeometry page_geometry(const LaidOut& laid);
// Prints the laid-out pages (the job's page range, copies, collation and
// device settings) to a printer, or as PDF to file when one is given.
bool print_laid_out(Job& j, const LaidOut& laid, const std::string& printer, const std::string& file,
                    int copies);
// Shows the laid-out pages in the job's preview window, on the layer lent
// to the job; false with the job's error when there is none to show them on.
bool open_preview(Job& j);

// Runs the job: reads its rows, selects, sorts and groups them, lays out
// the pages and renders them to the job's destination.  False with the
// job's error set.
bool render_job(Job& job);

// Formats, shared with the tests of rendering.
std::string format_date(int64_t day_number, const std::string& record, bool long_form);

}  // namespace zvk::prneng
