// The VIEW buffer device (63): one 1 KB page lent to the job that opens it,
// through which VIEW, $VIEW and $ZBC move and change whole block images.
// The page is the device's own memory, not a buffer of the block cache: a
// block read through VIEW is a copy, and a block written through VIEW goes
// back through the cache, so the cache never holds a buffer that the job
// can change behind its back.
#include <cstdlib>
#include <cstring>

#include "base/errors.h"
#include "base/values.h"
#include "devices/driver.h"

namespace zvk {

void (*vbuf_flush_hook)() = nullptr;

namespace {

vbuf_rec record;

// Parameter kinds: count, current, in use (integers), mode letters (string).
const uint16_t kOpenKinds[5] = {4, 0, 0, 0, 3};

[[noreturn]] void refuse() { err_raise(err::NOPEN_5_5, long(kViewDevice)); }

int vbuf_write_char(devrec*, int) { refuse(); }
int vbuf_write_string(devrec*, const char*, size_t) { refuse(); }
int vbuf_format(devrec*, int) { refuse(); }
int vbuf_read(devrec*, char*, uint16_t*, int) { refuse(); }

void release_pages(vbuf_rec* v) {
    std::free(v->pages);
    v->pages = nullptr;
    v->count = 0;
    v->current = 0;
    v->inuse = 0;
    v->extent = 0;
    v->mode = 0;
    v->block = -1;
    v->holds = false;
}

int vbuf_close(devrec* d, mval**, int) {
    vbuf_rec* v = reinterpret_cast<vbuf_rec*>(d);
    if (v->pending != 0 && !(v->mode & kVbufSelf)) err_raise(err::VWERR_5_17);
    release_pages(v);
    return 0;
}

long int_param(mval** params, int pos) {
    mval n = *params[pos];
    val_to_int(&n);
    return n.u.i;
}

bool given(mval** params, int pos) { return params && params[pos]; }

int vbuf_open(devrec* d, int mode, mval** params, int, int) {
    vbuf_rec* v = reinterpret_cast<vbuf_rec*>(d);
    if (mode == 2) return 0;  // $X or $Y set: nothing to do
    long count = v->count ? v->count : 1;
    if (given(params, 0)) {
        if (mode != 0) err_raise(err::SYNTX_5_12);
        count = int_param(params, 0);
    }
    if (count != 1) err_raise(err::SYNTX_5_12);
    long current = given(params, 1) ? int_param(params, 1) : (v->current ? v->current : 1);
    if (current < 1 || current > count) err_raise(err::SYNTX_5_12);
    long room = count - current + 1;
    long inuse = given(params, 2) ? int_param(params, 2) : (v->inuse ? v->inuse : room);
    if (inuse < 1 || inuse > room) err_raise(err::SYNTX_5_12);
    if (count != v->count) {
        if (v->pages) {
            v->mode |= kVbufSelf;
            release_pages(v);
        }
        auto* pages = static_cast<uint8_t*>(std::calloc(size_t(count), size_t(kViewPage)));
        if (!pages) err_raise(err::STKOV_6_5);
        v->pages = pages;
        v->count = uint16_t(count);
        v->block = -1;
        v->holds = false;
    }
    v->current = uint16_t(current);
    v->inuse = uint16_t(inuse);
    v->extent = int32_t(inuse) * kViewPage;
    if (given(params, 3)) {
        mval letters = *params[3];
        val_to_str(&letters);
        for (uint16_t i = 0; i < letters.len; ++i) {
            switch (letters.str[i] | 0x20) {
            case 'a': v->mode |= kVbufA; break;
            case 'c':
                // Nothing of the cache is attached to the page: only the
                // mode letters go.
                v->mode &= uint8_t(~(kVbufZ | kVbufF | kVbufT | kVbufP | kVbufA));
                break;
            case 'f': v->mode |= kVbufF; break;
            case 'p': v->mode |= kVbufP; break;
            case 's':
                if (vbuf_flush_hook) vbuf_flush_hook();
                break;
            case 't': v->mode |= kVbufT; break;
            case 'v': v->mode |= kVbufV; break;
            case 'z': v->mode |= kVbufZ; break;
            default: err_raise(err::SYNTX_5_12);
            }
        }
    }
    return 0;
}

int32_t vbuf_status(devrec* d, int code) {
    vbuf_rec* v = reinterpret_cast<vbuf_rec*>(d);
    if (code == 2) return v->status;
    if (code == 3) return v->count;
    return v->value;
}

const dev_vect kViewBufferDriver = {
    .record_size = sizeof(vbuf_rec),
    .open = vbuf_open,
    .close = vbuf_close,
    .write_char = vbuf_write_char,
    .write_string = vbuf_write_string,
    .format = vbuf_format,
    .interrupt = dev_none,
    .read = vbuf_read,
    .status = vbuf_status,
    .open_kinds = kOpenKinds,
    .close_kinds = kNoParameters,
    .raw_write = dev_raw_write_none,
    .raw_read_char = dev_raw_read_none,
    .purge = dev_none,
    .device_value = io_devvalue,
};

}  // namespace

devrec* view_buffer_init() {
    std::free(record.pages);
    std::memset(&record, 0, sizeof record);
    record.head.number = kViewDevice;
    record.head.cls = kClassViewBuffer;
    record.head.driver = &kViewBufferDriver;
    record.block = -1;
    return &record.head;
}

vbuf_rec* vbuf_owned() {
    devrec* d = dev_owned(kViewDevice);
    if (!d || d->driver != &kViewBufferDriver) return nullptr;
    auto* v = reinterpret_cast<vbuf_rec*>(d);
    return v->pages ? v : nullptr;
}

uint8_t* vbuf_addr(vbuf_rec* v, int32_t offset) {
    if (offset < 0 || offset >= v->extent) err_raise(err::SYNTX_5_12);
    int32_t page = v->current - 1 + offset / kViewPage;
    return v->pages + page * kViewPage + offset % kViewPage;
}

}  // namespace zvk
