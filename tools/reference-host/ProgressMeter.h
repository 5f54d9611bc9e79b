// The figures of a streaming run: a progress line per interval and the
// summary at the end (what each figure means: see the --help text).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DebugLog.h"
#include "FrameStore.h"
#include "HostOptions.h"
#include "JsonWriter.h"
#include "StreamObjects.h"

class ProgressMeter {
public:
  using Clock = std::chrono::steady_clock;

  // `trace` tells the figures only the driver's trace knows.
  ProgressMeter(const HostOptions& options, FrameStore& store,
                const std::vector<std::unique_ptr<StreamCallback>>& callbacks, DebugLog& trace);

  // The figures of the interval since the last call (or the start).
  std::string Line();
  // Marks the end of the run, before the streams stop, so that the time
  // stopping takes counts in no rate.
  void EndOfRun();
  // The whole run up to EndOfRun (the pictures: all, also those that came
  // while the streams stopped), several lines, each ending with a line feed
  // and none wider than 80 columns: the totals, then a row per stream.
  std::string Summary();
  // The same as a JSON object.
  void WriteJson(JsonWriter& json);

private:
  // Pictures the asked rate gives since each stream's first picture, less
  // those that came (0 when they all came or no rate was asked).
  uint64_t Shortfall(Clock::time_point now) const;
  // Pictures per second since each stream's first picture, all streams.
  double RateSinceFirstPicture(Clock::time_point now) const;
  // A stream's pictures so far, or up to EndOfRun.
  uint64_t Frames(size_t stream) const;
  // The earliest first picture of any stream; false when none came.
  bool FirstPicture(Clock::time_point& when) const;
  uint64_t NoPictureAlerts() const;
  // A stream's pictures per second since its first picture (0 before two).
  double StreamRate(size_t stream, Clock::time_point now) const;
  double AskedStreamRate() const;
  std::string StreamRows();
  // A line per stream whose datagrams came from another address.
  std::string ForeignLines();
  std::string AskedRate() const;
  static std::string PictureKind(const FrameCounts& counts);

  const HostOptions& options_;
  FrameStore& store_;
  const std::vector<std::unique_ptr<StreamCallback>>& callbacks_;
  DebugLog& trace_;
  const Clock::time_point started_;
  Clock::time_point lastLine_;
  uint64_t lastPictures_ = 0;
  uint64_t lastBytes_ = 0;
  bool ended_ = false;
  Clock::time_point endTime_;
  uint64_t endBytes_ = 0;
  std::vector<uint64_t> endFrames_;
};
