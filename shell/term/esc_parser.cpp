// The escape-sequence parser: a byte-at-a-time state machine whose text
// state hands whole runs to the sink.
#include "shell/term/esc_parser.h"

#include <array>

namespace zvk {

namespace {

// K_STATE only switches the state, while K_OPEN also empties the parameter and intermediate counts
// for a new sequence. K_IGNORE must stay 0: table entries that are not set below are zero-filled
// and so do nothing.
enum : uint8_t { K_IGNORE = 0, K_STATE = 1, K_SINGLE = 2, K_OPEN = 3 };

struct control_class {
    uint8_t kind;
    uint8_t argument;
};

// Indexed by the low five bits of a control byte, plus 32 for C1 codes.
constexpr std::array<control_class, 64> kControls = [] {
    std::array<control_class, 64> t{};
    auto set = [&](int code, uint8_t kind, uint8_t arg) {
        // C0 codes land in 0-31 and C1 codes in 32-63: 0x9B gives 0x1B + 32 = 59.
        t[size_t((code & 0x1F) + ((code & 0x80) ? 32 : 0))] = {kind, arg};
    };
    set(0x07, K_SINGLE, ESC_BEL);
    set(0x08, K_SINGLE, ESC_BS);
    set(0x09, K_SINGLE, ESC_HT);
    set(0x0A, K_SINGLE, ESC_LF);
    set(0x0B, K_SINGLE, ESC_LF);
    set(0x0C, K_SINGLE, ESC_FF);
    set(0x0D, K_SINGLE, ESC_CR);
    set(0x0E, K_SINGLE, ESC_SO);
    set(0x0F, K_SINGLE, ESC_SI);
    set(0x18, K_STATE, ESC_TEXT);  // CAN
    set(0x1A, K_STATE, ESC_TEXT);  // SUB
    set(0x1B, K_OPEN, ESC_INTER);  // ESC
    set(0x84, K_SINGLE, ESC_IND);
    set(0x85, K_SINGLE, ESC_NEL);
    set(0x88, K_SINGLE, ESC_HTS);
    set(0x8D, K_SINGLE, ESC_RI);
    set(0x8E, K_SINGLE, ESC_SS2);
    set(0x8F, K_SINGLE, ESC_SS3);
    set(0x90, K_OPEN, ESC_PARAMS);  // DCS
    set(0x9B, K_OPEN, ESC_PARAMS);  // CSI
    set(0x9C, K_SINGLE, ESC_ST);
    set(0x9D, K_STATE, ESC_IGNORE);  // OSC
    set(0x9E, K_STATE, ESC_IGNORE);  // PM
    set(0x9F, K_STATE, ESC_IGNORE);  // APC
    return t;
}();

// With mask 127, 0x9B becomes 0x1B and counts as a control; with mask 255 it stays 0x9B and is
// text. The displayable bit is looked up after masking, so bit n then also covers the code n +
// 0x80.
inline bool is_control(const esc_parser& p, uint8_t b) {
    unsigned m = b & p.control_mask;
    return m < 0x20 && !((p.text_controls >> m) & 1);
}

void dispatch(esc_parser& p, uint8_t c) {
    unsigned index = c & 0x1F;
    // A C1 code abandons a sequence in progress, even when its table entry does nothing. A C0
    // single leaves the state alone, so a backspace inside a CSI is performed and collecting goes
    // on.
    if (c & 0x80) {
        p.state = ESC_TEXT;
        index += 32;
    }
    const control_class& e = kControls[index];
    switch (e.kind) {
    case K_STATE:
        p.state = e.argument;
        p.introducer = c;
        p.dcs_final = 0;
        break;
    case K_SINGLE:
        p.sink->single[e.argument](p.context);
        if (e.argument == ESC_ST) p.dcs_final = 0;
        break;
    case K_OPEN:
        p.introducer = c;
        p.intermediate_count = 0;
        p.parameter_count = 0;
        p.state = e.argument;
        break;
    default: break;
    }
}

void final_byte(esc_parser& p, uint8_t f) {
    // Set before the sink is called, because the sink may choose another state:
    // term_core::interpret asks for ESC_LITERAL this way.
    p.state = ESC_TEXT;
    switch (p.introducer) {
    case 0x1B:
        // The two-byte form of a C1 code: ESC [ gives 0x5B + 0x40 = 0x9B and opens a CSI.
        if (p.intermediate_count == 0 && f >= 0x40 && f <= 0x5F)
            dispatch(p, uint8_t(f + 0x40));
        else
            p.sink->control_sequence(p, f);
        break;
    case 0x90:
        // Zero tells the sink that this byte is the final; during the data it holds that final.
        p.dcs_final = 0;
        if (p.sink->control_sequence(p, f) != 0) {
            p.state = ESC_DCS_DATA;
            p.dcs_final = f;
        }
        break;
    default: p.sink->control_sequence(p, f); break;
    }
}

}  // namespace

void esc_init(esc_parser& parser, void* context) {
    parser.state = ESC_TEXT;
    parser.control_mask = 255;
    parser.context = context;
}

void esc_parse(esc_parser& p, const uint8_t* bytes, size_t count) {
    size_t i = 0;
    while (i < count) {
        uint8_t b = bytes[i];
        if (p.state == ESC_LITERAL) {
            p.state = ESC_TEXT;
            p.sink->write_text(p.context, bytes + i, 1);
            ++i;
            continue;
        }
        if (is_control(p, b)) {
            dispatch(p, b);
            ++i;
            continue;
        }
        switch (p.state) {
        case ESC_TEXT: {
            // The byte at i is already known to be text, so the run has at least one byte.
            size_t j = i + 1;
            while (j < count && !is_control(p, bytes[j])) ++j;
            p.sink->write_text(p.context, bytes + i, j - i);
            i = j;
            continue;
        }
        case ESC_PARAMS:
            if (b >= 0x30 && b <= 0x3F) {
                if (p.parameter_count < kEscMaxParameters) p.parameters[p.parameter_count++] = b;
                break;
            }
            if (b >= 0x40 && b <= 0x7E) {
                final_byte(p, b);
                break;
            }
            // Not a parameter and not a final, so parameters are over; the fallthrough stores or
            // drops this same byte.
            p.state = ESC_INTER;
            [[fallthrough]];
        case ESC_INTER:
            if (b <= 0x2F) {
                if (p.intermediate_count < kEscMaxIntermediates) p.intermediates[p.intermediate_count++] = b;
            } else if (b <= 0x7E) {
                final_byte(p, b);
            }
            break;
        case ESC_DCS_DATA:
            // Refusal leaves i in place, so the byte is read again as text.
            if (p.sink->control_sequence(p, b) == 0) {
                p.state = ESC_TEXT;
                continue;  // the refused byte is handled afresh
            }
            break;
        case ESC_IGNORE: break;
        default:  // a state no byte leads to: start again as text
            p.state = ESC_TEXT;
            continue;
        }
        ++i;
    }
}

}  // namespace zvk
