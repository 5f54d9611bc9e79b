// Slot 0 of an object handed across the interface destroys it: through
// DeleteInterfaceObject, and on Windows also through the raw slot, called as
// a host built with MSVC calls it.
#include <gtest/gtest.h>

#include <new>

#include "host/InterfaceLayout.h"

namespace {

class ICounted {
  NEWORISTRA_INTERFACE_SLOT0(ICounted)
  virtual int Value() = 0;  // slot 1
};

int g_destroyed = 0;

class CCounted final : public ICounted {
public:
  ~CCounted() { ++g_destroyed; }
  NEWORISTRA_OBJECT_SLOT0(CCounted)
  int Value() override { return 7; }
};

TEST(InterfaceLayout, DeleteInterfaceObjectDestroysThroughSlotZeroAndIgnoresNull) {
  g_destroyed = 0;
  ICounted* object = new CCounted();
  EXPECT_EQ(object->Value(), 7);
  korvel::ipcapture::DeleteInterfaceObject(object);
  EXPECT_EQ(g_destroyed, 1);
  korvel::ipcapture::DeleteInterfaceObject<ICounted>(nullptr);
  EXPECT_EQ(g_destroyed, 1);
}

#if defined(_WIN32)
// Slot 0 as an MSVC host calls it: the first entry of the table, with the
// object and the flags.
void* CallSlotZero(ICounted* object, unsigned flags) {
  using SlotZero = void* (*)(ICounted*, unsigned);
  SlotZero* table = *reinterpret_cast<SlotZero**>(object);
  return table[0](object, flags);
}

TEST(InterfaceLayout, SlotZeroFreesWithBitZeroAndOnlyDestroysWithout) {
  g_destroyed = 0;
  ICounted* heap = new CCounted();
  EXPECT_EQ(CallSlotZero(heap, 1), heap);
  EXPECT_EQ(g_destroyed, 1);

  alignas(CCounted) unsigned char storage[sizeof(CCounted)];
  ICounted* placed = new (storage) CCounted();
  EXPECT_EQ(CallSlotZero(placed, 0), placed) << "destroyed in place, memory left alone";
  EXPECT_EQ(g_destroyed, 2);
}
#endif

}  // namespace
