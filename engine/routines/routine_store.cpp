// Routine storage reached through the database: fills the routine code's
// storage operations (rtn_store) with the database's routine calls.
#include "database/database.h"
#include "engine/functions/functions.h"
#include "engine/routines/routine.h"
#include "engine/job/job.h"

namespace zvk {

namespace {

// A save hands the database the buffer's source lines and the time of the
// save along with the compiled object.
void save_with_source(const rtn_save_req* req) {
    rtn_save_req full = *req;
    if (full.native || full.swapped) {
        int64_t day = 0, sec = 0;
        horolog_current(&day, &sec);
        full.source = rtn_st()->head;
        full.day = int32_t(day);
        full.secs = int32_t(sec);
    }
    rtn_save_stored(&full);
}

}  // namespace

int rtn_resident_add(const char* name, size_t len, uint16_t ucivol) {
    if (len > kRtnNameMax) return 0;   // no such routine can be stored
    int error = 0;
    int r = rtn_cache(name, len, ucivol ? ucivol : cur_job->ucivol, &error);
    if (error) rtn_load_raise(error);
    return r;
}

int rtn_resident_remove(const char* name, size_t len, uint16_t ucivol) {
    return rtn_uncache(name, len, ucivol ? ucivol : cur_job->ucivol);
}

void rtn_store_init() {
    rtn_store.dir_find = rtn_dir_find;
    rtn_store.load_code = rtn_load_code;
    rtn_store.open = rtn_chain_open;
    rtn_store.next = rtn_chain_next;
    rtn_store.close = rtn_chain_close;
    rtn_store.save = save_with_source;
    rtn_store.order = rtn_save_order;
    rtn_store.changes = rtn_dir_changes_word();
    rtn_store.release = rtn_copies_release;
    rtn_store.retired = rtn_copies_retired_count();
    rtn_kill_enable();
}

}  // namespace zvk
