// The object device (46): every job may open it for itself and gets a
// small record of its own, so no job ever waits for another.  Output is
// discarded, only $X and $Y follow it; READ returns nothing at once.
#include <cstdlib>

#include "base/errors.h"
#include "devices/driver.h"

namespace zvk {

namespace {

constexpr int kObjectDevice = 46;

// A job's record: the common head (with its own context: mnemonic space
// and flags) and the job that opened it.
struct objdev_rec {
    devrec head;
    objdev_rec* next;
    uint16_t owner;
};

// The table's record heads the list of the jobs' records.
struct objdev_table {
    devrec head;
    objdev_rec* first;
};

objdev_table device;

// LF alone is the line end $X and $Y track: an LF inside written text
// moves neither.
constexpr uint8_t kLineEnd[2] = {1, '\n'};

objdev_rec* find(uint16_t owner) {
    for (objdev_rec* r = device.first; r; r = r->next)
        if (r->owner == owner) return r;
    return nullptr;
}

extern const dev_vect kObjectDriver;

objdev_rec* make(uint16_t owner) {
    auto* r = static_cast<objdev_rec*>(std::calloc(1, sizeof(objdev_rec)));
    if (!r) return nullptr;
    r->head.number = kObjectDevice;
    r->head.cls = kClassObject;
    r->head.driver = &kObjectDriver;
    r->owner = owner;
    r->next = device.first;
    device.first = r;
    return r;
}

void unlink_free(objdev_rec* r) {
    for (objdev_rec** p = &device.first; *p; p = &(*p)->next)
        if (*p == r) {
            *p = r->next;
            break;
        }
    std::free(r);
}

int objdev_open(devrec* d, int mode, mval**, int, int) {
    if (mode == 2) return 0;
    io_job j;
    if (!running_job_for_devices(&j)) return mode == 0 ? 0 : 1;
    objdev_rec* mine = find(j.number);
    if (mode == 0) {
        if (mine) return 0;
        if (!make(j.number)) {
            // No memory: OPEN waits and tries again; the job's first
            // last-file-error code tells why meanwhile.
            j.file_error[0] = uint32_t(-1);
            *j.flags |= kJobFileError1;
            return kOpenBusy;
        }
        return 0;
    }
    // USE: the job's own record becomes its current device.
    if (!mine) {
        if (!(*j.flags & kJobOutputOnly)) err_raise(err::NOPEN_5_5, kObjectDevice);
        mine = make(j.number);
        if (!mine) {
            *j.current = d;
            return 0;
        }
    }
    *j.current = &mine->head;
    return 0;
}

int objdev_close(devrec*, mval**, int) {
    io_job j;
    if (!running_job_for_devices(&j)) return 0;
    objdev_rec* mine = find(j.number);
    if (!mine) return 0;
    if (*j.current == &mine->head) io_current_gone(&mine->head);
    unlink_free(mine);
    return 0;
}

int objdev_write_char(devrec* d, int code) {
    const char c = char(code);
    io_trackxy(d, &c, 1, kLineEnd);
    return 0;
}

int objdev_write_string(devrec* d, const char* p, size_t n) {
    io_trackxy(d, p, n, kLineEnd);
    return 0;
}

int objdev_format(devrec* d, int code) {
    if (code == kFormatNewLine) {
        d->x = 0;
        d->y = uint16_t((d->y + 1) & 0xFF);
    } else if (code == kFormatNewPage) {
        d->x = 0;
        d->y = 0;
    }
    return 0;
}

// Nothing to read: without a time-out the READ completes empty and leaves
// $TEST; with one it times out at once.
int objdev_read(devrec*, char*, uint16_t* length, int timeout_s) {
    *length = 0;
    return timeout_s < 0 ? -1 : 0;
}

int32_t objdev_status(devrec*, int code) { return code == 6 ? -1 : 0; }

const dev_vect kObjectDriver = {
    .record_size = sizeof(objdev_rec),
    .open = objdev_open,
    .close = objdev_close,
    .write_char = objdev_write_char,
    .write_string = objdev_write_string,
    .format = objdev_format,
    .interrupt = dev_none,
    .read = objdev_read,
    .status = objdev_status,
    .open_kinds = kNoParameters,
    .close_kinds = kNoParameters,
    .raw_write = dev_raw_write_none,
    .raw_read_char = dev_raw_read_none,
    .purge = dev_none,
    .device_value = io_devvalue,
};

}  // namespace

devrec* objdev_device_init() {
    while (device.first) unlink_free(device.first);
    device = objdev_table{};
    device.head.number = kObjectDevice;
    device.head.cls = kClassObject;
    device.head.driver = &kObjectDriver;
    device.head.ctxflags = kCtxShared;
    return &device.head;
}

}  // namespace zvk
