#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Eventually.h"
#include "tests/threading/OptexTestSupport.h"
#include "tests/threading/ThreadingTestSupport.h"
#include "threading/Optex.h"

// These tests enter the recursive lock more than once, leave it after a
// TryEnter whose result a check has taken, and hold it across checks that
// may end the test: the lock analysis models a plain lock held on every path
// and cannot follow them.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wthread-safety-analysis"
#endif

namespace {

using korvel::COptex;
using korvel::COptexGuard;
using testsupport::Eventually;
using threadingtest::Clock;
using threadingtest::ElapsedMs;
using threadingtest::Gate;
using threadingtest::TryEnterFromAnotherThread;

TEST(COptex, RecursiveEntriesFreeTheLockOnlyAfterAsManyLeaves) {
  COptex lock;
  lock.Enter();
  lock.Enter();
  EXPECT_TRUE(lock.TryEnter());
  lock.Leave();
  lock.Leave();
  EXPECT_FALSE(TryEnterFromAnotherThread(lock)) << "still held once";

  std::atomic<bool> entered{false};
  std::thread waiter([&] {
    lock.Enter();
    entered.store(true);
    lock.Leave();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(entered.load()) << "the other thread must wait for the third Leave";
  lock.Leave();
  EXPECT_TRUE(Eventually([&] { return entered.load(); }));
  waiter.join();
  EXPECT_TRUE(TryEnterFromAnotherThread(lock)) << "free again";
}

TEST(COptex, TryEnterFailsWhileAnotherThreadOwnsTheLock) {
  // Run without spinning and with it, as an attempt on a held lock must fail either way.
  for (uint32_t spinCount : {0u, 4000u}) {
    COptex lock(spinCount);
    Gate held;
    Gate release;
    std::thread owner([&] {
      lock.Enter();
      held.Open();
      // Keeps the lock held until the test has made its attempt.
      release.Pass();
      lock.Leave();
    });
    ASSERT_TRUE(held.Pass());
    EXPECT_FALSE(lock.TryEnter()) << "spin count " << spinCount;
    release.Open();
    owner.join();
    EXPECT_TRUE(lock.TryEnter());
    lock.Leave();
  }
}

TEST(COptex, SpinCountIsKeptExceptOnASingleProcessor) {
  COptex lock(4000);
  const uint32_t expected = COptex::IsSingleProcessor() ? 0u : 4000u;
  EXPECT_EQ(lock.GetSpinCount(), expected);
  lock.SetSpinCount(12);
  EXPECT_EQ(lock.GetSpinCount(), COptex::IsSingleProcessor() ? 0u : 12u);
  EXPECT_FALSE(lock.IsNamed());
}

// A waiter that has gone to sleep becomes the owner right after the last
// Leave, and not before it.
TEST(COptex, SleepingWaiterTakesOverAtTheLastLeave) {
  COptex lock;
  lock.Enter();
  std::atomic<bool> released{false};
  std::atomic<bool> ownedTooEarly{false};
  std::atomic<bool> entered{false};
  std::atomic<long> handOverMs{-1};
  Clock::time_point leftAt;
  std::thread waiter([&] {
    lock.Enter();
    // released is set just before the last Leave, so a waiter that gets in and still reads false
    // was let in too early.
    if (!released.load()) {
      ownedTooEarly.store(true);
    }
    handOverMs.store(ElapsedMs(leftAt));
    entered.store(true);
    lock.Leave();
  });
  // Long enough for the waiter's spinning to end and the thread to sleep.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_FALSE(entered.load());
  released.store(true);
  // leftAt is not atomic: it is written before Leave and read after the waiter's Enter, so the
  // lock itself orders the two accesses.
  leftAt = Clock::now();
  lock.Leave();
  waiter.join();
  EXPECT_FALSE(ownedTooEarly.load());
  EXPECT_GE(handOverMs.load(), 0);
  EXPECT_LT(handOverMs.load(), 1000);
}

// Several threads increment a plain counter under the lock, sometimes
// entering it twice: no increment is lost and no two threads are inside.
TEST(COptex, KeepsThreadsOutOfEachOthersWay) {
  for (uint32_t spinCount : {0u, 4000u}) {
    COptex lock(spinCount);
    // Deliberately not atomic, so that a failure of the lock can show up as lost increments.
    long counter = 0;
    std::atomic<int> inside{0};
    std::atomic<bool> overlap{false};
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kRounds; ++i) {
          COptexGuard guard(lock);
          // A value other than 0 means that another thread is between the two guards' ends at this
          // moment.
          if (inside.fetch_add(1) != 0) {
            overlap.store(true);
          }
          // Thread 0 enters twice in rounds 0, 7, 14, and thread 1 in rounds 6, 13, 20. The inner
          // guard's end must not free the lock, as the outer one still holds it.
          if ((i + t) % 7 == 0) {
            COptexGuard again(lock);
            ++counter;
          } else {
            ++counter;
          }
          inside.fetch_sub(1);
        }
      });
    }
    for (auto& thread : threads) {
      thread.join();
    }
    // 4 threads of 20000 rounds make 80000.
    EXPECT_EQ(counter, static_cast<long>(kThreads) * kRounds) << "spin count " << spinCount;
    EXPECT_FALSE(overlap.load()) << "spin count " << spinCount;
  }
}

}  // namespace
