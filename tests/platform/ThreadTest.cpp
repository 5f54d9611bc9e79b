/*
 * Checks the life of a platform thread object: Start runs a body on a new thread, Join waits for
 * it and frees the object for another Start, and the destructor waits as well. Bodies that must
 * stay alive block on a manual-reset event, which the test sets when it is done looking.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/Thread.h"

namespace {

using Clock = std::chrono::steady_clock;

long ElapsedMs(Clock::time_point since) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

TEST(Thread, RunsBodyOnceAndRefusesASecondStartUntilJoined) {
  platform::Thread thread;
  EXPECT_FALSE(thread.IsStarted());
  EXPECT_TRUE(thread.Join(0)) << "nothing to join";

  // Holds the first body, so the second Start surely meets a thread that is still running.
  platform::Event release(platform::Event::ResetMode::Manual);
  std::atomic<int> runs{0};
  ASSERT_TRUE(thread.Start("first", [&] {
    ++runs;
    release.Wait(platform::kWaitForever);
  }));
  EXPECT_TRUE(thread.IsStarted());
  EXPECT_FALSE(thread.Start("second", [&] { ++runs; }));
  release.Set();
  thread.Join();
  EXPECT_FALSE(thread.IsStarted());
  EXPECT_TRUE(thread.HasEnded());
  // Still 1: the refused body never ran.
  EXPECT_EQ(runs.load(), 1);

  ASSERT_TRUE(thread.Start("again", [&] { ++runs; }));
  thread.Join();
  EXPECT_EQ(runs.load(), 2);
}

// The body may ask at once whether it runs on its own thread: the thread is
// fully stored before the body starts.
TEST(Thread, BodySeesItselfAsCurrentFromItsFirstStep) {
  // Repeated because a thread that starts before its object is filled in would show only now and
  // then.
  for (int round = 0; round < 50; ++round) {
    platform::Thread thread;
    std::atomic<bool> current{false};
    std::atomic<bool> joinedItself{true};
    ASSERT_TRUE(thread.Start("self", [&] {
      current.store(thread.IsCurrent());
      joinedItself.store(thread.Join(0));
    }));
    EXPECT_FALSE(thread.IsCurrent());
    thread.Join();
    EXPECT_TRUE(current.load());
    EXPECT_FALSE(joinedItself.load()) << "a thread cannot join itself";
  }
}

TEST(Thread, JoinWithTimeOutWaitsNoLongerThanAsked) {
  platform::Thread thread;
  platform::Event release(platform::Event::ResetMode::Manual);
  ASSERT_TRUE(thread.Start("slow", [&] { release.Wait(platform::kWaitForever); }));
  const auto start = Clock::now();
  // A join that times out gives nothing up: the thread still counts as started, and the later Join
  // collects it.
  EXPECT_FALSE(thread.Join(100));
  const long elapsed = ElapsedMs(start);
  EXPECT_GE(elapsed, 100);
  EXPECT_LT(elapsed, 3000);
  EXPECT_TRUE(thread.IsStarted());
  EXPECT_FALSE(thread.HasEnded());
  release.Set();
  EXPECT_TRUE(thread.Join(10000));
  EXPECT_FALSE(thread.IsStarted());
}

TEST(Thread, BodyThatThrowsEndsItsThreadOnly) {
  platform::Thread thread;
  // An exception that leaves a plain std::thread ends the process; here the thread must end
  // normally and be joinable.
  ASSERT_TRUE(thread.Start("thrower", [] { throw std::runtime_error("item failed"); }));
  EXPECT_TRUE(thread.Join(10000));
  EXPECT_TRUE(thread.HasEnded());
}

TEST(Thread, DestructorWaitsForTheBody) {
  std::atomic<bool> finished{false};
  {
    // The inner scope runs the destructor before the check, while `finished` outlives the body
    // that writes to it.
    platform::Thread thread;
    ASSERT_TRUE(thread.Start("late", [&finished] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      finished.store(true);
    }));
  }
  EXPECT_TRUE(finished.load());
}

TEST(Thread, ThreadIdsAreNonZeroAndDistinct) {
  const uint32_t mine = platform::CurrentThreadId();
  EXPECT_NE(mine, 0u);
  EXPECT_EQ(platform::CurrentThreadId(), mine);
  uint32_t other = 0;
  std::thread peer([&other] { other = platform::CurrentThreadId(); });
  // The join makes the peer's write visible, so `other` needs no atomic.
  peer.join();
  EXPECT_NE(other, 0u);
  EXPECT_NE(other, mine);
}

}  // namespace
