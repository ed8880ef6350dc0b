// What the engine recorded of a job, for tests and diagnostics: the calls
// it received, in order, one text each ("SetGroupCondition 3001 Date 1 0":
// the entry's name and its arguments, records by their fields).
#pragma once
#include "controls/report/engine/print_engine.h"

#include <string>
#include <vector>

namespace zvk::prneng {

// The calls job received since JobOpen (empty for an unknown job).
std::vector<std::string> job_calls(pe_job job);
// The calls of the engine itself (ServerLogOn, ServerLogOff, and calls
// with a bad job handle).
std::vector<std::string> engine_calls();
// Clears both (tests start from a known state).
void clear_engine_calls();

class PreviewWindow;  // preview.h
// The job's preview window while it is open (null otherwise).
PreviewWindow* job_preview(pe_job job);

}  // namespace zvk::prneng
