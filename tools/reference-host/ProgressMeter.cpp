/*
 * Turns the counts of the frame store, the stream callbacks and the driver's trace into progress
 * lines, an end summary and JSON. Line reports rates since its previous call, while the summary
 * and the JSON measure up to one end time that EndOfRun records together with the byte and frame
 * counts. Both call EndOfRun themselves if it has not run, so they share the same end. Rates and
 * shortfall are worked out per stream from that stream's first picture, so the connection time
 * does not lower them.
 */
#include "ProgressMeter.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "HostTypes.h"

namespace {

double Seconds(std::chrono::steady_clock::duration span) {
  return std::chrono::duration<double>(span).count();
}

std::string Printed(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Text beyond 511 characters is cut off, so a longer row needs a larger buffer.
std::string Printed(const char* format, ...) {
  char text[512];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof(text), format, arguments);
  va_end(arguments);
  return text;
}

unsigned long long Count(uint64_t value) { return static_cast<unsigned long long>(value); }

}  // namespace

// The clock starts at construction: elapsed times and the first progress interval both count from
// here.
ProgressMeter::ProgressMeter(const HostOptions& options, FrameStore& store,
                             const std::vector<std::unique_ptr<StreamCallback>>& callbacks,
                             DebugLog& trace)
    : options_(options),
      store_(store),
      callbacks_(callbacks),
      trace_(trace),
      started_(Clock::now()),
      lastLine_(started_) {}

// Each call moves the baseline for the next one, so an extra call shortens the interval that the
// following line covers. With 30 more pictures and 250000 more bytes after 2 s, the line shows
// 15.0/s and 1000 kbit/s.
std::string ProgressMeter::Line() {
  const Clock::time_point now = Clock::now();
  const FrameCounts counts = store_.Counts();
  // The floor of 1 ms avoids a division by zero when two calls come close together.
  const double interval = std::max(1e-3, Seconds(now - lastLine_));
  const double rate = (counts.pictures - lastPictures_) / interval;
  const double kbits = (counts.bytes - lastBytes_) * 8.0 / 1000.0 / interval;
  lastLine_ = now;
  lastPictures_ = counts.pictures;
  lastBytes_ = counts.bytes;
  std::string line =
      Printed("%6.1fs  pictures %6llu  %5.1f/s%s  %6.0f kbit/s", Seconds(now - started_),
              Count(counts.pictures), rate, AskedRate().c_str(), kbits);
  if (options_.ExpectedRate() > 0) {
    line += Printed("  short %llu", Count(Shortfall(now)));
  }
  line +=
      Printed("  refused %llu  no-picture %llu", Count(counts.refused), Count(NoPictureAlerts()));
  if (counts.pictures > 0) {
    line += "  " + PictureKind(counts);
  }
  return line;
}

// Holds the time, bytes and frames of each stream, so that pictures arriving while the streams
// shut down do not alter the final rates. Calling it again takes new figures.
void ProgressMeter::EndOfRun() {
  endTime_ = Clock::now();
  endBytes_ = store_.Counts().bytes;
  endFrames_.clear();
  for (const auto& callback : callbacks_) endFrames_.push_back(callback->Frames());
  // Set last, because Frames reads endFrames_ instead of the live counts once this is true.
  ended_ = true;
}

uint64_t ProgressMeter::Frames(size_t stream) const {
  // `stream` is a position in callbacks_, the order in which endFrames_ was filled, and not the
  // number that Stream() returns.
  return ended_ && stream < endFrames_.size() ? endFrames_[stream] : callbacks_[stream]->Frames();
}

std::string ProgressMeter::Summary() {
  if (!ended_) EndOfRun();
  const Clock::time_point now = endTime_;
  // Read anew, so the picture total may include pictures that came after EndOfRun, unlike the byte
  // count and the stream rows.
  const FrameCounts counts = store_.Counts();
  std::string text =
      Printed("summary: %llu picture%s in %.1f s from %u stream%s", Count(counts.pictures),
              counts.pictures == 1 ? "" : "s", Seconds(now - started_), options_.streams,
              options_.streams == 1 ? "" : "s");
  if (counts.pictures > 0) {
    text += ", " + PictureKind(counts);
  }
  text += "\n";
  Clock::time_point first;
  text += "  ";
  if (FirstPicture(first)) {
    const double span = Seconds(now - first);
    // The bit rate divides all bytes by the time since the earliest first picture of any stream,
    // whereas the picture rate adds up streams that each have their own span.
    text += Printed("first picture after %.1f s, then %.1f pictures/s%s\n  %.0f kbit/s, ",
                    Seconds(first - started_), RateSinceFirstPicture(now), AskedRate().c_str(),
                    span > 0 ? endBytes_ * 8.0 / 1000.0 / span : 0.0);
  } else {
    text += "no picture arrived\n  ";
  }
  if (options_.ExpectedRate() > 0) {
    text += Printed("short %llu, ", Count(Shortfall(now)));
  }
  text += Printed("refused %llu, no-picture alerts %llu\n", Count(counts.refused),
                  Count(NoPictureAlerts()));
  return text + StreamRows() + ForeignLines();
}

std::string ProgressMeter::ForeignLines() {
  std::string lines;
  for (const auto& callback : callbacks_) {
    const TraceFigures figures = trace_.Figures(callback->Stream());
    // Streams without such datagrams add no line, so the text is empty in an ordinary run.
    if (figures.foreignDatagrams == 0) continue;
    lines +=
        Printed("  stream %u: %llu datagrams dropped, from %s: not the camera's address\n",
                callback->Stream(), Count(figures.foreignDatagrams),
                figures.foreignSource.empty() ? "another address" : figures.foreignSource.c_str());
  }
  return lines;
}

std::string ProgressMeter::StreamRows() {
  // Sequence gaps and reopens only the driver's trace tells: "-" without it.
  std::string rows =
      Printed("  %6s  %8s  %6s  %7s  %19s  %6s  %4s  %7s\n", "stream", "pictures", "rate/s",
              "asked/s", "size asked/received", "alerts", "gaps", "reopens");
  const std::string asked = std::to_string(options_.width) + "x" + std::to_string(options_.height);
  for (size_t stream = 0; stream < callbacks_.size(); ++stream) {
    const StreamCallback& callback = *callbacks_[stream];
    const std::string received = callback.Width() > 0 ? std::to_string(callback.Width()) + "x" +
                                                            std::to_string(callback.Height())
                                                      : "-";
    const TraceFigures figures = trace_.Figures(callback.Stream());
    // rtpTold tells a known count of zero from one the trace never gave, which shows as "-".
    const std::string gaps = figures.rtpTold ? std::to_string(figures.sequenceGaps) : "-";
    // A reopen count above zero is evidence in itself and is shown even when rtpTold is false.
    const std::string reopens =
        figures.rtpTold || figures.reopens > 0 ? std::to_string(figures.reopens) : "-";
    const std::string askedRate =
        options_.ExpectedRate() > 0 ? Printed("%.1f", AskedStreamRate()) : "camera";
    // The column widths repeat those of the heading row above; change both together.
    rows += Printed("  %6u  %8llu  %6.1f  %7s  %19s  %6llu  %4s  %7s\n", callback.Stream(),
                    Count(Frames(stream)), StreamRate(stream, endTime_), askedRate.c_str(),
                    (asked + "/" + received).c_str(), Count(callback.NoPictureAlerts()),
                    gaps.c_str(), reopens.c_str());
  }
  return rows;
}

// The rate for one stream; AskedRate multiplies the same figure by the number of streams for the
// total.
double ProgressMeter::AskedStreamRate() const { return options_.ExpectedRate(); }

double ProgressMeter::StreamRate(size_t stream, Clock::time_point now) const {
  Clock::time_point first;
  const uint64_t frames = Frames(stream);
  // A rate needs at least two pictures. This also keeps frames - 1 from wrapping around at zero,
  // as the count is unsigned.
  if (!callbacks_[stream]->FirstFrameTime(first) || frames < 2) return 0;
  const double span = Seconds(now - first);
  // 101 pictures in the 10 s since the first give 100 / 10 = 10 per second. The span runs to
  // `now`, not to the last picture, so a stream that has stalled shows a falling rate.
  return span > 0 ? (frames - 1) / span : 0;
}

// Writes one object value and leaves the position around it to the caller. Figures that are not
// known become null rather than 0, so a reader can tell the two apart.
void ProgressMeter::WriteJson(JsonWriter& json) {
  if (!ended_) EndOfRun();
  const FrameCounts counts = store_.Counts();
  json.BeginObject();
  json.Key("seconds").Number(Seconds(endTime_ - started_));
  json.Key("pictures").Number(counts.pictures);
  json.Key("kind").Text(counts.pictures > 0 ? PictureKind(counts) : std::string());
  json.Key("refused").Number(counts.refused);
  json.Key("noPictureAlerts").Number(NoPictureAlerts());
  json.Key("streams").BeginArray();
  for (size_t stream = 0; stream < callbacks_.size(); ++stream) {
    const StreamCallback& callback = *callbacks_[stream];
    const TraceFigures figures = trace_.Figures(callback.Stream());
    json.BeginObject();
    json.Key("stream").Number(static_cast<uint64_t>(callback.Stream()));
    json.Key("pictures").Number(Frames(stream));
    json.Key("rate").Number(StreamRate(stream, endTime_));
    if (options_.ExpectedRate() > 0) {
      json.Key("askedRate").Number(AskedStreamRate());
    } else {
      json.Key("askedRate").Null();
    }
    json.Key("askedWidth").Number(static_cast<uint64_t>(options_.width));
    json.Key("askedHeight").Number(static_cast<uint64_t>(options_.height));
    json.Key("width").Number(static_cast<uint64_t>(callback.Width()));
    json.Key("height").Number(static_cast<uint64_t>(callback.Height()));
    json.Key("noPictureAlerts").Number(callback.NoPictureAlerts());
    // Known from the driver's trace only.
    if (figures.rtpTold) {
      json.Key("sequenceGaps").Number(figures.sequenceGaps);
      json.Key("droppedIncomplete").Number(figures.droppedIncomplete);
    } else {
      json.Key("sequenceGaps").Null();
      json.Key("droppedIncomplete").Null();
    }
    if (figures.rtpTold || figures.reopens > 0) {
      json.Key("reopens").Number(figures.reopens);
    } else {
      json.Key("reopens").Null();
    }
    json.Key("foreignDatagrams").Number(figures.foreignDatagrams);
    // The key is written once, and exactly one value must follow it on either branch.
    json.Key("foreignSource");
    if (figures.foreignSource.empty()) {
      json.Null();
    } else {
      json.Text(figures.foreignSource);
    }
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();
}

// With a period of 100 ms and a first picture 10.05 s ago, 100 pictures are expected; a stream
// that brought 97 is 3 short. A result of 0 also stands for a rate that is not known.
uint64_t ProgressMeter::Shortfall(Clock::time_point now) const {
  if (options_.ExpectedRate() <= 0) {
    return 0;
  }
  const double period = 1.0 / options_.ExpectedRate();
  uint64_t shortfall = 0;
  for (size_t stream = 0; stream < callbacks_.size(); ++stream) {
    Clock::time_point first;
    if (!callbacks_[stream]->FirstFrameTime(first)) {
      // A stream with no picture yet has no starting point and adds nothing, so a silent stream
      // does not show up in this figure.
      continue;
    }
    // Counted from the first picture on, which leaves one picture of slack
    // for the one under way.
    const auto expected = static_cast<uint64_t>(Seconds(now - first) / period);
    const uint64_t frames = Frames(stream);
    // Clamped per stream, so that a surplus on one does not hide missing pictures on another; it
    // also avoids unsigned wrap-around.
    shortfall += expected > frames ? expected - frames : 0;
  }
  return shortfall;
}

// Adds the rates of the streams, each over its own span: two streams at 10 pictures/s give 20, to
// be compared with the total in AskedRate.
double ProgressMeter::RateSinceFirstPicture(Clock::time_point now) const {
  double rate = 0;
  for (size_t stream = 0; stream < callbacks_.size(); ++stream) {
    Clock::time_point first;
    const uint64_t frames = Frames(stream);
    if (callbacks_[stream]->FirstFrameTime(first)) {
      const double span = Seconds(now - first);
      // The first picture opens the span; the others fill it.
      if (span > 0 && frames > 1) rate += (frames - 1) / span;
    }
  }
  return rate;
}

bool ProgressMeter::FirstPicture(Clock::time_point& when) const {
  bool any = false;
  for (const auto& callback : callbacks_) {
    Clock::time_point first;
    // `any` is tested before `when` is compared, because `when` holds no valid time until the
    // first match. If no stream has a picture, `when` is left untouched.
    if (callback->FirstFrameTime(first) && (!any || first < when)) {
      when = first;
      any = true;
    }
  }
  return any;
}

uint64_t ProgressMeter::NoPictureAlerts() const {
  uint64_t alerts = 0;
  for (const auto& callback : callbacks_) alerts += callback->NoPictureAlerts();
  return alerts;
}

// Two streams with a frame period of 100 ms give " (asked 20.0/s)". A period of 0 with a known
// kept rate is labelled as the camera's instead.
std::string ProgressMeter::AskedRate() const {
  if (options_.ExpectedRate() <= 0) {
    return "";
  }
  return Printed(" (%s %.1f/s)", options_.framePeriodMs > 0 ? "asked" : "camera's",
                 options_.ExpectedRate() * options_.streams);
}

// Every code other than JPEG is named MPEG-4, so callers first check that a picture has been
// counted.
std::string ProgressMeter::PictureKind(const FrameCounts& counts) {
  const char* kind = counts.code == korvel::ipcapture::kFourCCJpeg ? "Motion JPEG" : "MPEG-4";
  return Printed("%s %ux%u", kind, counts.width, counts.height);
}
