// The host's side of a benchmark: drivers made through the library's
// exported entry points, one per simulated camera, each with up to 16
// streams, a frame sink that lends from a fixed pool and counts, a counting
// callback per stream and a debug receiver.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/PooledFrameSink.h"
#include "tests/support/CameraHost.h"
#include "tests/support/FakeCaptureSettings.h"
#include "tests/support/FakeStreamSettings.h"
#include "tests/support/RecordingDebugReceiver.h"

namespace bench {

// What every stream asks its camera for.
struct StreamShape {
  uint16_t width = 720;
  uint16_t height = 480;
  uint16_t framePeriodMs = 40;
  uint16_t quality = 60;
};

// One camera address per driver: 127.<232 + index / 256>.<index % 256>.<pid>,
// distinct from the addresses the tests take and from other runs.
std::string CameraAddress(unsigned index);

class HostedStreams {
public:
  // The pictures the cameras send must have the stream's width and height,
  // or, where given, `expected`'s (a camera that replays a recording sends
  // pictures of the recording's size whatever it is asked for).
  HostedStreams(StreamShape shape, std::string password);
  HostedStreams(StreamShape shape, ExpectedPicture expected, std::string password);
  ~HostedStreams();
  HostedStreams(const HostedStreams&) = delete;
  HostedStreams& operator=(const HostedStreams&) = delete;

  // Makes the host's objects of `drivers` drivers (their frame pools
  // resident), so that what the library adds can be told apart.
  void Prepare(size_t drivers);
  // Opens one driver per camera address (on the prepared objects, or new
  // ones) and starts `streams` streams, 16 per driver in the order of the
  // addresses.
  bool Open(unsigned streams, const std::vector<std::string>& addresses,
            const std::vector<uint16_t>& httpPorts, std::string& error);
  // Closes every driver, all at once: each stops its streams one by one.
  void Close();

  // Streams that delivered at least `pictures` pictures.
  size_t StreamsWithPictures(uint64_t pictures) const;
  FrameSinkCounts Counts() const;
  uint64_t NoPictureCalls() const;
  // The fewest and the most pictures one stream delivered.
  std::pair<uint64_t, uint64_t> StreamFrameRange() const;
  // Told of every picture of every driver; set before Open.
  void SetPictureObserver(IPictureObserver* observer) { observer_ = observer; }
  // The library's failure messages, and the first few of their texts.
  uint64_t Failures() const;
  std::vector<std::string> FailureTexts() const;

private:
  struct HostedDriver;

  const StreamShape shape_;
  const ExpectedPicture expected_;
  const std::string password_;
  IPictureObserver* observer_ = nullptr;
  std::vector<std::unique_ptr<HostedDriver>> drivers_;
};

}  // namespace bench
