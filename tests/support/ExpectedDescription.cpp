/*
 * Builds the call texts that a host's description object should have recorded for a given camera.
 * ExpectedGroup1 and ExpectedGroup2 turn facts about the camera into an ExpectedDescription, and
 * Calls writes that out as an ordered list. Both the order and the exact spelling count when the
 * list is compared with a recording, so a change in either belongs here too.
 */
#include "tests/support/ExpectedDescription.h"

#include <stdexcept>

namespace testsupport {

// The sequence is fixed: model name, capabilities, resolutions, address fields, value lists,
// settings. Only the lengths of the capability, resolution, frame interval and setting parts vary
// with the camera.
std::vector<std::string> ExpectedDescription::Calls() const {
  std::vector<std::string> calls;
  auto number = [](uint32_t n) { return std::to_string(n); };
  calls.push_back("SetModelName(" + modelName + ")");
  for (const auto& [id, value] : capabilities) {
    calls.push_back("SetCapability(" + number(id) + ", " + number(value) + ")");
  }
  for (const Resolution& r : resolutions) {
    calls.push_back("AddResolutionEntry()");
    // The name is built from the size, so {176, 112, 33} gives "Resolution.SetResolution(176x112,
    // 176, 112, 33)".
    calls.push_back("Resolution.SetResolution(" + number(r.width) + "x" + number(r.height) + ", " +
                    number(r.width) + ", " + number(r.height) + ", " + number(r.shortestMs) + ")");
  }
  calls.push_back("GetAddressField(1)");
  calls.push_back("AddressField1.SetText(" + address + ")");
  calls.push_back("GetAddressField(2)");
  calls.push_back("AddressField2.SetText(" + port + ")");
  // Fields 3 and 4 are expected to be fetched but given no text.
  calls.push_back("GetAddressField(3)");
  calls.push_back("GetAddressField(4)");
  calls.push_back("GetValueList(1)");
  calls.push_back("ValueList1.SetDefault(200)");
  for (uint32_t interval : frameIntervals) {
    calls.push_back("ValueList1.AddValue(" + number(interval) + ")");
  }
  calls.push_back("GetValueList(3)");
  calls.push_back("ValueList3.SetDefault(60)");
  // Gives ten values, 10 to 100, the same for each camera.
  for (uint32_t quality = 10; quality <= 100; quality += 10) {
    calls.push_back("ValueList3.AddValue(" + number(quality) + ")");
  }
  // Each setting yields five calls, the fetch first. The reserved flag is 0 for all of them, so it
  // has no field in Setting.
  for (const Setting& s : settings) {
    const std::string name = "Setting" + number(s.index);
    calls.push_back("GetSetting(" + number(s.index) + ")");
    calls.push_back(name + ".SetName(" + s.name + ")");
    calls.push_back(name + ".SetReservedFlag(0)");
    calls.push_back(name + ".SetTextFlag(" + number(s.textFlag) + ")");
    calls.push_back(name + ".SetDefault(" + s.defaultText + ")");
  }
  return calls;
}

ExpectedDescription ExpectedGroup1(const Group1Facts& facts) {
  ExpectedDescription expected;
  expected.modelName = "Pixord P-400/413/423/426/428/463/463DW/1401";
  expected.capabilities = {{11, 0}, {12, 0}, {0, 1}};
  // A missing feature leaves no entry at all, rather than one with value 0. With the default facts
  // the list becomes 11, 12, 0, 2, 3, 1, 4, 7, 6, where 2 carries the input count 2 and 3 the
  // output count 1.
  if (facts.inputs > 0) expected.capabilities.push_back({2, facts.inputs});
  if (facts.outputs > 0) expected.capabilities.push_back({3, facts.outputs});
  if (facts.serialPort) expected.capabilities.push_back({1, 1});
  if (facts.audio) expected.capabilities.push_back({4, 1});
  expected.capabilities.push_back({7, 1});
  expected.capabilities.push_back({6, 1});
  // The video standard changes the picture heights and the shortest period, 33 ms or 40 ms. The
  // interval lists are equal except that NTSC has 33 as an extra last value.
  if (facts.ntsc) {
    expected.resolutions = {{176, 112, 33}, {352, 240, 33}, {720, 480, 33}};
    expected.frameIntervals = {333, 250, 200, 166, 142, 125, 100, 83, 66, 40, 33};
  } else {
    expected.resolutions = {{176, 144, 40}, {352, 288, 40}, {720, 576, 40}};
    expected.frameIntervals = {333, 250, 200, 166, 142, 125, 100, 83, 66, 40};
  }
  expected.address = facts.address;
  expected.port = std::to_string(facts.port);
  // With the default facts these texts equal the parameters that
  // FakeCaptureSettings::SetGroup1Defaults stores, so the two lists need to change together.
  expected.settings = {
      {1, "Network timeout", 0, "5000"},
      {2, "Camera group", 0, "1"},
      {3, "Video standard", 0, facts.ntsc ? "0" : "1"},
      {4, "MaxQualityJPEG", 0, "16"},
      {5, "MinQualityJPEG", 0, "4"},
      {6, "MaxQualityMPEG", 0, "3000"},
      {7, "MinQualityMPEG", 0, "256"},
      {8, "BitrateList", 1, "256,512,768,1000,1500,2000,3000,e"},
      {9, "MAC", 1, facts.mac},
  };
  return expected;
}

ExpectedDescription ExpectedGroup2(uint32_t cameraType, bool ntsc, const std::string& address,
                                   uint16_t port) {
  ExpectedDescription expected;
  // Used for the `small` sizes only; the two video lists carry their period as literals.
  const uint32_t shortest = ntsc ? 33 : 40;
  const std::vector<ExpectedDescription::Resolution> small = {
      {640, 480, shortest}, {320, 240, shortest}, {160, 120, shortest}};
  const std::vector<ExpectedDescription::Resolution> videoNtsc = {
      {176, 120, 33}, {352, 240, 33}, {704, 480, 33}, {720, 480, 33}};
  const std::vector<ExpectedDescription::Resolution> videoPal = {
      {176, 144, 40}, {352, 288, 40}, {704, 576, 40}, {720, 576, 40}};
  switch (cameraType) {
    case 71:
      expected.modelName = "Pixord P-405";
      expected.capabilities = {{11, 0}, {12, 0}, {0, 1}, {4, 1}, {7, 1}, {6, 1}};
      expected.resolutions = small;
      break;
    case 68:
      expected.modelName = "Pixord P-405M";
      expected.capabilities = {{11, 0}, {12, 0}, {0, 1}, {4, 1}, {7, 1}, {6, 1}};
      expected.resolutions = small;
      // The additional large size has a period of 100 ms under both video standards.
      expected.resolutions.push_back({1280, 1024, 100});
      break;
    case 81:
      expected.modelName = "Pixord P-410";
      // Differs from type 67 only by the entry {1, 1}, which stands before {4, 1}.
      expected.capabilities = {{11, 0}, {12, 0}, {0, 1}, {2, 1}, {3, 1},
                               {1, 1},  {4, 1},  {7, 1}, {6, 1}};
      expected.resolutions = ntsc ? videoNtsc : videoPal;
      break;
    case 67:
      expected.modelName = "Pixord P-412";
      expected.capabilities = {{11, 0}, {12, 0}, {0, 1}, {2, 1}, {3, 1}, {4, 1}, {7, 1}, {6, 1}};
      expected.resolutions = ntsc ? videoNtsc : videoPal;
      break;
    default:
      // An unlisted type ends the test with an exception instead of an expectation that is half
      // filled.
      throw std::invalid_argument("camera type not served");
  }
  expected.address = address;
  expected.port = std::to_string(port);
  // Both lists have nine values and differ in the last two: 40, 33 for NTSC and 50, 40 otherwise.
  expected.frameIntervals = ntsc ? std::vector<uint32_t>{200, 166, 142, 125, 111, 100, 66, 40, 33}
                                 : std::vector<uint32_t>{200, 166, 142, 125, 111, 100, 66, 50, 40};
  expected.settings = {
      {1, "Network timeout", 0, "5000"},
      {2, "Camera group", 0, "2"},
      {3, "Video standard", 0, ntsc ? "0" : "1"},
  };
  return expected;
}

}  // namespace testsupport
