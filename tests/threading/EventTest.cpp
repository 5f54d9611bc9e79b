/*
 * Checks single events and the wait for any of several. Waits with time-out 0 read the state
 * without blocking, and waits that must fail are timed to show that they last as long as asked.
 * The multiple wait returns the index of a signalled event, or -1 on time-out and on refused
 * arguments.
 */
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <thread>
#include <vector>

#include "tests/threading/ThreadingTestSupport.h"
#include "threading/Event.h"
#include "threading/ManualEvent.h"

namespace {

using korvel::CEvent;
using korvel::CManualEvent;
using threadingtest::Clock;
using threadingtest::ElapsedMs;

TEST(CEvent, AutoResetSignalIsTakenByOneWait) {
  // The first argument is the initial state; false as the second makes a successful wait take the
  // signal.
  CEvent event(false, false);
  EXPECT_FALSE(event.Wait(0));
  EXPECT_TRUE(event.Set());
  EXPECT_TRUE(event.Wait(0));
  EXPECT_FALSE(event.Wait(0));

  CEvent signalled(true, false);
  EXPECT_TRUE(signalled.Wait(0));
  EXPECT_FALSE(signalled.Wait(0));
}

TEST(CManualEvent, StartsClearAndStaysSignalledUntilReset) {
  CManualEvent event;
  EXPECT_FALSE(event.Wait(0));
  EXPECT_TRUE(event.Set());
  EXPECT_TRUE(event.Wait(0));
  EXPECT_TRUE(event.Wait(10));
  EXPECT_TRUE(event.Reset());
  const auto start = Clock::now();
  EXPECT_FALSE(event.Wait(80));
  EXPECT_GE(ElapsedMs(start), 80);
}

// Owns the events and keeps a parallel array of raw pointers, the form WaitForAny takes; the
// pointers stay valid while this object lives.
class CEventArray {
public:
  explicit CEventArray(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      owned_.push_back(std::make_unique<CEvent>(true, true));  // all signalled
      pointers_.push_back(owned_.back().get());
    }
  }
  CEvent* const* data() const { return pointers_.data(); }
  CEvent& operator[](std::size_t i) { return *owned_[i]; }

private:
  std::vector<std::unique_ptr<CEvent>> owned_;
  std::vector<CEvent*> pointers_;
};

TEST(CEventWaitForAny, RefusesNullNoneOrSixtyFourEventsAtOnce) {
  // All 64 events exist and are signalled, so an accepted call would return an index at once; -1
  // can only come from the argument checks. With count 1000 the refusal must come before the array
  // is read past its 64 entries.
  CEventArray events(64);
  std::array<CEvent*, 3> withNull{&events[0], nullptr, &events[1]};
  struct Case {
    const char* what;
    CEvent* const* array;
    std::size_t count;
  };
  const Case cases[] = {
      {"null array", nullptr, 2},         {"count 0", events.data(), 0},
      {"count 64", events.data(), 64},    {"count 1000", events.data(), 1000},
      {"null entry", withNull.data(), 3},
  };
  for (const Case& c : cases) {
    const auto start = Clock::now();
    EXPECT_EQ(CEvent::WaitForAny(c.array, c.count, CEvent::kInfinite), -1) << c.what;
    EXPECT_LT(ElapsedMs(start), 1000) << c.what;
  }
}

TEST(CEventWaitForAny, WaitsOnSixtyThreeEvents) {
  CEventArray events(63);
  for (std::size_t i = 0; i < 62; ++i) {
    events[i].Reset();
  }
  // Events 0 to 61 are clear, so only the last permitted index, 62, can answer.
  EXPECT_EQ(CEvent::WaitForAny(events.data(), 63, 0), 62);
  events[62].Reset();

  const auto start = Clock::now();
  EXPECT_EQ(CEvent::WaitForAny(events.data(), 63, 100), -1);
  EXPECT_GE(ElapsedMs(start), 100);

  // By now all 63 events are clear, so the wait below can end early only through event 40.
  std::thread setter([&events] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    events[40].Set();
  });
  EXPECT_EQ(CEvent::WaitForAny(events.data(), 63, 10000), 40);
  setter.join();
}

TEST(CEventWaitForAny, ConsumesTheAutoResetEventItReturns) {
  CEvent stop(false, true);
  CEvent item(false, false);
  CEvent* const events[] = {&stop, &item};
  item.Set();
  EXPECT_EQ(CEvent::WaitForAny(events, 2, 0), 1);
  // The first wait took item's signal and stop was never set, so nothing is left to return.
  EXPECT_EQ(CEvent::WaitForAny(events, 2, 0), -1);
  stop.Set();
  item.Set();
  EXPECT_EQ(CEvent::WaitForAny(events, 2, 0), 0) << "the lower index wins";
  EXPECT_TRUE(item.Wait(0)) << "the other event is left signalled";
}

}  // namespace
