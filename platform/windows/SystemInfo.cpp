#include "platform/SystemInfo.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "platform/windows/WideText.h"

namespace platform {

bool EnvironmentValue(const char* name, std::string& value) {
  // The size asked for includes the terminating zero; a variable may change
  // between the two calls, so the reading is tried again a few times.
  for (int attempt = 0; attempt < 4; ++attempt) {
    const DWORD needed = GetEnvironmentVariableA(name, nullptr, 0);
    if (needed == 0) {
      return false;
    }
    std::vector<char> text(needed);
    const DWORD length = GetEnvironmentVariableA(name, text.data(), needed);
    if (length < needed) {
      value.assign(text.data(), length);
      return true;
    }
  }
  return false;
}

bool SetEnvironmentValue(const char* name, const char* value) {
  return SetEnvironmentVariableA(name, value) != 0;
}

uint32_t ProcessorCount() {
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? info.dwNumberOfProcessors : 1;
}

uint32_t UsableProcessorCount() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0) {
    return ProcessorCount();
  }
  // The mask covers the process's processor group (at most 64 processors).
  uint32_t count = 0;
  for (; process != 0; process &= process - 1) {
    ++count;
  }
  return count;
}

namespace {

// The full file name of a module (null: the executable), however long.
std::wstring ModuleFileName(HMODULE module) {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) {
      return std::wstring();
    }
    if (length < buffer.size()) {
      return std::wstring(buffer.data(), length);
    }
    if (buffer.size() >= 32768) {  // the longest path the system has
      return std::wstring();
    }
    buffer.resize(buffer.size() * 2);
  }
}

// The product version in the version resource of a module.
bool ReadProductVersion(HMODULE module, ProductVersion& version) {
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(VS_VERSION_INFO), MAKEINTRESOURCEW(16));
  HGLOBAL loaded = found != nullptr ? LoadResource(module, found) : nullptr;
  const void* resource = loaded != nullptr ? LockResource(loaded) : nullptr;
  const DWORD size = found != nullptr ? SizeofResource(module, found) : 0;
  if (resource == nullptr || size == 0) {
    return false;
  }
  // A copy of its own, with room for what VerQueryValue may add.
  std::vector<unsigned char> data(static_cast<size_t>(size) * 2);
  std::memcpy(data.data(), resource, size);
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) ||
      fixed == nullptr || length < sizeof(VS_FIXEDFILEINFO) || fixed->dwSignature != 0xFEEF04BD) {
    return false;
  }
  version = ProductVersion{HIWORD(fixed->dwProductVersionMS), LOWORD(fixed->dwProductVersionMS),
                           HIWORD(fixed->dwProductVersionLS), LOWORD(fixed->dwProductVersionLS)};
  return true;
}

}  // namespace

std::string ExecutableFolder() {
  const std::wstring path = ModuleFileName(nullptr);
  const size_t separator = path.find_last_of(L"\\/");
  std::string folder;
  if (separator == std::wstring::npos || !windows::ToUtf8(path.substr(0, separator + 1), folder)) {
    return std::string();
  }
  return folder;
}

std::string SharedLibraryFileName(const std::string& baseName) { return baseName + ".dll"; }

bool FindLibraryVersion(const char* libraryName, ProductVersion& version) {
  std::wstring name;
  if (libraryName == nullptr || *libraryName == '\0' || !windows::ToWide(libraryName, name)) {
    return false;
  }
  // The host normally has its core library loaded already: that very module.
  // Otherwise the system looks the name up as it would load it, and maps the
  // file for reading only (none of its code runs).
  HMODULE loaded = GetModuleHandleW(name.c_str());
  if (loaded != nullptr) {
    return ReadProductVersion(loaded, version);
  }
  HMODULE mapped = LoadLibraryExW(name.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (mapped == nullptr) {
    return false;
  }
  const bool read = ReadProductVersion(mapped, version);
  FreeLibrary(mapped);
  return read;
}

}  // namespace platform
