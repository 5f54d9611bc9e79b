#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/Mutex.h"

namespace {

// TryLock takes a free lock and refuses one another thread holds (the UDP
// port's close relies on both), on either platform's lock.
// Written so that the lock analysis follows every TryLock to its Unlock.
bool TakesAndGivesBack(platform::Mutex& mutex) {
  if (!mutex.TryLock()) {
    return false;
  }
  mutex.Unlock();
  return true;
}

TEST(Mutex, TryLockTakesOnlyAFreeLock) {
  platform::Mutex mutex;
  if (!mutex.TryLock()) {
    FAIL() << "a free lock was refused";
  }
  std::atomic<bool> takenElsewhere{true};
  std::thread other([&] { takenElsewhere = TakesAndGivesBack(mutex); });
  other.join();
  EXPECT_FALSE(takenElsewhere);
  mutex.Unlock();

  std::thread after([&] { takenElsewhere = TakesAndGivesBack(mutex); });
  after.join();
  EXPECT_TRUE(takenElsewhere);
}

}  // namespace
