// IDebugMessage: the one path by which the library's objects report.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

#include "common/FormatString.h"
#include "common/ReportThrottle.h"

// Message levels used by the library.
constexpr int32_t kLevelFailure = 1;
constexpr int32_t kLevelNotice = 3;
constexpr int32_t kLevelCounted = 4;  // counted, never delivered
// The most detailed level: what goes over the wire, for a host that wants to
// see it (CTrace); a host may drop it.
constexpr int32_t kLevelTrace = 5;

class IDebugMessage {
public:
  IDebugMessage() = default;
  virtual ~IDebugMessage() = default;  // slot 0
  // slot 1: printf-style. Text that is already formatted is passed with "%s".
  virtual void Message(int32_t level, const char* format, ...)
      __attribute__((format(printf, 3, 4))) = 0;

  // Throttle for repeated failures (CReportThrottle's rule), on a counter
  // shared by every report through this object.
  bool ShouldReport();

protected:
  IDebugMessage(const IDebugMessage&) = delete;
  IDebugMessage& operator=(const IDebugMessage&) = delete;

private:
  CReportThrottle throttle_;
};

namespace korvel {

// The message entry of an object that reports through another one (the I/O
// handler and the PTZ driver object through the driver, a command thread
// through the PTZ driver object, the trace through its sink): formats
// `format` with `arguments` and hands the finished text with `level` to
// `target`'s Message as data, never as a format again, so a percent sign in
// it arrives unchanged. Nothing is handed on for a null format or when
// memory ran out.
template <typename Target>
__attribute__((format(printf, 3, 0))) void ForwardMessage(Target& target, int32_t level,
                                                          const char* format, va_list arguments) {
  std::string text;
  if (format != nullptr && TryFormatStringV(text, format, arguments)) {
    target.Message(level, "%s", text.c_str());
  }
}

}  // namespace korvel
