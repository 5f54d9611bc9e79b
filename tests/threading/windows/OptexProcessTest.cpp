// A named lock shared with a second process (tests/threading/windows/optex-child/).
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/SystemInfo.h"
#include "tests/support/Eventually.h"
#include "tests/threading/OptexTestSupport.h"
#include "tests/threading/ThreadingTestSupport.h"
#include "threading/Optex.h"

namespace {

using korvel::COptex;
using testsupport::Eventually;
using threadingtest::Clock;
using threadingtest::ElapsedMs;
using threadingtest::NamedLockNames;
using threadingtest::UniqueLockName;

// A handle closed with its owner.
class Handle {
public:
  Handle() = default;
  ~Handle() { Close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  // For calls that write a handle through a pointer. Use it only while empty: a handle already
  // held would be overwritten without being closed.
  HANDLE* Out() { return &handle_; }
  HANDLE Get() const { return handle_; }
  void Close() {
    if (handle_ != nullptr) {
      CloseHandle(handle_);
      // Back to null, so that a later Close or the destructor does not close the same handle
      // twice.
      handle_ = nullptr;
    }
  }

private:
  HANDLE handle_ = nullptr;
};

// The child process with its standard input and output on pipes.
class Child {
public:
  // A failure at any step leaves process_ null, which Started reports.
  explicit Child(const std::string& lockName) {
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    // The child's pipe ends are locals that close when the constructor returns, after the child
    // has inherited its own copies. With no writer left in the parent, peeking at the output fails
    // once the child is gone, and Read need not wait out its time-out.
    Handle childOutput;
    Handle childInput;
    if (!CreatePipe(fromChild_.Out(), childOutput.Out(), &inherit, 0) ||
        !CreatePipe(childInput.Out(), toChild_.Out(), &inherit, 0)) {
      return;
    }
    // Both pipes were created inheritable; the parent's ends are taken out again, or the child
    // would hold a writer to its own input and never see it close.
    SetHandleInformation(fromChild_.Get(), HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(toChild_.Get(), HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childInput.Get();
    startup.hStdOutput = childOutput.Get();
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    // The quotes keep a folder name with spaces in one piece.
    std::string command = "\"" + platform::ExecutableFolder() + "optex_child.exe\" " + lockName;
    PROCESS_INFORMATION process{};
    if (CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                       &process)) {
      *process_.Out() = process.hProcess;
      CloseHandle(process.hThread);
    }
  }
  ~Child() {
    // A wait of 0 ms only asks whether the child still runs, as it may after a failed assertion;
    // it is then ended so that it does not outlive the test.
    if (process_.Get() != nullptr && WaitForSingleObject(process_.Get(), 0) == WAIT_TIMEOUT) {
      TerminateProcess(process_.Get(), 9);
    }
  }

  bool Started() const { return process_.Get() != nullptr; }

  // One byte from the child within the time-out; 0 when none came.
  char Read(long timeoutMs) {
    DWORD available = 0;
    // Until a byte is there, or the pipe is gone.
    Eventually(
        [&] {
          // ReadFile would block on an empty pipe with no time-out, so the wait is done by
          // peeking, which leaves the byte in place.
          return !PeekNamedPipe(fromChild_.Get(), nullptr, 0, nullptr, &available, nullptr) ||
                 available > 0;
        },
        std::chrono::milliseconds(timeoutMs));
    char byte = 0;
    DWORD read = 0;
    return available > 0 && ReadFile(fromChild_.Get(), &byte, 1, &read, nullptr) && read == 1 ? byte
                                                                                              : 0;
  }

  bool Write(char byte) {
    DWORD written = 0;
    return WriteFile(toChild_.Get(), &byte, 1, &written, nullptr) && written == 1;
  }

  // The exit code within the time-out; -1 when the child still runs.
  long ExitCode(DWORD timeoutMs) {
    DWORD code = 0;
    if (WaitForSingleObject(process_.Get(), timeoutMs) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(process_.Get(), &code)) {
      return -1;
    }
    return static_cast<long>(code);
  }

private:
  Handle process_;
  Handle fromChild_;
  Handle toChild_;
};

TEST(COptexNamed, SharedBetweenTwoProcesses) {
  NamedLockNames name(UniqueLockName("process"));
  COptex lock(4000, name.c_str());
  ASSERT_TRUE(lock.IsNamed());
  // Entered before the child exists, so that its first try is sure to find the lock held.
  lock.Enter();

  Child child(name.c_str());
  ASSERT_TRUE(child.Started());
  EXPECT_EQ(child.Read(20000), 'N') << "the child must not get a lock the parent holds";
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the child sleeps in Enter
  lock.Leave();
  EXPECT_EQ(child.Read(10000), 'A') << "the child takes over at the parent's Leave";
  EXPECT_FALSE(lock.TryEnter()) << "the child holds it now";
  // The child keeps the lock until it gets this byte, so the TryEnter above had to come first and
  // the Enter below only after it.
  ASSERT_TRUE(child.Write('R'));
  const auto start = Clock::now();
  lock.Enter();
  EXPECT_LT(ElapsedMs(start), 10000);
  lock.Leave();
  EXPECT_EQ(child.ExitCode(10000), 0);
}

}  // namespace
