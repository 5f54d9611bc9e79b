/*
 * Runs a simulated camera with a driver opened on it, and gives tests the driver's PTZ control and
 * the bytes that reached the serial port. OpenDriver starts the camera if needed and replaces the
 * previous host, so control pointers must be fetched again after it. The camera outlives each host
 * built on it.
 */
#include "tests/ptz/PtzCamera.h"

#include <gtest/gtest.h>

#include "presets/SettingsFolder.h"
#include "tests/support/EnvironmentVariable.h"

namespace ptztest {

std::string CurrentTestName() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return info != nullptr ? std::string(info->test_suite_name()) + "." + info->name() : "none";
}

namespace {

simulator::SimulatedCameraOptions CameraOptions(const PtzCameraOptions& options) {
  simulator::SimulatedCameraOptions camera;
  camera.description.group = options.group;
  camera.description.serialDevice = options.serialDevice;
  return camera;
}

}  // namespace

PtzCamera::PtzCamera(PtzCameraOptions options)
    : options_(options),
      presetFile_(CurrentTestName(), options.presetFolder),
      camera_(std::make_unique<simulator::SimulatedCamera>(CameraOptions(options))) {}

PtzCamera::~PtzCamera() {
  host_.reset();
  camera_->Stop();
}

bool PtzCamera::StartCamera() {
  if (!started_ && !camera_->Start()) {
    return false;
  }
  started_ = true;
  return true;
}

bool PtzCamera::OpenDriver() {
  if (!StartCamera()) {
    return false;
  }
  // Without this, the assignment below would build the new host while the old one still existed.
  host_.reset();
  host_ = std::make_unique<testsupport::CameraHost>(*camera_, "secret", 1);
  host_->settings.deviceNumber = options_.deviceNumber;
  if (options_.group == 1) {
    host_->settings.parameters[9] = presetFile_.Mac();
  }
  if (!options_.networkTimeoutMs.empty()) {
    host_->settings.parameters[1] = options_.networkTimeoutMs;
  }
  // The driver reads the variable when it opens.
  const testsupport::ScopedEnvironmentVariable folder(kPresetFolderVariable, options_.presetFolder);
  // The result is computed before `folder` goes out of scope, so the variable is still set while
  // the driver opens.
  return host_->Open();
}

void PtzCamera::CloseDriver() {
  if (host_ != nullptr) host_->Close();
}

// Needs a host, so OpenDriver must have got past starting the camera.
korvel::IIPPTZDriverEx* PtzCamera::PtzDriver() { return host_->Driver().GetPTZDriverEx(); }

korvel::IIPPTZApiEx* PtzCamera::Control(uint32_t channel) {
  korvel::IIPPTZDriverEx* driver = PtzDriver();
  return driver != nullptr ? driver->GetPTZApiEx(channel) : nullptr;
}

std::vector<std::string> PtzCamera::WaitForWrites(size_t count) {
  Serial().WaitForWrites(count, kWriteTimeout);
  return Serial().WrittenBytes();
}

}  // namespace ptztest
