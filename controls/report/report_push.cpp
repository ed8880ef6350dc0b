// The push of a report's settings to the print engine.
#include "controls/report/report_push.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "controls/report/engine/formula.h"
#include "platform/host_codepage.h"

namespace zvk::ctl::report {

using namespace prneng;

namespace {

// Window styles of the preview window.
constexpr uint32_t kWsVisible = 0x10000000, kWsBorder = 0x00800000, kWsThickFrame = 0x00040000,
                   kWsDlgFrame = 0x00400000, kWsMinimize = 0x20000000, kWsMaximize = 0x01000000,
                   kWsSysMenu = 0x00080000, kWsMinimizeBox = 0x00020000, kWsMaximizeBox = 0x00010000,
                   kWsCaption = 0x00C00000;

// The control's own errors of the push, with their texts' ids.
const PushOutcome kNoMemory = PushOutcome::own_error(500, 412);
// The first number is the error code and the second the id of its text in the string table. Codes
// are shared: 500 stands for two errors, 511 for a bad sort field and a bad group direction, and
// 553 for all four parameter errors, so the text id is what tells them apart.
const PushOutcome kNoFormula = PushOutcome::own_error(500, 413);
const PushOutcome kBadParent = PushOutcome::own_error(502, 414);
const PushOutcome kBadDestination = PushOutcome::own_error(505, 415);
const PushOutcome kBadGroupField = PushOutcome::own_error(509, 417);
const PushOutcome kBadSortField = PushOutcome::own_error(511, 418);
const PushOutcome kBadGroupDirection = PushOutcome::own_error(511, 419);
const PushOutcome kBadGroup = PushOutcome::own_error(516, 420);
const PushOutcome kBadSection = PushOutcome::own_error(518, 421);
const PushOutcome kBadCondition = PushOutcome::own_error(523, 423);
const PushOutcome kBadParameterName = PushOutcome::own_error(553, 428);
const PushOutcome kBadParameterType = PushOutcome::own_error(553, 429);
const PushOutcome kBadParameterValue = PushOutcome::own_error(553, 430);
const PushOutcome kParameterTooLong = PushOutcome::own_error(553, 3104);
const PushOutcome kBadGraphType = PushOutcome::own_error(555, 431);
const PushOutcome kBadGraphDirection = PushOutcome::own_error(556, 432);
const PushOutcome kBadLineHeight = PushOutcome::own_error(560, 433);
const PushOutcome kNeedOdbcTable = PushOutcome::own_error(407, 3107);
// The default outcome means success, so callers test failed() and pass a failure on unchanged.
const PushOutcome kOk{};

// Turns an engine call's result into an outcome, for calls that end a step; zero means the engine
// refused.
PushOutcome check(pe_bool ok) { return ok ? kOk : PushOutcome::engine_error(); }

// Space and tab count as blank here, whereas split_fields strips spaces alone.
bool blank(char ch) { return ch == ' ' || ch == '\t'; }

// Copies text into a field of cap bytes, cut to cap - 1 characters.
void put_text(char* field, size_t cap, std::string_view text) {
    // Leaves room for the terminating null: with a field of 128 bytes, a text of 200 characters is
    // stored as 127. The field must have at least one byte, or cap - 1 would wrap round to a huge
    // size.
    size_t n = std::min(text.size(), cap - 1);
    std::memcpy(field, text.data(), n);
    field[n] = 0;
}

// A text the engine hands out: copied and its handle freed.
std::string take_text(void* handle, int16_t length) {
    std::string t;
    // The engine's length counts the terminating null, so 1 means an empty text and 6 means five
    // characters.
    if (handle && length > 1) t.assign(static_cast<const char*>(handle), size_t(length - 1));
    // Freed on every path, an empty text included; freeing a null handle does nothing. The caller
    // must not touch the handle afterwards.
    std::free(handle);
    return t;
}

// Gives pairs of element index and text, returned by value so that a loop can run over the result
// directly. Some lists use the index as a table, field or parameter number; others take the target
// from the text and ignore it.
std::vector<std::pair<int16_t, std::string>> entries(const ReportState& s, PropIndex p) {
    return s.list[p].elements();
}

// ---- step 1: destination and printer ----

PushOutcome push_export(const PushContext& c, const ReportState& s, int32_t destination) {
    // ex holds bare pointers to the option records below and to the texts in s. All of them are
    // therefore locals of this function rather than of the switch, so that they are still alive
    // when ExportTo runs at the end.
    ExportOptions ex{};
    ex.size = kExportOptionsSize;
    const int32_t ft = s.num[pPrintFileType];
    const char* library = "";
    // The record is packed: its type field is written through a local.
    uint32_t format_type = 0;
    // For a file type that has no export format, the library name in the zeroed record stays
    // empty, and the engine is left to accept or refuse the export.
    if (export_format_for_file_type(ft, &library, &format_type))
        put_text(ex.format_library, sizeof ex.format_library, library);
    ex.format_type = format_type;
    const uint32_t number_fmt = uint32_t(s.num[pPrintFileUseRptNumberFmt]);
    const uint32_t date_fmt = uint32_t(s.num[pPrintFileUseRptDateFmt]);
    SeparatedOptions sep{kSeparatedOptionsSize, number_fmt, date_fmt};
    const std::string& quote = s.text[pPrintFileCharSepQuote];
    // An empty separator becomes a comma. The local string must outlive the ExportTo call, because
    // csep keeps its c_str().
    const std::string separator = s.text[pPrintFileCharSepSeparator].empty() ? std::string(",")
                                                                              : s.text[pPrintFileCharSepSeparator];
    // The quote is a single character, the first of the property's text or a double quote when it
    // is empty, while the separator goes whole and may have several characters.
    CharSeparatedOptions csep{kCharSeparatedOptionsSize, number_fmt, date_fmt, quote.empty() ? '"' : quote[0],
                              separator.c_str()};
    HtmlOptions html{};
    html.size = kHtmlOptionsSize;
    html.file_name = s.text[pPrintFileName].c_str();
    OdbcOptions odbc{kOdbcOptionsSize, s.text[pPrintFileODBCSource].c_str(), s.text[pPrintFileODBCUser].c_str(),
                     s.text[pPrintFileODBCPassword].c_str(), s.text[pPrintFileODBCTable].c_str()};
    PaginatedTextOptions paged{kPaginatedTextOptionsSize, uint16_t(s.num[pPrintFileLinesPerPage])};
    TabularOptions tab{kTabularOptionsSize, 0};
    // Picks the one options record that fits the file type. Types not named here leave
    // format_options null.
    switch (ft) {
    case 0:
    case 1:
    case 3:
    case 4: ex.format_options = &sep; break;
    case 5: ex.format_options = &csep; break;
    case 20:
    case 21:
    case 22: ex.format_options = &html; break;
    case 23:
        // Refused here, before the engine is called, so that the user gets the control's own error
        // 407 instead of an engine error.
        if (s.text[pPrintFileODBCTable].empty()) return kNeedOdbcTable;
        ex.format_options = &odbc;
        break;
    case 24: ex.format_options = &paged; break;
    case 25: ex.format_options = &tab; break;
    default: break;
    }
    DiskOptions disk{kDiskOptionsSize, s.text[pPrintFileName].c_str()};
    // Empty mail texts go to the engine as null pointers, unlike the other option records, which
    // pass empty strings.
    auto or_null = [&](PropIndex p) { return s.text[p].empty() ? nullptr : s.text[p].c_str(); };
    MailOptions mail{};
    mail.size = kMailOptionsSize;
    mail.to_list = or_null(pEMailToList);
    mail.cc_list = or_null(pEMailCCList);
    mail.subject = or_null(pEMailSubject);
    mail.message = or_null(pEMailMessage);
    ExchangeOptions exch{kExchangeOptionsSize, s.text[pExchangeProfile].c_str(),
                         s.text[pExchangePassword].c_str(), 1011, s.text[pExchangeFolder].c_str()};
    // The caller lets through 2, 3 and 6 alone, so the final else stands for 6. A new destination
    // needs a branch here as well as in push_destination.
    if (destination == 2) {
        put_text(ex.destination_library, sizeof ex.destination_library, kDestDisk);
        ex.destination_options = &disk;
    } else if (destination == 3) {
        put_text(ex.destination_library, sizeof ex.destination_library, kDestMail);
        ex.destination_options = &mail;
    } else {
        put_text(ex.destination_library, sizeof ex.destination_library, kDestExchange);
        ex.destination_options = &exch;
    }
    return check(c.e->ExportTo(c.job, &ex));
}

// Sends the output to a window (0), the printer (1) or an export (2, 3, 6), and refuses other
// values. The printer selection at the end follows whichever destination was set.
PushOutcome push_destination(const PushContext& c, const ReportState& s) {
    const EngineEntries& e = *c.e;
    const int32_t d = s.num[pDestination];
    if (d == 0) {
        // With the default properties, the visible bit, the thick frame, the system menu and both
        // size buttons add up to 0x100F0000. A title adds the caption bits and makes it
        // 0x10CF0000.
        uint32_t style = kWsVisible;
        switch (s.num[pWindowBorderStyle]) {
        case 1: style |= kWsBorder; break;
        case 2: style |= kWsThickFrame; break;
        case 3: style |= kWsDlgFrame; break;
        default: break;
        }
        if (s.num[pWindowState] == 1) style |= kWsMinimize;
        if (s.num[pWindowState] == 2) style |= kWsMaximize;
        if (s.num[pWindowControlBox]) style |= kWsSysMenu;
        // A window with border style 3 gets neither size button, whatever the two button
        // properties say.
        if (s.num[pWindowBorderStyle] != 3) {
            if (s.num[pWindowMinButton]) style |= kWsMinimizeBox;
            if (s.num[pWindowMaxButton]) style |= kWsMaximizeBox;
        }
        // Going through uint32_t keeps a handle whose top bit is set from being sign-extended:
        // 0x80001234, held as a negative 32-bit number, would otherwise become 0xFFFFFFFF80001234
        // in a 64-bit value.
        const uintptr_t parent = uintptr_t(uint32_t(s.num[pWindowParentHandle]));
        // Besides rejecting a stale handle, this ensures that c.layer is not null whenever parent
        // is set. The caption test below relies on that when it dereferences the layer.
        if (parent && (!c.layer || !c.layer->is_window(ui::Hwnd(parent)))) return kBadParent;
        // A caption for a titled window, and for one whose parent is an
        // MDI frame (its client area is of the MDI client's class).
        if (!s.text[pWindowTitle].empty() || (parent && ui::has_child_of_class(*c.layer, ui::Hwnd(parent), "MDICLIENT")))
            style |= kWsCaption;
        // An untitled window still gets a name from the context, although an empty title alone
        // does not earn it a caption.
        const std::string& title = s.text[pWindowTitle].empty() ? c.untitled_name : s.text[pWindowTitle];
        if (!e.OutputToWindow(c.job, title.c_str(), s.num[pWindowLeft], s.num[pWindowTop],
                              s.num[pWindowWidth], s.num[pWindowHeight], style, parent))
            return PushOutcome::engine_error();
        // The entry may be null, in which case the step is skipped; the other engine entries used
        // here are called without such a test.
        if (e.SetWindowLayer && !e.SetWindowLayer(c.job, c.layer)) return PushOutcome::engine_error();
        if (!e.ShowPrintControls(c.job, s.num[pWindowControls] ? 1 : 0)) return PushOutcome::engine_error();
        WindowOptions w{};
        w.size = kWindowOptionsSize;
        // Treats twelve consecutive 16-bit fields, starting at show_group_tree, as an array. Their
        // order must match kPreviewSwitches, and no field may be inserted between them. Any
        // nonzero property, such as the automation true of -1, is stored as 1.
        int16_t* flags = &w.show_group_tree;
        for (int i = 0; i < 12; ++i) flags[i] = s.num[kPreviewSwitches[i]] ? 1 : 0;
        if (!e.SetWindowOptions(c.job, &w)) return PushOutcome::engine_error();
    } else if (d == 1) {
        // Zero or negative counts print one copy here, while the print options in push_settings
        // send 0 for the same values.
        const int32_t copies = s.num[pCopiesToPrinter] < 1 ? 1 : s.num[pCopiesToPrinter];
        if (!e.OutputToPrinter(c.job, int16_t(copies))) return PushOutcome::engine_error();
    } else if (d == 2 || d == 3 || d == 6) {
        PushOutcome r = push_export(c, s, d);
        if (r.failed()) return r;
    } else {
        return kBadDestination;
    }
    // A printer is selected only when driver, name and port are all given; if one is empty, the
    // job's printer is left as it is.
    if (!s.text[pPrinterDriver].empty() && !s.text[pPrinterName].empty() && !s.text[pPrinterPort].empty())
        return check(e.SelectPrinter(c.job, s.text[pPrinterDriver].c_str(), s.text[pPrinterName].c_str(),
                                     s.text[pPrinterPort].c_str(), c.device_mode));
    return kOk;
}

// ---- steps 5 to 8 ----

PushOutcome push_selection(const PushContext& c, const std::string& text, bool group) {
    // Adds the user's formula to the one in the report rather than replacing it: a report formula
    // A and a text B are set as "A and B". The flag group switches both the read and the write to
    // the group selection formula.
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    // A text that is empty or all spaces leaves the report's own formula alone.
    if (i == text.size()) return kOk;
    void* h = nullptr;
    int16_t len = 0;
    if (!(group ? c.e->GetGroupSelectionFormula : c.e->GetSelectionFormula)(c.job, &h, &len))
        return PushOutcome::engine_error();
    // The engine reported a formula but handed out no text, which becomes the control's own error
    // 500 rather than an engine error.
    if (len > 1 && !h) return kNoFormula;
    std::string joined;
    // A length of 1 is the terminating null alone, so the report has no formula and the text
    // stands by itself, without a leading " and ". The handle is still freed.
    if (len <= 1) {
        std::free(h);
        joined = text;
    } else {
        joined = take_text(h, len);
        joined += " and ";
        joined += text;
    }
    return check((group ? c.e->SetGroupSelectionFormula : c.e->SetSelectionFormula)(c.job, joined.c_str()));
}

// An empty list keeps the sort order stored in the report. Otherwise the report's fields are all
// deleted first and the list replaces them, so old and new fields never mix.
PushOutcome push_sort(const PushContext& c, const ReportState& s, bool group) {
    auto list = entries(s, group ? pGroupSortFields : pSortFields);
    if (list.empty()) return kOk;
    const EngineEntries& e = *c.e;
    int16_t n = (group ? e.GetGroupSortFieldCount : e.GetSortFieldCount)(c.job);
    if (n < 0) return PushOutcome::engine_error();
    // Deletes from the highest number down, since removing a low one first would shift those above
    // it. With three fields the order is 2, 1, 0.
    for (int16_t i = int16_t(n - 1); i >= 0; --i)
        if (!(group ? e.DeleteNthGroupSortField : e.DeleteNthSortField)(c.job, i)) return PushOutcome::engine_error();
    for (auto& [index, text] : list) {
        // An empty element adds nothing, but the report's own fields are already gone by now, so a
        // list of empty elements clears the sorting.
        if (text.empty()) continue;
        int16_t direction;
        // The sign is mandatory and is cut from the name: "+{orders.id}" sets the field
        // {orders.id} with direction 1, and "-" gives direction 0. Leading spaces are not skipped,
        // so the sign must be the first character.
        if (text[0] == '+')
            direction = 1;
        else if (text[0] == '-')
            direction = 0;
        else
            return kBadSortField;
        std::string name = text.substr(1);
        if (!(group ? e.SetNthGroupSortField : e.SetNthSortField)(c.job, index, name.c_str(), direction))
            return PushOutcome::engine_error();
    }
    return kOk;
}

struct Named {
    const char* name;
    int16_t value;
};
// Numbers repeat across the names: ANYCHANGE and DAILY are both 0, WEEKLY and TOYES both 1. The
// number alone therefore does not lead back to the name.
const Named kConditions[] = {
    {"ANYCHANGE", 0}, {"DAILY", 0},    {"WEEKLY", 1},   {"BIWEEKLY", 2},   {"SEMIMONTHLY", 3},
    {"MONTHLY", 4},   {"QUARTERLY", 5}, {"SEMIANNUALLY", 6}, {"ANNUALLY", 7}, {"TOYES", 1},
    {"TONO", 2},      {"EVERYYES", 3}, {"EVERYNO", 4},  {"NEXTISYES", 5},  {"NEXTISNO", 6},
};
const Named kGraphTypes[] = {
    {"SIDEBYSIDE", 0}, {"STACKEDBAR", 2}, {"PERCENTBAR", 3}, {"3DSIDE", 4},  {"3DSTACKED", 5}, {"3DPERCENT", 6},
    {"PIE", 40},       {"MULTIPLEPIE", 42}, {"WEIGHTEDPIE", 43}, {"LINE", 80}, {"AREA", 120},   {"3DBARS", 160},
};
const Named kGraphDirections[] = {{"ROWS", 0}, {"COLS", 1}, {"ROWANDCOL", 2}, {"COLANDROW", 3}};

// Compares whole names, ignoring case. When nothing matches, *out keeps its value, so callers can
// preset a default and skip the call for an empty field.
bool lookup(const Named* table, size_t n, std::string_view text, int16_t* out) {
    for (size_t i = 0; i < n; ++i)
        if (host_equal_any_case(table[i].name, text)) {
            *out = table[i].value;
            return true;
        }
    return false;
}

// "GROUP" and a number n: n, or 0 when not of that form.
int16_t group_number(std::string_view f) {
    // "group2" gives 2. "GROUP" without digits gives 0, which the caller treats as a bad group
    // just like a text that does not start with GROUP.
    if (f.size() < 5 || !host_equal_any_case(f.substr(0, 5), "GROUP")) return 0;
    return number_field(f.substr(5));
}

// Each element reads "GROUPn;field;condition;direction". "GROUP1;{o.date};MONTHLY;D" sets section
// 2999 + 1 = 3000, the code section_code gives for GH1, with condition 4 and direction 0. The
// element's index plays no part.
PushOutcome push_group_conditions(const PushContext& c, const ReportState& s) {
    for (auto& [index, text] : entries(s, pGroupCondition)) {
        auto f = split_fields(text, 4);
        const int16_t n = group_number(f[0]);
        if (n == 0) return kBadGroup;
        // Group and field are required, while an empty condition means 0 and an empty direction
        // means 1.
        if (f[1].empty()) return kBadGroupField;
        int16_t condition = 0;
        if (!f[2].empty() && !lookup(kConditions, std::size(kConditions), f[2], &condition)) return kBadCondition;
        int16_t direction;
        if (f[3].empty() || f[3] == "A" || f[3] == "a")
            direction = 1;
        else if (f[3] == "D" || f[3] == "d")
            direction = 0;
        else
            return kBadGroupDirection;
        if (!c.e->SetGroupCondition(c.job, int16_t(2999 + n), f[1].c_str(), condition, direction))
            return PushOutcome::engine_error();
    }
    return kOk;
}

// ---- steps 9 to 12 ----

PushOutcome push_sections(const PushContext& c, const ReportState& s) {
    const EngineEntries& e = *c.e;
    int16_t code = 0;
    // Every section list names its section in the first field, so the element's index is ignored,
    // and a bad name stops the push with the earlier elements already applied.
    for (auto& [index, text] : entries(s, pSectionMinHeight)) {
        auto f = split_fields(text, 2);
        if (!section_code(f[0], &code)) return kBadSection;
        if (!e.SetMinSectionHeight(c.job, code, f[1].empty() ? int16_t(0) : number_field(f[1])))
            return PushOutcome::engine_error();
    }
    for (auto& [index, text] : entries(s, pSectionFormat)) {
        auto f = split_fields(text, 12);
        if (!section_code(f[0], &code)) return kBadSection;
        SectionOptions o{};
        o.size = kSectionOptionsSize;
        // Fills seven consecutive 16-bit fields, starting at visible, from text fields 1 to 7, so
        // the record's layout and the order of the text must stay in step. A flag left out is sent
        // as -1 rather than as off.
        int16_t* first = &o.visible;
        for (int i = 0; i < 7; ++i) first[i] = flag_field(f[size_t(1 + i)], -1);
        // Here the order of the text and the names diverge: field 8 is the underlay flag and field
        // 9 the colour.
        o.background_colour = colour_field(f[9]);
        o.underlay = flag_field(f[8], -1);
        o.free_form = flag_field(f[10], -1);
        o.new_page_each = flag_field(f[11], -1);
        if (!e.SetSectionFormat(c.job, code, &o)) return PushOutcome::engine_error();
    }
    for (auto& [index, text] : entries(s, pSectionLineHeight)) {
        auto f = split_fields(text, 4);
        if (!section_code(f[0], &code)) return kBadSection;
        const int16_t height = number_field(f[2]);
        // A height of zero, which is also what a field without digits yields, is an error here,
        // whereas SectionMinHeight passes zero on. Both use the same engine entry, and this list
        // runs later, so for one section its height is the last one set.
        if (height == 0) return kBadLineHeight;
        if (!e.SetMinSectionHeight(c.job, code, height)) return PushOutcome::engine_error();
    }
    for (auto& [index, text] : entries(s, pSectionFont)) {
        auto f = split_fields(text, 7);
        if (!section_code(f[0], &code)) return kBadSection;
        const int16_t bold = flag_field(f[4], -1);
        // Bold becomes a font weight: 700 for yes, 400 for no and 0 when the field is missing or
        // unreadable. A missing face name likewise goes as null.
        const int16_t weight = bold == 1 ? 700 : bold == 0 ? 400 : 0;
        if (!e.SetFont(c.job, code, 3, f[1].empty() ? nullptr : f[1].c_str(), 0, 0, 1, number_field(f[2]),
                       flag_field(f[3], -1), flag_field(f[5], -1), flag_field(f[6], -1), weight))
            return PushOutcome::engine_error();
    }
    return kOk;
}

// ---- step 14: graphs ----

PushOutcome push_graphs(const PushContext& c, const ReportState& s) {
    const EngineEntries& e = *c.e;
    int16_t code = 0;
    for (auto& [index, text] : entries(s, pGraphType)) {
        auto f = split_fields(text, 3);
        if (!section_code(f[0], &code)) return kBadSection;
        int16_t type = 0;
        // The type is required: an empty field matches no name and fails, unlike the optional
        // direction in GraphData.
        if (!lookup(kGraphTypes, std::size(kGraphTypes), f[2], &type)) return kBadGraphType;
        if (!e.SetGraphType(c.job, code, number_field(f[1]), type)) return PushOutcome::engine_error();
    }
    for (auto& [index, text] : entries(s, pGraphData)) {
        auto f = split_fields(text, 6);
        if (!section_code(f[0], &code)) return kBadSection;
        GraphDataInfo d{};
        d.size = kGraphDataInfoSize;
        // Turns the group number, counted from 1, into one counted from 0: "GROUP2" gives 1. An
        // empty field or other text gives -1, and so does "GROUP" without a number, because 0 - 1
        // is -1.
        auto group = [](const std::string& g) {
            return int16_t(g.size() >= 5 && host_equal_any_case(std::string_view(g).substr(0, 5), "GROUP")
                               ? number_field(std::string_view(g).substr(5)) - 1
                               : -1);
        };
        d.row_group = group(f[2]);
        d.column_group = group(f[3]);
        d.summarized_field = f[4].empty() ? int16_t(-1) : number_field(f[4]);
        // lookup leaves this value alone when it is not called, so -1 is what an empty direction
        // sends.
        d.direction = -1;
        if (!f[5].empty() && !lookup(kGraphDirections, std::size(kGraphDirections), f[5], &d.direction))
            return kBadGraphDirection;
        if (!e.SetGraphData(c.job, code, number_field(f[1]), &d)) return PushOutcome::engine_error();
    }
    for (auto& [index, text] : entries(s, pGraphText)) {
        auto f = split_fields(text, 10);
        if (!section_code(f[0], &code)) return kBadSection;
        GraphTextInfo t{};
        t.size = kGraphTextInfoSize;
        char* fields[8] = {t.title, t.sub_title, t.foot_note, t.groups_title,
                           t.series_title, t.x_axis_title, t.y_axis_title, t.z_axis_title};
        // Text fields 2 to 9 fill the eight titles in the order of the array above, each cut to
        // 127 characters. The z axis title comes last and so may itself contain semicolons.
        for (int i = 0; i < 8; ++i) put_text(fields[i], 128, f[size_t(2 + i)]);
        if (!e.SetGraphText(c.job, code, number_field(f[1]), &t)) return PushOutcome::engine_error();
    }
    for (auto& [index, text] : entries(s, pGraphOptions)) {
        auto f = split_fields(text, 9);
        if (!section_code(f[0], &code)) return kBadSection;
        const int16_t n = number_field(f[1]);
        GraphOptions o{};
        o.size = kGraphOptionsSize;
        // Reads the graph's current options first, so that fields left out of the text keep the
        // report's values when the whole record is written back.
        if (!e.GetGraphOptions(c.job, code, n, &o)) return PushOutcome::engine_error();
        // Set again because the engine has just filled the record and may have written the size
        // too.
        o.size = kGraphOptionsSize;
        if (!f[2].empty()) put_text(o.font_face, sizeof o.font_face, f[2]);
        if (f[3] == "V" || f[3] == "v") o.vertical = 1;
        if (f[3] == "H" || f[3] == "h") o.vertical = 0;
        // The current setting serves as the default, so an empty or unreadable flag changes
        // nothing.
        o.show_legend = flag_field(f[4], int16_t(o.show_legend));
        o.show_grid = flag_field(f[5], int16_t(o.show_grid));
        o.show_data = flag_field(f[6], int16_t(o.show_data));
        // An empty field keeps the current limit, while a text that is not a number sets it to 0,
        // the result of strtod.
        if (!f[7].empty()) o.min_value = std::strtod(f[7].c_str(), nullptr);
        if (!f[8].empty()) o.max_value = std::strtod(f[8].c_str(), nullptr);
        if (!e.SetGraphOptions(c.job, code, n, &o)) return PushOutcome::engine_error();
    }
    return kOk;
}

// ---- step 15: parameter fields ----

// Keeps the digits, a sign as the first kept character and the first ".".
bool number_value(std::string_view v, bool strict, double* out) {
    bool digit = false;
    int dots = 0;
    std::string kept;
    // The strict form accepts spaces, brackets, commas and later signs but drops them, and fails
    // on other characters; the loose form drops those too. "1,234.50" becomes 1234.5 either way,
    // while "12 kg" gives 12 in the loose form and fails in the strict one.
    for (char ch : v) {
        if (ch >= '0' && ch <= '9') {
            digit = true;
            kept += ch;
        } else if (ch == '.') {
            // A second point is not kept, so the loose form reads "1.2.3" as 1.23; the strict form
            // rejects it after the loop.
            if (++dots == 1) kept += ch;
        } else if ((ch == '-' || ch == '+') && kept.empty()) {
            kept += ch;
        } else if (strict && !(ch == ' ' || ch == '(' || ch == ')' || ch == '+' || ch == ',' || ch == '-')) {
            return false;
        }
    }
    // At least one digit is required, so an empty text or a lone sign is not read as zero.
    if (!digit || (strict && dots > 1)) return false;
    *out = std::strtod(kept.c_str(), nullptr);
    return true;
}

// Accepts "Date(year, month, day)" with the word in any case and blanks round the text and each
// number. A blank between the word and the bracket is refused. On failure *out is not written.
bool date_value(std::string_view v, int32_t* out) {
    while (!v.empty() && blank(v.front())) v.remove_prefix(1);
    while (!v.empty() && blank(v.back())) v.remove_suffix(1);
    if (v.size() < 5 || !host_equal_any_case(v.substr(0, 4), "Date")) return false;
    v.remove_prefix(4);
    if (v.empty() || v.front() != '(' || v.back() != ')') return false;
    // The first and last characters are known to be different brackets, so at least two characters
    // are present and size() - 2 cannot wrap.
    v = v.substr(1, v.size() - 2);
    int32_t parts[3];
    for (int i = 0; i < 3; ++i) {
        // The third number takes all that remains, so a fourth part leaves a comma inside it and
        // fails the digit test below.
        size_t comma = i < 2 ? v.find(',') : v.size();
        if (comma == std::string_view::npos) return false;
        std::string_view p = v.substr(0, comma);
        while (!p.empty() && blank(p.front())) p.remove_prefix(1);
        while (!p.empty() && blank(p.back())) p.remove_suffix(1);
        size_t k = (!p.empty() && (p[0] == '-' || p[0] == '+')) ? 1 : 0;
        if (k == p.size()) return false;
        for (size_t j = k; j < p.size(); ++j)
            if (p[j] < '0' || p[j] > '9') return false;
        // At most seven characters, sign included, so the value stays within 9999999 and atoi
        // cannot overflow.
        if (p.size() > 7) return false;
        parts[i] = std::atoi(std::string(p).c_str());
        v = i < 2 ? v.substr(comma + 1) : std::string_view();
    }
    return day_number(parts[0], parts[1], parts[2], out);
}

// Each element reads "name;value;flag". The parameter is found by name in the report, its record
// is fetched, one of its two values is replaced and the whole record is written back.
PushOutcome push_parameters(const PushContext& c, const ReportState& s) {
    auto list = entries(s, pParameterFields);
    if (list.empty()) return kOk;
    const EngineEntries& e = *c.e;
    const int16_t count = e.GetParameterFieldCount(c.job);
    if (count < 0) return PushOutcome::engine_error();
    for (auto& [index, text] : list) {
        auto f = split_fields(text, 3);
        // The length is checked for every type, before the name is looked up, so an overlong value
        // is reported even for an unknown parameter.
        if (f[1].size() > 256) return kParameterTooLong;
        ParameterFieldInfo p{};
        int16_t found = -1;
        for (int16_t i = 0; i < count && found < 0; ++i) {
            // The engine fills the same record on each turn, so it is cleared first to keep
            // remains of the previous parameter out. The loop stops at the first match, which
            // leaves p holding the record that is changed below.
            std::memset(&p, 0, sizeof p);
            p.size = kParameterFieldInfoSize;
            if (!e.GetNthParameterField(c.job, i, &p)) return PushOutcome::engine_error();
            // Forces a terminator, so that the comparison cannot run past the field when the name
            // fills it.
            p.name[sizeof p.name - 1] = 0;
            if (host_equal_any_case(p.name, f[0])) found = i;
        }
        if (found < 0) return kBadParameterName;
        p.size = kParameterFieldInfoSize;
        char* value;
        // Field 2 chooses the target: a true flag sets the current value, while a false, missing
        // or unreadable one sets the default value.
        if (flag_field(f[2], 0) == 1) {
            p.current_value_set = 1;
            value = p.current_value;
        } else {
            p.default_value_set = 1;
            value = p.default_value;
        }
        // Clears the whole value before a number of 2 to 8 bytes goes in, so that nothing of the
        // old text is left behind it.
        std::memset(value, 0, 256);
        switch (p.value_type) {
        case 0:
        case 1: {
            double d = 0;
            // Type 0 is read strictly and type 1 loosely. Both are stored as the eight bytes of a
            // double; memcpy is used because a character buffer need not be aligned for one.
            if (!number_value(f[1], p.value_type == 0, &d)) return kBadParameterValue;
            std::memcpy(value, &d, sizeof d);
            break;
        }
        case 2: {
            int16_t b;
            // Requires the whole word; the short forms that flag_field takes, such as "Y" or "1",
            // are errors here.
            if (host_equal_any_case(f[1], "TRUE"))
                b = 1;
            else if (host_equal_any_case(f[1], "FALSE"))
                b = 0;
            else
                return kBadParameterValue;
            std::memcpy(value, &b, sizeof b);
            break;
        }
        case 3: {
            int32_t day = 0;
            if (!date_value(f[1], &day)) return kBadParameterValue;
            std::memcpy(value, &day, sizeof day);
            break;
        }
        case 4: put_text(value, 256, f[1]); break;
        default: return kBadParameterType;
        }
        if (!e.SetNthParameterField(c.job, found, &p)) return PushOutcome::engine_error();
    }
    return kOk;
}

}  // namespace

// ---- texts ----

std::vector<std::string> split_fields(std::string_view text, size_t n) {
    // The result has exactly n strings, with missing fields left empty, so callers index up to n -
    // 1 without checking. With n = 3, "a ; b;c;d" gives "a", "b" and "c;d".
    std::vector<std::string> out(n);
    size_t i = 0;
    for (size_t k = 0; k < n && i <= text.size(); ++k) {
        while (i < text.size() && text[i] == ' ') ++i;
        if (i >= text.size()) break;
        // The last field takes the rest of the text, further semicolons included. Its trailing
        // spaces are kept, as are those of a field that ends the text early; a field closed by a
        // semicolon loses them.
        if (k + 1 == n) {
            out[k] = std::string(text.substr(i));
            break;
        }
        size_t semi = text.find(';', i);
        if (semi == std::string_view::npos) {
            out[k] = std::string(text.substr(i));
            break;
        }
        size_t end = semi;
        while (end > i && text[end - 1] == ' ') --end;
        out[k] = std::string(text.substr(i, end - i));
        i = semi + 1;
    }
    return out;
}

// The first character decides: "True", "yes" and "1" give 1, "No" and "0" give 0. Anything else,
// such as "-1" or a leading space, gives def, so the caller's default also covers unreadable
// input.
int16_t flag_field(std::string_view f, int16_t def) {
    if (f.empty()) return def;
    switch (f[0]) {
    case 'T':
    case 't':
    case 'Y':
    case 'y':
    case '1': return 1;
    case 'F':
    case 'f':
    case 'N':
    case 'n':
    case '0': return 0;
    default: return def;
    }
}

// Reads leading blanks, one sign and then digits up to the first other character: "12ab" gives 12.
// A text without digits gives 0, so callers cannot tell it from a written zero.
int16_t number_field(std::string_view f) {
    size_t i = 0;
    while (i < f.size() && (f[i] == ' ' || f[i] == '\t')) ++i;
    bool negative = false;
    if (i < f.size() && (f[i] == '-' || f[i] == '+')) negative = f[i++] == '-';
    int32_t v = 0;
    // Masking at every step keeps v below 65536, so the multiplication cannot overflow however
    // many digits follow; large numbers wrap instead, and "70000" gives 4464.
    for (; i < f.size() && f[i] >= '0' && f[i] <= '9'; ++i) v = (v * 10 + (f[i] - '0')) & 0xFFFF;
    return int16_t(negative ? -v : v);
}

// Takes three forms: a fixed name, GH or GF with a digit from 1 to 9, or a kind with two numbers
// between dots. GH2 gives 3001 and GF1 gives 5000. On failure *code is left as it was.
bool section_code(std::string_view name, int16_t* code) {
    struct Fixed {
        const char* name;
        int16_t code;
    };
    static const Fixed fixed[] = {{"ALL", 0},       {"TITLE", 1000},   {"HEADER", 2000},  {"DETAIL", 4000},
                                  {"FOOTER", 7000}, {"GRNDTTL", 8000}, {"SUMMARY", 8000}};
    for (const Fixed& f : fixed)
        if (host_equal_any_case(name, f.name)) {
            *code = f.code;
            return true;
        }
    if (name.size() == 3 && name[2] >= '1' && name[2] <= '9') {
        if (host_equal_any_case(name.substr(0, 2), "GH")) {
            *code = int16_t(3000 + (name[2] - '1'));
            return true;
        }
        if (host_equal_any_case(name.substr(0, 2), "GF")) {
            *code = int16_t(5000 + (name[2] - '1'));
            return true;
        }
    }
    const size_t dot1 = name.find('.');
    if (dot1 == std::string_view::npos) return false;
    const size_t dot2 = name.find('.', dot1 + 1);
    // Exactly two dots are required.
    if (dot2 == std::string_view::npos || name.find('.', dot2 + 1) != std::string_view::npos) return false;
    static const Fixed kinds[] = {{"REPORTHDR", 1}, {"PAGEHDR", 2}, {"GROUPHDR", 3}, {"DETAIL", 4},
                                  {"GROUPFTR", 5},  {"PAGEFTR", 7}, {"REPORTFTR", 8}};
    const std::string_view kind = name.substr(0, dot1);
    for (const Fixed& k : kinds)
        if (host_equal_any_case(kind, k.name)) {
            // The number after the second dot weighs 25 and the one between the dots weighs 1, so
            // "DETAIL.2.1" gives 4000 + 25 + 2 = 4027. For numbers that are not negative, the
            // remainders limit the addition to 39 * 25 + 24 = 999, which keeps the code within its
            // kind's thousand.
            const int a = number_field(name.substr(dot1 + 1, dot2 - dot1 - 1));
            const int b = number_field(name.substr(dot2 + 1));
            *code = int16_t(k.code * 1000 + (b % 40) * 25 + (a % 25));
            return true;
        }
    return false;
}

// Reads three numbers separated by dots, the first in the lowest byte: "255.128.0" gives 255 + 256
// * 128 = 33023. An empty field gives -2, which no parsed colour can equal since those lie between
// 0 and 0xFFFFFF. Missing parts count as 0.
int32_t colour_field(std::string_view f) {
    if (f.empty()) return -2;
    int32_t parts[3] = {0, 0, 0};
    for (int i = 0; i < 3 && !f.empty(); ++i) {
        size_t dot = f.find('.');
        parts[i] = number_field(f.substr(0, dot)) & 0xFF;
        f = dot == std::string_view::npos ? std::string_view() : f.substr(dot + 1);
    }
    return parts[0] + 256 * parts[1] + 65536 * parts[2];
}

void parse_logon(std::string_view text, LogOnInfo* out) {
    // Clearing the record first lets a caller reuse it for several texts: a key missing from this
    // one leaves an empty field, not the previous element's value.
    std::memset(out, 0, sizeof *out);
    out->size = kLogOnInfoSize;
    while (!text.empty()) {
        size_t semi = text.find(';');
        std::string_view pair = text.substr(0, semi);
        // The rest is cut off before any of the skips below, so each turn uses up text and the
        // loop ends.
        text = semi == std::string_view::npos ? std::string_view() : text.substr(semi + 1);
        while (!pair.empty() && blank(pair.front())) pair.remove_prefix(1);
        // Splits at the first equals sign, so a value may contain more of them, though not a
        // semicolon.
        size_t eq = pair.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view key = pair.substr(0, eq), value = pair.substr(eq + 1);
        while (!key.empty() && blank(key.back())) key.remove_suffix(1);
        while (!value.empty() && blank(value.front())) value.remove_prefix(1);
        while (!value.empty() && blank(value.back())) value.remove_suffix(1);
        // None of the keys known below is this long. Unknown keys are skipped without an error, as
        // are parts without an equals sign.
        if (key.size() > 10) continue;
        char* field = nullptr;
        if (host_equal_any_case(key, "dsn"))
            field = out->server;
        else if (host_equal_any_case(key, "dsq") || host_equal_any_case(key, "database") ||
                 host_equal_any_case(key, "dbs") || host_equal_any_case(key, "dbq"))
            field = out->database;
        else if (host_equal_any_case(key, "uid"))
            field = out->user_id;
        else if (host_equal_any_case(key, "pwd"))
            field = out->password;
        // Values are cut to 127 characters. If a key, or two names for the database, occurs twice,
        // the later one overwrites the earlier.
        if (field) put_text(field, 128, value);
    }
}

bool day_number(int32_t year, int32_t month, int32_t day, int32_t* out) {
    // The engine's function signals a date it cannot convert by a negative number; here that
    // becomes false, with *out unchanged.
    const int64_t n = prneng::day_number(year, month, day);
    if (n < 0) return false;
    *out = int32_t(n);
    return true;
}

// ---- the push ----

PushOutcome push_database(const PushContext& c, const ReportState& s) {
    const EngineEntries& e = *c.e;
    // 2: database user.
    if (s.num[pSessionHandle] != 0 || !s.text[pUserName].empty() || !s.text[pPassword].empty()) {
        // One record is filled once and set on every table of the report. This step is skipped
        // when session, user and password are all unset.
        SessionInfo si{};
        si.size = kSessionInfoSize;
        put_text(si.user_id, sizeof si.user_id, s.text[pUserName]);
        put_text(si.password, sizeof si.password, s.text[pPassword]);
        si.session_handle = uint32_t(s.num[pSessionHandle]);
        const int16_t tables = e.GetTableCount(c.job);
        // A report without tables counts as a failure here, because there is nothing to apply the
        // user to.
        if (tables <= 0) return PushOutcome::engine_error();
        for (int16_t t = 0; t < tables; ++t)
            if (!e.SetNthTableSessionInfo(c.job, t, &si, 0)) return PushOutcome::engine_error();
    }
    // 3: logon.
    LogOnInfo logon{};
    // The two logon properties exclude each other: a Connect text goes to every table and
    // LogonInfo is then not read, while without it each LogonInfo element goes to the table its
    // index names.
    if (s.text[pConnect].empty()) {
        for (auto& [index, text] : entries(s, pLogonInfo)) {
            parse_logon(text, &logon);
            if (!e.SetNthTableLogOnInfo(c.job, index, &logon, 0)) return PushOutcome::engine_error();
        }
    } else {
        parse_logon(s.text[pConnect], &logon);
        const int16_t tables = e.GetTableCount(c.job);
        if (tables <= 0) return PushOutcome::engine_error();
        for (int16_t t = 0; t < tables; ++t)
            if (!e.SetNthTableLogOnInfo(c.job, t, &logon, 0)) return PushOutcome::engine_error();
    }
    // 4: table locations.
    for (auto& [index, text] : entries(s, pDataFiles)) {
        // The element's index is the table number, so tables without an element keep their
        // location.
        TableLocation loc{};
        loc.size = kTableLocationSize;
        put_text(loc.location, sizeof loc.location, text);
        if (!e.SetNthTableLocation(c.job, index, &loc)) return PushOutcome::engine_error();
    }
    return kOk;
}

// Applies the settings in numbered steps and returns at the first failure; steps already done stay
// applied to the job. For a subreport (main_report false), the destination, parameter fields,
// saved data, print options and dialogs are left out, because they are set through the main
// report's job.
PushOutcome push_settings(const PushContext& c, const ReportState& s) {
    const EngineEntries& e = *c.e;
    PushOutcome r;
    if (c.main_report && (r = push_destination(c, s)).failed()) return r;

    if ((r = push_database(c, s)).failed()) return r;
    // 5: named formulas.
    for (auto& [index, text] : entries(s, pFormulas)) {
        // Splits at the first equals sign, so the formula may contain others. An element without
        // one is skipped without an error.
        const size_t eq = text.find('=');
        if (eq == std::string::npos) continue;
        std::string name = text.substr(0, eq);
        const std::string formula = text.substr(eq + 1);
        if (!e.SetFormula(c.job, name.c_str(), formula.c_str())) {
            // The name is tried as written and, only if the engine does not know it, once more
            // without trailing blanks. "Total = 5" is tried as "Total " and then as "Total"; the
            // formula text " 5" is passed unchanged both times.
            if (e.JobErrorCode(c.job) != kErrFormulaName) return PushOutcome::engine_error();
            while (!name.empty() && blank(name.back())) name.pop_back();
            if (!e.SetFormula(c.job, name.c_str(), formula.c_str())) return PushOutcome::engine_error();
        }
    }
    // 6: selection formulas.
    if (!s.pending_selection.empty()) {
        // A pending formula replaces the report's own entirely, and the SelectionFormula property
        // is then not used; without one, that property is joined to the report's formula.
        if (!e.SetSelectionFormula(c.job, s.pending_selection.c_str())) return PushOutcome::engine_error();
    } else if ((r = push_selection(c, s.text[pSelectionFormula], false)).failed()) {
        return r;
    }
    if ((r = push_selection(c, s.text[pGroupSelectionFormula], true)).failed()) return r;
    // 7, 8: sort fields and group conditions.
    if ((r = push_sort(c, s, false)).failed() || (r = push_sort(c, s, true)).failed()) return r;
    if ((r = push_group_conditions(c, s)).failed()) return r;
    // 9 to 12: sections.
    if ((r = push_sections(c, s)).failed()) return r;
    // 13: stored procedure parameters.
    for (auto& [index, text] : entries(s, pStoredProcParam))
        if (!e.SetNthStoredProcParam(c.job, index, text.c_str())) return PushOutcome::engine_error();
    // 14, 15: graphs, parameter fields.
    if ((r = push_graphs(c, s)).failed()) return r;
    if (c.main_report && (r = push_parameters(c, s)).failed()) return r;
    // 16, 17: query, saved data.
    if (!s.text[pSQLQuery].empty() && !e.SetSqlQuery(c.job, s.text[pSQLQuery].c_str()))
        return PushOutcome::engine_error();
    if (c.main_report && s.num[pDiscardSavedData] && !e.DiscardJobSavedData(c.job)) return PushOutcome::engine_error();
    // 18: print date.
    if (s.num[pPrintYear] && s.num[pPrintMonth] && s.num[pPrintDay] &&
        !e.SetPrintDate(c.job, int16_t(s.num[pPrintYear]), int16_t(s.num[pPrintMonth]), int16_t(s.num[pPrintDay])))
        return PushOutcome::engine_error();
    // 19: print options.
    if (c.main_report) {
        PrintOptions po{};
        po.size = kPrintOptionsSize;
        po.start_page = uint16_t(s.num[pPrinterStartPage] < 1 ? 0 : s.num[pPrinterStartPage]);
        // A stop page of -1 passes the test and is sent as 65535, while anything lower is sent as
        // 0. The start page and the copies have no such case: every value below 1 becomes 0.
        po.stop_page = uint16_t(s.num[pPrinterStopPage] < -1 ? 0 : s.num[pPrinterStopPage]);
        po.copies = uint16_t(s.num[pCopiesToPrinter] < 1 ? 0 : s.num[pCopiesToPrinter]);
        po.collation = uint16_t(s.num[pPrinterCollation]);
        // The call is left out when all four fields are neutral. With the default properties
        // copies is 1, not 0, so the call is made.
        if (!(po.start_page == 0 && po.stop_page == 0 && po.copies == 0 && po.collation == 2) &&
            !e.SetPrintOptions(c.job, &po))
            return PushOutcome::engine_error();
    }
    // 20: detail copies.
    if (s.num[pDetailCopies] > 0 && !e.SetDetailCopies(c.job, int16_t(s.num[pDetailCopies])))
        return PushOutcome::engine_error();
    // 21: margins.
    uint16_t m[4];
    // Left, right, top, bottom: the order in which GetMargins and SetMargins take their arguments
    // below, so the three must be changed together.
    const PropIndex margins[4] = {pMarginLeft, pMarginRight, pMarginTop, pMarginBottom};
    bool any = false;
    for (int i = 0; i < 4; ++i) {
        m[i] = uint16_t(s.num[margins[i]] < 0 ? 0 : s.num[margins[i]]);
        any = any || m[i] != 0;
    }
    // Zero means "keep the report's margin". If all four are zero, the margins are not touched;
    // otherwise the zeros are filled in from the job, since SetMargins takes all four at once.
    // Setting just the left margin to 720 therefore leaves the other three as they were.
    if (any) {
        uint16_t old[4] = {0, 0, 0, 0};
        if (!e.GetMargins(c.job, &old[0], &old[1], &old[2], &old[3])) return PushOutcome::engine_error();
        for (int i = 0; i < 4; ++i)
            if (m[i] == 0) m[i] = old[i];
        if (!e.SetMargins(c.job, m[0], m[1], m[2], m[3])) return PushOutcome::engine_error();
    }
    // 22: dialogs.
    if (c.main_report) {
        // Converted through uint32_t like the print window's parent, so that a large handle is not
        // sign-extended.
        if (s.num[pDialogParentHandle] && !e.SetDialogParent(c.job, uintptr_t(uint32_t(s.num[pDialogParentHandle]))))
            return PushOutcome::engine_error();
        if (!e.EnableProgressDialog(c.job, s.num[pProgressDialog] ? 1 : 0)) return PushOutcome::engine_error();
    }
    // 23: title.
    if (!s.text[pReportTitle].empty() && !e.SetReportTitle(c.job, s.text[pReportTitle].c_str()))
        return PushOutcome::engine_error();
    // 24: table private data, in the order it was set (kept newest first).
    for (auto it = s.private_data.rbegin(); it != s.private_data.rend(); ++it) {
        TablePrivateInfo pi{};
        pi.size = kTablePrivateInfoSize;
        pi.tag = uint32_t(it->tag);
        // An object goes as its whole address (a pointer here is wider
        // than 32 bits, and a cut one would name something else).
        const uintptr_t value = reinterpret_cast<uintptr_t>(it->object);
        // The object's address is sent when there is an object and no text was given; in all other
        // cases the text goes, even an empty one.
        if (!it->has_text && value != 0) {
            pi.data_length = sizeof value;
            // Points at the local variable, so the data is valid just for the engine call at the
            // end of this turn.
            pi.data = &value;
        } else {
            // The length counts the terminating null: "abc" is sent as 4 bytes and an empty text
            // as 1.
            pi.data_length = uint16_t(it->text.size() + 1);
            pi.data = it->text.c_str();
        }
        if (!e.SetNthTablePrivateInfo(c.job, it->table, &pi)) return PushOutcome::engine_error();
    }
    return kOk;
}

}  // namespace zvk::ctl::report
