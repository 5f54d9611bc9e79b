/*
 * Runs a thread class through start, join and restart with a probe whose Run counts its entries
 * and exits around an optional callback. The tests wait for the exit count or a gate to learn how
 * far the thread has come, then check what Start and Join return. The counters are atomic because
 * the test reads them while the thread writes them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "tests/support/Eventually.h"
#include "tests/threading/ThreadingTestSupport.h"
#include "threading/SimpleThread.h"

namespace {

using testsupport::Eventually;
class ProbeSimpleThread : public korvel::thread::CSimpleThread {
public:
  // Joins here because Run uses the members below, which are destroyed once this body has ended.
  ~ProbeSimpleThread() override { Join(); }

  std::function<void(ProbeSimpleThread&)> body;
  std::atomic<int> runs{0};
  std::atomic<int> ended{0};

private:
  void Run() override {
    ++runs;
    if (body) {
      body(*this);
    }
    ++ended;
  }
};

TEST(CSimpleThread, StartIsRefusedUntilTheEndedThreadIsJoined) {
  ProbeSimpleThread thread;
  EXPECT_TRUE(thread.Join()) << "nothing to join";
  ASSERT_TRUE(thread.Start("simple"));
  ASSERT_TRUE(Eventually([&] { return thread.ended.load() == 1; }));
  EXPECT_FALSE(thread.Start("again")) << "only Join releases the thread";
  EXPECT_TRUE(thread.Join());
  ASSERT_TRUE(thread.Start("again"));
  EXPECT_TRUE(thread.Join());
  EXPECT_EQ(thread.runs.load(), 2);
  EXPECT_EQ(thread.GetName(), "again");
}

// A thread that joins itself is released without waiting; a later start from
// another thread waits for its last steps and then runs a new one.
TEST(CSimpleThread, JoinOnItselfReleasesTheThreadWithoutWaiting) {
  threadingtest::Gate joined;
  std::atomic<int> selfJoin{-1};
  std::atomic<int> selfStart{-1};
  ProbeSimpleThread thread;
  thread.body = [&](ProbeSimpleThread& self) {
    // Only the first run joins itself; the second, started by the test, skips this, so runs and
    // ended both reach 2.
    if (self.runs.load() == 1) {
      selfJoin.store(self.Join() ? 1 : 0);
      selfStart.store(self.Start("from itself") ? 1 : 0);
      joined.Open();
    }
  };
  ASSERT_TRUE(thread.Start("self join"));
  ASSERT_TRUE(joined.Pass());
  EXPECT_EQ(selfJoin.load(), 1);
  EXPECT_EQ(selfStart.load(), 0) << "a thread cannot wait for itself to end";
  ASSERT_TRUE(thread.Start("next"));
  EXPECT_TRUE(thread.Join());
  EXPECT_EQ(thread.runs.load(), 2);
  EXPECT_EQ(thread.ended.load(), 2);
}

}  // namespace
