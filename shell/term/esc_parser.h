// The escape-sequence parser of a terminal window: splits the bytes written
// to it into runs of text and complete control functions (C0 and C1
// controls, ESC, CSI and DCS sequences; OSC, PM and APC strings are
// dropped) and hands them to a sink.  It keeps its state between calls, so
// a sequence may arrive split over any number of writes, and it allocates
// nothing: parameters and intermediates live in fixed arrays.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zvk {

struct esc_parser;

// The single controls a sink performs, in the order of its table.
enum esc_single : uint8_t {
    ESC_BEL,
    ESC_BS,
    ESC_HT,
    ESC_LF,
    ESC_FF,
    ESC_CR,
    ESC_SI,
    ESC_SO,
    ESC_IND,
    ESC_NEL,
    ESC_RI,
    ESC_HTS,
    ESC_SS2,
    ESC_SS3,
    ESC_ST,
};
inline constexpr int kEscSingles = 15;

// What the parser calls.  One static table serves every terminal.
struct esc_sink {
    // A run of plain text, never empty.
    void (*write_text)(void* context, const uint8_t* bytes, size_t count);
    // A complete ESC, CSI or DCS sequence, and each data byte of an
    // accepted DCS.  For a DCS final byte nonzero accepts the string; for a
    // data byte zero ends it.  Otherwise the answer is ignored.
    int32_t (*control_sequence)(esc_parser& parser, uint8_t final);
    void (*single[kEscSingles])(void* context);
};

// The parser's states.
enum esc_state : int32_t {
    ESC_TEXT = 0,      // plain text
    ESC_PARAMS = 1,    // collecting the parameters of a CSI or DCS
    ESC_INTER = 2,     // after ESC or among intermediates: 0x30-0x7E ends it
    ESC_IGNORE = 3,    // inside an OSC, PM or APC string: bytes are dropped
    ESC_LITERAL = 4,   // the next byte is text whatever it is
    ESC_DCS_DATA = 5,  // the data of an accepted DCS
};

inline constexpr int kEscMaxIntermediates = 10;
inline constexpr int kEscMaxParameters = 80;

struct esc_parser {
    const esc_sink* sink;
    void* context;
    int32_t state;
    uint8_t introducer;  // 0x1B ESC, 0x90 DCS or 0x9B CSI
    uint8_t dcs_final;   // the final of the DCS whose data is read, else 0
    int16_t intermediate_count;
    uint8_t intermediates[kEscMaxIntermediates];
    int16_t parameter_count;
    uint8_t parameters[kEscMaxParameters];  // raw bytes 0x30-0x3F
    // 255: only 0x00-0x1F are controls; 127: 0x80-0x9F are C1 controls too.
    uint8_t control_mask;
    // Bit n set: the control code n is shown as a character (the engine's
    // displayable-control mask, given by the owner).
    uint32_t text_controls;
};

// Resets the state; the owner stores the sink before the call.
void esc_init(esc_parser& parser, void* context);
// Consumes every byte; a count of 0 does nothing.
void esc_parse(esc_parser& parser, const uint8_t* bytes, size_t count);

}  // namespace zvk
