#include "platform/Clock.h"

#include <windows.h>

namespace platform {

uint64_t CurrentFileTime() {
  FILETIME now{};
  GetSystemTimePreciseAsFileTime(&now);
  return static_cast<uint64_t>(now.dwHighDateTime) << 32 | now.dwLowDateTime;
}

uint64_t MonotonicMs() {
  static const uint64_t frequency = [] {
    LARGE_INTEGER value{};
    QueryPerformanceFrequency(&value);  // never fails from Windows XP on
    return static_cast<uint64_t>(value.QuadPart);
  }();
  LARGE_INTEGER counter{};
  QueryPerformanceCounter(&counter);
  const uint64_t ticks = static_cast<uint64_t>(counter.QuadPart);
  // In two steps, so that the product cannot overflow.
  return ticks / frequency * 1000 + ticks % frequency * 1000 / frequency;
}

LocalTimeOfDay CurrentLocalTimeOfDay() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  LocalTimeOfDay time;
  time.hour = now.wHour;
  time.minute = now.wMinute;
  time.second = now.wSecond;
  time.millisecond = now.wMilliseconds;
  return time;
}

}  // namespace platform
