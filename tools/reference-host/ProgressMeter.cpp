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

ProgressMeter::ProgressMeter(const HostOptions& options, FrameStore& store,
                             const std::vector<std::unique_ptr<StreamCallback>>& callbacks)
    : options_(options),
      store_(store),
      callbacks_(callbacks),
      started_(Clock::now()),
      lastLine_(started_) {}

std::string ProgressMeter::Line() {
  const Clock::time_point now = Clock::now();
  const FrameCounts counts = store_.Counts();
  const double interval = std::max(1e-3, Seconds(now - lastLine_));
  const double rate = (counts.pictures - lastPictures_) / interval;
  const double kbits = (counts.bytes - lastBytes_) * 8.0 / 1000.0 / interval;
  lastLine_ = now;
  lastPictures_ = counts.pictures;
  lastBytes_ = counts.bytes;
  std::string line =
      Printed("%6.1fs  pictures %6llu  %5.1f/s%s  %6.0f kbit/s", Seconds(now - started_),
              Count(counts.pictures), rate, AskedRate().c_str(), kbits);
  if (options_.framePeriodMs > 0) {
    line += Printed("  short %llu", Count(Shortfall(now)));
  }
  line +=
      Printed("  refused %llu  no-picture %llu", Count(counts.refused), Count(NoPictureAlerts()));
  if (counts.pictures > 0) {
    line += "  " + PictureKind(counts);
  }
  return line;
}

void ProgressMeter::EndOfRun() {
  endTime_ = Clock::now();
  endBytes_ = store_.Counts().bytes;
  endFrames_.clear();
  for (const auto& callback : callbacks_) endFrames_.push_back(callback->Frames());
  ended_ = true;
}

uint64_t ProgressMeter::Frames(size_t stream) const {
  return ended_ && stream < endFrames_.size() ? endFrames_[stream] : callbacks_[stream]->Frames();
}

std::string ProgressMeter::Summary() {
  if (!ended_) EndOfRun();
  const Clock::time_point now = endTime_;
  const FrameCounts counts = store_.Counts();
  std::string text =
      Printed("summary: %llu pictures in %.1f s from %u stream%s", Count(counts.pictures),
              Seconds(now - started_), options_.streams, options_.streams == 1 ? "" : "s");
  if (counts.pictures > 0) {
    text += ", " + PictureKind(counts);
  }
  text += "\n";
  Clock::time_point first;
  if (FirstPicture(first)) {
    const double span = Seconds(now - first);
    text += Printed("  first picture after %.1f s; since then %.1f pictures/s%s, %.0f kbit/s\n",
                    Seconds(first - started_), RateSinceFirstPicture(now), AskedRate().c_str(),
                    span > 0 ? endBytes_ * 8.0 / 1000.0 / span : 0.0);
  } else {
    text += "  no picture arrived\n";
  }
  text += "  ";
  if (options_.framePeriodMs > 0) {
    text += Printed("short %llu, ", Count(Shortfall(now)));
  }
  text += Printed("refused %llu, no-picture alerts %llu\n", Count(counts.refused),
                  Count(NoPictureAlerts()));
  return text;
}

uint64_t ProgressMeter::Shortfall(Clock::time_point now) const {
  if (options_.framePeriodMs == 0) {
    return 0;
  }
  const double period = options_.framePeriodMs / 1000.0;
  uint64_t shortfall = 0;
  for (size_t stream = 0; stream < callbacks_.size(); ++stream) {
    Clock::time_point first;
    if (!callbacks_[stream]->FirstFrameTime(first)) {
      continue;
    }
    // Counted from the first picture on, which leaves one picture of slack
    // for the one under way.
    const auto expected = static_cast<uint64_t>(Seconds(now - first) / period);
    const uint64_t frames = Frames(stream);
    shortfall += expected > frames ? expected - frames : 0;
  }
  return shortfall;
}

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

std::string ProgressMeter::AskedRate() const {
  if (options_.framePeriodMs == 0) {
    return "";
  }
  return Printed(" (asked %.1f/s)", 1000.0 / options_.framePeriodMs * options_.streams);
}

std::string ProgressMeter::PictureKind(const FrameCounts& counts) {
  const char* kind = counts.code == korvel::ipcapture::kFourCCJpeg ? "Motion JPEG" : "MPEG-4";
  return Printed("%s %ux%u", kind, counts.width, counts.height);
}
