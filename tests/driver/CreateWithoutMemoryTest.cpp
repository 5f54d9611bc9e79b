// CreateIPCapture when memory runs out: each allocation the creation makes
// is failed in turn, and the host gets no driver, never an exception.
//
// This test program's operator new can be told to fail: it counts down the
// allocations of the thread that armed it and fails the one at zero.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "host/Exports.h"

namespace {

// Allocations of this thread still allowed before one fails; -1: none fails.
thread_local long allocationsBeforeFailure = -1;

void* Allocate(std::size_t size) {
  if (allocationsBeforeFailure == 0) {
    throw std::bad_alloc();
  }
  if (allocationsBeforeFailure > 0) {
    --allocationsBeforeFailure;
  }
  void* memory = std::malloc(size == 0 ? 1 : size);
  if (memory == nullptr) {
    throw std::bad_alloc();
  }
  return memory;
}

}  // namespace

// The replacements hand memory from malloc to free; GCC cannot see that the
// new and delete here pair with each other.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace {

TEST(CreateWithoutMemory, EveryFailedAllocationGivesNoDriverAndNoException) {
  long failures = 0;
  korvel::ipcapture::IIPCaptureDriverEx3* driver = nullptr;
  for (long allowed = 0; allowed < 1000 && driver == nullptr; ++allowed) {
    bool threw = false;
    allocationsBeforeFailure = allowed;
    try {
      driver = CreateIPCapture();
    } catch (...) {
      threw = true;
    }
    allocationsBeforeFailure = -1;
    EXPECT_FALSE(threw) << "an exception left CreateIPCapture when allocation " << allowed
                        << " failed";
    if (driver == nullptr) {
      ++failures;
    }
  }
  // The driver itself and its lock are allocated: at least two can fail.
  EXPECT_GE(failures, 2);
  ASSERT_NE(driver, nullptr);
  DeleteIPCapture(driver);
}

}  // namespace
