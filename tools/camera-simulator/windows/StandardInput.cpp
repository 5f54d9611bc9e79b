#include "tools/camera-simulator/StandardInput.h"

#include <windows.h>

#include <algorithm>

namespace {

constexpr DWORD kPipeCheckMs = 20;

long Read(HANDLE input, char* buffer, std::size_t capacity) {
  DWORD got = 0;
  const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(capacity, 1 << 20));
  if (!ReadFile(input, buffer, wanted, &got, nullptr) || got == 0) return -1;
  return static_cast<long>(got);
}

// A pipe cannot be waited on: it is asked how much waits in it, now and then.
long ReadPipeWithin(HANDLE input, char* buffer, std::size_t capacity, int milliseconds) {
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(milliseconds);
  for (;;) {
    DWORD waiting = 0;
    if (!PeekNamedPipe(input, nullptr, 0, nullptr, &waiting, nullptr)) return -1;  // ended
    if (waiting > 0) return Read(input, buffer, std::min<std::size_t>(capacity, waiting));
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return 0;
    Sleep(static_cast<DWORD>(std::min<ULONGLONG>(kPipeCheckMs, deadline - now)));
  }
}

}  // namespace

long StandardInput::ReadWithin(char* buffer, std::size_t capacity, int milliseconds) {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (input == nullptr || input == INVALID_HANDLE_VALUE) return -1;
  switch (GetFileType(input)) {
    case FILE_TYPE_PIPE:
      return ReadPipeWithin(input, buffer, capacity, milliseconds);
    case FILE_TYPE_CHAR:
      // A console is signalled when it has input; its lines come whole.
      if (WaitForSingleObject(input, static_cast<DWORD>(milliseconds)) != WAIT_OBJECT_0) return 0;
      return Read(input, buffer, capacity);
    default:
      return Read(input, buffer, capacity);  // a file never waits
  }
}
