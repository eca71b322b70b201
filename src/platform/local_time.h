// Local time, in the zone the environment (TZ) or the system sets.
//
// Both conversions use the C library's broken-down time: tm_year counts
// from 1900, tm_mon from 0; time_from_local reads tm_isdst as mktime does.
#pragma once
#include <cstdint>
#include <ctime>
#include <optional>

// Reads the zone settings again (after TZ changed).
void reload_time_zone();
// `t` (seconds since 1970-01-01 UTC) as local time; none when the system
// cannot say it.
std::optional<struct tm> local_from_time(int64_t t);
// The local time `tm` as seconds since 1970-01-01 UTC; none when it has
// none.
std::optional<int64_t> time_from_local(struct tm tm);
