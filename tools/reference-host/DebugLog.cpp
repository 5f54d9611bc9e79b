#include "DebugLog.h"

#include <unistd.h>

#include <cstdio>

DebugLog::DebugLog() : terminal_(isatty(STDERR_FILENO) == 1) {}

void DebugLog::ReceiveDebugInfo(CDebugInfoIf* info) {
  if (info == nullptr) return;
  const char* text = info->GetText();
  std::lock_guard<std::mutex> lock(mutex_);
  // On a terminal the progress line is cleared first; it is drawn again.
  std::fprintf(stderr, "%s[driver %u] %s\n", terminal_ ? "\r\033[K" : "", info->GetLevel(),
               text != nullptr ? text : "");
}
