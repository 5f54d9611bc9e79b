// An IDebugMessage that keeps every message it is given (level and text).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "common/DebugMessage.h"

namespace testsupport {

class RecordingDebugMessage : public IDebugMessage {
public:
  struct Entry {
    int32_t level;
    std::string text;
  };

  void Message(int32_t level, const char* format, ...) override
      __attribute__((format(printf, 3, 4)));

  std::vector<Entry> Entries() const;

private:
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
};

}  // namespace testsupport
