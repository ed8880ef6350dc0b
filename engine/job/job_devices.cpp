// What the device layer asks of the engine: the running job's device
// fields and the notice that the console opened.
#include "devices/io.h"
#include "engine/job/job.h"
#include "engine/job/jobs.h"
#include "engine/functions/functions.h"
#include "engine/levels/levels.h"

namespace zvk {

static_assert(int(kJobInterrupts) == int(JF_INTR) && int(kJobFileError1) == int(JF_OUT_STATE1) &&
                  int(kJobFileError2) == int(JF_OUT_STATE2),
              "the device layer's job flag bits are the job record's");

namespace {

bool running_job(io_job* out) {
    job_rec* j = cur_job;
    if (!j) return false;
    out->number = j->jobno;
    out->flags = &j->flags;
    out->io = &j->curdev;
    out->principal = &j->prindev;
    out->current = &j->curdevrec;
    out->test = &j->test;
    out->file_error = j->hosterr;
    return true;
}

void show_held_messages() { mterm_flush_held(); }

bool stats_active() { return prof_cell != nullptr; }

int sleep_ms(int ms) { return jsleep(0, ms, 0); }

bool error_trap() { return etrap_is_set() || ztrap_newest() != nullptr || lvl_saved_etrap(); }

constexpr io_services kJobIo = {running_job, show_held_messages, stats_active, resp_stats,
                                resp_stats_reset, sleep_ms, error_trap};

// $DEVICE reads the status of the device's last control; $KEY keeps the
// record's own field.
bool status_text(devrec* d, int request, mval* out) {
    if (request != 1) return false;
    io_ctxvalue(d, 1, out);
    return true;
}

}  // namespace

const io_services& job_io_services() {
    sv_hook.dev_status_text = status_text;
    return kJobIo;
}

}  // namespace zvk
