#include "tools/camera-simulator/StopRequest.h"

#include <windows.h>

#include <atomic>

namespace {

HANDLE stopEvent = nullptr;  // manual reset: set once, for good
std::atomic<DWORD> stopKind{0};
std::atomic<bool> requested{false};

// Runs on a thread of the system's; the process ends when it returns for a
// closing console, so it waits a while for the main thread to stop.
BOOL WINAPI OnConsoleEvent(DWORD kind) {
  if (!requested.exchange(true)) {
    stopKind = kind;
    SetEvent(stopEvent);
  }
  if (kind == CTRL_CLOSE_EVENT) Sleep(5000);
  return TRUE;
}

}  // namespace

void StopRequest::Install() {
  stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

std::string StopRequest::WaitASecond() {
  if (WaitForSingleObject(stopEvent, 1000) != WAIT_OBJECT_0) return std::string();
  switch (stopKind.load()) {
    case CTRL_C_EVENT:
      return "Ctrl+C";
    case CTRL_BREAK_EVENT:
      return "Ctrl+Break";
    default:
      return "the console's closing";
  }
}

const char* StopRequest::Ways() { return "Ctrl+C, Ctrl+Break or the console's closing"; }
