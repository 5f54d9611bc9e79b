/*
 * Turns trace messages and a running picture count into readable steps and a decision on what the
 * host does next. OnTrace recognises messages by their text and notes when the settings were
 * taken, a session first played or a request failed; OnPictures notes when the count last rose.
 * Decide weighs these times against the time-outs, so each round should call OnPictures before it,
 * and Looked after a look that found nothing. One mutex guards all the changing state, and the
 * private helpers expect their caller to hold it.
 */
#include "StreamWatch.h"

#include <cstdio>
#include <cstring>

namespace {

using std::chrono::milliseconds;

// The driver's picture watch runs once a second: a little more before a
// decision that waits on it.
constexpr milliseconds kWatchSlack{1000};
// Between two looks at the camera.
constexpr milliseconds kLookSpacing{3000};
// The requests a start may need in all: the stream settings, then RTSP's
// connection, DESCRIBE, SETUP and PLAY, each bounded by the time-out.
constexpr int kStartRequests = 6;

std::string SecondsText(StreamWatch::Clock::duration span) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", std::chrono::duration<double>(span).count());
  return text;
}

// rfind with position 0 compares at the start only and does not search the rest of the text.
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

constexpr milliseconds StreamWatch::kNoPictureAfterStart;
constexpr milliseconds StreamWatch::kNoPictureWhileFlowing;
constexpr milliseconds StreamWatch::kPauseBeforeRtsp;

StreamWatch::StreamWatch(uint32_t timeoutMs, Clock::time_point start)
    : timeout_(timeoutMs), start_(start), lastPicture_(start) {}

void StreamWatch::OnTrace(const std::string& text) {
  // Read before the lock, so that waiting for the mutex does not shift the time of the event.
  const Clock::time_point now = Clock::now();
  std::lock_guard<std::mutex> lock(mutex_);
  if (StartsWith(text, "HTTP GET ")) {
    // "HTTP GET host:port /target: status 200", or ": <why it failed>".
    const size_t target = text.find(' ', 9);
    // The search starts behind the host and port. "HTTP GET cam:80 /SetMultimedia.cgi?a=1: status
    // 200" gives the path "/SetMultimedia.cgi?a=1", the page "/SetMultimedia.cgi" and the outcome
    // "status 200".
    const size_t colon = target == std::string::npos ? target : text.find(": ", target);
    if (colon == std::string::npos) return;
    const std::string path = text.substr(target + 1, colon - target - 1);
    const std::string page = path.substr(0, path.find('?'));
    // Requests to /multimedia.cgi count only with action=apply; others to that page say nothing
    // about whether the settings were taken.
    const bool configuration =
        (page == "/multimedia.cgi" && path.find("action=apply") != std::string::npos) ||
        page == "/SetMultimedia.cgi";
    if (configuration) ReadConfigurationLine(page, text.substr(colon + 2), now);
    return;
  }
  if (StartsWith(text, "RTSP ")) {
    ReadRtspLine(text, now);
    return;
  }
  unsigned stream = 0;
  char session[64] = {};
  unsigned rtpPort = 0;
  if (std::sscanf(text.c_str(), "stream %u: session %63s playing, RTP port %u", &stream, session,
                  &rtpPort) == 3) {
    // Only the first play is kept, because the verdict is timed from it: a session opened again
    // does not postpone the verdict.
    if (!firstPlay_) firstPlay_ = now;
    if (pictures_ == 0 || stopped_) {
      // The session's identifier, without its time-out.
      const std::string id(session, std::strcspn(session, ";"));
      Tell("stream " + std::to_string(stream) + " plays (session " + id + ", RTP port " +
           std::to_string(rtpPort) + "): pictures are due within " +
           SecondsText(kNoPictureAfterStart) + " ...");
    }
    return;
  }
  int consumed = 0;
  // sscanf returns 1 as soon as the number is read, even if the text after it differs. %n is
  // stored only when the whole text matched, so `consumed` above 0 proves the rest.
  if (std::sscanf(text.c_str(), "stream %u: no datagram in time, reopening%n", &stream,
                  &consumed) == 1 &&
      consumed > 0) {
    Tell("stream " + std::to_string(stream) + ": no datagram for " +
         SecondsText(kNoPictureWhileFlowing) + ": the driver opens its session again ...");
  }
}

void StreamWatch::ReadConfigurationLine(const std::string& page, const std::string& outcome,
                                        Clock::time_point now) {
  const std::string name = page.substr(1);
  if (outcome == "status 200") {
    // Further streams may send the settings again; the first success alone sets the time and is
    // told.
    if (configured_) return;
    configured_ = now;
    Tell("the camera took the stream settings (HTTP 200 from " + name + "); RTSP follows in " +
         SecondsText(kPauseBeforeRtsp) + " ...");
    return;
  }
  // Another status, or no answer: the driver asks again every 3 s.
  lookDue_ = now;
  // Each failure asks for a look at the camera, but the message is given once per run, so that
  // repeated requests do not flood the steps.
  if (configurationFailureTold_) return;
  configurationFailureTold_ = true;
  Tell("the stream settings did not reach the camera (" + name + ": " + outcome +
       "); the driver asks again every " + SecondsText(kPauseBeforeRtsp) + " ...");
}

void StreamWatch::ReadRtspLine(const std::string& text, Clock::time_point now) {
  // "RTSP DESCRIBE rtsp://... RTSP/1.0: RTSP/1.0 200 OK", or
  // "RTSP ... RTSP/1.0: no answer that could be read".
  const size_t answer = text.find("RTSP/1.0: ");
  if (answer == std::string::npos) return;
  // Cuts off the leading "RTSP " (5 characters) and keeps the 8 of "RTSP/1.0"; the outcome starts
  // after the 10 of "RTSP/1.0: ".
  const std::string request = text.substr(5, answer - 5 + 8);
  const std::string outcome = text.substr(answer + 10);
  const bool startStep = StartsWith(request, "DESCRIBE ") || StartsWith(request, "SETUP ") ||
                         StartsWith(request, "PLAY ");
  if (!startStep) return;
  int status = 0;
  const bool answered = std::sscanf(outcome.c_str(), "RTSP/1.0 %d", &status) == 1;
  // An unreadable answer counts as a failure just like a status of 400 or more. Lower ones ask for
  // no look.
  if (!answered || status >= 400) lookDue_ = now;
  if (pictures_ == 0 || stopped_) {
    Tell("RTSP " + request.substr(0, request.find(' ')) + " " +
         request.substr(request.find(' ') + 1, request.rfind(' ') - request.find(' ') - 1) + ": " +
         outcome);
  }
}

void StreamWatch::OnPictures(uint64_t total, Clock::time_point now) {
  std::lock_guard<std::mutex> lock(mutex_);
  // `total` is cumulative. Returning when it has not grown keeps lastPicture_ at the last rise,
  // which is what Decide measures the silence from.
  if (total <= pictures_) return;
  if (pictures_ == 0) {
    Tell("first picture after " + SecondsText(now - start_));
  } else if (stopped_) {
    Tell("pictures come again, after none for " + SecondsText(now - lastPicture_));
  }
  stopped_ = false;
  pictures_ = total;
  lastPicture_ = now;
}

// Changes state as well as answering: it marks the stop, uses up a pending look and remembers the
// overdue one. Once a picture has come, only Wait and PicturesStopped are possible.
StreamWatch::Next StreamWatch::Decide(Clock::time_point now) {
  std::lock_guard<std::mutex> lock(mutex_);
  const bool lookAllowed = !nextLookAllowed_ || now >= *nextLookAllowed_;
  if (pictures_ > 0) {
    // The first report comes when more than 6 s (5 s and the slack) have passed without a picture,
    // whatever the look spacing. Later ones wait until nextLookAllowed_.
    if (!stopped_ && now - lastPicture_ > kNoPictureWhileFlowing + kWatchSlack) {
      stopped_ = true;
      return Next::PicturesStopped;
    }
    return stopped_ && lookAllowed ? Next::PicturesStopped : Next::Wait;
  }
  // Checked before the looks, so a due verdict wins over a pending look.
  if (now >= VerdictDueLocked()) return Next::Verdict;
  if (lookDue_ && lookAllowed) {
    // One failure gives one look. A request that comes too early after the last look stays pending
    // instead of being lost.
    lookDue_.reset();
    return Next::LookAtCamera;
  }
  // Catches a start that stalls without a failed request, once per run. With a time-out of 2000 ms
  // it is overdue 3 s after the start, or 4 s after the settings were taken.
  if (!firstPlay_ && !overdueLooked_) {
    // The settings answered at once, RTSP plays right after the pause.
    const Clock::time_point overdue = configured_ ? *configured_ + kPauseBeforeRtsp + kWatchSlack
                                                  : start_ + timeout_ + kWatchSlack;
    if (now > overdue) {
      overdueLooked_ = true;
      return Next::LookAtCamera;
    }
  }
  return Next::Wait;
}

void StreamWatch::Looked(Clock::time_point now) {
  std::lock_guard<std::mutex> lock(mutex_);
  nextLookAllowed_ = now + kLookSpacing;
}

std::vector<std::string> StreamWatch::TakeSteps() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> steps;
  // The swap empties steps_ under the lock, so each step is handed out once.
  steps.swap(steps_);
  return steps;
}

// Takes no lock: the callers hold the mutex, which is not recursive.
void StreamWatch::Tell(const std::string& step) { steps_.push_back(step); }

std::optional<StreamWatch::Clock::time_point> StreamWatch::FirstPlay() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return firstPlay_;
}

StreamWatch::Clock::time_point StreamWatch::VerdictDue() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return VerdictDueLocked();
}

// With a session playing, the verdict is due 11 s after its first play. Without one and a time-out
// of 2000 ms it is 3 + 6 * 2 + 10 = 25 s after the start. The due time can therefore change when a
// session plays.
StreamWatch::Clock::time_point StreamWatch::VerdictDueLocked() const {
  if (firstPlay_) return *firstPlay_ + kNoPictureAfterStart + kWatchSlack;
  return start_ + kPauseBeforeRtsp + kStartRequests * timeout_ + kNoPictureAfterStart;
}

uint64_t StreamWatch::Pictures() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pictures_;
}

StreamWatch::Clock::time_point StreamWatch::LastPicture() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lastPicture_;
}
