// ScopedHandle: a handle of a kernel object (event, semaphore, thread, file,
// file mapping) that is closed with the object, as Chromium's
// base::win::ScopedHandle. The system's functions give either null or
// INVALID_HANDLE_VALUE for "no handle"; both are kept as null, so IsValid
// tells every failure.
#pragma once

#include <windows.h>

namespace platform {
namespace windows {

class ScopedHandle {
public:
  ScopedHandle() = default;
  explicit ScopedHandle(HANDLE handle) { Reset(handle); }
  ~ScopedHandle() { Reset(); }
  ScopedHandle(ScopedHandle&& other) noexcept : handle_(other.Release()) {}
  ScopedHandle& operator=(ScopedHandle&& other) noexcept {
    Reset(other.Release());
    return *this;
  }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;

  bool IsValid() const { return handle_ != nullptr; }
  HANDLE Get() const { return handle_; }

  // Closes the handle held, if any, and holds `handle` instead.
  void Reset(HANDLE handle = nullptr) {
    if (handle_ != nullptr) {
      CloseHandle(handle_);
    }
    handle_ = handle == INVALID_HANDLE_VALUE ? nullptr : handle;
  }
  // Closes the handle now; false when the system refuses, which for a
  // written file can mean that its last bytes did not reach the disk.
  bool Close() {
    const HANDLE handle = Release();
    return handle == nullptr || CloseHandle(handle) != FALSE;
  }
  // Gives the handle up without closing it.
  HANDLE Release() {
    const HANDLE handle = handle_;
    handle_ = nullptr;
    return handle;
  }

private:
  HANDLE handle_ = nullptr;
};

}  // namespace windows
}  // namespace platform
