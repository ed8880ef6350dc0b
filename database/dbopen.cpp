#include "database/dbopen.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

#include "engine/startup.h"
#include "platform/ui_alert.h"
#include "shell/bridge.h"

namespace zvk {

namespace {
int vol_fd = -1;
bool vol_readonly = false;
char vol_name[64];
uint32_t pool_buffers, pool_hash;

// The name of the program's own file with its extension replaced by ".M".
std::string program_db_name() {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string p = n > 0 ? std::string(self, size_t(n)) : std::string("zvkgui");
    size_t slash = p.rfind('/');
    size_t dot = p.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) p.erase(dot);
    return p + ".M";
}

int host_error_of(int e) {
    switch (e) {
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EACCES: case EPERM: case EROFS: return 5;
    case EWOULDBLOCK: return 32;
    default: return e;
    }
}

// Opens the volume file shared: a write lock held by another process on
// the first file is a sharing violation.
int open_volume(const char* name, bool readonly, int* err) {
    int fd = ::open(name, readonly ? O_RDONLY : O_RDWR);
    if (fd < 0) {
        // A missing directory in the path is "path not found".
        if (errno == ENOENT) {
            std::string dir(name);
            size_t slash = dir.rfind('/');
            if (slash != std::string::npos && slash > 0) {
                dir.erase(slash);
                if (access(dir.c_str(), F_OK) != 0) {
                    *err = 3;
                    return -1;
                }
            }
        }
        *err = host_error_of(errno);
        return -1;
    }
    if (!readonly && flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        *err = 32;
        return -1;
    }
    if (readonly) flock(fd, LOCK_SH | LOCK_NB);
    return fd;
}

bool read_block(int fd, uint32_t block, unsigned char* buf) {
    ssize_t n = pread(fd, buf, 1024, off_t(block) * 1024);
    return n == 1024;
}

uint32_t u32(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

void use_defaults(const char* msg, const char* caption) {
    ui_alert(msg, caption);
    param_set_num(P_STAPSIZE, 64);
    param_set_num(P_STACKSIZE, 64);
    param_set_num(P_BUFFERS, 1024);
}

void fatal(const std::string& msg) {
    if (!GuiIsAutomationStart()) ui_alert(msg.c_str(), nullptr);
    if (param_given(P_ZVKIXX)) {
        sys_status |= 0x8000;
        return;
    }
    eng_exit(1);
}
}  // namespace

void db_open() {
    // The built-in volume image comes with the database; until then a
    // database without a named file is the one named after the program.
    std::string name = param_given(P_ZVKDBXX) ? std::string(param_str(P_ZVKDBXX)) : program_db_name();
    std::snprintf(vol_name, sizeof vol_name, "%s", name.c_str());
    if (param_given(P_PARTSIZE)) part_kb = uint32_t(param_num(P_PARTSIZE));

    int err = 0;
    int fd = open_volume(vol_name, false, &err);
    if (fd < 0 && (err == 5 || err == 32)) {
        // Access denied or a sharing violation: retry once, read-only.
        fd = open_volume(vol_name, true, &err);
        if (fd >= 0) vol_readonly = true;
    }
    if (fd < 0) {
        std::string msg = std::string("Error opening database ") + vol_name + "\nError code = ";
        switch (err) {
        case 2: msg += "FILE NOT FOUND"; break;
        case 3: msg += "PATH NOT FOUND"; break;
        case 5: msg += "ACCESS DENIED"; break;
        case 32: msg += "SHARING VIOLATION"; break;
        default: msg += std::to_string(err); break;
        }
        vol_name[0] = 0;
        fatal(msg);
        return;
    }
    vol_fd = fd;

    unsigned char blk[1024];
    if (!read_block(fd, 0, blk)) {
        use_defaults("Initial read of block 0 failed\nUsing default values", nullptr);
        return;
    }
    uint32_t k = u32(blk + 672);
    if (k == 0) {
        use_defaults("No configuration block for this database\nUsing default values", "WARNING");
        return;
    }
    unsigned char cfg[1024];
    if (!read_block(fd, k, cfg)) {
        use_defaults("Read of config block failed\nUsing default values", nullptr);
        return;
    }
    uint32_t v = u32(cfg + 0);
    if (v && !param_given(P_BUFFERS)) param_set_num(P_BUFFERS, long(v));
    uint32_t ps = u32(cfg + 4) & 0xFFFF;
    if (ps) part_kb = ps;
    if (param_given(P_PARTSIZE)) part_kb = uint32_t(param_num(P_PARTSIZE));
    v = u32(cfg + 12);
    if (v && !param_given(P_STAPSIZE)) param_set_num(P_STAPSIZE, long(v));
    v = u32(cfg + 8);
    if (v && !param_given(P_STACKSIZE)) param_set_num(P_STACKSIZE, long(v));
}

int vol_mount_label() { return 0; }

bool db_mounted() { return false; }

void db_flush_all() {}

void db_pool_init(uint32_t buffers, uint32_t hash_mask) {
    pool_buffers = buffers;
    pool_hash = hash_mask;
}

void jrnl_ctl_init(uint32_t, uint32_t) {}

const char* db_file_name() { return vol_name; }

}  // namespace zvk
