// CBasePixordCameraProperties: the base of the property readers. A reader
// asks a camera of its group what it offers, keeps it in its own record (the
// CCameraProperties base) and describes it, with the settings a driver for
// that camera takes, to the host's description object.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "properties/CameraProperties.h"

namespace Web {
class HttpRequest;
}

namespace korvel {

namespace ipcapture {
class IIPCapabilityDescription;
}

class CPageAnswer;

class CBasePixordCameraProperties : public CCameraProperties {
public:
  CBasePixordCameraProperties() = default;
  virtual ~CBasePixordCameraProperties();  // slot 0
  CBasePixordCameraProperties(const CBasePixordCameraProperties&) = delete;
  CBasePixordCameraProperties& operator=(const CBasePixordCameraProperties&) = delete;

  // slot 1: asks the camera through `request` and fills `record`. On failure
  // `error` holds 1 when the camera refused the credentials, 3 otherwise.
  virtual bool ReadProperties(Web::HttpRequest& request, CCameraProperties& record,
                              uint32_t& error) = 0;
  // slot 2: describes the record and the driver's settings to the host;
  // false, without any call, when `description` or `request` is null.
  virtual bool DescribeParameters(ipcapture::IIPCapabilityDescription* description, uint32_t ntsc,
                                  Web::HttpRequest* request) = 0;
  // slot 3: sets the stop mark. The readers look at it before each page, so
  // a reading ends at the next page (the capability query also aborts the
  // request under way); the mark stays set for the reader's life.
  virtual void Terminate() { stopRequested_.store(true); }

  bool IsStopRequested() const { return stopRequested_.load(); }

protected:
  // CPageAnswer::Fetch of `page`, unless the stop mark is set: then nothing
  // is sent and the page fails with error 3.
  bool FetchPage(CPageAnswer& answer, Web::HttpRequest& request, const char* page,
                 uint32_t& error) const;

  // One of the driver's numbered settings.
  struct SettingDescription {
    uint32_t index;
    const char* name;
    uint32_t textFlag;
    const char* defaultText;
  };

  // Model name, then the capabilities of the record and its format codes.
  void DescribeModelAndCapabilities(ipcapture::IIPCapabilityDescription& description);
  // One resolution entry named "<width>x<height>".
  static void DescribeResolution(ipcapture::IIPCapabilityDescription& description,
                                 const CameraResolution& resolution, uint32_t shortestMs);
  // Address fields 1 (address) and 2 (port); 3 and 4 are asked for only.
  static void DescribeAddress(ipcapture::IIPCapabilityDescription& description,
                              const Web::HttpRequest& request);
  static void DescribeValueList(ipcapture::IIPCapabilityDescription& description, uint32_t index,
                                uint32_t defaultValue, std::initializer_list<uint32_t> values);
  static void DescribeValueList(ipcapture::IIPCapabilityDescription& description, uint32_t index,
                                uint32_t defaultValue, const uint32_t* values, std::size_t count);
  static void DescribeSetting(ipcapture::IIPCapabilityDescription& description,
                              const SettingDescription& setting);
  // The picture-quality list (value list 3), the same for both groups.
  static void DescribeQualityList(ipcapture::IIPCapabilityDescription& description);

private:
  std::atomic<bool> stopRequested_{false};
};

}  // namespace korvel
