/*
 * Checks shared ownership through TSmartPtr with an object whose destructor raises a counter, so a
 * test sees exactly when the last holder lets go.
 */
#include <gtest/gtest.h>

#include <memory>

#include "presets/SmartPtr.h"

namespace {

struct Counted {
  explicit Counted(int& destroyed) : destroyed_(destroyed) {}
  virtual ~Counted() { ++destroyed_; }
  int& destroyed_;
};

TEST(SmartPtr, DestroysTheObjectWhenTheLastPointerLetsGo) {
  int destroyed = 0;
  TSmartPtr<Counted> first;
  auto object = std::make_unique<Counted>(destroyed);
  Counted* raw = object.get();
  ASSERT_TRUE(first.Attach(object));
  EXPECT_EQ(object, nullptr);
  {
    TSmartPtr<Counted> second(first);
    TSmartPtr<Counted> third;
    third = second;
    EXPECT_EQ(third.Get(), raw);
    // The three holders are first, second and third.
    EXPECT_EQ(first.UseCount(), 3);
    second.Release();
    EXPECT_EQ(second.Get(), nullptr);
  }
  // Release emptied second and the end of the block ended third, so first alone keeps the object
  // alive.
  EXPECT_EQ(destroyed, 0);
  first.Release();
  EXPECT_EQ(destroyed, 1);
}

TEST(SmartPtr, AttachToAHeldPointerIsIgnoredAndEmptyCopiesStayEmpty) {
  int destroyed = 0;
  TSmartPtr<Counted> pointer;
  auto first = std::make_unique<Counted>(destroyed);
  auto second = std::make_unique<Counted>(destroyed);
  Counted* kept = first.get();
  ASSERT_TRUE(pointer.Attach(first));
  // A refused Attach leaves the unique_ptr filled, so the second object is destroyed by its own
  // owner.
  EXPECT_FALSE(pointer.Attach(second));
  EXPECT_NE(second, nullptr);  // still the caller's
  EXPECT_EQ(pointer.Get(), kept);
  TSmartPtr<Counted> empty;
  TSmartPtr<Counted> copy(empty);
  EXPECT_FALSE(copy);
  EXPECT_EQ(pointer.UseCount(), 1);
}

}  // namespace
