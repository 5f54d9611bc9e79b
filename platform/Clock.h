// Time sources.
#pragma once

#include <cstdint>

namespace platform {

// Current UTC time as a FILETIME: 100-nanosecond units since 1601-01-01.
uint64_t CurrentFileTime();

// Milliseconds of a monotonic clock (for measuring durations).
uint64_t MonotonicMs();

}  // namespace platform
