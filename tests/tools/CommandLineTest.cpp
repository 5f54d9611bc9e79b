// The command lines of both programs: a mistake is named with the option as
// written, a number with its range, a file with the system's reason, and
// followed by one hint to the help instead of the whole help. And how the
// reference host finds the driver library.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/ScratchFolder.h"
#include "tests/tools/ProgramRun.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace toolstest;

// One run of a program and what it must say. An exitCode of 64 also turns on the checks of the
// program's name, the hint and the missing help. A row with another code has only its code, its
// message and the absence of "ready:" checked.
struct OptionCase {
  const char* name;
  // The whole command line, the program included. A placeholder is replaced only where it is the
  // entire argument: "--password-file={password}" would reach the program as written, so the rows
  // give the file as an argument of its own.
  std::vector<std::string> arguments;  // "{host}", "{simulator}", "{password}", "{empty}",
                                       // "{folder}" stand for programs and files
  int exitCode;
  // Sought anywhere in the output, so it may be a part of a line. The row with "{folder}" relies
  // on that: the scratch folder's path is not known when the table is built, so it names only the
  // system's reason.
  const char* message;
};

class BadOptions : public ::testing::TestWithParam<OptionCase> {};

// Builds the command line of one row from its placeholders, runs it to its end and compares the
// exit code and the output. The checks are EXPECTs, so one run shows everything that differs.
TEST_P(BadOptions, AreNamedWithAHintToTheHelp) {
  testsupport::ScratchFolder folder;
  ASSERT_TRUE(testsupport::WriteWholeFile(folder / "password", "p4ss\n"));
  // A lone newline makes a file that can be read but whose first line is empty.
  // SimulatorEmptyPassword thus gets past the opening of the file, which the rows with a missing
  // file do not.
  ASSERT_TRUE(testsupport::WriteWholeFile(folder / "empty", "\n"));
  std::vector<std::string> arguments;
  // The path the program was started by, which its messages must repeat. It is noted at the
  // placeholder and not taken from the first argument, because that is /usr/bin/env in
  // SimulatorFfmpegMissing.
  std::string program;
  // Each argument is a copy, since the row is const and shared, and the copy is overwritten where
  // it is a placeholder.
  for (std::string argument : GetParam().arguments) {
    if (argument == "{host}") argument = program = kHost;
    if (argument == "{simulator}") argument = program = kSimulator;
    if (argument == "{password}") argument = folder / "password";
    if (argument == "{empty}") argument = folder / "empty";
    if (argument == "{folder}") argument = folder.Path();
    arguments.push_back(argument);
  }
  const Outcome outcome = RunToEnd(arguments, 20s);
  EXPECT_EQ(outcome.exitCode, GetParam().exitCode) << outcome.output;
  EXPECT_NE(outcome.output.find(GetParam().message), std::string::npos) << outcome.output;
  // 64 is the status the host's help lists as bad options. The rows that expect 1 have acceptable
  // options and fail on something they need, a library or the ffmpeg program, so no hint to the
  // help is asked of them.
  if (GetParam().exitCode == 64) {
    // Searching backwards from position 0 can match only at the very start, so nothing may be
    // printed before the program's name.
    EXPECT_EQ(outcome.output.rfind(program + ": ", 0), 0u) << outcome.output;
    EXPECT_NE(outcome.output.find("Try '" + program + " --help' for the options."),
              std::string::npos)
        << outcome.output;
    EXPECT_EQ(outcome.output.find("usage:"), std::string::npos) << outcome.output;
  }
  // Holds for every row, those with exit code 1 included: a program that reports a mistake must
  // not also announce that it is ready.
  EXPECT_EQ(outcome.output.find("ready:"), std::string::npos) << outcome.output;
}

// The lambda at the end turns each row's name into the test's name, so names must be unique and
// made of letters and digits. Numbers lie outside the stated range, as 17 for 1 to 16 or 50 for
// 100 to 60000. SimulatorRelays and SimulatorUnknownFault give no password file and must still be
// told of the bad value. In SimulatorFfmpegMissing, env sets a PATH that leaves no folder to find
// ffmpeg in.
INSTANTIATE_TEST_SUITE_P(
    BothPrograms, BadOptions,
    ::testing::Values(
        OptionCase{"HostStreamsOutOfRange",
                   {"{host}", "--streams", "17"},
                   64,
                   "bad value for --streams: 17 (a number from 1 to 16)"},
        OptionCase{"HostValueAfterEquals",
                   {"{host}", "--quality=101"},
                   64,
                   "bad value for --quality: 101 (a number from 0 to 100)"},
        OptionCase{"HostTimeoutOutOfRange",
                   {"{host}", "--timeout", "50"},
                   64,
                   "bad value for --timeout: 50 (a number from 100 to 60000)"},
        OptionCase{"HostBadSize",
                   {"{host}", "--size", "640x"},
                   64,
                   "bad value for --size: 640x (WIDTHxHEIGHT, each 1 to 65535)"},
        OptionCase{
            "HostUnknownOption", {"{host}", "--frobnicate"}, 64, "unknown option --frobnicate"},
        OptionCase{"HostUnknownWithValue",
                   {"{host}", "--frobnicate=3"},
                   64,
                   "unknown option --frobnicate"},
        OptionCase{"HostAbbreviation",
                   {"{host}", "--snap", "x"},
                   64,
                   "unknown option --snap (did you mean --snapshot?)"},
        OptionCase{"HostAmbiguous", {"{host}", "--out", "x"}, 64, "unknown option --out"},
        OptionCase{"HostMissingValue", {"{host}", "--seconds"}, 64, "--seconds needs a value"},
        OptionCase{"HostStrayArgument", {"{host}", "camera"}, 64, "unexpected argument camera"},
        OptionCase{"HostHostName",
                   {"{host}", "--address", "localhost"},
                   64,
                   "bad value for --address: localhost (the camera's dotted IPv4 address"},
        OptionCase{"HostMissingPasswordFile",
                   {"{host}", "--password-file", "/nonexistent/pw"},
                   64,
                   "cannot read the password file /nonexistent/pw: No such file or directory"},
        OptionCase{"HostPasswordFileIsAFolder",
                   {"{host}", "--password-file", "{folder}"},
                   64,
                   ": Is a directory"},
        OptionCase{"HostForWithoutStep", {"{host}", "--for", "1s"}, 64, "--for follows a --ptz"},
        OptionCase{"HostSnapshotInPtzMode",
                   {"{host}", "--snapshot", "x.jpg", "--preset-list"},
                   64,
                   "--snapshot takes a picture of a stream"},
        OptionCase{"HostJsonInWatchMode",
                   {"{host}", "--json", "--watch-inputs"},
                   64,
                   "--json reports a query and a stream"},
        OptionCase{"HostLibraryMissing",
                   {"{host}", "--library", "/nonexistent/libneworistra.so"},
                   1,
                   "cannot load /nonexistent/libneworistra.so"},
        OptionCase{"SimulatorNoPasswordFile", {"{simulator}"}, 64, "no --password-file"},
        OptionCase{"SimulatorEmptyPassword",
                   {"{simulator}", "--password-file", "{empty}"},
                   64,
                   "the first line of the password file"},
        OptionCase{"SimulatorMissingPasswordFile",
                   {"{simulator}", "--password-file", "/nonexistent/password"},
                   64,
                   "cannot read the password file /nonexistent/password: No such file or "
                   "directory"},
        OptionCase{"SimulatorGroupThree",
                   {"{simulator}", "--password-file", "{password}", "--group=3"},
                   64,
                   "bad value for --group: 3 (a number from 1 to 2)"},
        OptionCase{"SimulatorRelays",
                   {"{simulator}", "--relays", "17"},
                   64,
                   "bad value for --relays: 17 (a number from 0 to 16)"},
        OptionCase{"SimulatorAddressNotDotted",
                   {"{simulator}", "--password-file", "{password}", "--address", "camera"},
                   64,
                   "bad value for --address: camera (a dotted IPv4 address"},
        OptionCase{"SimulatorUnknownFault",
                   {"{simulator}", "--fault", "gremlins"},
                   64,
                   "bad value for --fault: gremlins (http-silent, "},
        OptionCase{"SimulatorPasswordOnTheCommandLine",
                   {"{simulator}", "--password", "p4ss"},
                   64,
                   "unknown option --password (did you mean --password-file?)"},
        OptionCase{"SimulatorFfmpegMissing",
                   {"/usr/bin/env", "PATH=/nonexistent", "{simulator}", "--password-file",
                    "{password}", "--source", "ffmpeg"},
                   1,
                   "--source ffmpeg needs the ffmpeg program"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(ProgramInformation, BothTellTheProjectVersion) {
  const Outcome host = RunToEnd({kHost, "--version"}, 10s);
  EXPECT_EQ(host.exitCode, 0);
  // The whole output is compared, the final newline included, so an extra line fails the test. The
  // library's name carries its major version: a change of it has to be made here and in the
  // LibraryLookup test too.
  EXPECT_EQ(host.output,
            std::string("neworistra-host ") + NEWORISTRA_VERSION + " (loads libneworistra.so.1)\n");
  const Outcome simulator = RunToEnd({kSimulator, "--version"}, 10s);
  EXPECT_EQ(simulator.exitCode, 0);
  EXPECT_EQ(simulator.output, std::string("neworistra-camera-sim ") + NEWORISTRA_VERSION + "\n");
}

TEST(ProgramInformation, HelpExplainsEveryFigureFaultAndExitStatus) {
  const Outcome host = RunToEnd({kHost, "--help"}, 10s);
  EXPECT_EQ(host.exitCode, 0);
  // The leading blanks belong to the texts: they match an entry at its place in the help's tables
  // and not the same word inside a sentence. "  10  nothing listens" also ties the status to its
  // meaning, so renumbering or indenting differently fails here.
  for (const char* text :
       {"  pictures", "  kbit/s", "  short", "  refused", "  no-picture", "--snapshot FILE",
        "--contact-sheet FILE", "--json", "--verbose", "  10  nothing listens", "  12  HTTP 401",
        "  17  HTTP and RTSP answer", "  64  bad options"}) {
    EXPECT_NE(host.output.find(text), std::string::npos) << text;
  }
  const Outcome simulator = RunToEnd({kSimulator, "--help"}, 10s);
  EXPECT_EQ(simulator.exitCode, 0);
  for (const char* fault : {"http-silent", "http-not-found", "http-not-camera", "rtsp-refused",
                            "rtsp-silent", "rtp-drop", "jpeg-no-restart", "input N 0|1"}) {
    EXPECT_NE(simulator.output.find(fault), std::string::npos) << fault;
  }
}

// The host of the build tree finds the library of its build without
// --library; a copy elsewhere finds one beside it, or says where it looked.
// No run needs a camera: the JSON report tells the library it loaded.
TEST(LibraryLookup, BesideTheProgramOrThroughTheLoader) {
  testsupport::ScratchFolder folder;
  // Returns the library path from the host's JSON report, or an empty string if there is none. The
  // shell drops standard error, so that only the report is searched, and then becomes the host
  // through exec. The "sh" after the script fills $0, which leaves the host and its options as
  // "$@". The exit code is not looked at, because no camera is expected to answer.
  const auto loaded = [](const std::string& host) {
    const Outcome run = RunToEnd({"/bin/sh", "-c", "exec \"$@\" 2>/dev/null", "sh", host,
                                  "--address", "127.0.0.1", "--port", "9", "--json"},
                                 30s);
    // The searched text is 12 characters long, so the value starts at at + 12 and runs to the next
    // quote. With the key at 0 and the value /b/lib.so, the closing quote is at 21 and 21 - 0 - 12
    // = 9 characters are taken.
    const size_t at = run.output.find("\"library\": \"");
    return at == std::string::npos
               ? std::string()
               : run.output.substr(at + 12, run.output.find('"', at + 12) - at - 12);
  };
  // Expects the build to put the host and the library in one folder, and the host to report the
  // versioned name.
  EXPECT_EQ(loaded(kHost), fs::path(kHost).parent_path().string() + "/libneworistra.so.1");

  const std::string copy = folder / "neworistra-host";
  fs::copy_file(kHost, copy);
  // Run directly, because loaded() throws away standard error and the exit code, and both matter
  // when the library is not found.
  const Outcome alone = RunToEnd({copy, "--address", "127.0.0.1", "--port", "9"}, 30s);
  EXPECT_EQ(alone.exitCode, 1) << alone.output;
  EXPECT_NE(alone.output.find("cannot load the capture driver: libneworistra.so.1 is neither in "
                              "this program's folder nor where the dynamic loader looks"),
            std::string::npos)
      << alone.output;

  // Made only after the run above, which needs a folder without the library. The copied host stays
  // the same, so the link alone decides between failing and loading.
  fs::create_symlink(kLibrary, folder / "libneworistra.so.1");
  // The path reported is that of the link beside the program, not of the file it points to.
  EXPECT_EQ(loaded(copy), folder / "libneworistra.so.1");
}

}  // namespace
