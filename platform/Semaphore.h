// A semaphore that releases one waiter per Post, private to the process or
// shared by name between processes. Linux: a POSIX semaphore (counting, also
// when named). Windows: a private one is a counting semaphore; a named one is
// the system's auto-reset event of that name, which holds at most one Post
// that no waiter has taken yet, so that it is the same object as the named
// events of locks built on that form.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class Semaphore {
public:
  // A private semaphore with count 0.
  Semaphore();
  // The system-wide semaphore of this name, created with count 0 when it does
  // not exist yet. Check IsValid: the name may be refused.
  explicit Semaphore(const std::string& name);
  ~Semaphore();
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;

  bool IsValid() const;
  void Post();
  // Waits without limit until the count is above 0, then takes one.
  void Wait();
  // The same, for at most `timeoutMs`; false when none came in time.
  bool Wait(uint32_t timeoutMs);

  // Removes a named semaphore from the system (users keep theirs open).
  static void RemoveName(const std::string& name);

private:
  struct Handle;
  std::unique_ptr<Handle> handle_;
};

}  // namespace platform
