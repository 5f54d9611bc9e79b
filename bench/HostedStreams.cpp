/*
 * Builds the host side of a benchmark run, opens its drivers, starts their streams and adds up
 * what they counted. Prepare makes the objects a driver needs, Open creates the drivers on them,
 * and the reading methods walk drivers_ and sum what the sinks, callbacks and debug receivers
 * hold. An entry's index in drivers_ is also its index in the address and port lists. Close
 * destroys those objects together with their counters, so results have to be read before it.
 */
#include "bench/HostedStreams.h"

#include <unistd.h>

#include <algorithm>
#include <thread>

#include "host/Exports.h"
#include "host/HostTypes.h"
#include "video/PictureBuffer.h"

namespace bench {

namespace {

constexpr unsigned kStreamsPerDriver = korvel::ipcapture::kMaxStreams;
// Each stream holds at most one lent frame at a time (lent, filled and
// delivered in one call on a receive thread); the rest is a margin.
constexpr size_t kFramesPerSink = kStreamsPerDriver + 4;
constexpr uint32_t kFrameCapacity = korvel::kMaxPictureBytes + 512;
constexpr int kFailureLevel = 1;
constexpr size_t kKeptFailureTexts = 8;

}  // namespace

std::string CameraAddress(unsigned index) {
  // The remainder is 0 to 253, so the last part is 1 to 254 and never 0 or 255. Index 300 under
  // process id 1000 gives second part 233, third part 44 and last part 239. The second part stays
  // within 255 up to index 6143.
  const unsigned owner = 1 + static_cast<unsigned>(getpid()) % 254;
  return "127." + std::to_string(232 + index / 256) + "." + std::to_string(index % 256) + "." +
         std::to_string(owner);
}

// One driver of the host, opened on one camera, with its streams.
struct HostedStreams::HostedDriver {
  HostedDriver(const StreamShape& shape, const ExpectedPicture& expected)
      : sink(kFramesPerSink, kFrameCapacity, expected),
        streamSettings(shape.width, shape.height, shape.framePeriodMs, shape.quality) {}

  testsupport::FakeCaptureSettings settings;
  PooledFrameSink sink;
  testsupport::RecordingDebugReceiver debug;
  testsupport::FakeStreamSettings streamSettings;
  std::vector<std::unique_ptr<CountingStreamCallback>> callbacks;
  // Open hands the driver raw pointers to the members above. Members are destroyed in reverse
  // order, so the driver is gone before anything it may still call.
  testsupport::DriverHandle driver;  // last: it goes first
};

HostedStreams::HostedStreams(StreamShape shape, std::string password)
    : HostedStreams(shape, ExpectedPicture{shape.width, shape.height}, std::move(password)) {}

HostedStreams::HostedStreams(StreamShape shape, ExpectedPicture expected, std::string password)
    : shape_(shape), expected_(expected), password_(std::move(password)) {}

void HostedStreams::Prepare(size_t drivers) {
  // Only ever adds entries, so Open reuses prepared objects instead of making them again.
  while (drivers_.size() < drivers) {
    drivers_.push_back(std::make_unique<HostedDriver>(shape_, expected_));
  }
}

HostedStreams::~HostedStreams() { Close(); }

bool HostedStreams::Open(unsigned streams, const std::vector<std::string>& addresses,
                         const std::vector<uint16_t>& httpPorts, std::string& error) {
  // httpPorts needs an entry for each address. After a failure the drivers opened so far stay open
  // until Close or the destructor.
  Prepare(addresses.size());
  for (size_t index = 0; index < addresses.size(); ++index) {
    HostedDriver* hosted = drivers_[index].get();
    // Set before any stream starts, because pictures can arrive on other threads from then on.
    hosted->sink.SetPictureObserver(observer_);
    hosted->settings.address = addresses[index];
    hosted->settings.port = httpPorts[index];
    hosted->settings.password = password_;
    hosted->settings.videoFormat = korvel::ipcapture::kVideoFormatMotionJpeg;
    hosted->settings.SetGroup1Defaults();
    hosted->driver.reset(CreateIPCapture());
    if (!hosted->driver ||
        !hosted->driver->Open(&hosted->debug, &hosted->sink, &hosted->settings)) {
      error = "driver " + std::to_string(index) + " did not open";
      return false;
    }
    const unsigned first = static_cast<unsigned>(index) * kStreamsPerDriver;
    // With 20 streams on two addresses the first driver gets 16 and the second, where first is 16,
    // gets 4. The subtraction is unsigned, so streams must not be below first.
    const unsigned count = std::min(kStreamsPerDriver, streams - first);
    for (unsigned stream = 0; stream < count; ++stream) {
      // The stream keeps being counted through this raw pointer; the unique_ptr keeps the object
      // in place when the vector grows.
      hosted->callbacks.push_back(std::make_unique<CountingStreamCallback>());
      if (!hosted->driver->GetVideoCaptureEx()->StartStream(stream, hosted->callbacks.back().get(),
                                                            &hosted->streamSettings)) {
        error = "stream " + std::to_string(stream) + " of driver " + std::to_string(index) +
                " did not start";
        return false;
      }
    }
  }
  return true;
}

void HostedStreams::Close() {
  std::vector<std::thread> closers;
  for (auto& hosted : drivers_) {
    // Each thread resets a different element, and drivers_ keeps its size until all have joined,
    // so the captured reference stays valid. Entries that were prepared but not opened have no
    // driver and are skipped.
    if (hosted->driver) closers.emplace_back([&hosted] { hosted->driver.reset(); });
  }
  for (std::thread& closer : closers) closer.join();
  drivers_.clear();
}

size_t HostedStreams::StreamsWithPictures(uint64_t pictures) const {
  size_t streams = 0;
  for (const auto& hosted : drivers_) {
    for (const auto& callback : hosted->callbacks) {
      streams += callback->Frames() >= pictures;
    }
  }
  return streams;
}

FrameSinkCounts HostedStreams::Counts() const {
  FrameSinkCounts counts;
  for (const auto& hosted : drivers_) counts += hosted->sink.Counts();
  return counts;
}

uint64_t HostedStreams::NoPictureCalls() const {
  uint64_t calls = 0;
  for (const auto& hosted : drivers_) {
    for (const auto& callback : hosted->callbacks) calls += callback->NoPicture();
  }
  return calls;
}

std::pair<uint64_t, uint64_t> HostedStreams::StreamFrameRange() const {
  // Starts at the largest value so that the first stream replaces it; with no streams it is turned
  // into 0 below. Counts of 40, 38 and 41 give {38, 41}.
  uint64_t fewest = UINT64_MAX;
  uint64_t most = 0;
  for (const auto& hosted : drivers_) {
    for (const auto& callback : hosted->callbacks) {
      fewest = std::min(fewest, callback->Frames());
      most = std::max(most, callback->Frames());
    }
  }
  return {fewest == UINT64_MAX ? 0 : fewest, most};
}

uint64_t HostedStreams::Failures() const {
  uint64_t failures = 0;
  for (const auto& hosted : drivers_) {
    for (const testsupport::DebugRecord& record : hosted->debug.Records()) {
      failures += record.level == kFailureLevel;
    }
  }
  return failures;
}

std::vector<std::string> HostedStreams::FailureTexts() const {
  std::vector<std::string> texts;
  for (const auto& hosted : drivers_) {
    size_t kept = 0;
    for (const testsupport::DebugRecord& record : hosted->debug.Records()) {
      // The count restarts for each driver and moves only on failure records, so three drivers
      // with 20 failures each give 24 texts.
      if (record.level == kFailureLevel && kept++ < kKeptFailureTexts) texts.push_back(record.text);
    }
  }
  return texts;
}

}  // namespace bench
