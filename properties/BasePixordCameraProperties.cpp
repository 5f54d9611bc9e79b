/*
 * Passes a camera's properties to the host's description object and fetches camera pages unless a
 * stop was requested. The describing helpers ask the host for an entry, list or field by number
 * and fill it in only when a pointer comes back, so what the host does not offer is skipped
 * without an error. Model and capabilities come from the reader's own record; the other helpers
 * are static and work from their arguments alone.
 */
#include "properties/BasePixordCameraProperties.h"

#include "common/FormatString.h"
#include "host/CapabilityQuery.h"
#include "http/HttpRequest.h"
#include "properties/PageAnswer.h"

namespace korvel {

namespace {

// Capability identifiers of the description.
constexpr uint32_t kCapabilityChannels = 0;
constexpr uint32_t kCapabilitySerialPort = 1;
constexpr uint32_t kCapabilityInputs = 2;
constexpr uint32_t kCapabilityOutputs = 3;
constexpr uint32_t kCapabilityAudio = 4;
constexpr uint32_t kCapabilityMpeg4 = 6;
constexpr uint32_t kCapabilityJpeg = 7;
constexpr uint32_t kCapabilityReserved11 = 11;
constexpr uint32_t kCapabilityReserved12 = 12;

}  // namespace

CBasePixordCameraProperties::~CBasePixordCameraProperties() = default;

bool CBasePixordCameraProperties::FetchPage(CPageAnswer& answer, Web::HttpRequest& request,
                                            const char* page, uint32_t& error) const {
  // The mark is looked at once, before the request. Replacing the answer keeps the caller from
  // taking an earlier page's content for this one.
  if (IsStopRequested()) {
    answer.Assign(nullptr, 0);
    error = kPropertyErrorOther;
    return false;
  }
  return answer.Fetch(request, page, error);
}

void CBasePixordCameraProperties::DescribeModelAndCapabilities(
    ipcapture::IIPCapabilityDescription& description) {
  description.SetModelName(GetModelName().c_str());
  description.SetCapability(kCapabilityReserved11, 0);
  description.SetCapability(kCapabilityReserved12, 0);
  description.SetCapability(kCapabilityChannels, GetChannelCount());
  // Inputs, outputs, serial port and audio are reported only when present, while the channel count
  // is set even when it is 0.
  if (GetInputCount() > 0) description.SetCapability(kCapabilityInputs, GetInputCount());
  if (GetOutputCount() > 0) description.SetCapability(kCapabilityOutputs, GetOutputCount());
  if (HasSerialPort()) description.SetCapability(kCapabilitySerialPort, 1);
  if (HasAudio()) description.SetCapability(kCapabilityAudio, 1);
  // A code of 0 ends the walk. NextFormatCode takes no position, so the record keeps it, and
  // another walk started inside this loop would disturb it. Codes other than the two below are
  // passed over.
  for (uint32_t code = FirstFormatCode(); code != 0; code = NextFormatCode()) {
    if (code == kFormatCodeJpeg) {
      description.SetCapability(kCapabilityJpeg, 1);
    } else if (code == kFormatCodeMpeg4) {
      description.SetCapability(kCapabilityMpeg4, 1);
    }
  }
}

void CBasePixordCameraProperties::DescribeResolution(
    ipcapture::IIPCapabilityDescription& description, const CameraResolution& resolution,
    uint32_t shortestMs) {
  ipcapture::IIPResolutionDescription* entry = description.AddResolutionEntry();
  if (entry == nullptr) {
    return;
  }
  // The casts make the arguments fit "%d" whatever type the getters return; 640 by 480 gives
  // "640x480".
  const std::string name = FormatString("%dx%d", static_cast<int>(resolution.GetWidth()),
                                        static_cast<int>(resolution.GetHeight()));
  entry->SetResolution(name.c_str(), resolution.GetWidth(), resolution.GetHeight(), shortestMs);
}

void CBasePixordCameraProperties::DescribeAddress(ipcapture::IIPCapabilityDescription& description,
                                                  const Web::HttpRequest& request) {
  if (ipcapture::IIPTextValue* address = description.GetAddressField(1)) {
    address->SetText(request.GetHost().c_str());
  }
  if (ipcapture::IIPTextValue* port = description.GetAddressField(2)) {
    // The temporary string lives only until the end of this statement, so the pointer is good just
    // for the call.
    port->SetText(std::to_string(request.GetPort()).c_str());
  }
  description.GetAddressField(3);
  description.GetAddressField(4);
}

void CBasePixordCameraProperties::DescribeValueList(
    ipcapture::IIPCapabilityDescription& description, uint32_t index, uint32_t defaultValue,
    std::initializer_list<uint32_t> values) {
  // The array behind the braces lives until the caller's statement ends, so passing a bare pointer
  // to it holds for the whole loop.
  DescribeValueList(description, index, defaultValue, values.begin(), values.size());
}

void CBasePixordCameraProperties::DescribeValueList(
    ipcapture::IIPCapabilityDescription& description, uint32_t index, uint32_t defaultValue,
    const uint32_t* values, std::size_t count) {
  ipcapture::IIPValueList* list = description.GetValueList(index);
  if (list == nullptr) {
    return;
  }
  // The default is not checked against the values, so the caller has to pass one that is in the
  // list. A count of 0 sets the default alone.
  list->SetDefault(defaultValue);
  for (std::size_t i = 0; i < count; ++i) {
    list->AddValue(values[i]);
  }
}

void CBasePixordCameraProperties::DescribeSetting(ipcapture::IIPCapabilityDescription& description,
                                                  const SettingDescription& setting) {
  ipcapture::IIPSettingDescription* entry = description.GetSetting(setting.index);
  if (entry == nullptr) {
    return;
  }
  entry->SetName(setting.name);
  entry->SetReservedFlag(0);
  entry->SetTextFlag(setting.textFlag);
  entry->SetDefault(setting.defaultText);
}

void CBasePixordCameraProperties::DescribeQualityList(
    ipcapture::IIPCapabilityDescription& description) {
  DescribeValueList(description, 3, 60, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100});
}

}  // namespace korvel
