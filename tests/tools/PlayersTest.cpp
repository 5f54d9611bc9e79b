// What the tools users compare against read of the two programs: ffprobe
// reads the simulator's RTSP stream as it reads a camera's, also while the
// simulator trickles its answers; the reference host's recordings play at
// the camera's rate.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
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

struct RecordingCase {
  const char* name;
  std::vector<std::string> camera;
  std::vector<std::string> host;
  const char* codec;  // ffprobe's name of it
  const char* rate;   // the camera's, as ffprobe gives frame rates
  double perSecond;
};

void PrintTo(const RecordingCase& c, std::ostream* out) { *out << c.name; }

class Recordings : public Players, public ::testing::WithParamInterface<RecordingCase> {};

// A recording plays at the camera's rate: ffprobe's frame rate is the
// camera's, and its duration what the pictures' count takes at that rate
// (a raw elementary stream has no times, and players take 25/s for it).
TEST_P(Recordings, PlayAtTheCamerasRate) {
  REQUIRE_PEER_PROGRAM("ffprobe");
  const RecordingCase& c = GetParam();
  SimulatorProgram camera;
  std::string error;
  ASSERT_TRUE(camera.Start(address_, folder_ / "password", c.camera, error)) << error;
  const std::string file = folder_ / "recording.mkv";
  std::vector<std::string> arguments = {
      kHost,       "--address", address_,  "--password-file", folder_ / "password",
      "--seconds", "5",         "--quiet", "--record",        file};
  arguments.insert(arguments.end(), c.host.begin(), c.host.end());
  const Outcome host = RunToEnd(arguments, 60s);
  ASSERT_TRUE(camera.Stop(error)) << error;
  ASSERT_EQ(host.exitCode, 0) << host.output;
  unsigned recorded = 0;
  const size_t told = host.output.find("recording: " + file + " (");
  ASSERT_NE(told, std::string::npos) << host.output;
  ASSERT_EQ(
      std::sscanf(host.output.c_str() + host.output.find(", ", told) + 2, "%u pictures", &recorded),
      1)
      << host.output;
  EXPECT_GE(recorded, 10u) << host.output;

  std::string said;
  const auto probed = Probe({"-count_frames", "-show_entries",
                             "stream=codec_name,avg_frame_rate,nb_read_frames:format=duration"},
                            file, said);
  ASSERT_FALSE(probed.empty()) << said;
  EXPECT_EQ(probed.at("codec_name"), c.codec) << said;
  EXPECT_EQ(probed.at("avg_frame_rate"), c.rate) << said;
  EXPECT_EQ(probed.at("nb_read_frames"), std::to_string(recorded)) << said;
  const double duration = std::atof(probed.at("duration").c_str());
  const double expected = (recorded - 1) / c.perSecond;
  EXPECT_NEAR(duration, expected, 0.2 * expected) << said;
  // Every picture decodes. Decoded at the file's own time base: at the
  // camera's rate two pictures that came close together (a busy host) would
  // share a time and FFmpeg would complain of that, not of the file.
  const Outcome decoded = RunToEnd({simulator::FindProgram("ffmpeg"), "-v", "error", "-nostdin",
                                    "-i", file, "-enc_time_base", "-1", "-f", "null", "-"},
                                   60s);
  EXPECT_EQ(decoded.exitCode, 0) << decoded.output;
  EXPECT_EQ(decoded.output, "");
}

INSTANTIATE_TEST_SUITE_P(
    BothFormats, Recordings,
    ::testing::Values(RecordingCase{"MotionJpeg", {}, {}, "mjpeg", "10/1", 10.0},
                      // A group 2 camera asked for MPEG-4 at 5 pictures/s.
                      RecordingCase{"Mpeg4",
                                    {"--group", "2"},
                                    {"--format", "mpeg4", "--period", "200"},
                                    "mpeg4",
                                    "5/1",
                                    5.0}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

}  // namespace
