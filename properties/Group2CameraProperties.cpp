/*
 * Finds out a camera's type number and takes everything else from the table kModels.
 * ReadProperties first tries the MAC page to detect refused credentials, then reads the type page
 * and passes the number from ReadCameraType to ApplyCameraType, which copies the matching row into
 * the record. DescribeParameters later gives the resolutions, one of two interval lists and three
 * settings to the host's description.
 */
#include "properties/Group2CameraProperties.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <string>

#include "common/NumberText.h"
#include "host/CapabilityQuery.h"
#include "http/HttpRequest.h"
#include "http/HttpStatus.h"
#include "properties/PageAnswer.h"

namespace korvel {

namespace {

constexpr const char* kMacPage = "GetMAC.cgi";
constexpr const char* kCameraTypePage = "GetCameraType.cgi";

struct Size {
  uint16_t width;
  uint16_t height;
};

// The size lists do not own their elements. They last as long as kModels because its rows are
// written in place, in braces, at namespace scope; a list assigned from a temporary would dangle.
struct Model {
  uint32_t type;
  const char* name;
  bool serialPort;
  uint32_t inputs;
  uint32_t outputs;
  std::initializer_list<Size> ntscSizes;
  std::initializer_list<Size> palSizes;
};

// Types must lie between 1 and 255: ReadCameraType keeps 8 bits, and 0 is what it gives for a
// missing value.
const Model kModels[] = {
    {71,
     "Pixord P-405",
     false,
     0,
     0,
     {{640, 480}, {320, 240}, {160, 120}},
     {{640, 480}, {320, 240}, {160, 120}}},
    {68,
     "Pixord P-405M",
     false,
     0,
     0,
     {{640, 480}, {320, 240}, {160, 120}, {1280, 1024}},
     {{640, 480}, {320, 240}, {160, 120}, {1280, 1024}}},
    {81,
     "Pixord P-410",
     true,
     1,
     1,
     {{176, 120}, {352, 240}, {704, 480}, {720, 480}},
     {{176, 144}, {352, 288}, {704, 576}, {720, 576}}},
    {67,
     "Pixord P-412",
     false,
     1,
     1,
     {{176, 120}, {352, 240}, {704, 480}, {720, 480}},
     {{176, 144}, {352, 288}, {704, 576}, {720, 576}}},
};

constexpr uint32_t kNtscIntervals[] = {200, 100, 66, 50, 40, 33};
constexpr uint32_t kPalIntervals[] = {200, 100, 66, 50, 40};
constexpr uint32_t kMegapixelIntervals[] = {333, 250, 200, 166, 142, 125, 111, 100};

// Frame intervals offered to the host (value list 1).
constexpr uint32_t kHostNtscIntervals[] = {200, 166, 142, 125, 111, 100, 66, 40, 33};
// Neither host list is the other cut short: this one has 50 and no 33, the NTSC one 33 and no 50,
// so DescribeParameters passes one of them whole.
constexpr uint32_t kHostPalIntervals[] = {200, 166, 142, 125, 111, 100, 66, 50, 40};

// Shortest interval described for an entry with no intervals.
constexpr uint32_t kNoIntervalMs = 10000;

// Takes the table by reference so that N is deduced: the three tables have 6, 5 and 8 entries, and
// arrays of different lengths cannot be chosen by a conditional expression in one loop.
template <std::size_t N>
void AddIntervals(CameraResolution& resolution, const uint32_t (&intervals)[N]) {
  for (uint32_t interval : intervals) {
    resolution.AddFrameInterval(interval);
  }
}

}  // namespace

CGroup2CameraProperties::CGroup2CameraProperties(uint32_t ntsc) : ntsc_(ntsc) {}

CGroup2CameraProperties::~CGroup2CameraProperties() = default;

bool CGroup2CameraProperties::ReadProperties(Web::HttpRequest& request, CCameraProperties& record,
                                             uint32_t& error) {
  error = kPropertyErrorOther;
  if (IsStopRequested()) {
    return false;
  }
  // The MAC page only tells whether the credentials are accepted.
  if (request.SendRequest("GET", kMacPage, false) &&
      request.GetStatusCode() == kHttpStatusUnauthorized) {
    // Any other outcome, even a request that could not be sent, is no failure here, and the type
    // page is tried next.
    error = kPropertyErrorCredentials;
    return false;
  }
  CPageAnswer answer;
  // A page that did not arrive counts as type 0, which matches no row, so the result is false and
  // the record is left unchanged.
  const uint32_t type =
      FetchPage(answer, request, kCameraTypePage, error) ? ReadCameraType(answer) : 0;
  return ApplyCameraType(type, ntsc_ != 0, record);
}

uint32_t CGroup2CameraProperties::ReadCameraType(const CPageAnswer& answer) {
  std::string value;
  if (!answer.FindValue("CameraType", CPageAnswer::kGroup2Terminators, value)) {
    return 0;
  }
  // Only the low byte counts: "CameraType=327" gives 327 - 256 = 71, the P-405.
  return static_cast<uint32_t>(ReadNumber(value.c_str())) & 0xFFu;
}

bool CGroup2CameraProperties::ApplyCameraType(uint32_t type, bool ntsc, CCameraProperties& record) {
  const Model* model = std::find_if(std::begin(kModels), std::end(kModels),
                                    [type](const Model& entry) { return entry.type == type; });
  if (model == std::end(kModels)) {
    return false;
  }
  record.SetModelName(model->name);
  record.SetChannelCount(1);
  record.SetAudio();
  if (model->serialPort) {
    record.SetSerialPort();
  }
  record.SetInputCount(model->inputs);
  record.SetOutputCount(model->outputs);
  record.AddFormatCode(kFormatCodeJpeg);
  record.AddFormatCode(kFormatCodeMpeg4);
  for (const Size& size : ntsc ? model->ntscSizes : model->palSizes) {
    CameraResolution resolution(size.width, size.height);
    // This size has its own intervals under both standards. Type 68 under PAL thus gets 200 down
    // to 40 ms for its first three sizes and 333 down to 100 ms for 1280 by 1024.
    if (size.width == 1280 && size.height == 1024) {
      AddIntervals(resolution, kMegapixelIntervals);
    } else if (ntsc) {
      AddIntervals(resolution, kNtscIntervals);
    } else {
      AddIntervals(resolution, kPalIntervals);
    }
    record.AddResolution(resolution);
  }
  return true;
}

bool CGroup2CameraProperties::DescribeParameters(ipcapture::IIPCapabilityDescription* description,
                                                 uint32_t ntsc, Web::HttpRequest* request) {
  if (description == nullptr || request == nullptr) {
    return false;
  }
  DescribeModelAndCapabilities(*description);
  for (CameraResolution* resolution = FirstResolution(); resolution != nullptr;
       resolution = NextResolution()) {
    // Starts high so that a shorter interval replaces it: 200, 100, 66, 50, 40 ends at 40, and the
    // megapixel table at 100. A resolution without intervals keeps 10000.
    uint32_t shortestMs = kNoIntervalMs;
    for (uint32_t interval = resolution->FirstFrameInterval(); interval != 0;
         interval = resolution->NextFrameInterval()) {
      shortestMs = std::min(shortestMs, interval);
    }
    DescribeResolution(*description, *resolution, shortestMs);
  }
  DescribeAddress(*description, *request);
  if (ntsc == 1) {
    DescribeValueList(*description, 1, 200, kHostNtscIntervals, std::size(kHostNtscIntervals));
  } else {
    DescribeValueList(*description, 1, 200, kHostPalIntervals, std::size(kHostPalIntervals));
  }
  DescribeQualityList(*description);

  const SettingDescription settings[] = {
      {1, "Network timeout", 0, "5000"},
      {2, "Camera group", 0, "2"},
      {3, "Video standard", 0, ntsc != 0 ? "0" : "1"},
  };
  for (const SettingDescription& setting : settings) {
    DescribeSetting(*description, setting);
  }
  return true;
}

}  // namespace korvel
