// The print engine's library (libzvkprneng.so): every entry exported
// under the name that carries its ordinal, ZVKPE_<ordinal>, with C
// linkage, the bound-data link under "GetCtrlEnvLink", and the window
// layer a job's preview window is made on under "SetWindowLayer".
#include "controls/report/engine/bound_link.h"
#include "controls/report/engine/print_engine.h"

namespace prneng = zvk::prneng;

// Gives the print engine a flat C surface: each function here makes one call to its namesake in
// zvk::prneng and hands the result back unchanged, so checks, locking and job state lie below this
// layer. A job handle from ZVKPE_9 or ZVKPE_1004 ties the calls together: settings are pushed to
// it, ZVKPE_11 runs it, and status, pages and errors are read back through it. Default visibility
// keeps these symbols in the dynamic table even when the library is built with hidden visibility.
// C linkage drops parameter types from the symbol, so a caller with a different signature still
// links.
#define ZVKPE_EXPORT __attribute__((visibility("default")))

extern "C" {

// The prneng:: qualifier is essential: the exported function has the same name, so an unqualified
// call would find this one and recurse without end. SetWindowLayer needs it for the same reason.
ZVKPE_EXPORT prneng::CtrlEnvLink* GetCtrlEnvLink() { return prneng::GetCtrlEnvLink(); }
// The layer is lent, not handed over: the job keeps a plain pointer to it, so the caller must keep
// it alive while the preview uses it. A job starts with no layer, and opening a preview then fails
// with the job's error, so call this before starting a job that goes to a window.
ZVKPE_EXPORT prneng::pe_bool SetWindowLayer(prneng::pe_job job, zvk::ui::WindowLayer* layer) {
    return prneng::SetWindowLayer(job, layer);
}

ZVKPE_EXPORT prneng::pe_bool ZVKPE_6() { return prneng::EngineOpen(); }  // EngineOpen
// Alone among these entries it returns nothing, so a caller can't learn from it whether closing
// worked.
ZVKPE_EXPORT void ZVKPE_7() { prneng::EngineClose(); }  // EngineClose
ZVKPE_EXPORT prneng::pe_job ZVKPE_9(const char* report_path) { return prneng::JobOpen(report_path); }  // JobOpen
ZVKPE_EXPORT prneng::pe_bool ZVKPE_10(prneng::pe_job job) { return prneng::JobClose(job); }  // JobClose
// The settings must be in place before this call, since the run reads them from the job. When
// rendering fails the reason is left on the job, to be fetched with ZVKPE_35 and ZVKPE_36 while
// the handle is still open.
ZVKPE_EXPORT prneng::pe_bool ZVKPE_11(prneng::pe_job job, prneng::pe_bool wait) { return prneng::JobStart(job, wait); }  // JobStart
// The result is a job handle of its own, and the new job records its parent's handle. It has its
// own closing entry, ZVKPE_1005, apart from ZVKPE_10 for main jobs.
ZVKPE_EXPORT prneng::pe_job ZVKPE_1004(prneng::pe_job parent, const char* subreport_name) { return prneng::SubreportJobOpen(parent, subreport_name); }  // SubreportJobOpen
ZVKPE_EXPORT prneng::pe_bool ZVKPE_1005(prneng::pe_job job) { return prneng::SubreportJobClose(job); }  // SubreportJobClose
ZVKPE_EXPORT int16_t ZVKPE_35(prneng::pe_job job) { return prneng::JobErrorCode(job); }  // JobErrorCode
// Text comes back as a pair, an untyped handle and a length, both written through the caller's
// pointers. The same pair serves ZVKPE_75, ZVKPE_31, ZVKPE_33 and ZVKPE_118. The length is an
// int16_t, so it can express at most 32767.
ZVKPE_EXPORT prneng::pe_bool ZVKPE_36(prneng::pe_job job, void** text_handle, int16_t* length) { return prneng::JobErrorText(job, text_handle, length); }  // JobErrorText
// Returns a 32-bit status rather than a pe_bool, so don't test it as success or failure. A job
// that has not been started holds kStatusNotStarted.
ZVKPE_EXPORT int32_t ZVKPE_48(prneng::pe_job job, prneng::JobInfo* info) { return prneng::JobStatus(job, info); }  // JobStatus
// A job has a single destination, which is the window until changed; printer and export are the
// alternatives, not additions.
ZVKPE_EXPORT prneng::pe_bool ZVKPE_17(prneng::pe_job job, const char* title, int32_t left, int32_t top, int32_t width, int32_t height, uint32_t style, uintptr_t parent) { return prneng::OutputToWindow(job, title, left, top, width, height, style, parent); }  // OutputToWindow
ZVKPE_EXPORT prneng::pe_bool ZVKPE_72(prneng::pe_job job, prneng::pe_bool show) { return prneng::ShowPrintControls(job, show); }  // ShowPrintControls
ZVKPE_EXPORT prneng::pe_bool ZVKPE_1133(prneng::pe_job job, const prneng::WindowOptions* options) { return prneng::SetWindowOptions(job, options); }  // SetWindowOptions
ZVKPE_EXPORT prneng::pe_bool ZVKPE_40(prneng::pe_job job, int16_t copies) { return prneng::OutputToPrinter(job, copies); }  // OutputToPrinter
ZVKPE_EXPORT prneng::pe_bool ZVKPE_67(prneng::pe_job job, const prneng::ExportOptions* options) { return prneng::ExportTo(job, options); }  // ExportTo
// The three names are all const char*, so swapping driver, printer and port compiles without
// complaint. device_mode is untyped and its layout goes unchecked here; what the job keeps of a
// device mode is orientation, paper and collation.
ZVKPE_EXPORT prneng::pe_bool ZVKPE_41(prneng::pe_job job, const char* driver, const char* printer, const char* port, const void* device_mode) { return prneng::SelectPrinter(job, driver, printer, port, device_mode); }  // SelectPrinter
// The four paging entries share one signature and their ordinals don't follow reading order: 69
// first, 68 next, 71 last, 70 previous. The compiler can't catch a mix-up, so check the number
// against the call when editing.
ZVKPE_EXPORT prneng::pe_bool ZVKPE_69(prneng::pe_job job) { return prneng::ShowFirstPage(job); }  // ShowFirstPage
ZVKPE_EXPORT prneng::pe_bool ZVKPE_68(prneng::pe_job job) { return prneng::ShowNextPage(job); }  // ShowNextPage
ZVKPE_EXPORT prneng::pe_bool ZVKPE_71(prneng::pe_job job) { return prneng::ShowLastPage(job); }  // ShowLastPage
ZVKPE_EXPORT prneng::pe_bool ZVKPE_70(prneng::pe_job job) { return prneng::ShowPreviousPage(job); }  // ShowPreviousPage
ZVKPE_EXPORT prneng::pe_bool ZVKPE_97(prneng::pe_job job, int16_t page) { return prneng::ShowNthPage(job, page); }  // ShowNthPage
ZVKPE_EXPORT int16_t ZVKPE_96(prneng::pe_job job) { return prneng::GetPageCount(job); }  // GetPageCount
ZVKPE_EXPORT prneng::pe_bool ZVKPE_98(prneng::pe_job job, int16_t level) { return prneng::ZoomPreview(job, level); }  // ZoomPreview
ZVKPE_EXPORT prneng::pe_bool ZVKPE_94(prneng::pe_job job) { return prneng::NextZoomLevel(job); }  // NextZoomLevel
ZVKPE_EXPORT prneng::pe_bool ZVKPE_47(prneng::pe_job job, const prneng::PrintOptions* options) { return prneng::SetPrintOptions(job, options); }  // SetPrintOptions
// Separate from the copies given to ZVKPE_40: the job holds detail copies and printer copies in
// two fields, each starting at 1.
ZVKPE_EXPORT prneng::pe_bool ZVKPE_46(prneng::pe_job job, int16_t copies) { return prneng::SetDetailCopies(job, copies); }  // SetDetailCopies
ZVKPE_EXPORT prneng::pe_bool ZVKPE_112(prneng::pe_job job, uint16_t* left, uint16_t* right, uint16_t* top, uint16_t* bottom) { return prneng::GetMargins(job, left, right, top, bottom); }  // GetMargins
// Margins are in twips, 1440 to the inch, in the order left, right, top, bottom, the same as in
// ZVKPE_112 and in the job's array. A new job has 360 on each side, a quarter of an inch.
ZVKPE_EXPORT prneng::pe_bool ZVKPE_42(prneng::pe_job job, uint16_t left, uint16_t right, uint16_t top, uint16_t bottom) { return prneng::SetMargins(job, left, right, top, bottom); }  // SetMargins
// The order is year, month, day. Zeros, the job's initial values, stand for today.
ZVKPE_EXPORT prneng::pe_bool ZVKPE_65(prneng::pe_job job, int16_t year, int16_t month, int16_t day) { return prneng::SetPrintDate(job, year, month, day); }  // SetPrintDate
ZVKPE_EXPORT prneng::pe_bool ZVKPE_51(prneng::pe_job job, const char* title) { return prneng::SetReportTitle(job, title); }  // SetReportTitle
ZVKPE_EXPORT prneng::pe_bool ZVKPE_1006(prneng::pe_job job, uintptr_t parent) { return prneng::SetDialogParent(job, parent); }  // SetDialogParent
ZVKPE_EXPORT prneng::pe_bool ZVKPE_1007(prneng::pe_job job, prneng::pe_bool enable) { return prneng::EnableProgressDialog(job, enable); }  // EnableProgressDialog
ZVKPE_EXPORT prneng::pe_bool ZVKPE_1163(prneng::pe_job job, int16_t table, const prneng::TablePrivateInfo* info) { return prneng::SetNthTablePrivateInfo(job, table, info); }  // SetNthTablePrivateInfo
// Takes no flag, unlike ZVKPE_72 or ZVKPE_1007, so this entry offers no way to switch the
// discarding off again.
ZVKPE_EXPORT prneng::pe_bool ZVKPE_107(prneng::pe_job job) { return prneng::DiscardJobSavedData(job); }  // DiscardJobSavedData
ZVKPE_EXPORT prneng::pe_bool ZVKPE_76(prneng::pe_job job, const char* query) { return prneng::SetSqlQuery(job, query); }  // SetSqlQuery
ZVKPE_EXPORT prneng::pe_bool ZVKPE_75(prneng::pe_job job, void** text_handle, int16_t* length) { return prneng::GetSqlQuery(job, text_handle, length); }  // GetSqlQuery
// The job files its formulas under lower-case names, so names that differ only in case mean the
// same formula.
ZVKPE_EXPORT prneng::pe_bool ZVKPE_30(prneng::pe_job job, const char* name, const char* text) { return prneng::SetFormula(job, name, text); }  // SetFormula
ZVKPE_EXPORT prneng::pe_bool ZVKPE_31(prneng::pe_job job, void** text_handle, int16_t* length) { return prneng::GetSelectionFormula(job, text_handle, length); }  // GetSelectionFormula
// An empty or blank text parses as the formula that is true for each row, so it lifts the
// selection. Otherwise a row stays on true and is dropped on false or null. ZVKPE_34 has the same
// signature but concerns groups, so swapping the two would compile.
ZVKPE_EXPORT prneng::pe_bool ZVKPE_32(prneng::pe_job job, const char* text) { return prneng::SetSelectionFormula(job, text); }  // SetSelectionFormula
ZVKPE_EXPORT prneng::pe_bool ZVKPE_33(prneng::pe_job job, void** text_handle, int16_t* length) { return prneng::GetGroupSelectionFormula(job, text_handle, length); }  // GetGroupSelectionFormula
ZVKPE_EXPORT prneng::pe_bool ZVKPE_34(prneng::pe_job job, const char* text) { return prneng::SetGroupSelectionFormula(job, text); }  // SetGroupSelectionFormula
ZVKPE_EXPORT int16_t ZVKPE_21(prneng::pe_job job) { return prneng::GetSortFieldCount(job); }  // GetSortFieldCount
ZVKPE_EXPORT prneng::pe_bool ZVKPE_24(prneng::pe_job job, int16_t n) { return prneng::DeleteNthSortField(job, n); }  // DeleteNthSortField
// Direction is 1 for ascending and 0 for descending. Sort fields and group sort fields are
// separate lists in the job, reached by 21, 24, 23 and by 25, 28, 27 with matching signatures.
ZVKPE_EXPORT prneng::pe_bool ZVKPE_23(prneng::pe_job job, int16_t n, const char* name, int16_t direction) { return prneng::SetNthSortField(job, n, name, direction); }  // SetNthSortField
ZVKPE_EXPORT int16_t ZVKPE_25(prneng::pe_job job) { return prneng::GetGroupSortFieldCount(job); }  // GetGroupSortFieldCount
ZVKPE_EXPORT prneng::pe_bool ZVKPE_28(prneng::pe_job job, int16_t n) { return prneng::DeleteNthGroupSortField(job, n); }  // DeleteNthGroupSortField
ZVKPE_EXPORT prneng::pe_bool ZVKPE_27(prneng::pe_job job, int16_t n, const char* name, int16_t direction) { return prneng::SetNthGroupSortField(job, n, name, direction); }  // SetNthGroupSortField
// Takes a section, whereas the job keeps its group conditions by group number counted from 1, so
// the translation happens below this layer. Condition comes before direction, and both are
// int16_t.
ZVKPE_EXPORT prneng::pe_bool ZVKPE_49(prneng::pe_job job, int16_t section, const char* field, int16_t condition, int16_t direction) { return prneng::SetGroupCondition(job, section, field, condition, direction); }  // SetGroupCondition
ZVKPE_EXPORT prneng::pe_bool ZVKPE_44(prneng::pe_job job, int16_t section, int16_t height) { return prneng::SetMinSectionHeight(job, section, height); }  // SetMinSectionHeight
ZVKPE_EXPORT prneng::pe_bool ZVKPE_64(prneng::pe_job job, int16_t section, const prneng::SectionOptions* options) { return prneng::SetSectionFormat(job, section, options); }  // SetSectionFormat
// Eight int16_t arguments follow the face, so their order must match the engine's exactly. In the
// job's font override an empty face means keep the present one, and italic, underline and
// strike-out start at -1, distinct from 0 and 1.
ZVKPE_EXPORT prneng::pe_bool ZVKPE_45(prneng::pe_job job, int16_t section, int16_t scope, const char* face, int16_t family, int16_t pitch, int16_t char_set, int16_t point_size, int16_t italic, int16_t underline, int16_t strike_out, int16_t weight) { return prneng::SetFont(job, section, scope, face, family, pitch, char_set, point_size, italic, underline, strike_out, weight); }  // SetFont
ZVKPE_EXPORT prneng::pe_bool ZVKPE_124(prneng::pe_job job, int16_t section, int16_t graph, int16_t type) { return prneng::SetGraphType(job, section, graph, type); }  // SetGraphType
ZVKPE_EXPORT prneng::pe_bool ZVKPE_125(prneng::pe_job job, int16_t section, int16_t graph, const prneng::GraphDataInfo* data) { return prneng::SetGraphData(job, section, graph, data); }  // SetGraphData
ZVKPE_EXPORT prneng::pe_bool ZVKPE_126(prneng::pe_job job, int16_t section, int16_t graph, const prneng::GraphTextInfo* text) { return prneng::SetGraphText(job, section, graph, text); }  // SetGraphText
// The options pointer is not const because the engine fills it; ZVKPE_127 takes it const as input.
// The same difference separates 57 from 58, 59 from 60 and 1009 from 1010.
ZVKPE_EXPORT prneng::pe_bool ZVKPE_123(prneng::pe_job job, int16_t section, int16_t graph, prneng::GraphOptions* options) { return prneng::GetGraphOptions(job, section, graph, options); }  // GetGraphOptions
ZVKPE_EXPORT prneng::pe_bool ZVKPE_127(prneng::pe_job job, int16_t section, int16_t graph, const prneng::GraphOptions* options) { return prneng::SetGraphOptions(job, section, graph, options); }  // SetGraphOptions
ZVKPE_EXPORT int16_t ZVKPE_117(prneng::pe_job job) { return prneng::GetStoredProcParamCount(job); }  // GetStoredProcParamCount
ZVKPE_EXPORT prneng::pe_bool ZVKPE_118(prneng::pe_job job, int16_t n, void** text_handle, int16_t* length) { return prneng::GetNthStoredProcParam(job, n, text_handle, length); }  // GetNthStoredProcParam
ZVKPE_EXPORT prneng::pe_bool ZVKPE_119(prneng::pe_job job, int16_t n, const char* value) { return prneng::SetNthStoredProcParam(job, n, value); }  // SetNthStoredProcParam
ZVKPE_EXPORT int16_t ZVKPE_1008(prneng::pe_job job) { return prneng::GetParameterFieldCount(job); }  // GetParameterFieldCount
ZVKPE_EXPORT prneng::pe_bool ZVKPE_1009(prneng::pe_job job, int16_t n, prneng::ParameterFieldInfo* info) { return prneng::GetNthParameterField(job, n, info); }  // GetNthParameterField
ZVKPE_EXPORT prneng::pe_bool ZVKPE_1010(prneng::pe_job job, int16_t n, const prneng::ParameterFieldInfo* info) { return prneng::SetNthParameterField(job, n, info); }  // SetNthParameterField
ZVKPE_EXPORT int16_t ZVKPE_53(prneng::pe_job job) { return prneng::GetTableCount(job); }  // GetTableCount
ZVKPE_EXPORT prneng::pe_bool ZVKPE_56(prneng::pe_job job, int16_t table, const prneng::SessionInfo* info, prneng::pe_bool propagate) { return prneng::SetNthTableSessionInfo(job, table, info, propagate); }  // SetNthTableSessionInfo
ZVKPE_EXPORT prneng::pe_bool ZVKPE_57(prneng::pe_job job, int16_t table, prneng::LogOnInfo* info) { return prneng::GetNthTableLogOnInfo(job, table, info); }  // GetNthTableLogOnInfo
ZVKPE_EXPORT prneng::pe_bool ZVKPE_58(prneng::pe_job job, int16_t table, const prneng::LogOnInfo* info, prneng::pe_bool propagate) { return prneng::SetNthTableLogOnInfo(job, table, info, propagate); }  // SetNthTableLogOnInfo
ZVKPE_EXPORT prneng::pe_bool ZVKPE_59(prneng::pe_job job, int16_t table, prneng::TableLocation* location) { return prneng::GetNthTableLocation(job, table, location); }  // GetNthTableLocation
ZVKPE_EXPORT prneng::pe_bool ZVKPE_60(prneng::pe_job job, int16_t table, const prneng::TableLocation* location) { return prneng::SetNthTableLocation(job, table, location); }  // SetNthTableLocation
// Takes a library name instead of a job handle, so unlike ZVKPE_58 the call names no job or table.
// ZVKPE_63 is its counterpart and takes the same arguments.
ZVKPE_EXPORT prneng::pe_bool ZVKPE_62(const char* library, const prneng::LogOnInfo* info) { return prneng::ServerLogOn(library, info); }  // ServerLogOn
ZVKPE_EXPORT prneng::pe_bool ZVKPE_63(const char* library, const prneng::LogOnInfo* info) { return prneng::ServerLogOff(library, info); }  // ServerLogOff
ZVKPE_EXPORT int16_t ZVKPE_129(prneng::pe_job job) { return prneng::GetSectionCount(job); }  // GetSectionCount
// Turns a position, bounded by the count from ZVKPE_129, into a section code. Settings such as
// minimum height, format and font are kept under that code, not under the position.
ZVKPE_EXPORT int16_t ZVKPE_130(prneng::pe_job job, int16_t n) { return prneng::GetNthSectionCode(job, n); }  // GetNthSectionCode
ZVKPE_EXPORT int16_t ZVKPE_1000(prneng::pe_job job, int16_t section) { return prneng::GetSubreportCountInSection(job, section); }  // GetSubreportCountInSection
// The 32-bit result is what ZVKPE_1002 takes as its subreport argument. It is not a job handle;
// ZVKPE_1004 opens a subreport's job by name.
ZVKPE_EXPORT uint32_t ZVKPE_1001(prneng::pe_job job, int16_t section, int16_t n) { return prneng::GetNthSubreportInSection(job, section, n); }  // GetNthSubreportInSection
ZVKPE_EXPORT prneng::pe_bool ZVKPE_1002(prneng::pe_job job, uint32_t subreport, prneng::SubreportInfo* info) { return prneng::GetSubreportInfo(job, subreport, info); }  // GetSubreportInfo

}  // extern "C"
