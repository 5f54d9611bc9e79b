// The sending side of the replay benchmarks: the camera process (forked
// first, while this process has a single thread), one simulated camera in
// it kept silent, and the recording loaded there, ready to be replayed to
// the library's stream or to a peer.
#pragma once

#include <cstdint>
#include <string>

#include "bench/OptionParser.h"
#include "bench/Recording.h"
#include "bench/SimulatedCameraProcess.h"

namespace bench {

// The options of both replay benchmarks (or BENCH_<NAME>):
//   --rounds=3             rounds
//   --pictures=600         pictures measured per round
//   --warmup_pictures=100  pictures before the measurement
//   --camera_cpus=LIST     CPUs of the sender
//   --recording=PATH       the recording (made with FFmpeg when missing)
struct ReplayOptions {
  unsigned rounds = 3;
  unsigned pictures = 600;
  unsigned warmupPictures = 100;
  std::string cameraCpus;
  std::string recording = DefaultRecordingPath();
};

void AddReplayOptions(OptionParser& parser, ReplayOptions& options);

class ReplaySender {
public:
  // `cameraCpus`: the camera process's CPUs ("" for this process's own).
  // The recording is made first where `recordingPath` holds none.
  bool Start(const std::string& cameraCpus, const std::string& recordingPath, std::string& error);

  SimulatedCameraProcess& Cameras() { return cameras_; }
  const std::string& CameraAddress() const { return cameraAddress_; }
  uint16_t CameraHttpPort() const { return httpPort_; }
  const std::string& Password() const { return password_; }
  const RecordingFacts& Facts() const { return facts_; }

private:
  SimulatedCameraProcess cameras_;
  std::string cameraAddress_;
  uint16_t httpPort_ = 0;
  const std::string password_ = "b3nch";
  RecordingFacts facts_;
};

}  // namespace bench
