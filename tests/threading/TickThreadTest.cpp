/*
 * Checks the timing and the stopping of a periodic thread, and of the adapter that forwards its
 * ticks to an owner's member function. A recording subclass stores a time stamp at the start and
 * end of each tick under a mutex, and the tests read copies of these lists, also while the thread
 * runs. Lower bounds on the gaps show that the pauses are kept; the upper bounds are loose, to
 * allow for a slow machine. Typically a test starts the thread, polls until enough ticks are
 * recorded, stops it and then compares.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/support/Eventually.h"
#include "tests/threading/ThreadingTestSupport.h"
#include "threading/TTickThread.h"
#include "threading/TickThread.h"

namespace {

using testsupport::Eventually;
using threadingtest::Clock;
using threadingtest::ElapsedMs;
using threadingtest::Gate;

// Records when each tick began and ended; an optional action runs in the tick.
class RecordingTicker : public korvel::CTickThread {
public:
  explicit RecordingTicker(uint32_t periodMs) : CTickThread(periodMs) {}
  // Stops the thread while action, the mutex and both lists still exist, since OnTick uses them;
  // the base destructor runs only after they are gone.
  ~RecordingTicker() override { StopTick(5000); }

  std::function<void(RecordingTicker&)> action;

  std::vector<Clock::time_point> TickStarts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return starts_;
  }
  std::vector<Clock::time_point> TickEnds() {
    std::lock_guard<std::mutex> lock(mutex_);
    return ends_;
  }
  // Counts ticks that have begun, so one still busy in its action is included; TickEnds tells
  // which have finished.
  std::size_t TickCount() { return TickStarts().size(); }

private:
  void OnTick() override {
    {
      // The lock covers only this block: during a long action the test can still read the lists,
      // and the action may itself call TickCount without locking the non-recursive mutex twice.
      std::lock_guard<std::mutex> lock(mutex_);
      starts_.push_back(Clock::now());
    }
    if (action) {
      action(*this);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    ends_.push_back(Clock::now());
  }

  std::mutex mutex_;
  std::vector<Clock::time_point> starts_;
  std::vector<Clock::time_point> ends_;
};

// Rounds toward zero, so a gap of 149.9 ms counts as 149 and fails a lower bound of 150.
long MsBetween(Clock::time_point from, Clock::time_point to) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count());
}

TEST(CTickThread, TickFirstTicksAtOnce) {
  RecordingTicker ticker(2000);
  const auto start = Clock::now();
  ASSERT_TRUE(ticker.StartTick("Digital Input thread", true));
  ASSERT_TRUE(Eventually([&] { return ticker.TickCount() == 1; }, std::chrono::milliseconds(1500)))
      << "the first tick must not wait for the period";
  EXPECT_LT(MsBetween(start, ticker.TickStarts()[0]), 1500);
  // The 2000 ms pause has normally just begun here, so a stop that waited it out would exceed the
  // 1500 ms bound below.
  const auto stopStart = Clock::now();
  EXPECT_TRUE(ticker.StopTick(5000));
  EXPECT_LT(ElapsedMs(stopStart), 1500) << "the pause is cut short by the stop";
  EXPECT_EQ(ticker.TickCount(), 1u);
  EXPECT_EQ(ticker.GetName(), "Digital Input thread");
}

// Without tick first, the first tick comes one period after the start; every
// later tick one period after the end of the previous one.
TEST(CTickThread, PausesOnePeriodBeforeEachTickWithoutTickFirst) {
  const long kPeriodMs = 150;
  const long kTickMs = 60;
  RecordingTicker ticker(kPeriodMs);
  ticker.action = [kTickMs](RecordingTicker&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kTickMs));
  };
  const auto start = Clock::now();
  ASSERT_TRUE(ticker.StartTick("ticker", false));
  // Waits for ends, not starts: three complete ticks are then on record and the indexes 0 to 2
  // below exist in both lists.
  ASSERT_TRUE(
      Eventually([&] { return ticker.TickEnds().size() >= 3; }, std::chrono::milliseconds(10000)));
  EXPECT_TRUE(ticker.StopTick(5000));

  const auto starts = ticker.TickStarts();
  const auto ends = ticker.TickEnds();
  EXPECT_GE(MsBetween(start, starts[0]), kPeriodMs);
  for (std::size_t i = 1; i < 3; ++i) {
    EXPECT_GE(MsBetween(ends[i - 1], starts[i]), kPeriodMs) << "tick " << i;
    // From start to start is the 60 ms tick plus the 150 ms pause, at least 210 ms; a timer with a
    // fixed rate would give only 150.
    EXPECT_GE(MsBetween(starts[i - 1], starts[i]), kPeriodMs + kTickMs) << "tick " << i;
  }
  EXPECT_LT(MsBetween(start, starts[2]), 5000);
}

TEST(CTickThread, TickFirstRepeatsAfterEachPause) {
  constexpr long kPeriodMs = 120;
  RecordingTicker ticker(kPeriodMs);
  ASSERT_TRUE(ticker.StartTick("ticker", true));
  ASSERT_TRUE(
      Eventually([&] { return ticker.TickCount() >= 3; }, std::chrono::milliseconds(10000)));
  EXPECT_TRUE(ticker.StopTick(5000));
  const auto starts = ticker.TickStarts();
  for (std::size_t i = 1; i < starts.size(); ++i) {
    EXPECT_GE(MsBetween(starts[i - 1], starts[i]), kPeriodMs) << "tick " << i;
  }
}

TEST(CTickThread, StopDuringTheFirstPeriodGivesNoTick) {
  RecordingTicker ticker(600);
  ASSERT_TRUE(ticker.StartTick("ticker", false));
  // 50 ms puts the thread inside its first 600 ms pause; waiting out the rest would take about 550
  // ms, the limit checked below.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const auto stopStart = Clock::now();
  EXPECT_TRUE(ticker.StopTick(5000));
  EXPECT_LT(ElapsedMs(stopStart), 550) << "the stop is noticed during the pause";
  EXPECT_EQ(ticker.TickCount(), 0u);
}

TEST(CTickThread, TickInProgressIsFinishedBeforeTheStopReturns) {
  // Declared before the ticker and so destroyed after it, which keeps the action's reference valid
  // while the ticker's destructor stops the thread.
  Gate inTick;
  RecordingTicker ticker(1000);
  ticker.action = [&inTick](RecordingTicker&) {
    inTick.Open();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  };
  ASSERT_TRUE(ticker.StartTick("ticker", true));
  // Once the gate opens, the tick has begun and still has its 150 ms sleep to do, so the stop
  // arrives in the middle of it.
  ASSERT_TRUE(inTick.Pass());
  EXPECT_TRUE(ticker.StopTick(5000));
  EXPECT_EQ(ticker.TickEnds().size(), 1u) << "the tick ran to its end";
  EXPECT_EQ(ticker.TickCount(), 1u) << "no tick after the stop";
}

TEST(CTickThread, StartTickWhileRunningIsRefused) {
  RecordingTicker ticker(1000);
  ASSERT_TRUE(ticker.StartTick("first", true));
  ASSERT_TRUE(Eventually([&] { return ticker.TickCount() == 1; }));
  EXPECT_FALSE(ticker.StartTick("second", true));
  EXPECT_EQ(ticker.GetName(), "first");
  EXPECT_TRUE(ticker.StopTick(5000));
  EXPECT_EQ(ticker.TickCount(), 1u);

  // Stopped, it starts again.
  ASSERT_TRUE(ticker.StartTick("second", true));
  ASSERT_TRUE(Eventually([&] { return ticker.TickCount() == 2; }));
  EXPECT_TRUE(ticker.StopTick(5000));
}

TEST(CTickThread, StopTickFromATickReturnsFalseAndTheThreadEnds) {
  std::atomic<int> result{-1};
  RecordingTicker ticker(50);
  // StopTick runs here on the ticker's own thread, which cannot wait for its own end. The initial
  // -1 keeps "not answered yet" apart from the 0 stored for false.
  ticker.action = [&result](RecordingTicker& self) { result.store(self.StopTick(1000) ? 1 : 0); };
  ASSERT_TRUE(ticker.StartTick("ticker", true));
  ASSERT_TRUE(Eventually([&] { return result.load() != -1; }));
  EXPECT_EQ(result.load(), 0);
  // 200 ms spans four periods of 50 ms, enough for further ticks to show if the stop request had
  // been lost.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(ticker.TickCount(), 1u) << "the thread ended by itself after its stop";
  EXPECT_TRUE(ticker.StopTick(1000));
}

// The adapter calls the owner's member function on each tick once both are
// given; before that a tick does nothing.
class PollingOwner {
public:
  void Poll() { ++polls; }
  bool PollWithResult() {
    ++polls;
    return true;
  }
  std::atomic<int> polls{0};
};

TEST(TTickThread, CallsTheOwnersMemberFunctionOnceSet) {
  PollingOwner owner;
  korvel::TTickThread<PollingOwner> ticker(20);
  ASSERT_TRUE(ticker.StartTick("unbound", true));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(owner.polls.load(), 0);

  ticker.SetOwner(&owner, &PollingOwner::Poll);
  ASSERT_TRUE(Eventually([&] { return owner.polls.load() >= 3; }));
  // Cleared again, the running thread's ticks do nothing.
  ticker.SetOwner(nullptr, &PollingOwner::Poll);
  // Lets a tick that had already begun with the old owner finish before the count is taken; after
  // that the count must stand still.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  const int polls = owner.polls.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  EXPECT_EQ(owner.polls.load(), polls);
  EXPECT_TRUE(ticker.StopTick(5000));
}

TEST(TTickThread, DestructionStopsTheThreadAndIgnoresResults) {
  PollingOwner owner;
  {
    korvel::TTickThread<PollingOwner, bool> ticker(10);
    ticker.SetOwner(&owner, &PollingOwner::PollWithResult);
    ASSERT_TRUE(ticker.StartTick("Digital Input thread", true));
    ASSERT_TRUE(Eventually([&] { return owner.polls.load() >= 2; }));
  }
  // The owner lives outside the inner block, so its count can still be read once the adapter is
  // destroyed. The 50 ms that follow would hold about five periods of 10 ms.
  const int polls = owner.polls.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(owner.polls.load(), polls) << "no tick after the adapter is gone";
}

}  // namespace
