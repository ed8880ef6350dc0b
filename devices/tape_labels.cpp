// The tape device's EBCDIC tables and its labels.
//
// Labels are 80 ASCII bytes (translated in EBCDIC mode by the driver):
//
//   VOL1  0 "VOL1" | 4 volume "MUMPS1" | 10 27 spaces | 37 owner "D%B4444001001"
//         50 29 spaces | 79 "1"
//   HDR1, EOF1  0 kind | 4 file identifier (17) | 21 file set "MUMPS1" | 27 section "0001"
//         31 sequence "0001" | 35 generation "0001" | 39 version "00" | 41 creation date (6)
//         47 expiration " 00000" | 53 space | 54 block count "000000"
//         60 system code "ZVK MUMPS" and 4 spaces | 73 7 spaces
//   HDR2, EOF2  0 kind | 4 format letter | 5 block length (5 digits) | 10 record length (5)
//         15 density | 16 22 spaces | 38 block attribute | 39 11 spaces | 50 "00"
//         52 28 spaces
#include "devices/tape_labels.h"

#include <cstdio>
#include <cstring>

namespace zvk {

// Builds 80-byte tape labels in memory and supplies the byte translation between the tape's two
// character codes. One table is written out by hand and the reverse one is computed from it at
// compile time, so the two cannot drift apart. Each label builder fills its buffer with spaces,
// then writes fields at fixed offsets, with later writes overriding defaults. Dates pass from a
// day count through year and day of year into six characters. No function keeps state between
// calls, and the caller owns each buffer.
constexpr std::array<uint8_t, 256> kTapeToEbcdic = {{
    0x00, 0x01, 0x02, 0x03, 0x37, 0x2D, 0x2E, 0x2F, 0x16, 0x05, 0x25, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
    0x10, 0x11, 0x12, 0x13, 0x3C, 0x3D, 0x32, 0x26, 0x18, 0x19, 0x3F, 0x27, 0x1C, 0x1D, 0x1E, 0x1F,
    0x40, 0x4F, 0x7F, 0x7B, 0x5B, 0x6C, 0x50, 0x7D, 0x4D, 0x5D, 0x5C, 0x4E, 0x6B, 0x60, 0x4B, 0x61,
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0x7A, 0x5E, 0x4C, 0x7E, 0x6E, 0x6F,
    0x7C, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6,
    0xD7, 0xD8, 0xD9, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0x4A, 0xE0, 0x5A, 0x5F, 0x6D,
    0x79, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96,
    0x97, 0x98, 0x99, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xC0, 0x6A, 0xD0, 0xA1, 0x07,
    0x20, 0x21, 0x22, 0x23, 0x24, 0x15, 0x06, 0x17, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x09, 0x0A, 0x1B,
    0x30, 0x31, 0x1A, 0x33, 0x34, 0x35, 0x36, 0x08, 0x38, 0x39, 0x3A, 0x3B, 0x04, 0x14, 0x3E, 0xE1,
    0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57,
    0x58, 0x59, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x70, 0x71, 0x72, 0x73, 0x74, 0x75,
    0x76, 0x77, 0x78, 0x80, 0x8A, 0x8B, 0x8C, 0x8D, 0x8E, 0x8F, 0x90, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E,
    0x9F, 0xA0, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF, 0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7,
    0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF, 0xDA, 0xDB,
    0xDC, 0xDD, 0xDE, 0xDF, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF,
}};

namespace {

// Swaps index and value: if forward[5] is 9, back[9] becomes 5. A repeated value would overwrite
// an earlier entry and leave another slot at zero, so the input must be a permutation.
constexpr std::array<uint8_t, 256> invert(const std::array<uint8_t, 256>& forward) {
    std::array<uint8_t, 256> back{};
    for (int i = 0; i < 256; ++i) back[forward[size_t(i)]] = uint8_t(i);
    return back;
}

// With 256 entries and 256 possible values, finding no repeat also proves that no value is
// missing.
constexpr bool is_permutation(const std::array<uint8_t, 256>& forward) {
    std::array<bool, 256> seen{};
    for (uint8_t c : forward) {
        if (seen[c]) return false;
        seen[c] = true;
    }
    return true;
}
static_assert(is_permutation(kTapeToEbcdic), "the EBCDIC table must be invertible");

}  // namespace

constexpr std::array<uint8_t, 256> kTapeFromEbcdic = invert(kTapeToEbcdic);


// A null table means a plain copy, where the ranges may overlap. With a table, bytes go in
// ascending order, so translating in place works, but dst must not start inside src beyond its
// first byte.
void xlate_copy(uint8_t* dst, const uint8_t* src, size_t n, const uint8_t* table) {
    if (!table) {
        std::memmove(dst, src, n);
        return;
    }
    for (size_t i = 0; i < n; ++i) dst[i] = table[src[i]];
}

namespace {

// The proleptic Gregorian year and day of the year (1-366) of a $HOROLOG
// day (day 1 is 1 January 1841).
void year_and_day(int32_t horolog_day, int32_t* year, int32_t* yday) {
    // Counting from 1 March puts the leap day at the end of the year. Day 1 gives z = 672352, then
    // era 4, doe 87964, yoe 240 and doy 306, which ends as year 1841, day 1.
    int64_t z = int64_t(horolog_day) - 47117 + 719468;  // days since 0000-03-01
    // Subtracting 146096 first makes the division round down for negative z, which keeps doe
    // within 0-146096.
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    // The corrections take out the leap days before dividing by 365, so the last day of a leap
    // cycle stays in its own year.
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);  // from 1 March
    int64_t y = yoe + era * 400;
    int64_t mp = (5 * doy + 2) / 153;
    int64_t month = mp < 10 ? mp + 3 : mp - 9;
    // January and February close the March-based year, so they belong to the next calendar year.
    if (month <= 2) ++y;
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    // Days before 1 March of the year: 59 or 60.
    int64_t before_march = leap ? 60 : 59;
    // 1 January is 306 days after 1 March, hence the subtraction.
    int64_t day = month <= 2 ? doy - 306 + 1 : doy + before_march + 1;
    *year = int32_t(y);
    *yday = int32_t(day);
}

// Fills from the right with leading zeros and drops digits beyond the width; value must not be
// negative.
void put_digits(uint8_t* out, int64_t value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        out[i] = uint8_t('0' + value % 10);
        value /= 10;
    }
}

// Leaves out the terminating NUL, so the spaces after the text survive.
void put_text(uint8_t* out, const char* text) { std::memcpy(out, text, std::strlen(text)); }

}  // namespace

void tape_creation_date(int32_t horolog_day, char out[6]) {
    int32_t year, yday;
    year_and_day(horolog_day, &year, &yday);
    uint8_t b[6];
    // The century mark is a space before 2000, '0' for 2000-2099 and '1' for the next century. 31
    // December 1999 gives " 99365" and 1 January 2000 gives "000001", with no terminator.
    b[0] = year < 2000 ? uint8_t(' ') : uint8_t('0' + (year / 100 - 20) % 10);
    put_digits(b + 1, year % 100, 2);
    put_digits(b + 3, yday, 3);
    std::memcpy(out, b, 6);
}

void tape_vol1(uint8_t out[80], const char* volid, size_t n) {
    std::memset(out, ' ', kTapeLabelSize);
    put_text(out, "VOL1");
    put_text(out + 4, "MUMPS1");
    put_text(out + 37, "D%B4444001001");
    out[79] = '1';
    // Replaces just the first n bytes of the default volume, cut to the field size, so a short
    // name must come padded to clear the rest.
    if (volid) std::memcpy(out + 4, volid, n < kTapeVolIdSize ? n : kTapeVolIdSize);
}

void tape_hdr1(uint8_t out[80], const char* kind, int32_t horolog_day, const char* fileid,
               size_t n) {
    std::memset(out, ' ', kTapeLabelSize);
    std::memcpy(out, kind, 4);
    put_text(out + 4, "MUMPS.SRC");
    // One string fills four adjacent fields, 21 to 38: file set, section, sequence and generation.
    put_text(out + 21, "MUMPS1000100010001");
    put_text(out + 39, "00");
    tape_creation_date(horolog_day, reinterpret_cast<char*>(out + 41));
    put_text(out + 47, " 00000");
    put_text(out + 54, "000000");
    put_text(out + 60, "ZVK MUMPS");
    // The cap of 17 keeps a long identifier from running into the file set at 21.
    if (fileid) std::memcpy(out + 4, fileid, n < 17 ? n : 17);
}

void tape_hdr2(uint8_t out[80], const char* kind, uint32_t format, bool ebcdic, int32_t block,
               int32_t record, char density) {
    std::memset(out, ' ', kTapeLabelSize);
    std::memcpy(out, kind, 4);
    // Zeroes both length fields, so a format without a case of its own keeps record length
    // "00000".
    put_digits(out + 5, 0, 10);
    put_text(out + 50, "00");
    switch (format) {
    case kTapeVariable:
        out[4] = ebcdic ? 'V' : 'D';
        out[38] = 'B';
        // The record argument is not used here: a block of 2048 gives record length "02044".
        put_digits(out + 10, block - 4, 5);
        break;
    case kTapeFixed:
        out[4] = 'F';
        // The block attribute is 'B' when record and block differ: record 80 in block 800 gives
        // 'B', 800 in 800 a space.
        out[38] = record == block ? ' ' : 'B';
        put_digits(out + 10, record, 5);
        break;
    default:
        out[4] = 'U';
        break;
    }
    put_digits(out + 5, block, 5);
    // Stores the character just below the one passed, so '4' is written as '3'; zero leaves the
    // space.
    if (density) out[15] = uint8_t(density - 1);
}

}  // namespace zvk
