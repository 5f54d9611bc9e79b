/*
 * Replaces a file's content by writing the new bytes to a temporary file beside it and moving that
 * over the target, so a failure before the move leaves the old content in place. Both public
 * operations first follow links to the real file and build the temporary name from the same
 * prefix, which is how the cleanup finds what an interrupted replacement left behind. The cleanup
 * reports nothing, while a failed replacement gives its reason as text.
 */
#include "platform/FileReplacement.h"

#include <windows.h>

#include <atomic>
#include <climits>
#include <vector>

#include "platform/windows/ScopedHandle.h"
#include "platform/windows/SystemError.h"
#include "platform/windows/WideText.h"

namespace platform {

namespace {

// Tries at a temporary name before giving up (another writer's name in use).
constexpr int kNameAttempts = 16;

// The result has no trailing separator, so callers add one: "C:\a.txt" gives "C:", and a bare
// "a.txt" gives ".".
std::wstring FolderOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? L"." : path.substr(0, slash);
}

std::wstring NameOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// The file a path ends at once its links are followed; the path itself when
// the file does not exist yet.
std::wstring FinalPath(const std::wstring& path) {
  // Access 0 asks only for the file's metadata, and full sharing lets the open succeed beside
  // other readers and writers.
  const windows::ScopedHandle file(
      CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsValid()) {
    return path;
  }
  std::vector<wchar_t> buffer(MAX_PATH);
  DWORD length = GetFinalPathNameByHandleW(file.Get(), buffer.data(),
                                           static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
  // When the buffer is too small the call returns the size needed, terminator included; on success
  // it returns the length without it. A 300-character path thus returns 301 for the first 260, and
  // 300 on the second call.
  if (length >= buffer.size()) {
    buffer.resize(length + 1);
    length = GetFinalPathNameByHandleW(file.Get(), buffer.data(), static_cast<DWORD>(buffer.size()),
                                       FILE_NAME_NORMALIZED);
  }
  if (length == 0 || length >= buffer.size()) {
    return path;
  }
  return std::wstring(buffer.data(), length);
}

std::string Reason(DWORD error) { return windows::SystemErrorText(error); }

}  // namespace

// For "a.txt" this gives ".a.txt.new-". Writer and cleanup must both use it, or leftovers are no
// longer found.
std::string TemporaryFilePrefix(const std::string& fileName) { return "." + fileName + ".new-"; }

void RemoveLeftoverTemporaries(const std::string& path) {
  std::wstring widePath;
  if (path.empty() || !windows::ToWide(path, widePath)) {
    return;
  }
  const std::wstring target = FinalPath(widePath);
  std::string name;
  std::wstring prefix;
  if (!windows::ToUtf8(NameOf(target), name) ||
      !windows::ToWide(TemporaryFilePrefix(name), prefix)) {
    return;
  }
  const std::wstring folder = FolderOf(target);
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW((folder + L"\\" + prefix + L"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    return;
  }
  do {
    // The search yields bare names, so the folder goes in front again.
    DeleteFileW((folder + L"\\" + found.cFileName).c_str());
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

bool ReplaceFileContent(const std::string& path, const std::string& bytes, std::string& reason) {
  static std::atomic<unsigned> counter{0};
  reason.clear();
  std::wstring widePath;
  // WriteFile takes a 32-bit length, so larger content is refused before anything is created.
  if (path.empty() || !windows::ToWide(path, widePath) || bytes.size() > UINT32_MAX) {
    reason = Reason(ERROR_INVALID_NAME);
    return false;
  }
  const std::wstring target = FinalPath(widePath);
  std::wstring prefix;
  std::string name;
  if (!windows::ToUtf8(NameOf(target), name) ||
      !windows::ToWide(TemporaryFilePrefix(name), prefix)) {
    reason = Reason(ERROR_INVALID_NAME);
    return false;
  }
  // In the target's own folder the final move stays a rename within one volume; without
  // MOVEFILE_COPY_ALLOWED a move to another volume fails.
  prefix = FolderOf(target) + L"\\" + prefix;
  std::wstring temporary;
  windows::ScopedHandle file;
  for (int attempt = 0; attempt < kNameAttempts && !file.IsValid(); ++attempt) {
    // The process id separates processes and the atomic counter separates threads and attempts.
    temporary = prefix + std::to_wstring(GetCurrentProcessId()) + L"-" +
                std::to_wstring(counter.fetch_add(1));
    file.Reset(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
    // Only a name already taken is worth another number; other errors would recur.
    if (!file.IsValid() && GetLastError() != ERROR_FILE_EXISTS) {
      break;
    }
  }
  if (!file.IsValid()) {
    reason = Reason(GetLastError());
    return false;
  }
  DWORD written = 0;
  DWORD error = ERROR_SUCCESS;
  if (!bytes.empty() &&
      (!WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
       written != bytes.size())) {
    // A short write may set no error, so a substitute code keeps the move from going ahead.
    error = GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_WRITE_FAULT;
  }
  // Flushed before the move, so that the target's name does not come to stand for data not yet on
  // disk.
  if (error == ERROR_SUCCESS && !FlushFileBuffers(file.Get())) {
    error = GetLastError();
  }
  // The file was opened without sharing, so it must be closed before it can be moved. An earlier
  // error is kept as the reason.
  if (!file.Close() && error == ERROR_SUCCESS) {
    error = GetLastError();
  }
  if (error == ERROR_SUCCESS && !MoveFileExW(temporary.c_str(), target.c_str(),
                                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = GetLastError();
  }
  if (error != ERROR_SUCCESS) {
    DeleteFileW(temporary.c_str());
    reason = Reason(error);
    return false;
  }
  return true;
}

}  // namespace platform
