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
//
// A driver's trace is delivered only when the host asks for it: with the
// environment variable NEWORISTRA_TRACE set to 1 when the library is first
// used (TraceRequested). A host written for levels 1 and 3 is not flooded
// by every request of every camera; a trace that is not delivered is not
// even formatted.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "common/ReportThrottle.h"

class IDebugMessage;

namespace korvel {

// Refusal: why a stream's pictures are refused, each reason told once a
// session, on a throttle of its own so that the figures never hide it.
enum class TraceTopic : std::size_t { Http, Rtsp, Session, Rtp, Refusal };

// Whether the process asked for the trace: NEWORISTRA_TRACE is "1". Read
// once, at the first call; later changes of the variable count for no
// driver of this process.
bool TraceRequested();

class CTrace {
public:
  // `sink` receives every trace that passes (null: none) and must outlive
  // this object; `delivered` false holds every trace back.
  explicit CTrace(IDebugMessage* sink, bool delivered = true)
      : sink_(sink), delivered_(delivered) {}
  CTrace(const CTrace&) = delete;
  CTrace& operator=(const CTrace&) = delete;

  void Send(TraceTopic topic, const char* format, ...) __attribute__((format(printf, 3, 4)));

  // Whether traces are delivered from now on (a test's seam; the driver
  // takes TraceRequested at its construction).
  void SetDelivered(bool delivered) { delivered_.store(delivered, std::memory_order_relaxed); }
  bool Delivered() const { return delivered_.load(std::memory_order_relaxed); }

private:
  static constexpr std::size_t kTopics = 5;

  IDebugMessage* const sink_;
  std::atomic<bool> delivered_;
  std::array<CReportThrottle, kTopics> throttles_;
};

}  // namespace korvel
