// The demo script's gateway mode on this build's programs: the simulated
// camera served through the gateway, read by ffprobe, with the commands
// that watch it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "simulator/ChildProcess.h"
#include "tests/support/TestEnvironment.h"

namespace {

using namespace std::chrono_literals;

TEST(DemoScript, ShowsTheGatewayWithThePlayersCommands) {
  REQUIRE_PEER_PROGRAM("ffprobe");
  simulator::ChildProcess demo;
  std::string error;
  ASSERT_TRUE(demo.Start({"/bin/bash", NEWORISTRA_DEMO_SCRIPT, "--gateway", "--no-build",
                          "--build-dir", NEWORISTRA_BUILD_FOLDER, "--seconds", "1"},
                         error))
      << error;
  ASSERT_TRUE(demo.Wait(90000ms, error)) << error << demo.Output();
  const std::string& said = demo.Output();
  EXPECT_EQ(demo.ExitCode(), 0) << said;
  for (const char* line :
       {"gateway | ready: rtsp://127.0.0.1:8554/camera", "ffprobe | codec_name=mjpeg",
        "  ffplay -rtsp_transport tcp rtsp://127.0.0.1:8554/camera",
        "  vlc rtsp://127.0.0.1:8554/camera", "gateway | client 127.0.0.1 connected"}) {
    EXPECT_NE(said.find(line), std::string::npos) << line << " missing in:\n" << said;
  }
}

}  // namespace
