/*
 * Checks the start and stop rules of the thread base class with a thread whose body is a function
 * given by the test. The body runs on the new thread between two counters, and the tests wait on
 * these to know that it has begun or ended before they check anything else. Time measurements tell
 * a Stop that returned because the body ended from one that ran into its time-out. Gates hold a
 * body at a chosen point where the order of two threads matters.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "tests/support/Eventually.h"
#include "tests/support/RecordingDebugReceiver.h"
#include "tests/threading/ThreadingTestSupport.h"
#include "threading/BaseThread.h"

namespace {

using testsupport::Eventually;
using threadingtest::Clock;
using threadingtest::ElapsedMs;
using threadingtest::Gate;

// A thread whose body the test chooses. By default it waits for the stop
// event, as a well-behaved body does.
class ProbeThread : public korvel::CBaseThread {
public:
  using Body = std::function<void(ProbeThread&)>;

  ProbeThread() = default;
  // The body is fixed at construction, before a thread can exist, so Run reads it without a lock.
  explicit ProbeThread(Body body) : body_(std::move(body)) {}
  // The stop belongs in this destructor: body_ and the counters are destroyed before the base
  // class's destructor runs, and a body still running would use them.
  ~ProbeThread() override { Stop(5000); }

  // Public ways to the base class's stop event, for the tests and for bodies, which are not
  // members.
  bool StopRequested() { return IsStopRequested(); }
  bool WaitStop(uint32_t timeoutMs) { return WaitForStop(timeoutMs); }

  std::atomic<int> runs{0};
  std::atomic<int> ended{0};

private:
  // A raised runs means the body is about to begin; a raised ended means it has returned. A body
  // that throws would leave ended behind runs.
  void Run() override {
    ++runs;
    if (body_) {
      body_(*this);
    } else {
      WaitForStop(korvel::CEvent::kInfinite);
    }
    ++ended;
  }

  Body body_;
};

TEST(CBaseThread, StopOfANeverStartedThreadSetsTheStopEvent) {
  ProbeThread thread;
  EXPECT_FALSE(thread.StopRequested());
  EXPECT_TRUE(thread.GetName().empty());
  // There is no thread to wait for, so Stop succeeds at once, yet the request is recorded.
  EXPECT_TRUE(thread.Stop(100));
  EXPECT_TRUE(thread.StopRequested());
  EXPECT_EQ(thread.runs.load(), 0);
}

TEST(CBaseThread, StartWhileRunningIsRefusedAndKeepsTheName) {
  ProbeThread thread;
  ASSERT_TRUE(thread.Start("Digital Input thread"));
  // The second Start must meet a running body, so the test waits until the first has begun.
  ASSERT_TRUE(Eventually([&] { return thread.runs.load() == 1; }));
  EXPECT_FALSE(thread.Start("another"));
  EXPECT_EQ(thread.GetName(), "Digital Input thread");

  const auto start = Clock::now();
  EXPECT_TRUE(thread.Stop(5000));
  // The bound lies well below the 5000 ms time-out, so a Stop that slept through its time-out
  // would fail here.
  EXPECT_LT(ElapsedMs(start), 3000);
  EXPECT_EQ(thread.runs.load(), 1) << "no second thread was made";
  EXPECT_EQ(thread.ended.load(), 1);
}

TEST(CBaseThread, StartsAgainAfterAStopWithTheStopEventReset) {
  ProbeThread thread;
  for (int round = 1; round <= 3; ++round) {
    ASSERT_TRUE(thread.Start("round " + std::to_string(round)));
    ASSERT_TRUE(Eventually([&] { return thread.runs.load() == round; }));
    // A stop event left set from the round before would let this body end early; in round 2, ended
    // must still be 1.
    EXPECT_EQ(thread.ended.load(), round - 1) << "the new body waits for a new stop";
    EXPECT_TRUE(thread.Stop(5000));
    EXPECT_EQ(thread.ended.load(), round);
  }
  EXPECT_EQ(thread.GetName(), "round 3");
}

TEST(CBaseThread, StopFromItsOwnThreadReturnsFalseAndTheThreadEndsByItself) {
  // The value -1 means that Stop has not returned yet, which keeps a missing result apart from
  // false (0).
  std::atomic<int> stopResult{-1};
  ProbeThread thread([&stopResult](ProbeThread& self) {
    stopResult.store(self.Stop(1000) ? 1 : 0);
    // The stop event stays set: a body that looks at it ends.
    self.WaitStop(korvel::CEvent::kInfinite);
  });
  ASSERT_TRUE(thread.Start("self stop"));
  // The body must have ended by itself before the next start, as a start during a run is refused.
  ASSERT_TRUE(Eventually([&] { return thread.ended.load() == 1; }));
  EXPECT_EQ(stopResult.load(), 0);

  // The ended thread is joined by the next start, which runs a new body.
  ASSERT_TRUE(thread.Start("again"));
  ASSERT_TRUE(Eventually([&] { return thread.ended.load() == 2; }));
  EXPECT_EQ(thread.runs.load(), 2);
  EXPECT_TRUE(thread.Stop(1000));
}

// A refused start must not cancel a stop that the thread asked for itself.
TEST(CBaseThread, RefusedStartLeavesAPendingStopInPlace) {
  // The gates fix the order: the body asks for its own stop, the test tries the refused start, and
  // only then does the body look at the stop event. They are declared before the thread so that
  // they outlive it.
  Gate asked;
  Gate carryOn;
  ProbeThread thread([&](ProbeThread& self) {
    self.Stop(1000);
    asked.Open();
    carryOn.Pass();
    self.WaitStop(korvel::CEvent::kInfinite);
  });
  ASSERT_TRUE(thread.Start("ending"));
  ASSERT_TRUE(asked.Pass());
  EXPECT_FALSE(thread.Start("too early"));
  carryOn.Open();
  // Had the refused start reset the event, the endless wait in the body would never return and
  // ended would stay 0.
  EXPECT_TRUE(Eventually([&] { return thread.ended.load() == 1; }))
      << "the thread must still see its own stop request";
}

TEST(CBaseThread, StopReturnsWhenTheBodyEndsWithoutReport) {
  // Declared before the thread, so it still exists while the thread's destructor stops the body.
  testsupport::RecordingDebugReceiver reporter;
  ProbeThread thread;
  thread.SetReporter(&reporter, "korvel::CIOBase");
  ASSERT_TRUE(thread.Start("prompt"));
  ASSERT_TRUE(Eventually([&] { return thread.runs.load() == 1; }));
  EXPECT_TRUE(thread.Stop(2000));
  EXPECT_TRUE(reporter.Records().empty());
}

// A body that ends a while after the time-out: Stop reports once at level 1,
// then waits until the body has really ended, and returns true.
TEST(CBaseThread, OverdueStopIsReportedAndWaitedFor) {
  constexpr uint32_t kTimeoutMs = 100;
  constexpr long kLateMs = 250;
  testsupport::RecordingDebugReceiver reporter;
  ProbeThread thread([](ProbeThread& self) {
    self.WaitStop(korvel::CEvent::kInfinite);
    // The body ends 350 ms after it sees the stop, which is 250 ms past the time-out of 100 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(kTimeoutMs + kLateMs));
  });
  thread.SetReporter(&reporter, "korvel::CIOBase");
  ASSERT_TRUE(thread.Start("Digital Input thread"));
  ASSERT_TRUE(Eventually([&] { return thread.runs.load() == 1; }));

  const auto start = Clock::now();
  EXPECT_TRUE(thread.Stop(kTimeoutMs));
  // A Stop that gave up at its time-out would return after about 100 ms, short of the 350 ms asked
  // for here.
  EXPECT_GE(ElapsedMs(start), static_cast<long>(kTimeoutMs) + kLateMs);
  EXPECT_EQ(thread.ended.load(), 1) << "Stop returned before the body ended";

  const auto entries = reporter.Records();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].level, 1);
  // A result of 0 from rfind with position 0 means that the string starts with the given text.
  EXPECT_EQ(entries[0].format.rfind("%s", 0), 0u) << "the operation name comes first";
  EXPECT_EQ(entries[0].text.rfind("korvel::CBaseThread::Stop", 0), 0u) << entries[0].text;
  EXPECT_NE(entries[0].text.find("Digital Input thread"), std::string::npos) << entries[0].text;
  EXPECT_NE(entries[0].text.find("korvel::CIOBase"), std::string::npos) << entries[0].text;
  EXPECT_NE(entries[0].text.find("100 ms"), std::string::npos) << entries[0].text;
}

TEST(CBaseThread, OverdueStopWithoutReporterStillWaits) {
  ProbeThread thread([](ProbeThread& self) {
    self.WaitStop(korvel::CEvent::kInfinite);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  });
  ASSERT_TRUE(thread.Start("quiet"));
  ASSERT_TRUE(Eventually([&] { return thread.runs.load() == 1; }));
  const auto start = Clock::now();
  EXPECT_TRUE(thread.Stop(20));
  // The body outlasts the 20 ms time-out by 130 ms, so the overdue path is taken with no receiver
  // set.
  EXPECT_GE(ElapsedMs(start), 150);
  EXPECT_EQ(thread.ended.load(), 1);
}

// Destroying a thread object whose body ignores the stop event for a while
// waits for it: the members the body uses outlive it.
TEST(CBaseThread, DestructionWaitsForTheBody) {
  // Lives outside the inner block, so it can be read after the thread object is gone.
  std::atomic<bool> finished{false};
  {
    ProbeThread thread([&finished](ProbeThread& self) {
      self.WaitStop(korvel::CEvent::kInfinite);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      self.runs.load();  // touches the object after the stop
      finished.store(true);
    });
    ASSERT_TRUE(thread.Start("lingering"));
    ASSERT_TRUE(Eventually([&] { return thread.runs.load() == 1; }));
  }
  // The flag is set as the body's last act, so it is true only if the destructor waited for the
  // body.
  EXPECT_TRUE(finished.load());
}

}  // namespace
