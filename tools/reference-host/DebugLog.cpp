#include "DebugLog.h"

#include <cstdio>

void DebugLog::ReceiveDebugInfo(CDebugInfoIf* info) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::fprintf(stderr, "\r\033[K[driver %u] %s\n", info->GetLevel(),
               info->GetText() != nullptr ? info->GetText() : "");
}
