// The two programs of the demo against each other, as a newcomer runs them:
// the camera simulator program serving on loopback and the reference host
// loading the shared library, streaming into a folder whose pictures decode
// without a warning.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sstream>
#include <string>
#include <vector>

#include "simulator/LoopbackAddress.h"
#include "simulator/Mpeg4RtpPacketizer.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestEnvironment.h"
#include "tests/tools/ProgramRun.h"
#include "video/Mpeg4Header.h"

namespace {

using namespace std::chrono_literals;
using namespace toolstest;

struct DemoCase {
  const char* name;
  unsigned group;
  const char* format;  // mjpeg or mpeg4
  const char* source;  // pattern or ffmpeg
  unsigned width;      // what the camera streams, and the host keeps asking for
  unsigned height;
  std::vector<std::string> more = {};  // further options of the simulator (faults)
};

class DemoPrograms : public ::testing::TestWithParam<DemoCase> {
protected:
  // Writes the password file that the simulator and the host both read. A failed assertion here
  // keeps the test body from running.
  void SetUp() override {
    ASSERT_FALSE(folder_.Path().empty());
    ASSERT_TRUE(testsupport::WriteWholeFile(folder_ / "password", password_ + "\n"));
  }

  // Declared first and so destroyed last: the simulator, declared at the end, is gone before the
  // folder with its password file is.
  testsupport::ScratchFolder folder_;
  // A random password makes the later search for it in both outputs meaningful, as a fixed word
  // could turn up there for other reasons.
  const std::string password_ = RandomPassword();
  const std::string address_ = simulator::LoopbackAddressForTest(0);
  SimulatorProgram simulator_;
};

TEST_P(DemoPrograms, HostStreamsPicturesThatDecodeWithoutAWarning) {
  const DemoCase& c = GetParam();
  if (std::string(c.source) == "ffmpeg") REQUIRE_PEER_PROGRAM("ffmpeg");
  const bool mpeg4 = std::string(c.format) == "mpeg4";
  if (mpeg4) REQUIRE_PEER_PROGRAM("ffprobe");
  std::vector<std::string> options = {"--group", std::to_string(c.group), "--source", c.source};
  options.insert(options.end(), c.more.begin(), c.more.end());
  std::string error;
  ASSERT_TRUE(simulator_.Start(address_, folder_ / "password", options, error))
      << error << simulator_.Output();

  // No --group: the host takes the group the capability query describes.
  const std::string pictures = folder_ / "pictures";
  const Outcome host =
      RunToEnd({kHost, "--library", kLibrary, "--address", address_, "--password-file",
                folder_ / "password", "--format", c.format, "--seconds", "6", "--output", pictures},
               90s);
  const std::string& said = host.output;
  ASSERT_EQ(host.exitCode, 0) << said << "\ncamera:\n" << simulator_.Output();
  ASSERT_TRUE(simulator_.Stop(error)) << error;

  const std::string kind = mpeg4 ? "MPEG-4 " : "Motion JPEG ";
  const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
  EXPECT_NE(said.find("summary: "), std::string::npos) << said;
  EXPECT_NE(said.find("stream, " + kind + size), std::string::npos) << said;
  // The host asks for the camera's own size: asked and received are one.
  EXPECT_NE(said.find(size + "/" + size), std::string::npos) << said;
  // The summary, a row per stream included, fits 80 columns.
  std::istringstream summary(said.substr(said.find("summary: ")));
  for (std::string line;
       std::getline(summary, line) && line.find("written to") == std::string::npos;) {
    EXPECT_LE(line.size(), 80u) << line;
  }
  EXPECT_NE(said.find("Camera group     default \"" + std::to_string(c.group) + "\""),
            std::string::npos)
      << said;
  const std::string& camera = simulator_.Output();
  EXPECT_NE(camera.find("configuration request"), std::string::npos) << camera;
  // The camera streams Motion JPEG: a host that names no other setting
  // leaves it as it was; one that names MPEG-4 changes the format alone.
  if (!mpeg4) {
    EXPECT_NE(camera.find("stream settings unchanged"), std::string::npos) << camera;
    EXPECT_EQ(camera.find("stream settings changed"), std::string::npos) << camera;
  }
  EXPECT_NE(camera.find("RTSP session 0 playing"), std::string::npos) << camera;
  EXPECT_NE(camera.find("RTSP session 0 stopped"), std::string::npos) << camera;
  EXPECT_EQ(camera.find("cannot packetize"), std::string::npos) << camera;
  if (std::string(c.source) == "ffmpeg") {
    EXPECT_NE(camera.find("ffmpeg made"), std::string::npos) << camera;
  }
  EXPECT_EQ(said.find(password_), std::string::npos);
  EXPECT_EQ(camera.find(password_), std::string::npos);

  if (!mpeg4) {
    const std::vector<std::string> files = FilesEndingWith(pictures, ".jpg");
    std::vector<std::string> frames;
    for (const std::string& path : files) {
      if (path.find("/stream00_") != std::string::npos) frames.push_back(path);
    }
    ASSERT_GE(frames.size(), 5u) << said;
    EXPECT_NE(said.find(std::to_string(frames.size()) + " pictures written to " + pictures),
              std::string::npos)
        << said;
    for (const std::string& path : files) {
      simulator::DecodedJpeg image;
      std::string problem;
      ASSERT_TRUE(JpegDecodesCleanly(path, image, problem)) << problem;
      if (path.find("/stream00_") == std::string::npos) continue;  // the contact sheet
      EXPECT_EQ(image.width, c.width) << path;
      EXPECT_EQ(image.height, c.height) << path;
    }
    return;
  }
  const std::string stream = pictures + "/stream00.m4v";
  const std::string bytes = testsupport::ReadWholeFile(stream);
  const auto split = simulator::Mpeg4RtpPacketizer::SplitPictures(
      std::vector<uint8_t>(bytes.begin(), bytes.end()));
  ASSERT_GE(split.size(), 5u) << said;
  ASSERT_TRUE(split.front().key);
  korvel::Mpeg4PictureSize vol;
  ASSERT_TRUE(
      korvel::ReadMpeg4PictureSize(split.front().bytes.data(), split.front().bytes.size(), vol));
  EXPECT_EQ(vol.width, c.width);
  EXPECT_EQ(vol.height, c.height);
  // Pictures a player shows, the simulator's own ones as well as FFmpeg's:
  // FFmpeg decodes every one of them without an error.
  unsigned frames = 0;
  std::string problem;
  ASSERT_TRUE(Mpeg4DecodesCleanly(stream, frames, problem)) << problem;
  EXPECT_EQ(frames, split.size());
}

// Group 1 cases expect 720x480 and group 2 cases 640x480 for the same request, whatever the format
// or the source. A new case needs the size its group sends, or the checks of summary and pictures
// fail.
INSTANTIATE_TEST_SUITE_P(
    GroupsAndFormats, DemoPrograms,
    ::testing::Values(DemoCase{"Group1MotionJpeg", 1, "mjpeg", "pattern", 720, 480},
                      DemoCase{"Group2MotionJpeg", 2, "mjpeg", "pattern", 640, 480},
                      DemoCase{"Group1Mpeg4", 1, "mpeg4", "pattern", 720, 480},
                      DemoCase{"Group2Mpeg4", 2, "mpeg4", "pattern", 640, 480},
                      DemoCase{"Group1MotionJpegFromFfmpeg", 1, "mjpeg", "ffmpeg", 720, 480},
                      // FFmpeg's files get the restart markers group 2 sends.
                      DemoCase{"Group2MotionJpegFromFfmpeg", 2, "mjpeg", "ffmpeg", 640, 480},
                      DemoCase{"Group2Mpeg4FromFfmpeg", 2, "mpeg4", "ffmpeg", 640, 480},
                      // A hostile camera: the host still gets whole pictures.
                      DemoCase{"Group1MotionJpegFromAHostileCamera",
                               1,
                               "mjpeg",
                               "pattern",
                               720,
                               480,
                               {"--fault", "split-answer", "--fault", "sequence-zero", "--fault",
                                "jpeg=swapped"}}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// Keeps one simulator serving while a second is started on the same address. The second must give
// up with status 1 and name the address.
TEST(SimulatorProgram, SaysWhyWhenItsPortsAreTaken) {
  testsupport::ScratchFolder folder;
  ASSERT_TRUE(testsupport::WriteWholeFile(folder / "password", "p4ss\n"));
  const std::string address = simulator::LoopbackAddressForTest(1);
  SimulatorProgram first;
  std::string error;
  ASSERT_TRUE(first.Start(address, folder / "password", {}, error)) << error;
  const Outcome second =
      RunToEnd({kSimulator, "--address", address, "--password-file", folder / "password"}, 20s);
  EXPECT_EQ(second.exitCode, 1) << second.output;
  EXPECT_NE(second.output.find("cannot serve on " + address), std::string::npos) << second.output;
  // Sends the signal itself instead of calling Stop, so that the exit status can be checked: 0
  // shows that the program handled SIGINT and ended in order, where an unhandled signal would have
  // killed it.
  ASSERT_TRUE(first.Process().Signal(SIGINT));
  ASSERT_TRUE(first.Process().Wait(15s, error)) << error;
  EXPECT_EQ(first.Process().ExitCode(), 0) << first.Output();
  EXPECT_NE(first.Output().find("stopping on SIGINT"), std::string::npos) << first.Output();
}

// A group 2 camera whose JPEG files lack the restart markers its RTP layout
// needs sends no picture, and says so.
TEST(SimulatorProgram, SaysWhenItCannotPacketizeAPicture) {
  REQUIRE_PEER_PROGRAM("ffmpeg");
  testsupport::ScratchFolder folder;
  ASSERT_TRUE(testsupport::WriteWholeFile(folder / "password", "p4ss\n"));
  const std::string address = simulator::LoopbackAddressForTest(4);
  SimulatorProgram camera;
  std::string error;
  // The fault works together with the other two options: group 2 needs restart markers and the
  // files come from ffmpeg, whose markers this fault leaves out.
  ASSERT_TRUE(camera.Start(address, folder / "password",
                           {"--group", "2", "--source", "ffmpeg", "--fault", "jpeg-no-restart"},
                           error))
      << error << camera.Output();
  const Outcome host = RunToEnd({kHost, "--address", address, "--password-file",
                                 folder / "password", "--seconds", "4", "--timeout", "1000"},
                                60s);
  ASSERT_TRUE(camera.Stop(error)) << error;
  EXPECT_NE(camera.Output().find("RTSP session 0: cannot packetize a picture for RTP, so none is "
                                 "sent: JPEG file 1 of "),
            std::string::npos)
      << camera.Output();
  EXPECT_NE(camera.Output().find("restart interval 0 where the layout implies 10"),
            std::string::npos)
      << camera.Output();
  // Status 17 is also what the host gives when RTP packets are dropped: from its side both look
  // alike, HTTP and RTSP answer but no picture comes.
  EXPECT_EQ(host.exitCode, 17) << host.output;
}

}  // namespace
