// The lock table as a text for the routine of ^$LOCK.
#include <cstdio>
#include <cstring>

#include "base/errors.h"
#include "base/stringstack.h"
#include "base/values.h"
#include "database/database.h"
#include "engine/commands/commands.h"
#include "engine/commands/lock_table.h"

namespace zvk {

namespace {

void put(const void* s, size_t n) { stap_push_bytes(s, n); }
void put_num(long v) {
    char t[24];
    int n = std::snprintf(t, sizeof t, "%ld", v);
    put(t, size_t(n));
}

// A lock entry's name as a reference text: a local's name and its
// subscripts (canonic numbers as they are, other texts quoted); a global's key rendered through a descriptor slot (the
// job's descriptors are put back afterwards).
void lock_name_text(const lock_name& n) {
    if (!n.global) {
        size_t i = 0;
        while (i < n.len && n.bytes[i]) ++i;
        put(n.bytes, i);
        ++i;
        bool first = true;
        while (i + 2 <= n.len) {
            size_t len = size_t(n.bytes[i]) << 8 | n.bytes[i + 1];
            i += 2;
            if (i + len > n.len) break;
            put(first ? "(" : ",", 1);
            first = false;
            mval num;
            canon_flag = 1;
            const char* text = reinterpret_cast<const char*>(&n.bytes[i]);
            if (len > 0 && str_to_num(text, len, &num) == 0 && canon_flag) {
                put(text, len);
                i += len;
                continue;
            }
            put("\"", 1);
            for (size_t k = 0; k < len; ++k) {
                put(&n.bytes[i + k], 1);
                if (n.bytes[i + k] == '"') put("\"", 1);
            }
            put("\"", 1);
            i += len;
        }
        if (!first) put(")", 1);
        return;
    }
    db_job* j = db_cur;
    naked_ind* cur = j->curnaked;
    naked_ind saved;
    std::memcpy(static_cast<void*>(&saved), j->nakeds, sizeof saved);
    naked_ind* d = j->nakeds;
    size_t name = 0;
    while (name < n.len && n.bytes[name]) ++name;
    std::memset(static_cast<void*>(d), 0, sizeof *d);
    std::memcpy(d->text, n.bytes, n.len);
    d->len = n.len;
    d->namelen = uint8_t(name < n.len ? name + 1 : n.len);
    d->ucinum = n.ucivol;
    j->curnaked = d;
    char* at = stap;
    mval t;
    try {
        gbl_reftext(&t, 2);
    } catch (...) {
        std::memcpy(static_cast<void*>(j->nakeds), &saved, sizeof saved);
        j->curnaked = cur;
        throw;
    }
    std::memcpy(static_cast<void*>(j->nakeds), &saved, sizeof saved);
    j->curnaked = cur;
    if (t.str != at) {
        std::memmove(at, t.str, t.len);
        stap = at + t.len;
    }
}

}  // namespace

// The lock table: "type,count,own,name" separated by line ends; own is 1
// for the entries of the job, or of the client of the client server it
// serves now (a client's code sees another client's names as another
// job's).
void lock_table_text() {
    const lock_owner self = lock_current();
    bool first = true;
    for (const lock_entry_view& e : lock_table_list()) {
        if (!first) put("\n", 1);
        first = false;
        put_num(e.name.type);
        put(",", 1);
        put_num(e.name.count);
        put(",", 1);
        put_num(e.owner.pid == self.pid && e.owner.nonce == self.nonce ? 1 : 0);
        put(",", 1);
        lock_name_text(e.name);
    }
}

}  // namespace zvk
