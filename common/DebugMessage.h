// IDebugMessage: the one path by which the library's objects report.
#pragma once

#include <atomic>
#include <cstdint>

// Message levels used by the library.
constexpr int32_t kLevelFailure = 1;
constexpr int32_t kLevelNotice = 3;
constexpr int32_t kLevelCounted = 4;  // counted, never delivered

class IDebugMessage {
public:
  IDebugMessage() = default;
  virtual ~IDebugMessage() = default;  // slot 0
  // slot 1: printf-style. Text that is already formatted is passed with "%s".
  virtual void Message(int32_t level, const char* format, ...)
      __attribute__((format(printf, 3, 4))) = 0;

  // Throttle for repeated failures: the first 14 reports pass, then every
  // 16th up to 254, every 256th up to 4094 and every 4096th after that.
  bool ShouldReport();

protected:
  IDebugMessage(const IDebugMessage&) = delete;
  IDebugMessage& operator=(const IDebugMessage&) = delete;

private:
  // Shared by every report through this object; a racing increment may be
  // lost, which only shifts the throttle by one report.
  std::atomic<uint32_t> reportCounter_{0};
};
