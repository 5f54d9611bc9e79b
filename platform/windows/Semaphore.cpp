#include "platform/Semaphore.h"

#include <windows.h>

#include <climits>

#include "platform/windows/ScopedHandle.h"

namespace platform {

struct Semaphore::Handle {
  windows::ScopedHandle object;
  bool named = false;  // an auto-reset event, not a semaphore
};

Semaphore::Semaphore() : handle_(std::make_unique<Handle>()) {
  handle_->object.Reset(CreateSemaphoreW(nullptr, 0, LONG_MAX, nullptr));
}

Semaphore::Semaphore(const std::string& name) : handle_(std::make_unique<Handle>()) {
  // An event of that name that exists already is opened instead.
  handle_->object.Reset(CreateEventA(nullptr, FALSE, FALSE, name.c_str()));
  handle_->named = true;
}

Semaphore::~Semaphore() = default;

bool Semaphore::IsValid() const { return handle_->object.IsValid(); }

void Semaphore::Post() {
  if (!handle_->object.IsValid()) {
    return;
  }
  if (handle_->named) {
    SetEvent(handle_->object.Get());
  } else {
    ReleaseSemaphore(handle_->object.Get(), 1, nullptr);
  }
}

void Semaphore::Wait() {
  if (handle_->object.IsValid()) {
    WaitForSingleObject(handle_->object.Get(), INFINITE);
  }
}

bool Semaphore::Wait(uint32_t timeoutMs) {
  return handle_->object.IsValid() &&
         WaitForSingleObject(handle_->object.Get(), timeoutMs) == WAIT_OBJECT_0;
}

// Names live as long as an object of that name is open.
void Semaphore::RemoveName(const std::string&) {}

}  // namespace platform
