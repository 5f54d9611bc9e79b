// Prints the driver's debug messages on standard error.
#pragma once

#include <mutex>

#include "DebugInfo.h"

class DebugLog : public IDebugInfoReceiver {
public:
  void ReceiveDebugInfo(CDebugInfoIf* info) override;

private:
  std::mutex mutex_;
};
