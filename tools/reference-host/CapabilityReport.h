// The host's side of the capability query: a callback that waits for the
// answer and a description object that prints what the camera offers.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CapabilityQuery.h"
#include "JsonWriter.h"

class CapabilityReport final : public korvel::ipcapture::IIPCapabilityDescription,
                               public korvel::ipcapture::IIPCapabilityQueryCallback {
public:
  NEWORISTRA_OBJECT_SLOT0(CapabilityReport)
  CapabilityReport();
  virtual ~CapabilityReport();

  // Description object.
  void SetCapability(uint32_t id, uint32_t value) override;
  void SetModelName(const char* name) override;
  korvel::ipcapture::IIPTextValue* GetAddressField(uint32_t index) override;
  korvel::ipcapture::IIPSettingDescription* GetSetting(uint32_t index) override;
  korvel::ipcapture::IIPResolutionDescription* AddResolutionEntry() override;
  korvel::ipcapture::IIPValueList* GetValueList(uint32_t index) override;

  // Callback.
  void OnQuerySucceeded() override;
  void OnQueryFailed(uint32_t code, const char* text) override;

  // Waits for the answer; false on time-out.
  bool Wait(uint32_t timeoutMs);
  bool Succeeded();
  // Whether OnQueryFailed came, with its code and text.
  bool Failed(uint32_t& code, std::string& text);
  // Prints what the camera offers.
  void Print();
  // What the camera offers as a JSON object.
  void WriteJson(JsonWriter& json);
  // The described settings: index and default.
  std::map<uint32_t, std::string> DescribedSettings();
  // A described capability (kCapability...); 0 when none was given.
  uint32_t Capability(uint32_t id);

  struct Setting;
  struct Resolution;
  struct Field;
  struct ValueList;

private:
  uint32_t CapabilityLocked(uint32_t id) const;

  std::mutex mutex_;
  std::condition_variable answered_;
  bool done_ = false;
  bool succeeded_ = false;
  bool failed_ = false;
  uint32_t failureCode_ = 0;
  std::string failureText_;
  std::string model_;
  std::map<uint32_t, uint32_t> capabilities_;
  std::map<uint32_t, std::unique_ptr<Field>> fields_;
  std::map<uint32_t, std::unique_ptr<Setting>> settings_;
  std::vector<std::unique_ptr<Resolution>> resolutions_;
  std::map<uint32_t, std::unique_ptr<ValueList>> valueLists_;
};
