// Printing on the host: pages laid out as PDF (text placed at positions in
// device units, in fonts found by name), written as a file per document in
// the print folder or handed to the host's print spooler; and raw jobs,
// whose bytes go to the spooler (or a file) unchanged.
//
// Device units are dots of kPrintDpi per inch; the page has no unprintable
// border.  Text is taken as single bytes of the ANSI code page (CP1252),
// the bytes of M strings, unless the document is told its texts are UTF-8
// (print_set_encoding).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zvk {

inline constexpr int kPrintDpi = 300;
// The printer that writes a PDF file per document into the print folder.
inline constexpr const char* kPrintFilePrinter = "PDF";

// The metrics of a page, as a printer device reports them.
struct print_page {
    int size_mm_x = 0, size_mm_y = 0;  // printable size in millimetres
    int res_x = 0, res_y = 0;          // printable size in device units
    int dpi_x = 0, dpi_y = 0;          // device units per inch
    int phys_w = 0, phys_h = 0;        // the paper in device units
    int off_x = 0, off_y = 0;          // the unprintable left and top
};

// A paper by name ("A4", "Letter", ...; case-insensitive, a prefix
// matches); false when none matches.  Landscape swaps the sides.
bool print_paper(std::string_view form, bool landscape, print_page* out);
// The papers known, in a fixed order, and the default one (a setting, else A4).
const std::vector<std::string>& print_paper_names();
std::string print_default_paper();

// Printers: the file printer and the spooler's.  print_lookup answers
// whether the name is a printer (case-insensitive; *canonical gets its
// proper spelling); the default is a setting (key "Printers", value
// "Default") when it names a printer, else the file printer.
bool print_lookup(std::string_view name, std::string* canonical);
std::string print_default_printer();
std::vector<std::string> print_printers();
// The folder of the documents of the file printer: $ZVK_PRINT_DIR, the
// setting "Folder" of the key "Printers", else the current directory.
std::string print_folder();

// The face of the fixed-pitch default font.
inline constexpr const char* kPrintDefaultFace = "DejaVu Sans Mono";

// A font to select, and what it turned out to be.
struct print_font_spec {
    std::string face;      // family name; empty: the fixed-pitch default (kPrintDefaultFace)
    int height = 0;        // character height in device units (> 0)
    bool bold = false, italic = false, underline = false, strikeout = false;
    int angle = 0;         // escapement in tenths of a degree
};
struct print_font_metrics {
    int height = 0;            // ascent + descent
    int ascent = 0, descent = 0;
    int internal_leading = 0;  // height less the character height
    int external_leading = 0;
    int ave_width = 0;
    int weight = 400;
    // fixed_pitch: the face draws every printable ASCII character with one
    // advance (its own glyph metrics say so, whatever its name).
    bool fixed_pitch = false, italic = false, underline = false, strikeout = false;
    std::string face;          // the family actually used
};
// Whether a font family of that name exists (case-insensitive).
bool print_font_exists(std::string_view face);

struct print_doc;  // an opened printer, with its document and page when started

// A failure: the operation's name and a host error number.
struct print_failure {
    const char* call = "";
    int code = 0;
};

// Opens the printer (for layout: no document yet).  Raw: the bytes of the
// document go unchanged.  Null with *fail set when it cannot be opened.
print_doc* print_open(const std::string& printer, const print_page& page, bool raw,
                      print_failure* fail);
// Sends the document to the file at path instead of the printer: written
// under a temporary name in its folder and renamed over it when the
// document ends (an aborted or failed document leaves no file).  Call
// before the document starts.
void print_set_output_file(print_doc* d, const std::string& path);
// How the texts given to the document are encoded: single bytes of the
// ANSI code page (the default; M strings), or UTF-8 (the texts of the
// objects layer's callers, converted once from the UTF-16 of their
// properties).  A byte that starts no valid UTF-8 sequence draws as the
// replacement character.
enum class print_encoding { ansi, utf8 };
void print_set_encoding(print_doc* d, print_encoding e);
// Changes the paper of an opened printer (takes effect at the next page).
void print_set_page(print_doc* d, const print_page& page);
bool print_start_doc(print_doc* d, const std::string& name, print_failure* fail);
bool print_doc_started(const print_doc* d);
bool print_start_page(print_doc* d, print_failure* fail);
bool print_end_page(print_doc* d, print_failure* fail);
// Ends the document: written out (and spooled), or dropped when aborted.
bool print_end_doc(print_doc* d, bool abort, print_failure* fail);
// Closes the printer; a document still open is ended first.
void print_close(print_doc* d);
// The path of the file the last ended document of this process went to
// (empty when it was spooled or dropped).
std::string print_last_file();

bool print_select_font(print_doc* d, const print_font_spec& spec, print_font_metrics* out,
                       print_failure* fail);
void print_set_color(print_doc* d, uint8_t r, uint8_t g, uint8_t b);
// The width of text in the selected font, in device units.
int print_text_width(print_doc* d, const char* p, size_t n);
// How many of the n bytes fit in room device units (at least 0); in UTF-8
// a whole number of characters, never part of one.
size_t print_fit(print_doc* d, const char* p, size_t n, int room);
// Draws text with its baseline at (x, y) on the current page.
bool print_text(print_doc* d, int x, int y, const char* p, size_t n, print_failure* fail);
// Raw mode: the bytes go to the document as they are.
bool print_raw(print_doc* d, const char* p, size_t n, print_failure* fail);

}  // namespace zvk
