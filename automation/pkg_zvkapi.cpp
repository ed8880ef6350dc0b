// The package ZVKAPI: names the local API channel and serves its requests.
// Each request is handed to the M function EXEC^MAPISRV while device 65 is
// the current device; what the function writes there is the reply.
#include <cstring>

#include "automation/xc_registry.h"
#include "base/stringstack.h"
#include "devices/io.h"
#include "engine/job/job.h"
#include "engine/job/jobs.h"
#include "engine/levels/levels.h"
#include "platform/gui_bridge.h"
#include "platform/wake.h"

namespace zvk {

namespace {

constexpr size_t kRequestRoom = 4096;
constexpr char kLabel[] = "EXEC";
constexpr char kRoutine[] = "MAPISRV";

int32_t api_init(const unsigned char* name) {
    size_t len = size_t(name[0]) | size_t(name[1]) << 8;
    return api_chan_name(reinterpret_cast<const char*>(name + 2), len);
}

void api_uninit() { api_chan_unname(); }

// One request: the text is copied out of the shared area onto the string
// stack first, so the client cannot change it while M code runs.  A length
// word beyond the data area is no request: the reply is empty.
void serve_request() {
    char* base = stap;
    char* text = stap_push(kRequestRoom);
    int n = api_chan_request_text(text);
    api_chan_begin_reply();
    if (n >= 0) {
        parmtab* table = setup_parmtab(1);
        table->args()[0].set_str(text, uint16_t(n), MF_STORE_DATA);
        mval result;
        result.set_none();
        try {
            x_domumps(&result, kLabel, sizeof kLabel - 1, kRoutine, sizeof kRoutine - 1, table);
        } catch (...) {
            stap = base;
            throw;
        }
    }
    stap = base;
    api_chan_end_reply();
}

int32_t api_run() {
    job_rec* j = cur_job;
    if (!j || !api_chan_ready()) return 4;
    const uint16_t old_io = j->curdev;
    devrec* const old_rec = j->curdevrec;
    try {
        if (io_use(65, 0, 0) != 0) return 4;
    } catch (const MError&) {
        return 4;
    }
    bool failed = false;
    MError error;
    // Until a stop or an interrupt: the pump runs between waits, so the
    // program stays responsive, and the wait ends at once on a wake-up.
    while (!intr_pending.load(std::memory_order_acquire) && api_chan_ready()) {
        gui_bridge.pump_messages(1);
        if (intr_pending.load(std::memory_order_acquire)) break;
        if (!api_chan_take_command()) {
            wake_poll_fd(api_chan_server_fd(), 1, 200);
            wake_take();
            continue;
        }
        int command = api_chan_command();
        if (command == 1) {
            try {
                serve_request();
            } catch (const MError& e) {
                // The error leaves Run in the serving job; the client gets
                // no reply.
                api_chan_idle();
                error = e;
                failed = true;
                break;
            } catch (...) {
                api_chan_idle();
                throw;
            }
        } else {
            if (command == 2) intr_pending.fetch_or(INTR_DEVGONE, std::memory_order_acq_rel);
            api_chan_idle();
        }
    }
    // A Ctrl-C or stop that ended the loop is consumed here, not raised.
    intr_drop();
    j->curdev = old_io;
    j->curdevrec = old_rec;
    try {
        io_use(0, 0, 1);
    } catch (const MError&) {}
    if (failed) xc_defer_m_error(error);
    return 0;
}

}  // namespace

xc_pkg* xc_package_zvkapi() {
    return xc_package_build("ZVKAPI", {
                                          {"Init", "int", {"in text16"}, reinterpret_cast<void*>(api_init)},
                                          {"Run", "int", {}, reinterpret_cast<void*>(api_run)},
                                          {"Uninit", "none", {}, reinterpret_cast<void*>(api_uninit)},
                                      });
}

}  // namespace zvk
