// The console's pieces that decide alone: the Host names it answers to, the
// cookies it reads, its camera list and its command line.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "AccessGuard.h"
#include "ConsoleOptions.h"
#include "simulator/ChildProcess.h"
#include "tests/support/ScratchFolder.h"

namespace {

using namespace std::chrono_literals;

// Each row builds a guard for one listening address on port 8080 and asks it about one Host
// header, so a row stands alone and can be added without touching the others.
TEST(ConsoleAccessGuard, TakesTheHostNamesOfWhereItServes) {
  struct Case {
    const char* listen;
    const char* host;
    bool allowed;
  };
  // The spelling of the header counts as well as its meaning: letter case is ignored, but a
  // trailing dot on the name, a second port, a port written 08080 or an address part written 010
  // is refused.
  const Case cases[] = {
      {"127.0.0.1", "127.0.0.1:8080", true},
      {"127.0.0.1", "LOCALHOST:8080", true},
      {"127.0.0.1", "localhost.:8080", false},
      {"127.0.0.1", "gate.example:8080", true},  // given with --allow-host
      {"127.0.0.1", "127.0.0.1:8080:8080", false},
      {"127.0.0.1", "127.0.0.1:08080", false},
      {"192.168.1.5", "192.168.1.5:8080", true},
      {"192.168.1.5", "localhost:8080", false},  // only on loopback
      {"192.168.1.5", "192.168.1.6:8080", false},
      {"0.0.0.0", "10.1.2.3:8080", true},  // any address of the machine
      {"0.0.0.0", "010.1.2.3:8080", false},
      {"0.0.0.0", "rebind.example:8080", false},
  };
  for (const Case& c : cases) {
    AccessGuard::Settings settings;
    settings.listenAddress = c.listen;
    settings.listenPort = 8080;
    settings.allowedHosts = {"gate.example"};
    const AccessGuard guard(settings, AccessGuard::RandomToken());
    EXPECT_EQ(guard.HostAllowed(c.host), c.allowed) << c.listen << " " << c.host;
  }
}

// The name asked for ends in a port, so one name can be the beginning or the end of another. A
// plain text search for it would pass the first two checks and fail the next two.
TEST(ConsoleAccessGuard, ReadsItsCookieByItsWholeName) {
  const std::string name = "neworistra_session_8080";
  EXPECT_EQ(AccessGuard::CookieValue("a=1; neworistra_session_8080=abc; b=2", name), "abc");
  EXPECT_EQ(AccessGuard::CookieValue("neworistra_session_8080=abc", name), "abc");
  EXPECT_EQ(AccessGuard::CookieValue("xneworistra_session_8080=abc", name), "");
  // 80800 begins with 8080: the match has to run up to the equals sign, not just to the end of the
  // digits looked for.
  EXPECT_EQ(AccessGuard::CookieValue("neworistra_session_80800=abc", name), "");
  // An absent cookie gives the empty string, the same answer as the near misses above.
  EXPECT_EQ(AccessGuard::CookieValue("", name), "");
}

// Opening one session and then kMostSessions more makes one too many, and the oldest has to give
// way. Its id and its token then stop working together.
TEST(ConsoleAccessGuard, KeepsABoundedNumberOfSessions) {
  AccessGuard guard(AccessGuard::Settings(), AccessGuard::RandomToken());
  std::string firstId;
  std::string firstToken;
  guard.OpenSession(firstId, firstToken);
  EXPECT_TRUE(guard.ChangeAllowed(firstId, firstToken));
  // Knowing the session id is not enough for a change; the token that OpenSession gave with it is
  // needed too.
  EXPECT_FALSE(guard.ChangeAllowed(firstId, ""));
  std::string id;
  std::string token;
  // id and token are overwritten in each round, so after the loop they belong to the newest
  // session, which must still be held.
  for (size_t i = 0; i < AccessGuard::kMostSessions; ++i) guard.OpenSession(id, token);
  EXPECT_FALSE(guard.SessionKnown(firstId));
  EXPECT_FALSE(guard.ChangeAllowed(firstId, firstToken));
  EXPECT_TRUE(guard.ChangeAllowed(id, token));
  // A token counts only with the session it was made for: a live id with another session's token
  // is refused.
  EXPECT_FALSE(guard.ChangeAllowed(id, firstToken));
}

TEST(ConsoleCameraList, TakesEachCameraAsItsOptions) {
  testsupport::ScratchFolder folder;
  // The file ends in a newline, yet the password expected further down is "pw": the line end must
  // not become part of it.
  ASSERT_TRUE(testsupport::WriteWholeFile(folder / "password", "pw\n"));
  std::vector<CameraConfig> cameras;
  std::string problem;
  // The comment, the blank line and the leading spaces yield no camera and no error. The two
  // camera lines use both spellings of an option, "--address X" and "--address=X".
  ASSERT_TRUE(
      ReadCameraList("# two cameras\n\n  --address 10.0.0.5 --name Gate --group 2\n"
                     "--address=10.0.0.6 --port 8081 --password-file " +
                         (folder / "password") + " --format mpeg4\n",
                     cameras, problem))
      << problem;
  ASSERT_EQ(cameras.size(), 2u);
  EXPECT_EQ(cameras[0].host.address, "10.0.0.5");
  EXPECT_EQ(cameras[0].name, "Gate");
  EXPECT_EQ(cameras[0].host.group, 2u);
  // groupGiven tells a group that was written in the list from a default one; the second camera
  // names none and must leave it false.
  EXPECT_TRUE(cameras[0].host.groupGiven);
  EXPECT_EQ(cameras[1].host.port, 8081);
  EXPECT_EQ(cameras[1].host.password, "pw");
  EXPECT_EQ(cameras[1].host.videoFormat, 2u);
  EXPECT_FALSE(cameras[1].host.groupGiven);

  const struct {
    std::string list;
    const char* problem;
  } bad[] = {
      {"--address 10.0.0.5\n--address 10.0.0.300\n", "line 2: bad value for --address"},
      {"--address 10.0.0.5 --listen 0.0.0.0:80\n", "line 1: unknown option --listen"},
      {"--address 10.0.0.5 stray\n", "line 1: unexpected argument stray"},
      {"--address 10.0.0.5 --port\n", "line 1: --port needs a value"},
      {"--password-file " + (folder / "none") + "\n", "line 1: cannot read the password file"},
      {"# nothing\n", "no camera in the list"},
      {[] {
         std::string many;
         for (int i = 0; i <= 16; ++i) many += "--address 10.0.0." + std::to_string(i + 1) + "\n";
         return many;
       }(),
       "line 17: more than 16 cameras"},
  };
  for (const auto& c : bad) {
    std::vector<CameraConfig> none;
    EXPECT_FALSE(ReadCameraList(c.list, none, problem)) << c.list;
    // rfind with position 0 can match only at the start, so this is a prefix test: the message
    // must begin with the expected words and may go on after them.
    EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << problem;
  }
}

// Runs the built program once per row, since the exit code and the printed text are both part of
// what is checked.
TEST(ConsoleCommandLine, NamesEachMistake) {
  const struct {
    std::vector<std::string> arguments;
    int exitCode;
    const char* said;
  } cases[] = {
      {{"--listen", "8080"}, 64, "bad value for --listen: 8080"},
      {{"--listen", "localhost:8080"}, 64, "bad value for --listen"},
      {{"--listen", "127.0.0.1:0"}, 64, "bad value for --listen"},
      {{"--viewers", "0"}, 64, "bad value for --viewers: 0 (a number from 1 to 32)"},
      {{"--allow-host", "a/b"}, 64, "bad value for --allow-host"},
      {{"--cameras", "/nonexistent/list"}, 64, "cannot read the camera list /nonexistent/list"},
      {{"--cameras", "/dev/null", "--address", "10.0.0.5"}, 64, "--cameras names every camera"},
      {{"--help"}, 0, "--listen HOST:PORT"},
      {{"--version"}, 0, "neworistra-console "},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = {NEWORISTRA_CONSOLE};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    simulator::ChildProcess program;
    std::string error;
    ASSERT_TRUE(program.Start(arguments, error)) << error;
    // The wait is bounded, so a row whose arguments were wrongly accepted fails here instead of
    // leaving the test beside a serving console.
    ASSERT_TRUE(program.Wait(20s, error)) << error;
    EXPECT_EQ(program.ExitCode(), c.exitCode) << c.arguments[0] << ": " << program.Output();
    // The expected words may stand anywhere in the output, which lets the help text be checked by
    // a single option line.
    EXPECT_NE(program.Output().find(c.said), std::string::npos) << program.Output();
  }
}

}  // namespace
