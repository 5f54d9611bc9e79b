// Objects of the capability query: the host's callback and the description
// object that the library fills with what a camera offers.
//
// The query keeps library-wide state, apart from every driver object: one
// query at a time in the process (InitCapabilityQuery answers 0 while one
// is registered), and it may run while drivers are open, on the same camera
// too. Call the four query exports one at a time (not from two threads at
// once); UninitCapabilityQuery waits for the query's worker, and
// TerminateCapabilityQuery and UninitCapabilityQuery end a query under way
// at once whatever the camera does. Each of its requests waits at most
// 5 s; a query of a camera that answers takes well under a second.
#pragma once

#include <cstdint>

#include "InterfaceLayout.h"

namespace korvel {
namespace ipcapture {

// Capability identifiers of SetCapability, and the value each carries.
constexpr uint32_t kCapabilityChannels = 0;     // the camera's channel count; always set
constexpr uint32_t kCapabilitySerialPort = 1;   // 1: a serial port (group 1: PTZ through it)
constexpr uint32_t kCapabilityInputs = 2;       // digital inputs; set only when above 0
constexpr uint32_t kCapabilityOutputs = 3;      // relay outputs; set only when above 0
constexpr uint32_t kCapabilityAudio = 4;        // 1: audio
constexpr uint32_t kCapabilityMpeg4 = 6;        // 1: MPEG-4 Part 2 video
constexpr uint32_t kCapabilityMotionJpeg = 7;   // 1: Motion JPEG video
constexpr uint32_t kCapabilityReserved11 = 11;  // always set to 0
constexpr uint32_t kCapabilityReserved12 = 12;  // always set to 0

// Fields of GetAddressField: the driver writes the camera's address and its
// HTTP port (decimal) as texts; fields 3 and 4 are asked for and left as
// they are.
constexpr uint32_t kAddressFieldAddress = 1;
constexpr uint32_t kAddressFieldPort = 2;

// Lists of GetValueList: the frame intervals the camera offers in
// milliseconds (default 200), and the picture qualities in percent
// (default 60, values 10 to 100).
constexpr uint32_t kValueListFrameIntervals = 1;
constexpr uint32_t kValueListQualities = 3;

// Codes of OnQueryFailed.
constexpr uint32_t kQueryFailedCredentials = 1;  // the camera refused the user or password
constexpr uint32_t kQueryFailedOther = 3;        // any other failure

// The host's callback of the capability query, called once per query on
// the query's worker thread (or, when no camera group answers, on the
// thread of StartCapabilityQuery before it returns).
class IIPCapabilityQueryCallback {
public:
  NEWORISTRA_INTERFACE_SLOT0(IIPCapabilityQueryCallback)  // slot 0
  virtual void UnusedSlot1() {}                           // slot 1
  virtual void OnQuerySucceeded() = 0;                    // slot 2
  // slot 3: code kQueryFailedCredentials or kQueryFailedOther; the text
  // lives for the call only
  virtual void OnQueryFailed(uint32_t code, const char* text) = 0;
};

class IIPTextValue {
public:
  NEWORISTRA_INTERFACE_SLOT0(IIPTextValue)     // slot 0
  virtual void SetText(const char* text) = 0;  // slot 1
};

class IIPResolutionDescription {
public:
  NEWORISTRA_INTERFACE_SLOT0(IIPResolutionDescription)  // slot 0
  virtual void SetResolution(const char* name, uint32_t width, uint32_t height,
                             uint32_t shortestIntervalMs) = 0;  // slot 1
};

class IIPValueList {
public:
  NEWORISTRA_INTERFACE_SLOT0(IIPValueList)      // slot 0
  virtual void SetDefault(uint32_t value) = 0;  // slot 1
  virtual void AddValue(uint32_t value) = 0;    // slot 2
};

// One setting a driver for the camera takes: the numbered parameter of its
// index (CaptureSettings.h), with its name and default text. The host shows
// it, lets its user change it and gives its text back to the driver's Open
// through IIPCaptureSettings::GetParameter.
//   SetTextFlag      1: the value is a text to show as it is ("BitrateList",
//                    "MAC"); 0: a number
//   SetReservedFlag  always 0; its meaning is the host's
class IIPSettingDescription {
public:
  NEWORISTRA_INTERFACE_SLOT0(IIPSettingDescription)  // slot 0
  virtual void SetDefault(const char* text) = 0;     // slot 1
  virtual void UnusedSlot2() {}                      // slot 2
  virtual void UnusedSlot3() {}                      // slot 3
  virtual void SetTextFlag(uint32_t flag) = 0;       // slot 4
  virtual void SetName(const char* name) = 0;        // slot 5
  virtual void SetReservedFlag(uint32_t flag) = 0;   // slot 6
};

// The host's description object, filled during the query. Every object its
// Get... and Add... slots return belongs to the host; the driver uses them
// only while it describes, and keeps no pointer. Texts handed to the host
// live for the call only.
class IIPCapabilityDescription {
public:
  NEWORISTRA_INTERFACE_SLOT0(IIPCapabilityDescription)            // slot 0
  virtual void SetCapability(uint32_t id, uint32_t value) = 0;    // slot 1
  virtual void SetModelName(const char* name) = 0;                // slot 2
  virtual IIPTextValue* GetAddressField(uint32_t index) = 0;      // slot 3
  virtual void UnusedSlot4() {}                                   // slot 4
  virtual IIPSettingDescription* GetSetting(uint32_t index) = 0;  // slot 5
  virtual IIPResolutionDescription* AddResolutionEntry() = 0;     // slot 6
  virtual void UnusedSlot7() {}                                   // slot 7
  virtual IIPValueList* GetValueList(uint32_t index) = 0;         // slot 8
};

}  // namespace ipcapture
}  // namespace korvel
