/*
 * Formats printf-style messages and stores them with their level under a mutex, so Entries can
 * return a copy while other threads log.
 */
#include "tests/support/RecordingDebugMessage.h"

#include <cstdarg>

#include "common/FormatString.h"

namespace testsupport {

void RecordingDebugMessage::Message(int32_t level, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  // Formatting happens before the lock, which covers only the append.
  std::string text = korvel::FormatStringV(format, arguments);
  va_end(arguments);
  std::lock_guard<std::mutex> guard(mutex_);
  entries_.push_back({level, std::move(text)});
}

std::vector<RecordingDebugMessage::Entry> RecordingDebugMessage::Entries() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return entries_;
}

}  // namespace testsupport
