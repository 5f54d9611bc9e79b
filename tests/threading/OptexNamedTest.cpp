// Named locks: one state shared by every lock of the name.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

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
using testsupport::Eventually;
using threadingtest::NamedLockNames;
using threadingtest::TryEnterFromAnotherThread;
using threadingtest::UniqueLockName;

TEST(COptexNamed, TwoLocksOfOneNameShareTheirState) {
  NamedLockNames name(UniqueLockName("shared"));
  COptex first(4000, name.c_str());
  COptex second(4000, name.c_str());
  ASSERT_TRUE(first.IsNamed());
  ASSERT_TRUE(second.IsNamed());

  first.Enter();
  EXPECT_FALSE(TryEnterFromAnotherThread(second));
  EXPECT_TRUE(second.TryEnter()) << "the owner may enter through either object";
  second.Leave();

  std::atomic<bool> entered{false};
  std::thread waiter([&] {
    second.Enter();
    entered.store(true);
    second.Leave();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(entered.load());
  first.Leave();
  EXPECT_TRUE(Eventually([&] { return entered.load(); }));
  waiter.join();
}

TEST(COptexNamed, NamesUpTo87CharactersAreShared) {
  const std::string base = UniqueLockName("len");
  // Pads the unique base to exactly kMaxNameLength characters; one more character makes the lock
  // private instead of failing.
  const std::string longest = base + std::string(COptex::kMaxNameLength - base.size(), 'x');
  const std::string tooLong = longest + "x";
  NamedLockNames longestNames(longest);
  NamedLockNames tooLongNames(tooLong);
  EXPECT_TRUE(COptex(4000, longest.c_str()).IsNamed());
  COptex privateLock(4000, tooLong.c_str());
  EXPECT_FALSE(privateLock.IsNamed());
  privateLock.Enter();  // still a working lock
  // Entered twice by the same thread, hence the two Leave calls below.
  EXPECT_TRUE(privateLock.TryEnter());
  privateLock.Leave();
  privateLock.Leave();
  EXPECT_FALSE(COptex(4000, "").IsNamed());
}

}  // namespace
