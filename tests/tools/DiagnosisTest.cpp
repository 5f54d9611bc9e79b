// The reference host's diagnosis against the simulator program: for each
// fault the simulated camera is given (or the host's own mistake), the one
// line the host prints and the exit status it ends with.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "simulator/LoopbackAddress.h"
#include "tests/support/ScratchFolder.h"
#include "tests/tools/ProgramRun.h"

namespace {

using namespace std::chrono_literals;
using namespace toolstest;

// Runs the host against a simulator with a chosen fault, or with a mistake in the host's own
// options, and checks the exit status and the line that explains it. A case supplies additional
// arguments for both programs and the text expected; the test starts the camera, runs the host to
// its end, stops the camera and then searches the host's output. The explanation must appear once,
// hold the expected detail on that same line and come with neither password anywhere in the
// output.
struct DiagnosisCase {
  const char* name;
  std::vector<std::string> camera;  // the simulator's further arguments
  std::vector<std::string> host;    // "{password}", "{wrong}" stand for the files
  int exitCode;
  const char* line;  // the start of the line that says why, then a part of it
  const char* says;
  bool slow = false;  // waits out the driver's time-outs: the plain build runs it
};

class Diagnosis : public ::testing::TestWithParam<DiagnosisCase> {};

TEST_P(Diagnosis, NamesTheCauseInOneLineAndItsExitStatus) {
  const DiagnosisCase& c = GetParam();
  // Skips a slow case before a folder or a simulator has been set up for it.
  if (c.slow) SKIP_UNLESS_PLAIN_BUILD();
  testsupport::ScratchFolder folder;
  const std::string password = RandomPassword();
  ASSERT_TRUE(testsupport::WriteWholeFile(folder / "password", password + "\n"));
  // A password the camera doesn't have, for the cases that pass "{wrong}". It is also searched for
  // below, as the host must not print a refused password either.
  ASSERT_TRUE(testsupport::WriteWholeFile(folder / "wrong", "guess\n"));
  const std::string address = simulator::LoopbackAddressForTest(5);
  SimulatorProgram camera;
  std::string error;
  ASSERT_TRUE(camera.Start(address, folder / "password", c.camera, error))
      << error << camera.Output();
  // The time-out of 1000 is the number the cases for silent cameras expect in their messages as
  // "within 1000 ms"; change both together.
  std::vector<std::string> arguments = {kHost,  "--address",       address,     "--timeout",
                                        "1000", "--password-file", "{password}"};
  // The case's options come after the common ones, and some repeat them: NoRoute gives --address a
  // second time and WrongPassword --password-file. Those cases depend on the later value taking
  // effect.
  arguments.insert(arguments.end(), c.host.begin(), c.host.end());
  // Replaces the braced words after the lists are joined, so that they work in the common options
  // and in the case's own. It changes this vector, not the parameter.
  for (std::string& argument : arguments) {
    if (argument == "{password}") argument = folder / "password";
    if (argument == "{wrong}") argument = folder / "wrong";
  }
  const Outcome host = RunToEnd(arguments, 90s);
  ASSERT_TRUE(camera.Stop(error)) << error;
  EXPECT_EQ(host.exitCode, c.exitCode) << host.output;
  const size_t line = host.output.find(c.line);
  ASSERT_NE(line, std::string::npos) << host.output;
  // Searches again from one character after the first match; a second match would mean that the
  // cause was reported twice.
  EXPECT_EQ(host.output.find(c.line, line + 1), std::string::npos) << "one line\n" << host.output;
  // Cuts the output down to the line found, from its start text up to the line end, so the detail
  // can't be matched somewhere else in the output.
  EXPECT_NE(host.output.substr(line, host.output.find('\n', line) - line).find(c.says),
            std::string::npos)
      << host.output;
  EXPECT_EQ(host.output.find(password), std::string::npos) << host.output;
  EXPECT_EQ(host.output.find("guess"), std::string::npos) << host.output;
}

// The two start texts tell at which stage the host failed: while asking the camera for its
// capabilities, or later, when a stream brought no picture. With --no-query the first stage is
// left out, so a wrong user or group shows up as the second.
const char kQuery[] = "cannot ask the camera: ";
const char kStream[] = "no picture: ";

// The statuses follow the steps of a connection: 10 and 11 for reaching the camera, 12 for the
// login, 13 and 14 for its pages, 15 and 16 for RTSP, 17 for RTP. Different causes may share one,
// as a missing route and a silent camera share 11, so the text has to tell them apart.
// NothingListening needs no fault: the simulator runs, but the host is sent to port 8080.
INSTANTIATE_TEST_SUITE_P(
    Faults, Diagnosis,
    ::testing::Values(
        DiagnosisCase{"NothingListening",
                      {},
                      {"--port", "8080"},
                      10,
                      kQuery,
                      ":8080 (connection refused): check the address and --port"},
        DiagnosisCase{
            "NoRoute", {}, {"--address", "10.255.0.1"}, 11, kQuery, "no route to 10.255.0.1 ("},
        DiagnosisCase{"NoAnswerInTime",
                      {"--fault", "http-silent"},
                      {},
                      11,
                      kQuery,
                      "takes the connection but sends no answer within 1000 ms",
                      true},
        DiagnosisCase{"WrongPassword",
                      {},
                      {"--password-file", "{wrong}"},
                      12,
                      kQuery,
                      "refused user \"admin\" and its password (HTTP 401)"},
        DiagnosisCase{"WrongUserWithoutQuery",
                      {},
                      {"--user", "operator", "--no-query", "--seconds", "2"},
                      12,
                      kStream,
                      "refused user \"operator\" and its password (HTTP 401)"},
        DiagnosisCase{"NotACameraOfTheseGroups",
                      {"--fault", "http-not-found"},
                      {},
                      13,
                      kQuery,
                      "answers HTTP 404 to the clock pages of both camera groups"},
        DiagnosisCase{"WrongGroup",
                      {"--group", "1"},
                      {"--group", "2", "--no-query", "--seconds", "2"},
                      13,
                      kStream,
                      "answers the group 1 pages, not those of group 2 that this host used"},
        DiagnosisCase{"NotACameraPage",
                      {"--fault", "http-not-camera"},
                      {},
                      14,
                      kQuery,
                      "answers, but not with a camera's page"},
        DiagnosisCase{"RtspRefused",
                      {"--fault", "rtsp-refused"},
                      {"--seconds", "2"},
                      15,
                      kStream,
                      ":554 refuses connections"},
        DiagnosisCase{"RtspSilent",
                      {"--fault", "rtsp-silent"},
                      {"--seconds", "2"},
                      16,
                      kStream,
                      "takes the connection but does not answer DESCRIBE within 1000 ms",
                      true},
        DiagnosisCase{"NoRtpArriving",
                      {"--fault", "rtp-drop"},
                      {"--seconds", "2"},
                      17,
                      kStream,
                      "HTTP and RTSP answer, but no RTP picture arrived"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

}  // namespace
