// The example application of the element's I/O and PTZ against a simulated
// camera: relay 0 follows input 0, the head turns right, the preset is
// stored and recalled, all through neworistrasrc's signals and messages.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "simulator/ChildProcess.h"
#include "simulator/SimulatedCamera.h"
#include "tests/support/Eventually.h"
#include "tests/support/ScratchFolder.h"

namespace {

using namespace std::chrono_literals;

TEST(ExampleApplication, RelayFollowsTheInputAndTheHeadMovesAndKeepsAPreset) {
  const std::string mac = "02:00:5E:30:44:" + std::to_string(10 + ::getpid() % 80);
  simulator::SimulatedCameraOptions options;
  options.description.password = "example-pass";
  options.description.macAddress = mac;
  simulator::SimulatedCamera camera(options);
  ASSERT_TRUE(camera.Start()) << camera.Error();
  testsupport::ScratchFolder folder;
  const std::string password = folder / "password";
  ASSERT_TRUE(testsupport::WriteWholeFile(password, "example-pass\n"));
  ::chmod(password.c_str(), 0600);

  simulator::ChildProcess example;
  std::string error;
  ASSERT_TRUE(
      example.Start({NEWORISTRA_CAMERA_CONTROL,
                     camera.Address() + ":" + std::to_string(camera.HttpPort()), password, "8"},
                    error))
      << error;
  ASSERT_TRUE(example.WaitForOutput("input 0 is off", 15000ms, error)) << example.Output();
  ASSERT_TRUE(camera.DigitalIo().SetInput(1, 1));

  ASSERT_TRUE(example.WaitForOutput("relay 0 on", 10000ms, error)) << example.Output();
  EXPECT_TRUE(testsupport::Eventually([&] { return camera.DigitalIo().Relay(1) == 1; }));
  ASSERT_TRUE(example.WaitForOutput("goto-preset Home: 1", 15000ms, error)) << example.Output();
  EXPECT_NE(example.Output().find("ptz-move right: 1"), std::string::npos) << example.Output();
  EXPECT_NE(example.Output().find("store-preset Home: 1"), std::string::npos) << example.Output();
  ASSERT_TRUE(camera.Serial().WaitForWrites(1, 1000ms));
  EXPECT_NE(camera.Serial().Writes()[0].meaning.find("right"), std::string::npos);
  ASSERT_TRUE(example.Wait(20000ms, error)) << error;
  EXPECT_EQ(example.ExitCode(), 0) << example.Output();
  std::string digits;
  for (const char c : mac) {
    if (c != ':') digits += c;
  }
  const std::string program = NEWORISTRA_CAMERA_CONTROL;
  std::remove((program.substr(0, program.rfind('/') + 1) + "Pixord_" + digits + ".preset").c_str());
}

}  // namespace
