// Opening the database at start-up (db_open) and mounting volume group 0
// from its label(s) (vol_mount_label); the exit-time flush.
#include "database/dbopen.h"
#include "database/repltab.h"
#include "database/database.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "database/bij.h"
#include "database/block.h"
#include "database/grepl.h"
#include "database/gref.h"
#include "database/rtnstore.h"
#include "database/blockio.h"
#include "database/cache.h"
#include "platform/file.h"
#include "platform/host.h"
#include "platform/ui_alert.h"

namespace zvk {

namespace {

std::string app_name;
std::string app_dir;
const uint8_t* builtin_data;
size_t builtin_size;
uint8_t* image_copy;
db_options opts;   // of the last db_start

// A path with its extension (what follows the last "." of the last path
// component) replaced by ".M", or ".M" appended when it has none.
std::string with_m_extension(std::string p) {
    size_t slash = p.rfind('/');
    size_t dot = p.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) p.erase(dot);
    return p + ".M";
}

std::string program_path() {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    return n > 0 ? std::string(self, size_t(n)) : std::string("zvkgui");
}

// Base name (after the last "/", up to the last ".") and directory (up to
// and including the last "/").
void set_app_name(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    app_dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    size_t dot = base.rfind('.');
    if (dot != std::string::npos) base.erase(dot);
    if (!base.empty()) app_name = base;
}

// Start-up failure of the database: the message box; the caller decides
// whether the engine ends.
db_open_result fatal(const std::string& msg) {
    if (opts.alerts) ui_alert(msg.c_str(), nullptr);
    return db_open_result{db_open_outcome::failed, 0, 0, 0, 0};
}

// The label or the configuration block could not be used: the caller takes
// fixed values, whatever the command line said.
db_open_result use_defaults(const char* msg, const char* caption) {
    if (opts.alerts) ui_alert(msg, caption);
    if (cfg_area) std::memcpy(cfg_area->appvol, "APP", 3);
    return db_open_result{db_open_outcome::defaults, 0, 0, 0, 0};
}


// Writes a run of n groups, available or not, into the availability bitmap
// at bit *pos.  An available run that ends inside a byte leaves the rest
// of that byte unavailable (the partial-byte masks).
void avail_run(vg_rec* vg, uint32_t* pos, uint32_t n, bool unavailable) {
    uint32_t bits = vg->avail_bytes * 8;
    for (uint32_t i = 0; i < n && *pos < bits; ++i, ++*pos) vg_avail_set(vg, *pos, unavailable);
    if (!unavailable && (*pos & 7) && *pos < bits)
        for (uint32_t p = *pos; (p & 7) && p < bits; ++p) vg_avail_set(vg, p, true);
}

}  // namespace

const char* db_open_error_name(uint32_t e) {
    switch (e) {
        case HERR_FILE_NOT_FOUND: return "FILE NOT FOUND";
        case HERR_PATH_NOT_FOUND: return "PATH NOT FOUND";
        case HERR_ACCESS_DENIED: return "ACCESS DENIED";
        case HERR_SHARING_VIOLATION: return "SHARING VIOLATION";
        default: return nullptr;
    }
}

void db_set_builtin_image(const uint8_t* data, size_t size) {
    builtin_data = data;
    builtin_size = size;
}

uint8_t* db_image_writable(vfile_rec* f) {
    if (f->image) return f->image;
    if (!f->image_source) return nullptr;
    const size_t bytes = size_t(f->image_blocks) * BLOCK_SIZE;
    auto* copy = static_cast<uint8_t*>(std::malloc(bytes ? bytes : 1));
    if (!copy) return nullptr;
    std::memcpy(copy, f->image_source, bytes);
    std::free(image_copy);
    image_copy = copy;
    f->image = copy;
    return copy;
}

db_open_result db_start(const db_options& options) {
    opts = options;
    rtn_dir_changed();
    // 1. The tables and a local request with a local image.
    db_vg_table_init();
    uint8_t local[BLOCK_SIZE];
    BP req{};
    req.bfr = local;

    // 2. Initialise the access methods.
    if (am_init() != 0) return fatal("Database initialization failed");

    // 3. The first file.
    vfile_rec* f1 = vftab.rec[0];
    std::string last_name;
    if (opts.file) {
        vfile_set_name(f1, opts.file);
        last_name = f1->name;
    } else if (builtin_data && builtin_size >= BLOCK_SIZE) {
        // The built-in image is read where it lies; the first write takes a
        // copy of it (db_image_writable), which most jobs never make.
        std::free(image_copy);
        image_copy = nullptr;
        f1->image = nullptr;
        f1->image_source = builtin_data;
        f1->image_blocks = uint32_t(builtin_size / BLOCK_SIZE);
        f1->flags |= VF_MEMORY;
        vfile_set_name(f1, "internal");
        last_name = "internal";
    } else {
        std::string n = with_m_extension(program_path());
        vfile_set_name(f1, n.c_str());
        f1->flags |= VF_SHARED;
        last_name = f1->name;
    }
    f1->flags |= VF_OPENREQ;

    // 4. The second file, when an application module is named.  No module
    // carries a volume image on this system, so the file is the one named
    // by ZVKAPPLDB or the module's name with ".M".
    bool second = opts.app_id != nullptr;
    if (second) {
        vfile_rec* f2 = vftab.rec[1];
        std::string applid = opts.app_id;
        std::string n = opts.app_db ? std::string(opts.app_db) : with_m_extension(applid);
        // Bounded like the first file's name: the field holds 63 characters.
        vfile_set_name(f2, n.c_str());
        f2->flags |= VF_OPENREQ;
        last_name = opts.app_db ? applid : n;
    }

    // 5. The application name.
    app_name.clear();
    app_dir.clear();
    if (last_name == "internal")
        app_name = "internal";
    else
        set_app_name(last_name);

    // 6. The configuration area.
    if (!cfg_area) cfg_area = static_cast<cfg_block*>(std::calloc(1, sizeof(cfg_block)));

    // 7. Open; access denied is retried read-only, and so, once, is a
    // sharing violation on the first file.
    bool retried_sharing = false;
    int holder = 0;
    for (;;) {
        if (am_open_all(&req) == IOS_DONE) break;
        int failed = -1;
        for (int i = 0; i < (second ? 2 : 1); ++i) {
            if ((vftab.rec[i]->flags & VF_OPEN) != VF_OPEN) {
                failed = i;
                break;
            }
        }
        if (failed < 0) break;
        vfile_rec* f = vftab.rec[failed];
        uint32_t err = f->bound;
        bool ro = (f->flags & VF_READONLY) != 0;
        if ((!ro && err == HERR_ACCESS_DENIED) ||
            (err == HERR_SHARING_VIOLATION && failed == 0 && !ro && !retried_sharing)) {
            if (err == HERR_SHARING_VIOLATION) {
                retried_sharing = true;
                holder = f->holder;
            }
            f->flags |= VF_READONLY | VF_OPENREQ;
            continue;
        }
        std::string msg = std::string("Error opening database ") + f->name + "\nError code = ";
        if (const char* name = db_open_error_name(err))
            msg += name;
        else
            msg += std::to_string(err);
        // Another process updates the file: say which.
        if (err == HERR_SHARING_VIOLATION) msg += "\n" + vol_in_use_text(f->name, f->holder);
        return fatal(msg);
    }
    // The first file is updated by another process: this one may read it
    // (its updates raise <PROT>), and the user learns why at once.
    if (retried_sharing && (vftab.rec[0]->flags & VF_OPEN) == VF_OPEN && opts.alerts)
        ui_alert((vol_in_use_text(vftab.rec[0]->name, holder) + ": opened for reading only").c_str(), nullptr);

    // 8. Block 0: of the first file, then of the second.
    uint32_t c = 0;
    uint16_t last_index = 0;
    bool ok = read_file_block(0, 0, local);
    if (ok && second) {
        c = load_u32le(local + label_off::capacity);
        last_index = 1;
        ok = read_file_block(1, 0, local);
    } else if (ok) {
        ok = read_file_block(0, 0, local);
    }
    if (!ok) return use_defaults("Initial read of block 0 failed\nUsing default values", nullptr);

    // 9. The configuration block, named by the last label read with a
    // group-wide block number.
    uint32_t k = load_u32le(local + label_off::cfg_blk);
    if (k == 0)
        return use_defaults("No configuration block for this database\nUsing default values", "WARNING");
    if (k < c || !read_file_block(last_index, k - c, reinterpret_cast<uint8_t*>(cfg_area)))
        return use_defaults("Read of config block failed\nUsing default values", nullptr);
    // A damaged label may name a block of a tree, and a damaged block may
    // hold sizes no volume was given (a pool of a billion buffers): such a
    // block is not used for anything, the journal path and tables included.
    std::string fault = cfg_block_fault(reinterpret_cast<const uint8_t*>(cfg_area), k);
    if (!fault.empty()) {
        std::memset(cfg_area, 0, sizeof(cfg_block));
        std::string msg = "Configuration block " + std::to_string(k) + " of " + vftab.rec[last_index]->name +
                          " is damaged: " + fault + "\nUsing default values";
        return use_defaults(msg.c_str(), nullptr);
    }
    cfg_block_number = k;
    // The partition size is read in all its 32 bits: a 16-bit count of KB
    // would hold a job to 64 MB.
    return db_open_result{db_open_outcome::opened, cfg_area->buffers, cfg_area->partsize,
                          cfg_area->stapsize, cfg_area->stacksize};
}

int vol_mount_label() {
    db_vg_table_init();
    bij_ctl_init_all();
    vg_rec* vg = vg_tab[0];
    vfile_rec* f1 = vftab.rec[0];
    vfile_rec* f2 = vftab.rec[1];

    // 1. The group's fixed fields.
    f1->bound = 1;
    vg_set_mounted(0);
    vg->type = 0;
    vg->word1 = 1;
    vg->access = (f1->flags & (VF_MEMORY | VF_READONLY)) ? 0x0250 : 0x02F0;
    vg->access |= VGA_MOUNTED_B;
    vg->maxkey = 255;
    vg->maxnode = 511;
    vg->nfiles = 1;
    vg->files[0] = vg_file_desc{1, 0, 0, 0};

    // The manager UCI: the first entry of group 0 names the directories in
    // blocks 2 and 3 and may allocate in every group of the first file.
    uci_entry& mgr = vg->ucis[0];
    if (mgr.name == 0) {
        mgr.name = PNAME_MGR;
        mgr.gdir_root = 2;
        mgr.rdir_root = 3;
        for (int i = 0; i < 3; ++i) {
            mgr.range[i][0] = 0;
            mgr.reserve[i][0] = 0xFFFF;
            mgr.reserve[i][1] = 0;
        }
    }

    // 2. The first file's label, through the cache.
    BP* bp = buf_look(0, 0);
    uint8_t* l = bp->bfr;
    if (!bp->valid()) std::memset(l + 512, 0, 500);
    if (!bp->valid() || load_u32le(l + label_off::capacity) == 0) {
        store_u16le(l + label_off::pname, PNAME_SYS);
        store_u16le(l + label_off::groups, 128);
        store_u32le(l + label_off::capacity, 0x10000);
    }
    vg->pname = load_u16le(l + label_off::pname);
    vg->rtn_order = rtn_order_of_label(load_u16le(l + label_off::rtn_order));
    name_unpack(vg->pname, vg->name);
    vg->total_groups = load_u16le(l + label_off::total_groups);
    vg->total_blocks = load_u32le(l + label_off::total_blocks);
    uint16_t groups1 = load_u16le(l + label_off::groups);
    uint32_t c = load_u32le(l + label_off::capacity);
    vg->files[0].capacity = c;
    vg->files[0].groups = groups1;
    f1->bound = uint32_t(groups1) * GROUP_BLOCKS;
    // An image holds what it holds, whatever its label promises.
    if ((f1->flags & VF_MEMORY) && f1->bound > f1->image_blocks) f1->bound = f1->image_blocks;
    for (int i = 0; i < 3; ++i) mgr.range[i][1] = groups1;
    uint16_t first_total_groups = vg->total_groups;

    // 3. The second file.
    uint16_t groups2 = 0;
    uint32_t cap2 = 0;
    bool second_label = false;
    if ((f2->flags & VF_OPEN) == VF_OPEN) {
        vg->nfiles = 2;
        vg->files[1] = vg_file_desc{1, 0, 1, 0};
        f2->bound = 1;
        BP* b2 = buf_look(int32_t(c), 0);
        const uint8_t* l2 = b2->bfr;
        // Block pointers are three bytes: a second label whose capacity
        // would number blocks past them is taken as no label.
        constexpr uint64_t kBlockNumbers = uint64_t(1) << 24;
        if (b2->valid() && uint64_t(c) + load_u32le(l2 + label_off::capacity) <= kBlockNumbers) {
            cap2 = load_u32le(l2 + label_off::capacity);
            groups2 = load_u16le(l2 + label_off::groups);
            vg->files[1].capacity = cap2;
            vg->files[1].groups = groups2;
            // The 16-bit count as the first label gives it: a damaged one
            // only shortens the availability bitmap, which every use bounds.
            vg->total_groups = uint16_t(vg->total_groups + cap2 / GROUP_BLOCKS);
            vg->total_blocks += cap2;
            f2->bound = uint32_t(groups2) * GROUP_BLOCKS;
            if ((f2->flags & VF_MEMORY) && f2->bound > f2->image_blocks) f2->bound = f2->image_blocks;
            if (!(f2->flags & (VF_MEMORY | VF_READONLY))) vg->access |= VGA_WRITE | VGA_VIEW_WRITE;
            second_label = true;
        } else {
            vg->nfiles = 1;
        }
    }

    // 4. The application UCI of the second file.
    if (cfg_area && second_label && groups2 != 0 && cap2 != 0) {
        std::memcpy(vg->name, cfg_area->appvol, 3);
        vg->pname = name_pack(vg->name);
        uci_entry& app = vg->ucis[1];
        app = uci_entry{};
        app.name = vg->pname;
        app.gdir_root = c + 2;
        app.rdir_root = c + 3;
        for (int i = 0; i < 3; ++i) {
            app.range[i][0] = uint16_t(c / GROUP_BLOCKS);
            app.range[i][1] = 0xFFFF;
            app.reserve[i][0] = 0xFFFF;
            app.reserve[i][1] = 0;
        }
        app.pct_uci = 2;
    }

    // 5. The availability bitmap.
    std::free(vg->avail);
    vg->avail_bytes = (uint32_t(vg->total_groups) + 7) / 8;
    if (vg->avail_bytes == 0 && opts.maintenance) vg->avail_bytes = 4;
    vg->avail = static_cast<uint8_t*>(std::calloc(vg->avail_bytes ? vg->avail_bytes : 1, 1));
    vg->low_group = 0;
    uint32_t pos = 0;
    avail_run(vg, &pos, groups1, false);
    if (first_total_groups > groups1) avail_run(vg, &pos, uint32_t(first_total_groups - groups1), true);
    if (second_label) {
        uint32_t all2 = cap2 / GROUP_BLOCKS;
        avail_run(vg, &pos, groups2, false);
        if (all2 > groups2) avail_run(vg, &pos, all2 - groups2, true);
    }

    // The open files of the group can now be reached by "***VG0.n" names.
    for (int i = 0; i < vg->nfiles; ++i) {
        vfile_rec* f = vftab.rec[vg->files[i].findex];
        if (f->file) vg_file_register(0, i, f->file->native_handle());
    }
    db_started = true;
    return 0;
}

bool db_reachable() {
    const vfile_rec* f = vftab.rec[0];
    return db_mounted() && f && (f->flags & VF_OPEN) == VF_OPEN;
}

bool db_mounted() { return vg_tab[0] && vg_tab[0]->state == VGS_MOUNTED; }

void db_flush_all() {
    jrnl_write_pending();
    if (!buf_pool_exists()) return;
    buf_flush(0);
    for (int g = 0; g < VG_COUNT; ++g) {
        if (!(vg_mounted_mask & (1u << g))) continue;
        vg_rec* vg = vg_tab[g];
        if (!vg || vg->state < 2 || (vg->type & VGT_REMOTE)) continue;
        BP req{};
        am_flush(vg, &req);
    }
    bij_shutdown();
}

void db_pool_init(uint32_t buffers, uint32_t hash_mask) {
    db_vg_table_init();
    bij_ctl_init_all();
    buf_pool_build(buffers, hash_mask);
}

const char* db_file_name() { return vftab.rec[0] ? vftab.rec[0]->name : ""; }
const char* db_app_name() { return app_name.c_str(); }
const char* db_directory() { return app_dir.c_str(); }

void db_close_all() {
    db_flush_all();
    BP req{};
    for (int i = 0; i < VFILE_COUNT; ++i) {
        vfile_rec* f = vftab.rec[i];
        if (f && (f->flags & VF_OPEN)) f->flags |= VF_CLOSEREQ;
    }
    vg_file_forget_group(0);
    if (vftab.rec[0]) am_open_all(&req);
    buf_pool_free();
    rtn_copies_forget();
    bij_ctl_reset_all();
    for (int i = 0; i < VFILE_COUNT; ++i)
        if (vftab.rec[i]) *vftab.rec[i] = vfile_rec{};
    for (int g = 0; g < VG_COUNT; ++g) {
        vg_rec* vg = vg_tab[g];
        if (!vg) continue;
        std::free(vg->avail);
        *vg = vg_rec{};
        vg->remidx = REMIDX_NONE;
    }
    vg_mounted_mask = 0;
    std::free(image_copy);
    image_copy = nullptr;
    std::free(cfg_area);
    cfg_area = nullptr;
    cfg_block_number = 0;
    gtrans_table = nullptr;
    repl_table = nullptr;
    repl_sets = 0;
    db_started = false;
    app_name.clear();
    app_dir.clear();
}

}  // namespace zvk
