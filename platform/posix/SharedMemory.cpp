#include "platform/SharedMemory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {
std::string SystemName(const std::string& name) { return "/" + name; }
}  // namespace

struct SharedMemory::System {
  std::size_t size = 0;  // of the mapping
};

SharedMemory::SharedMemory(const std::string& name, std::size_t size)
    : system_(std::make_unique<System>()) {
  system_->size = size;
  const int descriptor = shm_open(SystemName(name).c_str(), O_RDWR | O_CREAT, 0600);
  if (descriptor < 0) {
    return;
  }
  // Growing a new object zero-fills it; an existing one of this size is kept.
  struct stat status {};
  const bool sized =
      fstat(descriptor, &status) == 0 && (static_cast<std::size_t>(status.st_size) >= size ||
                                          ftruncate(descriptor, static_cast<off_t>(size)) == 0);
  if (sized) {
    void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
    if (mapped != MAP_FAILED) {
      data_ = mapped;
    }
  }
  close(descriptor);
}

SharedMemory::~SharedMemory() {
  if (data_ != nullptr) {
    munmap(data_, system_->size);
  }
}

void SharedMemory::RemoveName(const std::string& name) { shm_unlink(SystemName(name).c_str()); }

}  // namespace platform
