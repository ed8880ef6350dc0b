// Report definition files: the tagged binary format of the reports the
// engine prints.  Every record is a 16-bit tag, a 16-bit payload length and
// the payload, little-endian; the data definition (0x1001) holds
// sub-records framed the same way, ended by a sub-record of tag 0 and
// length 0.
//
// The writer makes the definition of a data-bound report (rows from the
// bound-data driver, a page header with an optional heading, the print
// date and the column headings, a details line, a page footer with an
// optional page number); the reader takes any file of the format apart,
// checking every length against what is left of the file and of its record.
#pragma once
#include "controls/report/engine/bound_link.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zvk::prneng {

// The name written into a data definition for rows from the bound-data link.
inline constexpr const char* kBoundDriver = "zvkpdbnd";
inline constexpr const char* kBoundTable = "Bound Control";

// Record tags.
enum report_tag : uint16_t {
    kTagHeader = 0x1000, kTagData = 0x1001, kTagSection = 0x1002, kTagLine = 0x1003,
    kTagObject = 0x1006, kTagObjectTail = 0x1007, kTagFieldRef = 0x1008, kTagLineTail = 0x1009,
    kTagFont = 0x100A, kTagEndData = 0x100B, kTagPad = 0x100F, kTagSpecial = 0x1014,
    kTagText = 0x1018,
    kSubEnd = 0, kSubHead = 0x2000, kSubKind = 0x2003, kSubDriver = 0x2006, kSubSourceKind = 0x2004,
    kSubSource = 0x2005, kSubTable = 0x2011, kSubTableCount = 0x2012, kSubFieldCount = 0x2007,
    kSubFieldName = 0x2008, kSubFieldType = 0x2009, kSubLinks = 0x200A, kSubIndexes = 0x200D,
};

// Special fields of 0x1014.
enum report_special : int16_t { kSpecialPrintDate = 0, kSpecialPageNumber = 5 };

// A 43-byte font record.
struct FontRecord {
    std::string face;  // at most 31 bytes are kept
    int16_t family = 0, pitch = 0, char_set = 0, size = 0;
    uint8_t flags = 0;  // bit 0 italic, bit 1 underline, bit 2 strike-out
    int16_t weight = 0;
};
inline constexpr size_t kFontRecordSize = 43;
inline constexpr size_t kObjectRecordSize = 80;

// The default fonts of a data-bound report.
FontRecord default_field_font();
FontRecord default_heading_font();
FontRecord default_title_font();

struct DefinitionOptions {
    std::string heading;  // empty: none
    bool footer = false;  // page numbers
    FontRecord field_font = default_field_font();
    FontRecord heading_font = default_heading_font();
    FontRecord title_font = default_title_font();
};

// The bytes of a data-bound report's definition: the data definition lists
// every column of all; the page shows the printable ones of printed (all
// when null), left to right from 240 twips, 120 twips apart, each its
// display width times 115 twips wide, up to the first that would reach
// past 19999 twips.
std::string report_definition_bytes(const std::vector<BoundColumn>& all,
                                    const std::vector<BoundColumn>* printed,
                                    const DefinitionOptions& options);
// Writes them to path under a temporary name in its folder, renamed over
// path when complete (created with the user's permissions).  False, and
// *error set, when the file cannot be written; nothing is left then.
bool write_report_definition(const std::string& path, const std::vector<BoundColumn>& all,
                             const std::vector<BoundColumn>* printed,
                             const DefinitionOptions& options, std::string* error);

// ---- the parts of a definition as the reader gives them ----------------------
struct ReportObject {
    enum kind_t { kText, kField, kSpecial, kNone } kind = kNone;
    int16_t left = 0, width = 0, alignment = 0;
    std::string record;  // the 80-byte object record
    FontRecord font;
    std::string text;         // kText
    std::string field;        // kField: the reference, "table.column"
    int16_t special = 0;      // kSpecial
};
struct ReportLine {
    FontRecord font;
    std::vector<ReportObject> objects;
};
struct ReportSection {
    int16_t code = 0;          // 2000 page header, 4000 details, 7000 page footer, ...
    int16_t values[9] = {};    // the section record
    std::vector<ReportLine> lines;
};
struct ReportFieldDef {
    std::string name;
    uint16_t values[9] = {};  // value type, value size, 1, 0, 1, value type, index, data size, 0
};
struct ReportDefinition {
    std::string driver;       // the data driver's name
    std::string source_kind;  // "OLE Control" for bound data
    std::string table;
    std::vector<ReportFieldDef> fields;
    std::vector<ReportSection> sections;
};

// Reads a definition from its bytes.  False with *error (a sentence naming
// what is wrong and the offset) when the bytes are truncated or damaged;
// records of tags this reader does not know are stepped over.
bool read_report_definition(const std::string& bytes, ReportDefinition* out, std::string* error);
// Reads a file; false with *error when it cannot be read or is damaged.
bool load_report_definition(const std::string& path, ReportDefinition* out, std::string* error);

}  // namespace zvk::prneng
