#include "platform/SystemInfo.h"

#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <sched.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace platform {

bool EnvironmentValue(const char* name, std::string& value) {
  const char* found = std::getenv(name);
  if (found == nullptr) {
    return false;
  }
  value = found;
  return true;
}

bool SetEnvironmentValue(const char* name, const char* value) {
  return setenv(name, value, 1) == 0;
}

uint32_t ProcessorCount() {
  const long count = sysconf(_SC_NPROCESSORS_ONLN);
  return count > 0 ? static_cast<uint32_t>(count) : 1;
}

uint32_t UsableProcessorCount() {
  cpu_set_t usable;
  CPU_ZERO(&usable);
  if (sched_getaffinity(0, sizeof(usable), &usable) != 0) {
    return ProcessorCount();
  }
  const int count = CPU_COUNT(&usable);
  return count > 0 ? static_cast<uint32_t>(count) : 1;
}

std::string ExecutableFolder() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (length <= 0) {
    return std::string();
  }
  // readlink writes no terminating zero, so the returned length sets the end of the string.
  std::string executable(path, static_cast<size_t>(length));
  const size_t slash = executable.rfind('/');
  return slash == std::string::npos ? std::string() : executable.substr(0, slash + 1);
}

std::string SharedLibraryFileName(const std::string& baseName) { return "lib" + baseName + ".so"; }

bool ParseVersionSuffix(const std::string& fileName, const std::string& prefix,
                        ProductVersion& version) {
  const std::string lead = prefix + ".";
  // A file name shorter than the lead compares unequal, so position never starts past the end.
  if (fileName.compare(0, lead.size(), lead) != 0) {
    return false;
  }
  ProductVersion parsed{};
  size_t position = lead.size();
  for (size_t part = 0; part < parsed.size(); ++part) {
    if (part > 0) {
      if (position >= fileName.size() || fileName[position] != '.') {
        return false;
      }
      ++position;
    }
    uint32_t value = 0;
    size_t digits = 0;
    while (position < fileName.size() && fileName[position] >= '0' && fileName[position] <= '9') {
      value = value * 10 + static_cast<uint32_t>(fileName[position] - '0');
      // Checked after each digit: value is at most 65535 before the next one, and 65535 * 10 + 9
      // fits easily in 32 bits.
      if (value > 0xFFFF) {
        return false;
      }
      ++position;
      ++digits;
    }
    if (digits == 0) {
      return false;
    }
    parsed[part] = static_cast<uint16_t>(value);
  }
  if (position != fileName.size()) {
    return false;
  }
  // Stored only after the whole name has matched, so a refused name leaves the caller's version
  // unchanged.
  version = parsed;
  return true;
}

namespace {

struct LibraryCloser {
  void operator()(void* handle) const {
    if (handle != nullptr) {
      dlclose(handle);
    }
  }
};
using LibraryHandle = std::unique_ptr<void, LibraryCloser>;

// Path of the file behind a loaded library, with symbolic links resolved.
std::string RealFileName(void* handle) {
  link_map* map = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr) {
    return std::string();
  }
  // Given a null buffer, realpath allocates the result with malloc, hence free as the deleter.
  std::unique_ptr<char, decltype(&free)> resolved(realpath(map->l_name, nullptr), &free);
  if (!resolved) {
    return std::string();
  }
  const std::string path(resolved.get());
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool FindLibraryVersion(const char* libraryName, ProductVersion& version) {
  if (libraryName == nullptr || *libraryName == '\0') {
    return false;
  }
  // The host normally has its core library loaded already; only when it has
  // not is the library looked up (and loaded for the moment) by the loader.
  LibraryHandle handle(dlopen(libraryName, RTLD_LAZY | RTLD_NOLOAD));
  // RTLD_NOLOAD still adds a reference when it finds the library, so the dlclose in LibraryCloser
  // balances either way of getting the handle.
  if (!handle) {
    handle.reset(dlopen(libraryName, RTLD_LAZY | RTLD_LOCAL));
  }
  if (!handle) {
    return false;
  }
  // RealFileName drops the folder, so a libraryName that contains a slash can never match here.
  return ParseVersionSuffix(RealFileName(handle.get()), libraryName, version);
}

}  // namespace platform
