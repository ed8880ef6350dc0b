// The logical journal: the control record, the ring of journal buffers,
// placing records, writing blocks, opening and closing the file.
//
// Placing a record reserves room in the buffer being filled (a record never
// spans two blocks), puts its pieces (each a big-endian length and its
// bytes) and stamps the block's trailer.  A full buffer is written at once
// by the same job: this engine has no separate journal job.  A partly
// filled buffer is written (again, at the same block number) when a record
// is placed a second or more after the last write, by the writing loop,
// once in a while as M code runs (jrnl_tick) and when the console job waits
// for a line (jrnl_write_pending); so a job that is killed loses at most
// the records of about the last second.
#include "database/jrnl.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/crc32.h"
#include "base/syslog.h"
#include "database/bij.h"
#include "database/blockio.h"
#include "database/block.h"
#include "database/gref.h"
#include "database/volume.h"
#include "platform/file.h"
#include "platform/host.h"
#include "platform/host_file.h"

namespace zvk {

namespace {

struct ring_node {
    std::vector<uint8_t> buf;  // one block
    uint32_t used = 0;         // bytes of pieces
    uint32_t written = 0;      // of them, bytes already in the file
};

struct jrnl_ctl {
    std::unique_ptr<File> file;
    std::string name;
    uint32_t name_offset = 0;
    uint32_t limit = 0;       // usable bytes of the file
    uint32_t pieces = kJrnlPiecesChecked;  // room for pieces in a block of this file
    std::vector<ring_node> ring;
    uint32_t fill = 0;        // node being filled
    uint32_t next = 0;        // node to write next
    uint32_t block = 0;       // block number of the node to write next
    uint32_t start_block = 0; // where writing began at the open
    uint16_t flags = JRF_RESTART;
    uint16_t buffers = 8;
    uint32_t block_size = kJrnlBlock;
    uint16_t owner = 0;
    uint32_t records = 0, waits = 0, full_writes = 0, partial_writes = 0;
    uint8_t header[kJrnlHeader] = {};
    int64_t last_write = 0;   // clock seconds of the last write
};

jrnl_ctl J;

void put16(uint8_t* p, uint32_t v) { store_u16be(p, uint16_t(v)); }
void put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

void clock_now(uint32_t* day, uint32_t* secs) {
    int64_t d = 0, s = 0;
    if (db_svc.clock) db_svc.clock(&d, &s);
    *day = uint32_t(d);
    *secs = uint32_t(s);
}

int64_t clock_seconds() {
    uint32_t d, s;
    clock_now(&d, &s);
    return int64_t(d) * 86400 + s;
}

void ring_make() {
    if (J.ring.size() == J.buffers) return;
    J.ring.assign(J.buffers, ring_node{});
    for (ring_node& n : J.ring) n.buf.assign(kJrnlBlock, 0);
    J.fill = J.next = 0;
}

void node_clear(ring_node& n) {
    n.used = n.written = 0;
    std::memset(n.buf.data(), 0, kJrnlBlock);
}

uint16_t gen_tag() { return load_u16be(J.header + JH_GEN); }

bool checked_form(const uint8_t* header) { return (header[JH_FORM] & JFORM_CHECKED) != 0; }

// Whether block k as read from a file with this header is a whole block of
// its generation: its tag, a used length inside the room for pieces and,
// in a checked file, its check word.
bool block_whole(const uint8_t* header, const uint8_t* b, uint32_t k) {
    if (load_u16be(b + JB_GEN) != load_u16be(header + JH_GEN)) return false;
    bool checked = checked_form(header);
    if (load_u16be(b + JB_USED) > (checked ? kJrnlPiecesChecked : kJrnlPieces)) return false;
    return !checked || load_u32be(b + JB_CHECK) == jrnl_block_check(b, k, load_u32be(header + JH_SEQNO));
}

// A header goes to a file with its check word when its form has one.
file_status put_header(File& f, uint8_t* header) {
    if (header[JH_FORM] & JFORM_HEADER) store_u32be(header + JH_CHECK, jrnl_header_check(header));
    return f.write_at(0, header, kJrnlHeader);
}

// The header as it stands goes to the file: where writing ended and the
// records counted, so that a reader knows these blocks were written.
int write_header() {
    if (!put_header(*J.file, J.header).ok()) return -1;
    return 0;
}

// Whether block k of the file can be read whole and is a whole block of
// its generation by the header's form.
bool file_block_whole(File& f, const uint8_t* header, uint32_t k) {
    std::vector<uint8_t> b(kJrnlBlock);
    uint32_t done = 0;
    if (!f.read_at(uint64_t(k + 1) * kJrnlBlock, b.data(), kJrnlBlock, &done).ok() || done != kJrnlBlock)
        return false;
    return block_whole(header, b.data(), k);
}

// Why the header of a journal file cannot be trusted; null when it can.
// A header with a check word must match it.  One without it must be of a
// file made before check words: zeros where the check word goes, and, in
// a file whose form says its blocks have no check words, a first block
// that does not carry one (a form byte that was cleared would otherwise
// turn off every block's check).  Where the blocks end: the next write
// offset lies on a block boundary, and a file that was closed has every
// block its header records, the last one whole, and no whole block of its
// generation right after them (a write offset that was lowered would
// otherwise hide the records after it, and writing would go on over them).
const char* header_fault(File& f, const uint8_t* header) {
    uint8_t form = header[JH_FORM];
    uint32_t check = load_u32be(header + JH_CHECK);
    if (form & JFORM_HEADER) {
        if (check != jrnl_header_check(header)) return "its header fails its check word";
    } else if (check != 0) {
        return "its header holds a check word that its form byte does not name";
    }
    uint32_t nextoff = load_u32be(header + JH_NEXTOFF);
    if (nextoff % kJrnlBlock != 0) return "its header's next write offset is not a block's";
    uint32_t recorded = nextoff >= kJrnlBlock ? nextoff / kJrnlBlock - 1 : 0;
    if (!(form & JFORM_CHECKED)) {
        uint8_t as_checked[kJrnlHeader];
        std::memcpy(as_checked, header, kJrnlHeader);
        as_checked[JH_FORM] = uint8_t(form | JFORM_CHECKED);
        if (file_block_whole(f, as_checked, 0)) return "its blocks carry check words that its form byte does not name";
    }
    if (header[JH_STATE] != 2) {
        if (recorded > 0 && !file_block_whole(f, header, recorded - 1))
            return "the last block its header records is missing or not whole";
        if (file_block_whole(f, header, recorded)) return "a whole block lies past the end its header records";
    }
    return nullptr;
}

// Writes the node as block k; -1 on a host failure (logged).
int write_block(ring_node& n, uint32_t k) {
    if (!J.file) return -1;
    store_u16be(n.buf.data() + JB_GEN, gen_tag());
    if (checked_form(J.header))
        store_u32be(n.buf.data() + JB_CHECK, jrnl_block_check(n.buf.data(), k, load_u32be(J.header + JH_SEQNO)));
    uint64_t off = uint64_t(k + 1) * kJrnlBlock;
    file_status st = J.file->write_at(off, n.buf.data(), kJrnlBlock);
    if (st.ok() && (J.flags & (JRF_SYNC | JRF_SYNC_ALL))) st = J.file->sync();
    if (!st.ok()) {
        ntLog(LOG_LEVEL_ERROR, "journal write error, error=%d\n", int(st.error));
        ntLog(LOG_LEVEL_ERROR, "journal file is %s\n", J.name.c_str());
        return -1;
    }
    put32(J.header + JH_NEXTOFF, uint32_t(off + kJrnlBlock));
    put32(J.header + JH_LASTBLK, k);
    J.last_write = clock_seconds();
    return 0;
}

// Writes the next node: a full one moves the turn on; the node being filled
// is written only when it has unwritten bytes.  1 written, 0 nothing to
// write, -1 error.
int write_next() {
    if (J.ring.empty()) return 0;
    ring_node& n = J.ring[J.next];
    if (J.next == J.fill) {
        if (n.used == n.written) return 0;
        if (write_block(n, J.block) < 0) return -1;
        n.written = n.used;
        ++J.partial_writes;
        return 1;
    }
    if (write_block(n, J.block) < 0) return -1;
    ++J.full_writes;
    J.next = (J.next + 1) % J.buffers;
    J.ring[J.next].written = 0;
    ++J.block;
    return 1;
}

int write_all() {
    for (;;) {
        int r = write_next();
        if (r <= 0) return r;
    }
}

uint32_t next_offset() { return load_u32be(J.header + JH_NEXTOFF); }

bool journal_placing_allowed() { return (J.flags & JRF_ON) && !(J.flags & JRF_FINAL); }

int switch_file();

// The offset of the block being filled (the next block to write).
uint64_t begin_offset() { return uint64_t(J.block + 1) * kJrnlBlock; }

// The file is at its limit: the journal goes on in the next file of the
// sequence.  When that cannot be, the journal is turned off and the record
// that needed the room is refused before it changes anything.
void switch_or_refuse() {
    if (switch_file() == 0) return;
    J.flags = uint16_t(J.flags & ~JRF_ON);
    ntLog(LOG_LEVEL_ERROR, "journal: %s is full and the next file cannot be used; the journal is off\n",
          J.name.c_str());
    db_fail(db_status::journal_off);
}

// Reserves `room` bytes in the buffer being filled; moves to the next node
// when it does not fit.  The node to write next is never overwritten: it is
// written first (the placing job is the writer here).  A new block that
// would begin at the file's usable limit begins the next file instead.
ring_node& reserve(uint32_t room) {
    ring_node* n = &J.ring[J.fill];
    if (n->used + room <= J.pieces) return *n;
    uint32_t to = (J.fill + 1) % J.buffers;
    while (to == J.next) {
        ++J.waits;
        // The ring is full: write the oldest node (a full one) to make room.
        if (write_next() <= 0) db_fail_detail(db_status::internal, 8101);
    }
    J.fill = to;
    n = &J.ring[to];
    node_clear(*n);
    // The block before was full: write it now.
    write_all();
    if (begin_offset() >= J.limit) switch_or_refuse();
    return J.ring[J.fill];
}

void put_piece(ring_node& n, const void* p, uint32_t len) {
    uint8_t* b = n.buf.data();
    if (n.used == 0) {
        uint32_t day, secs;
        clock_now(&day, &secs);
        put32(b + JB_DAY, day);
        put32(b + JB_SECS, secs);
    }
    store_u16be(b + n.used, uint16_t(len));
    if (len) std::memcpy(b + n.used + 2, p, len);
    n.used += 2 + len;
    store_u16be(b + JB_USED, uint16_t(n.used));
    store_u16be(b + JB_GEN, gen_tag());
}

void header_count(size_t at) { put32(J.header + at, load_u32be(J.header + at) + 1); }

// The restart record, when one is due.
void place_restart() {
    if (!(J.flags & JRF_RESTART)) return;
    J.flags = uint16_t(J.flags & ~JRF_RESTART);
    uint8_t r[12] = {'R', 0, 0, 0};
    uint32_t day, secs;
    clock_now(&day, &secs);
    put32(r + 4, day);
    put32(r + 8, secs);
    put_piece(reserve(14), r, 12);
}

// After a record: write a full block or, a second after the last write,
// the part of the block being filled.
void after_place() {
    if (J.next != J.fill) write_all();
    else if (clock_seconds() - J.last_write >= 1) write_next();
}

uint16_t job_ucivol_name(uint16_t ucivol, bool vol) {
    int g = (ucivol >> 5) & 31;
    vg_rec* vg = vg_tab[g];
    if (!vg) return 0;
    if (vol) return vg->pname;
    int u = ucivol & 31;
    if (u < 1 || u > int(UCI_TABLE_SIZE)) return 0;
    return vg->ucis[u - 1].name;
}

// An update that must be journaled while the journal is off is refused,
// in the deferred-write mode too: dropping its record and reporting success
// would leave a change that no roll-forward can bring back.
[[noreturn]] void refuse() { db_fail(db_status::journal_off); }

}  // namespace

uint32_t jrnl_header_check(const uint8_t* header) { return ~crc32_update(0, header, JH_CHECK); }

uint32_t jrnl_block_check(const uint8_t* block, uint32_t k, uint32_t seqno) {
    uint32_t used = load_u16be(block + JB_USED);
    if (used > kJrnlPiecesChecked) used = kJrnlPiecesChecked;
    uint8_t place[8];
    store_u32be(place, k);
    store_u32be(place + 4, seqno);
    uint32_t crc = crc32_update(0, block, used);
    crc = crc32_update(crc, block + JB_DAY, kJrnlBlock - JB_DAY);
    return ~crc32_update(crc, place, sizeof place);
}

void jrnl_ctl_init(uint32_t block_size, uint32_t buffers) {
    J.block_size = block_size;
    J.buffers = uint16_t(buffers < 2 ? 2 : buffers > 64 ? 64 : buffers);
    J.ring.clear();
}

void jrnl_reset() {
    if (J.file) J.file->close().ok();
    uint16_t buffers = J.buffers;
    J = jrnl_ctl{};
    J.buffers = buffers;
}

uint16_t jrnl_flags() { return J.flags; }
uint16_t jrnl_owner() { return J.file ? J.owner : 0; }

int jrnl_record_ref(int kind, const naked_ind* d, const char* value, int len) {
    if (kind != JK_KILL && kind != JK_SET) db_fail_detail(db_status::internal, 9140);
    ++J.records;
    uint8_t h[16] = {};
    h[0] = kind == JK_SET ? 'S' : 'K';
    uint16_t jobuv = db_cur ? db_cur->ucivol : 0;
    bool extended = d->ucinum != jobuv;
    uint32_t hlen = extended ? 16 : 12;
    h[1] = extended ? 0x80 : 0;
    put16(h + 2, vg_tab[0] ? vg_tab[0]->pname : 0);
    h[4] = d->dirflgs[0];
    h[5] = db_cur ? db_cur->tpflag : 0;
    put16(h + 6, db_cur ? db_cur->jobno : 0);
    put16(h + 8, job_ucivol_name(d->ucinum, false));
    put16(h + 10, job_ucivol_name(d->ucinum, true));
    if (extended) {
        put16(h + 12, job_ucivol_name(jobuv, false));
        put16(h + 14, job_ucivol_name(jobuv, true));
    }
    uint32_t vlen = kind == JK_SET ? uint32_t(len) : 0;
    uint32_t room = kind == JK_SET ? d->len + vlen + 22u : d->len + 20u;
    if (extended) room += 4;
    if (!journal_placing_allowed()) refuse();
    // A record lies in one block: an update whose record would not fit is
    // refused before it changes anything.
    if (room > J.pieces) db_fail(db_status::value_too_long, long(vlen));
    ring_make();
    place_restart();
    ring_node& n = reserve(room);
    put_piece(n, h, hlen);
    put_piece(n, d->text, d->len);
    if (kind == JK_SET) put_piece(n, value, vlen);
    header_count(kind == JK_SET ? JH_SETS : JH_KILLS);
    after_place();
    return 0;
}

int jrnl_record_mark(int kind, int transaction, uint16_t name, uint32_t number, uint8_t pos[20]) {
    if (kind != JK_BEGIN && kind != JK_BACKUP) db_fail_detail(db_status::internal, 9140);
    ++J.records;
    // A mark is not placed while the journal is off; the caller goes on
    // without it (its position stays unset).
    if (!journal_placing_allowed()) return 1;
    ring_make();
    place_restart();
    uint8_t r[16] = {};
    uint32_t len = kind == JK_BEGIN ? 8 : 16;
    ring_node& n = reserve(len + 2);
    r[0] = kind == JK_BEGIN ? 'B' : 'O';
    r[1] = kind == JK_BEGIN ? uint8_t(transaction) : 0;
    put16(r + 2, name);
    put32(r + 4, number);
    if (kind == JK_BACKUP) {
        uint32_t day, secs;
        clock_now(&day, &secs);
        put32(r + 8, day);
        put32(r + 12, secs);
    }
    // The position: 12 name bytes from the configured offset, the block,
    // the record's start in it.
    std::memset(pos, 0, 20);
    for (size_t i = 0; i < 12 && J.name_offset + i < J.name.size(); ++i) pos[i] = uint8_t(J.name[J.name_offset + i]);
    put32(pos + 12, kind == JK_BEGIN ? J.start_block : J.block + (J.fill + J.buffers - J.next) % J.buffers);
    put16(pos + 16, n.used);
    put_piece(n, r, len);
    after_place();
    return 0;
}

int jrnl_open(const char* name, size_t len, int name_offset) {
    if (J.file) jrnl_close(1);  // a file still open
    J.name.assign(name, len);
    J.name_offset = uint32_t(name_offset < 0 ? 0 : name_offset);
    file_status st;
    J.file = db_file_system().open(J.name.c_str(), HOST_GENERIC_READ | HOST_GENERIC_WRITE, HOST_SHARE_READ,
                                   HOST_OPEN_EXISTING, 0, &st);
    if (!J.file) return -1;
    uint32_t done = 0;
    if (!J.file->read_at(0, J.header, kJrnlHeader, &done).ok() || done != kJrnlHeader) {
        J.file->close().ok();
        J.file.reset();
        return -1;
    }
    if (std::memcmp(J.header, kJrnlMagic, 8) != 0) {
        J.file->close().ok();
        J.file.reset();
        return -2;
    }
    // A damaged header is refused before anything is written: opened, the
    // file would get a fresh header (and check word) over the damage.
    if (const char* why = header_fault(*J.file, J.header)) {
        ntLog(LOG_LEVEL_ERROR, "journal: %s is damaged (%s); it is not opened\n", J.name.c_str(), why);
        J.file->close().ok();
        J.file.reset();
        return kJrnlDamaged;
    }
    J.pieces = checked_form(J.header) ? kJrnlPiecesChecked : kJrnlPieces;
    uint32_t size_limit = load_u32be(J.header + JH_LIMIT);
    uint32_t blocks = size_limit / kJrnlBlock;
    J.limit = blocks > uint32_t(J.buffers) + 2 ? (blocks - J.buffers - 2) * kJrnlBlock : 0;
    // Blocks written so far: the header says where writing ended.
    uint32_t nextoff = load_u32be(J.header + JH_NEXTOFF);
    uint32_t next_block = nextoff >= kJrnlBlock ? nextoff / kJrnlBlock - 1 : 0;
    if (J.header[JH_STATE] == 2) {
        // Not closed: blocks after the last one recorded may carry this
        // generation's tag too.  Writing goes on at the first that is not a
        // whole block of it (in a checked file a block cut short by the end
        // of the job is written again).
        std::vector<uint8_t> b(kJrnlBlock);
        for (;;) {
            uint64_t off = uint64_t(next_block + 1) * kJrnlBlock;
            if (off >= J.limit) break;
            if (!J.file->read_at(off, b.data(), kJrnlBlock, &done).ok() || done != kJrnlBlock) break;
            if (!block_whole(J.header, b.data(), next_block)) break;
            ++next_block;
        }
    }
    J.header[JH_STATE] = 2;
    uint32_t day, secs;
    clock_now(&day, &secs);
    put32(J.header + JH_DATE, day);
    put32(J.header + JH_TIME, secs);
    put32(J.header + JH_NEXTOFF, (next_block + 1) * kJrnlBlock);
    J.flags |= JRF_OPEN;
    J.owner = db_cur ? db_cur->jobno : 0;
    if (!put_header(*J.file, J.header).ok()) {
        J.file->close().ok();
        J.file.reset();
        J.flags = uint16_t(J.flags & ~JRF_OPEN);
        return -1;
    }
    J.block = J.start_block = next_block;
    ring_make();
    for (ring_node& n : J.ring) node_clear(n);
    J.fill = J.next = 0;
    J.full_writes = J.partial_writes = 0;
    J.last_write = clock_seconds();
    if (uint64_t(next_block + 1) * kJrnlBlock >= J.limit) return 1;
    return 0;
}

int jrnl_close(int state) {
    if (!J.file) return 0;
    // Records still in the ring go to the file first.
    int r = write_all() < 0 ? -1 : 0;
    J.header[JH_STATE] = uint8_t(state);
    uint32_t day, secs;
    clock_now(&day, &secs);
    put32(J.header + JH_DATE, day);
    put32(J.header + JH_TIME, secs);
    if (!put_header(*J.file, J.header).ok()) {
        ntLog(LOG_LEVEL_ERROR, "journal write error on close, error=%d\n", int(host_last_error()));
        ntLog(LOG_LEVEL_ERROR, "journal file is %s\n", J.name.c_str());
        r = -1;
    }
    file_status st = J.file->close();
    if (!st.ok() && r == 0) {
        ntLog(LOG_LEVEL_ERROR, "Journal close failed, file=%s, rc=%d, GetLastError()=%d\n", J.name.c_str(), 0,
                   int(st.error));
        r = -1;
    }
    J.file.reset();
    J.flags = uint16_t(J.flags & ~JRF_OPEN);
    J.owner = 0;
    return r;
}

int jrnl_flushall() {
    J.flags = uint16_t((J.flags | JRF_ON) & ~(JRF_FINAL | JRF_STOP));
    ring_make();
    for (;;) {
        if (begin_offset() >= J.limit || (J.flags & JRF_SWITCH)) {
            // The writer here is this job: it goes on in the next file of
            // the sequence itself, and 1 tells the caller it did.
            J.flags = uint16_t(J.flags & ~JRF_SWITCH);
            if (switch_file() == 0) return 1;
            J.flags = uint16_t((J.flags | JRF_FINAL) & ~JRF_ON);
            return -1;
        }
        if ((J.flags & JRF_MARK_ARM) && !(J.flags & JRF_MARK_OFF) &&
            next_offset() >= load_u32be(J.header + JH_MARKOFF))
            return 2;
        int r = write_next();
        if (r < 0) return -1;
        if (r == 0) {
            J.flags = uint16_t(J.flags & ~JRF_SYNC_ALL);
            if (J.flags & JRF_STOP) {
                J.flags |= JRF_FINAL;
                return 0;
            }
            // One job: nobody else can place records while this loop would
            // pause, so the loop ends here.
            return 0;
        }
    }
}

int jrnl_setflags(int flags) {
    J.flags = uint16_t(J.flags | uint16_t(flags));
    if (flags & JRF_SYNC_ALL) {
        // The writer is this job: write everything now, and the header,
        // which then says how far the file was written.
        if (J.file && write_all() >= 0 && write_header() == 0) J.file->sync().ok();
        J.flags = uint16_t(J.flags & ~JRF_SYNC_ALL);
    }
    if (flags & JRF_STOP) {
        if (J.file) write_all();
        J.flags |= JRF_FINAL;
    }
    return J.flags;
}

int jrnl_bufstat(int code) {
    if (code != 2 || J.ring.empty()) return code == 2 ? 0 : -1;
    uint32_t total = 0;
    for (uint32_t i = J.next;; i = (i + 1) % J.buffers) {
        total += J.ring[i].used - J.ring[i].written;
        if (i == J.fill) break;
    }
    return int(total);
}

void jrnl_tick() {
    if (J.file && !J.ring.empty() && clock_seconds() - J.last_write >= 1) write_all();
}

void jrnl_write_pending() {
    if (J.file && !J.ring.empty()) write_all();
}

namespace {

// Makes a journal file with a fresh header: an old journal file of that
// name gets the generation after its own (its blocks then lie past the
// end), anything else that is not empty is never overwritten.  seqno and
// prev_gen link a file to the one it continues.  0 or the host error.
uint32_t make_file(const char* name, uint32_t size_limit, uint32_t seqno, uint16_t prev_gen, uint16_t* tag_out) {
    uint16_t tag = 0;
    file_status st;
    if (auto old = db_file_system().open(name, HOST_GENERIC_READ, HOST_SHARE_READ | HOST_SHARE_WRITE,
                                         HOST_OPEN_EXISTING, 0, &st)) {
        uint8_t h[kJrnlHeader];
        uint32_t done = 0;
        bool journal = old->read_at(0, h, kJrnlHeader, &done).ok() && done == kJrnlHeader &&
                       std::memcmp(h, kJrnlMagic, 8) == 0;
        if (journal) tag = load_u16be(h + JH_GEN);
        old->close().ok();
        // A file that holds something else is never emptied.
        if (!journal && done > 0) return HERR_FILE_EXISTS;
    }
    ++tag;
    if (tag == 0) tag = 1;
    auto f = db_file_system().open(name, HOST_GENERIC_READ | HOST_GENERIC_WRITE, 0, HOST_CREATE_ALWAYS,
                                   HOST_FLAG_PRIVATE, &st);
    if (!f) return st.error ? st.error : 1;
    uint8_t h[kJrnlHeader] = {};
    std::memcpy(h, kJrnlMagic, 8);
    put32(h + JH_SEQNO, seqno);
    put32(h + JH_PREVGEN, prev_gen);
    put32(h + JH_LIMIT, size_limit);
    put32(h + JH_NEXTOFF, kJrnlBlock);
    store_u16be(h + JH_GEN, tag);
    h[JH_FORM] = JFORM_CHECKED | JFORM_HEADER;
    st = put_header(*f, h);
    if (st.ok()) st = f->sync();
    file_status cs = f->close();
    if (!st.ok()) return st.error;
    if (tag_out) *tag_out = tag;
    return cs.error;
}

// Goes on in the next file of the sequence: what was placed goes to the
// present file; the next file is made and linked to it (its number in the
// sequence one higher, the present generation tag as the one before it);
// the present file is closed with state 3 and the next file's tag; the
// next file is opened, its position name taken from as far before its end
// as the present one's.  The next file is made before the present one is
// closed, so a crash between the two leaves a file that links back to the
// present one and that readers follow.  0 switched, -1 not (logged): the
// present file stays open when the next one could not be made.
int switch_file() {
    if (!J.file || write_all() < 0) return -1;
    std::string next = jrnl_next_name(J.name);
    uint16_t tag = 0;
    uint32_t err = next.size() > kJrnlNameMax
                       ? uint32_t(HERR_FILENAME_TOO_LONG)
                       : make_file(next.c_str(), load_u32be(J.header + JH_LIMIT),
                                   load_u32be(J.header + JH_SEQNO) + 1, gen_tag(), &tag);
    if (err != 0) {
        ntLog(LOG_LEVEL_ERROR, "journal: cannot make %s to follow %s (host error %u)\n", next.c_str(),
              J.name.c_str(), unsigned(err));
        return -1;
    }
    store_u16be(J.header + JH_NEXTGEN, tag);
    size_t tail = J.name.size() - (J.name_offset < J.name.size() ? J.name_offset : J.name.size());
    int offset = next.size() > tail ? int(next.size() - tail) : 0;
    if (offset > int(kJrnlNameMax)) offset = int(kJrnlNameMax);
    uint16_t owner = J.owner;
    if (jrnl_close(kJrnlStateSwitched) < 0) return -1;
    int r = jrnl_open(next.data(), next.size(), offset);
    J.owner = owner;
    if (r != 0) {
        ntLog(LOG_LEVEL_ERROR, "journal: cannot use %s to follow a full journal file (%d)\n", next.c_str(), r);
        if (r == 1) jrnl_close(1);
        return -1;
    }
    return 0;
}

}  // namespace

uint32_t jrnl_create(const char* name, uint32_t size_limit) {
    // A file whose usable limit leaves no block for records would be full
    // from the start, and so would every file of its sequence: the usable
    // limit keeps back the buffers and 2 blocks, and the first block of it
    // is the header's, so a block of records takes buffers + 4 blocks.
    if (size_limit / kJrnlBlock < uint32_t(J.buffers) + 4) return HERR_INVALID_PARAMETER;
    return make_file(name, size_limit, 0, 0, nullptr);
}

std::string jrnl_next_name(const std::string& name) {
    size_t base = name.rfind('/');
    base = base == std::string::npos ? 0 : base + 1;
    size_t dot = name.rfind('.');
    size_t end = dot != std::string::npos && dot > base ? dot : name.size();
    size_t d = end;
    while (d > base && name[d - 1] >= '0' && name[d - 1] <= '9') --d;
    if (d == end) return name.substr(0, end) + "_001" + name.substr(end);
    std::string digits = name.substr(d, end - d);
    size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0) digits.insert(digits.begin(), '1');
    else ++digits[i - 1];
    return name.substr(0, d) + digits + name.substr(end);
}

const std::string& jrnl_file_name() {
    static const std::string none;
    return J.file ? J.name : none;
}

namespace {

// The before-image journal's mark of a new sequence: a "B" record with the
// updating job's transaction flag, placed only while this journal is on.
int bij_mark(int group, uint32_t seq, uint8_t* pos) {
    if (!journal_placing_allowed() || group < 0 || group >= int(VG_COUNT) || !vg_tab[group]) return 1;
    return jrnl_record_mark(JK_BEGIN, db_cur ? db_cur->tpflag : 0, vg_tab[group]->pname, seq, pos);
}

struct mark_hook_installer {
    mark_hook_installer() { bij_mark_hook = bij_mark; }
} mark_hook_installed;

}  // namespace

}  // namespace zvk
