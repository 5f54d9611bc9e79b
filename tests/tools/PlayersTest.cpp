// What the tools users compare against read of the two programs: ffprobe
// reads the simulator's RTSP stream as it reads a camera's, also while the
// simulator trickles its answers; the reference host's recordings play at
// the camera's rate.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "simulator/LoopbackAddress.h"
#include "simulator/ProgramSearch.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestEnvironment.h"
#include "tests/tools/ProgramRun.h"

namespace {

using namespace std::chrono_literals;
using namespace toolstest;

// ffprobe's key=value lines of the first video stream (and of the format,
// when asked), or an empty map with `output` set when it failed.
std::map<std::string, std::string> Probe(const std::vector<std::string>& more,
                                         const std::string& input, std::string& output) {
  std::vector<std::string> arguments = {simulator::FindProgram("ffprobe"), "-v", "error"};
  arguments.insert(arguments.end(), more.begin(), more.end());
  arguments.insert(arguments.end(), {"-select_streams", "v:0", "-of", "default=nw=1", input});
  const Outcome probe = RunToEnd(arguments, 60s);
  output = probe.output;
  std::map<std::string, std::string> values;
  if (probe.exitCode != 0) return values;
  std::istringstream lines(probe.output);
  for (std::string line; std::getline(lines, line);) {
    const size_t equals = line.find('=');
    if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return values;
}

class Players : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(testsupport::WriteWholeFile(folder_ / "password", RandomPassword() + "\n"));
  }

  testsupport::ScratchFolder folder_;
  const std::string address_ = simulator::LoopbackAddressForTest(3);
};

TEST_F(Players, FfprobeReadsTheSimulatorsRtspStream) {
  REQUIRE_PEER_PROGRAM("ffprobe");
  // Plain, and with every RTSP answer trickled (OPTIONS, which players ask
  // first and the driver never does, is answered at once).
  for (const std::vector<std::string>& faults :
       {std::vector<std::string>{}, std::vector<std::string>{"--fault", "rtsp-trickle=300"}}) {
    SimulatorProgram camera;
    std::string error;
    ASSERT_TRUE(camera.Start(address_, folder_ / "password", faults, error)) << error;
    std::string said;
    const auto stream =
        Probe({"-rtsp_transport", "udp", "-show_entries", "stream=codec_name,width,height"},
              "rtsp://" + address_ + ":554/object.sdp", said);
    ASSERT_TRUE(camera.Stop(error)) << error;
    EXPECT_EQ(stream.count("codec_name") ? stream.at("codec_name") : "", "mjpeg") << said;
    EXPECT_EQ(stream.count("width") ? stream.at("width") : "", "720") << said;
    EXPECT_EQ(stream.count("height") ? stream.at("height") : "", "480") << said;
    EXPECT_NE(camera.Output().find("RTSP session 0 playing"), std::string::npos) << camera.Output();
  }
}

}  // namespace
