// Volume groups mounted from another system: the mount settings, the
// block reads and updates a job sends there, the change lists that keep
// the copies of that system's blocks current, and the serving side's log
// of changed blocks and its answers to mounting systems.
//
// Requests (big-endian, after the 8-byte header of network.h):
//
//   code 40 '(' group operation, 26 bytes + key [+ value]
//     +8 operation (0 SET, 1 KILL, 20 describe), +9 the group's remote
//     index (the other system's group number; 255 for describe), +10 UCI
//     number within the group, +11 0, +12 u32 the change counter last
//     seen, +16 u32 describe: the packed group name, +20 grtype, +21 the
//     attribute byte, +22 0, +23 namelen, +24 nkdlen, +25 len, +26 the
//     key; SET: at the next even offset a u16 value length and the value
//     (at most 511 bytes)
//   code 42 '*' poll, 14 bytes: +8 remote index, +9 0, +10 u32 counter
//   code 48 '0' block read, 18 bytes: +8 remote index, +9 0, +10 u32
//     counter, +14 u32 block number
//   code 60 '<' flush, 14 bytes: +8 remote index, +9 the local group
//     number, +10 u32 counter
//
// A SET or KILL sent without the reply flag (the default: the job's
// network mode bit NET_MODE_ACKED asks for replies) carries the sender's
// local group number at +11 and gets no reply; the flush's answer comes
// after every earlier request of the circuit was carried out and holds,
// after the change part, u32 the number of such updates received since
// the last flush and the class and code of the first that failed (0, 0).
//
// Every reply (the letter with bit 0 set; i16 n, then n bytes, or -1 and
// an M error's class and code) starts its n bytes with the change part:
// the serving run's identification (u32), its change counter (u32), a
// count b (u16) and b block numbers (u32) changed since the counter the
// request carried, or b = 0xFFFF when they are not all known.  Then:
// describe: the remote index (u8), the number of UCIs (u8), the routine
// byte orders (u16) and per UCI 12 bytes: number, "%" UCI, packed name
// (u16), global directory root (u32), routine directory root (u32);
// block read: the 1024-byte image; flush: the count and the failure;
// poll, SET, KILL: nothing.
//
// The copies of a mounted group are the buffers of the local group record
// that stands for it, found through the cache's hash like any block; the
// ordinary global and routine code reads them.  A copy is dropped as soon
// as a change part names its block, so the copies are always one moment
// of the other system; a read that saw copies dropped while it ran (it
// fetched a block whose reply named a change) runs again (net_vg_read).
// Between replies the copies may lag the other system's changes by the
// mount's poll interval.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "base/byteorder.h"
#include "base/errors.h"
#include "database/cache.h"
#include "database/database.h"
#include "database/netjob.h"
#include "database/network.h"
#include "database/rtnstore.h"
#include "database/volume.h"
#include "platform/host_stream.h"
#include "platform/settings.h"

namespace zvk {

namespace {

// ---- the serving side's change log ----------------------------------------------

constexpr uint32_t kLogSize = 1024;

struct change_log {
    uint32_t head = 0;
    uint32_t ent[kLogSize] = {};
};
change_log logs[VG_COUNT];
uint32_t run_id = 0;

uint32_t this_run() {
    // Tells one run of the serving system from the next, whose counters
    // start again: a mounting system that sees another one drops its copies.
    if (!run_id) run_id = uint32_t(stream_clock_ms() & 0x7FFFFFFF) | 1u;
    return run_id;
}

// ---- mounts ---------------------------------------------------------------------

struct mount_rec {
    std::string local, system, group;
    uint16_t lname = 0, gname = 0;
    int poll_ms = 1000;
    int vg = -1;
    uint8_t remidx = 0;
    uint32_t run = 0, counter = 0;
    int64_t synced_ms = 0;
    uint32_t unacked = 0;   // unacknowledged updates sent since the last flush
    bool pending() const { return unacked != 0; }
};
std::vector<mount_rec> mounts;
uint64_t drop_epoch = 0;
std::exception_ptr read_failure;
net_vg_stats vstats;
uint8_t job_mode = 0;   // the job's network mode (one job per process)

uint16_t pack_name(const std::string& s) {
    if (s.size() != 3) return 0;
    char up[4] = {};
    for (int i = 0; i < 3; ++i) {
        char c = s[size_t(i)];
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        if (!(c >= 'A' && c <= 'Z')) return 0;
        up[i] = c;
    }
    return name_pack(up);
}

mount_rec* mount_of_vg(int g) {
    for (mount_rec& m : mounts)
        if (m.vg == g && g >= 0) return &m;
    return nullptr;
}

void flush_copies(mount_rec& m) {
    if (m.vg < 0) return;
    buf_dropvg(m.vg, -1, nullptr);
    ++drop_epoch;
    ++vstats.flushes;
    rtn_code_recheck();
}

// Applies the change part at the front of a reply's bytes; the bytes it
// took, 0 when it is malformed.
size_t apply_changes(mount_rec& m, const uint8_t* p, size_t n, const BP* keep) {
    if (n < 10) return 0;
    uint32_t run = load_u32be(p), counter = load_u32be(p + 4);
    uint16_t b = load_u16be(p + 8);
    size_t used = 10;
    if (b == 0xFFFF || run != m.run || counter < m.counter) {
        if (b != 0xFFFF) {
            if (b > kNetChangeMax || 10 + 4 * size_t(b) > n) return 0;
            used += 4 * size_t(b);
        }
        flush_copies(m);
    } else {
        if (b > kNetChangeMax || 10 + 4 * size_t(b) > n) return 0;
        used += 4 * size_t(b);
        // A routine whose blocks are no longer cached here may have
        // changed as well: the code copies are compared with their chains.
        if (b) rtn_code_recheck();
        int dropped = 0;
        for (uint16_t i = 0; i < b; ++i) {
            uint32_t blk = load_u32be(p + 10 + 4 * size_t(i));
            if (blk < 0x1000000) dropped += buf_dropvg(m.vg, int32_t(blk), keep);
        }
        if (dropped) {
            ++drop_epoch;
            vstats.drops += uint64_t(dropped);
        }
    }
    m.run = run;
    m.counter = counter;
    m.synced_ms = stream_clock_ms();
    return used;
}

netsys_rec* system_of(const mount_rec& m) {
    netsys_rec* s = net_findsysname(m.system);
    if (!s) db_fail(db_status::no_system);
    return s;
}

uint16_t job_number() { return db_cur ? db_cur->jobno : 0; }

// Sends a request of the mount and applies the change part of its reply:
// the bytes after the change part in *rest.  An error reply raises it.
void mount_request(mount_rec& m, uint8_t* pkt, size_t n, bool update, std::vector<uint8_t>* data,
                   size_t* rest, const BP* keep) {
    uint8_t ec = 0, cc = 0;
    if (net_request(system_of(m), pkt, n, update, data, &ec, &cc) != 0) net_raise_remote(ec, cc);
    size_t used = apply_changes(m, data->data(), data->size(), keep);
    if (!used) db_fail(db_status::no_reply);
    *rest = used;
}

void put_group_header(uint8_t* pkt, uint16_t n, uint8_t code, uint8_t flags) {
    net_put_header(pkt, n, code, flags, job_number(), 0);
}

// Sends the flush request of a mount with pending updates and waits for
// its acknowledgement, which comes once the other system has carried out
// every earlier request of the circuit.  The mark clears whatever the
// answer; the first failure of the updates is raised, and so is a count
// that differs from the updates sent (a circuit that broke and was opened
// again lost them).
void flush_one(mount_rec& m) {
    if (!m.pending()) return;
    uint8_t pkt[14] = {};
    put_group_header(pkt, sizeof pkt, NRQ_FLUSH, NPF_REPLY);
    pkt[8] = m.remidx;
    pkt[9] = uint8_t(m.vg);
    store_u32be(pkt + 10, m.counter);
    const uint32_t sent = m.unacked;
    std::vector<uint8_t> data;
    uint8_t ec = 0, cc = 0;
    // Sent once (a second flush would find the count started again).  When
    // no answer comes the mark stays: the next flush asks again and its
    // count tells whether the updates arrived.
    int rc = net_request(system_of(m), pkt, sizeof pkt, true, &data, &ec, &cc);
    m.unacked = 0;
    if (rc != 0) net_raise_remote(ec, cc);
    size_t at = apply_changes(m, data.data(), data.size(), nullptr);
    if (!at || data.size() - at != 6) db_fail(db_status::no_reply);
    const uint8_t* p = data.data() + at;
    uint32_t got = load_u32be(p);
    if (p[4] || p[5]) net_raise_remote(p[4], p[5]);
    if (got != sent) db_fail(db_status::no_reply, long(sent - got));
}


// Connects a configured mount: learns the group's remote index and UCI
// table from the other system and fills a free local group record.
void mount_now(mount_rec& m) {
    uint8_t pkt[26] = {};
    put_group_header(pkt, sizeof pkt, NRQ_GROUP, NPF_REPLY);
    pkt[8] = NVG_DESCRIBE;
    pkt[9] = 255;
    store_u32be(pkt + 16, m.gname);
    std::vector<uint8_t> data;
    uint8_t ec = 0, cc = 0;
    if (net_request(system_of(m), pkt, sizeof pkt, false, &data, &ec, &cc) != 0) net_raise_remote(ec, cc);
    const uint8_t* p = data.data();
    size_t n = data.size();
    if (n < 14) db_fail(db_status::no_reply);
    uint32_t run = load_u32be(p), counter = load_u32be(p + 4);
    uint16_t b = load_u16be(p + 8);
    size_t at = 10 + (b == 0xFFFF ? 0 : 4 * size_t(b));
    if (b != 0xFFFF && b > kNetChangeMax) db_fail(db_status::no_reply);
    if (at + 4 > n) db_fail(db_status::no_reply);
    uint8_t remidx = p[at], count = p[at + 1];
    uint16_t order = load_u16be(p + at + 2);
    at += 4;
    if (remidx >= VG_COUNT || count == 0 || count > UCI_TABLE_SIZE || at + 12 * size_t(count) != n)
        db_fail(db_status::no_reply);
    uci_entry ucis[UCI_TABLE_SIZE] = {};
    for (int i = 0; i < count; ++i, at += 12) {
        uint8_t u = p[at], pct = p[at + 1];
        uint16_t name = load_u16be(p + at + 2);
        uint32_t gdir = load_u32be(p + at + 4), rdir = load_u32be(p + at + 8);
        if (u == 0 || u > UCI_TABLE_SIZE || pct > UCI_TABLE_SIZE || name == 0 || gdir == 0 || rdir == 0 ||
            gdir >= 0x1000000 || rdir >= 0x1000000 || ucis[u - 1].name)
            db_fail(db_status::no_reply);
        uci_entry& e = ucis[u - 1];
        e.name = name;
        e.gdir_root = gdir;
        e.rdir_root = rdir;
        e.pct_uci = pct ? pct : u;
        e.flags = 0x20;  // on a group mounted from another system
    }
    db_vg_table_init();
    int g = m.vg;
    if (g < 0 || !vg_tab[g] || !(vg_tab[g]->type & VGT_REMOTE) || vg_tab[g]->pname != m.lname) {
        g = -1;
        for (int k = 1; k < VG_COUNT && g < 0; ++k)
            if (vg_tab[k] && vg_tab[k]->state < VGS_MOUNTED_JOB) g = k;
        if (g < 0) db_fail(db_status::no_system);
    }
    vg_rec* v = vg_tab[g];
    std::memcpy(v->ucis, ucis, sizeof ucis);
    v->pname = m.lname;
    name_unpack(m.lname, v->name);
    v->type = VGT_REMOTE;
    v->owner = 0;
    v->word1 = 1;
    v->rtn_order = rtn_order_of_label(order);
    v->access = uint16_t(VGA_READ | VGA_WRITE | VGA_MOUNTED_B);
    v->maxkey = 255;
    v->maxnode = 511;
    v->nfiles = 0;
    v->total_groups = 0;
    v->total_blocks = 0;
    std::free(v->avail);
    v->avail = nullptr;
    v->avail_bytes = 0;
    v->remidx = remidx;
    vg_set_mounted(g);
    m.vg = g;
    m.remidx = remidx;
    flush_copies(m);  // copies of an earlier mount under this number
    m.run = run;
    m.counter = counter;
    m.synced_ms = stream_clock_ms();
}

// A group that configured systems may mount: served here, and named in
// the server's setting Mountable (a mounting system reads every global
// and routine block of the group, so no group is offered unasked).
bool offered(int g) {
    if (g < 0 || g >= VG_COUNT || !vg_tab[g]) return false;
    const vg_rec* v = vg_tab[g];
    if (v->state != VGS_MOUNTED || (v->type & VGT_REMOTE) || !v->pname) return false;
    const std::string& list = net_cfg().mountable;
    bool named = false;
    for (size_t at = 0; at <= list.size() && !named;) {
        size_t comma = list.find(',', at);
        if (comma == std::string::npos) comma = list.size();
        named = pack_name(list.substr(at, comma - at)) == v->pname;
        at = comma + 1;
    }
    if (!named) return false;
    uint16_t keys[32];
    int n = net_offered(0, keys);
    for (int i = 0; i < n; ++i)
        if (keys[i] == v->pname) return true;
    return false;
}

}  // namespace

// ---- the serving side -----------------------------------------------------------------

void net_block_changed(int g, uint32_t block) {
    if (g < 0 || g >= VG_COUNT) return;
    change_log& l = logs[g];
    ++l.head;
    l.ent[l.head % kLogSize] = block;
}

void net_changes_put(int g, uint32_t counter, std::vector<uint8_t>* out) {
    uint8_t h[10];
    const change_log& l = logs[g & 31];
    store_u32be(h, this_run());
    store_u32be(h + 4, l.head);
    std::vector<uint32_t> list;
    bool all_known = counter <= l.head && l.head - counter < kLogSize;
    if (all_known) {
        for (uint32_t c = counter + 1; c - 1 != l.head; ++c) list.push_back(l.ent[c % kLogSize]);
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
        if (list.size() > kNetChangeMax) all_known = false;
    }
    store_u16be(h + 8, all_known ? uint16_t(list.size()) : uint16_t(0xFFFF));
    out->insert(out->end(), h, h + 10);
    if (!all_known) return;
    for (uint32_t b : list) {
        uint8_t w[4];
        store_u32be(w, b);
        out->insert(out->end(), w, w + 4);
    }
}

bool net_vgreq_decode(const uint8_t* p, size_t n, net_vgreq* r) {
    if (n < 26 || load_u16be(p) != n || p[2] != NRQ_GROUP) return false;
    r->op = p[8];
    r->remidx = p[9];
    r->uci = p[10];
    r->counter = load_u32be(p + 12);
    r->aux = load_u32be(p + 16);
    r->grtype = p[20];
    r->attr = p[21];
    r->namelen = p[23];
    r->nkdlen = p[24];
    r->len = p[25];
    if (26 + size_t(r->len) > n || r->namelen > r->len || r->nkdlen > r->len) return false;
    r->key = p + 26;
    size_t at = 26 + size_t(r->len);
    r->value = nullptr;
    r->vlen = 0;
    if (r->op == 0) {
        at = (at + 1) & ~size_t(1);
        if (at + 2 > n) return false;
        r->vlen = load_u16be(p + at);
        r->value = p + at + 2;
        if (r->vlen > kNetMaxSetValue || at + 2 + r->vlen != n) return false;
        return true;
    }
    return at == n;
}

int net_vg_serve(const uint8_t* p, size_t n, std::vector<uint8_t>* out, uint8_t* eclass, uint8_t* ecode) {
    uint8_t code = p[2];
    auto fail = [&](uint8_t c, uint8_t k) {
        *eclass = c;
        *ecode = k;
        return -1;
    };
    if (code == NRQ_POLL) {
        if (n != 14) return fail(5, 12);
        if (!offered(p[8])) return fail(4, 13);
        net_changes_put(p[8], load_u32be(p + 10), out);
        return 1;
    }
    if (code == NRQ_BLOCK) {
        if (n != 18) return fail(5, 12);
        int g = p[8];
        uint32_t blk = load_u32be(p + 14);
        if (!offered(g)) return fail(4, 13);
        if (blk == 0 || blk >= vg_tab[g]->total_blocks) return fail(7, 33);
        uint8_t image[BLOCK_SIZE];
        uint8_t saved = db_cur->vgacc;
        db_cur->vgacc = uint8_t(g);
        try {
            BP* bp = buf_look_raw(int32_t(blk), 0);
            std::memcpy(image, bp->bfr, BLOCK_SIZE);
        } catch (const MError& e) {
            db_cur->vgacc = saved;
            return fail(uint8_t(e.cls), uint8_t(e.code));
        }
        db_cur->vgacc = saved;
        // Only the blocks of global and routine trees leave this system;
        // maps, labels, UCI tables and the rest are its own business.
        uint8_t t = blk_bare_type(image);
        if (t < BT_GDIR || t > BT_RTNCONT) return fail(4, 14);
        net_changes_put(g, load_u32be(p + 10), out);
        out->insert(out->end(), image, image + BLOCK_SIZE);
        return 1;
    }
    if (code != NRQ_GROUP) return 0;
    net_vgreq q;
    if (!net_vgreq_decode(p, n, &q)) return fail(5, 12);
    if (q.op == 0 || q.op == 1) return 0;  // SET and KILL: the engine's
    if (q.op != NVG_DESCRIBE) return fail(4, 31);
    int g = -1;
    for (int k = 0; k < VG_COUNT && g < 0; ++k)
        if (offered(k) && vg_tab[k]->pname == q.aux) g = k;
    if (g < 0) return fail(4, 13);
    net_changes_put(g, q.counter, out);
    const vg_rec* v = vg_tab[g];
    int count = 0;
    for (int u = 0; u < UCI_TABLE_SIZE; ++u)
        if (v->ucis[u].name) ++count;
    if (count == 0) return fail(4, 13);
    uint8_t h[4] = {uint8_t(g), uint8_t(count), 0, 0};
    store_u16be(h + 2, v->rtn_order);
    out->insert(out->end(), h, h + 4);
    for (int u = 0; u < UCI_TABLE_SIZE; ++u) {
        const uci_entry& e = v->ucis[u];
        if (!e.name) continue;
        // Where "%" globals of this UCI live, when it is in the same group.
        uint8_t pct = e.pct_uci;
        if (!pct)
            pct = g == 0 ? (vg_tab[0]->ucis[0].pct_uci ? vg_tab[0]->ucis[0].pct_uci : 1) : uint8_t(u + 1);
        uint8_t w[12];
        w[0] = uint8_t(u + 1);
        w[1] = pct;
        store_u16be(w + 2, e.name);
        store_u32be(w + 4, e.gdir_root);
        store_u32be(w + 8, e.rdir_root);
        out->insert(out->end(), w, w + 12);
    }
    return 1;
}

bool net_vg_offered(int g) { return offered(g); }

// ---- the mounting side ---------------------------------------------------------------

void net_mounts_load() {
    // Mounts made under the earlier settings stay mounted; their copies
    // are dropped at the next reply, which comes from a fresh record.
    std::vector<mount_rec> old = std::move(mounts);
    mounts.clear();
    std::vector<std::string> names;
    if (!settings_list_keys("Network/Mounts", names)) return;
    for (const std::string& name : names) {
        std::string key = "Network/Mounts/" + name;
        mount_rec m;
        m.local = name;
        m.lname = pack_name(name);
        if (!m.lname || !settings_get_string(key, "System", m.system) || m.system.empty()) continue;
        if (!settings_get_string(key, "Group", m.group)) m.group = name;
        m.gname = pack_name(m.group);
        if (!m.gname) continue;
        uint32_t poll = 0;
        if (settings_get_number(key, "Poll", poll) && poll <= 3600000) m.poll_ms = int(poll);
        // Updates still pending keep their mark and count, so that the
        // next flush finds out whether they arrived.
        for (const mount_rec& o : old)
            if (o.lname == m.lname) m.vg = o.vg, m.unacked = o.unacked;
        mounts.push_back(m);
    }
}

int net_mount_group(uint16_t pname) {
    if (!pname) return -1;
    net_cfg();  // reads the configuration at the first use
    for (mount_rec& m : mounts) {
        if (m.lname != pname) continue;
        if (m.vg >= 0 && vg_tab[m.vg] && vg_tab[m.vg]->state == VGS_MOUNTED &&
            (vg_tab[m.vg]->type & VGT_REMOTE) && vg_tab[m.vg]->pname == pname && m.run)
            return m.vg;
        mount_now(m);
        return m.vg;
    }
    return -1;
}

bool net_vg_is_mounted(int g) { return mount_of_vg(g) != nullptr; }

int net_vg_read_block(BP* req) {
    try {
        mount_rec* m = mount_of_vg(req->vg);
        if (!m || !m->run) db_fail(db_status::no_system);
        if (req->blk <= 0) db_fail(db_status::structure_damaged, req->blk);
        uint8_t pkt[18] = {};
        put_group_header(pkt, sizeof pkt, NRQ_BLOCK, NPF_REPLY);
        pkt[8] = m->remidx;
        store_u32be(pkt + 10, m->counter);
        store_u32be(pkt + 14, uint32_t(req->blk));
        std::vector<uint8_t> data;
        size_t at = 0;
        mount_request(*m, pkt, sizeof pkt, false, &data, &at, req);
        if (data.size() - at != BLOCK_SIZE) db_fail(db_status::no_reply);
        std::memcpy(req->bfr, data.data() + at, BLOCK_SIZE);
        req->remidx = m->remidx;
        ++vstats.block_reads;
        return req->status = IOS_DONE;
    } catch (...) {
        read_failure = std::current_exception();
        return req->status = IOS_HOSTERR;
    }
}

void net_vg_read_failed(int32_t block) {
    if (read_failure) {
        std::exception_ptr e = read_failure;
        read_failure = nullptr;
        std::rethrow_exception(e);
    }
    db_fail(db_status::no_reply, block);
}

void net_vg_sync(int g) {
    mount_rec* m = mount_of_vg(g);
    if (!m || !m->run) return;
    // The job reads its own writes: they are carried out before its copies
    // are used, and the acknowledgement's change part drops the stale ones.
    if (m->pending()) {
        flush_one(*m);   // its answer brought the changes a poll would
        return;
    }
    if (m->poll_ms > 0 && stream_clock_ms() - m->synced_ms < m->poll_ms) return;
    uint8_t pkt[14] = {};
    put_group_header(pkt, sizeof pkt, NRQ_POLL, NPF_REPLY);
    pkt[8] = m->remidx;
    store_u32be(pkt + 10, m->counter);
    std::vector<uint8_t> data;
    size_t at = 0;
    mount_request(*m, pkt, sizeof pkt, false, &data, &at, nullptr);
    ++vstats.polls;
}

uint64_t net_vg_epoch() { return drop_epoch; }

void net_vg_unsettled() { db_fail(db_status::no_reply); }

void net_vg_update(int op, const char* value, size_t vlen) {
    naked_ind* d = db_cur->curnaked;
    mount_rec* m = mount_of_vg((d->ucinum >> 5) & 31);
    if (!m || !m->run) db_fail(db_status::no_system);
    if (op == 0 && vlen > kNetMaxSetValue) db_fail(db_status::remote_long_value, long(vlen));
    uint8_t pkt[kNetBufSize] = {};
    size_t at = 26 + size_t(d->len);
    if (op == 0) at = ((at + 1) & ~size_t(1)) + 2 + vlen;
    put_group_header(pkt, uint16_t(at), NRQ_GROUP, NPF_REPLY | NPF_UPDATE);
    pkt[8] = uint8_t(op);
    pkt[9] = m->remidx;
    pkt[10] = uint8_t(d->ucinum & 31);
    store_u32be(pkt + 12, m->counter);
    pkt[20] = d->grtype;
    pkt[21] = d->dirflgs[0];
    pkt[23] = d->namelen;
    pkt[24] = d->nkdlen;
    pkt[25] = d->len;
    std::memcpy(pkt + 26, d->text, d->len);
    if (op == 0) {
        size_t v = ((26 + size_t(d->len)) + 1) & ~size_t(1);
        store_u16be(pkt + v, uint16_t(vlen));
        if (vlen) std::memcpy(pkt + v + 2, value, vlen);
    }
    if (job_mode & NET_MODE_ACKED) {
        // An acknowledged update: the job's pending ones go first.
        net_flush(-1);
        std::vector<uint8_t> data;
        size_t used = 0;
        mount_request(*m, pkt, at, true, &data, &used, nullptr);
        ++vstats.updates;
        return;
    }
    // Unacknowledged: sent without waiting.  Updates pending for groups of
    // other systems are flushed first, so that updates reach the systems
    // in the order the job made them.
    netsys_rec* s = system_of(*m);
    for (mount_rec& o : mounts)
        if (&o != m && o.pending() && net_findsysname(o.system) != s) flush_one(o);
    pkt[11] = uint8_t(m->vg);
    net_send_noreply(s, pkt, at);
    ++m->unacked;
    ++vstats.updates;
}

int net_vg_lock(uint16_t ucivol, bool lock, const char* text, size_t len) {
    mount_rec* m = mount_of_vg((ucivol >> 5) & 31);
    if (!m || !m->run) db_fail(db_status::no_system);
    // The group's updates are carried out (and their failures known)
    // before another job can have the name.  A failure still lets an
    // unlock go out (the updates are settled either way) and is raised
    // after it.
    std::exception_ptr failed;
    try {
        flush_one(*m);
    } catch (...) {
        if (lock) throw;
        failed = std::current_exception();
    }
    if (len == 0 || len > 250) db_fail(db_status::key_too_long);
    // +8 entries (1), +9 remote index, +10 counter, then the entry: its
    // length, the owner word, the group's UCI word there, the name.
    uint8_t pkt[300] = {};
    size_t n = 14 + 5 + len;
    put_group_header(pkt, uint16_t(n), lock ? NRQ_LOCK_VG : NRQ_UNLOCK_VG, NPF_REPLY);
    pkt[8] = 1;
    pkt[9] = m->remidx;
    store_u32be(pkt + 10, m->counter);
    pkt[14] = uint8_t(len + 4);
    store_u16be(pkt + 17, uint16_t((m->remidx << 5) | (ucivol & 31)));
    std::memcpy(pkt + 19, text, len);
    std::vector<uint8_t> data;
    uint8_t ec = 0, cc = 0;
    int rc = net_request(system_of(*m), pkt, n, !lock, &data, &ec, &cc);
    if (failed) std::rethrow_exception(failed);
    if (rc != 0) net_raise_remote(ec, cc);
    return data.size() == 1 && data[0] == 'S';
}

bool net_vg_lock_request(const uint8_t* p, size_t n, uint16_t* ucivol, const uint8_t** text, size_t* len) {
    if (n < 20 || load_u16be(p) != n || p[8] != 1) return false;
    size_t l = p[14];
    if (l < 5 || 15 + l != n) return false;
    uint16_t w = load_u16be(p + 17);
    int g = (w >> 5) & 31, u = w & 31;
    if (w >> 10 || g != p[9] || u == 0 || !offered(g) || !vg_tab[g]->ucis[u - 1].name) return false;
    *ucivol = w;
    *text = p + 19;
    *len = l - 4;
    return true;
}

int net_vg_flush(int g) {
    int n = 0;
    for (mount_rec& m : mounts) {
        if (m.vg < 0 || (g != -1 && m.vg != g)) continue;
        flush_copies(m);
        ++n;
    }
    return n;
}

const net_vg_stats& net_vg_counters() { return vstats; }

uint32_t net_vg_job(uint16_t ucivol, const char* text, size_t len) {
    int g = (ucivol >> 5) & 31, u = ucivol & 31;
    mount_rec* m = mount_of_vg(g);
    if (!m || !m->run || u == 0 || !vg_tab[g] || !vg_tab[g]->ucis[u - 1].name) db_fail(db_status::no_system);
    // The other system knows the UCI by its name in its own group.
    return net_job_request(system_of(*m), m->gname, vg_tab[g]->ucis[u - 1].name, text, len);
}

int net_job_mode(int set) {
    if (set >= 0) job_mode = uint8_t(set);
    return job_mode;
}

void net_flush(int g) {
    for (mount_rec& m : mounts)
        if (m.pending() && (g < 0 || m.vg == g)) flush_one(m);
}

bool net_vg_pending(int g) {
    for (const mount_rec& m : mounts)
        if (m.pending() && (g < 0 || m.vg == g)) return true;
    return false;
}

int net_vg_flush_serve(const net_rbuf* b, std::vector<uint8_t>* out, uint8_t* eclass, uint8_t* ecode) {
    const uint8_t* p = b->pkt;
    if (b->len != 14 || load_u16be(p) != 14) {
        *eclass = 5, *ecode = 12;
        return -1;
    }
    if (!offered(p[8])) {
        *eclass = 4, *ecode = 13;
        return -1;
    }
    // The queue serves a circuit's requests in their order: every update
    // sent before this request has been carried out.
    net_changes_put(p[8], load_u32be(p + 10), out);
    uint8_t tail[6];
    store_u32be(tail, net_unack_take(b, p[9], &tail[4], &tail[5]));
    out->insert(out->end(), tail, tail + 6);
    return 1;
}

}  // namespace zvk
