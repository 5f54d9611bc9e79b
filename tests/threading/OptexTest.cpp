#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/Semaphore.h"
#include "platform/SharedMemory.h"
#include "tests/threading/ThreadingTestSupport.h"
#include "threading/Optex.h"

namespace {

using korvel::COptex;
using korvel::COptexGuard;
using threadingtest::Clock;
using threadingtest::ElapsedMs;
using threadingtest::Gate;
using threadingtest::WaitUntil;

// Another thread's attempt to take the lock without waiting.
bool TryEnterFromAnotherThread(COptex& lock) {
  bool entered = false;
  std::thread other([&] {
    entered = lock.TryEnter();
    if (entered) {
      lock.Leave();
    }
  });
  other.join();
  return entered;
}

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
  EXPECT_TRUE(WaitUntil([&] { return entered.load(); }));
  waiter.join();
  EXPECT_TRUE(TryEnterFromAnotherThread(lock)) << "free again";
}

TEST(COptex, TryEnterFailsWhileAnotherThreadOwnsTheLock) {
  for (uint32_t spinCount : {0u, 4000u}) {
    COptex lock(spinCount);
    Gate held;
    Gate release;
    std::thread owner([&] {
      lock.Enter();
      held.Open();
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
          if (inside.fetch_add(1) != 0) {
            overlap.store(true);
          }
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
    EXPECT_EQ(counter, static_cast<long>(kThreads) * kRounds) << "spin count " << spinCount;
    EXPECT_FALSE(overlap.load()) << "spin count " << spinCount;
  }
}

// A name private to this test process.
std::string UniqueName(const char* tag) {
  return std::string("korvel_test_") + tag + "_" + std::to_string(getpid());
}

class NamedLockNames {
public:
  explicit NamedLockNames(std::string name) : name_(std::move(name)) { Remove(); }
  ~NamedLockNames() { Remove(); }
  const char* c_str() const { return name_.c_str(); }

private:
  void Remove() {
    platform::SharedMemory::RemoveName("Optex_MMF_" + name_);
    platform::Semaphore::RemoveName("Optex_Event_" + name_);
  }
  std::string name_;
};

TEST(COptexNamed, TwoLocksOfOneNameShareTheirState) {
  NamedLockNames name(UniqueName("shared"));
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
  EXPECT_TRUE(WaitUntil([&] { return entered.load(); }));
  waiter.join();
}

TEST(COptexNamed, NamesUpTo87CharactersAreShared) {
  const std::string base = UniqueName("len");
  const std::string longest = base + std::string(COptex::kMaxNameLength - base.size(), 'x');
  const std::string tooLong = longest + "x";
  NamedLockNames longestNames(longest);
  NamedLockNames tooLongNames(tooLong);
  EXPECT_TRUE(COptex(4000, longest.c_str()).IsNamed());
  COptex privateLock(4000, tooLong.c_str());
  EXPECT_FALSE(privateLock.IsNamed());
  privateLock.Enter();  // still a working lock
  EXPECT_TRUE(privateLock.TryEnter());
  privateLock.Leave();
  privateLock.Leave();
  EXPECT_FALSE(COptex(4000, "").IsNamed());
}

// Reads one byte from `fd` within the time-out; -1 when none came.
int ReadByte(int fd, int timeoutMs) {
  pollfd entry{fd, POLLIN, 0};
  if (poll(&entry, 1, timeoutMs) != 1) {
    return -1;
  }
  unsigned char byte = 0;
  return read(fd, &byte, 1) == 1 ? byte : -1;
}

void WriteByte(int fd, unsigned char byte) {
  if (write(fd, &byte, 1) != 1) {
    _exit(3);
  }
}

// The child's side of the two-process test: it runs only calls that are safe
// after fork in a single-threaded process, and ends with _exit.
[[noreturn]] void RunChild(const char* name, int toParent, int fromParent) {
  alarm(20);  // never outlive a parent that went away
  COptex lock(4000, name);
  WriteByte(toParent, lock.TryEnter() ? 'Y' : 'N');  // the parent holds it
  lock.Enter();                                      // until the parent leaves
  WriteByte(toParent, 'A');
  if (ReadByte(fromParent, 10000) != 'R') {
    _exit(4);
  }
  lock.Leave();
  _exit(0);
}

TEST(COptexNamed, SharedBetweenTwoProcesses) {
  NamedLockNames name(UniqueName("process"));
  COptex lock(4000, name.c_str());
  ASSERT_TRUE(lock.IsNamed());
  lock.Enter();

  int toParent[2];
  int fromParent[2];
  ASSERT_EQ(pipe(toParent), 0);
  ASSERT_EQ(pipe(fromParent), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(toParent[0]);
    close(fromParent[1]);
    RunChild(name.c_str(), toParent[1], fromParent[0]);
  }
  close(toParent[1]);
  close(fromParent[0]);

  EXPECT_EQ(ReadByte(toParent[0], 10000), 'N') << "the child must not get a lock the parent holds";
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the child sleeps in Enter
  lock.Leave();
  EXPECT_EQ(ReadByte(toParent[0], 10000), 'A') << "the child takes over at the parent's Leave";
  EXPECT_FALSE(lock.TryEnter()) << "the child holds it now";
  WriteByte(fromParent[1], 'R');
  const auto start = Clock::now();
  lock.Enter();
  EXPECT_LT(ElapsedMs(start), 10000);
  lock.Leave();

  int status = 0;
  if (!WaitUntil([&] { return waitpid(child, &status, WNOHANG) == child; }, 10000)) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    ADD_FAILURE() << "the child did not end";
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  close(toParent[0]);
  close(fromParent[1]);
}

}  // namespace
