#include "platform/Semaphore.h"

#include <fcntl.h>
#include <semaphore.h>

#include <cerrno>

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
  while (sem_wait(handle_->semaphore) != 0 && errno == EINTR) {
  }
}

void Semaphore::RemoveName(const std::string& name) { sem_unlink(SystemName(name).c_str()); }

}  // namespace platform
