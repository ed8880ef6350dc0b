// Mounting another volume file as a volume group of its own (groups 1-31).
// The file is a whole volume, made like the first one (zvkvol create): its
// label gives the group's name and size, and its UCI table block the UCIs
// (entries with a name, each naming its global and routine directories).
// Group names stay unique, so that an extended reference ["UCI","VOL"]
// names one group.
#include <cstdlib>
#include <cstring>
#include <string>

#include "database/blockio.h"
#include "database/dbopen.h"
#include "database/volume.h"
#include "platform/host.h"

namespace zvk {

namespace {

// Closes and forgets the file record of a mount that failed.
void drop_file(int index) {
    vfile_rec* f = vftab.rec[index];
    if ((f->flags & VF_OPEN) == VF_OPEN) {
        f->flags |= VF_CLOSEREQ;
        BP req{};
        am_open_all(&req);
    }
    *f = vfile_rec{};
}

int fail(int index, std::string* msg, const std::string& text) {
    if (index >= 0) drop_file(index);
    if (msg) *msg = text;
    return -1;
}

constexpr int kEntriesPerBlock = 15;   // 64-byte entries before the trailer

}  // namespace

int vol_mount_group(const char* path, std::string* msg) {
    db_vg_table_init();
    if (!path || !*path || std::strlen(path) > 63)
        return fail(-1, msg, std::string("Volume file name is empty or longer than 63 characters: ") + (path ? path : ""));
    int g = -1;
    for (int k = 1; k < VG_COUNT && g < 0; ++k)
        if (vg_tab[k] && vg_tab[k]->state < VGS_MOUNTED_JOB) g = k;
    int index = -1;
    for (int k = 2; k < VFILE_COUNT && index < 0; ++k)
        if (vftab.rec[k] && vftab.rec[k]->flags == 0 && vftab.rec[k]->name[0] == 0) index = k;
    if (g < 0 || index < 0) return fail(-1, msg, std::string("No volume group left to mount ") + path);

    vfile_rec* f = vftab.rec[index];
    vfile_set_name(f, path);
    f->flags = VF_SHARED | VF_OPENREQ;
    BP req{};
    am_open_all(&req);
    if ((f->flags & VF_OPEN) != VF_OPEN) {
        // Another process updates the file (or this one has it mounted).
        if (f->bound == HERR_SHARING_VIOLATION) return fail(index, msg, vol_in_use_text(path, f->holder));
        std::string text = std::string("Error opening database ") + path + "\nError code = ";
        if (const char* name = db_open_error_name(f->bound))
            text += name;
        else
            text += std::to_string(f->bound);
        return fail(index, msg, text);
    }

    uint8_t b[BLOCK_SIZE];
    if (!read_file_block(uint16_t(index), 0, b)) return fail(index, msg, std::string("Cannot read the label of ") + path);
    vol_label l = label_decode(b);
    if (l.capacity == 0 || l.groups == 0 || l.pname == 0 || uint64_t(l.groups) * GROUP_BLOCKS > l.capacity)
        return fail(index, msg, std::string("No volume label in ") + path);
    for (int k = 0; k < VG_COUNT; ++k)
        if (vg_tab[k] && vg_tab[k]->state >= VGS_MOUNTED_JOB && vg_tab[k]->pname == l.pname) {
            char n[4] = {};
            name_unpack(l.pname, n);
            return fail(index, msg, std::string("Volume group ") + n + " is already mounted: " + path);
        }
    uint32_t present = uint32_t(l.groups) * GROUP_BLOCKS;
    if (l.ucitab == 0 || l.ucitab >= present || !read_file_block(uint16_t(index), l.ucitab, b))
        return fail(index, msg, std::string("Cannot read the UCI table of ") + path);

    vg_rec* vg = vg_tab[g];
    uci_entry ucis[UCI_TABLE_SIZE] = {};
    int found = 0;
    for (int e = 0; e < kEntriesPerBlock; ++e) {
        uci_entry u;
        std::memcpy(&u, b + e * 64, sizeof u);
        if (u.name == 0) continue;
        if (u.gdir_root == 0 || u.gdir_root >= present || u.rdir_root == 0 || u.rdir_root >= present)
            return fail(index, msg, std::string("Damaged UCI table in ") + path);
        u.pct_trans = 0;   // the translation lists are built in memory
        u.trans = 0;
        u.flags = uint8_t(u.flags & ~0x20);
        ucis[e] = u;
        ++found;
    }
    if (found == 0) return fail(index, msg, std::string("No UCI in ") + path);

    bool ro = (f->flags & VF_READONLY) != 0;
    std::memcpy(vg->ucis, ucis, sizeof ucis);
    vg->pname = l.pname;
    name_unpack(l.pname, vg->name);
    vg->type = 0;
    vg->owner = 0;
    vg->word1 = 1;
    vg->rtn_order = rtn_order_of_label(l.rtn_order);
    vg->access = uint16_t((ro ? 0x0250 : 0x02F0) | VGA_MOUNTED_B);
    vg->maxkey = 255;
    vg->maxnode = 511;
    vg->nfiles = 1;
    vg->files[0] = vg_file_desc{l.capacity, 0, uint8_t(index), l.groups};
    vg->total_groups = uint16_t(l.capacity / GROUP_BLOCKS);
    vg->total_blocks = l.capacity;
    f->bound = present;
    std::free(vg->avail);
    vg->avail_bytes = (uint32_t(vg->total_groups) + 7) / 8;
    vg->avail = static_cast<uint8_t*>(std::calloc(vg->avail_bytes ? vg->avail_bytes : 1, 1));
    vg->low_group = 0;
    for (uint32_t k = l.groups; k < vg->total_groups; ++k) vg_avail_set(vg, k, true);
    vg_set_mounted(g);
    return g;
}

}  // namespace zvk
