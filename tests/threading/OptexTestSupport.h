// Helpers shared by the tests of the recursive lock.
#pragma once

#include <string>
#include <thread>
#include <utility>

#include "platform/Semaphore.h"
#include "platform/SharedMemory.h"
#include "platform/Thread.h"
#include "threading/Optex.h"

namespace threadingtest {

// Another thread's attempt to take the lock without waiting.
inline bool TryEnterFromAnotherThread(korvel::COptex& lock) {
  bool entered = false;
  std::thread other([&] {
    if (lock.TryEnter()) {
      entered = true;
      lock.Leave();
    }
  });
  other.join();
  return entered;
}

// A lock name no other test shares: the creating thread's id is unique in
// the system while the thread lives.
inline std::string UniqueLockName(const char* tag) {
  return std::string("korvel_test_") + tag + "_" + std::to_string(platform::CurrentThreadId());
}

// Removes the system names of a named lock before and after a test (on
// Windows they go with their last user anyway).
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

}  // namespace threadingtest
