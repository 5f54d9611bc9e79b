// Slot 0 of every interface between the host and the capture driver, in the
// layout of the platform's usual compiler, so that a host built with it
// calls every later slot where the other side put it.
//
// Linux (g++, clang): slot 0 is the virtual destructor.
//
// Windows (hosts built with MSVC): slot 0 is MSVC's "scalar deleting
// destructor", one slot taking a flags word: bit 0 set destroys the object
// and frees it, clear only destroys it. The interfaces declare it as the
// function DeletingDestructor, and their own destructor is protected and not
// virtual: an object is only ever destroyed through slot 0, by the side that
// made it or through slot 0, never with delete on an interface pointer.
//
//   class IExample {
//     NEWORISTRA_INTERFACE_SLOT0(IExample)
//     virtual void First() = 0;  // slot 1
//   };
//   class IExampleEx : public IExample {
//     NEWORISTRA_INTERFACE_INHERITS_SLOT0(IExampleEx)
//     virtual void Second() = 0;  // slot 2
//   };
//   class CExample final : public IExample {
//   public:
//     NEWORISTRA_OBJECT_SLOT0(CExample)
//     void First() override;
//   };
//   DeleteInterfaceObject(example);  // destroys it through slot 0
//
// A class that implements interfaces and is destroyed through a pointer to a
// base of its own declares its destructor virtual (not override: on Windows
// the interface's destructor is not virtual).
#pragma once

#if defined(_WIN32)

// Bit 0 of DeletingDestructor's flags: free the object once destroyed.
#define NEWORISTRA_DELETE_FLAG 1u

#define NEWORISTRA_INTERFACE_SLOT0(Interface)           \
public:                                                 \
  virtual void* DeletingDestructor(unsigned flags) = 0; \
                                                        \
protected:                                              \
  ~Interface() = default;                               \
                                                        \
public:

// An interface that extends another keeps its slot 0 and its destructor
// protected.
#define NEWORISTRA_INTERFACE_INHERITS_SLOT0(Interface) \
protected:                                             \
  ~Interface() = default;                              \
                                                       \
public:

#define NEWORISTRA_OBJECT_SLOT0(Class)                \
  void* DeletingDestructor(unsigned flags) override { \
    if ((flags & NEWORISTRA_DELETE_FLAG) != 0) {      \
      delete this;                                    \
    } else {                                          \
      this->~Class();                                 \
    }                                                 \
    return this;                                      \
  }

#else

#define NEWORISTRA_INTERFACE_SLOT0(Interface) \
public:                                       \
  virtual ~Interface() = default;

#define NEWORISTRA_INTERFACE_INHERITS_SLOT0(Interface) public:

#define NEWORISTRA_OBJECT_SLOT0(Class)

#endif

namespace korvel {
namespace ipcapture {

// Destroys and frees an object that was handed across the interface, through
// its slot 0; null is ignored.
template <typename Interface>
void DeleteInterfaceObject(Interface* object) {
  if (object == nullptr) {
    return;
  }
#if defined(_WIN32)
  object->DeletingDestructor(NEWORISTRA_DELETE_FLAG);
#else
  delete object;
#endif
}

}  // namespace ipcapture
}  // namespace korvel
