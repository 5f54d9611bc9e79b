/*
 * Reads a camera's settings pages one after another, turns each answer into fields of a record,
 * and later describes such a record to the host. One answer buffer serves all the pages, so each
 * answer is applied before the next fetch. Picture sizes and intervals are not asked for: they
 * come from the NTSC and PAL tables here. DescribeParameters works on this object's own record, so
 * it shows what was read only if ReadProperties was given this object as `record`.
 */
#include "properties/Group1CameraProperties.h"

#include <algorithm>
#include <iterator>

#include "common/NumberText.h"
#include "host/CapabilityQuery.h"
#include "http/HttpRequest.h"
#include "properties/PageAnswer.h"

namespace korvel {

namespace {

constexpr const char* kComportPage = "comport.cgi?action=retrieve";
constexpr const char* kMultimediaPage = "multimedia.cgi?action=retrieve";
constexpr const char* kGpioPage = "gpio.cgi?action=retrieve";
constexpr const char* kChannelPage = "channel.cgi?action=retrieve&ch_id=all";
constexpr const char* kNetworkPage = "network.cgi?action=retrieve";

// Whole milliseconds of 1000 divided by a picture rate: 142 is 1000 / 7. Both tables need equally
// many entries, as do the two size tables, because the loops choose between them with ?:, which
// yields an array only when both have the same type.
constexpr uint32_t kNtscIntervals[] = {1000, 500, 333, 250, 200, 166, 142, 100, 66, 33};
constexpr uint32_t kPalIntervals[] = {1000, 500, 333, 250, 200, 166, 125, 83, 40, 33};

constexpr uint32_t kNtscPictureRate = 30;
constexpr uint32_t kPalPictureRate = 25;

struct Size {
  uint16_t width;
  uint16_t height;
};
constexpr Size kNtscSizes[] = {{176, 112}, {352, 240}, {720, 480}};
constexpr Size kPalSizes[] = {{176, 144}, {352, 288}, {720, 576}};

// Frame intervals offered to the host (value list 1).
constexpr uint32_t kHostIntervals[] = {333, 250, 200, 166, 142, 125, 100, 83, 66, 40, 33};

}  // namespace

CGroup1CameraProperties::CGroup1CameraProperties(uint32_t ntsc) : ntsc_(ntsc) {}

CGroup1CameraProperties::~CGroup1CameraProperties() = default;

bool CGroup1CameraProperties::ReadProperties(Web::HttpRequest& request, CCameraProperties& record,
                                             uint32_t& error) {
  CPageAnswer answer;

  error = kPropertyErrorOther;
  if (FetchPage(answer, request, kComportPage, error)) {
    ApplyComportAnswer(answer, record);
  }
  record.SetModelName(kGroup1ModelName);

  error = kPropertyErrorOther;
  if (FetchPage(answer, request, kMultimediaPage, error)) {
    ApplyMultimediaAnswer(answer, record);
  }

  error = kPropertyErrorOther;
  if (FetchPage(answer, request, kGpioPage, error)) {
    ApplyGpioAnswer(answer, record);
  }

  error = kPropertyErrorOther;
  if (FetchPage(answer, request, kChannelPage, error)) {
    ApplyChannelAnswer(answer, record);
  }

  // Only this last page decides the outcome: the others may fail.
  error = kPropertyErrorOther;
  // A page that arrives without "HWADDR0" fails the reading too; it reports the 3 set above unless
  // the login check below changes it.
  const bool macRead =
      FetchPage(answer, request, kNetworkPage, error) && ApplyNetworkAnswer(answer);
  if (!macRead && request.LastRequestLoginFailed()) {
    error = kPropertyErrorCredentials;  // refused without a 401 to show for it
  }

  // Added even when the reading failed. AddFormatCode does not look for duplicates, so a second
  // reading into the same record would list both codes twice.
  record.AddFormatCode(kFormatCodeJpeg);
  record.AddFormatCode(kFormatCodeMpeg4);
  AddStandardResolutions(record, ntsc_ != 0);
  return macRead;
}

void CGroup1CameraProperties::ApplyComportAnswer(const CPageAnswer& answer,
                                                 CCameraProperties& record) {
  std::string value;
  // Unlike "aformat", the key alone is not enough: a value that reads as 0 leaves the serial port
  // unset.
  if (answer.FindValue("serial_device", CPageAnswer::kGroup1Terminators, value) &&
      ReadNumber(value.c_str()) != 0) {
    record.SetSerialPort();
  }
}

void CGroup1CameraProperties::ApplyMultimediaAnswer(const CPageAnswer& answer,
                                                    CCameraProperties& record) {
  std::string value;  // any value, even an empty one, means audio
  if (answer.FindValue("aformat", CPageAnswer::kGroup1Terminators, value)) {
    record.SetAudio();
  }
}

void CGroup1CameraProperties::ApplyGpioAnswer(const CPageAnswer& answer,
                                              CCameraProperties& record) {
  // Counts the bare words wherever they stand: "gpio0=1&gpio1=0&relay0=1" gives two inputs and one
  // output.
  record.SetInputCount(answer.CountOccurrences("gpio"));
  record.SetOutputCount(answer.CountOccurrences("relay"));
}

void CGroup1CameraProperties::ApplyChannelAnswer(const CPageAnswer& /*answer*/,
                                                 CCameraProperties& record) {
  // The page lists its channels, but one channel is all the driver serves:
  // that the page answered is what counts.
  record.SetChannelCount(1);
}

bool CGroup1CameraProperties::ApplyNetworkAnswer(const CPageAnswer& answer) {
  std::string value;
  if (!answer.FindValue("HWADDR0", CPageAnswer::kGroup1Terminators, value)) {
    return false;
  }
  // "00:11:22:33:44:55" becomes "001122334455". When the key is missing, an address read earlier
  // stays.
  value.erase(std::remove(value.begin(), value.end(), ':'), value.end());
  macAddress_ = value;
  return true;
}

void CGroup1CameraProperties::AddStandardResolutions(CCameraProperties& record, bool ntsc) {
  // Whole division gives 33 for NTSC, equal to the table's last entry, so all ten intervals stay.
  // PAL gives 40, which drops the 33 and leaves nine.
  const uint32_t shortestMs = 1000 / (ntsc ? kNtscPictureRate : kPalPictureRate);
  for (const Size& size : ntsc ? kNtscSizes : kPalSizes) {
    CameraResolution resolution(size.width, size.height);
    AddStandardFrameIntervals(resolution, shortestMs, ntsc);
    record.AddResolution(resolution);
  }
}

void CGroup1CameraProperties::AddStandardFrameIntervals(CameraResolution& resolution,
                                                        uint32_t shortestMs, bool ntsc) {
  for (uint32_t interval : ntsc ? kNtscIntervals : kPalIntervals) {
    if (interval >= shortestMs) {
      resolution.AddFrameInterval(interval);
    }
  }
}

// The `ntsc` argument decides here, not the constructor's value that ReadProperties used, so the
// caller has to give both the same standard.
bool CGroup1CameraProperties::DescribeParameters(ipcapture::IIPCapabilityDescription* description,
                                                 uint32_t ntsc, Web::HttpRequest* request) {
  if (description == nullptr || request == nullptr) {
    return false;
  }
  DescribeModelAndCapabilities(*description);
  const uint32_t shortestMs = ntsc != 0 ? 1000 / kNtscPictureRate : 1000 / kPalPictureRate;
  for (CameraResolution* resolution = FirstResolution(); resolution != nullptr;
       resolution = NextResolution()) {
    DescribeResolution(*description, *resolution, shortestMs);
  }
  DescribeAddress(*description, *request);
  // 33 ms is offered only to an NTSC camera (exactly 1).
  const std::size_t intervalCount = std::size(kHostIntervals) - (ntsc == 1 ? 0 : 1);
  // 33 has to stay the last entry of kHostIntervals, since it is left out by passing 10 entries
  // instead of 11.
  DescribeValueList(*description, 1, 200, kHostIntervals, intervalCount);
  DescribeQualityList(*description);

  // The video standard runs opposite to `ntsc`: "0" for NTSC, "1" for PAL. The MAC entry points
  // into macAddress_, which must not change before the loop is through.
  const SettingDescription settings[] = {
      {1, "Network timeout", 0, "5000"},
      {2, "Camera group", 0, "1"},
      {3, "Video standard", 0, ntsc != 0 ? "0" : "1"},
      {4, "MaxQualityJPEG", 0, "16"},
      {5, "MinQualityJPEG", 0, "4"},
      {6, "MaxQualityMPEG", 0, "3000"},
      {7, "MinQualityMPEG", 0, "256"},
      {8, "BitrateList", 1, "256,512,768,1000,1500,2000,3000,e"},
      {9, "MAC", 1, macAddress_.c_str()},
  };
  for (const SettingDescription& setting : settings) {
    DescribeSetting(*description, setting);
  }
  return true;
}

}  // namespace korvel
