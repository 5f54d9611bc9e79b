#include "platform/SystemInfo.h"

#include <windows.h>

#include <memory>
#include <vector>

#include "platform/windows/WideText.h"

namespace platform {

uint32_t ProcessorCount() {
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? info.dwNumberOfProcessors : 1;
}

namespace {

// The full file name of a module (null: the executable), however long.
std::wstring ModuleFileName(HMODULE module) {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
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

// The product version in a file's version resource.
bool ReadProductVersion(const std::wstring& file, ProductVersion& version) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
  if (size == 0) {
    return false;
  }
  std::vector<unsigned char> data(size);
  if (!GetFileVersionInfoW(file.c_str(), 0, size, data.data())) {
    return false;
  }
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
  // The host normally has its core library loaded already: that very file.
  // Otherwise the system looks the name up as it would load it.
  HMODULE loaded = GetModuleHandleW(name.c_str());
  const std::wstring file = loaded != nullptr ? ModuleFileName(loaded) : name;
  return !file.empty() && ReadProductVersion(file, version);
}

}  // namespace platform
