// A named lock shared with a forked child process.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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
using threadingtest::Clock;
using threadingtest::ElapsedMs;
using threadingtest::NamedLockNames;
using threadingtest::TryEnterFromAnotherThread;
using threadingtest::UniqueLockName;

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
  NamedLockNames name(UniqueLockName("process"));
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
  if (!Eventually([&] { return waitpid(child, &status, WNOHANG) == child; },
                  std::chrono::milliseconds(10000))) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    ADD_FAILURE() << "the child did not end";
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  close(toParent[0]);
  close(fromParent[1]);
}

// A process that dies holding a named lock (killed, crashed) does not hold
// it for ever: a waiter finds the owner gone and takes the lock, also when
// the owner had entered it more than once; the lock works as before after.
TEST(COptexNamed, AnOwnerThatDiedHoldingTheLockLeavesItToAWaiter) {
  NamedLockNames name(UniqueLockName("abandoned"));
  COptex lock(4000, name.c_str());
  ASSERT_TRUE(lock.IsNamed());
  for (int entries : {1, 3}) {
    int toParent[2];
    ASSERT_EQ(pipe(toParent), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(toParent[0]);
      COptex inherited(4000, name.c_str());
      for (int i = 0; i < entries; ++i) inherited.Enter();
      WriteByte(toParent[1], 'H');
      _exit(0);  // holding it
    }
    close(toParent[1]);
    ASSERT_EQ(ReadByte(toParent[0], 10000), 'H');
    int status = 0;
    waitpid(child, &status, 0);
    close(toParent[0]);
    EXPECT_FALSE(lock.TryEnter()) << "held by the child that died";

    const auto start = Clock::now();
    lock.Enter();
    EXPECT_LT(ElapsedMs(start), 5000) << entries << " entries";
    EXPECT_FALSE(TryEnterFromAnotherThread(lock));
    lock.Leave();
    EXPECT_TRUE(TryEnterFromAnotherThread(lock)) << "free again after the waiter's Leave";
  }
}

}  // namespace
