// A host for one simulated camera in tests: its settings, debug receiver and
// frame sink, and a driver made through the library's exported functions
// and opened on the camera.
#pragma once

#include <memory>
#include <vector>

#include "host/CaptureDriver.h"
#include "simulator/SimulatedCamera.h"
#include "tests/support/FakeCaptureSettings.h"
#include "tests/support/RecordingDebugReceiver.h"
#include "tests/support/RecordingFrameSink.h"

namespace testsupport {

struct DriverDeleter {
  void operator()(korvel::ipcapture::IIPCaptureDriverEx3* driver) const;
};
using DriverHandle = std::unique_ptr<korvel::ipcapture::IIPCaptureDriverEx3, DriverDeleter>;

class CameraHost {
public:
  // Settings for `camera` (address, port, credentials, group defaults) and
  // the video format 1 (Motion JPEG) or 2 (MPEG-4).
  CameraHost(const simulator::SimulatedCamera& camera, const std::string& password,
             uint32_t videoFormat);

  // Creates the driver and opens it; false when Open fails. With
  // `deliverTrace` the driver delivers its trace (level 5), as it does for
  // a host that sets NEWORISTRA_TRACE=1.
  bool Open();
  korvel::ipcapture::IIPVideoCaptureEx& Capture() { return *driver_->GetVideoCaptureEx(); }
  korvel::ipcapture::IIPCaptureDriverEx3& Driver() { return *driver_; }
  void Close() { driver_.reset(); }

  FakeCaptureSettings settings;
  bool deliverTrace = false;
  RecordingDebugReceiver debug;
  RecordingFrameSink sink;

private:
  DriverHandle driver_;
};

// The library's own threads still alive in this process, by name.
std::vector<std::string> LibraryThreadsAlive();

}  // namespace testsupport
