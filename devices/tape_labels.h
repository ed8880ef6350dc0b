// The tape device's character tables and its 80-byte labels (VOL1, HDR1,
// HDR2, EOF1, EOF2), kept apart from the driver so that their bytes can
// be checked on their own.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace zvk {

constexpr size_t kTapeLabelSize = 80;
// The volume identifier's field in VOL1 (offsets 4 to 9).
constexpr size_t kTapeVolIdSize = 6;

// ASCII to EBCDIC and its exact inverse (the table is a permutation).
extern const std::array<uint8_t, 256> kTapeToEbcdic;
extern const std::array<uint8_t, 256> kTapeFromEbcdic;

// Copies n bytes, each through the table when one is given.
void xlate_copy(uint8_t* dst, const uint8_t* src, size_t n, const uint8_t* table);

// Record formats of the tape (the low two bits of the mode).
enum : uint32_t { kTapeStream = 0, kTapeFixed = 1, kTapeVariable = 2 };

// The six characters of a label's creation date for a $HOROLOG day: a
// space before the year 2000, else the digit of (year div 100) - 20; the
// year mod 100 and the day of the year in three digits.
void tape_creation_date(int32_t horolog_day, char out[6]);

// VOL1; volid (n characters, null for the default "MUMPS1") fills the
// identifier field at offset 4; it never runs past the field's 6
// characters (the driver refuses a longer identifier), so the owner and
// the label standard keep their places.
void tape_vol1(uint8_t out[80], const char* volid, size_t n);
// HDR1 or EOF1 (kind is the first four characters); fileid null for the
// default "MUMPS.SRC".
void tape_hdr1(uint8_t out[80], const char* kind, int32_t horolog_day, const char* fileid,
               size_t n);
// HDR2 or EOF2 for a format, EBCDIC or not, block size, record length and
// density character ('3', '4' or '5'; 0 none).
void tape_hdr2(uint8_t out[80], const char* kind, uint32_t format, bool ebcdic, int32_t block,
               int32_t record, char density);

}  // namespace zvk
