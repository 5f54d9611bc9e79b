// Time sources.
#pragma once

#include <cstdint>

namespace platform {

// Current UTC time as a FILETIME: 100-nanosecond units since 1601-01-01.
uint64_t CurrentFileTime();

// Milliseconds of a monotonic clock (for measuring durations).
uint64_t MonotonicMs();

// A time of day in the local time zone.
struct LocalTimeOfDay {
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

// The local time of day now (safe from any thread).
LocalTimeOfDay CurrentLocalTimeOfDay();

}  // namespace platform
