// CReportThrottle: the rule that thins out repeated reports. The first 14
// reports pass, then every 16th up to 254, every 256th up to 4094 and every
// 4096th after that; at 65535 the count goes back to 4095, so the pattern
// never returns to the first steps.
#pragma once

#include <atomic>
#include <cstdint>

class CReportThrottle {
public:
  // Counts one report and tells whether it is to be sent. A racing call may
  // lose an increment, which only shifts the pattern by one report.
  bool ShouldReport();

private:
  std::atomic<uint32_t> counter_{0};
};
