// A simulated group 1 camera with a PTZ head on its serial port, and a host
// that opened a driver on it through the exported functions: what the PTZ
// tests drive the library through (the host's interfaces only). The MAC
// setting is unique to the running test, so its preset file (in the test
// program's folder) is its own; it is removed before and after the test.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "host/Ptz.h"
#include "simulator/SimulatedCamera.h"
#include "tests/support/CameraHost.h"
#include "tests/support/PresetFile.h"

namespace ptztest {

// Names the running test (suite and name), for its MAC text.
std::string CurrentTestName();

struct PtzCameraOptions {
  unsigned serialDevice = 2;  // 1 short protocol, 2 Pelco-D
  unsigned group = 1;
  uint32_t deviceNumber = 1;  // channels below it
  // The preset folder named with NEWORISTRA_PRESET_FOLDER, ending in '/';
  // empty: the program's folder (the variable is not set).
  std::string presetFolder;
  // The driver's network time-out setting; empty: the host's default.
  std::string networkTimeoutMs;
};

class PtzCamera {
public:
  explicit PtzCamera(PtzCameraOptions options = PtzCameraOptions());
  ~PtzCamera();

  // Starts the camera (once); false on failure.
  bool StartCamera();
  // Starts the camera (once) and opens a new driver on it; false on failure.
  bool OpenDriver();
  // Closes and deletes the driver (the camera keeps serving).
  void CloseDriver();

  korvel::IIPPTZDriverEx* PtzDriver();
  // The control of `channel`, or null.
  korvel::IIPPTZApiEx* Control(uint32_t channel = 0);

  simulator::SimulatedCamera& Camera() { return *camera_; }
  simulator::SimulatedSerialPort& Serial() { return camera_->Serial(); }
  testsupport::CameraHost& Host() { return *host_; }
  testsupport::TestPresetFile& PresetFile() { return presetFile_; }

  // The bytes of the serial writes once at least `count` have come (all of
  // them, also when fewer came in time).
  std::vector<std::string> WaitForWrites(size_t count);
  // The writes made while `call` ran, once `count` of them have come; the
  // writes before are forgotten first.
  template <typename Call>
  std::vector<std::string> WritesOf(size_t count, Call call) {
    Serial().ClearWrites();
    call();
    return WaitForWrites(count);
  }

private:
  PtzCameraOptions options_;
  testsupport::TestPresetFile presetFile_;
  std::unique_ptr<simulator::SimulatedCamera> camera_;
  std::unique_ptr<testsupport::CameraHost> host_;
  bool started_ = false;
};

// Long enough for a command to reach the camera on a loaded machine.
constexpr std::chrono::milliseconds kWriteTimeout{10000};

}  // namespace ptztest
