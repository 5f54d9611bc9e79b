// Watches a run's streams from what a host sees (the pictures delivered)
// and what the driver's trace tells (its configuration request, its RTSP
// requests, each session playing or reopened), and tells the host two
// things: the steps of the start as they happen, for a person who waits,
// and what to do next. A verdict about pictures is due only once a session
// played and the driver's no-picture time after a start has passed (or the
// stream could not play in the time its start may take); a look at the
// camera is due as soon as a step fails or is overdue, so that a cause that
// is certain ends the run at once; and a run whose pictures stop is looked
// at again.
//
// No printing and no global state: a program feeds it the trace (any
// thread) and the picture count (its own thread), asks Decide and says
// what it likes of TakeSteps.
//
//   StreamWatch watch(timeoutMs, StreamWatch::Clock::now());
//   // on the debug receiver's thread: watch.OnTrace(text);
//   // every 100 ms: watch.OnPictures(store.Counts().pictures, now);
//   //               switch (watch.Decide(now)) { ... }
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class StreamWatch {
public:
  using Clock = std::chrono::steady_clock;

  // The driver's picture time-out after a stream start, and once packets
  // flow; the pause between the stream settings and RTSP.
  static constexpr std::chrono::milliseconds kNoPictureAfterStart{10000};
  static constexpr std::chrono::milliseconds kNoPictureWhileFlowing{5000};
  static constexpr std::chrono::milliseconds kPauseBeforeRtsp{3000};

  enum class Next {
    Wait,             // nothing to do now
    LookAtCamera,     // a step failed or is overdue: look at the camera's HTTP and RTSP
    Verdict,          // no picture, and none is to be expected any more: diagnose
    PicturesStopped,  // pictures came, then none for longer than the driver waits
  };

  // `timeoutMs` is the driver's network time-out, which bounds each of its
  // requests.
  StreamWatch(uint32_t timeoutMs, Clock::time_point start);

  // One message of the driver's trace (any thread).
  void OnTrace(const std::string& text);
  // The pictures delivered so far, all streams together.
  void OnPictures(uint64_t total, Clock::time_point now);

  Next Decide(Clock::time_point now);
  // The host looked at the camera and found no cause: the next look waits.
  void Looked(Clock::time_point now);

  // The steps told since the last call, in order.
  std::vector<std::string> TakeSteps();

  // Whether and when a session played first.
  std::optional<Clock::time_point> FirstPlay() const;
  // When a verdict about pictures is due (no picture by then: none comes).
  Clock::time_point VerdictDue() const;
  uint64_t Pictures() const;
  // When the last picture came (the start before the first).
  Clock::time_point LastPicture() const;

private:
  void ReadConfigurationLine(const std::string& page, const std::string& outcome,
                             Clock::time_point now);
  void ReadRtspLine(const std::string& text, Clock::time_point now);
  void Tell(const std::string& step);
  Clock::time_point VerdictDueLocked() const;

  const std::chrono::milliseconds timeout_;
  const Clock::time_point start_;
  mutable std::mutex mutex_;
  std::vector<std::string> steps_;
  std::optional<Clock::time_point> configured_;  // the camera took the stream settings
  std::optional<Clock::time_point> firstPlay_;
  std::optional<Clock::time_point> lookDue_;
  std::optional<Clock::time_point> nextLookAllowed_;
  bool overdueLooked_ = false;  // the overdue start has been looked at
  bool configurationFailureTold_ = false;
  uint64_t pictures_ = 0;
  Clock::time_point lastPicture_;
  bool stopped_ = false;  // the pictures stopped and the host was told so
};
