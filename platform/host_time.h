// The host clock: the wall-clock time and its local and UTC calendar forms.
#pragma once
#include <cstdint>
#include <ctime>

namespace zvk {

// Wall-clock time since 1970 (UTC), to the nanosecond as the host keeps it.
struct host_timespec {
    int64_t sec;
    int32_t nsec;
};
host_timespec host_now();

// Local and UTC calendar forms of a time; false when the time has no
// calendar date (the out record is then left unspecified).  The local form
// carries the offset from UTC in tm_gmtoff.
bool host_local_time(time_t t, tm* out);
bool host_utc_time(time_t t, tm* out);

// The classic text form "Www Mmm dd hh:mm:ss yyyy\n" of a local time, into
// out (at least 26 bytes); false when the time has no calendar date.
bool host_time_text(time_t t, char* out);

}  // namespace zvk
