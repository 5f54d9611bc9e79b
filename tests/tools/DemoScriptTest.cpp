// The README's main command on this build's programs: both programs in a
// namespace of their own (or directly where this test already is root in
// one), a random password, pictures into the given folder, every part of
// the library shown with the camera's side of it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/ScratchFolder.h"
#include "tests/support/TestEnvironment.h"
#include "tests/tools/ProgramRun.h"

namespace {

using namespace std::chrono_literals;
using namespace toolstest;

// Runs the script on the programs already built in kBuildFolder, with the caller's options after
// the fixed ones. The 150 s limit is for the whole script with all its steps, not only for the
// seconds of streaming.
Outcome RunDemo(const std::string& pictures, const std::vector<std::string>& options) {
  std::vector<std::string> arguments = {"/bin/bash",  kDemoScript,  "--no-build", "--build-dir",
                                        kBuildFolder, "--pictures", pictures};
  arguments.insert(arguments.end(), options.begin(), options.end());
  return RunToEnd(arguments, 150s);
}

// Decodes every JPEG file in the folder but counts only those of a stream: five stream pictures
// and a contact sheet are six files decoded and a count of 5. The search covers the whole path, so
// the folder's own path must not contain "/stream". A picture that fails to decode is still
// counted, and the rest are still checked.
void ExpectCleanPictures(const std::string& pictures, size_t& count) {
  count = 0;
  for (const std::string& path : FilesEndingWith(pictures, ".jpg")) {
    simulator::DecodedJpeg image;
    std::string problem;
    EXPECT_TRUE(JpegDecodesCleanly(path, image, problem)) << problem;
    count += path.find("/stream") != std::string::npos;
  }
}

TEST(DemoScript, ShowsEveryPartOfTheLibraryWithTheCamerasSide) {
  SKIP_UNLESS_PLAIN_BUILD();
  testsupport::ScratchFolder folder;
  const std::string pictures = folder / "demo-pictures";
  const Outcome demo = RunDemo(pictures, {"--seconds", "6"});
  ASSERT_EQ(demo.exitCode, 0) << demo.output;
  size_t count = 0;
  ExpectCleanPictures(pictures, count);
  EXPECT_GE(count, 5u) << demo.output;
  const std::string& said = demo.output;
  // Each step's part of the output, from its heading to the next.
  const auto part = [&said](const std::string& from, const std::string& to) {
    // The end is sought from the start onwards, so an earlier mention of the next heading is not
    // taken. With the headings at 100 and 250 the part is 150 characters long. A missing first
    // heading gives an empty part, in which every later search fails; a missing second one gives
    // all the text up to the end.
    const size_t start = said.find(from);
    const size_t end = said.find(to, start == std::string::npos ? 0 : start);
    return start == std::string::npos ? std::string() : said.substr(start, end - start);
  };
  // Cutting the output up ties each line to its step: a line printed during another step does not
  // satisfy the check.
  const std::string start = part("camera | ready:", "== 1.");
  const std::string video = part("== 1. the capability query", "== 2.");
  const std::string ptz = part("== 2. PTZ", "== 3. the support console");
  const std::string console = part("== 3. the support console", "== What the demo wrote ==");
  const std::string wrote = part("== What the demo wrote ==", "\n\n");
  EXPECT_NE(start.find("camera | ready: group 1 camera"), std::string::npos) << said;
  // Each text is sought on its own, so their order is not checked. The literals are wrapped in
  // std::string because the last entry is one, and a braced list in a for loop needs a single
  // type. The camera's input 1 is the host's input 0.
  for (const std::string& line :
       {std::string("host   | camera: Pixord"), std::string("camera | configuration request "),
        std::string("camera | relay 1 set to 1"), std::string("camera | input 1 is now 1"),
        // the input change the camera made, seen by the host
        std::string("host   | ") /* time stamp */, std::string(" input 0 is 2 (on"),
        std::string("camera | RTSP session 0 playing"), std::string("host   | summary: "),
        "host   | contact sheet: " + pictures + "/contact-sheet.jpg"}) {
    EXPECT_NE(video.find(line), std::string::npos) << line << "\n" << said;
  }
  // Pairs the host's calls with the bytes that reach the camera's serial port. The last byte of a
  // Pelco-D message is the sum of the five after FF: 01+00+02+20+00 = 23 for the pan, and
  // 01+00+07+00+01 = 09 for the recall, whose 01 before the sum is the preset.
  for (const char* line :
       {"host   | AddPreposition(\"Door\") -> 1 PTZ_OK", "host   |   preset 1: \"Gate\"",
        "host   | GotoPreposition(0, \"Door\") -> 1 PTZ_OK",
        "camera | serial port 2 write FF010002200023: Pelco-D pan right speed 0x20",
        "camera | serial port 2 write FF010007000109: Pelco-D recall preset 1"}) {
    EXPECT_NE(ptz.find(line), std::string::npos) << line << "\n" << said;
  }
  // Session 1 follows the session 0 of the first step, so the console opens a further session and
  // does not reuse the host's.
  for (const char* line :
       {"console| console: open http://127.0.0.1:8080/", "console| the page shows Pixord",
        "the PTZ pad and the presets", "camera | RTSP session 1 playing"}) {
    EXPECT_NE(console.find(line), std::string::npos) << line << "\n" << said;
  }
  // It ends with the console's address.
  const std::string last = "open its address in a browser: http://127.0.0.1:8080/\n";
  // True only if the text stands at the very end. If it is missing, npos plus its size wraps round
  // to one less than that size, which no longer output can equal.
  EXPECT_EQ(said.rfind(last) + last.size(), said.size()) << said;
  // The script's own number must equal the count made above, which leaves out the contact sheet.
  // Of the presets only the label is checked.
  for (const std::string& line :
       {"Pictures: " + std::to_string(count) + " JPEG files in " + pictures,
        "Contact sheet: " + pictures + "/contact-sheet.jpg",
        "Camera log: " + pictures + "/camera.log", std::string("Presets: ")}) {
    EXPECT_NE(wrote.find(line), std::string::npos) << line << "\n" << said;
  }
  EXPECT_TRUE(testsupport::FileExists(pictures + "/camera.log"));
}

TEST(DemoScript, Group2WithFfmpegsPicturesStreamsToo) {
  SKIP_UNLESS_PLAIN_BUILD();
  REQUIRE_PEER_PROGRAM("ffmpeg");
  testsupport::ScratchFolder folder;
  const std::string pictures = folder / "demo-pictures";
  // Group 2 takes another path through the script: the PTZ step is skipped, and the script must
  // say so.
  const Outcome demo = RunDemo(pictures, {"--group", "2", "--source", "ffmpeg", "--seconds", "5"});
  ASSERT_EQ(demo.exitCode, 0) << demo.output;
  size_t count = 0;
  ExpectCleanPictures(pictures, count);
  EXPECT_GE(count, 5u) << demo.output;
  EXPECT_NE(demo.output.find("camera | ffmpeg made "), std::string::npos) << demo.output;
  EXPECT_NE(demo.output.find("PTZ: group 2 cameras have none; skipped"), std::string::npos)
      << demo.output;
  // The simulator prints this when a picture lacks the restart markers that group 2's RTP layout
  // needs, and then sends none.
  EXPECT_EQ(demo.output.find("cannot packetize"), std::string::npos) << demo.output;
}

TEST(DemoScript, RefusesBadOptions) {
  // The first list spells out its type, from which the loop learns the type of the others.
  for (const std::vector<std::string>& options : {std::vector<std::string>{"--group", "3"},
                                                  {"--format", "h264"},
                                                  {"--seconds", "0"},
                                                  {"--seconds", "ten"},
                                                  {"--source", "camera"},
                                                  {"--frobnicate"}}) {
    // Does not go through RunDemo: no folder for pictures is given, and 20 s are enough for a
    // refusal that should come before any streaming.
    std::vector<std::string> arguments = {"/bin/bash", kDemoScript, "--no-build", "--build-dir",
                                          kBuildFolder};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const Outcome outcome = RunToEnd(arguments, 20s);
    EXPECT_EQ(outcome.exitCode, 1) << options.front() << ": " << outcome.output;
    // The prefix shows that the script itself refused the option; its status is 1, where the
    // programs it starts use 64.
    EXPECT_NE(outcome.output.find("demo: "), std::string::npos) << outcome.output;
  }
}

}  // namespace
