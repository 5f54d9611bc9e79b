// The reference host's PTZ mode against the camera simulator program, as
// docs/support.md runs them: the host's result lines, the camera's decoded
// serial writes, and the preset file in the folder of the host program.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "simulator/ChildProcess.h"
#include "simulator/LoopbackAddress.h"
#include "tests/support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs the reference host as a child process against a simulator process and compares what both
// print. SetUp starts the camera once per test and waits until it is ready; RunHost then starts a
// new host process for each call, so state passes between runs only through the camera and the
// test's folder. TearDown ends the camera.
class PtzPrograms : public ::testing::Test {
protected:
  void SetUp() override {
    // A failed ASSERT here makes GoogleTest skip the test body, but TearDown still runs.
    ASSERT_FALSE(folder_.Path().empty());
    ASSERT_TRUE(testsupport::WriteWholeFile(folder_ / "password", "p4ss-ptz\n"));
    // A copy of the host in a folder of the test's own: the preset file is
    // kept beside the program.
    fs::copy_file(NEWORISTRA_HOST, host_);
    std::string error;
    ASSERT_TRUE(camera_.Start({NEWORISTRA_CAMERA_SIM, "--address", address_, "--group", "1",
                               "--serial-device", "2", "--password-file", folder_ / "password"},
                              error))
        << error;
    // The host may connect only after this line appears, otherwise its first request could come
    // before the camera serves.
    ASSERT_TRUE(camera_.WaitForOutput("ready:", 30s, error)) << error;
  }
  void TearDown() override {
    std::string error;
    if (camera_.Signal(SIGTERM)) camera_.Wait(15s, error);
  }

  // Runs the host's PTZ mode with `steps`.
  int RunHost(const std::vector<std::string>& steps, std::string& output) {
    std::vector<std::string> arguments = {
        host_,    "--library",       NEWORISTRA_LIBRARY,  "--address",
        address_, "--password-file", folder_ / "password"};
    arguments.insert(arguments.end(), steps.begin(), steps.end());
    simulator::ChildProcess host;
    std::string error;
    // Wait runs only if Start succeeded. Either failure returns -1 and puts the reason in
    // `output`, so the caller's failure message shows it.
    if (!host.Start(arguments, error) || !host.Wait(60s, error)) {
      output = "did not run to its end: " + error;
      return -1;
    }
    output = host.Output();
    return host.ExitCode();
  }

  // Declared first because host_ is built from it; members are destroyed in reverse order, so the
  // folder also outlives camera_.
  testsupport::ScratchFolder folder_;
  const std::string host_ = folder_ / "neworistra-host";
  const std::string address_ = simulator::LoopbackAddressForTest(3);
  simulator::ChildProcess camera_;
};

TEST_F(PtzPrograms, MovesTheCameraAndKeepsItsPresetsByName) {
  std::string said;
  // The steps run from left to right, so Door is stored as the camera's preset 1 and Gate as 2,
  // while the host's list counts from 0.
  ASSERT_EQ(RunHost({"--preset-add", "Door", "--ptz", "right:8", "--for", "0.3s", "--preset-add",
                     "Gate", "--preset-list", "--preset-goto", "Door", "--preset-remove", "Gate"},
                    said),
            0)
      << said;
  for (const char* line :
       {"AddPreposition(\"Door\") -> 1 PTZ_OK", "StartMove(1 right, 8) -> 1 PTZ_OK",
        "StopMove() after 0.3 s -> 1 PTZ_OK", "AddPreposition(\"Gate\") -> 1 PTZ_OK",
        "GetPrepositionCount() -> 2", "  preset 0: \"Door\"", "  preset 1: \"Gate\"",
        "  current preset: \"Gate\"", "GotoPreposition(0, \"Door\") -> 1 PTZ_OK",
        "RemovePreposition(\"Gate\") -> 1 PTZ_OK"}) {
    EXPECT_NE(said.find(line), std::string::npos) << line << "\n" << said;
  }

  // Clearing Gate is the last serial write, so once it shows, the earlier writes are in the output
  // too.
  ASSERT_TRUE(camera_.WaitForOutput("Pelco-D clear preset 2", 10s, said)) << camera_.Output();
  const std::string& camera = camera_.Output();
  size_t at = 0;
  // The last byte is the sum of the bytes after FF, modulo 256: for the pan, 01+00+02+20+00 = 23.
  for (const char* line : {"serial port 2 write FF010003000105: Pelco-D store preset 1",
                           "serial port 2 write FF010002200023: Pelco-D pan right speed 0x20",
                           "serial port 2 write FF010000000001: Pelco-D stop",
                           "serial port 2 write FF010003000206: Pelco-D store preset 2",
                           "serial port 2 write FF010007000109: Pelco-D recall preset 1",
                           "serial port 2 write FF010005000208: Pelco-D clear preset 2"}) {
    const size_t found = camera.find(line, at);
    EXPECT_NE(found, std::string::npos) << line << " (in this order)\n" << camera;
    // The next search starts at this match, which enforces the order. After a miss the position
    // stays, so the remaining lines are still checked.
    at = found == std::string::npos ? at : found;
  }

  // Named after the MAC setting the capability query described.
  const std::string file = testsupport::ReadWholeFile(folder_ / "Pixord_000A1B2C3D4E.preset");
  EXPECT_NE(file.find("<Name value=\"Door\">"), std::string::npos) << file;
  EXPECT_EQ(file.find("Gate"), std::string::npos) << file;

  // A second run finds the preset again.
  ASSERT_EQ(RunHost({"--preset-list"}, said), 0) << said;
  // This host is a new process, so it can know Door only from what the first run left behind.
  EXPECT_NE(said.find("  preset 0: \"Door\""), std::string::npos) << said;
}

TEST_F(PtzPrograms, AStepTheDriverRefusesIsPrintedByItsMeaning) {
  std::string said;
  // All three steps are refused, yet each prints its result: a refusal does not end the run, it
  // shows in the exit code 4.
  EXPECT_EQ(RunHost({"--ptz", "up:17", "--preset-goto", "Nowhere", "--preset-add", "It's"}, said),
            4)
      << said;
  for (const char* line : {"StartMove(2 up, 17) -> -3 PTZ_ERR_ARGUMENT",
                           "GotoPreposition(0, \"Nowhere\") -> -23 "
                           "PTZ_ERR_PRESET",
                           "AddPreposition(\"It's\") -> -3 PTZ_ERR_ARGUMENT",
                           "A preposition \"It's\" cannot be added - the name is invalid."}) {
    EXPECT_NE(said.find(line), std::string::npos) << line << "\n" << said;
  }
  // A wrong command line gives 64, distinct from the 4 of a refused step.
  EXPECT_EQ(RunHost({"--for", "1s"}, said), 64) << said;
  EXPECT_NE(said.find("--for follows a --ptz"), std::string::npos) << said;
}

}  // namespace
