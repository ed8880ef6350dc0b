// The print engine's interface: the entries the report control calls, the
// records they pass and the engine's error codes.
//
// The engine is the library libzvkprneng.so; every entry is exported under
// a name that carries its ordinal, ZVKPE_<ordinal> (kOrdinal* below), with
// C linkage and the signature declared here, and the control binds them at
// run time through the platform loader.  Tests and programs that link the
// engine's static library zvk_prneng call the same entries by the names
// declared here.
//
// Conventions:
// - A print job is a 16-bit handle; 0 is failure.  Entries that return a
//   pe_bool give nonzero on success; counts are 16-bit (negative: failure).
// - After a failure JobErrorCode and JobErrorText of the job (job 0 when
//   none was open, or when the handle itself was bad) give the code and
//   text; a successful call leaves the last error as it was.
// - Texts given out come as a handle (a block from std::malloc holding the
//   text and its NUL) and a 16-bit length counting the NUL; the caller
//   copies the text and frees the handle with std::free.
// - Every record begins with its 16-bit size, which must equal the size
//   given here (k*Size); a record of another size is refused with
//   kErrBadRecord and nothing of it is read.  Texts in records are
//   NUL-terminated within their fields; a field without a NUL is refused.
// - Records that hold only numbers and texts have the byte layout given by
//   their offsets (packed, little-endian).  Records that carry pointers
//   (export, format and destination options, table private data) are
//   packed too and hold native pointers, so their sizes are those of this
//   build (sizeof), not fixed numbers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace zvk::ui {
class WindowLayer;  // platform/ui/window_layer.h
}

namespace zvk::prneng {

using pe_bool = int32_t;
using pe_job = int16_t;

// ---- error codes (the control reports 20000 plus the code) -----------------
enum pe_error : int16_t {
    kErrNone = 0,
    kErrNoMemory = 500,          // "Not enough memory."
    kErrBadJob = 501,            // "Invalid print job handle."
    kErrNotOpen = 503,           // "The print engine is not open."
    kErrBadRecord = 506,         // "Invalid record size."
    kErrOpenReport = 508,        // "Cannot open the report file."
    kErrFormulaName = 510,       // "No formula of that name."
    kErrFormula = 512,           // "Error in formula."
    kErrSortField = 513,         // "Unknown sort field."
    kErrIndex = 514,             // "Index out of range."
    kErrSection = 515,           // "Unknown section code."
    kErrReportFile = 517,        // "The report file is damaged."
    kErrDestination = 519,       // "Destination not available."
    kErrJobStarted = 520,        // "Job already started"
    kErrExportFormat = 521,      // "Export format not available."
    kErrWrite = 522,             // "Cannot write the output file."
    kErrPrinter = 524,           // "Cannot print."
    kErrData = 525,              // "Cannot get the report's data."
    kErrBadValue = 527,          // "Invalid value."
    kErrTooLong = 528,           // "Text too long."
    kErrLogOn = 530,             // "Unable to log on to the server."
    kErrNoWindow = 531,          // "The job has no preview window."
};

// ---- job status (the value JobStatus returns) ----------------------------
enum pe_status : int32_t {
    kStatusNotStarted = 1,
    kStatusInProgress = 2,
    kStatusCompleted = 3,
    kStatusFailed = 4,
    kStatusCancelled = 5,
};

// ---- format and destination libraries of ExportTo ------------------------
// Format library codes; which types of each the engine writes is the table
// of export types below.
inline constexpr const char* kFormatRecord = "zvkfrec";     // 0: fixed-width records
inline constexpr const char* kFormatSeparated = "zvkfsep";  // 0 CSV, 1 tab, 2 character-separated
inline constexpr const char* kFormatText = "zvkftext";      // 0 text, 1 tab-separated text, 2 paginated text
inline constexpr const char* kFormatHtml = "zvkfhtml";      // 0, 1, 2: HTML
inline constexpr const char* kFormatPdf = "zvkfpdf";        // 0: PDF pages (no file type names it)
inline constexpr const char* kFormatDif = "zvkfdif";        // 0: DIF
inline constexpr const char* kFormatReport = "zvkfrpt";     // 0: the report definition file
inline constexpr const char* kFormatSpreadsheet = "zvkfxls";  // 0-2 versions 2-4, 3 and 4 version 5
inline constexpr const char* kFormatWorksheet = "zvkfwks";  // 0 WKS, 1 WK1 (2 WK3: not written)
inline constexpr const char* kFormatRtf = "zvkfrtf";        // 0: RTF
inline constexpr const char* kFormatWord = "zvkfdoc";       // 0: RTF, which word processors read
inline constexpr const char* kFormatOdbc = "zvkfodbc";      // not written
// Destination library codes (destination type 0).  Mail and exchange
// folders are not available on this host: ExportTo accepts them and
// JobStart fails with kErrDestination.
inline constexpr const char* kDestDisk = "zvkddisk";
inline constexpr const char* kDestMail = "zvkdmail";
inline constexpr const char* kDestExchange = "zvkdexch";

// The export types of the control's PrintFileType, in the order of its
// Print to File page: the page's text, the format library and type the
// control passes to ExportTo, and whether this engine writes that format.
// ExportTo refuses (kErrExportFormat) every format no written row names
// (PDF apart); the page offers the written rows only.
struct ExportFileType {
    int16_t file_type;
    const char* text;
    const char* library;
    uint32_t type;
    bool written;
};
std::span<const ExportFileType> export_file_types();
// Whether the engine writes a format library's type.
bool export_format_written(std::string_view library, uint32_t type);

// The format library and type for a value of the control's PrintFileType;
// false (library "" and type 0) for the values that name no format.
bool export_format_for_file_type(int print_file_type, const char** library, uint32_t* type);

// ---- records ---------------------------------------------------------------
#pragma pack(push, 1)

struct JobInfo {  // JobStatus
    uint16_t size;
    uint32_t records_read;
    uint32_t records_selected;
    uint32_t records_printed;
    uint16_t display_page;
    uint16_t latest_page;
    uint16_t start_page;
    uint8_t reserved[4];
};
inline constexpr uint16_t kJobInfoSize = 24;

struct WindowOptions {  // SetWindowOptions: each flag 0 or 1
    uint16_t size;
    int16_t show_group_tree, allow_drill_down, show_navigation_ctls, show_cancel_btn,
        show_print_btn, show_export_btn, show_zoom_ctl, show_close_btn, show_progress_ctls,
        show_search_btn, show_print_setup_btn, show_refresh_btn;
};
inline constexpr uint16_t kWindowOptionsSize = 26;

struct ExportOptions {  // ExportTo
    uint16_t size;
    char format_library[64];
    uint32_t format_type;
    const void* format_options;  // one of the format options records, or null
    char destination_library[64];
    uint32_t destination_type;
    const void* destination_options;
    uint16_t reserved1, reserved2;
};
inline constexpr uint16_t kExportOptionsSize = sizeof(ExportOptions);

struct SeparatedOptions {  // formats 0, 1, 3, 4 (and record, DIF)
    uint16_t size;
    uint32_t use_report_number_format;
    uint32_t use_report_date_format;
};
inline constexpr uint16_t kSeparatedOptionsSize = 10;

struct CharSeparatedOptions {  // character-separated
    uint16_t size;
    uint32_t use_report_number_format;
    uint32_t use_report_date_format;
    char quote;
    const char* separator;
};
inline constexpr uint16_t kCharSeparatedOptionsSize = sizeof(CharSeparatedOptions);

struct HtmlOptions {
    uint16_t size;
    const char* file_name;
    uint8_t reserved[32];
};
inline constexpr uint16_t kHtmlOptionsSize = sizeof(HtmlOptions);

struct OdbcOptions {
    uint16_t size;
    const char* source;
    const char* user;
    const char* password;
    const char* table;
};
inline constexpr uint16_t kOdbcOptionsSize = sizeof(OdbcOptions);

struct PaginatedTextOptions {
    uint16_t size;
    uint16_t lines_per_page;
};
inline constexpr uint16_t kPaginatedTextOptionsSize = 4;

struct TabularOptions {  // spreadsheet type 4
    uint16_t size;
    uint32_t reserved;
};
inline constexpr uint16_t kTabularOptionsSize = 6;

struct DiskOptions {
    uint16_t size;
    const char* file_name;
};
inline constexpr uint16_t kDiskOptionsSize = sizeof(DiskOptions);

struct MailOptions {
    uint16_t size;
    const char* to_list;  // each null when empty
    const char* cc_list;
    const char* subject;
    const char* message;
    uint8_t reserved[6];
};
inline constexpr uint16_t kMailOptionsSize = sizeof(MailOptions);

struct ExchangeOptions {
    uint16_t size;
    const char* profile;
    const char* password;
    uint16_t kind;  // 1011
    const char* folder;
};
inline constexpr uint16_t kExchangeOptionsSize = sizeof(ExchangeOptions);

struct PrintOptions {  // SetPrintOptions
    uint16_t size;
    uint16_t start_page;  // 0: from the first
    uint16_t stop_page;   // 0: to the last
    uint16_t copies;      // 0: as set
    uint16_t collation;   // 0 uncollated, 1 collated, 2 default
};
inline constexpr uint16_t kPrintOptionsSize = 10;

struct SessionInfo {  // SetNthTableSessionInfo
    uint16_t size;
    char user_id[128];
    char password[128];
    uint32_t session_handle;
};
inline constexpr uint16_t kSessionInfoSize = 262;

struct LogOnInfo {  // Get/SetNthTableLogOnInfo, ServerLogOn/Off
    uint16_t size;
    char server[128];
    char database[128];
    char user_id[128];
    char password[128];
};
inline constexpr uint16_t kLogOnInfoSize = 514;

struct TableLocation {  // Get/SetNthTableLocation
    uint16_t size;
    char location[256];
};
inline constexpr uint16_t kTableLocationSize = 258;

struct SectionOptions {  // SetSectionFormat: flags 0, 1 or -1 (keep)
    uint16_t size;
    int16_t visible, new_page_before, new_page_after, keep_together, suppress_blank,
        reset_page_after, print_at_bottom;
    int32_t background_colour;  // r + 256 g + 65536 b; -2 keep
    int16_t underlay, free_form, new_page_each;
};
inline constexpr uint16_t kSectionOptionsSize = 26;

struct GraphDataInfo {
    uint16_t size;
    int16_t row_group, column_group, summarized_field, direction;
};
inline constexpr uint16_t kGraphDataInfoSize = 10;

struct GraphTextInfo {  // texts t1 to t8 at 2, 130, 258, 514, 386, 642, 770, 898
    uint16_t size;
    char title[128];          // t1
    char sub_title[128];      // t2
    char foot_note[128];      // t3
    char series_title[128];   // t5
    char groups_title[128];   // t4
    char x_axis_title[128];   // t6
    char y_axis_title[128];   // t7
    char z_axis_title[128];   // t8
};
inline constexpr uint16_t kGraphTextInfoSize = 1026;

struct GraphOptions {
    uint16_t size;
    double min_value;    // 2
    double max_value;    // 10
    int32_t show_legend;  // 18
    int32_t show_grid;    // 22
    int32_t vertical;     // 26: 1 vertical, 0 horizontal
    int32_t show_data;    // 30
    char font_face[128];  // 34
};
inline constexpr uint16_t kGraphOptionsSize = 162;

struct ParameterFieldInfo {
    uint16_t size;
    uint16_t value_type;         // 0 number, 1 currency, 2 Boolean, 3 date, 4 text
    uint16_t default_value_set;  // 4
    uint16_t current_value_set;  // 6
    char name[256];              // 8
    char prompt[256];            // 264
    char default_value[256];     // 520
    char current_value[256];     // 776
    char report_name[128];       // 1032
    uint16_t needs_current_value;  // 1160
};
inline constexpr uint16_t kParameterFieldInfoSize = 1162;

struct TablePrivateInfo {
    uint16_t size;
    uint16_t data_length;
    uint32_t tag;
    const void* data;
};
inline constexpr uint16_t kTablePrivateInfoSize = sizeof(TablePrivateInfo);

struct SubreportInfo {
    uint16_t size;
    char name[128];
    uint16_t links;
};
inline constexpr uint16_t kSubreportInfoSize = 132;

// The printer settings the printer dialog chose (SelectPrinter's device
// mode): the fields marked in `fields` hold.
inline constexpr uint32_t kDmOrientation = 0x0001, kDmPaper = 0x0002, kDmCopies = 0x0100,
                          kDmCollate = 0x8000;
struct DeviceMode {
    uint16_t size;
    uint32_t fields;
    int16_t orientation;  // 1 portrait, 2 landscape
    int16_t copies;
    int16_t collate;      // 0 or 1
    char paper[32];       // a paper name of the printing layer
};
inline constexpr uint16_t kDeviceModeSize = 44;

#pragma pack(pop)

static_assert(sizeof(DeviceMode) == kDeviceModeSize);

static_assert(sizeof(JobInfo) == kJobInfoSize);
static_assert(sizeof(WindowOptions) == kWindowOptionsSize);
static_assert(sizeof(SeparatedOptions) == kSeparatedOptionsSize);
static_assert(sizeof(PaginatedTextOptions) == kPaginatedTextOptionsSize);
static_assert(sizeof(TabularOptions) == kTabularOptionsSize);
static_assert(sizeof(PrintOptions) == kPrintOptionsSize);
static_assert(sizeof(SessionInfo) == kSessionInfoSize);
static_assert(sizeof(LogOnInfo) == kLogOnInfoSize);
static_assert(sizeof(TableLocation) == kTableLocationSize);
static_assert(sizeof(SectionOptions) == kSectionOptionsSize);
static_assert(offsetof(SectionOptions, background_colour) == 16);
static_assert(sizeof(GraphDataInfo) == kGraphDataInfoSize);
static_assert(sizeof(GraphTextInfo) == kGraphTextInfoSize);
static_assert(offsetof(GraphTextInfo, series_title) == 386);
static_assert(offsetof(GraphTextInfo, groups_title) == 514);
static_assert(sizeof(GraphOptions) == kGraphOptionsSize);
static_assert(offsetof(GraphOptions, font_face) == 34);
static_assert(sizeof(ParameterFieldInfo) == kParameterFieldInfoSize);
static_assert(offsetof(ParameterFieldInfo, current_value) == 776);
static_assert(sizeof(SubreportInfo) == kSubreportInfoSize);

// ---- ordinals ----------------------------------------------------------------
enum pe_ordinal : int {
    kOrdinalEngineOpen = 6, kOrdinalEngineClose = 7, kOrdinalJobOpen = 9,
    kOrdinalJobClose = 10, kOrdinalJobStart = 11,
    kOrdinalSubreportJobOpen = 1004, kOrdinalSubreportJobClose = 1005,
    kOrdinalJobErrorCode = 35, kOrdinalJobErrorText = 36, kOrdinalJobStatus = 48,
    kOrdinalOutputToWindow = 17, kOrdinalShowPrintControls = 72, kOrdinalSetWindowOptions = 1133,
    kOrdinalOutputToPrinter = 40, kOrdinalExportTo = 67, kOrdinalSelectPrinter = 41,
    kOrdinalShowFirstPage = 69, kOrdinalShowNextPage = 68, kOrdinalShowLastPage = 71,
    kOrdinalShowPreviousPage = 70, kOrdinalShowNthPage = 97,
    kOrdinalGetPageCount = 96, kOrdinalZoomPreview = 98, kOrdinalNextZoomLevel = 94,
    kOrdinalSetPrintOptions = 47, kOrdinalSetDetailCopies = 46, kOrdinalGetMargins = 112,
    kOrdinalSetMargins = 42,
    kOrdinalSetPrintDate = 65, kOrdinalSetReportTitle = 51, kOrdinalSetDialogParent = 1006,
    kOrdinalEnableProgressDialog = 1007,
    kOrdinalSetNthTablePrivateInfo = 1163, kOrdinalDiscardJobSavedData = 107,
    kOrdinalSetSqlQuery = 76, kOrdinalGetSqlQuery = 75,
    kOrdinalSetFormula = 30, kOrdinalGetSelectionFormula = 31, kOrdinalSetSelectionFormula = 32,
    kOrdinalGetGroupSelectionFormula = 33, kOrdinalSetGroupSelectionFormula = 34,
    kOrdinalGetSortFieldCount = 21, kOrdinalDeleteNthSortField = 24, kOrdinalSetNthSortField = 23,
    kOrdinalGetGroupSortFieldCount = 25, kOrdinalDeleteNthGroupSortField = 28,
    kOrdinalSetNthGroupSortField = 27,
    kOrdinalSetGroupCondition = 49, kOrdinalSetMinSectionHeight = 44,
    kOrdinalSetSectionFormat = 64, kOrdinalSetFont = 45,
    kOrdinalSetGraphType = 124, kOrdinalSetGraphData = 125, kOrdinalSetGraphText = 126,
    kOrdinalGetGraphOptions = 123, kOrdinalSetGraphOptions = 127,
    kOrdinalGetStoredProcParamCount = 117, kOrdinalGetNthStoredProcParam = 118,
    kOrdinalSetNthStoredProcParam = 119,
    kOrdinalGetParameterFieldCount = 1008, kOrdinalGetNthParameterField = 1009,
    kOrdinalSetNthParameterField = 1010,
    kOrdinalGetTableCount = 53, kOrdinalSetNthTableSessionInfo = 56,
    kOrdinalGetNthTableLogOnInfo = 57, kOrdinalSetNthTableLogOnInfo = 58,
    kOrdinalGetNthTableLocation = 59, kOrdinalSetNthTableLocation = 60,
    kOrdinalServerLogOn = 62, kOrdinalServerLogOff = 63,
    kOrdinalGetSectionCount = 129, kOrdinalGetNthSectionCode = 130,
    kOrdinalGetSubreportCountInSection = 1000, kOrdinalGetNthSubreportInSection = 1001,
    kOrdinalGetSubreportInfo = 1002,
};
// The exported name of an ordinal: "ZVKPE_" followed by its number.
inline constexpr const char* kExportPrefix = "ZVKPE_";

// ---- entries -----------------------------------------------------------------
pe_bool EngineOpen();
void EngineClose();
pe_job JobOpen(const char* report_path);
pe_bool JobClose(pe_job job);
pe_bool JobStart(pe_job job, pe_bool wait);
pe_job SubreportJobOpen(pe_job parent, const char* subreport_name);
pe_bool SubreportJobClose(pe_job job);

int16_t JobErrorCode(pe_job job);
pe_bool JobErrorText(pe_job job, void** text_handle, int16_t* length);
int32_t JobStatus(pe_job job, JobInfo* info);  // a pe_status, 0 on failure

pe_bool OutputToWindow(pe_job job, const char* title, int32_t left, int32_t top, int32_t width,
                       int32_t height, uint32_t style, uintptr_t parent);
pe_bool ShowPrintControls(pe_job job, pe_bool show);
pe_bool SetWindowOptions(pe_job job, const WindowOptions* options);
pe_bool OutputToPrinter(pe_job job, int16_t copies);
pe_bool ExportTo(pe_job job, const ExportOptions* options);
// device_mode: the printer settings block of the printer dialog, or null.
pe_bool SelectPrinter(pe_job job, const char* driver, const char* printer, const char* port,
                      const void* device_mode);

pe_bool ShowFirstPage(pe_job job);
pe_bool ShowNextPage(pe_job job);
pe_bool ShowLastPage(pe_job job);
pe_bool ShowPreviousPage(pe_job job);
pe_bool ShowNthPage(pe_job job, int16_t page);
int16_t GetPageCount(pe_job job);
pe_bool ZoomPreview(pe_job job, int16_t level);  // 0 full size, 1 page width, 2 whole page, 25..400 percent
pe_bool NextZoomLevel(pe_job job);

pe_bool SetPrintOptions(pe_job job, const PrintOptions* options);
pe_bool SetDetailCopies(pe_job job, int16_t copies);
pe_bool GetMargins(pe_job job, uint16_t* left, uint16_t* right, uint16_t* top, uint16_t* bottom);
pe_bool SetMargins(pe_job job, uint16_t left, uint16_t right, uint16_t top, uint16_t bottom);
pe_bool SetPrintDate(pe_job job, int16_t year, int16_t month, int16_t day);
pe_bool SetReportTitle(pe_job job, const char* title);
pe_bool SetDialogParent(pe_job job, uintptr_t parent);
pe_bool EnableProgressDialog(pe_job job, pe_bool enable);

pe_bool SetNthTablePrivateInfo(pe_job job, int16_t table, const TablePrivateInfo* info);
pe_bool DiscardJobSavedData(pe_job job);
pe_bool SetSqlQuery(pe_job job, const char* query);
pe_bool GetSqlQuery(pe_job job, void** text_handle, int16_t* length);

pe_bool SetFormula(pe_job job, const char* name, const char* text);
pe_bool GetSelectionFormula(pe_job job, void** text_handle, int16_t* length);
pe_bool SetSelectionFormula(pe_job job, const char* text);
pe_bool GetGroupSelectionFormula(pe_job job, void** text_handle, int16_t* length);
pe_bool SetGroupSelectionFormula(pe_job job, const char* text);

int16_t GetSortFieldCount(pe_job job);
pe_bool DeleteNthSortField(pe_job job, int16_t n);
// direction: 1 ascending, 0 descending
pe_bool SetNthSortField(pe_job job, int16_t n, const char* name, int16_t direction);
int16_t GetGroupSortFieldCount(pe_job job);
pe_bool DeleteNthGroupSortField(pe_job job, int16_t n);
pe_bool SetNthGroupSortField(pe_job job, int16_t n, const char* name, int16_t direction);

pe_bool SetGroupCondition(pe_job job, int16_t section, const char* field, int16_t condition,
                          int16_t direction);
pe_bool SetMinSectionHeight(pe_job job, int16_t section, int16_t height);
pe_bool SetSectionFormat(pe_job job, int16_t section, const SectionOptions* options);
// face null: keep; flags -1 keep; weight 0 keep.
pe_bool SetFont(pe_job job, int16_t section, int16_t scope, const char* face, int16_t family,
                int16_t pitch, int16_t char_set, int16_t point_size, int16_t italic,
                int16_t underline, int16_t strike_out, int16_t weight);

pe_bool SetGraphType(pe_job job, int16_t section, int16_t graph, int16_t type);
pe_bool SetGraphData(pe_job job, int16_t section, int16_t graph, const GraphDataInfo* data);
pe_bool SetGraphText(pe_job job, int16_t section, int16_t graph, const GraphTextInfo* text);
pe_bool GetGraphOptions(pe_job job, int16_t section, int16_t graph, GraphOptions* options);
pe_bool SetGraphOptions(pe_job job, int16_t section, int16_t graph, const GraphOptions* options);

int16_t GetStoredProcParamCount(pe_job job);
pe_bool GetNthStoredProcParam(pe_job job, int16_t n, void** text_handle, int16_t* length);
pe_bool SetNthStoredProcParam(pe_job job, int16_t n, const char* value);

int16_t GetParameterFieldCount(pe_job job);
pe_bool GetNthParameterField(pe_job job, int16_t n, ParameterFieldInfo* info);
pe_bool SetNthParameterField(pe_job job, int16_t n, const ParameterFieldInfo* info);

int16_t GetTableCount(pe_job job);
pe_bool SetNthTableSessionInfo(pe_job job, int16_t table, const SessionInfo* info,
                               pe_bool propagate);
pe_bool GetNthTableLogOnInfo(pe_job job, int16_t table, LogOnInfo* info);
pe_bool SetNthTableLogOnInfo(pe_job job, int16_t table, const LogOnInfo* info, pe_bool propagate);
pe_bool GetNthTableLocation(pe_job job, int16_t table, TableLocation* location);
pe_bool SetNthTableLocation(pe_job job, int16_t table, const TableLocation* location);
pe_bool ServerLogOn(const char* library, const LogOnInfo* info);
pe_bool ServerLogOff(const char* library, const LogOnInfo* info);

int16_t GetSectionCount(pe_job job);
int16_t GetNthSectionCode(pe_job job, int16_t n);
int16_t GetSubreportCountInSection(pe_job job, int16_t section);
uint32_t GetNthSubreportInSection(pe_job job, int16_t section, int16_t n);
pe_bool GetSubreportInfo(pe_job job, uint32_t subreport, SubreportInfo* info);

// Not an ordinal entry: the window layer a job's preview window is made
// on, lent by the printing control's container (null: none, and a print to
// the window fails).  Exported by name ("SetWindowLayer").
pe_bool SetWindowLayer(pe_job job, ui::WindowLayer* layer);

}  // namespace zvk::prneng
