// Volume files: the bytes of a new volume, opening and mounting it, the
// configuration block's values, the open failures and their retries, the
// in-memory image, and the access methods' edge cases.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "database/blockio.h"
#include "database/cache.h"
#include "database/database.h"
#include "database/volcreate.h"
#include "database/volextend.h"
#include "database/volume.h"
#include "base/errors.h"
#include "engine/job/jobs.h"
#include "devices/hostfile.h"
#include "platform/file.h"
#include "platform/host.h"
#include "platform/host_file.h"
#include "volume_fixture.h"

using namespace zvk;
using zvk::testing::alert_log;
using zvk::testing::VolumeFixture;

namespace {

// A second process that holds a file open until told to let go; with
// `lock` it also takes the exclusive lock, as a process updating the file
// does.
class FileHolder {
public:
    FileHolder(const std::string& path, uint32_t access, uint32_t share, bool lock = false) {
        int up[2], down[2];
        if (pipe(up) != 0 || pipe(down) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(up[0]);
            close(down[1]);
            host_handle h = host_file_open(path.c_str(), access, share, HOST_OPEN_EXISTING, 0);
            int holder = 0;
            char c = h == HOST_NO_HANDLE || (lock && !host_file_lock_exclusive(h, &holder)) ? 'n' : 'y';
            if (write(up[1], &c, 1) != 1) _exit(2);
            if (read(down[0], &c, 1) < 0) _exit(3);
            _exit(0);
        }
        close(up[1]);
        close(down[0]);
        release_fd_ = down[1];
        char c = 0;
        ok_ = read(up[0], &c, 1) == 1 && c == 'y';
        close(up[0]);
    }
    ~FileHolder() {
        if (release_fd_ >= 0) close(release_fd_);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }
    bool ok() const { return ok_; }
    int pid() const { return int(pid_); }

private:
    pid_t pid_ = -1;
    int release_fd_ = -1;
    bool ok_ = false;
};

}  // namespace

TEST(PackedNames, PackAndUnpack) {
    struct Case {
        const char* name;
        uint16_t packed;
    } cases[] = {{"SYS", 0x9E66}, {"MGR", 0x69E4}, {"@@@", 0x0000}, {"___", 0xFFFE}};
    for (const auto& c : cases) {
        EXPECT_EQ(name_pack(c.name), c.packed) << c.name;
        char out[4] = {};
        name_unpack(c.packed, out);
        EXPECT_STREQ(out, c.name);
    }
}

TEST_F(VolumeFixture, CreatedVolumeHasTheLabelMapDirectoriesAndConfigurationBytes) {
    vol_create_opts o;
    o.buffers = 200;
    std::string p = make_volume("vol.zvk", 640, o);
    std::vector<uint8_t> f = file_bytes(p);
    ASSERT_EQ(f.size(), 640u * 1024);
    const uint8_t* b0 = f.data();
    EXPECT_EQ(std::memcmp(b0 + 512, "ZWT0", 4), 0);
    EXPECT_EQ(u32(b0 + 516), 0u);
    EXPECT_EQ(std::memcmp(b0 + 520, "ZWT\0", 4), 0);
    EXPECT_EQ(u32(b0 + 524), 0u);
    EXPECT_EQ(u32(b0 + 532), 1024u);    // capacity: two whole groups
    EXPECT_EQ(u16(b0 + 536), 0x9E66);   // SYS
    EXPECT_EQ(u16(b0 + 538), 0);
    EXPECT_EQ(u16(b0 + 540), 2);        // groups present
    EXPECT_EQ(u16(b0 + 542), 256);
    EXPECT_EQ(u32(b0 + 544), 4u);       // UCI table block
    EXPECT_EQ(u32(b0 + 548), 1024u);
    EXPECT_EQ(u16(b0 + 552), 2);
    EXPECT_EQ(u16(b0 + 554), 1);
    for (size_t i = 556; i < 660; ++i) ASSERT_EQ(b0[i], 0) << i;
    EXPECT_EQ(u32(b0 + 660), 0u);
    EXPECT_EQ(u32(b0 + 664), 0u);
    EXPECT_EQ(u32(b0 + 668), 0u);
    EXPECT_EQ(u32(b0 + 672), 5u);       // configuration block

    // Map of group 0: blocks 0-5 are system blocks, the rest free.
    const uint8_t* m0 = f.data() + 1 * 1024;
    for (int i = 0; i < 6; ++i) EXPECT_EQ(m0[i], 0xFF) << i;
    for (int i = 6; i < 512; ++i) ASSERT_EQ(m0[i], 0) << i;
    EXPECT_EQ(u16(m0 + 512), 6);        // lowest free offset
    EXPECT_EQ(u16(m0 + 514), 2);
    EXPECT_EQ(u32(m0 + 1016), 1u);
    EXPECT_EQ(m0[1020], 8);
    EXPECT_EQ(u16(m0 + 1022), 506);     // free blocks
    // Map of group 1: block 512 free, 513 the map, 640.. beyond the end.
    const uint8_t* m1 = f.data() + 513 * 1024;
    EXPECT_EQ(m1[0], 0);
    EXPECT_EQ(m1[1], 0xFF);
    for (int i = 2; i < 128; ++i) ASSERT_EQ(m1[i], 0) << i;
    for (int i = 128; i < 512; ++i) ASSERT_EQ(m1[i], 0xFE) << i;
    EXPECT_EQ(u16(m1 + 512), 0);
    EXPECT_EQ(u16(m1 + 1022), 127);
    EXPECT_EQ(u32(m1 + 1016), 513u);

    // The global directory root: one empty-key node with an 11-byte zero
    // entry, bottom level.
    const uint8_t* gd = f.data() + 2 * 1024;
    for (int i = 0; i < 13; ++i) EXPECT_EQ(gd[i], 0);
    EXPECT_EQ(u32(gd + 1016), 2u);
    EXPECT_EQ(gd[1020], 1);
    EXPECT_EQ(gd[1021], 0x80);
    EXPECT_EQ(u16(gd + 1022), 13);
    const uint8_t* rd = f.data() + 3 * 1024;
    EXPECT_EQ(rd[1020], 5);
    EXPECT_EQ(rd[1021], 0x80);
    EXPECT_EQ(u16(rd + 1022), 0);

    // The UCI table: MGR with its directories in blocks 2 and 3.
    const uint8_t* ut = f.data() + 4 * 1024;
    EXPECT_EQ(u16(ut + 0), 0x69E4);
    EXPECT_EQ(u32(ut + 4), 2u);
    EXPECT_EQ(u32(ut + 8), 3u);
    EXPECT_EQ(u16(ut + 12), 0);
    EXPECT_EQ(u16(ut + 14), 2);
    EXPECT_EQ(u16(ut + 24), 0xFFFF);
    EXPECT_EQ(ut[1020], 14);
    EXPECT_EQ(u16(ut + 64), 0);   // entry 2 free

    const uint8_t* cf = f.data() + 5 * 1024;
    EXPECT_EQ(u32(cf + 0), 200u);
    EXPECT_EQ(std::memcmp(cf + 20, "APP", 3), 0);
    EXPECT_EQ(cf[24], 0);

    // A free block keeps its own number.
    EXPECT_EQ(u32(f.data() + 100 * 1024 + 1016), 100u);
    EXPECT_EQ(f[100 * 1024 + 1020], 0);
}

TEST_F(VolumeFixture, CreateSizesAndRefusals) {
    EXPECT_EQ(vol_create_size(513), 514u);   // the last group's map block is added
    EXPECT_EQ(vol_create_size(512), 512u);
    EXPECT_EQ(vol_create_size(6), 6u);
    std::string err;
    EXPECT_NE(vol_create(path("small").c_str(), 5, {}, &err), 0u);
    std::string p = make_volume("v", 6);
    EXPECT_EQ(vol_create(p.c_str(), 6, {}, &err), 80u) << "an existing file is not replaced";
    vol_create_opts bad;
    bad.volume_name = "sy";
    EXPECT_NE(vol_create(path("w").c_str(), 6, bad, &err), 0u);
    std::string info;
    ASSERT_EQ(vol_info(p.c_str(), &info, &err), 0u) << err;
    EXPECT_NE(info.find("name: SYS (0x9E66)\n"), std::string::npos) << info;
    EXPECT_NE(info.find("configuration block: 5\n"), std::string::npos) << info;
}

TEST_F(VolumeFixture, MountOfACreatedVolume) {
    vol_create_opts o;
    o.buffers = 200;
    std::string p = make_volume("vol.zvk", 640, o);
    start({"+ZVKDBXX=" + p});
    EXPECT_TRUE(alert_log::texts().empty());
    EXPECT_EQ(param_num(P_BUFFERS), 200);
    ASSERT_TRUE(db_mounted());
    vg_rec* vg = vg_tab[0];
    EXPECT_EQ(vg->access, 0x12F0);
    EXPECT_EQ(std::string(vg->name, 3), "SYS");
    EXPECT_EQ(vg->pname, 0x9E66);
    EXPECT_EQ(vg->nfiles, 1);
    EXPECT_EQ(vg->files[0].capacity, 1024u);
    EXPECT_EQ(vg->files[0].groups, 2);
    EXPECT_EQ(vg->total_groups, 2);
    EXPECT_EQ(vg->total_blocks, 1024u);
    EXPECT_EQ(vg->maxkey, 255);
    EXPECT_EQ(vg->maxnode, 511);
    EXPECT_EQ(vftab.rec[0]->bound, 1024u);
    EXPECT_EQ(vftab.rec[0]->flags & (VF_READONLY | VF_MEMORY), 0);
    EXPECT_EQ(vg->ucis[0].name, PNAME_MGR);
    EXPECT_EQ(vg->ucis[0].gdir_root, 2u);
    EXPECT_EQ(vg->ucis[0].rdir_root, 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(vg->ucis[0].range[i][1], 2);
    // Two groups available; the rest of the byte is not.
    ASSERT_EQ(vg->avail_bytes, 1u);
    EXPECT_EQ(vg->avail[0], 0x3F);
    EXPECT_STREQ(db_file_name(), p.c_str());
    EXPECT_STREQ(db_app_name(), "vol");
    EXPECT_EQ(std::string(db_directory()), dir + "/");
    // The label is reached through the cache.
    BP* bp = buf_look(0, 0);
    ASSERT_TRUE(bp->valid());
    EXPECT_EQ(std::memcmp(bp->bfr + 512, "ZWT0", 4), 0);
}

TEST_F(VolumeFixture, ConfigurationBlockValuesAndCommandLine) {
    struct Case {
        const char* what;
        std::vector<std::string> words;
        bool config;
        uint32_t cfg_buffers, cfg_partsize, cfg_stack;
        long buffers, stack, stap;
        uint32_t part;
        const char* alert;
    } cases[] = {
        {"command line wins", {"+BUFFERS=300"}, true, 200, 0, 0, 300, 16, 16, 0, nullptr},
        {"block fills what is not given", {}, true, 200, 100, 40, 200, 40, 16, 100, nullptr},
        {"PARTSIZE given wins", {"+PARTSIZE=40"}, true, 0, 100, 0, 128, 16, 16, 40, nullptr},
        {"partition held to 4 GB", {"+PARTSIZE=5000000"}, true, 0, 0, 0, 128, 16, 16, 4194303, nullptr},
        {"no configuration block: fixed defaults", {"+BUFFERS=300", "+STACKSIZE=32"}, false, 0, 0,
         0, 1024, 64, 64, 0, "No configuration block for this database\nUsing default values"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        vol_create_opts o;
        o.config_block = c.config;
        o.buffers = c.cfg_buffers;
        o.partsize = c.cfg_partsize;
        o.stacksize = c.cfg_stack;
        o.stapsize = 0;   // the block leaves the string area to the option
        std::string name = std::string("v") + std::to_string(&c - cases);
        std::string p = make_volume(name.c_str(), 600, o);
        part_kb = 0;
        alert_log::clear();
        std::vector<std::string> words = c.words;
        words.push_back("+ZVKDBXX=" + p);
        options(words);
        db_open();
        EXPECT_EQ(param_num(P_BUFFERS), c.buffers);
        EXPECT_EQ(param_num(P_STACKSIZE), c.stack);
        EXPECT_EQ(param_num(P_STAPSIZE), c.stap);
        if (c.part) {
            EXPECT_EQ(part_kb, c.part);
        }
        if (c.alert) {
            ASSERT_EQ(alert_log::texts().size(), 1u);
            EXPECT_EQ(alert_log::texts()[0], c.alert);
            EXPECT_EQ(alert_log::captions()[0], "WARNING");
            EXPECT_EQ(std::string(cfg_area->appvol, 3), "APP");
        } else {
            EXPECT_TRUE(alert_log::texts().empty());
        }
        db_close_all();
    }
}

// The database's own start: it reports what happened and what the
// configuration block asks for, shows messages only when asked, and never
// touches the engine's options or ends the process.
TEST_F(VolumeFixture, StartReportsOutcomeAndConfigurationWithoutTouchingOptions) {
    vol_create_opts sized;
    sized.buffers = 300;
    sized.partsize = 96;
    sized.stacksize = 48;
    sized.stapsize = 40;
    vol_create_opts big;   // a partition beyond 16 bits of KB
    big.partsize = 1u << 20;
    big.buffers = 0;
    vol_create_opts bare;
    bare.config_block = false;
    struct Case {
        const char* what;
        std::string file;
        bool alerts;
        db_open_outcome outcome;
        uint32_t buffers, partsize, stacksize, stapsize;
        size_t alerts_shown;
    } cases[] = {
        {"configuration block read", make_volume("sized.zvk", 600, sized), true,
         db_open_outcome::opened, 300, 96, 48, 40, 0},
        {"1 GB partition", make_volume("big.zvk", 600, big), true, db_open_outcome::opened, 0, 1u << 20,
         NEWVOL_STACKSIZE_KB, NEWVOL_STAPSIZE_KB, 0},
        {"no configuration block", make_volume("bare.zvk", 600, bare), true,
         db_open_outcome::defaults, 0, 0, 0, 0, 1},
        {"missing file, quiet start", path("missing.zvk"), false, db_open_outcome::failed, 0, 0, 0, 0, 0},
        {"missing file", path("missing.zvk"), true, db_open_outcome::failed, 0, 0, 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        options({});
        long buffers_before = param_num(P_BUFFERS);
        uint32_t part_before = part_kb;
        alert_log::clear();
        db_options o;
        o.file = c.file.c_str();
        o.alerts = c.alerts;
        db_open_result r = db_start(o);
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(r.buffers, c.buffers);
        EXPECT_EQ(r.partsize_kb, c.partsize);
        EXPECT_EQ(r.stacksize, c.stacksize);
        EXPECT_EQ(r.stapsize, c.stapsize);
        EXPECT_EQ(alert_log::texts().size(), c.alerts_shown);
        EXPECT_EQ(param_num(P_BUFFERS), buffers_before);
        EXPECT_EQ(part_kb, part_before);
        EXPECT_EQ(sys_status & 0x8000, 0);
        db_close_all();
    }
}

TEST_F(VolumeFixture, OpenFailuresNameTheFileAndTheError) {
    struct Case {
        const char* what;
        std::string file;
        const char* error;
    } cases[] = {
        {"missing file", path("missing.zvk"), "FILE NOT FOUND"},
        {"missing directory", path("nodir/missing.zvk"), "PATH NOT FOUND"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        alert_log::clear();
        sys_status = 0;
        options({"+ZVKIXX", "+ZVKDBXX=" + c.file});
        db_open();
        ASSERT_EQ(alert_log::texts().size(), 1u);
        EXPECT_EQ(alert_log::texts()[0], "Error opening database " + c.file + "\nError code = " + c.error);
        EXPECT_EQ(alert_log::captions()[0], "");
        EXPECT_EQ(sys_status & 0x8000, 0x8000) << "maintenance start goes on with the status bit";
        db_close_all();
    }
}

TEST_F(VolumeFixture, AccessDeniedIsRetriedReadOnlyOnce) {
    std::string p = make_volume("ro.zvk", 600);
    // Once: the read-only retry opens it, and the group may not be updated.
    uint64_t before = host_io_calls(host_io_op::open);
    host_io_fail(host_io_op::open, 1, EACCES);
    start({"+ZVKDBXX=" + p});
    EXPECT_EQ(host_io_calls(host_io_op::open) - before, 2u);
    EXPECT_TRUE(alert_log::texts().empty());
    EXPECT_NE(vftab.rec[0]->flags & VF_READONLY, 0);
    EXPECT_EQ(vg_tab[0]->access, 0x1250);
    EXPECT_TRUE(buf_look(0, 0)->valid());
    db_close_all();

    // For good: one retry, then the failure.
    alert_log::clear();
    before = host_io_calls(host_io_op::open);
    host_io_fail(host_io_op::open, 1, EACCES, true);
    options({"+ZVKIXX", "+ZVKDBXX=" + p});
    db_open();
    host_io_clear_faults();
    EXPECT_EQ(host_io_calls(host_io_op::open) - before, 2u);
    ASSERT_EQ(alert_log::texts().size(), 1u);
    EXPECT_EQ(alert_log::texts()[0], "Error opening database " + p + "\nError code = ACCESS DENIED");
}

TEST_F(VolumeFixture, FileHeldByAnotherWriterOpensReadOnly) {
    std::string p = make_volume("shared.zvk", 600);
    // Another engine holds it for reading and writing, letting others read.
    FileHolder other(p, HOST_GENERIC_READ | HOST_GENERIC_WRITE, HOST_SHARE_READ, true);
    ASSERT_TRUE(other.ok());
    start({"+ZVKDBXX=" + p});
    // The user is told at once who updates the file.
    ASSERT_EQ(alert_log::texts().size(), 1u);
    EXPECT_EQ(alert_log::texts()[0],
              "volume " + p + " is in use by process " + std::to_string(other.pid()) + ": opened for reading only");
    EXPECT_NE(vftab.rec[0]->flags & VF_READONLY, 0);
    EXPECT_EQ(vg_tab[0]->access, 0x1250);
    EXPECT_EQ(vg_tab[0]->access & VGA_WRITE, 0);
    EXPECT_TRUE(buf_look(0, 0)->valid());
}

TEST_F(VolumeFixture, PersistentSharingViolationIsRetriedOnceThenFails) {
    std::string p = make_volume("excl.zvk", 600);
    FileHolder other(p, HOST_GENERIC_READ | HOST_GENERIC_WRITE, 0, true);
    ASSERT_TRUE(other.ok());
    uint64_t before = host_io_calls(host_io_op::open);
    options({"+ZVKIXX", "+ZVKDBXX=" + p});
    db_open();
    EXPECT_EQ(host_io_calls(host_io_op::open) - before, 2u);
    ASSERT_EQ(alert_log::texts().size(), 1u);
    EXPECT_EQ(alert_log::texts()[0], "Error opening database " + p + "\nError code = SHARING VIOLATION\nvolume " + p +
                                         " is in use by process " + std::to_string(other.pid()));
}

// A file another process updates (holding it open for writing, even one
// that lets others write as well) is updated by no one else: a mount, the
// volume tool's writers and a second open for update here are refused and
// name that process; reading it still works; once it lets go, it can be
// updated again.
TEST_F(VolumeFixture, OneProcessAtATimeUpdatesAVolumeFile) {
    std::string p = make_volume("busy.zvk", 600, [] {
        vol_create_opts o;
        o.volume_name = "BSY";
        return o;
    }());
    std::string sys = make_volume("sys.zvk", 600);
    std::string jrn = path("busy.bij");
    std::string in_use;
    {
        FileHolder other(p, HOST_GENERIC_READ | HOST_GENERIC_WRITE, HOST_SHARE_READ | HOST_SHARE_WRITE, true);
        ASSERT_TRUE(other.ok());
        in_use = "volume " + p + " is in use by process " + std::to_string(other.pid());
        start({"+ZVKDBXX=" + sys});
        std::string msg, err;
        EXPECT_LT(vol_mount_group(p.c_str(), &msg), 0);
        EXPECT_EQ(msg, in_use);
        // Group 0's own file is this process's.
        EXPECT_LT(vol_mount_group(sys.c_str(), &msg), 0);
        EXPECT_EQ(msg, "volume " + sys + " is in use by process " + std::to_string(getpid()));
        vol_sizes s;
        ASSERT_TRUE(vol_sizes_parse("BUFFERS=300", &s, &err));
        EXPECT_EQ(vol_config(p.c_str(), s, &err), uint32_t(HERR_SHARING_VIOLATION));
        EXPECT_EQ(err, in_use);
        EXPECT_EQ(vol_bij_record(p.c_str(), jrn.c_str(), &err), uint32_t(HERR_SHARING_VIOLATION));
        EXPECT_EQ(err, in_use);
        file_status st;
        EXPECT_EQ(vol_open_update(p.c_str(), HOST_SHARE_READ, HOST_OPEN_EXISTING, 0, &st), nullptr);
        EXPECT_EQ(st.error, uint32_t(HERR_SHARING_VIOLATION));
        EXPECT_EQ(st.holder, other.pid());
        std::string info;
        EXPECT_EQ(vol_info(p.c_str(), &info, &err), 0u) << err;
        EXPECT_NE(info.find("name: BSY"), std::string::npos) << info;
    }
    // The holder has gone: the group mounts, for update.
    std::string msg;
    int g = vol_mount_group(p.c_str(), &msg);
    ASSERT_GT(g, 0) << msg;
    EXPECT_NE(vg_tab[g]->access & VGA_WRITE, 0);
    // ... and no one else may update it now, in this process or another.
    file_status st;
    EXPECT_EQ(vol_open_update(p.c_str(), HOST_SHARE_READ, HOST_OPEN_EXISTING, 0, &st), nullptr);
    EXPECT_EQ(st.error, uint32_t(HERR_SHARING_VIOLATION));
    FileHolder late(p, HOST_GENERIC_READ | HOST_GENERIC_WRITE, HOST_SHARE_READ | HOST_SHARE_WRITE);
    EXPECT_FALSE(late.ok());
}

// The end of a job syncs the files of every mounted group, a group mounted
// after the start included (the loop over the groups passes over the
// records of groups never mounted without reading them).
TEST_F(VolumeFixture, FlushAtTheEndSyncsEveryMountedGroup) {
    std::string sys = make_volume("sys.zvk", 600);
    std::string p = make_volume("more.zvk", 600, [] {
        vol_create_opts o;
        o.volume_name = "MOR";
        return o;
    }());
    start({"+ZVKDBXX=" + sys});
    std::string msg;
    int g = vol_mount_group(p.c_str(), &msg);
    ASSERT_GT(g, 0) << msg;
    // A block of the group written back as it is: its file waits for a sync.
    uint8_t b[BLOCK_SIZE];
    BP req{};
    req.vg = uint8_t(g);
    req.blk = 1;
    req.bfr = b;
    ASSERT_EQ(am_read(&req), IOS_DONE);
    ASSERT_EQ(am_write(&req), IOS_DONE);
    vfile_rec* f = vftab.rec[vg_tab[g]->files[0].findex];
    ASSERT_TRUE(f->unsynced);
    db_flush_all();
    EXPECT_FALSE(f->unsynced);
}

TEST_F(VolumeFixture, UnreadableLabelAndConfigurationUseDefaults) {
    // An empty file: block 0 cannot be read.
    std::string empty = path("empty.zvk");
    { std::ofstream(empty, std::ios::binary); }
    start({"+ZVKDBXX=" + empty, "+BUFFERS=300"});
    ASSERT_EQ(alert_log::texts().size(), 1u);
    EXPECT_EQ(alert_log::texts()[0], "Initial read of block 0 failed\nUsing default values");
    EXPECT_EQ(alert_log::captions()[0], "");
    EXPECT_EQ(param_num(P_BUFFERS), 1024);
    // The label defaults: SYS, 128 groups, capacity 65536.
    vg_rec* vg = vg_tab[0];
    EXPECT_EQ(vg->pname, PNAME_SYS);
    EXPECT_EQ(vg->files[0].groups, 128);
    EXPECT_EQ(vg->files[0].capacity, 65536u);
    db_close_all();

    // A configuration block beyond the end of the file.
    alert_log::clear();
    std::string p = make_volume("far.zvk", 600);
    {
        std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(672);
        const char far[4] = {char(0x0F), char(0x27), 0, 0};   // 9999
        f.write(far, 4);
    }
    options({"+ZVKDBXX=" + p});
    db_open();
    ASSERT_EQ(alert_log::texts().size(), 1u);
    EXPECT_EQ(alert_log::texts()[0], "Read of config block failed\nUsing default values");
}

TEST_F(VolumeFixture, LabelWithoutCapacityIsTreatedAsSys) {
    vol_create_opts o;
    o.volume_name = "ABC";
    std::string p = make_volume("nolabel.zvk", 600, o);
    {
        std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(532);
        const char zero[4] = {};
        f.write(zero, 4);
    }
    start({"+ZVKDBXX=" + p});
    vg_rec* vg = vg_tab[0];
    EXPECT_EQ(std::string(vg->name, 3), "SYS");
    EXPECT_EQ(vg->files[0].groups, 128);
    EXPECT_EQ(vg->files[0].capacity, 65536u);
    EXPECT_EQ(vftab.rec[0]->bound, 128u * 512);
}

TEST_F(VolumeFixture, BuiltInImageIsReadOnlyAndBoundedByItsSize) {
    // A 640-block image whose label promises 2 groups (1024 blocks), as the
    // built-in image's does, and a capacity of 65536.
    std::vector<uint8_t> image(640 * 1024);
    vol_create_opts o;
    o.config_block = false;
    for (uint32_t b = 0; b < 640; ++b) vol_build_block(b, 640, o, image.data() + b * 1024);
    image[532] = 0;
    image[533] = 0;
    image[534] = 1;   // capacity 65536
    db_set_builtin_image(image.data(), image.size());
    start({});
    EXPECT_STREQ(db_file_name(), "internal");
    EXPECT_STREQ(db_app_name(), "internal");
    ASSERT_EQ(alert_log::texts().size(), 1u);
    EXPECT_EQ(alert_log::captions()[0], "WARNING");
    EXPECT_EQ(param_num(P_BUFFERS), 1024);
    EXPECT_EQ(vg_tab[0]->access, 0x1250);
    EXPECT_EQ(vftab.rec[0]->bound, 640u);
    uint8_t buf[1024];
    BP req{};
    req.bfr = buf;
    req.blk = 639;
    EXPECT_EQ(am_read(&req), IOS_DONE);
    req.blk = 700;   // within the label's promise, beyond the image
    EXPECT_EQ(am_read(&req), IOS_EOF);
    // The image is read where it lies until a block is written; the first
    // write takes a copy, and the given bytes stay as they were.
    const std::vector<uint8_t> given = image;
    req.blk = 639;
    ASSERT_EQ(am_read(&req), IOS_DONE);
    EXPECT_EQ(std::memcmp(buf, image.data() + 1024 * 639, 1024), 0);
    buf[5] = uint8_t(buf[5] ^ 0x77);
    const uint8_t written = buf[5];
    ASSERT_EQ(am_write(&req), IOS_DONE);
    EXPECT_EQ(image, given);
    buf[5] = 0;
    ASSERT_EQ(am_read(&req), IOS_DONE);
    EXPECT_EQ(buf[5], written);
    req.blk = 638;   // a block not written comes from the copy as given
    ASSERT_EQ(am_read(&req), IOS_DONE);
    EXPECT_EQ(std::memcmp(buf, given.data() + 1024 * 638, 1024), 0);
    db_set_builtin_image(nullptr, 0);
}

TEST_F(VolumeFixture, WithoutImageTheDatabaseIsNamedAfterTheProgram) {
    options({"+ZVKIXX"});
    db_open();
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    std::string expect(self, size_t(n));
    size_t slash = expect.rfind('/'), dot = expect.rfind('.');
    if (dot != std::string::npos && dot > slash) expect.erase(dot);
    expect += ".M";
    if (expect.size() > 63) expect.resize(63);
    EXPECT_EQ(std::string(vftab.rec[0]->name), expect);
    EXPECT_NE(vftab.rec[0]->flags & VF_SHARED, 0);
}

TEST_F(VolumeFixture, FileNamesAreBoundedToTheirField) {
    vfile_rec f{};
    std::string longname(100, 'x');
    vfile_set_name(&f, longname.c_str());
    EXPECT_EQ(std::strlen(f.name), 63u);
    vfile_set_name(&f, "short");
    EXPECT_STREQ(f.name, "short");
}

TEST_F(VolumeFixture, TwoFilesNumberBlocksOnAndReadTheConfigurationFromTheSecond) {
    std::string p1 = make_volume("a.zvk", 640);
    vol_create_opts o2;
    o2.buffers = 333;
    o2.appvol = "APQ";
    std::string p2 = make_volume("b.zvk", 1024, o2);
    {
        // The second label's configuration block number is group-wide, and
        // so is the number the block's trailer gives itself.
        std::fstream f(p2, std::ios::in | std::ios::out | std::ios::binary);
        const char k[4] = {char((1024 + 5) & 0xFF), char((1024 + 5) >> 8), 0, 0};
        f.seekp(672);
        f.write(k, 4);
        f.seekp(5 * 1024 + 1016);
        f.write(k, 3);
    }
    start({"+ZVKDBXX=" + p1, "+ZVKAPPLID=" + path("app.exe"), "+ZVKAPPLDB=" + p2});
    EXPECT_TRUE(alert_log::texts().empty());
    EXPECT_EQ(param_num(P_BUFFERS), 333);
    EXPECT_STREQ(db_app_name(), "app");
    vg_rec* vg = vg_tab[0];
    ASSERT_EQ(vg->nfiles, 2);
    EXPECT_EQ(vg->files[1].findex, 1);
    EXPECT_EQ(vg->files[1].capacity, 1024u);
    EXPECT_EQ(vg->total_blocks, 2048u);
    EXPECT_EQ(vg->total_groups, 4);
    EXPECT_EQ(std::string(vg->name, 3), "APQ");
    const uci_entry& app = vg->ucis[1];
    EXPECT_EQ(app.name, name_pack("APQ"));
    EXPECT_EQ(app.gdir_root, 1026u);
    EXPECT_EQ(app.rdir_root, 1027u);
    EXPECT_EQ(app.range[1][0], 2);
    EXPECT_EQ(app.range[1][1], 0xFFFF);
    EXPECT_EQ(app.reserve[0][0], 0xFFFF);
    EXPECT_EQ(app.pct_uci, 2);
    EXPECT_EQ(vg->avail[0], 0x0F);   // 2 + 2 groups available
    // Block 1024 of the group is block 0 of the second file.
    BP* bp = buf_look(1024, 0);
    ASSERT_TRUE(bp->valid());
    EXPECT_EQ(u32(bp->bfr + 1016), 0u);
    EXPECT_EQ(u32(bp->bfr + 532), 1024u);
    // A block beyond both files.
    uint8_t buf[1024];
    BP req{};
    req.bfr = buf;
    req.blk = 2048;
    EXPECT_EQ(am_read(&req), IOS_EOF);
}

TEST_F(VolumeFixture, SecondFileBlocksAreNumberedOnFromTheFirstFilesCapacity) {
    vol_create_opts o1;
    o1.buffers = 321;
    o1.appvol = "APQ";
    std::string p1 = make_volume("a.zvk", 640, o1);  // capacity 1024
    std::string p2 = path("b.zvk");
    std::string err;
    ASSERT_EQ(vol_extend(p1.c_str(), p2.c_str(), 700, nullptr, &err), 0u) << err;
    std::vector<uint8_t> b = file_bytes(p2);
    ASSERT_EQ(b.size(), 700u * 1024);
    auto blk = [&](uint32_t n) { return b.data() + n * 1024; };
    for (uint32_t n = 0; n < 700; ++n) ASSERT_EQ(u32(blk(n) + 1016), 1024 + n) << "trailer of block " << n;
    // The label: its own capacity, the UCI table and configuration block by
    // their numbers in the group, named after the application volume.
    const uint8_t* l = blk(0);
    EXPECT_EQ(std::memcmp(l + 512, "ZWT0", 4), 0);
    EXPECT_EQ(u32(l + 532), 1024u);
    EXPECT_EQ(u16(l + 536), name_pack("APQ"));
    EXPECT_EQ(u16(l + 540), 2);
    EXPECT_EQ(u32(l + 544), 1024u + 4);
    EXPECT_EQ(u32(l + 672), 1024u + 5);
    // The maps: system blocks 0-5, the rest free, 0xfe past the file.
    const uint8_t* m = blk(1);
    EXPECT_EQ(m[1020], 8);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(m[i], 0xFF) << i;
    EXPECT_EQ(m[6], 0);
    EXPECT_EQ(u16(m + 512), 6);
    EXPECT_EQ(u16(m + 1022), 506);
    const uint8_t* m2 = blk(513);
    EXPECT_EQ(m2[1], 0xFF);
    EXPECT_EQ(m2[187], 0);
    EXPECT_EQ(m2[188], 0xFE);
    EXPECT_EQ(u16(m2 + 1022), 187);
    // The application UCI's empty directories, its UCI table entry and the
    // first file's configuration.
    EXPECT_EQ(blk(2)[1020], 1);
    EXPECT_EQ(blk(2)[1021], 0x80);
    EXPECT_EQ(u16(blk(2) + 1022), 13);
    EXPECT_EQ(blk(3)[1020], 5);
    uci_entry e;
    std::memcpy(&e, blk(4), sizeof e);
    EXPECT_EQ(e.name, name_pack("APQ"));
    EXPECT_EQ(e.gdir_root, 1026u);
    EXPECT_EQ(e.rdir_root, 1027u);
    EXPECT_EQ(e.range[1][0], 2);
    EXPECT_EQ(u32(blk(5)), 321u);
    EXPECT_EQ(std::memcmp(blk(5) + 20, "APQ", 3), 0);

    // Another application name; a first file without a configuration block
    // gives a second file without one.
    std::string p3 = path("c.zvk");
    ASSERT_EQ(vol_extend(p1.c_str(), p3.c_str(), 600, "XYZ", &err), 0u) << err;
    std::vector<uint8_t> c = file_bytes(p3);
    EXPECT_EQ(u16(c.data() + 536), name_pack("XYZ"));
    EXPECT_EQ(std::memcmp(c.data() + 5 * 1024 + 20, "XYZ", 3), 0);
    vol_create_opts bare;
    bare.config_block = false;
    std::string p4 = make_volume("d.zvk", 600, bare);
    std::string p5 = path("e.zvk");
    ASSERT_EQ(vol_extend(p4.c_str(), p5.c_str(), 600, nullptr, &err), 0u) << err;
    std::vector<uint8_t> e5 = file_bytes(p5);
    EXPECT_EQ(u32(e5.data() + 672), 0u);
    EXPECT_EQ(u16(e5.data() + 536), name_pack("APP"));
    EXPECT_EQ(e5[1024 + 5], 0) << "block 5 is free";
}

TEST_F(VolumeFixture, SecondFilesThatCannotBeMadeAreRefused) {
    std::string good = make_volume("a.zvk", 640);
    auto patched = [&](const char* name, uint32_t capacity) {
        std::string p = path(name);
        std::vector<uint8_t> b = file_bytes(good);
        std::memcpy(b.data() + 532, &capacity, 4);
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), long(b.size()));
        return p;
    };
    std::string unlabelled = patched("nolabel.zvk", 0);
    std::string uneven = patched("uneven.zvk", 1000);
    std::string high = patched("high.zvk", (1u << 24) - 1024);
    struct Case {
        const char* what;
        std::string first;
        uint32_t blocks;
        const char* appvol;
        uint32_t error;  // 0: made
    } cases[] = {
        {"a missing first file", path("none.zvk"), 600, nullptr, HERR_FILE_NOT_FOUND},
        {"a first file without a label", unlabelled, 600, nullptr, HERR_INVALID_PARAMETER},
        {"a capacity of part of a group", uneven, 600, nullptr, HERR_INVALID_PARAMETER},
        {"the last block numbers of three bytes", high, 1024, nullptr, 0},
        {"block numbers past three bytes", high, 1025, nullptr, HERR_INVALID_PARAMETER},
        {"too few blocks", good, 5, nullptr, HERR_INVALID_PARAMETER},
        {"a bad application name", good, 600, "ap", HERR_INVALID_PARAMETER},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string second = path(("s" + std::to_string(n++) + ".zvk").c_str());
        std::string err;
        EXPECT_EQ(vol_extend(c.first.c_str(), second.c_str(), c.blocks, c.appvol, &err), c.error) << err;
        EXPECT_EQ(access(second.c_str(), F_OK) == 0, c.error == 0) << "a refused file is not made";
        if (c.error) {
            EXPECT_FALSE(err.empty());
        }
    }
    // An existing file is never overwritten.
    std::string taken = make_volume("taken.zvk", 600);
    std::vector<uint8_t> before = file_bytes(taken);
    std::string err;
    EXPECT_EQ(vol_extend(good.c_str(), taken.c_str(), 600, nullptr, &err), uint32_t(HERR_FILE_EXISTS));
    EXPECT_EQ(err, taken + " already exists");
    EXPECT_EQ(file_bytes(taken), before);
}

TEST_F(VolumeFixture, SecondFileMustKeepBlockNumbersInThreeBytes) {
    // The second file's blocks are numbered after the first file's
    // capacity (1024 here); block pointers hold 24 bits, so a second label
    // whose capacity would pass them is taken as no label.
    struct Case {
        uint32_t capacity;
        int nfiles;
    } cases[] = {{(1u << 24) - 1024, 2}, {(1u << 24) - 1023, 1}, {0xFFFFFFFF, 1}};
    std::string p1 = make_volume("a.zvk", 640);
    std::string p2 = make_volume("b.zvk", 1024);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.capacity);
        {
            std::fstream f(p2, std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(label_off::capacity);
            const char c[4] = {char(k.capacity & 0xFF), char((k.capacity >> 8) & 0xFF),
                               char((k.capacity >> 16) & 0xFF), char(k.capacity >> 24)};
            f.write(c, 4);
        }
        start({"+ZVKDBXX=" + p1, "+ZVKAPPLID=" + path("app.exe"), "+ZVKAPPLDB=" + p2});
        vg_rec* vg = vg_tab[0];
        EXPECT_EQ(vg->nfiles, k.nfiles);
        EXPECT_LE(uint64_t(vg->total_groups) * GROUP_BLOCKS, uint64_t(1) << 24);
        if (k.nfiles == 2) EXPECT_EQ(vg->total_blocks, 1u << 24);
        else EXPECT_EQ(vg->total_blocks, 1024u);
        db_close_all();
    }
}

TEST_F(VolumeFixture, AccessMethodEdgeCases) {
    std::string p = make_volume("am.zvk", 600);
    start({"+ZVKDBXX=" + p});
    uint8_t buf[1024];
    BP req{};
    req.bfr = buf;

    // With one file, the block at the file's capacity is beyond the group.
    req.blk = int32_t(vg_tab[0]->files[0].capacity);
    EXPECT_EQ(am_read(&req), IOS_EOF);

    // A read at the size bound never reaches the host.
    uint64_t reads = host_io_calls(host_io_op::read);
    req.findex = 0;
    req.fblk = vftab.rec[0]->bound;
    req.op = IO_READ;
    EXPECT_EQ(db_blkio(&req), IOS_EOF);
    EXPECT_EQ(host_io_calls(host_io_op::read), reads);

    struct Raw {
        const char* name;
        int status;
        uint16_t index;
    } raws[] = {{"DB/0", IOS_DONE, 0}, {"DB/00", IOS_DONE, 0}, {"DB/7", IOS_EOF, 7},
                {"DB/07", IOS_EOF, 7}, {"DB/", IOS_BADNAME, 0}, {"DB/A", IOS_BADNAME, 0},
                {"DBX7", IOS_BADNAME, 0}, {"DB/300", IOS_BADNAME, 0}, {"db/1", IOS_BADNAME, 0}};
    for (const auto& r : raws) {
        SCOPED_TRACE(r.name);
        BP rq{};
        rq.bfr = buf;
        rq.findex = 99;
        EXPECT_EQ(am_raw(&rq, 'R', 0, r.name, uint32_t(std::strlen(r.name))), r.status);
        if (r.status != IOS_BADNAME) {
            EXPECT_EQ(rq.findex, r.index);
        }
    }
    // The raw read of DB/0 block 0 is the label.
    BP rq{};
    rq.bfr = buf;
    ASSERT_EQ(am_raw(&rq, 'R', 0, "DB/0", 4), IOS_DONE);
    EXPECT_EQ(std::memcmp(buf + 512, "ZWT0", 4), 0);
    EXPECT_THROW(am_error(5), MError);
    EXPECT_EQ(am_init(), 0);
    // A flush of the group's files.
    EXPECT_EQ(am_flush(vg_tab[0], &rq), 0);
    EXPECT_EQ(rq.status, IOS_DONE);
}

// The mounted group's host files are registered for the host-file layer's
// "***VG0.n" names, and forgotten when the database closes; a file system
// with no host handles behind its files registers nothing.
TEST_F(VolumeFixture, MountedFilesAreReachableByVolumeGroupNames) {
    std::string p = make_volume("vgname.zvk", 600);
    CrashFileSystem in_memory(host_file_system(), 1);
    struct Case {
        const char* what;
        FileSystem* fs;
        bool reachable;
    } cases[] = {{"host files", nullptr, true}, {"files without host handles", &in_memory, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db_set_file_system(c.fs);
        start({"+ZVKDBXX=" + p});
        db_set_file_system(nullptr);
        ASSERT_NE(vftab.rec[0]->file, nullptr);
        EXPECT_EQ(vg_file_lookup(0, 0), vftab.rec[0]->file->native_handle());
        EXPECT_EQ(vg_file_lookup(0, 0) != HOST_NO_HANDLE, c.reachable);
        hfile* h = ntFOpen("***VG0.0", HOST_GENERIC_READ, HOST_SHARE_READ | HOST_SHARE_WRITE, HOST_OPEN_EXISTING, 0, 0);
        EXPECT_EQ(h != nullptr, c.reachable);
        if (h) {
            char tag[4];
            EXPECT_EQ(ntFIO(h, 512, 0, tag, 4, 0, 0, HF_REQ_HOSTFILE, HF_READ), 4);
            EXPECT_EQ(std::memcmp(tag, "ZWT0", 4), 0);
            EXPECT_EQ(ntFIO(h, HF_CURRENT, HF_CURRENT, nullptr, 0, 0, 0, HF_REQ_HOSTFILE, HF_CLOSE), 0);
        }
        db_close_all();
        EXPECT_EQ(vg_file_lookup(0, 0), HOST_NO_HANDLE);
    }
}

// zvkvol config: the words it takes, and what it writes into the block of
// an existing volume (the rest of the block, and the other sizes, kept).
TEST_F(VolumeFixture, ConfigSizesParseAndRoundTrip) {
    struct Word {
        const char* text;
        bool ok;
    } words[] = {
        {"BUFFERS=300", true},      {"stapsize=64", true},      {"PARTSIZE=0", true},
        {"STACKSIZE=256", true},    {"PARTSIZE=4194303", true}, {"STAPSIZE=7", false},
        {"STACKSIZE=257", false},   {"PARTSIZE=4194304", false}, {"BUFFERS=1048577", false},
        {"BUFFERS=", false},        {"BUFFERS=12x", false},     {"BUFFERS", false},
        {"BUF=10", false},          {"PARTSIZE=99999999999", false},
    };
    for (const auto& w : words) {
        SCOPED_TRACE(w.text);
        vol_sizes s;
        std::string err;
        EXPECT_EQ(vol_sizes_parse(w.text, &s, &err), w.ok);
        EXPECT_EQ(err.empty(), w.ok) << err;
        EXPECT_EQ(s.set != 0, w.ok);
    }

    std::string p = make_volume("cfg.zvk", 600);
    std::string err, info;
    ASSERT_EQ(vol_info(p.c_str(), &info, &err), 0u) << err;
    EXPECT_NE(info.find("BUFFERS: 8192\nPARTSIZE: 1048576\nSTACKSIZE: 256\nSTAPSIZE: 256\n"), std::string::npos)
        << info;
    vol_sizes s;
    ASSERT_TRUE(vol_sizes_parse("BUFFERS=300", &s, &err));
    ASSERT_TRUE(vol_sizes_parse("stapsize=64", &s, &err));
    ASSERT_EQ(vol_config(p.c_str(), s, &err), 0u) << err;
    ASSERT_EQ(vol_info(p.c_str(), &info, &err), 0u) << err;
    EXPECT_NE(info.find("BUFFERS: 300\nPARTSIZE: 1048576\nSTACKSIZE: 256\nSTAPSIZE: 64\n"), std::string::npos)
        << info;
    EXPECT_NE(info.find("application volume: APP\n"), std::string::npos) << info;
    // The engine takes them at the next start.
    start({"+ZVKDBXX=" + p});
    EXPECT_EQ(param_num(P_BUFFERS), 300);
    EXPECT_EQ(param_num(P_STAPSIZE), 64);
    EXPECT_EQ(param_num(P_STACKSIZE), 256);
    EXPECT_EQ(part_kb, 1u << 20);
    db_close_all();

    // A volume without a configuration block, and no volume at all, are
    // refused without writing anything.
    vol_create_opts bare;
    bare.config_block = false;
    std::string b = make_volume("bare.zvk", 600, bare);
    EXPECT_EQ(vol_config(b.c_str(), s, &err), uint32_t(HERR_INVALID_PARAMETER));
    EXPECT_NE(err.find("no configuration block"), std::string::npos) << err;
    EXPECT_NE(vol_config(path("missing.zvk").c_str(), s, &err), 0u);
}
