// The print engine as the report control reaches it: the engine's library
// libzvkprneng.so, loaded once through the platform loader, its entries
// bound by the names that carry their ordinals (ZVKPE_<ordinal>), and its
// bound-data link by the name "GetCtrlEnvLink".  The
// control calls the engine only through this table.
#pragma once
#include <string>

#include "controls/report/engine/bound_link.h"
#include "controls/report/engine/print_engine.h"

namespace zvk::ctl::report {

// The engine entries the control calls, each with its ordinal.
#define ZVK_REPORT_ENGINE_ENTRIES(E)                                                                  \
    E(EngineOpen) E(EngineClose) E(JobOpen) E(JobClose) E(JobStart) E(SubreportJobOpen)               \
    E(SubreportJobClose) E(JobErrorCode) E(JobErrorText) E(JobStatus) E(OutputToWindow)              \
    E(ShowPrintControls) E(SetWindowOptions) E(OutputToPrinter) E(ExportTo) E(SelectPrinter)         \
    E(ShowFirstPage) E(ShowNextPage) E(ShowLastPage) E(ShowPreviousPage) E(ShowNthPage)              \
    E(GetPageCount) E(ZoomPreview) E(NextZoomLevel) E(SetPrintOptions) E(SetDetailCopies)            \
    E(GetMargins) E(SetMargins) E(SetPrintDate) E(SetReportTitle) E(SetDialogParent)                 \
    E(EnableProgressDialog) E(SetNthTablePrivateInfo) E(DiscardJobSavedData) E(SetSqlQuery)          \
    E(GetSqlQuery) E(SetFormula) E(GetSelectionFormula) E(SetSelectionFormula)                       \
    E(GetGroupSelectionFormula) E(SetGroupSelectionFormula) E(GetSortFieldCount)                     \
    E(DeleteNthSortField) E(SetNthSortField) E(GetGroupSortFieldCount) E(DeleteNthGroupSortField)    \
    E(SetNthGroupSortField) E(SetGroupCondition) E(SetMinSectionHeight) E(SetSectionFormat)          \
    E(SetFont) E(SetGraphType) E(SetGraphData) E(SetGraphText) E(GetGraphOptions)                    \
    E(SetGraphOptions) E(GetStoredProcParamCount) E(GetNthStoredProcParam) E(SetNthStoredProcParam)  \
    E(GetParameterFieldCount) E(GetNthParameterField) E(SetNthParameterField) E(GetTableCount)        \
    E(SetNthTableSessionInfo) E(GetNthTableLogOnInfo) E(SetNthTableLogOnInfo)                        \
    E(GetNthTableLocation) E(SetNthTableLocation) E(ServerLogOn) E(ServerLogOff) E(GetSectionCount)  \
    E(GetNthSectionCode) E(GetSubreportCountInSection) E(GetNthSubreportInSection)                   \
    E(GetSubreportInfo)

struct EngineEntries {
#define ZVK_REPORT_ENGINE_FIELD(n) decltype(&prneng::n) n = nullptr;
    ZVK_REPORT_ENGINE_ENTRIES(ZVK_REPORT_ENGINE_FIELD)
#undef ZVK_REPORT_ENGINE_FIELD
    // The bound-data link of this engine (exported by name): a data-bound
    // report registers its row source there before the job opens.
    prneng::CtrlEnvLink* (*GetCtrlEnvLink)() = nullptr;
    // Bound by name, when the engine has it (null otherwise): the window
    // layer the container lends, for the job's preview window.
    decltype(&prneng::SetWindowLayer) SetWindowLayer = nullptr;
};

// The engine's entries: the table given to use_engine when there is one,
// else the library's, loaded on the first call (from the folder of the
// library holding this code, then the program's folder, then the system's
// search path).  Null when the library or one of its entries cannot be
// found; *why (may be null) then says what is missing.
const EngineEntries* engine(std::string* why);

// Makes the control call these entries instead of the library's (null:
// the library again).  The table must outlive its use.
void use_engine(const EngineEntries* entries);

// Binds the entries of the library at path (for the loader and its test);
// false with the reason when one is missing.
bool load_engine_library(const std::string& path, EngineEntries* out, std::string* why);

}  // namespace zvk::ctl::report
