// Local time, in the zone the environment (TZ) or the system sets.
//
// Both conversions use the C library's broken-down time: tm_year counts
// from 1900, tm_mon from 0; time_from_local reads tm_isdst as mktime does.
#pragma once
#include <cstdint>
#include <ctime>

// Reads the zone settings again (after TZ changed).
void reload_time_zone();
// `t` (seconds since 1970-01-01 UTC) as local time; false when the system
// cannot say it.
bool local_from_time(int64_t t, struct tm* out);
// The local time in `tm` as seconds since 1970-01-01 UTC; false when it
// has none. `tm` is normalised as mktime does.
bool time_from_local(struct tm* tm, int64_t* t);
