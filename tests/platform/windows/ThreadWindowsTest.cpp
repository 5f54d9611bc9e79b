// What the Windows threads show the system: the name as the thread's
// description, and the raised priority.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/Thread.h"

namespace {

using GetThreadDescriptionFunction = HRESULT(WINAPI*)(HANDLE, PWSTR*);

// The system's description of the calling thread; empty where the system
// keeps none.
std::wstring CurrentThreadDescription() {
  const auto get = reinterpret_cast<GetThreadDescriptionFunction>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
  PWSTR description = nullptr;
  if (get == nullptr || FAILED(get(GetCurrentThread(), &description)) || description == nullptr) {
    return std::wstring();
  }
  std::wstring copy(description);
  LocalFree(description);
  return copy;
}

TEST(ThreadWindows, TheWholeNameReachesTheSystem) {
  platform::Thread thread;
  std::wstring seen;
  ASSERT_TRUE(
      thread.Start("Digital Output thread", [&seen] { seen = CurrentThreadDescription(); }));
  thread.Join();
  EXPECT_EQ(seen, L"Digital Output thread");
}

TEST(ThreadWindows, PriorityIsRaisedOneStep) {
  platform::Thread thread;
  int priority = THREAD_PRIORITY_ERROR_RETURN;
  bool raised = false;
  ASSERT_TRUE(thread.Start("receive", [&] {
    raised = platform::RaiseCurrentThreadPriority();
    priority = GetThreadPriority(GetCurrentThread());
  }));
  thread.Join();
  EXPECT_TRUE(raised);
  EXPECT_EQ(priority, THREAD_PRIORITY_ABOVE_NORMAL);
}

}  // namespace
