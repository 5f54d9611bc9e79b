// A host for one simulated camera in tests: its settings, debug receiver,
// frame sink and stream callback, and a driver made through the library's
// exported functions, opened on the camera and streaming from it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "host/CaptureDriver.h"
#include "simulator/SimulatedCamera.h"
#include "tests/support/FakeCaptureSettings.h"
#include "tests/support/FakeStreamSettings.h"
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
  // Opens the driver and starts its stream 0 of `width` x `height`, a
  // picture every `framePeriodMs` at `quality`, its pictures into `sink`
  // and its calls into `callback`; false when the driver does not open or
  // the stream does not start.
  bool OpenAndStream(uint16_t width, uint16_t height, uint16_t framePeriodMs, uint16_t quality);
  korvel::ipcapture::IIPVideoCaptureEx& Capture() { return *driver_->GetVideoCaptureEx(); }
  korvel::ipcapture::IIPCaptureDriverEx3& Driver() { return *driver_; }
  void Close() { driver_.reset(); }

  FakeCaptureSettings settings;
  bool deliverTrace = false;
  RecordingDebugReceiver debug;
  RecordingFrameSink sink;
  RecordingStreamCallback callback{sink.Log()};

private:
  std::optional<FakeStreamSettings> stream_;  // of OpenAndStream
  DriverHandle driver_;                       // last: it goes first
};

// The library's own threads still alive in this process, by name.
std::vector<std::string> LibraryThreadsAlive();

}  // namespace testsupport
