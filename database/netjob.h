// Requests to other systems beyond the global ones: JOB, and the walk of
// another system's global names.  Packets as in network.h (big-endian,
// the 8-byte header first).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/mval.h"
#include "database/network.h"

namespace zvk {

// The request code of the walk of global names ('$', a text request).
inline constexpr uint8_t NRQ_NAMES = 36;

// JOB on another system: the request to start the entry reference `text`
// (label, "+offset", "^routine", actuals as canonic numbers or quoted
// strings) in the UCI named by the packed `uci` of the system that `s`
// reaches (`sys`: the packed system word the reference gave).  The started
// job's number, 0 when the other system started none.
//   +8 u16 system word, +10 u16 packed UCI name, +12 u16 text length, text
//   reply: u32 the job number
uint32_t net_job_request(netsys_rec* s, uint16_t sys, uint16_t uci, const char* text, size_t len);
// JOB through a UCI (ucivol, the local word) of a group mounted from
// another system: the request goes to that system for the UCI of that
// name in its group.  The started job's number, 0 for none.
uint32_t net_vg_job(uint16_t ucivol, const char* text, size_t len);
// Whether a JOB request's entry text is one that the serving side may run:
// [label][+offset]^routine[(actuals)], names of a letter or "%" and letters
// and digits (at most 31), each actual empty, a number (an optional "-",
// digits, an optional "." and digits) or a quoted string of printable
// characters with its quotes doubled.  Nothing else, so that the text can
// never carry M code of its own.
bool net_job_entry_ok(const std::string& text);
// Decodes a JOB request (every length checked): false when malformed.
bool net_job_decode(const uint8_t* p, size_t n, uint16_t* sys, uint16_t* uci, std::string* text);
// The walk of global names on another system: $ORDER/$NEXT (op 4 or 5;
// backward: 3) of the current descriptor's unsubscripted name, answered by
// the next name in the other system's directory of that UCI ("" at the end).
//   +8 u16 system word, +10 u16 UCI word, +12 u8 operation, +13 u8 name
//   length, the name;  reply: the next name
void net_names_request(int op, mval* result);
bool net_names_decode(const uint8_t* p, size_t n, uint16_t* sys, uint16_t* uci, int* op, std::string* name);

}  // namespace zvk
