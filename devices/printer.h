// The printer devices (3-10) inside devices/: the record that the driver
// (printer.cpp) and the printer controls (printer_mnemonic.cpp) share.
#pragma once
#include <cstdint>
#include <string>

#include "devices/driver.h"
#include "platform/print.h"

namespace zvk {

// State flags (prt_rec::state).
enum : uint32_t {
    kPrtPage = 0x1,        // a page is started
    kPrtOpened = 0x2,      // the printer is opened
    kPrtMargins = 0x4,     // margins to be computed
    kPrtReady = 0x8,       // ready for output
    kPrtFont = 0x10,       // font to be created
    kPrtColour = 0x20,     // colour printing
    kPrtResult = 0x40,     // a query result is waiting
    kPrtTextColour = 0x100,  // the text colour is to be applied
    kPrtRawOpened = 0x200,   // opened in raw mode
};
// Options (OPEN positions 5 and 6).
enum : uint32_t {
    kPrtOptCrOnly = 0x2000,     // a new line is CR alone (raw mode)
    kPrtOptKeepXY = 0x20000,    // WRITE *n leaves $X and $Y alone (with raw mode)
    kPrtOptTabs = 0x100000,     // tabs are passed on (raw mode)
    kPrtOptRaw = 0x800000,      // raw mode: the bytes go unchanged
};
// Settings given (prt_rec::given).
enum : uint16_t {
    kGivenPrinter = 0x1,
    kGivenForm = 0x2,
    kGivenOrientation = 0x4,
    kGivenDocument = 0x8,
    kGivenFontName = 0x10,
    kGivenFontSize = 0x20,
    kGivenFontStyle = 0x40,
    kGivenFontDialog = 0x80,
    kGivenColourMode = 0x100,
    kGivenFontAngle = 0x400,
};
// Style bits.
enum : uint8_t { kStyleBold = 0x1, kStyleItalic = 0x2, kStyleUnderline = 0x4, kStyleStrikeout = 0x8 };
// Units: 1 characters and lines, 2 device units, 3 hundredths of an inch,
// 4 millimetres; margins also 5 columns.
enum : uint8_t { kUnitChars = 1, kUnitDevice = 2, kUnitInch100 = 3, kUnitMm = 4, kUnitColumns = 5 };

enum { kMarginTop = 0, kMarginBottom = 1, kMarginLeft = 2, kMarginRight = 3 };

struct prt_margin {
    int32_t pos;    // device units from the printable origin (computed)
    int32_t value;  // as given
    uint8_t units;
    uint8_t flag;   // bottom: new page; right: wrap (columns: a count is in force)
};

struct prt_rec {
    devrec head;
    bool error;
    int32_t lasterr;
    std::string message;
    std::string result;
    print_doc* doc;
    uint32_t state;
    uint32_t options;
    uint16_t given;
    uint16_t font_size;  // points
    print_page page;
    print_font_metrics fm;
    print_font_spec font;  // the font to create
    int32_t line_height;
    int32_t pages;
    int32_t x, y;  // the position; y is the baseline
    uint8_t red, green, blue;
    bool colour_mode;  // colour (true) or monochrome, when given
    int32_t angle;
    prt_margin margin[4];
    uint8_t orientation;  // 1 portrait, 2 landscape
    uint8_t units;
    uint8_t style;
    std::string printer, form, face, document;
    uint8_t charset;
    int32_t spacing;        // line spacing in device units
    int32_t spacing_value;  // as given (kind 1: hundredths of a line)
    uint8_t spacing_kind;   // 1 lines, 2 device units, 3 inch/100, 4 mm
};

inline prt_rec* as_prt(devrec* d) { return reinterpret_cast<prt_rec*>(d); }

// The driver's operations that the controls use.
void prt_fail(prt_rec* p, const char* message, int32_t code);
// Prepares output: query 1 opens the printer and the document only.
// False on failure (the error flag is set).
bool prt_ready(prt_rec* p, int query);
void prt_close_keep(prt_rec* p);  // closes the printer, settings kept
bool prt_lookup(prt_rec* p, const std::string& name);
bool prt_mkfont(prt_rec* p);
bool prt_startdoc(prt_rec* p);
void prt_enddoc(prt_rec* p);
void prt_lineheight(prt_rec* p);
void prt_apply_page(prt_rec* p);  // form or orientation changed while opened
int32_t prt_first_baseline(const prt_rec* p);
// The page of the form and orientation in force.
print_page prt_page(const prt_rec* p);


}  // namespace zvk
