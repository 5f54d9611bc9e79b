// What the reference host writes for people and scripts to look at: the
// snapshot, the contact sheet and the JSON report, against the simulator
// program.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "simulator/LoopbackAddress.h"
#include "tests/support/JsonReader.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestEnvironment.h"
#include "tests/tools/ProgramRun.h"
#include "tools/reference-host/ContactSheet.h"
#include "video/Mpeg4Header.h"

namespace {

using namespace std::chrono_literals;
using namespace toolstest;
using testsupport::JsonValue;

// Gives each test a folder, a password file and a camera that is not yet started, because the
// tests differ in the simulator's arguments. A test calls StartCamera first and then runs the host
// to its end, through Host or through HostJson when standard output has to be kept apart.
class HostOutputs : public ::testing::Test {
protected:
  void SetUp() override {
    // A failed assertion in SetUp keeps the test's body from running, so no test goes on without
    // its folder or password file.
    ASSERT_FALSE(folder_.Path().empty());
    ASSERT_TRUE(testsupport::WriteWholeFile(folder_ / "password", "outputs-p4ss\n"));
  }

  // A failed ASSERT_TRUE leaves this function but not the test that called it. That is why each
  // caller asks HasFatalFailure right afterwards and returns; without it the host would run
  // against a camera that never started.
  void StartCamera(const std::vector<std::string>& more) {
    std::string error;
    ASSERT_TRUE(camera_.Start(address_, folder_ / "password", more, error))
        << error << camera_.Output();
  }

  // The host against the camera, with these further arguments.
  Outcome Host(const std::vector<std::string>& more) {
    // The tests' own arguments come after these. RunToEnd gets 60 s as its limit, so a host that
    // really streams for the 60 s some tests ask for does not fit into it.
    std::vector<std::string> arguments = {
        kHost, "--address", address_, "--password-file", folder_ / "password", "--timeout", "1000"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return RunToEnd(arguments, 60s);
  }

  testsupport::ScratchFolder folder_;
  const std::string address_ = simulator::LoopbackAddressForTest(2);
  // Declared after the folder and so destroyed before it: the password file the camera was started
  // with is still there while the camera goes.
  SimulatorProgram camera_;
};

// --seconds 60 would outlast the test's limit: the host ends with the first
// whole picture.
TEST_F(HostOutputs, SnapshotOfMotionJpegIsTheFirstWholePicture) {
  StartCamera({});
  if (HasFatalFailure()) return;
  const std::string file = folder_ / "snapshot.jpg";
  const Outcome host = Host({"--snapshot", file, "--seconds", "60"});
  ASSERT_EQ(host.exitCode, 0) << host.output;
  EXPECT_NE(host.output.find("snapshot: " + file + " (Motion JPEG 720x480, "), std::string::npos)
      << host.output;
  // The printed size could be right with a damaged file, so the file itself is decoded and its
  // size compared as well.
  simulator::DecodedJpeg image;
  std::string problem;
  ASSERT_TRUE(JpegDecodesCleanly(file, image, problem)) << problem;
  EXPECT_EQ(image.width, 720u);
  EXPECT_EQ(image.height, 480u);
  // The trace level only with --verbose.
  EXPECT_EQ(host.output.find("[driver 5]"), std::string::npos) << host.output;
}

TEST_F(HostOutputs, SnapshotOfMpeg4IsAKeyPictureThatDecodesAlone) {
  REQUIRE_PEER_PROGRAM("ffmpeg");
  REQUIRE_PEER_PROGRAM("ffprobe");
  StartCamera({"--group", "2"});
  if (HasFatalFailure()) return;
  const std::string file = folder_ / "snapshot.m4v";
  const Outcome host = Host({"--format", "mpeg4", "--snapshot", file, "--seconds", "60"});
  ASSERT_EQ(host.exitCode, 0) << host.output;
  EXPECT_NE(host.output.find("snapshot: " + file + " (MPEG-4 key picture 640x480, "),
            std::string::npos)
      << host.output;
  // The size is read from the bytes of the file itself, so the snapshot must carry the MPEG-4
  // header and not just the picture's data. Without the header a decoder could not show the key
  // picture on its own.
  const std::string bytes = testsupport::ReadWholeFile(file);
  korvel::Mpeg4PictureSize size;
  ASSERT_TRUE(korvel::ReadMpeg4PictureSize(reinterpret_cast<const uint8_t*>(bytes.data()),
                                           bytes.size(), size));
  EXPECT_EQ(size.width, 640u);
  unsigned frames = 0;
  std::string problem;
  ASSERT_TRUE(Mpeg4DecodesCleanly(file, frames, problem)) << problem;
  // One picture exactly: the host must not write pictures that follow the key picture.
  EXPECT_EQ(frames, 1u);
}

// The size the sheet has for `pictures` pictures of `streams` streams.
void ExpectedSheetSize(unsigned streams, unsigned pictures, unsigned& width, unsigned& height) {
  using Sheet = ContactSheet;
  // One stream fills a grid row by row, while several streams have a row each, so for them the
  // number of pictures plays no part in the size.
  const unsigned columns =
      streams == 1 ? Sheet::kSingleStreamColumns : Sheet::kPicturesPerStreamRow;
  // Rounds up, so that a row begun counts in full. With 4 columns, 9 pictures would give (9 + 3) /
  // 4 = 3 rows and 8 pictures 11 / 4 = 2.
  const unsigned rows = streams == 1 ? (pictures + columns - 1) / columns : streams;
  // One margin at the left edge and one after each column; the height is built alike, with the
  // label's strip added under each cell.
  width = Sheet::kMargin + columns * (Sheet::kCellWidth + Sheet::kMargin);
  height = Sheet::kMargin + rows * (Sheet::kCellHeight + Sheet::kLabelHeight + Sheet::kMargin);
}

// The mean brightness of a rectangle of the decoded sheet.
double Mean(const simulator::DecodedJpeg& image, unsigned left, unsigned top, unsigned width,
            unsigned height) {
  // Averages the three colour samples of each pixel, which lie side by side, row after row.
  // Nothing is checked here: the rectangle must lie inside the picture and must not be empty, or
  // the index would run past the samples or the division would be by zero.
  double sum = 0;
  for (unsigned y = top; y < top + height; ++y) {
    for (unsigned x = left; x < left + width; ++x) {
      for (unsigned c = 0; c < 3; ++c) sum += image.pixels[(y * image.width + x) * 3 + c];
    }
  }
  // The 3.0 comes first so that the whole product is computed as a double and not as an unsigned
  // number that could wrap.
  return sum / (3.0 * width * height);
}

// Needs both the fixture above and a parameter. TestWithParam would bring a fixture base of its
// own, so the parameter interface alone is mixed in.
class ContactSheetOfStreams : public HostOutputs, public ::testing::WithParamInterface<unsigned> {};

TEST_P(ContactSheetOfStreams, HoldsLabelledPicturesAndHasTheSizeOfItsGrid) {
  const unsigned streams = GetParam();
  StartCamera({});
  if (HasFatalFailure()) return;
  const std::string pictures = folder_ / "pictures";
  const Outcome host =
      Host({"--seconds", "6", "--output", pictures, "--streams", std::to_string(streams)});
  ASSERT_EQ(host.exitCode, 0) << host.output;
  const std::string sheet = pictures + "/contact-sheet.jpg";
  const std::string told = "contact sheet: " + sheet + " (";
  const size_t line = host.output.find(told);
  ASSERT_NE(line, std::string::npos) << host.output;
  unsigned shown = 0;
  unsigned width = 0;
  unsigned height = 0;
  // Reads on right behind the opening bracket of the printed line. All three numbers must be
  // converted; with fewer, the rest would keep their zeros and the comparisons below would
  // mislead.
  ASSERT_EQ(std::sscanf(host.output.c_str() + line + told.size(), "%u pictures, %ux%u", &shown,
                        &width, &height),
            3)
      << host.output;
  const unsigned perStream =
      streams == 1 ? ContactSheet::kSingleStreamPictures : ContactSheet::kPicturesPerStreamRow;
  // How many pictures a 6 s run puts on the sheet depends on the machine, so just a floor of 3 a
  // stream and the sheet's capacity are checked.
  EXPECT_GE(shown, 3 * streams) << host.output;
  EXPECT_LE(shown, perStream * streams) << host.output;
  unsigned expectedWidth = 0;
  unsigned expectedHeight = 0;
  // With one stream the number of rows follows from the pictures shown, so the printed number goes
  // in. With two the row is full width even when some cells stay empty.
  ExpectedSheetSize(streams, streams == 1 ? shown : perStream, expectedWidth, expectedHeight);
  EXPECT_EQ(width, expectedWidth);
  EXPECT_EQ(height, expectedHeight);

  simulator::DecodedJpeg image;
  std::string problem;
  ASSERT_TRUE(JpegDecodesCleanly(sheet, image, problem)) << problem;
  EXPECT_EQ(image.width, expectedWidth);
  EXPECT_EQ(image.height, expectedHeight);
  // The first cell holds a picture (the pattern's gradient, not the sheet's
  // dark ground), and its label has bright text.
  const unsigned cell = ContactSheet::kMargin;
  // Stays 40 pixels away from the cell's corner, so that neither the edge of the cell nor a
  // picture that does not fill it sways the mean.
  EXPECT_GT(Mean(image, cell + 40, cell + 40, 80, 40), 80.0);
  // Starts 2 pixels below the cell and is 4 pixels lower than the label's strip, which leaves 2
  // pixels free above and below.
  EXPECT_GT(
      Mean(image, cell, cell + ContactSheet::kCellHeight + 2, 80, ContactSheet::kLabelHeight - 4),
      60.0);
  // The empty margin stays dark.
  EXPECT_LT(Mean(image, 0, 0, image.width, 4), 60.0);
}

// The two values cover both layouts: the grid of a single stream and one row for each stream.
INSTANTIATE_TEST_SUITE_P(OneAndTwoStreams, ContactSheetOfStreams, ::testing::Values(1u, 2u));

TEST_F(HostOutputs, ContactSheetGoesWhereTheOptionSays) {
  StartCamera({});
  if (HasFatalFailure()) return;
  const std::string sheet = folder_ / "sheet.jpg";
  // No --output here, so the sheet does not depend on a picture folder, and its line must be
  // printed in spite of --quiet.
  const Outcome host = Host({"--seconds", "5", "--contact-sheet", sheet, "--quiet"});
  ASSERT_EQ(host.exitCode, 0) << host.output;
  EXPECT_NE(host.output.find("contact sheet: " + sheet), std::string::npos) << host.output;
  simulator::DecodedJpeg image;
  std::string problem;
  EXPECT_TRUE(JpegDecodesCleanly(sheet, image, problem)) << problem;
}

// The JSON document on standard output alone (the driver's messages go to
// standard error).
Outcome HostJson(const std::vector<std::string>& arguments, const std::string& out) {
  // Takes the host's whole command line, since the fixture's Host could not redirect it. The
  // output in the result then holds what went to standard error, for use in failure messages.
  std::vector<std::string> shell = {"/bin/sh", "-c", "out=$1; shift; exec \"$@\" > \"$out\"", "sh",
                                    out};
  shell.insert(shell.end(), arguments.begin(), arguments.end());
  return RunToEnd(shell, 60s);
}

TEST_F(HostOutputs, JsonCarriesTheReportTheSummaryAndTheDiagnosis) {
  StartCamera({});
  if (HasFatalFailure()) return;
  const std::string out = folder_ / "report.json";
  const Outcome run =
      HostJson({kHost, "--address", address_, "--password-file", folder_ / "password", "--seconds",
                "4", "--json", "--output", folder_ / "pictures"},
               out);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  JsonValue report;
  std::string error;
  ASSERT_TRUE(testsupport::ParseJson(testsupport::ReadWholeFile(out), report, error))
      << error << "\n"
      << testsupport::ReadWholeFile(out);
  EXPECT_EQ(report["program"].text, "neworistra-host");
  EXPECT_EQ(report["version"].text, NEWORISTRA_VERSION);
  EXPECT_EQ(report["exitCode"].number, 0);
  EXPECT_EQ(report["diagnosis"].kind, JsonValue::Kind::Null);
  const JsonValue& camera = report["capabilities"];
  EXPECT_NE(camera["model"].text, "");
  EXPECT_EQ(camera["inputs"].number, 2);
  EXPECT_TRUE(camera["motionJpeg"].boolean);
  // The count is asserted and not just expected because the next line takes item 8, the last of
  // the nine, and must not reach past the end.
  ASSERT_EQ(camera["settings"].items.size(), 9u);
  EXPECT_EQ(camera["settings"].items[8]["name"].text, "MAC");
  EXPECT_EQ(camera["resolutions"].items.size(), 3u);
  const JsonValue& summary = report["summary"];
  ASSERT_EQ(summary["streams"].items.size(), 1u);
  const JsonValue& stream = summary["streams"].items[0];
  EXPECT_GT(summary["pictures"].number, 0);
  // With a single stream its count and the total of the run are the same number.
  EXPECT_EQ(stream["pictures"].number, summary["pictures"].number);
  EXPECT_EQ(stream["width"].number, 720);
  // The camera's own settings, kept.
  EXPECT_EQ(stream["askedWidth"].number, 720);
  EXPECT_EQ(stream["askedRate"].number, 10);
  EXPECT_EQ(report["reportVersion"].number, 1);
  // The command line names no format, size or quality, so the settings must be told as the
  // camera's own.
  EXPECT_EQ(report["streamSettings"]["source"].text, "camera");
  EXPECT_EQ(report["streamSettings"]["framePeriodMs"].number, 0);
  EXPECT_EQ(report["streamSettings"]["camera"]["cameraQuality"].text, "const_qu=9");
  // Known from the driver's trace only.
  EXPECT_TRUE(stream.Has("sequenceGaps"));
  EXPECT_EQ(report["contactSheet"].text, folder_ / "pictures/contact-sheet.jpg");
}

TEST_F(HostOutputs, JsonOfAFailureNamesItsCause) {
  StartCamera({});
  if (HasFatalFailure()) return;
  ASSERT_TRUE(testsupport::WriteWholeFile(folder_ / "wrong", "guess\n"));
  const std::string out = folder_ / "report.json";
  const Outcome run =
      HostJson({kHost, "--address", address_, "--password-file", folder_ / "wrong", "--json"}, out);
  // Expected, not asserted, so that the report is read and its cause checked even when the status
  // is wrong.
  EXPECT_EQ(run.exitCode, 12) << run.output;
  JsonValue report;
  std::string error;
  ASSERT_TRUE(testsupport::ParseJson(testsupport::ReadWholeFile(out), report, error)) << error;
  EXPECT_EQ(report["exitCode"].number, 12);
  EXPECT_EQ(report["diagnosis"]["cause"].text, "credentials");
  EXPECT_EQ(report["diagnosis"]["exitCode"].number, 12);
  EXPECT_NE(report["diagnosis"]["text"].text.find("HTTP 401"), std::string::npos);
  // The refusal came at the first question, so there is neither anything known of the camera nor a
  // run to sum up; both members are still present, as null.
  EXPECT_EQ(report["capabilities"].kind, JsonValue::Kind::Null);
  EXPECT_EQ(report["summary"].kind, JsonValue::Kind::Null);
}

// Both programs with --verbose: the camera prints each HTTP request with
// its answer's status and each RTSP request line; no credential shows.
TEST_F(HostOutputs, VerboseCameraTracesRequestsWithoutCredentials) {
  StartCamera({"--verbose"});
  if (HasFatalFailure()) return;
  const Outcome host = Host({"--seconds", "4", "--verbose", "--quiet"});
  ASSERT_EQ(host.exitCode, 0) << host.output;
  std::string error;
  // Stopped before its output is read, so that the lines looked for below are not still on their
  // way.
  ASSERT_TRUE(camera_.Stop(error)) << error;
  const std::string& said = camera_.Output();
  // The first two lines belong together: this camera has no /GetTime.cgi, so the host's question
  // there gets 404 and the one at /time.cgi gets 200. The search does not check the order of the
  // lines.
  for (const char* line :
       {"HTTP GET /GetTime.cgi -> 404 (no such page)", "HTTP GET /time.cgi?action=retrieve -> 200",
        "HTTP GET /multimedia.cgi?action=apply&", "RTSP session 0 request: DESCRIBE rtsp://",
        "RTSP session 0 request: SETUP rtsp://", "RTSP session 0 request: PLAY rtsp://",
        "RTSP session 0 playing to "}) {
    EXPECT_NE(said.find(line), std::string::npos) << line << "\n" << said;
  }
  EXPECT_EQ(said.find("outputs-p4ss"), std::string::npos);
  // The header's name is looked for too, because HTTP authentication carries the password encoded
  // or hashed, a form the search for the plain password would miss.
  EXPECT_EQ(said.find("Authorization"), std::string::npos);
  // The host shows the driver's trace: its requests, answers and sessions.
  for (const char* line : {"[driver 5] HTTP GET ", "/multimedia.cgi?action=apply&", ": status 200",
                           "[driver 5] RTSP DESCRIBE rtsp://", "RTSP/1.0: RTSP/1.0 200 OK",
                           "[driver 5] stream 0: session ", " playing, RTP port 3556"}) {
    EXPECT_NE(host.output.find(line), std::string::npos) << line << "\n" << host.output;
  }
  EXPECT_EQ(host.output.find("outputs-p4ss"), std::string::npos);
}

}  // namespace
