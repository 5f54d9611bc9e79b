/*
 * Takes SIGINT and SIGTERM by waiting for them instead of in a handler: Install blocks them, and
 * WaitASecond fetches a pending one or returns an empty text.
 */
#include "tools/camera-simulator/StopRequest.h"

#include <pthread.h>
#include <signal.h>

#include <ctime>

namespace {

sigset_t StopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  return signals;
}

}  // namespace

// Blocked in every thread, so that only the waiting thread takes them.
void StopRequest::Install() {
  // New threads inherit the mask, so this must run before they are started.
  const sigset_t signals = StopSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

std::string StopRequest::WaitASecond() {
  const sigset_t signals = StopSignals();
  const timespec tick = {1, 0};
  const int signal = sigtimedwait(&signals, nullptr, &tick);
  if (signal == SIGINT) return "SIGINT";
  if (signal == SIGTERM) return "SIGTERM";
  return std::string();
}

const char* StopRequest::Ways() { return "SIGINT or SIGTERM"; }
