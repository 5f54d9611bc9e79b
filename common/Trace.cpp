/*
 * Turns a trace call into a formatted message for the sink if its checks pass, and reads the
 * process-wide environment switch once.
 */
#include "common/Trace.h"

#include <cstdarg>
#include <string>

#include "common/DebugMessage.h"
#include "platform/SystemInfo.h"

namespace korvel {

bool TraceRequested() {
  static const bool requested = [] {
    std::string value;
    return platform::EnvironmentValue("NEWORISTRA_TRACE", value) && value == "1";
  }();
  return requested;
}

void CTrace::Send(TraceTopic topic, const char* format, ...) {
  const auto index = static_cast<std::size_t>(topic);
  // ShouldReport advances the topic's counter, so it comes last: undelivered traces use up no
  // count, and index is in range before throttles_ is read.
  if (sink_ == nullptr || index >= kTopics || !Delivered() || !throttles_[index].ShouldReport()) {
    return;
  }
  va_list arguments;
  va_start(arguments, format);
  ForwardMessage(*sink_, kLevelTrace, format, arguments);
  va_end(arguments);
}

}  // namespace korvel
