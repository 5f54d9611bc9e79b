/*
 * Opens, measures, closes and renames disk files through the wide Win32 calls, taking paths in
 * UTF-8. A null handle is the one mark of a closed file, and each Open starts by closing what was
 * open before.
 */
#include "platform/File.h"

#include <windows.h>

#include "platform/windows/WideText.h"

namespace platform {

File::~File() { Close(); }

bool File::Open(const std::string& path, bool mustExist, bool readOnly) {
  Close();
  std::wstring widePath;
  if (path.empty() || !windows::ToWide(path, widePath)) {
    return false;
  }
  const DWORD access = readOnly ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
  HANDLE opened =
      CreateFileW(widePath.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  mustExist ? OPEN_EXISTING : OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (opened == INVALID_HANDLE_VALUE) {
    return false;
  }
  // INVALID_HANDLE_VALUE is not null, so it must never get this far: IsOpen and Close test for
  // null alone.
  handle_ = opened;
  return true;
}

bool File::IsOpen() const { return handle_ != nullptr; }

int64_t File::RegularFileSize() const {
  // A folder cannot be opened this way at all; devices and pipes are no disk files.
  LARGE_INTEGER size{};
  if (handle_ == nullptr || GetFileType(handle_) != FILE_TYPE_DISK ||
      !GetFileSizeEx(handle_, &size)) {
    return -1;
  }
  return static_cast<int64_t>(size.QuadPart);
}

void File::Close() {
  if (handle_ != nullptr) {
    CloseHandle(handle_);
    handle_ = nullptr;
  }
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

}  // namespace platform
