// The data-dictionary objects' error numbers, their error information and
// the exception of a failed M call.
#include "automation/dd_errors.h"

#include <cstdio>

#include "automation/mval_variant.h"
#include "platform/com/class_registry.h"
#include "platform/com/error_info.h"
#include "platform/settings.h"

namespace zvk::dd {

using namespace com;

namespace {

// Holds the texts of the refusals, turns an error number into the error information a client
// reads, and words a failed M call for display. A refusal goes through report_error, which stores
// the number, publishes an error object and returns DISP_E_EXCEPTION; last_error gives that number
// until the next report replaces it. CallError does not touch this state: its constructor builds
// the detail once, from a copy of the exception record. The texts stand in the order of the error
// numbers, because error_text finds them by position.
constexpr const char* kTexts[] = {
    "An error occurred in the M server",
    "Already connected to ZVK",
    "Bof, Eof, Key and Edit cannot be used when a new record is being added",
    "No current record",
    "The record can only be written to when it is being updated",
    "Cannot move through recordset when the record is being updated (possibly in subtable)",
    "MoveNext attempted at end-of-file",
    "MovePrev attempted at beginning-of-file",
    "Empty primary key string given",
    "AddNew cannot be used when an old record is being updated (possibly in subtable)",
    "Delete cannot be used when a record is being updated (possibly in subtable)",
    "OpenRecordSet cannot be used with 'typed' tables",
    "Key is invalid (null or contains control characters)",
    "Value is not in the reference table",
    "The parent recordset has no current record",
    "Not connected to ZVK",
    "No such database",
    "Index out of range (Databases)",
    "No such field",
    "No such subtable field",
    "No key with that name",
    "Index out of range (Tables)",
    "No such table",
    "Not a multiple field",
    "Not a single field",
    "Index out of range (multiple field entries)",
    "Parameters are not of the correct type.",
    "Specified [UCI,VOL] is not valid.",
};
// A text added without its number, or a number without its text, stops compilation here. Two texts
// in the wrong order do not, so the order must be kept by hand.
static_assert(std::size(kTexts) == kErrLast - kErrFirst + 1);

// One process-wide value, as the objects all run on the engine's thread.
uint16_t last_number = 0;

std::u16string widen(std::string_view s) { return ansi_to_units(s); }

}  // namespace

// The position is the number less 3002, so 3005 gives index 3, "No current record". The range
// check must come first, as 3001 would give -1.
const char* error_text(uint16_t number) {
    if (number < kErrFirst || number > kErrLast) return nullptr;
    return kTexts[number - kErrFirst];
}

uint16_t last_error() { return last_number; }

// A number without a text still yields an error object, with an empty description. The help
// context for 3005 is 120136 + 3005 = 123141.
HRESULT report_error(uint16_t number, const Guid& iid) {
    last_number = number;
    ErrorFields f;
    f.guid = iid;
    f.source = kErrorSource;
    const char* text = error_text(number);
    f.description = text ? text : "";
    f.help_file = kHelpFile;
    f.help_context = number + kHelpContextBase;
    error_info_set(make_error_info(f));
    return DISP_E_EXCEPTION;
}

// With the opening mark at 4 and the closing bracket at 9, the search for the bracket starts at 7
// and the result is the 3 units from 6. Starting at lt + 3 skips the place right after the mark,
// so an empty name is not accepted.
std::u16string cut_description(std::u16string_view d) {
    const size_t lt = d.find(u"<Z");
    if (lt == std::u16string_view::npos) return std::u16string(d);
    const size_t gt = d.find(u'>', lt + 3);
    if (gt == std::u16string_view::npos) return std::u16string(d);
    return std::u16string(d.substr(lt + 2, gt - lt - 2));
}

CallError::CallError(HRESULT code, std::u16string message, const ExcepInfo* record)
    : code_(code), message_(std::move(message)) {
    if (code != DISP_E_EXCEPTION || !record) return;
    // A working copy: a record that fills itself on demand is filled there,
    // and the caller's record keeps what it had.
    ExcepInfo own;
    own.code = record->code;
    own.scode = record->scode;
    own.source = record->source ? bstr_alloc(bstr_view(record->source)) : nullptr;
    own.description = record->description ? bstr_alloc(bstr_view(record->description)) : nullptr;
    // The fill has to run before the source, description and codes are read below, since it may
    // supply them.
    if (record->deferred_fill) record->deferred_fill(&own);
    std::u16string source(bstr_view(own.source));
    // The source's registered name, when the class registry has one.
    std::string registered;
    const std::string name = units_to_ansi(source);
    // The name becomes one component of a settings path, so it is looked up only if it is short
    // and has no separator, zero or dot name in it. Otherwise the source text is used as it
    // stands.
    if (!name.empty() && name.size() <= 80 && name.find_first_of("/\\") == std::string::npos && name != "." &&
        name != ".." && name.find('\0') == std::string::npos) {
        std::string key = std::string(kClassesKey) + "/" + name;
        if (settings_get_string(key, "", registered) && !registered.empty()) source = widen(registered);
    }
    if (source.empty()) source = u"Unknown";
    std::u16string text;
    if (own.description) {
        char number[16];
        // An exception record gives its error in code or, when that is zero, in scode: code 0 with
        // scode 0x80040325 prints as 80040325.
        const uint32_t n = own.code ? own.code : uint32_t(own.scode);
        std::snprintf(number, sizeof number, "%X", n);
        text = u"Error 0x" + widen(number);
        text += u" in ";
        text += source;
        text += u":  ";
        text += cut_description(bstr_view(own.description));
    } else {
        text = u"An unspecified error occurred in the automation object.";
    }
    // Releases the copy's strings, so it must stay after the last read of own; source and text
    // hold copies by now.
    excepinfo_clear(&own);
    detail_ = u" - " + text;
}

std::u16string CallError::text(size_t capacity) const {
    // Without this check capacity - 1 would wrap round to the largest size_t and nothing would be
    // cut.
    if (capacity == 0) return {};
    std::u16string t = message_;
    t += u": ";
    if (detail_) t += *detail_;
    if (t.size() > capacity - 1) t.resize(capacity - 1);
    return t;
}

}  // namespace zvk::dd
