/*
 * Counts the live sessions of the process under one lock, so that WSAStartup runs when the count
 * leaves 0 and WSACleanup when it returns there. Each object's own flag makes a repeated Start or
 * End count once.
 */
#include "platform/windows/WinsockSession.h"

#include <winsock2.h>

#include "platform/Mutex.h"

namespace platform {

namespace {

// How many sessions of the process are started; guarded by SessionLock.
Mutex& SessionLock() {
  static Mutex lock;
  return lock;
}
int g_sessions = 0;

}  // namespace

bool WinsockSession::Start() {
  if (started_) {
    return true;
  }
  MutexLock guard(SessionLock());
  if (g_sessions == 0) {
    WSADATA data{};
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
      return false;
    }
    // WSAStartup can succeed with a lower version; that success still needs its WSACleanup.
    if (data.wVersion != MAKEWORD(2, 2)) {
      WSACleanup();
      return false;
    }
  }
  ++g_sessions;
  started_ = true;
  return true;
}

void WinsockSession::End() {
  if (!started_) {
    return;
  }
  MutexLock guard(SessionLock());
  started_ = false;
  if (--g_sessions == 0) {
    WSACleanup();
  }
}

}  // namespace platform
