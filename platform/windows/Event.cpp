#include "platform/Event.h"

#include <windows.h>

#include <memory>

#include "platform/windows/ScopedHandle.h"

namespace platform {

namespace {

DWORD WaitTime(uint32_t timeoutMs) { return timeoutMs == kWaitForever ? INFINITE : timeoutMs; }

}  // namespace

// The system's unnamed event object; null when it could not be made.
struct Event::System {
  windows::ScopedHandle handle;
  bool manualReset = false;
};

Event::Event(ResetMode mode, bool initiallySignalled) : system_(std::make_unique<System>()) {
  system_->manualReset = mode == ResetMode::Manual;
  system_->handle.Reset(
      CreateEventW(nullptr, system_->manualReset ? TRUE : FALSE, initiallySignalled, nullptr));
}

Event::~Event() = default;

void Event::Set() {
  if (system_->handle.IsValid()) {
    SetEvent(system_->handle.Get());
  }
}

void Event::Reset() {
  if (system_->handle.IsValid()) {
    ResetEvent(system_->handle.Get());
  }
}

bool Event::Wait(uint32_t timeoutMs) {
  // An abandoned wait only concerns mutexes; events are either signalled or not.
  return system_->handle.IsValid() &&
         WaitForSingleObject(system_->handle.Get(), WaitTime(timeoutMs)) == WAIT_OBJECT_0;
}

bool Event::IsSignalled() {
  const HANDLE handle = system_->handle.Get();
  if (handle == nullptr || WaitForSingleObject(handle, 0) != WAIT_OBJECT_0) {
    return false;
  }
  if (!system_->manualReset) {
    SetEvent(handle);  // looking must not consume it
  }
  return true;
}

int Event::WaitForAny(Event* const* events, std::size_t count, uint32_t timeoutMs) {
  if (events == nullptr || count == 0 || count > kMaxWaitObjects) {
    return -1;
  }
  HANDLE handles[kMaxWaitObjects];
  for (std::size_t i = 0; i < count; ++i) {
    if (events[i] == nullptr || !events[i]->system_->handle.IsValid()) {
      return -1;
    }
    handles[i] = events[i]->system_->handle.Get();
  }
  // The system reports the lowest signalled index and consumes only that
  // event when it resets itself.
  const DWORD result =
      WaitForMultipleObjects(static_cast<DWORD>(count), handles, FALSE, WaitTime(timeoutMs));
  if (result >= WAIT_OBJECT_0 && result < WAIT_OBJECT_0 + count) {
    return static_cast<int>(result - WAIT_OBJECT_0);
  }
  return -1;
}

}  // namespace platform
