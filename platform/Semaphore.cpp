#include "platform/Semaphore.h"

#include <fcntl.h>
#include <semaphore.h>

#include <cerrno>
#include <ctime>

namespace platform {

struct Semaphore::Handle {
  sem_t privateSemaphore{};
  sem_t* semaphore = nullptr;  // &privateSemaphore or a named one
  bool named = false;
};

namespace {
std::string SystemName(const std::string& name) { return "/" + name; }
}  // namespace

Semaphore::Semaphore() : handle_(std::make_unique<Handle>()) {
  if (sem_init(&handle_->privateSemaphore, 0, 0) == 0) {
    handle_->semaphore = &handle_->privateSemaphore;
  }
}

Semaphore::Semaphore(const std::string& name) : handle_(std::make_unique<Handle>()) {
  sem_t* opened = sem_open(SystemName(name).c_str(), O_CREAT, 0600, 0);
  if (opened != SEM_FAILED) {
    handle_->semaphore = opened;
    handle_->named = true;
  }
}

Semaphore::~Semaphore() {
  if (handle_->semaphore == nullptr) {
    return;
  }
  // Closing a named semaphore leaves its name and count in the system; sem_destroy is for unnamed
  // ones only.
  if (handle_->named) {
    sem_close(handle_->semaphore);
  } else {
    sem_destroy(handle_->semaphore);
  }
}

bool Semaphore::IsValid() const { return handle_->semaphore != nullptr; }

void Semaphore::Post() {
  if (handle_->semaphore != nullptr) {
    sem_post(handle_->semaphore);
  }
}

void Semaphore::Wait() {
  if (handle_->semaphore == nullptr) {
    return;
  }
  // A signal handler can end the wait with EINTR before a count was taken, so it starts again.
  while (sem_wait(handle_->semaphore) != 0 && errno == EINTR) {
  }
}

bool Semaphore::Wait(uint32_t timeoutMs) {
  if (handle_->semaphore == nullptr) {
    return false;
  }
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += static_cast<time_t>(timeoutMs / 1000);
  deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  for (;;) {
    if (sem_clockwait(handle_->semaphore, CLOCK_MONOTONIC, &deadline) == 0) {
      return true;
    }
    if (errno != EINTR) {
      return false;
    }
  }
}

void Semaphore::RemoveName(const std::string& name) { sem_unlink(SystemName(name).c_str()); }

}  // namespace platform
