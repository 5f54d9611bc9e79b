#include "bench/ReplaySender.h"

#include <vector>

#include "bench/HostedStreams.h"

namespace bench {

namespace {

constexpr unsigned kCameraGroup = 1;

}  // namespace

bool ReplaySender::Start(const std::string& cameraCpus, const std::string& recordingPath,
                         std::string& error) {
  if (!cameras_.Start(cameraCpus, error)) {
    error = "camera process: " + error;
    return false;
  }
  if (!MakeOrCheckRecording(recordingPath, facts_, error)) return false;
  size_t pictures = 0;
  if (!cameras_.LoadRecording(recordingPath, pictures, error)) return false;
  cameraAddress_ = bench::CameraAddress(0);
  std::vector<uint16_t> httpPorts;
  if (!cameras_.StartCameras({cameraAddress_}, kCameraGroup, password_, httpPorts, error) ||
      !cameras_.SetSilent(true, error)) {
    return false;
  }
  httpPort_ = httpPorts.front();
  return true;
}

}  // namespace bench
