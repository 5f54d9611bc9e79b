// The reference host's probing modes change nothing at a live camera: a
// stream with the defaults (the diagnosis run), a snapshot, a recording and
// the input watch, one after the other against one simulated camera whose
// stream a recorder had set to its own settings. Its log shows each
// stream's configuration leaving the stream as it was, and no relay write.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "simulator/LoopbackAddress.h"
#include "tests/support/ScratchFolder.h"
#include "tests/tools/ProgramRun.h"

namespace {

using namespace std::chrono_literals;
using namespace toolstest;

size_t CountOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

TEST(ProbingModes, SendNoChangedStreamSettingsAndNoRelayWrite) {
  testsupport::ScratchFolder folder;
  ASSERT_TRUE(testsupport::WriteWholeFile(folder / "password", RandomPassword() + "\n"));
  const std::string address = simulator::LoopbackAddressForTest(6);
  SimulatorProgram camera;
  std::string error;
  ASSERT_TRUE(camera.Start(address, folder / "password", {}, error)) << error;
  const std::vector<std::string> host = {kHost, "--address", address, "--password-file",
                                         folder / "password", "--timeout", "1000", "--quiet"};
  // A recorder sets the camera's stream to its own settings first.
  const auto run = [&host](std::vector<std::string> more) {
    std::vector<std::string> arguments = host;
    arguments.insert(arguments.end(), more.begin(), more.end());
    return RunToEnd(arguments, 60s);
  };
  const Outcome recorder = run({"--size", "352x240", "--period", "200", "--quality", "30",
                                "--seconds", "1"});
  ASSERT_TRUE(camera.Process().WaitForOutput("stream settings changed", 10s, error)) << error;
  const size_t recorderEnd = camera.Output().size();

  struct Mode {
    const char* name;
    std::vector<std::string> arguments;
  };
  const Mode modes[] = {
      {"stream", {"--seconds", "4"}},
      {"snapshot", {"--snapshot", folder / "snapshot.jpg"}},
      {"record", {"--seconds", "4", "--record", folder / "recording.mkv"}},
      {"watch-inputs", {"--watch-inputs", "--seconds", "3"}},
  };
  for (const Mode& mode : modes) {
    const Outcome outcome = run(mode.arguments);
    EXPECT_EQ(outcome.exitCode, 0) << mode.name << "\n" << outcome.output;
  }
  ASSERT_TRUE(camera.Stop(error)) << error;
  const std::string since = camera.Output().substr(recorderEnd);
  // Three streams configured the camera, each with what it streamed.
  EXPECT_EQ(CountOf(since, "configuration request "), 3u) << since;
  EXPECT_EQ(CountOf(since, "stream settings unchanged"), 3u) << since;
  EXPECT_EQ(CountOf(since, "stream settings changed"), 0u) << since;
  EXPECT_NE(since.find("-> Motion JPEG 352x240, 5 pictures/s"), std::string::npos) << since;
  // The watch reads the inputs and writes no relay.
  EXPECT_EQ(CountOf(since, "relay "), 0u) << since;
  (void)recorder;
}

}  // namespace
