// The series of calls a host's description object is expected to receive,
// written as RecordingCapabilityDescription records them, from what a test
// says the camera is.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct ExpectedDescription {
  struct Resolution {
    uint32_t width;
    uint32_t height;
    uint32_t shortestMs;
  };
  struct Setting {
    uint32_t index;
    std::string name;
    uint32_t textFlag;
    std::string defaultText;
  };

  std::string modelName;
  std::vector<std::pair<uint32_t, uint32_t>> capabilities;  // in the order set
  std::vector<Resolution> resolutions;
  std::string address;
  std::string port;
  std::vector<uint32_t> frameIntervals;  // value list 1
  std::vector<Setting> settings;

  std::vector<std::string> Calls() const;
};

// What a group-1 camera reports, as the tests set it up.
struct Group1Facts {
  bool ntsc = true;
  uint32_t inputs = 2;
  uint32_t outputs = 1;
  bool serialPort = true;
  bool audio = true;
  std::string mac = "000A1B2C3D4E";
  std::string address;
  uint16_t port = 80;
};
ExpectedDescription ExpectedGroup1(const Group1Facts& facts);

// A group-2 camera of one of the served types.
ExpectedDescription ExpectedGroup2(uint32_t cameraType, bool ntsc, const std::string& address,
                                   uint16_t port);

}  // namespace testsupport
