/*
 * Advances the counter, then lets its range choose how many reports to skip.
 */
#include "common/ReportThrottle.h"

bool CReportThrottle::ShouldReport() {
  uint32_t counter = counter_.load(std::memory_order_relaxed) + 1;
  if (counter >= 65535) {
    // 4095 itself does not pass; the next count, 4096, does.
    counter = 4095;
  }
  counter_.store(counter, std::memory_order_relaxed);
  if (counter < 15) {
    return true;
  }
  if (counter < 255) {
    return counter % 16 == 0;
  }
  if (counter < 4095) {
    return counter % 256 == 0;
  }
  return counter % 4096 == 0;
}
