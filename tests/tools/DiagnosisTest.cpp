// The reference host against the simulator program in every fault a
// support engineer meets (and a healthy camera at a short run): for each,
// the one line the host prints and what it begins with, the exit status,
// how soon the host ends, and its JSON report, which conforms to the
// documented schema. The times are bounds on behaviour (a run ends as soon
// as its cause is certain), generous for a loaded machine.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "simulator/LoopbackAddress.h"
#include "tests/support/JsonReader.h"
#include "tests/support/ScratchFolder.h"
#include "tests/tools/JsonSchema.h"
#include "tests/tools/ProgramRun.h"

namespace {

using namespace std::chrono_literals;
using namespace toolstest;
using testsupport::JsonValue;
using Clock = std::chrono::steady_clock;

// How far the host got before it gave up, as the beginning of its line. In the cases below, kQuery
// goes with exit statuses 10 to 14, kSettings with 12, 13 and 20, and kStream with 15 to 19 and
// with 2 for an interrupt. The same fault can move from one to another: with --no-query a refused
// user is met at the stream settings.
const char kQuery[] = "cannot ask the camera: ";
const char kSettings[] = "cannot read the stream settings: ";
const char kStream[] = "no picture: ";
const char kStopped[] = "pictures stopped at ";

// What the test does to a run under way.
enum class During {
  Nothing,
  StopTheCamera,     // once the camera sent pictures: it goes away
  InterruptTheHost,  // SIGINT once the camera plays
};

// One row of the table at the end. The members are filled in this order by aggregate
// initialization, and a row that does nothing to the run leaves out the last one, so a new member
// belongs where the existing rows still line up.
struct FaultCase {
  const char* name;
  std::vector<std::string> camera;  // the simulator's further arguments
  // These follow the common arguments of the test, so a row may repeat an option given there:
  // WrongPassword gives --password-file a second time and NoRoute gives --address again, and both
  // expect the later value to count.
  std::vector<std::string> host;    // "{password}", "{wrong}", "{folder}" stand for the files
  int exitCode;
  const char* line;  // what the line that says why begins with, then words of it
  // "{camera}" stands for the camera's address and "{other}" for another one
  // (here and in the simulator's arguments).
  std::vector<std::string> says;
  // Counted from the start of the host, or anew from the moment the action is done.
  std::chrono::seconds bound;  // the host ends within this (after the action, if any)
  During during = During::Nothing;
};

// GoogleTest finds this by its name and parameter type and prints the parameter through it.
// Without it a failing case would be shown as a dump of the bytes of the struct.
void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

// Reads and parses the schema anew at each call. A function that returns a value cannot use
// ASSERT_TRUE, so a schema that does not parse is recorded as a failure and the caller goes on
// with whatever the parser left in the value.
JsonValue Schema() {
  JsonValue schema;
  std::string error;
  const std::string text =
      testsupport::ReadWholeFile(kSourceFolder + "/tools/reference-host/report.schema.json");
  EXPECT_TRUE(testsupport::ParseJson(text, schema, error)) << error;
  return schema;
}

class Faults : public ::testing::TestWithParam<FaultCase> {};

// Starts the simulator with the case's fault, runs the host against it with standard output sent
// to a file, acts on the run if the case asks for it, and then judges four things: exit status,
// time taken, the line on standard error and the JSON report. The report is held against both the
// schema and the printed line, so the two cannot tell different stories.
TEST_P(Faults, NameTheCauseInOneLineWithItsExitStatusAsSoonAsItIsCertain) {
  const FaultCase& c = GetParam();
  testsupport::ScratchFolder folder;
  // Kept in a variable because the host's output is searched for it at the end, as it is for the
  // word in the other password file.
  const std::string password = RandomPassword();
  ASSERT_TRUE(testsupport::WriteWholeFile(folder / "password", password + "\n"));
  ASSERT_TRUE(testsupport::WriteWholeFile(folder / "wrong", "guess\n"));
  const std::string address = simulator::LoopbackAddressForTest(5);
  const std::string other = simulator::LoopbackAddressForTest(4);
  // Fills in the addresses in the simulator's arguments and in the expected words; the host's
  // arguments have their own placeholders, handled further down. The search begins again from the
  // front after each replacement, so it ends only because an address never contains a placeholder
  // itself. RtpFromAnotherAddress needs the loop: one of its expected texts names both addresses.
  const auto replaced = [&](std::string text) {
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"{camera}", address},
                                   std::pair<std::string, std::string>{"{other}", other}}) {
      for (size_t at = text.find(from); at != std::string::npos; at = text.find(from)) {
        text.replace(at, from.size(), to);
      }
    }
    return text;
  };
  SimulatorProgram camera;
  std::string error;
  std::vector<std::string> cameraOptions = {"--report-every", "1"};
  for (const std::string& option : c.camera) cameraOptions.push_back(replaced(option));
  ASSERT_TRUE(camera.Start(address, folder / "password", cameraOptions, error))
      << error << camera.Output();

  const std::string report = folder / "report.json";
  // The shell takes "sh" as $0 and the report's path as $1, drops the path with shift and runs the
  // rest with standard output in that file, which leaves the host's messages apart from its JSON.
  // The exec matters: the host replaces the shell in the same process, so the SIGINT sent below
  // reaches the host and the exit status read is the host's own.
  std::vector<std::string> arguments = {"/bin/sh",
                                        "-c",
                                        "out=$1; shift; exec \"$@\" > \"$out\"",
                                        "sh",
                                        report,
                                        kHost,
                                        "--address",
                                        address,
                                        "--timeout",
                                        "1000",
                                        "--password-file",
                                        "{password}",
                                        "--json"};
  // Added before the placeholders are filled in, so that the loop below covers the case's
  // arguments as well.
  arguments.insert(arguments.end(), c.host.begin(), c.host.end());
  // The two password placeholders must be the whole argument, while {folder} is a beginning whose
  // 8 characters are cut off: "{folder}/snapshot.jpg" becomes the folder's path followed by
  // "/snapshot.jpg".
  for (std::string& argument : arguments) {
    if (argument == "{password}") argument = folder / "password";
    if (argument == "{wrong}") argument = folder / "wrong";
    if (argument.rfind("{folder}", 0) == 0) argument = folder.Path() + argument.substr(8);
  }
  simulator::ChildProcess host;
  ASSERT_TRUE(host.Start(arguments, error)) << error;
  // Not const, since the branches below set it again: the wait for the camera to get under way
  // must not count against the bound.
  auto start = Clock::now();
  if (c.during == During::StopTheCamera) {
    // Pictures must flow before the camera goes away. Stopped any earlier, the host would meet a
    // camera it cannot ask, and its line would not begin with "pictures stopped at".
    ASSERT_TRUE(camera.Process().WaitForOutput("pictures sent: ", 60s, error)) << error;
    ASSERT_TRUE(camera.Stop(error)) << error;
    start = Clock::now();
  } else if (c.during == During::InterruptTheHost) {
    // An interrupt before this point would fall into the query or the settings, where no stream
    // verdict is pending. The case that uses it drops the RTP, so the host is still waiting for a
    // picture when the signal comes.
    ASSERT_TRUE(camera.Process().WaitForOutput("RTSP session 0 playing", 60s, error)) << error;
    ASSERT_TRUE(host.Signal(SIGINT));
    start = Clock::now();
  }
  // Far longer than the largest bound of the table, 40 s, so a host that is merely late still ends
  // here and fails at the comparison with its bound, with its output shown.
  ASSERT_TRUE(host.Wait(120s, error)) << error << host.Output();
  const auto took = Clock::now() - start;
  // In the other case the camera was stopped above, while the host ran.
  if (c.during != During::StopTheCamera) {
    ASSERT_TRUE(camera.Stop(error)) << error;
  }
  const std::string& said = host.Output();
  EXPECT_EQ(host.ExitCode(), c.exitCode) << said;
  EXPECT_LE(took, c.bound) << said;

  // The line may come after other messages, so it is searched for rather than expected first. The
  // second search starts one character further on and must find nothing: the cause is told once.
  const size_t line = said.find(c.line);
  ASSERT_NE(line, std::string::npos) << said;
  EXPECT_EQ(said.find(c.line, line + 1), std::string::npos) << "one line\n" << said;
  // Cuts the line out up to its newline, so that the words looked for next must stand in this line
  // and not elsewhere in the output. Without a final newline the length becomes very large and
  // substr stops at the end of the text.
  const std::string told = said.substr(line, said.find('\n', line) - line);
  for (const std::string& words : c.says) {
    EXPECT_NE(told.find(replaced(words)), std::string::npos) << replaced(words) << "\n" << said;
  }
  EXPECT_EQ(said.find(password), std::string::npos) << said;
  EXPECT_EQ(said.find("guess"), std::string::npos) << said;

  JsonValue json;
  ASSERT_TRUE(testsupport::ParseJson(testsupport::ReadWholeFile(report), json, error))
      << error << "\n"
      << testsupport::ReadWholeFile(report);
  // Each problem becomes a failure of its own, so one run shows them all.
  for (const std::string& problem : SchemaProblems(Schema(), json)) ADD_FAILURE() << problem;
  EXPECT_EQ(json["exitCode"].number, c.exitCode);
  // A run that ends well has no diagnosis even where the host printed an explanation, as in
  // HealthyCameraAtThreeSeconds. Otherwise the status is in the report twice, and the text of the
  // diagnosis must appear word for word in the printed line.
  if (c.exitCode == 0) {
    EXPECT_EQ(json["diagnosis"].kind, JsonValue::Kind::Null);
  } else {
    EXPECT_EQ(json["diagnosis"]["exitCode"].number, c.exitCode);
    EXPECT_NE(told.find(json["diagnosis"]["text"].text), std::string::npos) << told;
  }
}

// Exit statuses by cause: 10 nothing listens, 11 no route or no answer, 12 refused password, 13
// pages of another kind or group, 14 no camera page, 15 RTSP refused, 16 RTSP not answered, 17 no
// RTP, 18 RTP from another address, 19 RTP without a whole picture, 20 settings not told, 2
// interrupted. The name of a row becomes part of the test's name, so it must be unique and hold
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    OfACamera, Faults,
    ::testing::Values(
        FaultCase{"NothingListening",
                  {},
                  {"--port", "8080"},
                  10,
                  kQuery,
                  {":8080 (connection refused): check the address and --port"},
                  10s},
        FaultCase{"NoRoute",
                  {},
                  {"--address", "10.255.0.1"},
                  11,
                  kQuery,
                  {"no route to 10.255.0.1 ("},
                  10s},
        // The host's own request, bounded by --timeout, comes before the query.
        FaultCase{"NoAnswerInTime",
                  {"--fault", "http-silent"},
                  {},
                  11,
                  kQuery,
                  {"takes the connection but sends no answer within 1000 ms", "restart the camera"},
                  10s},
        FaultCase{"WrongPassword",
                  {},
                  {"--password-file", "{wrong}"},
                  12,
                  kQuery,
                  {"refused user \"admin\" and its password (HTTP 401)"},
                  10s},
        FaultCase{"WrongUserWithoutQuery",
                  {},
                  {"--user", "operator", "--no-query"},
                  12,
                  kSettings,
                  {"refused user \"operator\" and its password (HTTP 401)"},
                  10s},
        FaultCase{"NotACameraOfTheseGroups",
                  {"--fault", "http-not-found"},
                  {},
                  13,
                  kQuery,
                  {"answers HTTP 404 to the clock pages of both camera groups"},
                  10s},
        FaultCase{"WrongGroup",
                  {"--group", "1"},
                  {"--group", "2", "--no-query"},
                  13,
                  kSettings,
                  {"answers the group 1 pages, not those of group 2 that this host used"},
                  10s},
        FaultCase{"NotACameraPage",
                  {"--fault", "http-not-camera"},
                  {},
                  14,
                  kQuery,
                  {"answers, but not with a camera's page"},
                  10s},
        FaultCase{"SettingsNotTold",
                  {"--fault", "settings-hidden"},
                  {},
                  20,
                  kSettings,
                  {"does not tell its current stream settings (", "answers HTTP 404",
                   "name the ones to ask for with --format, --size, --period and --quality"},
                  10s},
        // Known at the driver's first RTSP attempt, 3 s after the stream
        // settings: long before the run's 60 s.
        FaultCase{"RtspRefused",
                  {"--fault", "rtsp-refused"},
                  {"--seconds", "60"},
                  15,
                  kStream,
                  {":554 refuses connections"},
                  25s},
        FaultCase{"RtspSilent",
                  {"--fault", "rtsp-silent"},
                  {"--seconds", "60"},
                  16,
                  kStream,
                  {"takes the connection but does not answer DESCRIBE within 1000 ms",
                   "restart the camera"},
                  25s},
        FaultCase{"RtspTooSlow",
                  {"--fault", "rtsp-trickle=60000"},
                  {"--seconds", "60"},
                  16,
                  kStream,
                  {"does not answer DESCRIBE within 1000 ms"},
                  25s},
        // The diagnosis example of docs/support.md: the run waits past its
        // 3 s for the verdict, 10 s after the stream played.
        FaultCase{"NoRtpAtThreeSeconds",
                  {"--fault", "rtp-drop"},
                  {"--seconds", "3"},
                  17,
                  kStream,
                  {"HTTP and RTSP answer, but no RTP picture arrived", "open them"},
                  40s},
        FaultCase{"NoRtpOfAGroup2Mpeg4Stream",
                  {"--group", "2", "--fault", "rtp-drop"},
                  {"--format", "mpeg4", "--seconds", "3"},
                  17,
                  kStream,
                  {"HTTP and RTSP answer, but no RTP picture arrived"},
                  40s},
        FaultCase{"NoSnapshotWithoutRtp",
                  {"--fault", "rtp-drop"},
                  {"--snapshot", "{folder}/snapshot.jpg", "--seconds", "2"},
                  17,
                  kStream,
                  {"HTTP and RTSP answer, but no RTP picture arrived"},
                  40s},
        FaultCase{"RtpThatNeverMakesAPicture",
                  {"--fault", "no-marker"},
                  {"--seconds", "3"},
                  19,
                  kStream,
                  {"RTP datagrams arrive from the camera (", "never make a whole picture"},
                  40s},
        // A camera with two interfaces, or a forwarder in front of it.
        FaultCase{"RtpFromAnotherAddress",
                  {"--fault", "rtp-from={other}"},
                  {"--seconds", "3"},
                  18,
                  kStream,
                  {"datagrams arrive from {other}, not from the camera's address {camera} (",
                   "give --address {other} if that is the camera"},
                  40s},
        // A verdict only once one is due: the first picture comes after the
        // run's 3 s, and the run waits for it.
        FaultCase{"HealthyCameraAtThreeSeconds",
                  {},
                  {"--seconds", "3"},
                  0,
                  "--seconds 3 ended before the first picture, which is too short to tell",
                  {"waiting for it"},
                  25s},
        FaultCase{"SettingsNotToldButNamed",
                  {"--fault", "settings-hidden"},
                  {"--format", "mjpeg", "--standard", "ntsc", "--size", "352x240", "--period",
                   "200", "--quality", "50", "--seconds", "2"},
                  0,
                  "first picture after ",
                  {},
                  25s},
        FaultCase{"CameraGoneDuringTheRun",
                  {},
                  {"--seconds", "60"},
                  10,
                  kStopped,
                  {" into the run, after ", " pictures): nothing listens on "},
                  25s,
                  During::StopTheCamera},
        FaultCase{"InterruptedBeforeAVerdict",
                  {"--fault", "rtp-drop"},
                  {"--seconds", "60"},
                  2,
                  kStream,
                  {"interrupted ", "before a verdict was due"},
                  15s,
                  During::InterruptTheHost}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// The validator itself: a report that breaks the schema is refused.
TEST(ReportSchema, RefusesAReportThatBreaksIt) {
  JsonValue report;
  std::string error;
  // A complete report that must pass. Were it refused itself, the refusals in the loop would prove
  // nothing, since each of them has to come from the one member that was changed.
  ASSERT_TRUE(testsupport::ParseJson(
      R"({"reportVersion": 1, "program": "neworistra-host", "version": "1", "library": "",
          "address": "127.0.0.1", "port": 80, "group": 1, "format": "mjpeg",
          "capabilities": null, "streamSettings": null, "pictureFolder": null,
          "snapshot": null, "contactSheet": null, "recording": null, "diagnosis": null,
          "exitCode": 0, "summary": null})",
      report, error))
      << error;
  const JsonValue schema = Schema();
  EXPECT_TRUE(SchemaProblems(schema, report).empty());
  // In turn: a number and a group out of range, a string in place of a number, an array in place
  // of an object or null, a member the schema does not know, and a diagnosis with nothing but its
  // cause.
  for (const char* broken :
       {R"("port": 0)", R"("group": 3)", R"("exitCode": "0")", R"("summary": [])", R"("extra": 1)",
        R"("diagnosis": {"cause": "refused"})"}) {
    JsonValue changed;
    std::string text =
        R"({"reportVersion": 1, "program": "neworistra-host", "version": "1", "library": "",
            "address": "127.0.0.1", "port": 80, "group": 1, "format": "mjpeg",
            "capabilities": null, "streamSettings": null, "pictureFolder": null,
            "snapshot": null, "contactSheet": null, "recording": null, "diagnosis": null,
            "exitCode": 0, "summary": null)";
    // The text above lacks its closing brace on purpose, so that the broken member can be added at
    // the end.
    text += std::string(", ") + broken + "}";
    // A repeated key is no JSON: the broken member replaces its first.
    const std::string key = std::string(broken).substr(0, std::string(broken).find(':'));
    // The key keeps its quotes. For "port": 0 the first find meets "port": 80 and the erase takes
    // it out up to and including its comma, which leaves the added member alone. "extra" occurs
    // once, so both searches give the same place and nothing is erased. This holds as long as no
    // replaced value contains a comma.
    const size_t first = text.find(key);
    if (first != text.rfind(key)) text.erase(first, text.find(',', first) + 1 - first);
    ASSERT_TRUE(testsupport::ParseJson(text, changed, error)) << error << text;
    EXPECT_FALSE(SchemaProblems(schema, changed).empty()) << broken;
  }
}

}  // namespace
