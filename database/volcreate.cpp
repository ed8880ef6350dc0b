// Making an empty volume file and describing an existing one.
#include "database/volcreate.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "database/bij.h"
#include "database/block.h"
#include "database/blockio.h"
#include "database/volume.h"
#include "platform/file.h"
#include "platform/host.h"

namespace zvk {

namespace {

// The trailer every block gets: own number, type, flags, end of used data.
void trailer(uint8_t* b, uint32_t own, uint8_t type, uint8_t flags, uint16_t used) {
    store_u32le(b + 1012, 0);
    // The own number is cut to 24 bits, and cfg_offset puts the same mask on the number it reads
    // back from block 0.
    store_u32le(b + 1016, own & 0xFFFFFF);
    b[1020] = type;
    b[1021] = flags;
    // For a map block this field carries the count of free blocks instead of an end of data;
    // build_map passes it, and the map check of the block walk compares it with the zero and
    // waiting entries it counts.
    store_u16le(b + 1022, used);
}

// Rounds up, so a partly filled last group counts as a whole one: with groups of 512 blocks, 512
// blocks make one group and 513 make two.
uint32_t groups_of(uint32_t blocks) { return (blocks + GROUP_BLOCKS - 1) / GROUP_BLOCKS; }

// The state byte the image's map gives a block, or 0 beyond the image.
uint8_t image_state(const vol_create_opts& o, uint32_t block) {
    // Without an image the count is 0, so the test below returns before o.routines is touched.
    size_t blocks = o.routines ? o.routines_size / BLOCK_SIZE : 0;
    // The map of a group is its block number 1. For block 700 the mask gives 512, the map is block
    // 513, and the state is its byte 700 % 512 = 188.
    uint32_t map = (block & ~uint32_t(GROUP_BLOCKS - 1)) | 1;
    // The map must lie in the image as well as the block: in an image of 513 blocks, block 512
    // exists but its map, block 513, does not, so the block counts as not in use.
    if (block >= blocks || map >= blocks) return 0;
    return o.routines[size_t(map) * BLOCK_SIZE + block % GROUP_BLOCKS];
}

// Whether the new volume takes the block over from the image: the two
// directories and every block in use by a UCI (neither free, waiting,
// beyond the end nor a system block).
bool taken(const vol_create_opts& o, uint32_t block) {
    if (!o.routines) return false;
    // The directories are answered before the map is asked, so their state byte in the image plays
    // no part.
    if (block == NEWVOL_GDIR || block == NEWVOL_RDIR) return true;
    // Label, UCI table and map blocks are built afresh for the new volume, since they depend on
    // its names and size; they are not copied even when the image has them.
    if (block <= NEWVOL_UCITAB || block % GROUP_BLOCKS == 1) return false;
    uint8_t s = image_state(o, block);
    // What passes is 0x01 to 0x7F and 0xC0 to 0xFD.
    return s != 0 && s != 0xFE && s != 0xFF && !(s >= 0x80 && s <= 0xBF);
}

// Tells build_map which blocks not taken from the image must still be kept from allocation. The
// place of the configuration block is not stored in the options but worked out by
// vol_create_cfg_block, so map, label and the block itself agree as long as they are given the
// same options.
bool system_block(uint32_t block, const vol_create_opts& o) {
    if (block % GROUP_BLOCKS == 1) return true;  // map blocks
    if (block <= NEWVOL_UCITAB) return !taken(o, block);
    return o.config_block && block == vol_create_cfg_block(o);
}

// Fills the map for the group that block belongs to; block must be a map block, number 1 of its
// group. Block 513 therefore describes blocks 512 to 1023.
void build_map(uint32_t block, uint32_t blocks, const vol_create_opts& o, uint8_t* b) {
    uint32_t start = block - 1;
    // A hint of 512, one past the last entry, means that no free block has been met; it stays so
    // in a full group.
    uint16_t hint = 512, free_count = 0;
    for (uint32_t i = 0; i < GROUP_BLOCKS; ++i) {
        uint32_t n = start + i;
        // Tested first, so that no number past the end of the file can be marked free. A volume of
        // 600 blocks has two groups, and the second map gets 0xFE from entry 88 (block 600) on.
        if (n >= blocks) {
            b[i] = 0xFE;
        } else if (taken(o, n)) {
            // The directories become system blocks whatever the image said of them; other blocks
            // taken over keep their state byte from the image and so stay with the UCI that holds
            // them.
            b[i] = n <= NEWVOL_RDIR ? uint8_t(0xFF) : image_state(o, n);
        } else if (system_block(n, o)) {
            b[i] = 0xFF;
        } else {
            b[i] = 0;
            ++free_count;
            // Set at the first free entry and then left alone. The block walk reports a free entry
            // that lies below the hint.
            if (hint == 512) hint = uint16_t(i);
        }
    }
    store_u16le(b + 512, hint);
    store_u16le(b + 514, 2);
    store_u32le(b + 516, 0);
    trailer(b, block, 8, 0, free_count);
}

}  // namespace

// Finds the place of the configuration block: the first number from NEWVOL_CFG on that is neither
// a map block nor taken from the image. 0 means none was asked for. If the search runs up to
// NEWVOL_MAX_BLOCKS, vol_create refuses the image, because it then needs more blocks than a volume
// may have.
uint32_t vol_create_cfg_block(const vol_create_opts& o) {
    if (!o.config_block) return 0;
    uint32_t b = NEWVOL_CFG;
    while (b < NEWVOL_MAX_BLOCKS && (b % GROUP_BLOCKS == 1 || taken(o, b))) ++b;
    return b;
}

// Adds a block when the last group would consist of its first block alone, as that block's map
// would lie past the end. 513 blocks are numbers 0 to 512, and the map of 512 is 513, so the size
// becomes 514.
uint32_t vol_create_size(uint32_t blocks) {
    if (blocks % GROUP_BLOCKS == 1 && blocks < NEWVOL_MAX_BLOCKS) ++blocks;
    return blocks;
}

// Builds one block from its number, the volume's size and the options alone, so blocks can be made
// in any order. b must hold BLOCK_SIZE bytes, and blocks must be the size after vol_create_size,
// or the maps and the label will not fit the file.
void vol_build_block(uint32_t block, uint32_t blocks, const vol_create_opts& o, uint8_t* b) {
    std::memset(b, 0, BLOCK_SIZE);
    uint32_t groups = groups_of(blocks);
    // This case comes first so that directories from the image win over the empty ones built
    // below.
    if (taken(o, block)) {
        // The block goes to the same number it had in the image, so the block numbers stored in it
        // and in blocks pointing to it still hold; its trailer comes along with it.
        std::memcpy(b, o.routines + size_t(block) * BLOCK_SIZE, BLOCK_SIZE);
    } else if (block == 0) {
        vol_label l{};
        std::memcpy(l.tag, "ZWT0", 4);
        std::memcpy(l.name_text, "ZWT", 4);
        // Counted in whole groups, not in blocks of the file: 600 blocks give 2 * 512 = 1024 here,
        // and the map marks 600 to 1023 as beyond the end.
        l.capacity = groups * GROUP_BLOCKS;
        l.pname = name_pack(o.volume_name);
        l.groups = uint16_t(groups);
        l.w542 = 256;
        l.ucitab = NEWVOL_UCITAB;
        l.total_blocks = groups * GROUP_BLOCKS;
        l.total_groups = uint16_t(groups);
        l.w554 = 1;
        l.rtn_order = o.rtn_order;
        // 0 when there is no configuration block, which cfg_offset reads back as none.
        l.cfg_blk = vol_create_cfg_block(o);
        label_encode(l, b);
        // Copied over the front of the block after label_encode, so these bytes win wherever the
        // two overlap.
        std::memcpy(b, kVolTailsZeroed, sizeof kVolTailsZeroed);
        // Own number 0 marks the first file of a volume; vol_bij_owner binds no journal to a file
        // whose block 0 carries another number.
        trailer(b, 0, 0, 0, 0);
    } else if (block % GROUP_BLOCKS == 1) {
        build_map(block, blocks, o, b);
    } else if (block == NEWVOL_GDIR) {
        // The leftmost block of the bottom level: the empty-key node with
        // an entry of 11 zero bytes, which searches step over.
        trailer(b, block, 1, 0x80, 2 + 11);
    } else if (block == NEWVOL_RDIR) {
        // An empty bottom-level routine directory.
        trailer(b, block, 5, 0x80, 0);
    } else if (block == NEWVOL_UCITAB) {
        uci_entry e{};
        e.name = name_pack(o.uci_name);
        // Both roots hold for a volume with an image too, because its directories are taken over
        // at these same two numbers.
        e.gdir_root = NEWVOL_GDIR;
        e.rdir_root = NEWVOL_RDIR;
        for (int i = 0; i < 3; ++i) {
            e.range[i][0] = 0;
            e.range[i][1] = uint16_t(groups);
            e.reserve[i][0] = 0xFFFF;
            e.reserve[i][1] = 0;
        }
        std::memcpy(b, &e, sizeof e);
        trailer(b, block, 14, 0, 64);
    } else if (o.config_block && block == vol_create_cfg_block(o)) {
        cfg_block c{};
        c.buffers = o.buffers;
        c.partsize = o.partsize;
        c.stacksize = o.stacksize;
        c.stapsize = o.stapsize;
        // Three letters without a closing null, so a reader must limit the length, as vol_info
        // does with %.3s. vol_create has checked that the name has three.
        std::memcpy(c.appvol, o.appvol, 3);
        std::memcpy(b, &c, sizeof c);
        trailer(b, block, 0, 0, 0);
    } else {
        trailer(b, block, 0, 0, 0);  // a free block keeps its own number
    }
}

// Makes the file at path and returns 0 or a host error code, with the text in err when the caller
// passes one. All checks of the options come before the file is created, so a refused request
// leaves nothing on disk.
uint32_t vol_create(const char* path, uint32_t blocks, const vol_create_opts& o, std::string* err) {
    auto fail = [&](uint32_t code, const std::string& what) {
        if (err) *err = what;
        return code;
    };
    if (blocks < NEWVOL_MIN_BLOCKS || blocks > NEWVOL_MAX_BLOCKS)
        return fail(HERR_INVALID_PARAMETER, "a volume has " + std::to_string(NEWVOL_MIN_BLOCKS) + " to " +
                                                std::to_string(NEWVOL_MAX_BLOCKS) + " blocks");
    // Each name must have exactly three characters from 0x40 to 0x5F: capital letters, @ and the
    // five signs after Z. Small letters and digits are refused; z, for one, is 0x7A.
    for (const char* n : {o.volume_name, o.uci_name, o.appvol}) {
        if (!n || std::strlen(n) != 3) return fail(HERR_INVALID_PARAMETER, "names have three letters");
        for (int i = 0; i < 3; ++i)
            if (uint8_t(n[i]) < 0x40 || uint8_t(n[i]) > 0x5F)
                return fail(HERR_INVALID_PARAMETER, std::string("bad name ") + n);
    }
    // Must come before the image check and the writing, since the space test, the maps and the
    // label all work from the final size.
    blocks = vol_create_size(blocks);
    if (o.routines) {
        // Every block taken over must lie inside the new volume, and so
        // must the configuration block placed after them.
        size_t image_blocks = o.routines_size / BLOCK_SIZE;
        // The size is tested first, so the comparison of the tag reads inside the image.
        if (image_blocks <= NEWVOL_UCITAB || std::memcmp(o.routines + label_off::tag, "ZWT0", 4) != 0)
            return fail(HERR_INVALID_PARAMETER, "the image of the system routines is not a volume");
        // Starts at the configuration block's number plus one, or at 1 without one, and the loop
        // raises it to the highest block taken over plus one. With the configuration block at 20
        // and the last taken block at 900, 901 blocks are needed.
        uint32_t need = vol_create_cfg_block(o) + 1;
        for (uint32_t b = 0; b < image_blocks; ++b)
            if (taken(o, b) && b + 1 > need) need = b + 1;
        if (blocks < need)
            return fail(HERR_INVALID_PARAMETER,
                        "a volume with the system routines has at least " + std::to_string(need) + " blocks");
    }
    file_status st;
    // HOST_CREATE_NEW makes the open fail when the file exists, so an existing volume is not
    // written over.
    std::unique_ptr<File> file = vol_open_update(path, 0, HOST_CREATE_NEW, HOST_ATTR_NORMAL | HOST_FLAG_PRIVATE, &st);
    if (!file) {
        uint32_t e = st.error;
        if (e == HERR_FILE_EXISTS) return fail(e, std::string(path) + " already exists");
        return fail(e, std::string("cannot create ") + path + " (host error " + std::to_string(e) + ")");
    }
    // Written in runs of up to 64 blocks.
    static constexpr uint32_t kRun = 64;
    uint8_t buf[kRun * BLOCK_SIZE];
    for (uint32_t at = 0; at < blocks && st.ok(); at += kRun) {
        // The last run may be short: 600 blocks are written as nine runs of 64 and one of 24.
        uint32_t n = blocks - at < kRun ? blocks - at : kRun;
        for (uint32_t i = 0; i < n; ++i) vol_build_block(at + i, blocks, o, buf + i * BLOCK_SIZE);
        st = file->write_at(uint64_t(at) * BLOCK_SIZE, buf, n * BLOCK_SIZE);
    }
    if (st.ok()) st = file->sync();
    // The file is closed whatever happened before, but the result of the close counts only when
    // nothing failed earlier, so the first error is the one reported.
    file_status closed = file->close();
    if (st.ok()) st = closed;
    if (!st.ok())
        return fail(st.error,
                    std::string("cannot write ") + path + " (host error " + std::to_string(st.error) + ")");
    return 0;
}

// Reads one NAME=value word into s. Sizes already in s are left alone, so several words can be
// gathered by repeated calls, the last one winning for a repeated name; a refused word leaves s
// unchanged.
bool vol_sizes_parse(const char* word, vol_sizes* s, std::string* err) {
    struct row {
        const char* name;
        unsigned bit;
        // A pointer to member, so that one loop can store into whichever of the four fields the
        // row names.
        uint32_t vol_sizes::*field;
        uint32_t lo, hi;  // the values besides 0
    };
    // The ranges a start-up accepts (cfg_size_ranges, in the same order).
    static const row rows[] = {
        {"BUFFERS", vol_sizes::BUFFERS, &vol_sizes::buffers, cfg_size_ranges[0].lo, cfg_size_ranges[0].hi},
        {"PARTSIZE", vol_sizes::PARTSIZE, &vol_sizes::partsize, cfg_size_ranges[1].lo, cfg_size_ranges[1].hi},
        {"STACKSIZE", vol_sizes::STACKSIZE, &vol_sizes::stacksize, cfg_size_ranges[2].lo, cfg_size_ranges[2].hi},
        {"STAPSIZE", vol_sizes::STAPSIZE, &vol_sizes::stapsize, cfg_size_ranges[3].lo, cfg_size_ranges[3].hi},
    };
    auto fail = [&](const std::string& m) {
        if (err) *err = m;
        return false;
    };
    const char* eq = std::strchr(word, '=');
    if (!eq) return fail(std::string("expected NAME=value: ") + word);
    std::string name(word, size_t(eq - word));
    // The name may be given in small letters; only ASCII letters are raised.
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    for (const row& r : rows) {
        if (name != r.name) continue;
        const char* v = eq + 1;
        uint64_t n = 0;
        // Without this test an empty value would pass as 0, which is a valid setting with its own
        // meaning.
        if (!*v) return fail(name + " needs a value");
        for (; *v; ++v) {
            if (*v < '0' || *v > '9') return fail(name + ": not a number: " + (eq + 1));
            n = n * 10 + uint64_t(*v - '0');
            // Stops before n can wrap round. 4294967296 leaves the loop here and is then refused
            // by the range test, whose upper limit has 32 bits.
            if (n > 0xFFFFFFFFu) break;
        }
        if (n != 0 && (n < r.lo || n > r.hi))
            return fail(name + " is " + std::to_string(r.lo) + " to " + std::to_string(r.hi) +
                        " (0: the start-up option's value)");
        s->*r.field = uint32_t(n);
        // The bit tells a size set to 0 from one not given; vol_config changes only the sizes
        // whose bit is set.
        s->set |= r.bit;
        return true;
    }
    return fail("unknown size " + name + " (BUFFERS, PARTSIZE, STACKSIZE or STAPSIZE)");
}

// Reads block 0 of an open volume file into b and its size in bytes; on
// failure the error text names the file.
static uint32_t read_label_block(File& file, const char* path, uint8_t* b, uint64_t* size, std::string* err) {
    uint32_t done = 0;
    file_status st = file.read_at(0, b, BLOCK_SIZE, &done);
    // A file shorter than one block counts as an error, so on success b is filled completely.
    if (st.ok() && done != BLOCK_SIZE) st = file_status{HERR_HANDLE_EOF, 0};
    if (st.ok()) st = file.size(size);
    if (!st.ok() && err) *err = std::string("cannot read block 0 of ") + path;
    return st.ok() ? 0 : st.error;
}

namespace {

// Where the configuration block of a volume file lies in it, 0 when it has
// none.  The label names it by its number in the group: in a second file
// (whose block 0 carries the group-wide number of its first block in its
// trailer) that is past the first file's blocks.
uint64_t cfg_offset(const uint8_t* label_block, const vol_label& l, uint64_t size) {
    // In a second file whose block 0 carries 1024, a label naming block 1030 means block 6 of that
    // file. In a first file the base is 0 and the number is used as it stands.
    uint32_t base = load_u32le(label_block + kTrOwn) & 0xFFFFFF;
    // A number below the base belongs to an earlier file, and the subtraction below would wrap.
    if (l.cfg_blk == 0 || l.cfg_blk < base) return 0;
    uint64_t at = uint64_t(l.cfg_blk - base) * BLOCK_SIZE;
    // Offset 0 is the label itself, so 0 can stand for none. The whole block must lie inside the
    // file.
    return at == 0 || at + BLOCK_SIZE > size ? 0 : at;
}

}  // namespace

// Changes the chosen sizes by reading the configuration, setting the fields and writing it back;
// the other fields, the journal's name among them, return as they were read.
uint32_t vol_config(const char* path, const vol_sizes& s, std::string* err) {
    auto fail = [&](uint32_t code, const std::string& what) {
        if (err) *err = what;
        return code;
    };
    file_status st;
    std::unique_ptr<File> file =
        vol_open_update(path, 0, HOST_OPEN_EXISTING, HOST_ATTR_NORMAL, &st);
    if (!file) {
        if (st.error == HERR_SHARING_VIOLATION) return fail(st.error, vol_in_use_text(path, st.holder));
        return fail(st.error, std::string("cannot open ") + path + " (host error " + std::to_string(st.error) + ")");
    }
    uint8_t b[BLOCK_SIZE];
    uint32_t done = 0;
    uint64_t size = 0;
    if (uint32_t e = read_label_block(*file, path, b, &size, err)) {
        (void)file->close();
        return e;
    }
    vol_label l = label_decode(b);
    uint64_t at = cfg_offset(b, l, size);
    if (at == 0) {
        (void)file->close();
        return fail(HERR_INVALID_PARAMETER, std::string(path) + " has no configuration block");
    }
    cfg_block c{};
    st = file->read_at(at, &c, sizeof c, &done);
    // A short read must stop here, or the zeros left in c would be written over the stored
    // configuration.
    if (st.ok() && done != sizeof c) st = file_status{HERR_HANDLE_EOF, 0};
    if (st.ok()) {
        if (s.set & vol_sizes::BUFFERS) c.buffers = s.buffers;
        if (s.set & vol_sizes::PARTSIZE) c.partsize = s.partsize;
        if (s.set & vol_sizes::STACKSIZE) c.stacksize = s.stacksize;
        if (s.set & vol_sizes::STAPSIZE) c.stapsize = s.stapsize;
        st = file->write_at(at, &c, sizeof c);
    }
    if (st.ok()) st = file->sync();
    file_status closed = file->close();
    if (st.ok()) st = closed;
    if (!st.ok())
        return fail(st.error, std::string("cannot write the configuration block of ") + path + " (host error " +
                                  std::to_string(st.error) + ")");
    return 0;
}

// Opens the file for reading only and lets others read and write it meanwhile, so it takes no hold
// on the volume.
uint32_t vol_info(const char* path, std::string* out, std::string* err) {
    file_status st;
    std::unique_ptr<File> file =
        db_file_system().open(path, HOST_GENERIC_READ, HOST_SHARE_READ | HOST_SHARE_WRITE, HOST_OPEN_EXISTING,
                              HOST_ATTR_NORMAL, &st);
    if (!file) {
        if (err) *err = std::string("cannot open ") + path + " (host error " + std::to_string(st.error) + ")";
        return st.error;
    }
    uint8_t b[BLOCK_SIZE];
    uint32_t done = 0;
    uint64_t size = 0;
    if (uint32_t e = read_label_block(*file, path, b, &size, err)) return e;
    vol_label l = label_decode(b);
    char name[4] = {0, 0, 0, 0};
    name_unpack(l.pname, name);
    char line[160];
    std::string s;
    auto add = [&](const char* fmt, auto... v) {
        // Text past 159 characters is cut. The longest line, the journal's, needs at most 22 + 127
        // + 1 = 150.
        std::snprintf(line, sizeof line, fmt, v...);
        s += line;
    };
    // Taken from the file's size, so it can be less than the label's total, which is in whole
    // groups: 600 here against 1024 there.
    add("file blocks: %" PRIu64 "\n", size / BLOCK_SIZE);
    add("tag: %.4s\n", l.tag);
    add("capacity: %u\n", unsigned(l.capacity));
    add("name: %s (0x%04X)\n", name, unsigned(l.pname));
    add("groups present: %u\n", unsigned(l.groups));
    add("uci table block: %u\n", unsigned(l.ucitab));
    add("total blocks: %u\n", unsigned(l.total_blocks));
    add("total groups: %u\n", unsigned(l.total_groups));
    add("status block: %u\n", unsigned(l.status_blk));
    add("backup history block: %u\n", unsigned(l.backup_blk));
    add("configuration block: %u\n", unsigned(l.cfg_blk));
    if (uint64_t at = cfg_offset(b, l, size)) {
        cfg_block c{};
        // When the configuration cannot be read its lines are left out, and the call still
        // succeeds with what the label gave.
        if (file->read_at(at, &c, sizeof c, &done).ok() && done == sizeof c) {
            add("BUFFERS: %u\n", unsigned(c.buffers));
            add("PARTSIZE: %u\n", unsigned(c.partsize));
            add("STACKSIZE: %u\n", unsigned(c.stacksize));
            add("STAPSIZE: %u\n", unsigned(c.stapsize));
            add("application volume: %.3s\n", c.appvol);
            const uint8_t* raw = reinterpret_cast<const uint8_t*>(&c);
            if (raw[CFG_BIJ_FLAG] & 1)
                add("before-image journal: %.127s\n", reinterpret_cast<const char*>(raw + CFG_BIJ_NAME));
        }
    }
    (void)file->close();
    if (out) *out = s;
    return 0;
}

uint32_t bij_file_create(const char* path, uint32_t units, std::string* err, const bij_owner* owner) {
    auto fail = [&](uint32_t code, const std::string& what) {
        if (err) *err = what;
        return code;
    };
    // Tested before units and the unit numbers are narrowed to 16 bits for bij_fresh_unit.
    if (units < BIJ_MIN_UNITS || units > BIJ_MAX_UNITS)
        return fail(HERR_INVALID_PARAMETER, "a journal has " + std::to_string(BIJ_MIN_UNITS) + " to " +
                                                std::to_string(BIJ_MAX_UNITS) + " units");
    file_status st;
    std::unique_ptr<File> file = db_file_system().open(path, HOST_GENERIC_READ | HOST_GENERIC_WRITE, 0,
                                                       HOST_CREATE_NEW, HOST_ATTR_NORMAL | HOST_FLAG_PRIVATE, &st);
    if (!file) {
        if (st.error == HERR_FILE_EXISTS)
            return fail(st.error, std::string(path) + " exists (a journal is never written over)");
        return fail(st.error, std::string("cannot create ") + path + " (host error " + std::to_string(st.error) + ")");
    }
    std::vector<uint8_t> unit(BIJ_UNIT);
    for (uint32_t u = 0; u < units && st.ok(); ++u) {
        // Each unit carries its own place in the file; vol_bij_pending skips a unit whose number
        // differs from where it was found.
        bij_fresh_unit(unit.data(), uint16_t(u), uint16_t(units), owner);
        st = file->write_at(uint64_t(u) * BIJ_UNIT, unit.data(), BIJ_UNIT);
    }
    if (st.ok()) st = file->sync();
    file_status closed = file->close();
    if (st.ok()) st = closed;
    if (!st.ok()) {
        (void)db_file_system().remove(path);
        return fail(st.error, std::string("cannot write ") + path + " (host error " + std::to_string(st.error) + ")");
    }
    return 0;
}

// Collects what a new journal is bound to: the volume's id, the file's identity and the journal
// generation. It may write to the volume, since one without an id is given one here. A return of 0
// with bound false means a second file, which takes no binding.
uint32_t vol_bij_owner(const char* volume, bij_owner* out, bool* bound, std::string* err) {
    auto fail = [&](uint32_t code, const std::string& what) {
        if (err) *err = what;
        return code;
    };
    *out = bij_owner{};
    *bound = false;
    file_status st;
    std::unique_ptr<File> file = vol_open_update(volume, 0, HOST_OPEN_EXISTING, HOST_ATTR_NORMAL, &st);
    if (!file) {
        if (st.error == HERR_SHARING_VIOLATION) return fail(st.error, vol_in_use_text(volume, st.holder));
        return fail(st.error,
                    std::string("cannot open ") + volume + " (host error " + std::to_string(st.error) + ")");
    }
    uint8_t b[BLOCK_SIZE];
    uint64_t size = 0;
    if (uint32_t e = read_label_block(*file, volume, b, &size, err)) {
        (void)file->close();
        return e;
    }
    // A second file numbers its blocks from the first file's capacity: its
    // block 0 is not the one a start reads the id from.
    if (blk_own(b) != 0) {
        (void)file->close();
        return 0;
    }
    uint64_t id = vol_id_of(b);
    // 0 stands for no id yet, which is why the draw below is repeated until it gives something
    // else.
    if (id == 0) {
        std::random_device random;
        while (id == 0) id = (uint64_t(random()) << 32) ^ random();
        uint8_t word[8];
        store_u64le(word, id);
        st = file->write_at(VOL_ID_AT, word, sizeof word);
        // Synced before the id is handed out, so that a journal is not bound to an id the volume
        // could still lose.
        if (st.ok()) st = file->sync();
    }
    host_file_id fid;
    // A file that cannot be identified is no error: these fields keep their defaults and the
    // binding rests on the id and generation.
    if (st.ok() && file->identity(&fid)) {
        out->file_id = fid.inode;
        out->device = fid.device;
        out->path = fid.path;
    }
    file_status closed = file->close();
    if (st.ok()) st = closed;
    if (!st.ok())
        return fail(st.error, std::string("cannot write the volume id of ") + volume + " (host error " +
                                  std::to_string(st.error) + ")");
    out->volume_id = id;
    out->generation = vol_bij_rec_of(b).generation;
    *bound = true;
    return 0;
}

// Tells whether the volume's journal holds a rollback still to be done, and which journal that is.
// Only trouble with the volume itself returns an error; a journal that cannot be opened or has no
// sound unit leaves the answer to the volume's own record.
uint32_t vol_bij_pending(const char* volume, bij_pending* out, std::string* err) {
    *out = bij_pending{};
    file_status st;
    std::unique_ptr<File> file = vol_open_update(volume, 0, HOST_OPEN_EXISTING, HOST_ATTR_NORMAL, &st);
    if (!file) {
        if (err) {
            if (st.error == HERR_SHARING_VIOLATION)
                *err = vol_in_use_text(volume, st.holder);
            else
                *err =
                    std::string("cannot open ") + volume + " (host error " + std::to_string(st.error) + ")";
        }
        return st.error;
    }
    uint8_t b[BLOCK_SIZE];
    uint64_t size = 0;
    if (uint32_t e = read_label_block(*file, volume, b, &size, err)) {
        (void)file->close();
        return e;
    }
    host_file_id fid;
    const bool identified = file->identity(&fid);
    // The journal to look at: the one whose life the volume's record says
    // is open, else the one the configuration starts.
    const vol_bij_rec rec = vol_bij_rec_of(b);
    std::string name;
    if (rec.open && !rec.path.empty()) {
        name = rec.path;
    } else if (uint64_t at = cfg_offset(b, label_decode(b), size)) {
        uint8_t c[BLOCK_SIZE];
        uint32_t done = 0;
        if (file->read_at(at, c, BLOCK_SIZE, &done).ok() && done == BLOCK_SIZE && (c[CFG_BIJ_FLAG] & 1)) {
            const char* p = reinterpret_cast<const char*>(c + CFG_BIJ_NAME);
            // The length is bounded because the stored name is not trusted to end in a null.
            name.assign(p, strnlen(p, CFG_BIJ_NAME_MAX));
        }
    }
    (void)file->close();
    out->journal = name;
    if (name.empty()) return 0;
    // A life left open whose end cannot be read: its rollback may be
    // pending, which nobody can tell any more.
    out->pending = rec.open;
    std::unique_ptr<File> j =
        db_file_system().open(name.c_str(), HOST_GENERIC_READ, HOST_SHARE_READ | HOST_SHARE_WRITE,
                              HOST_OPEN_EXISTING, HOST_ATTR_NORMAL, &st);
    if (!j) return 0;
    uint64_t jsize = 0;
    // With an unknown size the loop reads nothing, and the answer stays what the volume's record
    // says.
    if (!j->size(&jsize).ok()) jsize = 0;
    // The end: the sound unit furthest along the ring.
    std::vector<uint8_t> u(BIJ_UNIT), end(BIJ_UNIT);
    uint64_t best = 0;
    bool found = false;
    for (uint64_t k = 0; k < jsize / BIJ_UNIT && k <= BIJ_MAX_UNITS; ++k) {
        uint32_t done = 0;
        // A failed read ends the search, and the best unit found up to there is used.
        if (!j->read_at(k * BIJ_UNIT, u.data(), BIJ_UNIT, &done).ok() || done != BIJ_UNIT) break;
        if (!bij_unit_sound(u.data()) || load_u16le(u.data() + bij_off::units) == 0 ||
            load_u16le(u.data() + bij_off::number) != k)
            continue;
        // The wrap count goes above the 16-bit unit number, so a later round beats any place in an
        // earlier one: wrap 3, unit 5 gives 196613, wrap 2, unit 900 gives 131972.
        uint64_t pos = (uint64_t(load_u32le(u.data() + bij_off::wrap)) << 16) | k;
        // The flag is needed because wrap 0, unit 0 gives position 0, which is not greater than
        // the starting value.
        if (!found || pos > best) {
            best = pos;
            end = u;
            found = true;
        }
    }
    (void)j->close();
    if (!found) return 0;
    // There is something to undo when the end unit is open and either lies elsewhere than its
    // oldstart, holds images, or has jmark set. End unit 5 with oldstart 5, no images and no mark
    // is a clean end; with oldstart 3 it is pending.
    const uint8_t* e = end.data();
    const bool to_undo =
        (e[bij_off::flags] & BIJF_OPEN) && (uint16_t(best & 0xFFFF) != load_u16le(e + bij_off::oldstart) ||
                                            load_u16le(e + bij_off::nimages) != 0 || e[bij_off::jmark] != 0);
    // Another file's journal, or one written against another image of this
    // file, holds no rollback of this volume.
    bool ours = true;
    // A journal without a binding cannot be compared and counts as this volume's.
    if (bij_unit_bound(e)) {
        bij_owner o = bij_unit_owner(e);
        uint32_t g = vol_bij_rec_of(b).generation;
        // The volume's generation may equal the journal's or be one ahead: a journal of generation
        // 7 fits a volume at 7 or 8. The file id is compared only when the volume's file could be
        // identified.
        ours = o.volume_id == vol_id_of(b) && (!identified || o.file_id == fid.inode) &&
               (o.generation == g || o.generation + 1 == g);
    }
    // Replaces the answer taken from the volume's record: once the journal's end is read, it
    // decides, even against a record that is still open.
    out->pending = to_undo && ours;
    return 0;
}

// Enters journal in the volume's configuration, or removes the entry when journal is null. It does
// not ask whether a rollback is pending; the caller must have settled that.
uint32_t vol_bij_record(const char* volume, const char* journal, std::string* err) {
    auto fail = [&](uint32_t code, const std::string& what) {
        if (err) *err = what;
        return code;
    };
    if (journal && (std::strlen(journal) > CFG_BIJ_NAME_MAX || !*journal))
        return fail(HERR_FILENAME_TOO_LONG, "a journal name has 1 to " + std::to_string(CFG_BIJ_NAME_MAX) + " characters");
    file_status st;
    std::unique_ptr<File> file = vol_open_update(volume, 0, HOST_OPEN_EXISTING, HOST_ATTR_NORMAL, &st);
    if (!file) {
        if (st.error == HERR_SHARING_VIOLATION) return fail(st.error, vol_in_use_text(volume, st.holder));
        return fail(st.error, std::string("cannot open ") + volume + " (host error " + std::to_string(st.error) + ")");
    }
    uint8_t b[BLOCK_SIZE];
    uint64_t size = 0;
    if (uint32_t e = read_label_block(*file, volume, b, &size, err)) {
        (void)file->close();
        return e;
    }
    vol_label l = label_decode(b);
    uint64_t at = cfg_offset(b, l, size);
    if (at == 0) {
        (void)file->close();
        return fail(HERR_INVALID_PARAMETER, std::string(volume) + " has no configuration block");
    }
    uint8_t c[BLOCK_SIZE];
    uint32_t done = 0;
    // The whole block is read and written back, so the sizes and everything else beside the flag
    // and the name stay as they are.
    st = file->read_at(at, c, BLOCK_SIZE, &done);
    if (st.ok() && done != BLOCK_SIZE) st = file_status{HERR_HANDLE_EOF, 0};
    if (st.ok()) {
        c[CFG_BIJ_FLAG] = journal ? 1 : 0;
        // Clears one byte more than the longest name, so a shorter name leaves no tail of the old
        // one and a name of full length still ends in a null.
        std::memset(c + CFG_BIJ_NAME, 0, CFG_BIJ_NAME_MAX + 1);
        if (journal) std::memcpy(c + CFG_BIJ_NAME, journal, std::strlen(journal));
        st = file->write_at(at, c, BLOCK_SIZE);
    }
    // The journal's life the volume recorded as open is over: the journal
    // is dropped or replaced (the caller has made sure that no rollback is
    // pending, or was told to drop it).  The generation stays.
    if (st.ok() && (b[VOL_BIJ_STATE_AT] & 1)) {
        vol_bij_rec rec = vol_bij_rec_of(b);
        rec.open = false;
        vol_bij_rec_put(rec, b);
        // Comes after the configuration block, so when that write fails the record stays open and
        // vol_bij_pending still looks at the old journal.
        st = file->write_at(0, b, BLOCK_SIZE);
    }
    if (st.ok()) st = file->sync();
    file_status closed = file->close();
    if (st.ok()) st = closed;
    if (!st.ok())
        return fail(st.error, std::string("cannot write the configuration block of ") + volume + " (host error " +
                                  std::to_string(st.error) + ")");
    return 0;
}

}  // namespace zvk
