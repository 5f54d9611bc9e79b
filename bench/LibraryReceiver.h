// The library as a receiver of the replayed recording: a host stream opened
// through the exports on the first simulated camera of the camera process
// (started by the caller, kept silent), and the recording replayed from the
// camera's address to the RTP port the stream asked for. The camera
// negotiates, the replay sends.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "bench/HostedStreams.h"
#include "bench/PooledFrameSink.h"
#include "bench/SimulatedCameraProcess.h"

namespace bench {

class LibraryReceiver {
public:
  // The camera at `cameraAddress`, HTTP on `httpPort`, with the password
  // `password`.
  LibraryReceiver(SimulatedCameraProcess& cameras, std::string cameraAddress, uint16_t httpPort,
                  std::string password);
  ~LibraryReceiver();
  LibraryReceiver(const LibraryReceiver&) = delete;
  LibraryReceiver& operator=(const LibraryReceiver&) = delete;

  // Told of every picture; set before Open.
  void SetPictureObserver(IPictureObserver* observer) { observer_ = observer; }
  // Starts the stream and waits until the camera plays to it (the stream's
  // RTP port is then known). False with `error` set.
  bool Open(std::string& error);
  void Close();

  const std::string& TargetAddress() const { return targetAddress_; }
  uint16_t TargetPort() const { return targetPort_; }
  FrameSinkCounts Counts() const;
  uint64_t Failures() const;

private:
  SimulatedCameraProcess& cameras_;
  const std::string cameraAddress_;
  const uint16_t httpPort_;
  const std::string password_;
  IPictureObserver* observer_ = nullptr;
  std::unique_ptr<HostedStreams> host_;
  std::string targetAddress_;
  uint16_t targetPort_ = 0;
};

}  // namespace bench
