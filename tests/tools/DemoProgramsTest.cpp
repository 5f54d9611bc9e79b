// The two programs of the demo against each other, as a newcomer runs them:
// the camera simulator program serving on loopback and the reference host
// loading the shared library, streaming into a folder. And the demo script
// itself, on the programs of this build.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "simulator/ChildProcess.h"
#include "simulator/FfmpegPeer.h"
#include "simulator/JpegCodec.h"
#include "simulator/LoopbackAddress.h"
#include "simulator/Mpeg4RtpPacketizer.h"
#include "tests/support/TestEnvironment.h"
#include "video/Mpeg4Header.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using simulator::ChildProcess;

const std::string kSimulator = NEWORISTRA_CAMERA_SIM;
const std::string kHost = NEWORISTRA_HOST;
const std::string kLibrary = NEWORISTRA_LIBRARY;
const std::string kDemoScript = NEWORISTRA_DEMO_SCRIPT;
const std::string kBuildFolder = NEWORISTRA_BUILD_FOLDER;

// A folder of the test's own, removed with what it holds.
class ScratchFolder {
public:
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "neworistra-tools-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
  std::string path_;
};

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)),
                              std::istreambuf_iterator<char>());
}

std::string RandomPassword() {
  std::random_device random;
  std::string password;
  for (int i = 0; i < 16; ++i) password += "abcdefghijkmnpqrstuvwxyz23456789"[random() % 32];
  return password;
}

// Files of the folder whose names end with `suffix`, sorted.
std::vector<std::string> FilesEndingWith(const std::string& folder, const std::string& suffix) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.size() >= suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
      names.push_back(entry.path().string());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

struct DemoCase {
  const char* name;
  unsigned group;
  const char* format;  // mjpeg or mpeg4
  const char* source;  // pattern or ffmpeg
  unsigned width;      // what the camera sends for the host's 640x480
  unsigned height;
  std::vector<std::string> more = {};  // further options of the simulator (faults)
};

class DemoPrograms : public ::testing::TestWithParam<DemoCase> {
protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.Path().empty());
    WriteFile(folder_ / "password", password_ + "\n");
  }

  // Starts the simulator and waits for its "ready" line.
  void StartSimulator(const std::vector<std::string>& more) {
    std::vector<std::string> arguments = {kSimulator, "--address", address_, "--password-file",
                                          folder_ / "password"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    std::string error;
    ASSERT_TRUE(simulator_.Start(arguments, error)) << error;
    ASSERT_TRUE(simulator_.WaitForOutput("ready:", 30s, error)) << error;
  }

  // SIGTERM ends it cleanly.
  void StopSimulator() {
    std::string error;
    ASSERT_TRUE(simulator_.Signal(SIGTERM));
    ASSERT_TRUE(simulator_.Wait(15s, error)) << error;
    EXPECT_EQ(simulator_.ExitCode(), 0) << simulator_.Output();
    EXPECT_NE(simulator_.Output().find("stopped:"), std::string::npos) << simulator_.Output();
  }

  ScratchFolder folder_;
  const std::string password_ = RandomPassword();
  const std::string address_ = simulator::LoopbackAddressForTest(0);
  simulator::ChildProcess simulator_;
};

TEST_P(DemoPrograms, HostStreamsPicturesFromTheSimulatorProgram) {
  const DemoCase& c = GetParam();
  if (std::string(c.source) == "ffmpeg") REQUIRE_PEER_PROGRAM("ffmpeg");
  std::vector<std::string> options = {"--group", std::to_string(c.group), "--source", c.source};
  options.insert(options.end(), c.more.begin(), c.more.end());
  StartSimulator(options);
  if (HasFatalFailure()) return;

  // No --group: the host takes the group the capability query describes.
  const std::string pictures = folder_ / "pictures";
  simulator::ChildProcess host;
  std::string error;
  ASSERT_TRUE(host.Start(
      {kHost, "--library", kLibrary, "--address", address_, "--password-file", folder_ / "password",
       "--format", c.format, "--seconds", "6", "--output", pictures},
      error))
      << error;
  ASSERT_TRUE(host.Wait(90s, error)) << error;
  const std::string& said = host.Output();
  ASSERT_EQ(host.ExitCode(), 0) << said << "\ncamera:\n" << simulator_.Output();
  StopSimulator();

  const std::string kind = std::string(c.format) == "mjpeg" ? "Motion JPEG " : "MPEG-4 ";
  const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
  EXPECT_NE(said.find("summary: "), std::string::npos) << said;
  EXPECT_NE(said.find("stream, " + kind + size), std::string::npos) << said;
  EXPECT_NE(said.find("Camera group     default \"" + std::to_string(c.group) + "\""),
            std::string::npos)
      << said;
  const std::string& camera = simulator_.Output();
  EXPECT_NE(camera.find("configuration request"), std::string::npos) << camera;
  EXPECT_NE(camera.find("RTSP session 0 playing"), std::string::npos) << camera;
  EXPECT_NE(camera.find("RTSP session 0 stopped"), std::string::npos) << camera;
  if (std::string(c.source) == "ffmpeg") {
    EXPECT_NE(camera.find("ffmpeg made"), std::string::npos) << camera;
  }
  EXPECT_EQ(said.find(password_), std::string::npos);
  EXPECT_EQ(camera.find(password_), std::string::npos);

  if (std::string(c.format) == "mjpeg") {
    const std::vector<std::string> files = FilesEndingWith(pictures, ".jpg");
    ASSERT_GE(files.size(), 5u) << said;
    EXPECT_NE(said.find(std::to_string(files.size()) + " pictures written to " + pictures),
              std::string::npos)
        << said;
    for (const std::string& path : files) {
      simulator::DecodedJpeg image;
      ASSERT_TRUE(simulator::JpegCodec::Decode(ReadFile(path), image))
          << path << ": " << image.error;
      EXPECT_EQ(image.width, c.width) << path;
      EXPECT_EQ(image.height, c.height) << path;
    }
    return;
  }
  const std::vector<uint8_t> stream = ReadFile(pictures + "/stream00.m4v");
  const auto split = simulator::Mpeg4RtpPacketizer::SplitPictures(stream);
  ASSERT_GE(split.size(), 5u) << said;
  ASSERT_TRUE(split.front().key);
  korvel::Mpeg4PictureSize vol;
  ASSERT_TRUE(
      korvel::ReadMpeg4PictureSize(split.front().bytes.data(), split.front().bytes.size(), vol));
  EXPECT_EQ(vol.width, c.width);
  EXPECT_EQ(vol.height, c.height);
  if (std::string(c.source) == "ffmpeg") {
    // FFmpeg's own pictures, written whole: FFmpeg decodes the file again.
    simulator::FfmpegPeer ffmpeg;
    ASSERT_TRUE(ffmpeg.Run({"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "m4v",
                            "-i", pictures + "/stream00.m4v", "-frames:v", "3", "-f", "image2",
                            folder_ / "decoded%02d.jpg"}))
        << ffmpeg.LastError();
    const std::vector<std::string> decoded = FilesEndingWith(folder_.Path(), ".jpg");
    ASSERT_EQ(decoded.size(), 3u);
    for (const std::string& path : decoded) {
      simulator::DecodedJpeg image;
      ASSERT_TRUE(simulator::JpegCodec::Decode(ReadFile(path), image)) << image.error;
      EXPECT_EQ(image.width, c.width);
      EXPECT_EQ(image.height, c.height);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    GroupsAndFormats, DemoPrograms,
    ::testing::Values(DemoCase{"Group1MotionJpeg", 1, "mjpeg", "pattern", 720, 480},
                      DemoCase{"Group2MotionJpeg", 2, "mjpeg", "pattern", 640, 480},
                      DemoCase{"Group1Mpeg4", 1, "mpeg4", "pattern", 720, 480},
                      DemoCase{"Group2Mpeg4", 2, "mpeg4", "pattern", 640, 480},
                      DemoCase{"Group1MotionJpegFromFfmpeg", 1, "mjpeg", "ffmpeg", 720, 480},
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

// Starts a program and waits for its end; the exit code and what it said.
struct Outcome {
  int exitCode = -1;
  std::string output;
};

Outcome RunToEnd(const std::vector<std::string>& arguments, std::chrono::milliseconds limit) {
  simulator::ChildProcess child;
  std::string error;
  Outcome outcome;
  if (!child.Start(arguments, error) || !child.Wait(limit, error)) {
    outcome.output = "did not run to its end: " + error;
    return outcome;
  }
  outcome.exitCode = child.ExitCode();
  outcome.output = child.Output();
  return outcome;
}

struct RefusalCase {
  const char* name;
  std::vector<std::string> arguments;  // "{password}", "{empty}" stand for files
  const char* message;
};

class SimulatorRefuses : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(SimulatorRefuses, ToStartWithAClearMessage) {
  ScratchFolder folder;
  WriteFile(folder / "password", "p4ss\n");
  WriteFile(folder / "empty", "\n");
  std::vector<std::string> arguments;
  for (std::string argument : GetParam().arguments) {
    if (argument == "{simulator}") argument = kSimulator;
    if (argument == "{password}") argument = folder / "password";
    if (argument == "{empty}") argument = folder / "empty";
    arguments.push_back(argument);
  }
  const Outcome outcome = RunToEnd(arguments, 20s);
  EXPECT_NE(outcome.exitCode, 0) << outcome.output;
  EXPECT_NE(outcome.exitCode, -1) << outcome.output;
  EXPECT_NE(outcome.output.find(GetParam().message), std::string::npos) << outcome.output;
  EXPECT_EQ(outcome.output.find("ready:"), std::string::npos) << outcome.output;
}

INSTANTIATE_TEST_SUITE_P(
    BadStarts, SimulatorRefuses,
    ::testing::Values(
        RefusalCase{"NoPasswordFile", {"{simulator}"}, "no --password-file"},
        RefusalCase{"EmptyPassword", {"{simulator}", "--password-file", "{empty}"}, "is empty"},
        RefusalCase{"MissingPasswordFile",
                    {"{simulator}", "--password-file", "/nonexistent/password"},
                    "cannot read the password file"},
        RefusalCase{"GroupThree",
                    {"{simulator}", "--password-file", "{password}", "--group", "3"},
                    "bad value for --group"},
        RefusalCase{"AddressNotDotted",
                    {"{simulator}", "--password-file", "{password}", "--address", "camera"},
                    "bad value for --address"},
        RefusalCase{"UnknownFault",
                    {"{simulator}", "--password-file", "{password}", "--fault", "frobnicate"},
                    "bad value for --fault"},
        RefusalCase{"PasswordOnTheCommandLine",
                    {"{simulator}", "--password", "p4ss"},
                    "unknown option --password"},
        RefusalCase{"FfmpegMissing",
                    {"/usr/bin/env", "PATH=/nonexistent", "{simulator}", "--password-file",
                     "{password}", "--source", "ffmpeg"},
                    "needs the ffmpeg program"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(SimulatorProgram, SaysWhyWhenItsPortsAreTaken) {
  ScratchFolder folder;
  WriteFile(folder / "password", "p4ss\n");
  const std::string address = simulator::LoopbackAddressForTest(1);
  simulator::ChildProcess first;
  std::string error;
  ASSERT_TRUE(first.Start(
      {kSimulator, "--address", address, "--password-file", folder / "password"}, error))
      << error;
  ASSERT_TRUE(first.WaitForOutput("ready:", 30s, error)) << error;
  const Outcome second =
      RunToEnd({kSimulator, "--address", address, "--password-file", folder / "password"}, 20s);
  EXPECT_EQ(second.exitCode, 1) << second.output;
  EXPECT_NE(second.output.find("cannot serve on " + address), std::string::npos) << second.output;
  ASSERT_TRUE(first.Signal(SIGINT));
  ASSERT_TRUE(first.Wait(15s, error)) << error;
  EXPECT_EQ(first.ExitCode(), 0) << first.Output();
  EXPECT_NE(first.Output().find("stopping on SIGINT"), std::string::npos) << first.Output();
}

struct HostFailureCase {
  const char* name;
  std::vector<std::string> arguments;  // after the program; "{address}", "{password}", "{wrong}"
  int exitCode;
  const char* message;
};

class HostFails : public ::testing::TestWithParam<HostFailureCase> {};

// Against a running simulated camera where one is needed.
TEST_P(HostFails, WithItsExitStatusAndAClearMessage) {
  ScratchFolder folder;
  WriteFile(folder / "password", "p4ss\n");
  WriteFile(folder / "wrong", "guess\n");
  const std::string address = simulator::LoopbackAddressForTest(2);
  simulator::ChildProcess camera;
  std::string error;
  ASSERT_TRUE(camera.Start(
      {kSimulator, "--address", address, "--password-file", folder / "password"}, error))
      << error;
  ASSERT_TRUE(camera.WaitForOutput("ready:", 30s, error)) << error;
  std::vector<std::string> arguments = {kHost};
  for (std::string argument : GetParam().arguments) {
    if (argument == "{address}") argument = address;
    if (argument == "{password}") argument = folder / "password";
    if (argument == "{wrong}") argument = folder / "wrong";
    if (argument == "{library}") argument = kLibrary;
    if (argument == "{file}") argument = folder / "password";
    arguments.push_back(argument);
  }
  const Outcome outcome = RunToEnd(arguments, 60s);
  EXPECT_EQ(outcome.exitCode, GetParam().exitCode) << outcome.output;
  EXPECT_NE(outcome.output.find(GetParam().message), std::string::npos) << outcome.output;
  EXPECT_EQ(outcome.output.find("guess"), std::string::npos) << outcome.output;
}

INSTANTIATE_TEST_SUITE_P(
    Failures, HostFails,
    ::testing::Values(
        HostFailureCase{"WrongPassword",
                        {"--address", "{address}", "--password-file", "{wrong}"},
                        1,
                        "capability query of"},
        HostFailureCase{"NoCameraThere",
                        {"--address", "127.0.0.1", "--port", "9", "--password-file", "{password}"},
                        1,
                        "Failed to get camera properties"},
        HostFailureCase{"NoPictureWithoutQuery",
                        {"--address", "{address}", "--password-file", "{wrong}", "--no-query",
                         "--seconds", "2"},
                        2,
                        "no picture arrived"},
        HostFailureCase{"LibraryMissing",
                        {"--library", "/nonexistent/libneworistra.so", "--address", "{address}"},
                        1,
                        "cannot load /nonexistent/libneworistra.so"},
        HostFailureCase{
            "OutputIsAFile",
            {"--address", "{address}", "--password-file", "{password}", "--output", "{file}"},
            1,
            "is no folder"},
        HostFailureCase{"BadSize", {"--size", "640x"}, 64, "bad value for --size"},
        HostFailureCase{"StreamsOutOfRange", {"--streams", "17"}, 64, "bad value for --streams"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(HostProgram, HelpExplainsEveryFigure) {
  const Outcome outcome = RunToEnd({kHost, "--help"}, 10s);
  EXPECT_EQ(outcome.exitCode, 0);
  for (const char* figure : {"pictures", "kbit/s", "short", "refused", "no-picture"}) {
    EXPECT_NE(outcome.output.find("  " + std::string(figure)), std::string::npos) << figure;
  }
}

// The README's main command on this build's programs: both programs in a
// namespace of their own (or directly where this test already is root in
// one), a random password, pictures into the given folder.
TEST(DemoScript, StreamsPicturesAndSaysWhereTheyAre) {
  ScratchFolder folder;
  const std::string pictures = folder / "demo-pictures";
  const Outcome outcome = RunToEnd({"/bin/bash", kDemoScript, "--no-build", "--build-dir",
                                    kBuildFolder, "--pictures", pictures, "--seconds", "5"},
                                   120s);
  ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
  const std::vector<std::string> files = FilesEndingWith(pictures, ".jpg");
  EXPECT_GE(files.size(), 5u) << outcome.output;
  EXPECT_NE(outcome.output.find("Pictures: " + std::to_string(files.size()) + " JPEG files in " +
                                pictures),
            std::string::npos)
      << outcome.output;
  EXPECT_NE(outcome.output.find("host   | summary: "), std::string::npos) << outcome.output;
  EXPECT_NE(outcome.output.find("camera | ready: "), std::string::npos) << outcome.output;
  // The camera's lines are read from its log from the start.
  EXPECT_EQ(outcome.output.find("tail:"), std::string::npos) << outcome.output;
}

TEST(DemoScript, RefusesBadOptions) {
  for (const std::vector<std::string>& options : {std::vector<std::string>{"--group", "3"},
                                                  {"--format", "h264"},
                                                  {"--seconds", "0"},
                                                  {"--seconds", "ten"},
                                                  {"--source", "camera"},
                                                  {"--frobnicate"}}) {
    std::vector<std::string> arguments = {"/bin/bash", kDemoScript, "--no-build", "--build-dir",
                                          kBuildFolder};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const Outcome outcome = RunToEnd(arguments, 20s);
    EXPECT_EQ(outcome.exitCode, 1) << options.front() << ": " << outcome.output;
    EXPECT_NE(outcome.output.find("demo: "), std::string::npos) << outcome.output;
  }
}

}  // namespace
