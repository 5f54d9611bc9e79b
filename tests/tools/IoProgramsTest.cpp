// The digital I/O of the two programs against each other: the reference
// host watching the inputs of the camera simulator program and switching a
// relay, while the test changes an input and scripts a failure through the
// simulator's standard input.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "simulator/ChildProcess.h"
#include "simulator/LoopbackAddress.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kSimulator = NEWORISTRA_CAMERA_SIM;
const std::string kHost = NEWORISTRA_HOST;
const std::string kLibrary = NEWORISTRA_LIBRARY;

// True when a line of `output` is a time stamp ("14:03:07.250 ") and then
// begins with `text`.
bool HasStampedLine(const std::string& output, const std::string& text) {
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    // A line shorter than 13 characters gives a shorter stamp, which the size test then rejects
    // before any index is read.
    const std::string stamp = line.substr(0, 13);
    bool stamped = stamp.size() == 13;
    for (size_t i = 0; stamped && i < stamp.size(); ++i) {
      // Builds the expected shape position by position, with '9' standing for any digit: in
      // "14:03:07.250 " the colons are at 2 and 5, the dot at 8 and the space at 12.
      const char expected = i == 2 || i == 5 ? ':' : i == 8 ? '.' : i == 12 ? ' ' : '9';
      stamped = expected == '9' ? stamp[i] >= '0' && stamp[i] <= '9' : stamp[i] == expected;
    }
    if (stamped && line.compare(13, text.size(), text) == 0) return true;
  }
  return false;
}

// Gives each test its own temporary folder, which holds the password file and the command FIFO,
// and one simulator process. A test calls StartSimulator() itself, and must do so before
// Command().
class IoPrograms : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so it needs a writable buffer, and `pattern`
    // holds the real path afterwards.
    std::string pattern = (fs::temp_directory_path() / "neworistra-io-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    std::ofstream(folder_ + "/password") << "io-p4ss\n";
  }
  void TearDown() override {
    // Still -1 when the test ended before the FIFO was opened.
    if (commands_ >= 0) close(commands_);
    // With an error code remove_all reports failure without throwing, so a failed cleanup does not
    // fail the test.
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  // Starts the simulator program with its standard input on a FIFO that
  // this test writes commands into.
  void StartSimulator() {
    const std::string fifo = folder_ + "/commands";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string error;
    ASSERT_TRUE(simulator_.Start(
        {"/bin/sh", "-c", "fifo=$1; shift; exec \"$@\" < \"$fifo\"", "sh", fifo, kSimulator,
         "--address", address_, "--password-file", folder_ + "/password"},
        error))
        << error;
    // This has to come before the wait for "ready:". The shell blocks in its redirection until a
    // writer opens the FIFO, so the simulator does not even run before this line.
    commands_ = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);  // waits for the simulator's side
    ASSERT_GE(commands_, 0);
    ASSERT_TRUE(simulator_.WaitForOutput("ready:", 30s, error)) << error;
  }

  void Command(const std::string& line) {
    const std::string text = line + "\n";
    ASSERT_EQ(write(commands_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }

  std::string folder_;
  const std::string address_ = simulator::LoopbackAddressForTest(0);
  simulator::ChildProcess simulator_;
  int commands_ = -1;
};

TEST_F(IoPrograms, HostPrintsInputChangesAndErrorsAndSetsARelay) {
  StartSimulator();
  // A failed ASSERT in StartSimulator() leaves only that function, so the test has to stop itself.
  if (HasFatalFailure()) return;
  simulator::ChildProcess host;
  std::string error;
  ASSERT_TRUE(host.Start(
      {kHost, "--library", kLibrary, "--address", address_, "--password-file",
       folder_ + "/password", "--watch-inputs", "--set-output", "0=on", "--seconds", "14"},
      error))
      << error;
  // The group 1 camera's inputs start as 0 and 1: every input once.
  ASSERT_TRUE(host.WaitForOutput("input 1 is 2 (on", 30s, error)) << error;
  // The simulator counts inputs from 1 and the host from 0, and the host says 1 for off and 2 for
  // on. Setting the camera's input 1 to 1 therefore shows up as "input 0 is 2".
  Command("input 1 1");
  ASSERT_TRUE(host.WaitForOutput("input 0 is 2 (on", 30s, error)) << error;
  Command("fail reads 500");
  // Recovery waits until the host has told the error; recovering earlier could end the failure
  // before the host had read anything.
  ASSERT_TRUE(host.WaitForOutput("I/O error", 30s, error)) << error;
  Command("recover");
  // The host ends by itself when its --seconds run out, so its output is complete from here on.
  ASSERT_TRUE(host.Wait(60s, error)) << error;
  const std::string said = host.Output();
  EXPECT_EQ(host.ExitCode(), 0) << said;

  // The first readings are told as such, and only changes count as changes.
  EXPECT_TRUE(HasStampedLine(said, "input 0 is 1 (off, the camera's 0): first reading")) << said;
  EXPECT_TRUE(HasStampedLine(said, "input 1 is 2 (on, the camera's 1): first reading")) << said;
  // The newline right after the bracket matters: a first reading goes on with ": first reading"
  // there, so only a plain change matches.
  EXPECT_NE(said.find("input 0 is 2 (on, the camera's 1)\n"), std::string::npos) << said;
  // Two inputs are read for the first time at the start and again after the failure, which makes
  // 4; the one change is the "input 1 1" command.
  EXPECT_NE(said.find("watch: 1 input changes, 4 first readings, "), std::string::npos) << said;
  EXPECT_TRUE(HasStampedLine(said, "I/O error")) << said;
  EXPECT_NE(said.find("output 0 set to 2 (on, the camera's 1): queued"), std::string::npos) << said;
  // After the failure every input is reported again.
  const size_t failure = said.find("I/O error");
  // Searching from the error's position keeps the lines printed before it from satisfying this.
  EXPECT_NE(said.find("input 0 is 2", failure), std::string::npos) << said;
  EXPECT_NE(said.find("input 1 is 2", failure), std::string::npos) << said;
  EXPECT_NE(said.find("watch: "), std::string::npos) << said;

  // The simulator runs until it is told to stop; waiting for its end comes before its output is
  // judged.
  ASSERT_TRUE(simulator_.Signal(SIGTERM));
  ASSERT_TRUE(simulator_.Wait(15s, error)) << error;
  const std::string& camera = simulator_.Output();
  EXPECT_NE(camera.find("digital I/O: inputs 1=0 2=1, relays 1=0"), std::string::npos) << camera;
  // The library's I/O start writes no relay: only the host's command.
  EXPECT_EQ(camera.find("relay 1 set to 0 (/gpio.cgi?action=apply&relayid=1&value=0)"),
            std::string::npos)
      << camera;
  // The host's output 0 is the camera's relay 1, the same shift by one as for the inputs.
  EXPECT_NE(camera.find("relay 1 set to 1 (/gpio.cgi?action=apply&relayid=1&value=1)"),
            std::string::npos)
      << camera;
  EXPECT_NE(camera.find("input 1 is now 1"), std::string::npos) << camera;
  EXPECT_NE(camera.find("the GPIO pages (reads) now fail: 500"), std::string::npos) << camera;
  EXPECT_NE(camera.find("the GPIO pages answer again"), std::string::npos) << camera;
}

// With --no-query the host finds no digital I/O object in the driver, so --watch-inputs must end
// in exit code 1 and a message, not in silence.
TEST_F(IoPrograms, HostWithoutInputsOrOutputsSaysSo) {
  StartSimulator();
  if (HasFatalFailure()) return;
  simulator::ChildProcess host;
  std::string error;
  ASSERT_TRUE(host.Start({kHost, "--library", kLibrary, "--address", address_, "--password-file",
                          folder_ + "/password", "--no-query", "--watch-inputs", "--seconds", "2"},
                         error))
      << error;
  ASSERT_TRUE(host.Wait(60s, error)) << error;
  EXPECT_EQ(host.ExitCode(), 1) << host.Output();
  EXPECT_NE(host.Output().find("the driver has no digital I/O object"), std::string::npos)
      << host.Output();
}

// Runs each program with one option and no simulator behind it: a bad value must give exit code 64
// and name the option, --help must give 0 and mention the text listed.
TEST(IoProgramOptions, AreCheckedAndExplained) {
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    const char* message;
  };
  const Case cases[] = {
      {{kHost, "--set-output", "0=maybe"}, 64, "bad value for --set-output: 0=maybe"},
      {{kHost, "--set-output", "on"}, 64, "bad value for --set-output: on"},
      {{kHost, "--inputs", "-1"}, 64, "bad value for --inputs"},
      {{kHost, "--help"}, 0, "--watch-inputs"},
      {{kSimulator, "--relays", "17"}, 64, "bad value for --relays"},
      {{kSimulator, "--help"}, 0, "input N 0|1"},
  };
  for (const Case& c : cases) {
    simulator::ChildProcess program;
    std::string error;
    ASSERT_TRUE(program.Start(c.arguments, error)) << error;
    ASSERT_TRUE(program.Wait(20s, error)) << error;
    // Every row needs at least two arguments, as the message prints the second.
    EXPECT_EQ(program.ExitCode(), c.exitCode) << c.arguments[1] << ": " << program.Output();
    EXPECT_NE(program.Output().find(c.message), std::string::npos) << program.Output();
  }
}

}  // namespace
