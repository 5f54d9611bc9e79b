// CTrace: the library's most detailed messages (level kLevelTrace): each HTTP
// request line and status, each RTSP request and answer line, each stream
// session opened, reopened and ended, the RTP figures of each stream and why
// its pictures are refused. A
// host that shows them sees what goes over the wire; one that does not want
// them drops the level.
//
// Each topic is thinned out by the report rule on a counter of its own, so a
// busy topic never hides another and failures keep their own throttle; a
// message the rule holds back is not even formatted. Credentials never reach
// a trace: callers pass request lines and paths, never headers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/ReportThrottle.h"

class IDebugMessage;

namespace korvel {

// Refusal: why a stream's pictures are refused, each reason told once a
// session, on a throttle of its own so that the figures never hide it.
enum class TraceTopic : std::size_t { Http, Rtsp, Session, Rtp, Refusal };

class CTrace {
public:
  // `sink` receives every trace that passes (null: none) and must outlive
  // this object.
  explicit CTrace(IDebugMessage* sink) : sink_(sink) {}
  CTrace(const CTrace&) = delete;
  CTrace& operator=(const CTrace&) = delete;

  void Send(TraceTopic topic, const char* format, ...) __attribute__((format(printf, 3, 4)));

private:
  static constexpr std::size_t kTopics = 5;

  IDebugMessage* const sink_;
  std::array<CReportThrottle, kTopics> throttles_;
};

}  // namespace korvel
