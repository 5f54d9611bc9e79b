/*
 * Registers the command-line options of replay benchmarks and brings up the camera process that
 * sends the recording. Start runs in a fixed order: the process first, then the recording file,
 * which must exist before the process can load it, and last one silent camera whose address and
 * HTTP port are kept for receivers.
 */
#include "bench/ReplaySender.h"

#include <vector>

#include "bench/HostedStreams.h"

namespace bench {

namespace {

constexpr unsigned kCameraGroup = 1;

}  // namespace

void AddReplayOptions(OptionParser& parser, ReplayOptions& options) {
  // The functions hold `options` by reference, so it must outlive every Parse of this parser.
  parser.Add("rounds", [&options](const std::string& value) {
    return ParseCount(value, 1, 100, options.rounds);
  });
  parser.Add("pictures", [&options](const std::string& value) {
    return ParseCount(value, 10, 100000, options.pictures);
  });
  parser.Add("warmup_pictures", [&options](const std::string& value) {
    return ParseCount(value, 1, 100000, options.warmupPictures);
  });
  parser.Add("camera_cpus", [&options](const std::string& value) {
    options.cameraCpus = value;
    return true;
  });
  parser.Add("recording", [&options](const std::string& value) {
    options.recording = value;
    return !value.empty();
  });
}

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
