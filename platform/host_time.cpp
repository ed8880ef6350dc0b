// The host clock on POSIX.
#include "platform/host_time.h"

namespace zvk {

host_timespec host_now() {
    timespec now{};
    // This clock follows changes to the system time, so a later reading can be the smaller one.
    clock_gettime(CLOCK_REALTIME, &now);
    return {int64_t(now.tv_sec), int32_t(now.tv_nsec)};
}

// The _r forms fill the caller's buffer instead of a static one shared between threads.
bool host_local_time(time_t t, tm* out) { return localtime_r(&t, out) != nullptr; }

bool host_utc_time(time_t t, tm* out) { return gmtime_r(&t, out) != nullptr; }

bool host_time_text(time_t t, char* out) { return ctime_r(&t, out) != nullptr; }

}  // namespace zvk
