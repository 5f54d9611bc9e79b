/*
 * Checks an event that threads set and wait on, either alone with Wait or in a group with
 * WaitForAny. The reset mode decides what a successful wait leaves behind: an auto-reset signal is
 * consumed by the one waiter it releases, a manual-reset signal stays until Reset. WaitForAny
 * returns the index of the event that ended the wait, or -1 for a time-out and for refused
 * arguments, so the tests tell these two apart by the time taken. Upper time bounds are wide to
 * allow for a busy machine, while lower bounds are exact.
 */
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "platform/Event.h"

namespace {

using platform::Event;
using Clock = std::chrono::steady_clock;

// The cast drops the fraction, so 119.9 ms counts as 119 and fails a lower bound of 120.
long ElapsedMs(Clock::time_point since) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

struct ResetCase {
  Event::ResetMode mode;
  bool initiallySignalled;
  bool signalledAfterFirstWait;  // what a second Wait(0) sees
};

class EventResetTest : public ::testing::TestWithParam<ResetCase> {};

TEST_P(EventResetTest, ConsumesOnlyAutoResetSignals) {
  const ResetCase& c = GetParam();
  Event event(c.mode, c.initiallySignalled);
  // An event that starts clear must first fail a wait, then gets its signal from Set. From here on
  // both starting states take the same path.
  if (!c.initiallySignalled) {
    EXPECT_FALSE(event.Wait(0));
    event.Set();
  }
  // This wait succeeds in both modes. In auto mode it takes the signal, so the next one fails; in
  // manual mode the next one succeeds as well.
  EXPECT_TRUE(event.Wait(0));
  EXPECT_EQ(event.Wait(0), c.signalledAfterFirstWait);
  EXPECT_EQ(event.IsSignalled(), c.signalledAfterFirstWait);
  // For the auto-reset cases the event is already clear, so this also covers Reset without a
  // signal.
  event.Reset();
  EXPECT_FALSE(event.Wait(0));
}

INSTANTIATE_TEST_SUITE_P(Modes, EventResetTest,
                         ::testing::Values(ResetCase{Event::ResetMode::Auto, false, false},
                                           ResetCase{Event::ResetMode::Auto, true, false},
                                           ResetCase{Event::ResetMode::Manual, false, true},
                                           ResetCase{Event::ResetMode::Manual, true, true}));

TEST(Event, WaitTimesOutNoEarlierThanAsked) {
  Event event(Event::ResetMode::Auto);
  const auto start = Clock::now();
  EXPECT_FALSE(event.Wait(120));
  const long elapsed = ElapsedMs(start);
  EXPECT_GE(elapsed, 120);
  EXPECT_LT(elapsed, 3000);
}

TEST(Event, SetFromAnotherThreadWakesWaiter) {
  // Covers the wait without limit and the wait with one. The 3000 ms bound is far below 10000, so
  // a wait that merely ran out would not pass.
  for (uint32_t timeout : {platform::kWaitForever, 10000u}) {
    Event event(Event::ResetMode::Auto);
    const auto start = Clock::now();
    std::thread setter([&event] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      event.Set();
    });
    EXPECT_TRUE(event.Wait(timeout));
    EXPECT_LT(ElapsedMs(start), 3000);
    setter.join();
    EXPECT_FALSE(event.IsSignalled()) << "the waiter consumed the signal";
  }
}

// One signal of an auto-reset event releases one waiter; a manual-reset
// event releases all of them.
TEST(Event, AutoResetReleasesOneWaiterManualResetAll) {
  for (Event::ResetMode mode : {Event::ResetMode::Auto, Event::ResetMode::Manual}) {
    Event event(mode);
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) {
      waiters.emplace_back([&] {
        // The limit lets the test end: in auto mode two of the three waiters get no signal, and
        // without a limit their joins would block forever.
        if (event.Wait(1500)) {
          ++released;
        }
      });
    }
    // Gives the threads time to start waiting. The expected counts do not depend on it, as a
    // signal set early is kept for a waiter that arrives late.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    event.Set();
    for (auto& waiter : waiters) {
      waiter.join();
    }
    EXPECT_EQ(released.load(), mode == Event::ResetMode::Auto ? 1 : 3);
  }
}

// Owns a row of events and offers them as the array of pointers that WaitForAny takes. Both
// vectors are filled in step, so index i means the same event in each.
class EventArray {
public:
  EventArray(std::size_t count, Event::ResetMode mode) {
    for (std::size_t i = 0; i < count; ++i) {
      // Each event has its own allocation, so the stored pointers stay valid when the vector
      // grows.
      owned_.push_back(std::make_unique<Event>(mode));
      pointers_.push_back(owned_.back().get());
    }
  }
  Event* const* data() const { return pointers_.data(); }
  Event& operator[](std::size_t i) { return *owned_[i]; }

private:
  std::vector<std::unique_ptr<Event>> owned_;
  std::vector<Event*> pointers_;
};

TEST(EventWaitForAny, RefusesBadArgumentsWithoutWaiting) {
  // Every event is signalled, so a call that accepted the 64 events would return 0 at once. The -1
  // can then only be a refusal, and the time check shows that the 5000 ms were not waited out.
  EventArray events(64, Event::ResetMode::Manual);
  for (std::size_t i = 0; i < 64; ++i) {
    events[i].Set();
  }
  std::array<Event*, 2> withNull{events.data()[0], nullptr};
  struct Case {
    const char* what;
    Event* const* array;
    std::size_t count;
  };
  const Case cases[] = {
      {"null array", nullptr, 1},
      {"no events", events.data(), 0},
      {"64 events", events.data(), 64},
      {"a null entry", withNull.data(), 2},
  };
  for (const Case& c : cases) {
    const auto start = Clock::now();
    EXPECT_EQ(Event::WaitForAny(c.array, c.count, 5000), -1) << c.what;
    EXPECT_LT(ElapsedMs(start), 1000) << c.what;
  }
}

TEST(EventWaitForAny, AcceptsSixtyThreeEvents) {
  EventArray events(63, Event::ResetMode::Auto);
  // Sets the last of 63 events, the largest count accepted. Index 62 must be seen and, in auto
  // mode, consumed, so the second call finds nothing.
  events[62].Set();
  EXPECT_EQ(Event::WaitForAny(events.data(), 63, 0), 62);
  EXPECT_FALSE(events[62].IsSignalled()) << "an auto-reset event is consumed";
  EXPECT_EQ(Event::WaitForAny(events.data(), 63, 0), -1);
}

TEST(EventWaitForAny, ReturnsLowestSignalledIndexAndKeepsManualSignals) {
  EventArray events(4, Event::ResetMode::Manual);
  // Set in the order 3, 1 so that the lowest index wins and not the earliest signal. Once event 1
  // is reset, 3 is reported.
  events[3].Set();
  events[1].Set();
  EXPECT_EQ(Event::WaitForAny(events.data(), 4, 0), 1);
  EXPECT_TRUE(events[1].IsSignalled());
  EXPECT_EQ(Event::WaitForAny(events.data(), 4, 0), 1);
  events[1].Reset();
  EXPECT_EQ(Event::WaitForAny(events.data(), 4, 0), 3);
}

TEST(EventWaitForAny, TimesOutNoEarlierThanAsked) {
  EventArray events(3, Event::ResetMode::Auto);
  const auto start = Clock::now();
  EXPECT_EQ(Event::WaitForAny(events.data(), 3, 120), -1);
  const long elapsed = ElapsedMs(start);
  EXPECT_GE(elapsed, 120);
  EXPECT_LT(elapsed, 3000);
}

TEST(EventWaitForAny, WakesWhenAnotherThreadSetsOneEvent) {
  for (uint32_t timeout : {platform::kWaitForever, 10000u}) {
    EventArray events(8, Event::ResetMode::Auto);
    std::thread setter([&events] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      events[5].Set();
    });
    const auto start = Clock::now();
    EXPECT_EQ(Event::WaitForAny(events.data(), 8, timeout), 5);
    EXPECT_LT(ElapsedMs(start), 3000);
    setter.join();
    EXPECT_FALSE(events[5].IsSignalled());
  }
}

// A signal is taken by exactly one of the threads waiting on it, whether they
// wait on the event alone or among others; none is lost.
TEST(EventWaitForAny, SharesAutoResetSignalsWithPlainWaiters) {
  Event shared(Event::ResetMode::Auto);
  Event other(Event::ResetMode::Auto);
  // `other` is never set, so a result of 1 always means that the shared signal was taken.
  Event* const both[] = {&other, &shared};
  constexpr int kSignals = 200;
  std::atomic<int> taken{0};
  std::atomic<bool> done{false};
  auto anyWaiter = [&] {
    // The short limits of 20 ms let each thread notice `done` soon after the last signal.
    while (!done.load()) {
      if (Event::WaitForAny(both, 2, 20) == 1) {
        ++taken;
      }
    }
  };
  auto plainWaiter = [&] {
    while (!done.load()) {
      if (shared.Wait(20)) {
        ++taken;
      }
    }
  };
  std::thread a(anyWaiter), b(plainWaiter), c(anyWaiter);
  for (int i = 0; i < kSignals; ++i) {
    // Read before Set: a fast waiter could otherwise raise the count first, and the loop below
    // would wait for a change that had already happened.
    const int before = taken.load();
    shared.Set();
    const auto start = Clock::now();
    // Waits until the signal is taken before setting the next, because an auto-reset event holds
    // one signal at most and two quick Sets would count as one. After 5 s it goes on, so a lost
    // signal shows up as a total below 200, not as a hang.
    while (taken.load() == before && ElapsedMs(start) < 5000) {
      std::this_thread::yield();
    }
  }
  done.store(true);
  a.join();
  b.join();
  c.join();
  EXPECT_EQ(taken.load(), kSignals);
}

}  // namespace
