// The package OLE: M code serves the command object with it.  INIT names
// the routine and its two labels and registers the object, RUN makes
// device 64 current and serves clients until the last one lets go (or
// Ctrl-C), STOP withdraws the registrations.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "automation/ole_server.h"
#include "automation/xc_registry.h"
#include "devices/io.h"
#include "engine/job/job.h"
#include "engine/job/jobs.h"
#include "platform/com/remote.h"
#include "platform/gui_bridge.h"
#include "platform/wake.h"

namespace zvk {

namespace {

bool g_running = false;  // a RUN is waiting (M code of a client may call RUN again)

// The decimal number at the start of a text (0 when there is none),
// bounded to 32 bits.
int32_t decimal(const char* text) {
    if (!text) return 0;
    errno = 0;
    long long v = std::strtoll(text, nullptr, 10);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return int32_t(v);
}

int32_t ole_pkg_init(const char* routine, const char* xecute_label, const char* html_label) {
    int32_t status = -1;
    if (!routine || !*routine)
        status = decimal(xecute_label);
    else
        ole_srv_set_names(routine, xecute_label ? xecute_label : "", html_label ? html_label : "");
    return int32_t(ole_srv_register(status));
}

// Serves until the object has gone or an interrupt is pending.  Clients'
// calls run inside com_serve_pending; the pump keeps the windows alive,
// and a posted wake-up (the object's last release, Ctrl-C) ends a wait at
// once.
void serve() {
    while (!ole_srv_served() && !intr_pending.load(std::memory_order_acquire)) {
        gui_bridge.pump_messages(1);
        if (ole_srv_served() || intr_pending.load(std::memory_order_acquire)) break;
        com::com_serve_pending();
        if (ole_srv_served() || intr_pending.load(std::memory_order_acquire)) break;
        std::vector<int> fds = com::com_poll_fds();
        if (fds.empty())
            wake_poll(100);
        else
            (void)wake_poll_readable(fds.data(), int(fds.size()), 100);
        (void)wake_take();
    }
}

int32_t ole_pkg_run() {
    job_rec* j = cur_job;
    // Nothing to serve (no INIT, or its object has gone already), or a
    // client's own call asks for a second wait inside the first: a wait
    // that could never end.
    if (!j || g_running || !ole_srv_has_object()) return 1;
    const uint16_t old_io = j->curdev;
    devrec* const old_rec = j->curdevrec;
    try {
        if (io_use(64, 0, 0) != 0) return 1;
    } catch (const MError&) {
        return 1;
    }
    ole_srv_clear_served();
    g_running = true;
    struct Done {
        job_rec* j;
        uint16_t io;
        devrec* rec;
        ~Done() {
            g_running = false;
            j->curdev = io;
            j->curdevrec = rec;
            try {
                io_use(0, 0, 1);
            } catch (const MError&) {}
        }
    } done{j, old_io, old_rec};
    try {
        serve();
    } catch (const MError& e) {
        xc_defer_m_error(e);
        return 0;
    }
    if (intr_pending.load(std::memory_order_acquire)) xc_defer_interrupt();
    return 0;
}

void ole_pkg_stop() { (void)ole_srv_revoke(); }

}  // namespace

xc_pkg* xc_package_ole() {
    return xc_package_build("OLE", {
                                       {"INIT", "int", {"in text", "in text", "in text"},
                                        reinterpret_cast<void*>(ole_pkg_init)},
                                       {"RUN", "int", {}, reinterpret_cast<void*>(ole_pkg_run)},
                                       {"STOP", "none", {}, reinterpret_cast<void*>(ole_pkg_stop)},
                                   });
}

}  // namespace zvk
