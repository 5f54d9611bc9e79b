// A debug receiver for tests that keeps every message with its level, from
// either side: the host's receiver a driver is opened with
// (IDebugInfoReceiver) and the library's own reporting interface
// (IDebugMessage), which its objects are handed in tests. A test reads the
// messages or waits for one. Accepts calls from several threads.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "common/DebugMessage.h"
#include "host/DebugInfo.h"

namespace testsupport {

struct DebugRecord {
  int level;
  bool hasText;
  std::string text;    // as formatted
  std::string format;  // an IDebugMessage's format as given; empty for the host's receiver
};

class RecordingDebugReceiver final : public IDebugInfoReceiver, public IDebugMessage {
public:
  NEWORISTRA_OBJECT_SLOT0(RecordingDebugReceiver)
  void ReceiveDebugInfo(CDebugInfoIf* info) override;
  void Message(int32_t level, const char* format, ...) override
      __attribute__((format(printf, 3, 4)));

  std::vector<DebugRecord> Records();
  // Messages whose text contains `part`.
  std::vector<DebugRecord> Containing(const std::string& part);
  // Waits up to `timeoutMs` for a message whose text contains `part`.
  bool WaitFor(const std::string& part, uint32_t timeoutMs);

private:
  void Add(DebugRecord record);

  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<DebugRecord> records_;  // guarded by mutex_
};

}  // namespace testsupport
