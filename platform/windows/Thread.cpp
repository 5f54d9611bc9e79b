#include "platform/Thread.h"

#include <process.h>
#include <windows.h>

#include <atomic>
#include <memory>
#include <utility>

#include "platform/windows/ScopedHandle.h"

// windows.h names a processor hint YieldProcessor; the function below is ours.
#undef YieldProcessor

namespace platform {

namespace {

// What the new thread runs: handed over through _beginthreadex and deleted
// by the thread itself.
struct Launch {
  std::function<void()> body;
  std::shared_ptr<std::atomic<bool>> ended;
};

unsigned __stdcall RunLaunch(void* argument) {
  std::unique_ptr<Launch> launch(static_cast<Launch*>(argument));
  try {
    launch->body();
  } catch (...) {
    // A thread body must not take the process down; its owner sees it end.
  }
  launch->ended->store(true);
  return 0;
}

using SetThreadDescriptionFunction = HRESULT(WINAPI*)(HANDLE, PCWSTR);

// SetThreadDescription exists from Windows 10 1607 on; older systems keep no
// thread names.
SetThreadDescriptionFunction FindSetThreadDescription() {
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) {
    return nullptr;
  }
  return reinterpret_cast<SetThreadDescriptionFunction>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadDescription")));
}

void NameThread(HANDLE thread, const std::string& name) {
  static const SetThreadDescriptionFunction setDescription = FindSetThreadDescription();
  if (setDescription == nullptr || name.empty()) {
    return;
  }
  // Thread names are plain ASCII in this library; other bytes become '?'.
  std::wstring wide;
  for (const char c : name) {
    wide += static_cast<unsigned char>(c) < 0x80 ? static_cast<wchar_t>(c) : L'?';
  }
  setDescription(thread, wide.c_str());
}

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

// The calling thread's waitable timer for SleepUs: of high resolution where
// the system has one (Windows 10 1803 and later), else a plain one, whose
// sleeps end on the system's timer tick.
class SleepTimer {
public:
  SleepTimer()
      : timer_(CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                      TIMER_ALL_ACCESS)),
        highResolution_(timer_.IsValid()) {
    if (!timer_.IsValid()) {
      timer_.Reset(CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS));
    }
  }

  bool IsHighResolution() const { return highResolution_; }

  // False when the system has no timer for this thread.
  bool Sleep(uint32_t microseconds) {
    if (!timer_.IsValid()) {
      return false;
    }
    LARGE_INTEGER due{};
    due.QuadPart = -static_cast<LONGLONG>(microseconds) * 10;  // relative, in 100 ns
    return SetWaitableTimer(timer_.Get(), &due, 0, nullptr, nullptr, FALSE) &&
           WaitForSingleObject(timer_.Get(), INFINITE) == WAIT_OBJECT_0;
  }

private:
  windows::ScopedHandle timer_;
  bool highResolution_ = false;
};

SleepTimer& ThreadSleepTimer() {
  thread_local SleepTimer timer;
  return timer;
}

}  // namespace

// The thread of the run-time library (null while none is held), its id, and
// the end flag it shares with the running body, set by the body as its last
// act.
struct Thread::System {
  windows::ScopedHandle handle;
  uint32_t threadId = 0;
  std::shared_ptr<std::atomic<bool>> ended;
};

Thread::Thread() : system_(std::make_unique<System>()) {}

Thread::~Thread() {
  // Destroyed by its own body, the handle is only closed: nothing can wait
  // for the thread any more, and the body holds its own reference to the
  // end flag.
  if (system_->handle.IsValid() && !IsCurrent()) {
    Join();
  }
}

bool Thread::Start(const std::string& name, std::function<void()> body) {
  System& s = *system_;
  if (s.handle.IsValid()) {
    return false;
  }
  auto ended = std::make_shared<std::atomic<bool>>(false);
  auto launch = std::make_unique<Launch>(Launch{std::move(body), ended});
  unsigned id = 0;
  // Suspended until the handle and id are stored, so that the body may ask
  // IsCurrent at once.
  const uintptr_t started =
      _beginthreadex(nullptr, 0, &RunLaunch, launch.get(), CREATE_SUSPENDED, &id);
  if (started == 0) {
    return false;
  }
  launch.release();  // the thread owns it now
  s.handle.Reset(reinterpret_cast<HANDLE>(started));
  s.threadId = id;
  s.ended = std::move(ended);
  NameThread(s.handle.Get(), name);
  ResumeThread(s.handle.Get());
  return true;
}

bool Thread::IsStarted() const { return system_->handle.IsValid(); }

bool Thread::HasEnded() { return system_->ended != nullptr && system_->ended->load(); }

bool Thread::IsCurrent() const {
  return system_->handle.IsValid() && system_->threadId == GetCurrentThreadId();
}

bool Thread::Join(uint32_t timeoutMs) {
  System& s = *system_;
  if (!s.handle.IsValid()) {
    return true;
  }
  if (IsCurrent()) {
    return false;
  }
  const DWORD wait = timeoutMs == kWaitForever ? INFINITE : timeoutMs;
  if (WaitForSingleObject(s.handle.Get(), wait) != WAIT_OBJECT_0) {
    return false;
  }
  s.handle.Reset();
  s.threadId = 0;
  return true;
}

bool RaiseCurrentThreadPriority() {
  return SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL) != 0;
}

uint32_t CurrentThreadId() { return GetCurrentThreadId(); }

void SleepMs(uint32_t milliseconds) { Sleep(milliseconds); }

void SleepUs(uint32_t microseconds) {
  if (!ThreadSleepTimer().Sleep(microseconds)) {
    // No timer: whole milliseconds, rounded up so the sleep is never short.
    Sleep((microseconds + 999) / 1000);
  }
}

bool PreferPreciseSleeps() {
  // A high-resolution timer ends each sleep close to its time without
  // changing the system's timer tick for every process, which
  // timeBeginPeriod would; without one, the sleeps end on the tick.
  return ThreadSleepTimer().IsHighResolution();
}

void YieldProcessor() { SwitchToThread(); }

}  // namespace platform
