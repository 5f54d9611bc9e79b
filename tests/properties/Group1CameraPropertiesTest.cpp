/*
 * Checks how a group 1 reader turns five camera pages into its record. The fixture starts a
 * simulated camera, and its Read helper sends a fresh request through ReadProperties, so a test
 * scripts page answers first, then reads, then looks at the record or the error code. Only the
 * network page decides whether the read succeeds; the other four fill their own part or leave it
 * empty. Model name and sizes come from no page. The last test skips HTTP and applies answers
 * directly, one parser per page.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "http/HttpRequest.h"
#include "properties/Group1CameraProperties.h"
#include "properties/PageAnswer.h"
#include "simulator/SimulatedHttpCamera.h"

namespace {

using korvel::CCameraProperties;
using korvel::CGroup1CameraProperties;
using korvel::CPageAnswer;
using simulator::HttpAnswer;
using simulator::SimulatedHttpCamera;

CPageAnswer AnswerOf(const std::string& text) {
  CPageAnswer answer;
  answer.Assign(text.data(), text.size());
  return answer;
}

// Returns one interval list per resolution in record order, so a single comparison covers both the
// number of sizes and their intervals.
std::vector<std::vector<uint32_t>> IntervalsOf(const CCameraProperties& record) {
  std::vector<std::vector<uint32_t>> intervals;
  for (const auto& resolution : record.GetResolutions()) {
    intervals.push_back(resolution.GetFrameIntervals());
  }
  return intervals;
}

std::vector<std::pair<int, int>> SizesOf(const CCameraProperties& record) {
  std::vector<std::pair<int, int>> sizes;
  for (const auto& resolution : record.GetResolutions()) {
    sizes.emplace_back(resolution.GetWidth(), resolution.GetHeight());
  }
  return sizes;
}

// Each test gets its own simulated camera, so scripts and logged requests do not carry over from
// one test to the next. Within a test they do, and loops have to clear them.
class Group1ReaderTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(camera_.Start()); }

  bool Read(CGroup1CameraProperties& reader, uint32_t& error, const char* password = "secret") {
    Web::HttpRequest request(camera_.Address().c_str(), camera_.Port(), "admin", password, 2000, 16,
                             0);
    // The reader is passed as its own target record, so what the pages yield can be read back
    // through the reader's getters. The error is compared only after a failed read.
    return reader.ReadProperties(request, reader, error);
  }

  simulator::SimulatedHttpCamera camera_;
};

TEST_F(Group1ReaderTest, ReadsEveryPageIntoTheRecord) {
  CGroup1CameraProperties reader(1);
  uint32_t error = 0;
  ASSERT_TRUE(Read(reader, error));
  // The exact list fixes both the order of the pages and that each is asked once, with the network
  // page last.
  EXPECT_EQ(camera_.RequestTargets(),
            (std::vector<std::string>{
                "/comport.cgi?action=retrieve", "/multimedia.cgi?action=retrieve",
                "/gpio.cgi?action=retrieve", "/channel.cgi?action=retrieve&ch_id=all",
                "/network.cgi?action=retrieve"}));
  EXPECT_EQ(reader.GetModelName(), "Pixord P-400/413/423/426/428/463/463DW/1401");
  EXPECT_TRUE(reader.HasSerialPort());
  EXPECT_TRUE(reader.HasAudio());
  EXPECT_EQ(reader.GetInputCount(), 2u);
  EXPECT_EQ(reader.GetOutputCount(), 1u);
  EXPECT_EQ(reader.GetChannelCount(), 1u);
  // The page writes the address with colons, as in 00:0A:1B:2C:3D:4E; the record keeps only the
  // twelve digits.
  EXPECT_EQ(reader.GetMacAddress(), "000A1B2C3D4E");
  EXPECT_EQ(reader.GetFormatCodes(), (std::vector<uint32_t>{2, 4}));
  EXPECT_EQ(SizesOf(reader),
            (std::vector<std::pair<int, int>>{{176, 112}, {352, 240}, {720, 480}}));
  const std::vector<uint32_t> ntsc = {1000, 500, 333, 250, 200, 166, 142, 100, 66, 33};
  // The same interval list is expected three times, once for each size, as the intervals depend on
  // the video standard and not on the size.
  EXPECT_EQ(IntervalsOf(reader), (std::vector<std::vector<uint32_t>>{ntsc, ntsc, ntsc}));
}

// The camera's pages are the same as for NTSC; only the constructor flag 0 differs. It changes the
// heights, for example 352x240 to 352x288, and ends the intervals at 40 instead of 33.
TEST_F(Group1ReaderTest, PalReaderOffersPalSizes) {
  CGroup1CameraProperties reader(0);
  uint32_t error = 0;
  ASSERT_TRUE(Read(reader, error));
  EXPECT_EQ(SizesOf(reader),
            (std::vector<std::pair<int, int>>{{176, 144}, {352, 288}, {720, 576}}));
  const std::vector<uint32_t> pal = {1000, 500, 333, 250, 200, 166, 125, 83, 40};
  EXPECT_EQ(IntervalsOf(reader), (std::vector<std::vector<uint32_t>>{pal, pal, pal}));
}

// Error 1 stands for a refused login (401) and 3 for the other failures of the network page: a
// missing key, a 500 or no answer. The error column is compared only in rows that fail.
TEST_F(Group1ReaderTest, OnlyTheNetworkPageDecides) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, simulator::HttpAnswer>> scripts;
    bool succeeds;
    uint32_t error;
  };
  // The connection is dropped before the response head, so this answer carries no status of its
  // own.
  simulator::HttpAnswer dropped;
  dropped.drop = simulator::HttpAnswer::Drop::BeforeHead;
  const simulator::HttpAnswer missing = simulator::HttpAnswer::Text(404, "no");
  const Case cases[] = {
      {"the first four pages fail",
       {{"/comport.cgi", missing},
        {"/multimedia.cgi", missing},
        {"/gpio.cgi", missing},
        {"/channel.cgi", missing}},
       true,
       3},
      {"network page 401 after the others were read",
       {{"/network.cgi", simulator::HttpAnswer::Text(401, "no")}},
       false,
       1},
      {"network page without HWADDR0",
       {{"/network.cgi", simulator::HttpAnswer::Text(200, "IPADDR0=1.2.3.4\r\n")}},
       false,
       3},
      {"network page 500", {{"/network.cgi", simulator::HttpAnswer::Text(500, "")}}, false, 3},
      // The 401 of an earlier page is not taken for the dropped page's status.
      {"network page dropped after a 401",
       {{"/channel.cgi", simulator::HttpAnswer::Text(401, "no")}, {"/network.cgi", dropped}},
       false,
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [target, answer] : c.scripts) camera_.Script(target, answer);
    // The rows share one camera, so the request log is emptied here and the scripts are removed at
    // the end of each row. Otherwise the page count and the next row's answers would be wrong.
    camera_.ClearRequests();
    CGroup1CameraProperties reader(1);
    uint32_t error = 0;
    EXPECT_EQ(Read(reader, error), c.succeeds);
    if (!c.succeeds) {
      EXPECT_EQ(error, c.error);
    }
    std::set<std::string> asked;  // every page was asked (a dropped one may be retried)
    for (const auto& request : camera_.Requests()) asked.insert(request.Path());
    // Five distinct paths, even in the rows that fail: an earlier failed page does not stop the
    // reader from asking for the rest.
    EXPECT_EQ(asked.size(), 5u);
    for (const auto& [target, answer] : c.scripts) camera_.ClearScript(target);
  }
}

TEST_F(Group1ReaderTest, FailedPagesLeaveTheirPartEmpty) {
  for (const char* page : {"/comport.cgi", "/multimedia.cgi", "/gpio.cgi", "/channel.cgi"}) {
    camera_.Script(page, simulator::HttpAnswer::Text(404, "no"));
  }
  CGroup1CameraProperties reader(1);
  uint32_t error = 0;
  ASSERT_TRUE(Read(reader, error));
  // The name and the three sizes survive because they are set without any page. The parts read
  // from the four failed pages stay at false or zero.
  EXPECT_EQ(reader.GetModelName(), "Pixord P-400/413/423/426/428/463/463DW/1401");
  EXPECT_FALSE(reader.HasSerialPort());
  EXPECT_FALSE(reader.HasAudio());
  EXPECT_EQ(reader.GetInputCount(), 0u);
  EXPECT_EQ(reader.GetOutputCount(), 0u);
  EXPECT_EQ(reader.GetChannelCount(), 0u);
  EXPECT_EQ(reader.GetResolutions().size(), 3u);
}

TEST_F(Group1ReaderTest, WrongPasswordReportsCredentials) {
  CGroup1CameraProperties reader(1);
  uint32_t error = 0;
  EXPECT_FALSE(Read(reader, error, "wrong"));
  EXPECT_EQ(error, 1u);
}

// The page has 200000 characters of repeated "gpio", but the answer keeps only the first
// kMaxTextLength. Each word takes 4 characters, so the count is that length divided by 4 and the
// read still succeeds.
TEST_F(Group1ReaderTest, LongAnswerIsCutAtTheBuffer) {
  std::string manyInputs;
  while (manyInputs.size() < 200000) manyInputs += "gpio";
  camera_.Script("/gpio.cgi", simulator::HttpAnswer::Text(200, manyInputs));
  CGroup1CameraProperties reader(1);
  uint32_t error = 0;
  ASSERT_TRUE(Read(reader, error));
  EXPECT_EQ(reader.GetInputCount(), CPageAnswer::kMaxTextLength / 4);
}

// The rows show what each parser accepts. A serial port needs a number other than 0 right after
// the "=": "12abc" counts, "0" and "x1" do not. Audio needs only the key with an "=", even if the
// value is empty, so "aformat=" counts and a bare "aformat" does not. Key names are
// case-sensitive: "AFORMAT" and "GPIO1" match nothing.
TEST(Group1Answers, EachPageContributesItsPart) {
  struct Case {
    const char* comport;
    const char* multimedia;
    const char* gpio;
    bool serialPort;
    bool audio;
    uint32_t inputs;
    uint32_t outputs;
  };
  const Case cases[] = {
      {"serial_device=1\r\n", "aformat=g711\r\n", "gpio1=0&gpio2=1&relay1=0", true, true, 2, 1},
      {"serial_device=0\r\n", "aformat=&vformat=mjpeg", "gpio1=0", false, true, 1, 0},
      {"baudrate=9600\r\n", "vformat=mjpeg", "", false, false, 0, 0},
      {"serial_device=12abc", "aformat", "relay1=1&relay2=0&relay3=1", true, false, 0, 3},
      {"serial_device=x1", "AFORMAT=1", "GPIO1=0", false, false, 0, 0},
  };
  for (const Case& c : cases) {
    // A fresh record for every row, so a true or a count from the row before cannot pass for this
    // row's result.
    CCameraProperties record;
    CGroup1CameraProperties::ApplyComportAnswer(AnswerOf(c.comport), record);
    CGroup1CameraProperties::ApplyMultimediaAnswer(AnswerOf(c.multimedia), record);
    CGroup1CameraProperties::ApplyGpioAnswer(AnswerOf(c.gpio), record);
    EXPECT_EQ(record.HasSerialPort(), c.serialPort) << c.comport;
    EXPECT_EQ(record.HasAudio(), c.audio) << c.multimedia;
    EXPECT_EQ(record.GetInputCount(), c.inputs) << c.gpio;
    EXPECT_EQ(record.GetOutputCount(), c.outputs) << c.gpio;
  }

  CGroup1CameraProperties reader(1);
  EXPECT_TRUE(reader.ApplyNetworkAnswer(AnswerOf("HWADDR0=00:0A:1B:2C:3D:4E\nDHCP0=0")));
  EXPECT_EQ(reader.GetMacAddress(), "000A1B2C3D4E");
  // HWADDR1 is not accepted in place of HWADDR0. The failed call leaves the address stored by the
  // earlier one untouched.
  EXPECT_FALSE(reader.ApplyNetworkAnswer(AnswerOf("HWADDR1=00:11:22:33:44:55")));
  EXPECT_EQ(reader.GetMacAddress(), "000A1B2C3D4E");
}

}  // namespace
