// $ZZVK codes of the logical journal (15-19) and of backup (207-210, 214),
// and this system's own codes for the journal and backup utilities, which
// have no sequential file device to read journal files with: 220 reads
// bytes of a host file, 221 creates an empty journal file, 222 names the
// journal file open now or the file that follows a file in its sequence.
#include <cstring>
#include <string>

#include "base/errors.h"
#include "database/database.h"
#include "engine/functions/zzvk.h"
#include "engine/job/job.h"
#include "platform/file.h"
#include "platform/host_file.h"

namespace zvk::zzvk {

namespace {

// Codes 15, 18 and 19 belong to the job that owns the journal (the one that
// opened its file); any job may open it while none is open.
void owner_only(bool open_allowed) {
    uint16_t owner = jrnl_owner();
    if (owner == 0 && open_allowed) return;
    if (owner == 0 || owner != cur_job->jobno) bad_value();
}

int group_arg(ZArgs& a) { return in_range(a.arg_int(), 0, 31); }

char letter_arg(ZArgs& a) {
    mval t = a.arg_text();
    if (t.len != 1) bad_value();
    return t.str[0];
}

std::string text_arg(ZArgs& a) {
    mval t = a.arg_text();
    return std::string(t.str, t.len);
}

}  // namespace

void z_jrnl_flushall(ZArgs&, mval* out) {
    owner_only(false);
    int_result(out, jrnl_flushall());
}

void z_jrnl_bufstat(ZArgs&, mval* out) { int_result(out, jrnl_bufstat(2)); }

void z_jrnl_setflags(ZArgs& a, mval* out) { int_result(out, jrnl_setflags(in_range(a.arg_int(), 0, 0xFFFF))); }

void z_jrnl_open(ZArgs& a, mval* out) {
    std::string name = text_arg(a);
    int32_t offset = in_range(a.arg_int(), 0, 127);
    owner_only(true);
    if (name.size() > 127 || name.empty()) bad_value();
    int_result(out, jrnl_open(name.data(), name.size(), offset));
}

void z_jrnl_close(ZArgs& a, mval* out) {
    int32_t state = in_range(a.arg_int(), 0, 255);
    owner_only(false);
    int_result(out, jrnl_close(state));
}

void z_bkp_begin(ZArgs& a, mval* out) {
    int g = group_arg(a);
    std::string arg = text_arg(a);
    char letter = letter_arg(a);
    int_result(out, bkp_begin(g, arg.data(), arg.size(), letter));
}

void z_bkp_end(ZArgs& a, mval* out) {
    int g = group_arg(a);
    char letter = letter_arg(a);
    int32_t abort = a.arg_int();
    int_result(out, bkp_end(g, letter, abort != 0));
}

void z_bkp_restore(ZArgs& a, mval* out) {
    int g = group_arg(a);
    std::string arg = text_arg(a);
    uint8_t pos[20];
    int mark = 0;
    int r = bkp_restore(g, arg.data(), arg.size(), pos, &mark);
    if (r != 0) return int_result(out, r);
    char text[4 + 20];
    size_t n = 0;
    text[n++] = '0';
    text[n++] = '^';
    text[n++] = mark ? '1' : '0';
    if (mark) {
        text[n++] = '^';
        std::memcpy(text + n, pos, 20);
        n += 20;
    }
    text_result(out, text, n);
}

void z_bkp_setfull(ZArgs& a, mval* out) {
    if (a.count() != 2 && a.count() != 4) bad_value();
    int g = group_arg(a);
    int32_t hist = a.arg_int();
    int32_t day = a.count() == 4 ? a.arg_int() : 0;
    int32_t secs = a.count() == 4 ? a.arg_int() : 0;
    int_result(out, bkp_setfull(g, hist, day, secs));
}

void z_bkp_mark(ZArgs& a, mval* out) {
    int list[32];
    int n = 0;
    while (a.left()) {
        if (n == 32) bad_value();
        list[n++] = group_arg(a);
    }
    int_result(out, bkp_mark(n, list));
}

void z_file_bytes(ZArgs& a, mval* out) {
    std::string name = text_arg(a);
    int32_t offset = a.arg_int();
    int32_t length = in_range(a.arg_int(), 0, 32767);
    if (offset < 0 || name.empty()) bad_value();
    file_status st;
    auto f = host_file_system().open(name.c_str(), HOST_GENERIC_READ, HOST_SHARE_READ | HOST_SHARE_WRITE,
                                     HOST_OPEN_EXISTING, 0, &st);
    if (!f) return int_result(out, -int32_t(st.error ? st.error : 1));
    std::string buf(size_t(length), '\0');
    uint32_t done = 0;
    file_status rs = f->read_at(uint64_t(offset), buf.data(), uint32_t(length), &done);
    f->close().ok();
    if (!rs.ok()) return int_result(out, -int32_t(rs.error));
    text_result(out, buf.data(), done);
}

void z_jrnl_create(ZArgs& a, mval* out) {
    std::string name = text_arg(a);
    int32_t size = a.arg_int();
    if (name.empty() || name.size() > 127 || size < 0) bad_value();
    int_result(out, -int32_t(jrnl_create(name.c_str(), uint32_t(size))));
}

void z_jrnl_names(ZArgs& a, mval* out) {
    if (a.count() == 0) {
        const std::string& open = jrnl_file_name();
        return text_result(out, open.data(), open.size());
    }
    std::string name = text_arg(a);
    if (name.empty() || name.size() > 127) bad_value();
    std::string next = jrnl_next_name(name);
    text_result(out, next.data(), next.size());
}

}  // namespace zvk::zzvk
