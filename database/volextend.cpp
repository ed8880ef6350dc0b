// Making the second file of a volume group: a new volume's blocks, numbered
// on from the first file's capacity.
#include "database/volextend.h"

#include <cstring>
#include <memory>

#include "database/block.h"
#include "database/blockio.h"
#include "database/volcreate.h"
#include "database/volume.h"
#include "platform/file.h"
#include "platform/host.h"

namespace zvk {

namespace {

// The sum of both files' capacities may equal this count, because the highest number then used is
// 16777215, which still fits in 24 bits.
constexpr uint64_t kBlockNumbers = uint64_t(1) << 24;  // block pointers hold 24 bits

// Null, a length other than three or a code outside 0x40-0x5F gives false, so "APP" passes while
// "app" (0x61, 0x70) and "A1" do not.
bool good_name(const char* n) {
    if (!n || std::strlen(n) != 3) return false;
    for (int i = 0; i < 3; ++i)
        if (uint8_t(n[i]) < 0x40 || uint8_t(n[i]) > 0x5F) return false;
    return true;
}

}  // namespace

// Lets vol_build_block make the block as if the volume stood alone, then shifts what counts from
// zero by base. `block` is the number within the second file; `blocks` must already be
// vol_create_size'd and base a multiple of GROUP_BLOCKS. A null cfg means no configuration block.
void vol_build_second_block(uint32_t block, uint32_t blocks, uint32_t base, const char* appvol,
                            const uint8_t* cfg, uint8_t* b) {
    vol_create_opts o;
    o.volume_name = appvol;
    o.uci_name = appvol;
    o.appvol = appvol;
    o.config_block = cfg != nullptr;
    vol_build_block(block, blocks, o, b);
    // Every trailer names the block by its number in the group.
    store_u32le(b + kTrOwn, (base + block) & 0xFFFFFF);
    // UCI ranges count groups, not blocks: with base 1024 the shift is 2, so a range 0 to 3
    // becomes 2 to 5.
    uint16_t first_group = uint16_t(base / GROUP_BLOCKS);
    if (block == 0) {
        vol_label l = label_decode(b);
        l.ucitab = base + NEWVOL_UCITAB;
        // 0 must stay 0 here, since it means no configuration block; adding base would make it
        // name a real block.
        l.cfg_blk = cfg ? base + NEWVOL_CFG : 0;
        label_encode(l, b);
    } else if (block == NEWVOL_UCITAB) {
        uci_entry e;
        std::memcpy(&e, b, sizeof e);
        e.gdir_root += base;
        e.rdir_root += base;
        for (int i = 0; i < 3; ++i) {
            e.range[i][0] = uint16_t(e.range[i][0] + first_group);
            e.range[i][1] = uint16_t(e.range[i][1] + first_group);
        }
        std::memcpy(b, &e, sizeof e);
    } else if (block == NEWVOL_CFG && cfg) {
        // Only the data part is copied, so the trailer keeps the group number stored above. The
        // name goes in afterwards, or the copy would put back the first file's.
        std::memcpy(b, cfg, kBlkData);
        std::memcpy(b + offsetof(cfg_block, appvol), appvol, 3);
    }
}

// Only reads the first file. All argument, label and capacity checks come before the second file
// is created, so a refusal there leaves nothing on disk.
uint32_t vol_extend(const char* first, const char* second, uint32_t blocks, const char* appvol,
                    std::string* err) {
    auto fail = [&](uint32_t code, const std::string& what) {
        if (err) *err = what;
        return code;
    };
    if (appvol && !good_name(appvol)) return fail(HERR_INVALID_PARAMETER, std::string("bad name ") + appvol);
    if (blocks < NEWVOL_MIN_BLOCKS || blocks > NEWVOL_MAX_BLOCKS)
        return fail(HERR_INVALID_PARAMETER, "a volume file has " + std::to_string(NEWVOL_MIN_BLOCKS) + " to " +
                                                std::to_string(NEWVOL_MAX_BLOCKS) + " blocks");

    // The first file's label and configuration block.
    file_status st;
    std::unique_ptr<File> in = db_file_system().open(first, HOST_GENERIC_READ, HOST_SHARE_READ | HOST_SHARE_WRITE,
                                                     HOST_OPEN_EXISTING, HOST_ATTR_NORMAL, &st);
    if (!in) return fail(st.error, std::string("cannot open ") + first + " (host error " + std::to_string(st.error) + ")");
    uint8_t label[BLOCK_SIZE];
    uint32_t done = 0;
    st = in->read_at(0, label, BLOCK_SIZE, &done);
    if (!st.ok() || done != BLOCK_SIZE) {
        (void)in->close();
        return fail(st.ok() ? HERR_INVALID_PARAMETER : st.error, std::string("cannot read the label of ") + first);
    }
    vol_label l = label_decode(label);
    uint8_t cfg[BLOCK_SIZE];
    bool have_cfg = false;
    // A configuration block that is absent, out of range or unreadable is no error: the second
    // file then gets none, and the name falls back to APP unless one was passed.
    if (l.capacity != 0 && l.cfg_blk != 0 && l.cfg_blk < l.capacity) {
        st = in->read_at(uint64_t(l.cfg_blk) * BLOCK_SIZE, cfg, BLOCK_SIZE, &done);
        have_cfg = st.ok() && done == BLOCK_SIZE;
    }
    (void)in->close();
    uint32_t base = l.capacity;
    if (base == 0) return fail(HERR_INVALID_PARAMETER, std::string(first) + " has no volume label");
    if (base % GROUP_BLOCKS != 0)
        return fail(HERR_INVALID_PARAMETER, std::string(first) + ": its capacity " + std::to_string(base) +
                                                " is not a whole number of 512-block groups");
    blocks = vol_create_size(blocks);
    // Numbers are taken up in whole groups: 700 blocks occupy two groups, 1024 numbers, though the
    // file itself holds 700.
    uint64_t capacity = uint64_t((blocks + GROUP_BLOCKS - 1) / GROUP_BLOCKS) * GROUP_BLOCKS;
    if (base + capacity > kBlockNumbers)
        return fail(HERR_INVALID_PARAMETER,
                    "the two files would number blocks past " + std::to_string(kBlockNumbers - 1) + " (first file " +
                        std::to_string(base) + " blocks, second " + std::to_string(capacity) + ")");
    // The caller's name wins, then a valid one from the first file's configuration block, then
    // APP. Copies move three bytes, so the final zero stays.
    char name[4] = {'A', 'P', 'P', 0};
    if (appvol) {
        std::memcpy(name, appvol, 3);
    } else if (have_cfg) {
        char from[4] = {0, 0, 0, 0};
        std::memcpy(from, cfg + offsetof(cfg_block, appvol), 3);
        if (good_name(from)) std::memcpy(name, from, 3);
    }

    std::unique_ptr<File> out = vol_open_update(second, 0, HOST_CREATE_NEW, HOST_ATTR_NORMAL | HOST_FLAG_PRIVATE, &st);
    if (!out) {
        uint32_t e = st.error;
        if (e == HERR_FILE_EXISTS) return fail(e, std::string(second) + " already exists");
        return fail(e, std::string("cannot create ") + second + " (host error " + std::to_string(e) + ")");
    }
    // Blocks are built and written 64 at a time; for 700 blocks that is ten full runs and one of
    // 60.
    static constexpr uint32_t kRun = 64;
    std::unique_ptr<uint8_t[]> buf(new uint8_t[kRun * BLOCK_SIZE]);
    for (uint32_t at = 0; at < blocks && st.ok(); at += kRun) {
        uint32_t n = blocks - at < kRun ? blocks - at : kRun;
        for (uint32_t i = 0; i < n; ++i)
            vol_build_second_block(at + i, blocks, base, name, have_cfg ? cfg : nullptr, buf.get() + i * BLOCK_SIZE);
        st = out->write_at(uint64_t(at) * BLOCK_SIZE, buf.get(), n * BLOCK_SIZE);
    }
    if (st.ok()) st = out->sync();
    file_status closed = out->close();
    // A close error counts only when writing and syncing succeeded, so the earliest failure is the
    // one reported.
    if (st.ok()) st = closed;
    if (!st.ok())
        return fail(st.error, std::string("cannot write ") + second + " (host error " + std::to_string(st.error) + ")");
    return 0;
}

}  // namespace zvk
