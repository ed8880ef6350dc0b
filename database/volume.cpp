// Volume records: packed names, the label codec, the volume file table, the
// volume-group table, the recently-changed ring and the availability bitmap.
#include "database/volume.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "database/bij.h"
#include "database/block.h"
#include "database/database.h"

namespace zvk {

vfile_table vftab;
vg_rec* vg_tab[VG_COUNT];
cfg_block* cfg_area;
uint16_t uci_entries = 30;

namespace {

// The records live for the life of the process once made; the tables hold
// pointers to them as the original layout does.
vfile_rec vfile_store[VFILE_COUNT];
vg_rec vg_store[VG_COUNT];
bool tables_made;
// One past the highest record that was ever given a name: the records
// above it have never held a file.
uint16_t named_end;
// Zero storage is a value-initialised record (db_vg_table_init).
static_assert(std::is_trivially_default_constructible_v<vfile_rec> && std::is_trivially_default_constructible_v<vg_rec>);

}  // namespace

// ---- packed names ----

uint16_t name_pack(const char* three) {
    uint16_t v = 0;
    for (int i = 0; i < 3; ++i) {
        unsigned c = uint8_t(three[i]);
        v = uint16_t(v | ((c - 0x40u) & 31u) << (11 - 5 * i));
    }
    return v;
}

void name_unpack(uint16_t packed, char* out) {
    for (int i = 0; i < 3; ++i) out[i] = char(0x40 + ((packed >> (11 - 5 * i)) & 31));
}

// ---- the configuration block ----

std::string cfg_block_fault(const uint8_t* img, uint32_t k) {
    uint32_t own = load_u32le(img + 1016) & 0xFFFFFF;
    if (own != (k & 0xFFFFFF)) return "its trailer names block " + std::to_string(own);
    // Byte 1021 keeps a backup stamp in its low bits; the bottom-level bit
    // is a keyed block's.
    if (img[1020] != 0 || (img[1021] & 0x80) != 0 || load_u16le(img + 1022) != 0)
        return "its trailer gives type " + std::to_string(img[1020]) + ", flags " + std::to_string(img[1021] & 0x80) +
               ", used " + std::to_string(load_u16le(img + 1022));
    cfg_block c;
    std::memcpy(&c, img, sizeof c);
    for (const cfg_size_range& r : cfg_size_ranges) {
        uint32_t v = c.*r.field;
        if (v != 0 && (v < r.lo || v > r.hi))
            return std::string(r.name) + " " + std::to_string(v) + " is outside " + std::to_string(r.lo) + " to " +
                   std::to_string(r.hi);
    }
    return {};
}

// ---- label ----

vol_label label_decode(const uint8_t* b) {
    vol_label l{};
    std::memcpy(l.tag, b + label_off::tag, 4);
    std::memcpy(l.name_text, b + label_off::name_text, 4);
    l.w528 = load_u32le(b + label_off::w528);
    l.capacity = load_u32le(b + label_off::capacity);
    l.pname = load_u16le(b + label_off::pname);
    l.groups = load_u16le(b + label_off::groups);
    l.w542 = load_u16le(b + label_off::w542);
    l.ucitab = load_u32le(b + label_off::ucitab);
    l.total_blocks = load_u32le(b + label_off::total_blocks);
    l.total_groups = load_u16le(b + label_off::total_groups);
    l.w554 = load_u16le(b + label_off::w554);
    l.rtn_order = load_u16le(b + label_off::rtn_order);
    l.status_blk = load_u32le(b + label_off::status_blk);
    l.backup_blk = load_u32le(b + label_off::backup_blk);
    l.cfg_blk = load_u32le(b + label_off::cfg_blk);
    return l;
}

void label_encode(const vol_label& l, uint8_t* b) {
    // Bytes 512 up to the trailer; the trailer (1012-1023) is the block's.
    std::memset(b + 512, 0, 1012 - 512);
    std::memcpy(b + label_off::tag, l.tag, 4);
    std::memcpy(b + label_off::name_text, l.name_text, 4);
    store_u32le(b + label_off::w528, l.w528);
    store_u32le(b + label_off::capacity, l.capacity);
    store_u16le(b + label_off::pname, l.pname);
    store_u16le(b + label_off::groups, l.groups);
    store_u16le(b + label_off::w542, l.w542);
    store_u32le(b + label_off::ucitab, l.ucitab);
    store_u32le(b + label_off::total_blocks, l.total_blocks);
    store_u16le(b + label_off::total_groups, l.total_groups);
    store_u16le(b + label_off::w554, l.w554);
    store_u16le(b + label_off::rtn_order, l.rtn_order);
    store_u32le(b + label_off::status_blk, l.status_blk);
    store_u32le(b + label_off::backup_blk, l.backup_blk);
    store_u32le(b + label_off::cfg_blk, l.cfg_blk);
}

// ---- tables ----

void vfile_set_name(vfile_rec* f, const char* name) {
    if (f >= vfile_store && f < vfile_store + VFILE_COUNT)
        named_end = std::max(named_end, uint16_t(f - vfile_store + 1));
    size_t n = std::strlen(name);
    if (n > sizeof f->name - 1) n = sizeof f->name - 1;
    std::memcpy(f->name, name, n);
    f->name[n] = 0;
}

// The records are made once, from storage that has been zero since the
// process began and that nothing reaches before the tables point at it:
// they are zero records already.  Writing them again (or a field of each)
// would only touch every page of the 120 KB for a job that uses one group.
void db_vg_table_init() {
    if (tables_made) return;
    tables_made = true;
    vftab.count = VFILE_COUNT;
    for (int i = 0; i < VFILE_COUNT; ++i) vftab.rec[i] = &vfile_store[i];
    for (int g = 0; g < VG_COUNT; ++g) vg_tab[g] = &vg_store[g];
}

uint16_t vfile_named_end() { return named_end; }

uint32_t vg_mounted_mask;

void vg_set_mounted(int g) {
    vg_tab[g]->state = VGS_MOUNTED;
    vg_mounted_mask |= 1u << g;
}

vg_rec* vg_current() { return vg_tab[vg_current_num()]; }

// ---- recently changed ring ----

void chg_ring_add(chg_ring* r, uint32_t block) {
    // Look back over at most 10 entries before the head, never past the tail.
    uint32_t look = r->head - r->tail;
    if (look > 10) look = 10;
    for (uint32_t i = 0; i < look; ++i)
        if (r->ent[(r->head - i) & 127] == block) return;
    ++r->head;
    r->ent[r->head & 127] = block;
}

// ---- availability bitmap ----

uint8_t avail_partial_mask(unsigned k) {
    static const uint8_t masks[8] = {0xFF, 0x7F, 0x3F, 0x1F, 0x0F, 0x07, 0x03, 0x01};
    return masks[k & 7];
}

void vg_avail_set(vg_rec* vg, uint32_t g, bool unavailable) {
    if (!vg->avail || g / 8 >= vg->avail_bytes) return;
    uint8_t bit = uint8_t(0x80 >> (g & 7));
    if (unavailable)
        vg->avail[g / 8] |= bit;
    else
        vg->avail[g / 8] &= uint8_t(~bit);
}

bool vg_avail_full(const vg_rec* vg, uint32_t g) {
    if (!vg->avail || g / 8 >= vg->avail_bytes) return true;
    return (vg->avail[g / 8] & (0x80 >> (g & 7))) != 0;
}

}  // namespace zvk
