#include "platform/File.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string_view>
#include <utility>

#include "platform/windows/ScopedHandle.h"
#include "platform/windows/WideText.h"

namespace platform {

struct File::System {
  windows::ScopedHandle handle;
};

File::File() = default;

File::~File() { Close(); }

bool File::Open(const std::string& path, bool mustExist, bool readOnly) {
  Close();
  std::wstring widePath;
  if (path.empty() || !windows::ToWide(path, widePath)) {
    return false;
  }
  const DWORD access = readOnly ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
  windows::ScopedHandle opened(
      CreateFileW(widePath.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  mustExist ? OPEN_EXISTING : OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!opened.IsValid()) {
    return false;
  }
  system_ = std::make_unique<System>();
  system_->handle = std::move(opened);
  return true;
}

bool File::IsOpen() const { return system_ != nullptr; }

int64_t File::RegularFileSize() const {
  // A folder cannot be opened this way at all; devices and pipes are no disk files.
  LARGE_INTEGER size{};
  if (!system_ || GetFileType(system_->handle.Get()) != FILE_TYPE_DISK ||
      !GetFileSizeEx(system_->handle.Get(), &size)) {
    return -1;
  }
  return static_cast<int64_t>(size.QuadPart);
}

void File::Close() { system_.reset(); }

// The folder's attributes say nothing of who may write in it (the read-only
// one is not kept for folders), so a file is made in it and at once removed.
bool IsWritableFolder(const std::string& path) {
  std::wstring folder;
  if (path.empty() || !windows::ToWide(path, folder)) {
    return false;
  }
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return false;
  }
  if (folder.back() != L'\\' && folder.back() != L'/') {
    folder += L'\\';
  }
  const std::wstring probe =
      folder + L".write-check-" + std::to_wstring(GetCurrentProcessId()) + L".tmp";
  // Removed by its close.
  const windows::ScopedHandle probeFile(
      CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  return probeFile.IsValid();
}

// Empty names are refused here because ToWide accepts empty text. An existing target is replaced;
// without MOVEFILE_COPY_ALLOWED a move to another volume fails.
bool RenameFile(const std::string& from, const std::string& to) {
  std::wstring wideFrom;
  std::wstring wideTo;
  return !from.empty() && !to.empty() && windows::ToWide(from, wideFrom) &&
         windows::ToWide(to, wideTo) &&
         MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

namespace {

bool IsControlByte(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

// CON, PRN, AUX, NUL, COM1-9 and LPT1-9 name devices in every folder, with
// any extension, in any case.
bool IsDeviceName(const std::string& name) {
  std::string base = name.substr(0, name.find('.'));
  while (!base.empty() && base.back() == ' ') {
    base.pop_back();
  }
  std::transform(base.begin(), base.end(), base.begin(), [](char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  });
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL") {
    return true;
  }
  return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
         base[3] >= '1' && base[3] <= '9';
}

}  // namespace

bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.back() == '.' || name.back() == ' ') {
    return false;
  }
  const bool reservedCharacter = std::any_of(name.begin(), name.end(), [](char c) {
    return IsControlByte(static_cast<unsigned char>(c)) ||
           std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos;
  });
  return !reservedCharacter && !IsDeviceName(name);
}

}  // namespace platform
