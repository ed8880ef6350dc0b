// Handing a report's settings to the print engine: the destination, the
// database logon, table locations, formulas, selection formulas, sort
// fields, group conditions, section formats and fonts, graphs, stored
// procedure and parameter values, print options, margins and titles, in
// that order, for the main report or a subreport.  Also the texts those
// settings are written in (fields cut at ";", flags, section names, logon
// texts, dates of parameter fields).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "controls/report/engine_link.h"
#include "platform/ui/window_layer.h"
#include "controls/report/report_state.h"

namespace zvk::ctl::report {

// How a step ended: ok; one of the control's own errors (code and the id
// of its text in the string table); or an engine error of the job.
struct PushOutcome {
    enum Kind { ok, own, engine } kind = ok;
    int16_t code = 0;
    uint32_t text_id = 0;
    static PushOutcome own_error(int16_t c, uint32_t id) { return {own, c, id}; }
    static PushOutcome engine_error() { return {engine, 0, 0}; }
    bool failed() const { return kind != ok; }
};

// Everything the push reads besides the state.
struct PushContext {
    const EngineEntries* e = nullptr;
    prneng::pe_job job = 0;
    bool main_report = true;
    // The window layer the container lends (null: none): the preview
    // window is made on it, and a nonzero WindowParentHandle must name one
    // of its windows.
    ui::WindowLayer* layer = nullptr;
    // The device mode the printer dialog chose (a prneng::DeviceMode), or null.
    const void* device_mode = nullptr;
    // The text an untitled preview window is named by ("": the engine
    // names it for its report file).  It names the window only: whether
    // the window has a title bar still follows WindowTitle.
    std::string untitled_name;
};

// The whole push (destination first for the main report).
PushOutcome push_settings(const PushContext& c, const ReportState& s);
// Its database part alone: the database user, the logon and the table
// locations (for reading a report's query).
PushOutcome push_database(const PushContext& c, const ReportState& s);

// ---- the texts of the list properties ----

// The entry cut into n fields at ";": leading blanks skipped, a field
// ended by ";" loses its trailing blanks, missing fields are empty.
std::vector<std::string> split_fields(std::string_view text, size_t n);
// "T", "t", "Y", "y", "1": 1; "F", "f", "N", "n", "0": 0; else def.
int16_t flag_field(std::string_view f, int16_t def);
// Leading blanks, an optional sign and digits; 0 without digits.
int16_t number_field(std::string_view f);
// The engine's code of a section name; false for a bad one.
bool section_code(std::string_view name, int16_t* code);
// r.g.b to r + 256 g + 65536 b; -2 for an empty field.
int32_t colour_field(std::string_view f);
// A logon text ("dsn=...;dsq=...;uid=...;pwd=...") into a logon record.
void parse_logon(std::string_view text, prneng::LogOnInfo* out);
// The day number of a date (one less than the Julian day number); false
// for a date that does not exist.
bool day_number(int32_t year, int32_t month, int32_t day, int32_t* out);

}  // namespace zvk::ctl::report
