// The threads of this process that have a name, from the system's thread
// snapshot: every thread the library starts has one (platform::Thread gives
// it as the thread's description), the system's own worker threads, which
// come and go as the system likes, have none and are left out. Names are
// cut to the 15 characters Linux keeps of a thread's name, so that the
// tests name threads alike on both systems.
#include "tests/support/LibraryThreads.h"

#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <utility>

namespace testsupport {

namespace {

constexpr size_t kLinuxNameLength = 15;

using GetThreadDescriptionFunction = HRESULT(WINAPI*)(HANDLE, PWSTR*);

// GetThreadDescription exists from Windows 10 1607 on.
GetThreadDescriptionFunction FindGetThreadDescription() {
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  return kernel == nullptr ? nullptr
                           : reinterpret_cast<GetThreadDescriptionFunction>(reinterpret_cast<void*>(
                                 GetProcAddress(kernel, "GetThreadDescription")));
}

// The thread's description as ASCII (other characters become '?'); empty
// when it has none or cannot be asked.
std::string Description(DWORD threadId) {
  static const GetThreadDescriptionFunction getDescription = FindGetThreadDescription();
  std::string name;
  HANDLE thread = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, threadId);
  if (thread == nullptr) {
    return name;
  }
  PWSTR description = nullptr;
  if (getDescription != nullptr && SUCCEEDED(getDescription(thread, &description)) &&
      description != nullptr) {
    for (const wchar_t* c = description; *c != L'\0' && name.size() < kLinuxNameLength; ++c) {
      name += *c < 0x80 ? static_cast<char>(*c) : '?';
    }
    LocalFree(description);
  }
  CloseHandle(thread);
  return name;
}

}  // namespace

std::vector<std::string> ThreadNames() {
  std::vector<std::string> names;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) {
    return names;
  }
  THREADENTRY32 entry{};
  entry.dwSize = sizeof(entry);
  const DWORD process = GetCurrentProcessId();
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == process) {
      std::string name = Description(entry.th32ThreadID);
      if (!name.empty()) {
        names.push_back(std::move(name));
      }
    }
  }
  CloseHandle(snapshot);
  return names;
}

}  // namespace testsupport
