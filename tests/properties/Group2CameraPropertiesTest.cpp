/*
 * Checks how a group 2 reader builds its record from a single number. ReadProperties asks the MAC
 * page first and the camera type page second; the type then selects a table row that supplies
 * model name, ports, counts and sizes. The fixture runs these steps against a simulated camera,
 * including refused and failing pages. The remaining tests call ReadCameraType and ApplyCameraType
 * directly, so the number parsing and the table are checked without HTTP.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http/HttpRequest.h"
#include "properties/Group2CameraProperties.h"
#include "properties/PageAnswer.h"
#include "simulator/SimulatedHttpCamera.h"

namespace {

using korvel::CCameraProperties;
using korvel::CGroup2CameraProperties;
using korvel::CPageAnswer;
using simulator::HttpAnswer;
using simulator::SimulatedHttpCamera;

// The simulator's default description is not used here, so group and type are set before the
// camera is built from it.
simulator::CameraDescription Group2Camera(uint32_t type) {
  simulator::CameraDescription description;
  description.group = 2;
  description.cameraType = type;
  return description;
}

// Serves type 81 unless a test scripts another answer, and builds a new request for each read so
// that the password can vary.
class Group2ReaderTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(camera_.Start()); }

  bool Read(CGroup2CameraProperties& reader, uint32_t& error, const char* password = "secret") {
    Web::HttpRequest request(camera_.Address().c_str(), camera_.Port(), "admin", password, 2000, 16,
                             0);
    return reader.ReadProperties(request, reader, error);
  }

  simulator::SimulatedHttpCamera camera_{Group2Camera(81)};
};

TEST_F(Group2ReaderTest, ReadsTheTypeAndFillsTheRecordFromTheTable) {
  CGroup2CameraProperties reader(1);
  uint32_t error = 0;
  ASSERT_TRUE(Read(reader, error));
  // Two requests are enough: everything checked below follows from type 81 and the NTSC flag the
  // reader was built with.
  EXPECT_EQ(camera_.RequestTargets(),
            (std::vector<std::string>{"/GetMAC.cgi", "/GetCameraType.cgi"}));
  EXPECT_EQ(reader.GetModelName(), "Pixord P-410");
  EXPECT_TRUE(reader.HasSerialPort());
  EXPECT_TRUE(reader.HasAudio());
  EXPECT_EQ(reader.GetInputCount(), 1u);
  EXPECT_EQ(reader.GetOutputCount(), 1u);
  EXPECT_EQ(reader.GetChannelCount(), 1u);
  EXPECT_EQ(reader.GetFormatCodes(), (std::vector<uint32_t>{2, 4}));
  ASSERT_EQ(reader.GetResolutions().size(), 4u);
  EXPECT_EQ(reader.GetResolutions()[2].GetWidth(), 704);
  EXPECT_EQ(reader.GetResolutions()[2].GetHeight(), 480);
  EXPECT_EQ(reader.GetResolutions()[3].GetFrameIntervals(),
            (std::vector<uint32_t>{200, 100, 66, 50, 40, 33}));
}

// A login refused on either page gives 1, and an unusable type page gives 3. The MAC page is less
// strict: a 404 there is passed over and the read goes on, while a 401 ends it before the type
// page is asked.
TEST_F(Group2ReaderTest, PageFailuresGiveTheirErrorCodes) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, simulator::HttpAnswer>> scripts;
    const char* password;
    bool succeeds;
    uint32_t error;
    std::vector<std::string> targets;
  };
  // Rows that get past the MAC page expect both targets; the wrong password row expects only the
  // first.
  const std::vector<std::string> both = {"/GetMAC.cgi", "/GetCameraType.cgi"};
  // The 500 row carries a valid "CameraType=81" in its body and still fails, so the status is
  // judged before the text. Type 70 parses well but has no row in the model table.
  const Case cases[] = {
      {"MAC page 404 goes on",
       {{"/GetMAC.cgi", simulator::HttpAnswer::Text(404, "")}},
       "secret",
       true,
       0,
       both},
      {"wrong password stops at the MAC page", {}, "wrong", false, 1, {"/GetMAC.cgi"}},
      {"type page 401",
       {{"/GetCameraType.cgi", simulator::HttpAnswer::Text(401, "")}},
       "secret",
       false,
       1,
       both},
      {"type page 500",
       {{"/GetCameraType.cgi", simulator::HttpAnswer::Text(500, "CameraType=81")}},
       "secret",
       false,
       3,
       both},
      {"type not served",
       {{"/GetCameraType.cgi", simulator::HttpAnswer::Text(200, "CameraType=70<br>")}},
       "secret",
       false,
       3,
       both},
      {"no type in the answer",
       {{"/GetCameraType.cgi", simulator::HttpAnswer::Text(200, "Type=81")}},
       "secret",
       false,
       3,
       both},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [target, answer] : c.scripts) camera_.Script(target, answer);
    camera_.ClearRequests();
    CGroup2CameraProperties reader(1);
    uint32_t error = 0;
    EXPECT_EQ(Read(reader, error, c.password), c.succeeds);
    if (!c.succeeds) {
      EXPECT_EQ(error, c.error);
      // Nothing is stored before the type is known.
      EXPECT_EQ(reader.GetModelName(), "");
      EXPECT_TRUE(reader.GetResolutions().empty());
      EXPECT_TRUE(reader.GetFormatCodes().empty());
    }
    // The list is compared exactly, so an extra or missing request fails the row. This is why the
    // log is cleared before each read.
    EXPECT_EQ(camera_.RequestTargets(), c.targets);
    for (const auto& [target, answer] : c.scripts) camera_.ClearScript(target);
  }
}

// 327 is 256 + 71 and gives 71; -185 + 256 is 71 as well. The twenty nines equal 10^20 - 1, whose
// low byte is 255, and a number clamped to the largest integer ends in the same byte. An empty
// value or a missing key gives 0, which a caller cannot tell from a real 0.
TEST(Group2Answers, TypeIsTheLowByteOfTheNumber) {
  const std::pair<std::string, uint32_t> cases[] = {{"CameraType=81<br>", 81},
                                                    {"CameraType=327\r\n", 71},
                                                    {"CameraType=-185", 71},
                                                    {"CameraType=68abc", 68},
                                                    {"CameraType=", 0},
                                                    {"Type=81", 0},
                                                    {"CameraType=99999999999999999999", 255}};
  for (const auto& [text, type] : cases) {
    CPageAnswer answer;
    answer.Assign(text.data(), text.size());
    EXPECT_EQ(CGroup2CameraProperties::ReadCameraType(answer), type) << text;
  }
}

// Types 81 and 67 take their heights from the video standard, for example 704x576 for PAL and
// 704x480 for NTSC. Types 71 and 68 have sizes such as 640x480 instead, and 68 adds 1280x1024 at
// the end.
TEST(Group2Answers, ModelTableRows) {
  struct Case {
    uint32_t type;
    bool ntsc;
    const char* model;
    bool serialPort;
    uint32_t inputs;
    std::vector<std::pair<int, int>> sizes;
  };
  const Case cases[] = {
      {71, true, "Pixord P-405", false, 0, {{640, 480}, {320, 240}, {160, 120}}},
      {68, false, "Pixord P-405M", false, 0, {{640, 480}, {320, 240}, {160, 120}, {1280, 1024}}},
      {81, false, "Pixord P-410", true, 1, {{176, 144}, {352, 288}, {704, 576}, {720, 576}}},
      {67, true, "Pixord P-412", false, 1, {{176, 120}, {352, 240}, {704, 480}, {720, 480}}},
  };
  for (const Case& c : cases) {
    CCameraProperties record;
    ASSERT_TRUE(CGroup2CameraProperties::ApplyCameraType(c.type, c.ntsc, record)) << c.type;
    EXPECT_EQ(record.GetModelName(), c.model);
    EXPECT_EQ(record.HasSerialPort(), c.serialPort);
    EXPECT_TRUE(record.HasAudio());
    EXPECT_EQ(record.GetInputCount(), c.inputs);
    // The inputs column serves for the outputs too, because in these four rows both counts are
    // equal.
    EXPECT_EQ(record.GetOutputCount(), c.inputs);
    std::vector<std::pair<int, int>> sizes;
    for (const auto& resolution : record.GetResolutions()) {
      sizes.emplace_back(resolution.GetWidth(), resolution.GetHeight());
      // The 1280-wide size has an interval list of its own, from 333 down to 100. The other sizes
      // share one list per standard, and NTSC differs from PAL only by the final 33.
      const bool megapixel = resolution.GetWidth() == 1280;
      const std::vector<uint32_t> expected =
          megapixel ? std::vector<uint32_t>{333, 250, 200, 166, 142, 125, 111, 100}
          : c.ntsc  ? std::vector<uint32_t>{200, 100, 66, 50, 40, 33}
                    : std::vector<uint32_t>{200, 100, 66, 50, 40};
      EXPECT_EQ(resolution.GetFrameIntervals(), expected) << c.type << " " << resolution.GetWidth();
    }
    EXPECT_EQ(sizes, c.sizes) << c.type;
  }
  CCameraProperties record;
  // An unknown type returns false and leaves the model name of the record empty.
  EXPECT_FALSE(CGroup2CameraProperties::ApplyCameraType(70, true, record));
  EXPECT_EQ(record.GetModelName(), "");
}

}  // namespace
