#include "platform/SharedMemory.h"

#include <windows.h>

#include <cstdint>
#include <utility>

#include "platform/windows/ScopedHandle.h"

namespace platform {

struct SharedMemory::System {
  windows::ScopedHandle mapping;
};

SharedMemory::SharedMemory(const std::string& name, std::size_t size)
    : system_(std::make_unique<System>()) {
  const uint64_t bytes = size;
  windows::ScopedHandle mapping(CreateFileMappingA(
      INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, static_cast<DWORD>(bytes >> 32),
      static_cast<DWORD>(bytes & 0xFFFFFFFFu), name.c_str()));
  if (!mapping.IsValid()) {
    return;
  }
  // A mapping of that name made by another user may be smaller than asked.
  void* view = MapViewOfFile(mapping.Get(), FILE_MAP_WRITE, 0, 0, 0);
  MEMORY_BASIC_INFORMATION region{};
  if (view == nullptr || VirtualQuery(view, &region, sizeof(region)) == 0 ||
      region.RegionSize < size) {
    if (view != nullptr) {
      UnmapViewOfFile(view);
    }
    return;
  }
  system_->mapping = std::move(mapping);
  data_ = view;
}

SharedMemory::~SharedMemory() {
  if (data_ != nullptr) {
    UnmapViewOfFile(data_);
  }
}

// Names live as long as a mapping of that name is open.
void SharedMemory::RemoveName(const std::string&) {}

}  // namespace platform
