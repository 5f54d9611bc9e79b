// The camera of the tests that stream from the simulator: a simulated camera
// with the tests' password, at a loopback address of the test's own
// (simulator/LoopbackAddress.h), started. A test changes the options it
// needs before the start, or the camera's pictures and faults after it, and
// streams from it with a CameraHost.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "simulator/SimulatedCamera.h"

namespace testsupport {

// The password of the streaming tests' cameras.
constexpr const char kCameraPassword[] = "p4ss";

// A camera of `group` at the loopback address numbered `addressIndex`,
// whose password is kCameraPassword.
inline simulator::SimulatedCameraOptions CameraOptions(unsigned group, unsigned addressIndex = 0) {
  simulator::SimulatedCameraOptions options;
  options.description.group = group;
  options.description.password = kCameraPassword;
  options.addressIndex = addressIndex;
  return options;
}

// A camera of `options`, started. One that does not start fails the test
// with its error, and is given all the same: the test fails on it.
inline std::unique_ptr<simulator::SimulatedCamera> StartCamera(
    const simulator::SimulatedCameraOptions& options) {
  auto camera = std::make_unique<simulator::SimulatedCamera>(options);
  EXPECT_TRUE(camera->Start()) << camera->Error();
  return camera;
}

inline std::unique_ptr<simulator::SimulatedCamera> StartCamera(unsigned group,
                                                               unsigned addressIndex = 0) {
  return StartCamera(CameraOptions(group, addressIndex));
}

}  // namespace testsupport
