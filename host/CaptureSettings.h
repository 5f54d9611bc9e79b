// The host's settings objects, read by the driver's Open (on the host's
// thread; the driver copies every value, so the objects need not outlive
// Open). Slots the driver never calls are declared as placeholders so that
// every later slot keeps its number.
#pragma once

#include <cstdint>

#include "InterfaceLayout.h"

namespace korvel {
namespace ipcapture {

// The numbered parameters of GetParameter: the settings the capability
// query describes, by index, as texts. Numbers are read as atol reads them
// (leading blanks, a sign, digits; the rest ignored).
//
//   Required by Open: kParameterCameraGroup and kParameterVideoStandard;
//   without either (or with a group other than 1 or 2) Open returns false.
//   The others may be absent (null): Open then keeps what it had.
constexpr int32_t kParameterNetworkTimeout = 1;  // ms for every camera request;
                                                 // absent or 0: 5000
constexpr int32_t kParameterCameraGroup = 2;     // "1" or "2"
constexpr int32_t kParameterVideoStandard = 3;   // "1" PAL, any other number NTSC
// Group 1 only (a group 2 driver reads none of them):
constexpr int32_t kParameterMaxQualityJpeg = 4;  // Motion JPEG quality bounds; absent: 0,
constexpr int32_t kParameterMinQualityJpeg = 5;  // which asks the camera for quality 1
constexpr int32_t kParameterMaxQualityMpeg = 6;  // MPEG-4 bit-rate bounds (kbit/s)
constexpr int32_t kParameterMinQualityMpeg = 7;
// The bit rates the camera offers, each followed by a comma, "e" at the end;
// an MPEG-4 stream needs two at least, or it cannot be configured.
constexpr int32_t kParameterBitrateList = 8;
// The camera's MAC address (hexadecimal digits): names the preset file
// Pixord_<MAC>.preset; without it there is no PTZ control.
constexpr int32_t kParameterMac = 9;

// The defaults the capability query describes for them.
constexpr uint32_t kDefaultNetworkTimeoutMs = 5000;
constexpr const char* kDefaultMaxQualityJpeg = "16";
constexpr const char* kDefaultMinQualityJpeg = "4";
constexpr const char* kDefaultMaxQualityMpeg = "3000";
constexpr const char* kDefaultMinQualityMpeg = "256";
constexpr const char* kDefaultBitrateList = "256,512,768,1000,1500,2000,3000,e";

// Texts of the camera group and video standard parameters.
constexpr const char* kCameraGroup1 = "1";
constexpr const char* kCameraGroup2 = "2";
constexpr const char* kVideoStandardNtsc = "0";
constexpr const char* kVideoStandardPal = "1";

// The input and output counts decide whether the driver makes a digital
// I/O object: only when either is above 0.
class IIPDeviceSettings {
public:
  NEWORISTRA_INTERFACE_SLOT0(IIPDeviceSettings)  // slot 0
  virtual void UnusedSlot1() {}                  // slot 1
  virtual const char* GetDeviceModel() = 0;      // slot 2
  virtual uint32_t GetDeviceNumber() = 0;        // slot 3
  virtual void UnusedSlot4() {}                  // slot 4
  virtual uint32_t GetInputCount() = 0;          // slot 5
  virtual uint32_t GetOutputCount() = 0;         // slot 6
};

class IIPConnectionSettings {
public:
  NEWORISTRA_INTERFACE_SLOT0(IIPConnectionSettings)  // slot 0
  virtual const char* GetAddress() = 0;              // slot 1: dotted IPv4 address
  virtual uint16_t GetPort() = 0;                    // slot 2: HTTP port
  virtual void UnusedSlot3() {}                      // slot 3
  virtual uint32_t GetVideoFormat() = 0;             // slot 4: kVideoFormatMotionJpeg or
                                                     // kVideoFormatMpeg4 (HostTypes.h)
  virtual const char* GetUserName() = 0;             // slot 5
  virtual const char* GetPassword() = 0;             // slot 6
};

class IIPCaptureSettings {
public:
  NEWORISTRA_INTERFACE_SLOT0(IIPCaptureSettings)               // slot 0
  virtual IIPDeviceSettings* GetDeviceSettings() = 0;          // slot 1
  virtual IIPConnectionSettings* GetConnectionSettings() = 0;  // slot 2
  virtual void UnusedSlot3() {}                                // slot 3
  // slot 4: text of the numbered parameter (kParameter... above), or null
  // when absent
  virtual const char* GetParameter(int32_t index) = 0;
};

}  // namespace ipcapture
}  // namespace korvel
