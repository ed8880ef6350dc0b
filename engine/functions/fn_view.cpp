// $VIEW, $ZBC (block images) and $ZVERIFY (the block walk): the argument
// handling; the memory views live with VIEW (engine/commands/cmd_view.cpp),
// the block work in the database.
#include <cstring>
#include <string>

#include "database/database.h"
#include "engine/commands/commands.h"
#include "engine/compiler/pcode.h"
#include "engine/job/jobs.h"
#include "engine/functions/fn_internal.h"
#include "engine/functions/zzvk.h"
#include "engine/levels/levels.h"
#include "engine/locals/locals.h"
#include "base/values.h"

namespace zvk::fn {

namespace {

constexpr size_t kImage = 1024;

long whole(mval v) {
    val_to_int(&v);
    return v.u.i;
}

// A block image operand: a string of exactly 1024 bytes.
const uint8_t* image_arg(const mval& v) {
    if (v.type != MV_STR) err_raise(err::SYNTX_5_7);
    if (v.len != kImage) err_raise(err::MXSTR_5_0, long(v.len));
    return reinterpret_cast<const uint8_t*>(v.str);
}

// A key operand in the counted form: its length byte, then the key.
void key_arg(mval v, const uint8_t** key, int* klen) {
    val_to_str(&v);
    if (v.len == 0) {
        *key = reinterpret_cast<const uint8_t*>(v.str);
        *klen = 0;
        return;
    }
    int n = static_cast<uint8_t>(v.str[0]);
    if (n > v.len - 1) n = v.len - 1;
    if (n > kMaxKey) n = kMaxKey;
    *key = reinterpret_cast<const uint8_t*>(v.str + 1);
    *klen = n;
}

int job_group() { return (cur_job->ucivol >> 5) & 31; }

}  // namespace

void fn_view(uint16_t word, mval* out) {
    unsigned mask = (word >> 8) & 15u;
    int n = 0;
    while (mask & (1u << n)) ++n;
    mval args[4];
    for (int i = 0; i < n; ++i) opnd_val(&args[i]);
    view_fetch(args, n, out);
}

// $ZBC(sub, ...).
void fn_zbc(uint16_t word, mval* out) {
    int n = (word >> 8) & 7;
    unsigned refs = (word >> 12) & 6u;
    mval a[4];
    DV* var[4] = {};
    varref* vref[4] = {};
    for (int i = 0; i < n; ++i) {
        if (refs & (1u << i)) {
            uint16_t w = *pcodep++;
            if (pcode::word_kind(w) != pcode::K_LOCAL) err_raise(err::SYNTX_4_7);
            vref[i] = varref_fetch();
            continue;
        }
        opnd_val(&a[i]);
    }
    // The variables are found once every argument has been evaluated.
    for (int i = 0; i < n; ++i) {
        if (!vref[i]) continue;
        var[i] = lvn_lookup(1, vref[i]);
        if (!dv_fetch(var[i], &a[i])) err_raise(err::UNDEF_4_1);
    }
    // An image passed by reference takes the assembled bytes.
    auto give_back = [&](int i, const uint8_t* img) {
        if (!var[i]) return;
        mval m;
        stack_string(&m, reinterpret_cast<const char*>(img), kImage);
        dv_store(var[i], &m);
    };
    long sub = whole(a[0]);
    if (sub < 0 || sub > 4) err_raise(err::SYNTX_5_12);
    switch (sub) {
    case 0: {
        if (n != 3 && n != 4) err_raise(err::SYNTX_4_12);
        uint8_t parent[kImage];
        std::memcpy(parent, image_arg(a[1]), kImage);
        long limit = whole(a[2]);
        const uint8_t* child = n == 4 ? image_arg(a[3]) : view_block_page();
        int r = zbc_enter(parent, child, int(limit < 0 ? 0 : limit > 1011 ? 1011 : limit));
        if (r == 0) give_back(1, parent);
        out->set_int(r);
        return;
    }
    case 1: {
        if (n != 4) err_raise(err::SYNTX_4_12);
        uint8_t dest[kImage], over[kImage];
        std::memcpy(dest, image_arg(a[1]), kImage);
        std::memcpy(over, image_arg(a[2]), kImage);
        long limit = whole(a[3]);
        const uint8_t* src = view_block_page();
        int r = zbc_pack(dest, over, src, int(limit < 0 ? 0 : limit > 1011 ? 1011 : limit));
        give_back(1, dest);
        if (r == 1) give_back(2, over);
        out->set_int(r);
        return;
    }
    case 2: {
        if (n != 3) err_raise(err::SYNTX_4_12);
        const uint8_t* key;
        int klen;
        key_arg(a[1], &key, &klen);
        long block = whole(a[2]);
        if (block <= 0 || block > 0xFFFFFF) err_raise(err::SYNTX_5_12);
        std::string r = zbc_descend(key, klen, int32_t(block), job_group());
        stack_string(out, r.data(), r.size());
        return;
    }
    case 3: {
        if (n != 2 && n != 3) err_raise(err::SYNTX_4_12);
        const uint8_t* key;
        int klen;
        key_arg(a[1], &key, &klen);
        const uint8_t* img = n == 3 ? image_arg(a[2]) : view_block_page();
        std::string r = zbc_search(img, key, klen);
        stack_string(out, r.data(), r.size());
        return;
    }
    default: {
        if (n < 2) err_raise(err::SYNTX_4_12);
        long mode = whole(a[1]);
        if (mode < 0 || mode > 3) err_raise(err::SYNTX_5_12);
        const uint8_t* img;
        long node = 0;
        if (mode == 0) {
            if (n > 3) err_raise(err::SYNTX_4_12);
            img = n == 3 ? image_arg(a[2]) : view_block_page();
        } else {
            if (n < 3) err_raise(err::SYNTX_4_12);
            node = whole(a[2]);
            img = n == 4 ? image_arg(a[3]) : view_block_page();
        }
        zbc_node(img, int(mode), int(node), job_group(), out);
        return;
    }
    }
}

void fn_zverify(uint16_t, mval* out) {
    unsigned n = next_word();
    long v[4] = {0, 1, job_group(), 0};
    bool given[4] = {};
    for (unsigned i = 0; i < n; ++i) {
        if (*pcodep == pcode::W_EMPTY_ARG) {
            ++pcodep;
            continue;
        }
        mval a;
        opnd_val(&a);
        if (i < 4) {
            v[i] = whole(a);
            given[i] = true;
        }
    }
    if (n > 4) err_raise(err::SYNTX_5_12);
    (void)given;
    long group = v[2];
    if (group < 0 || group > 31) err_raise(err::NOSYS_4_13, group);
    long flags = v[1] < 0 ? 1 : v[1];
    std::string r = blk_verify(int32_t(v[0]), int(group), int(flags), int(v[3] < 0 ? 0 : v[3]),
                               [] { return intr_pending.load() != 0; }, cur_job->dumpmode != 0);
    stack_string(out, r.data(), r.size());
    // An interrupt that ended the walk is taken now.
    if (intr_pending.load() != 0) slice_expired();
}

}  // namespace zvk::fn

namespace zvk::zzvk {

// 40: the 1024 bytes of a block of the job's group, as VIEW reads it (the
// group must allow VIEW reads).
void z_block_image(ZArgs& a, mval* out) {
    int32_t block = in_range(a.arg_int(), 0, 0xFFFFFF);
    int g = (cur_job->ucivol >> 5) & 31;
    uint8_t state = 0;
    uint16_t owner = 0;
    int access = vg_access(g, &state, &owner);
    if (access < 0 || !(access & 0x0040)) err_raise(err::PROT_4_15);
    uint8_t img[1024];
    blk_view_read(block, g, img);
    text_result(out, reinterpret_cast<const char*>(img), sizeof img);
}

// 213: the journal-mark request on the backup history block image held in
// the VIEW buffer.
void z_view_jrnlmark(ZArgs& a, mval* out) {
    int32_t on = in_range(a.arg_int(), 0, 1);
    (void)a.arg_val();  // the mark's value goes with a journal record
    int_result(out, view_jrnlmark(on));
}

}  // namespace zvk::zzvk
