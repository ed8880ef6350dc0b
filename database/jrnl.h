// The logical journal: after-image records of global SETs and KILLs, and
// the marks that tie them to the before-image journal's sequences and to
// backups.  Records are placed into a ring of 8192-byte buffers and written
// as the blocks of the journal file; the layout of file, header, blocks and
// records is in FORMAT.md.
//
// This engine runs one job, so the job that places records is also the
// writer: a buffer that fills is written at once, a partly filled one when
// a record is placed more than a second after the last write, when the
// journal job's loop runs (code 15) and when the database is flushed.
#pragma once
#include <cstddef>
#include <cstdint>

#include "database/database.h"

namespace zvk {

inline constexpr uint32_t kJrnlBlock = 8192;
inline constexpr uint32_t kJrnlPieces = 8180;  // room for pieces in a block
// Room for pieces in a block of a checked file (JH_FORM bit JFORM_CHECKED):
// the four bytes before the trailer hold the block's check word.
inline constexpr uint32_t kJrnlPiecesChecked = 8176;
inline constexpr uint32_t kJrnlHeader = 72;
inline constexpr size_t kJrnlNameMax = 127;
inline constexpr uint8_t kJrnlMagic[8] = {'Z', 'V', 'K', 'J', 'R', 'N', 'L', 4};

// Header fields (big-endian).
inline constexpr size_t JH_DATE = 16;
inline constexpr size_t JH_TIME = 20;
inline constexpr size_t JH_LIMIT = 24;
inline constexpr size_t JH_NEXTOFF = 28;
inline constexpr size_t JH_LASTBLK = 32;
inline constexpr size_t JH_MARKOFF = 36;
inline constexpr size_t JH_SETS = 40;
inline constexpr size_t JH_KILLS = 44;
inline constexpr size_t JH_GEN = 48;
// A journal kept in a sequence of files (bytes the format leaves to us):
inline constexpr size_t JH_SEQNO = 8;     // u32: the file's number in its sequence (0 = the first)
inline constexpr size_t JH_PREVGEN = 12;  // u32: generation tag of the file before it (0 = none)
inline constexpr size_t JH_NEXTGEN = 50;  // u16: generation tag of the file after it, once switched
inline constexpr size_t JH_STATE = 52;
inline constexpr size_t JH_FORM = 53;     // u8: form bits of the file (0 in files made before them)
inline constexpr size_t JH_TCAE = 56;    // counts of "T", "C", "A" records (never placed here)
inline constexpr size_t JH_CHECK = 68;   // u32: the header's check word (form bit JFORM_HEADER)
// Block trailer fields (big-endian).
inline constexpr size_t JB_CHECK = 8176;  // u32 check word of a checked file's block
inline constexpr size_t JB_DAY = 8180;
inline constexpr size_t JB_SECS = 8184;
inline constexpr size_t JB_USED = 8188;
inline constexpr size_t JB_GEN = 8190;

// Form bits (JH_FORM).  JFORM_CHECKED: every block carries a check word at
// JB_CHECK, the complement of the 32-bit CRC register (crc32.h, started at
// 0; what $ZCRC(text,32) gives) over the block's pieces, its 12 trailer
// bytes, its block number and the file's number in its sequence (4 bytes
// each, big-endian); so a block that was damaged, or that belongs to
// another place or another file of the sequence, is known.  Its pieces end
// by kJrnlPiecesChecked.
inline constexpr uint8_t JFORM_CHECKED = 0x01;
// JFORM_HEADER: the header carries a check word at JH_CHECK, the
// complement of the same CRC register over header bytes 0-67 (what
// $ZCRC($E(h,1,68),32) gives).  A header without the bit has zeros there
// (it was the count of "E" records, which are never placed); so a header
// whose form byte lost the bit still shows that it had a check word.
// Every file made now has both bits; a file made before them keeps the
// form it was made with.
inline constexpr uint8_t JFORM_HEADER = 0x02;

// Header state bytes: 2 open; 1 closed by OFF^%zvkjrnl; 3 full, the journal
// goes on in the next file of the sequence.
inline constexpr uint8_t kJrnlStateSwitched = 3;

// Record kinds of jrnl_record.
enum : int { JK_KILL = 1, JK_SET = 2, JK_BEGIN = 7, JK_BACKUP = 9 };

// Places a "K" (value null) or "S" record for the reference of d.  0
// placed, 1 dropped (journal off in the deferred-write mode); journal off
// otherwise fails with journal_off.
int jrnl_record_ref(int kind, const naked_ind* d, const char* value, int len);
// Places a "B" record (kind JK_BEGIN: name = the group's packed name,
// number = the sequence) or an "O" record (JK_BACKUP: name = the group's
// packed name or the value given, number = the mark number) and fills the
// 20-byte journal position.  Any other kind is internal error 9140.
int jrnl_record_mark(int kind, int transaction, uint16_t name, uint32_t number, uint8_t pos[20]);

// The check word of block k of a checked file whose sequence number is seqno.
uint32_t jrnl_block_check(const uint8_t* block, uint32_t k, uint32_t seqno);
// The check word of a header (JFORM_HEADER).
uint32_t jrnl_header_check(const uint8_t* header);

// jrnl_open's result for a journal file whose header cannot be trusted:
// it fails its check word, or (in a header without one) its form byte or
// the place where its blocks end disagree with the blocks.  Nothing of the
// file is changed.
inline constexpr int kJrnlDamaged = -3;

// Puts the control record back to its start-up state (tests).
void jrnl_reset();

}  // namespace zvk
