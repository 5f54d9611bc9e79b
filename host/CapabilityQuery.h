// Objects of the capability query: the host's callback and the description
// object that the library fills with what a camera offers.
#pragma once

#include <cstdint>

#include "InterfaceLayout.h"

namespace korvel {
namespace ipcapture {

class IIPCapabilityQueryCallback {
public:
  NEWORISTRA_INTERFACE_SLOT0(IIPCapabilityQueryCallback)             // slot 0
  virtual void UnusedSlot1() {}                                      // slot 1
  virtual void OnQuerySucceeded() = 0;                               // slot 2
  // slot 3: code 1 credentials refused, 3 any other failure
  virtual void OnQueryFailed(uint32_t code, const char* text) = 0;
};

class IIPTextValue {
public:
  NEWORISTRA_INTERFACE_SLOT0(IIPTextValue)                           // slot 0
  virtual void SetText(const char* text) = 0;                        // slot 1
};

class IIPResolutionDescription {
public:
  NEWORISTRA_INTERFACE_SLOT0(IIPResolutionDescription)               // slot 0
  virtual void SetResolution(const char* name, uint32_t width, uint32_t height,
                             uint32_t shortestIntervalMs) = 0;       // slot 1
};

class IIPValueList {
public:
  NEWORISTRA_INTERFACE_SLOT0(IIPValueList)                           // slot 0
  virtual void SetDefault(uint32_t value) = 0;                       // slot 1
  virtual void AddValue(uint32_t value) = 0;                         // slot 2
};

class IIPSettingDescription {
public:
  NEWORISTRA_INTERFACE_SLOT0(IIPSettingDescription)                  // slot 0
  virtual void SetDefault(const char* text) = 0;                     // slot 1
  virtual void UnusedSlot2() {}                                      // slot 2
  virtual void UnusedSlot3() {}                                      // slot 3
  virtual void SetTextFlag(uint32_t flag) = 0;                       // slot 4
  virtual void SetName(const char* name) = 0;                        // slot 5
  virtual void SetReservedFlag(uint32_t flag) = 0;                   // slot 6
};

class IIPCapabilityDescription {
public:
  NEWORISTRA_INTERFACE_SLOT0(IIPCapabilityDescription)               // slot 0
  virtual void SetCapability(uint32_t id, uint32_t value) = 0;       // slot 1
  virtual void SetModelName(const char* name) = 0;                   // slot 2
  virtual IIPTextValue* GetAddressField(uint32_t index) = 0;         // slot 3
  virtual void UnusedSlot4() {}                                      // slot 4
  virtual IIPSettingDescription* GetSetting(uint32_t index) = 0;     // slot 5
  virtual IIPResolutionDescription* AddResolutionEntry() = 0;        // slot 6
  virtual void UnusedSlot7() {}                                      // slot 7
  virtual IIPValueList* GetValueList(uint32_t index) = 0;            // slot 8
};

}  // namespace ipcapture
}  // namespace korvel
