// Replication sets and translation lists from the configuration block:
// checking an area, installing its tables, storing it.
#include "database/repltab.h"

#include <cstring>
#include <list>
#include <vector>

#include "base/syslog.h"
#include "database/block.h"
#include "database/database.h"
#include "database/grepl.h"
#include "database/gref.h"
#include "database/volume.h"

namespace zvk {

// Turns the configuration block's byte area into live replication sets and translation lists. An
// area is first checked whole against a private copy of its tables; once it passes, the copy joins
// a list that keeps every earlier one, the UCI entries get their list starts, and the global table
// pointers move to it. Loading takes the area from memory, reloading reads the block again, and
// storing installs first and writes the block afterwards, going back to the previous area if the
// write throws. Groups must be mounted before an install, since list entries are matched against
// UCIs in use.
uint32_t cfg_block_number = 0;

namespace {

// Translation entry and subscript-range flags (gref.cpp reads the same).
enum : uint8_t { TR_LAST = 0x80, TR_TO = 0x20, TR_SUBS = 0x10, TR_REPL = 0x02, TR_MOVE = 0x01 };

struct tables {
    std::vector<uint8_t> repl;   // R records of kReplRecord bytes
    std::vector<uint8_t> trans;  // the translation table
    int sets = 0;
};
// Every table installed so far; the last is the one in use.
std::list<tables>& installed() {
    // A list is used because its elements never move: gtrans_table and repl_table point into their
    // vectors, and later installs must leave those addresses valid.
    static std::list<tables> t;
    return t;
}

// The low five bits number the UCI from 1, so 0 is refused; this keeps the index (w & 31) - 1
// inside the UCI table.
bool possible_uci(uint16_t w) {
    int u = w & 31;
    return u >= 1 && u <= int(UCI_TABLE_SIZE);
}

// Word 0x43, for example, splits into group 2 (0x43 >> 5) and UCI 3, which is ucis[2]. An
// unmounted group, a state below 2 or an empty name gives null.
uci_entry* uci_in_use(uint16_t w) {
    if (!possible_uci(w)) return nullptr;
    vg_rec* vg = vg_tab[(w >> 5) & 31];
    if (!vg || vg->state < 2) return nullptr;
    uci_entry* e = &vg->ucis[(w & 31) - 1];
    return e->name ? e : nullptr;
}

// Where a translation entry sends a reference: another system, or a UCI
// of this one.
bool good_target(const uint8_t* e) { return load_u16le(e) != 0 || possible_uci(load_u16le(e + 2)); }

// Here r is a byte offset into the table, unlike the list starts, which count units of 4 bytes.
int check_range_list(const uint8_t* t, size_t size, size_t r, int sets) {
    for (size_t walked = 0; walked <= size / 4; ++walked) {
        if (r + 13 > size) return CT_RANGE;
        uint8_t fl = t[r + 8];
        size_t need = 13 + size_t(t[r + 12]);
        if (fl & TR_TO) {
            // With TR_TO a second length byte and its bytes follow the first key. Lengths 3 and 2
            // give need = 16, then 19, and the next entry begins 20 bytes on.
            if (r + need + 1 > size) return CT_RANGE;
            need += 1 + size_t(t[r + need]);
        }
        if (r + need > size) return CT_RANGE;
        if ((fl & TR_REPL) && (t[r + 9] < 1 || t[r + 9] > sets)) return CT_SETNUM;
        if ((fl & TR_MOVE) && !good_target(t + r)) return CT_MEMBER;
        if (fl & TR_LAST) return CT_OK;
        r += (need + 3) & ~size_t(3);
    }
    return CT_RANGE;
}

// Walks one list until an entry carries TR_LAST. Running past the table's end before that is a
// fault, so a list accepted here has an end inside the table.
int check_list(const uint8_t* t, size_t size, uint16_t start, int sets) {
    if (start == 0) return CT_OK;
    size_t off = size_t(start) * 4;
    if (off >= size) return CT_START;
    for (size_t walked = 0; walked <= size / 4; ++walked) {
        if (off + 15 > size) return CT_ENTRY;
        uint8_t nl = t[off + 14];
        if (nl == 0 || off + 15 + nl > size) return CT_ENTRY;
        uint8_t fl = t[off + 8];
        if (fl & TR_SUBS) {
            // With TR_SUBS the entry's first four bytes locate a range list, so set numbers and
            // targets are checked on the ranges instead of on the entry.
            int r = check_range_list(t, size, load_u32le(t + off), sets);
            if (r != CT_OK) return r;
        } else {
            if ((fl & TR_REPL) && (t[off + 9] < 1 || t[off + 9] > sets)) return CT_SETNUM;
            if ((fl & TR_MOVE) && !good_target(t + off)) return CT_MEMBER;
        }
        if (fl & TR_LAST) return CT_OK;
        // Entries start on multiples of 4: a name of 4 bytes takes 19, and the next entry is 20
        // bytes further.
        off += (15 + size_t(nl) + 3) & ~size_t(3);
    }
    return CT_ENTRY;
}

}  // namespace

int cfg_tables_install(const uint8_t* area, size_t len) {
    if (len < 8 || len > kCfgTablesSize) return CT_SIZE;
    size_t content = load_u16le(area);
    if (content == 0) {
        // No tables: every list start is cleared.
        installed().emplace_back();
    } else {
        if (8 + content > len) return CT_SIZE;
        int sets = area[2], ucis = area[3];
        size_t units = load_u16le(area + 4);
        const size_t end = 8 + content;
        size_t at = 8;
        tables t;
        t.sets = sets;
        t.repl.assign(size_t(sets) * kReplRecord, 0);
        for (int k = 0; k < sets; ++k) {
            if (at + 2 > end) return CT_SIZE;
            int n = area[at];
            if (n < 1 || n > kReplMembers) return CT_SET;
            if (at + 2 + 4 * size_t(n) > end) return CT_SIZE;
            uint8_t* rec = t.repl.data() + size_t(k) * kReplRecord;
            // A record holds its member count at +4 and the members from +8; unused member places
            // stay zero.
            store_u16le(rec + 4, uint16_t(n));
            for (int i = 0; i < n; ++i) {
                const uint8_t* m = area + at + 2 + 4 * i;
                if (load_u16le(m) == 0 && !possible_uci(load_u16le(m + 2))) return CT_MEMBER;
                std::memcpy(rec + 8 + 4 * i, m, 4);
            }
            at += 2 + 4 * size_t(n);
        }
        const size_t starts = at;
        at += 6 * size_t(ucis);
        at = (at + 3) & ~size_t(3);
        // The sum must be exact, which also proves the UCI entries lie inside the area. One set of
        // 2 members, one UCI and T = 5 give 18, 24, then 44, so content must be 36.
        if (at + units * 4 != end) return CT_SIZE;
        t.trans.assign(area + at, area + end);
        for (int k = 0; k < ucis; ++k) {
            const uint8_t* s = area + starts + 6 * k;
            // The second pass below uses uci_in_use's result without a null test and relies on
            // this check.
            if (!uci_in_use(load_u16le(s))) return CT_UCI;
            for (int w = 1; w <= 2; ++w) {
                int r = check_list(t.trans.data(), t.trans.size(), load_u16le(s + 2 * w), sets);
                if (r != CT_OK) return r;
            }
        }
        installed().push_back(std::move(t));
    }
    // The area is sound: its tables are the ones in use from now on.
    const tables& now = installed().back();
    // Clears all groups first, so a UCI the new area doesn't list keeps no start into an older
    // table.
    for (vg_rec* vg : vg_tab) {
        if (!vg) continue;
        for (uci_entry& e : vg->ucis) e.pct_trans = e.trans = 0;
    }
    if (content != 0) {
        int ucis = area[3];
        size_t at = 8;
        for (int k = 0; k < now.sets; ++k) at += 2 + 4 * size_t(area[at]);
        for (int k = 0; k < ucis; ++k) {
            const uint8_t* s = area + at + 6 * k;
            uci_entry* e = uci_in_use(load_u16le(s));
            e->pct_trans = load_u16le(s + 2);
            e->trans = load_u16le(s + 4);
        }
    }
    gtrans_table = now.trans.empty() ? nullptr : now.trans.data();
    repl_table = now.repl.empty() ? nullptr : now.repl.data();
    repl_sets = now.sets;
    return CT_OK;
}

void cfg_tables_area(uint8_t* out) {
    if (cfg_area) std::memcpy(out, reinterpret_cast<const uint8_t*>(cfg_area) + kCfgTables, kCfgTablesSize);
    else std::memset(out, 0, kCfgTablesSize);
}

void cfg_tables_load() {
    if (!cfg_area || cfg_block_number == 0) return;
    uint8_t area[kCfgTablesSize];
    cfg_tables_area(area);
    if (load_u16le(area) == 0) return;
    int r = cfg_tables_install(area, sizeof area);
    if (r != CT_OK)
        ntLog(LOG_LEVEL_ERROR, "The replication and translation tables of the configuration block are damaged "
                               "(fault %d); none are used\n", r);
}

int cfg_tables_reload() {
    if (!cfg_area || cfg_block_number == 0) return CT_NOCFG;
    uint8_t block[kBlkSize];
    blk_view_read(int32_t(cfg_block_number), 0, block);
    int r = cfg_tables_install(block + kCfgTables, kCfgTablesSize);
    // Copied only after a successful install, so the area in memory keeps matching the tables in
    // use.
    if (r == CT_OK) std::memcpy(reinterpret_cast<uint8_t*>(cfg_area) + kCfgTables, block + kCfgTables, kCfgTablesSize);
    return r;
}

int cfg_tables_store(const uint8_t* area, size_t len) {
    if (!cfg_area || cfg_block_number == 0) return CT_NOCFG;
    if (len > kCfgTablesSize) return CT_SIZE;
    // Zero-filling pads a shorter area, so no bytes of the previous one remain behind it in the
    // block.
    uint8_t full[kCfgTablesSize] = {}, before[kCfgTablesSize];
    std::memcpy(full, area, len);
    cfg_tables_area(before);
    // Checked (and installed) before the block changes: a faulty area
    // never reaches the disk.
    int r = cfg_tables_install(full, sizeof full);
    if (r != CT_OK) return r;
    try {
        uint8_t block[kBlkSize];
        // The block is read first because only the area's bytes are replaced; the other fields
        // must be written back unchanged.
        blk_view_read(int32_t(cfg_block_number), 0, block);
        std::memcpy(block + kCfgTables, full, sizeof full);
        blk_view_write(int32_t(cfg_block_number), 0, block);
    } catch (...) {
        // Not stored: the tables of the area kept on disk stay in use.
        cfg_tables_install(before, sizeof before);
        throw;
    }
    std::memcpy(reinterpret_cast<uint8_t*>(cfg_area) + kCfgTables, full, sizeof full);
    return CT_OK;
}

}  // namespace zvk
