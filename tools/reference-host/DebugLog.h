// Prints the driver's debug messages on standard error.
#pragma once

#include <mutex>

#include "DebugInfo.h"

class DebugLog : public IDebugInfoReceiver {
public:
  DebugLog();
  void ReceiveDebugInfo(CDebugInfoIf* info) override;

private:
  const bool terminal_;
  std::mutex mutex_;
};
