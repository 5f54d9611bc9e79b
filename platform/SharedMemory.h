// A block of memory shared by name between processes. A block that did not
// exist before is zero-filled; one that exists is shared with its creator.
// Linux: POSIX shared memory; Windows: a named file mapping backed by the
// paging file, which the system removes with its last user.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace platform {

class SharedMemory {
public:
  SharedMemory(const std::string& name, std::size_t size);
  ~SharedMemory();
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;

  // The mapped block, or null when the name was refused.
  void* Data() const { return data_; }

  // Removes the name from the system (mapped blocks stay valid).
  static void RemoveName(const std::string& name);

private:
  // What the system needs to unmap the block (platform/posix/,
  // platform/windows/).
  struct System;

  void* data_ = nullptr;
  const std::unique_ptr<System> system_;
};

}  // namespace platform
