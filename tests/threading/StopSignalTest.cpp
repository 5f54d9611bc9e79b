// CStopSignal: a stop that reaches the operation a thread waits on.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "threading/StopSignal.h"

namespace {

using Clock = std::chrono::steady_clock;

TEST(StopSignal, SetAbortsTheRegisteredOperationAndEndsAPause) {
  korvel::CStopSignal stop;
  std::atomic<int> aborted{0};
  {
    korvel::CStopSignal::AbortScope scope(stop, [&aborted] { ++aborted; });
    EXPECT_EQ(aborted.load(), 0);
    std::thread stopper([&stop] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      stop.Set();
    });
    const Clock::time_point started = Clock::now();
    EXPECT_TRUE(stop.Wait(10000));  // ends at the Set, not after 10 s
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(5));
    stopper.join();
    EXPECT_EQ(aborted.load(), 1);
  }
  // A scope opened once the stop is set aborts its operation at once; one
  // that has ended is never called again.
  korvel::CStopSignal::AbortScope late(stop, [&aborted] { ++aborted; });
  EXPECT_EQ(aborted.load(), 2);
  stop.Set();
  EXPECT_EQ(aborted.load(), 3);
  EXPECT_TRUE(stop.IsSet());
}

TEST(StopSignal, ResetStartsAfresh) {
  korvel::CStopSignal stop;
  stop.Set();
  stop.Reset();
  EXPECT_FALSE(stop.IsSet());
  EXPECT_FALSE(stop.Wait(20));
  bool aborted = false;
  korvel::CStopSignal::AbortScope scope(stop, [&aborted] { aborted = true; });
  EXPECT_FALSE(aborted);
}

}  // namespace
