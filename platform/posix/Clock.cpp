#include "platform/Clock.h"

#include <sys/time.h>

#include <chrono>
#include <ctime>

namespace platform {

namespace {
// Seconds between 1601-01-01 and 1970-01-01.
constexpr uint64_t kSecondsFrom1601To1970 = 11644473600ULL;
}  // namespace

uint64_t CurrentFileTime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return (static_cast<uint64_t>(now.tv_sec) + kSecondsFrom1601To1970) * 10000000ULL +
         static_cast<uint64_t>(now.tv_nsec) / 100;
}

uint64_t MonotonicMs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

LocalTimeOfDay CurrentLocalTimeOfDay() {
  timeval now{};
  gettimeofday(&now, nullptr);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  LocalTimeOfDay time;
  time.hour = local.tm_hour;
  time.minute = local.tm_min;
  time.second = local.tm_sec;
  time.millisecond = static_cast<int>(now.tv_usec / 1000);
  return time;
}

}  // namespace platform
