/*
 * Checks the sequence of calls that DescribeParameters makes on a host's capability description,
 * for a group 1 and a group 2 camera reader. A reader is filled first, either over HTTP from the
 * simulator or straight from page answers held in strings, and is then asked to describe itself to
 * a recording description. The recorded calls are compared with a list built for the same model,
 * video standard, address and port. The last tests cover null arguments and a host that returns
 * null for its parts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/CapabilityQuery.h"
#include "http/HttpRequest.h"
#include "properties/Group1CameraProperties.h"
#include "properties/Group2CameraProperties.h"
#include "properties/PageAnswer.h"
#include "simulator/SimulatedHttpCamera.h"
#include "tests/support/ExpectedDescription.h"
#include "tests/support/RecordingCapabilityHost.h"

namespace {

using korvel::CGroup1CameraProperties;
using korvel::CGroup2CameraProperties;
using testsupport::ExpectedGroup1;
using testsupport::ExpectedGroup2;
using testsupport::Group1Facts;
using testsupport::RecordingCapabilityDescription;

korvel::CPageAnswer AnswerOf(const std::string& text) {
  korvel::CPageAnswer answer;
  answer.Assign(text.data(), text.size());
  return answer;
}

// A group-1 reader filled from answers, without a camera.
void FillGroup1(CGroup1CameraProperties& reader, const std::string& gpio, bool ntsc) {
  // The comport, multimedia, GPIO and channel steps are static and take the reader as an argument,
  // while the network answer, the model name and the format codes are set on the object itself.
  CGroup1CameraProperties::ApplyComportAnswer(AnswerOf("serial_device=1"), reader);
  reader.SetModelName(korvel::kGroup1ModelName);
  CGroup1CameraProperties::ApplyMultimediaAnswer(AnswerOf("aformat=g711"), reader);
  CGroup1CameraProperties::ApplyGpioAnswer(AnswerOf(gpio), reader);
  CGroup1CameraProperties::ApplyChannelAnswer(AnswerOf("CH1_name=x"), reader);
  reader.ApplyNetworkAnswer(AnswerOf("HWADDR0=00:0A:1B:2C:3D:4E"));
  reader.AddFormatCode(korvel::kFormatCodeJpeg);
  reader.AddFormatCode(korvel::kFormatCodeMpeg4);
  CGroup1CameraProperties::AddStandardResolutions(reader, ntsc);
}

// The simulator starts with no options, so default Group1Facts must match what it serves. Address
// and port are copied in afterwards because they are asked of the running camera.
TEST(DescribeParameters, Group1CameraReadFromTheSimulator) {
  simulator::SimulatedHttpCamera camera;
  ASSERT_TRUE(camera.Start());
  Web::HttpRequest request(camera.Address().c_str(), camera.Port(), "admin", "secret", 2000, 16, 0);
  CGroup1CameraProperties reader(1);
  uint32_t error = 0;
  // The reader is passed as its own output record, so what is read lands in the object that
  // describes itself next.
  ASSERT_TRUE(reader.ReadProperties(request, reader, error));
  RecordingCapabilityDescription description;
  ASSERT_TRUE(reader.DescribeParameters(&description, 1, &request));

  Group1Facts facts;
  facts.address = camera.Address();
  facts.port = camera.Port();
  EXPECT_EQ(description.Calls(), ExpectedGroup1(facts).Calls());
}

TEST(DescribeParameters, Group1Variants) {
  struct Case {
    const char* name;
    std::string gpio;
    // This value goes to DescribeParameters, while ntscReader goes to the constructor and to the
    // size list in FillGroup1. A case has to keep the two in step, as 1 with true or 0 with false.
    uint32_t ntscArgument;
    bool ntscReader;
    Group1Facts facts;
  };
  Group1Facts noRelays;
  // Leaving relay1 out of the GPIO text, not giving it some value, is what brings the expected
  // outputs to 0.
  noRelays.outputs = 0;
  Group1Facts pal;
  pal.ntsc = false;
  const Case cases[] = {
      {"NTSC", "gpio1=0&gpio2=1&relay1=0", 1, true, Group1Facts()},
      {"no relays", "gpio1=0&gpio2=1", 1, true, noRelays},
      {"PAL", "gpio1=0&gpio2=1&relay1=0", 0, false, pal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CGroup1CameraProperties reader(c.ntscReader ? 1 : 0);
    FillGroup1(reader, c.gpio, c.ntscReader);
    Web::HttpRequest request("192.0.2.7", 80, "admin", "secret", 2000, 16, 0);
    RecordingCapabilityDescription description;
    ASSERT_TRUE(reader.DescribeParameters(&description, c.ntscArgument, &request));
    Group1Facts facts = c.facts;
    facts.address = "192.0.2.7";
    facts.port = 80;
    EXPECT_EQ(description.Calls(), ExpectedGroup1(facts).Calls());
  }
}

// ApplyCameraType alone prepares a group 2 reader here; no page answer is applied. Types 68 and 81
// run under both video standards, 71 as NTSC and 67 as PAL.
TEST(DescribeParameters, Group2Models) {
  const struct {
    uint32_t type;
    bool ntsc;
  } cases[] = {{68, false}, {68, true}, {81, true}, {81, false}, {71, true}, {67, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + (c.ntsc ? " NTSC" : " PAL"));
    CGroup2CameraProperties reader(c.ntsc ? 1 : 0);
    ASSERT_TRUE(CGroup2CameraProperties::ApplyCameraType(c.type, c.ntsc, reader));
    Web::HttpRequest request("192.0.2.8", 8080, "admin", "secret", 2000, 16, 0);
    RecordingCapabilityDescription description;
    ASSERT_TRUE(reader.DescribeParameters(&description, c.ntsc ? 1 : 0, &request));
    EXPECT_EQ(description.Calls(), ExpectedGroup2(c.type, c.ntsc, "192.0.2.8", 8080).Calls());
  }
}

TEST(DescribeParameters, NtscOtherThanOneOffersNo33InTheValueList) {
  // Any non-zero flag is NTSC for the sizes and the "Video standard" default;
  // only exactly 1 adds 33 to (group 1) or picks (group 2) the NTSC list.
  Web::HttpRequest request("192.0.2.9", 80, "admin", "secret", 2000, 16, 0);
  // Keeps the sizes, the value list and the default of setting 3 in the order they were called, so
  // the checks below can count back from the end.
  auto valueList = [](const std::vector<std::string>& calls) {
    std::vector<std::string> list;
    for (const std::string& call : calls) {
      if (call.rfind("ValueList1.", 0) == 0 || call.rfind("Setting3.SetDefault", 0) == 0 ||
          call.rfind("Resolution.", 0) == 0) {
        list.push_back(call);
      }
    }
    return list;
  };

  CGroup1CameraProperties group1(1);
  FillGroup1(group1, "gpio1=0", true);
  RecordingCapabilityDescription description1;
  ASSERT_TRUE(group1.DescribeParameters(&description1, 2, &request));
  const auto calls1 = valueList(description1.Calls());
  EXPECT_EQ(calls1.front(), "Resolution.SetResolution(176x112, 176, 112, 33)");
  // The default is the last call kept, so this is the last value added. It is 40, which shows that
  // no 33 was appended for the argument 2.
  EXPECT_EQ(calls1[calls1.size() - 2], "ValueList1.AddValue(40)");
  EXPECT_EQ(calls1.back(), "Setting3.SetDefault(0)");

  CGroup2CameraProperties group2(1);
  ASSERT_TRUE(CGroup2CameraProperties::ApplyCameraType(81, true, group2));
  RecordingCapabilityDescription description2;
  ASSERT_TRUE(group2.DescribeParameters(&description2, 2, &request));
  const auto calls2 = valueList(description2.Calls());
  // One more kept call stands between this 50 and the default, hence 3 from the end where group 1
  // uses 2.
  EXPECT_EQ(calls2[calls2.size() - 3], "ValueList1.AddValue(50)");  // the PAL list
  EXPECT_EQ(calls2.back(), "Setting3.SetDefault(0)");
}

TEST(DescribeParameters, NullDescriptionOrRequestMakesNoCall) {
  Web::HttpRequest request("192.0.2.10", 80, "admin", "secret", 2000, 16, 0);
  CGroup1CameraProperties group1(1);
  FillGroup1(group1, "gpio1=0", true);
  CGroup2CameraProperties group2(1);
  ASSERT_TRUE(CGroup2CameraProperties::ApplyCameraType(71, true, group2));
  // Both readers are filled completely and called through the base class, so a null argument is
  // the one reason left for a refusal.
  for (korvel::CBasePixordCameraProperties* reader :
       std::vector<korvel::CBasePixordCameraProperties*>{&group1, &group2}) {
    RecordingCapabilityDescription description;
    EXPECT_FALSE(reader->DescribeParameters(nullptr, 1, &request));
    EXPECT_FALSE(reader->DescribeParameters(&description, 1, nullptr));
    EXPECT_TRUE(description.Calls().empty());
  }
}

// A host whose description hands out no parts.
class PartlessDescription final : public korvel::ipcapture::IIPCapabilityDescription {
public:
  NEWORISTRA_OBJECT_SLOT0(PartlessDescription)
  void SetCapability(uint32_t, uint32_t) override { ++calls; }
  void SetModelName(const char*) override { ++calls; }
  korvel::ipcapture::IIPTextValue* GetAddressField(uint32_t) override { return nullptr; }
  korvel::ipcapture::IIPSettingDescription* GetSetting(uint32_t) override { return nullptr; }
  korvel::ipcapture::IIPResolutionDescription* AddResolutionEntry() override { return nullptr; }
  korvel::ipcapture::IIPValueList* GetValueList(uint32_t) override { return nullptr; }
  // Counts the two setters that need no part, which shows that the description was reached at all.
  int calls = 0;
};

// Null parts are skipped and do not fail the description: the result is still true, and the direct
// setters are still called.
TEST(DescribeParameters, HostThatHandsOutNoPartsIsNotCalledThroughNull) {
  Web::HttpRequest request("192.0.2.11", 80, "admin", "secret", 2000, 16, 0);
  CGroup1CameraProperties reader(1);
  FillGroup1(reader, "gpio1=0", true);
  PartlessDescription description;
  EXPECT_TRUE(reader.DescribeParameters(&description, 1, &request));
  EXPECT_GT(description.calls, 0);
}

}  // namespace
