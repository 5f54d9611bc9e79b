// A simulated camera of one group with digital I/O, and a host that drives
// its driver through the library's exports: the driver's I/O object, the
// host's recording I/O callback and the camera's GPIO pages side by side.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/DigitalIO.h"
#include "simulator/SimulatedCamera.h"
#include "tests/support/CameraHost.h"
#include "tests/support/RecordingIoCallback.h"

namespace iotest {

// Generous bounds for a loaded machine; the driver polls every 2 s.
constexpr std::chrono::milliseconds kEventWait{20000};
// The driver's network time-out in these tests: a camera that does not
// answer fails a request in this time.
constexpr const char* kNetworkTimeoutMs = "1500";

simulator::SimulatedCameraOptions CameraOptions(unsigned group);

class IoCamera {
public:
  // The camera gets `inputs` inputs and `outputs` relays, and the host tells
  // the driver the same counts.
  IoCamera(unsigned group, uint32_t inputs, uint32_t outputs);
  ~IoCamera();

  // Starts the camera and opens the driver; true when both worked and the
  // driver made an I/O object.
  bool Open();
  // Registers the callback and starts the I/O object.
  bool Start();
  korvel::ipcapture::ICaptureIOApi& IO() { return *io_; }
  simulator::SimulatedDigitalIo& Camera() { return camera.DigitalIo(); }

  // The camera's texts of output `number` (from 1) switched to `value`, and
  // of the read page.
  std::string WriteTarget(unsigned number, int value) const;
  std::string ReadTarget() const;
  std::size_t ReadCount() { return camera.Http().CountRequests(ReadTarget()); }
  // Waits until `count` more polls have reached the camera.
  bool WaitForMorePolls(std::size_t count);

  // Closes the driver; true when no thread of the library is left.
  bool CloseLeavesNoThread();

  const unsigned group;
  simulator::SimulatedCamera camera;
  testsupport::CameraHost host;
  testsupport::RecordingIoCallback callback;

private:
  // The camera's HTTP library (not built for ThreadSanitizer) sets up its
  // tables lazily while it serves its first request. Served alone, on a
  // connection whose thread has ended before the driver's two threads
  // connect at once, that setup is ordered before every later request and
  // is not taken for a race. The request is left out of the camera's log.
  void WarmUpCamera();

  korvel::ipcapture::ICaptureIOApi* io_ = nullptr;
};

}  // namespace iotest
