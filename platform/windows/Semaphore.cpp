#include "platform/Semaphore.h"

#include <windows.h>

#include <climits>

namespace platform {

struct Semaphore::Handle {
  HANDLE object = nullptr;
  bool named = false;  // an auto-reset event, not a semaphore
};

Semaphore::Semaphore() : handle_(std::make_unique<Handle>()) {
  handle_->object = CreateSemaphoreW(nullptr, 0, LONG_MAX, nullptr);
}

Semaphore::Semaphore(const std::string& name) : handle_(std::make_unique<Handle>()) {
  // An event of that name that exists already is opened instead.
  handle_->object = CreateEventA(nullptr, FALSE, FALSE, name.c_str());
  handle_->named = true;
}

Semaphore::~Semaphore() {
  if (handle_->object != nullptr) {
    CloseHandle(handle_->object);
  }
}

bool Semaphore::IsValid() const { return handle_->object != nullptr; }

void Semaphore::Post() {
  if (handle_->object == nullptr) {
    return;
  }
  if (handle_->named) {
    SetEvent(handle_->object);
  } else {
    ReleaseSemaphore(handle_->object, 1, nullptr);
  }
}

void Semaphore::Wait() {
  if (handle_->object != nullptr) {
    WaitForSingleObject(handle_->object, INFINITE);
  }
}

bool Semaphore::Wait(uint32_t timeoutMs) {
  return handle_->object != nullptr &&
         WaitForSingleObject(handle_->object, timeoutMs) == WAIT_OBJECT_0;
}

// Names live as long as an object of that name is open.
void Semaphore::RemoveName(const std::string&) {}

}  // namespace platform
