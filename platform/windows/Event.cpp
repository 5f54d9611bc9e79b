#include "platform/Event.h"

#include <windows.h>

namespace platform {

namespace {

DWORD WaitTime(uint32_t timeoutMs) { return timeoutMs == kWaitForever ? INFINITE : timeoutMs; }

}  // namespace

Event::Event(ResetMode mode, bool initiallySignalled)
    : handle_(CreateEventW(nullptr, mode == ResetMode::Manual, initiallySignalled, nullptr)),
      manualReset_(mode == ResetMode::Manual) {}

Event::~Event() {
  if (handle_ != nullptr) {
    CloseHandle(handle_);
  }
}

void Event::Set() {
  if (handle_ != nullptr) {
    SetEvent(handle_);
  }
}

void Event::Reset() {
  if (handle_ != nullptr) {
    ResetEvent(handle_);
  }
}

bool Event::Wait(uint32_t timeoutMs) {
  // An abandoned wait only concerns mutexes; events are either signalled or not.
  return handle_ != nullptr && WaitForSingleObject(handle_, WaitTime(timeoutMs)) == WAIT_OBJECT_0;
}

bool Event::IsSignalled() {
  if (handle_ == nullptr || WaitForSingleObject(handle_, 0) != WAIT_OBJECT_0) {
    return false;
  }
  if (!manualReset_) {
    SetEvent(handle_);  // looking must not consume it
  }
  return true;
}

int Event::WaitForAny(Event* const* events, std::size_t count, uint32_t timeoutMs) {
  if (events == nullptr || count == 0 || count > kMaxWaitObjects) {
    return -1;
  }
  HANDLE handles[kMaxWaitObjects];
  for (std::size_t i = 0; i < count; ++i) {
    if (events[i] == nullptr || events[i]->handle_ == nullptr) {
      return -1;
    }
    handles[i] = events[i]->handle_;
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
