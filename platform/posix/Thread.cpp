#include "platform/Thread.h"

#include <pthread.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>

namespace platform {

// The thread, and the signals it shares with the running body. `started`
// holds the body back until Start has stored the thread, so the body may ask
// IsCurrent at once; `ended` is set by the body as its last act.
struct Thread::System {
  struct Signals {
    Event started{Event::ResetMode::Manual};
    Event ended{Event::ResetMode::Manual};
  };

  std::thread worker;
  std::shared_ptr<Signals> signals = std::make_shared<Signals>();
};

Thread::Thread() : system_(std::make_unique<System>()) {}

Thread::~Thread() {
  if (system_->worker.joinable() && !IsCurrent()) {
    Join();
  } else if (system_->worker.joinable()) {
    // Destroyed by its own body: nothing can wait for it any more, and the
    // body holds its own reference to the shared signals.
    system_->worker.detach();
  }
}

bool Thread::Start(const std::string& name, std::function<void()> body) {
  System& s = *system_;
  if (s.worker.joinable()) {
    return false;
  }
  s.signals->started.Reset();
  s.signals->ended.Reset();
  try {
    s.worker = std::thread([signals = s.signals, work = std::move(body)]() {
      signals->started.Wait(kWaitForever);
      try {
        work();
      } catch (...) {
        // A thread body must not take the process down; its owner sees it end.
      }
      signals->ended.Set();
    });
  } catch (const std::system_error&) {
    return false;
  }
  // Named before Start returns, so that the thread shows under its name to
  // whoever looks as soon as it exists.
  pthread_setname_np(s.worker.native_handle(), name.substr(0, 15).c_str());
  s.signals->started.Set();
  return true;
}

bool Thread::IsStarted() const { return system_->worker.joinable(); }

bool Thread::HasEnded() { return system_->signals->ended.IsSignalled(); }

bool Thread::IsCurrent() const { return system_->worker.get_id() == std::this_thread::get_id(); }

bool Thread::Join(uint32_t timeoutMs) {
  System& s = *system_;
  if (!s.worker.joinable()) {
    return true;
  }
  if (IsCurrent() || !s.signals->ended.Wait(timeoutMs)) {
    return false;
  }
  s.worker.join();
  return true;
}

bool RaiseCurrentThreadPriority() {
  const auto tid = static_cast<id_t>(syscall(SYS_gettid));
  errno = 0;
  const int current = getpriority(PRIO_PROCESS, tid);
  if (current == -1 && errno != 0) {
    return false;
  }
  return setpriority(PRIO_PROCESS, tid, current - 1) == 0;
}

namespace {

// The calling thread's id, asked of the system once per thread (0: not yet).
thread_local uint32_t t_threadId = 0;

// A forked child's only thread inherits the forking thread's cached id,
// which is not its own: it must ask again.
void ForgetThreadIdInChild() { t_threadId = 0; }

}  // namespace

uint32_t CurrentThreadId() {
  if (t_threadId == 0) {
    static const bool forgetOnFork = pthread_atfork(nullptr, nullptr, &ForgetThreadIdInChild) == 0;
    (void)forgetOnFork;
    t_threadId = static_cast<uint32_t>(syscall(SYS_gettid));
  }
  return t_threadId;
}

void SleepMs(uint32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void SleepUs(uint32_t microseconds) {
  std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
}

bool PreferPreciseSleeps() {
  constexpr unsigned long kSlackNanoseconds = 1000;
  return prctl(PR_SET_TIMERSLACK, kSlackNanoseconds, 0, 0, 0) == 0;
}

void YieldProcessor() { std::this_thread::yield(); }

}  // namespace platform
