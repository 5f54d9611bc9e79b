#include "bench/LibraryReceiver.h"

#include <chrono>
#include <thread>
#include <utility>

#include "bench/Recording.h"

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

// A group 1 camera is asked for D1 at the recording's rate; it replays the
// recording's size all the same.
constexpr StreamShape kRequest{720, 480, 1000 / kRecordingPicturesPerSecond, 60};
// The stream configures its camera first and opens RTSP a few seconds later.
constexpr auto kPlayingTimeLimit = std::chrono::seconds(30);

}  // namespace

LibraryReceiver::LibraryReceiver(SimulatedCameraProcess& cameras, std::string cameraAddress,
                                 uint16_t httpPort, std::string password)
    : cameras_(cameras),
      cameraAddress_(std::move(cameraAddress)),
      httpPort_(httpPort),
      password_(std::move(password)) {}

LibraryReceiver::~LibraryReceiver() { Close(); }

bool LibraryReceiver::Open(std::string& error) {
  Close();
  host_ = std::make_unique<HostedStreams>(
      kRequest, ExpectedPicture{kRecordingWidth, kRecordingHeight}, password_);
  host_->SetPictureObserver(observer_);
  if (!host_->Open(1, {cameraAddress_}, {httpPort_}, error)) return false;
  const Clock::time_point deadline = Clock::now() + kPlayingTimeLimit;
  std::string notYet;
  while (!cameras_.SessionTarget(0, targetAddress_, targetPort_, notYet)) {
    if (Clock::now() >= deadline) {
      error = "the camera never played to the stream: " + notYet;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

void LibraryReceiver::Close() {
  host_.reset();
  targetAddress_.clear();
  targetPort_ = 0;
}

FrameSinkCounts LibraryReceiver::Counts() const {
  return host_ ? host_->Counts() : FrameSinkCounts();
}

uint64_t LibraryReceiver::Failures() const { return host_ ? host_->Failures() : 0; }

}  // namespace bench
