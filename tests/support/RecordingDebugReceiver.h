// A host's debug receiver for tests: keeps every message with its level and
// lets a test wait for a message. Accepts calls from several threads.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "host/DebugInfo.h"

namespace testsupport {

struct DebugRecord {
  int level;
  bool hasText;
  std::string text;
};

class RecordingDebugReceiver final : public IDebugInfoReceiver {
public:
  NEWORISTRA_OBJECT_SLOT0(RecordingDebugReceiver)
  void ReceiveDebugInfo(CDebugInfoIf* info) override;

  std::vector<DebugRecord> Records();
  // Messages whose text contains `part`.
  std::vector<DebugRecord> Containing(const std::string& part);
  // Waits up to `timeoutMs` for a message whose text contains `part`.
  bool WaitFor(const std::string& part, uint32_t timeoutMs);

private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<DebugRecord> records_;
};

}  // namespace testsupport
