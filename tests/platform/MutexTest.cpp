#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/Mutex.h"

namespace {

// TryLock takes a free lock and refuses one another thread holds (the UDP
// port's close relies on both), on either platform's lock.
TEST(Mutex, TryLockTakesOnlyAFreeLock) {
  platform::Mutex mutex;
  ASSERT_TRUE(mutex.TryLock());
  std::atomic<bool> takenElsewhere{true};
  std::thread other([&] {
    takenElsewhere = mutex.TryLock();
    if (takenElsewhere) mutex.Unlock();
  });
  other.join();
  EXPECT_FALSE(takenElsewhere);
  mutex.Unlock();

  std::thread after([&] {
    takenElsewhere = mutex.TryLock();
    if (takenElsewhere) mutex.Unlock();
  });
  after.join();
  EXPECT_TRUE(takenElsewhere);
}

}  // namespace
