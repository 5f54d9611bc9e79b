#include "platform/SharedMemory.h"

#include <windows.h>

#include <cstdint>

namespace platform {

SharedMemory::SharedMemory(const std::string& name, std::size_t size) {
  const uint64_t bytes = size;
  HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE,
                                      static_cast<DWORD>(bytes >> 32),
                                      static_cast<DWORD>(bytes & 0xFFFFFFFFu), name.c_str());
  if (mapping == nullptr) {
    return;
  }
  // A mapping of that name made by another user may be smaller than asked.
  void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0);
  MEMORY_BASIC_INFORMATION region{};
  if (view == nullptr || VirtualQuery(view, &region, sizeof(region)) == 0 ||
      region.RegionSize < size) {
    if (view != nullptr) {
      UnmapViewOfFile(view);
    }
    CloseHandle(mapping);
    return;
  }
  mapping_ = mapping;
  data_ = view;
}

SharedMemory::~SharedMemory() {
  if (data_ != nullptr) {
    UnmapViewOfFile(data_);
  }
  if (mapping_ != nullptr) {
    CloseHandle(mapping_);
  }
}

// Names live as long as a mapping of that name is open.
void SharedMemory::RemoveName(const std::string&) {}

}  // namespace platform
