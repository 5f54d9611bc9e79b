// Fake host objects of the capability query that record every call the
// library makes on them, in order, as text ("SetCapability(11, 0)",
// "Setting2.SetDefault(1)"), so a test can compare the whole series.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/CapabilityQuery.h"
#include "tests/support/CallLog.h"

namespace testsupport {

// The shared, locked call log of one description and its parts.
class RecordingCapabilityDescription final : public korvel::ipcapture::IIPCapabilityDescription {
public:
  NEWORISTRA_OBJECT_SLOT0(RecordingCapabilityDescription)
  RecordingCapabilityDescription();
  ~RecordingCapabilityDescription();

  void SetCapability(uint32_t id, uint32_t value) override;
  void SetModelName(const char* name) override;
  korvel::ipcapture::IIPTextValue* GetAddressField(uint32_t index) override;
  korvel::ipcapture::IIPSettingDescription* GetSetting(uint32_t index) override;
  korvel::ipcapture::IIPResolutionDescription* AddResolutionEntry() override;
  korvel::ipcapture::IIPValueList* GetValueList(uint32_t index) override;
  // Slots never meant to be called: recorded so a series shows them.
  void UnusedSlot4() override { log_->Add("slot4"); }
  void UnusedSlot7() override { log_->Add("slot7"); }

  std::vector<std::string> Calls() const { return log_->Calls(); }

private:
  class TextValue;
  class Setting;
  class Resolution;
  class ValueList;

  std::shared_ptr<CallLog> log_;
  std::mutex partsMutex_;
  std::map<uint32_t, std::unique_ptr<TextValue>> addressFields_;
  std::map<uint32_t, std::unique_ptr<Setting>> settings_;
  std::vector<std::unique_ptr<Resolution>> resolutions_;
  std::map<uint32_t, std::unique_ptr<ValueList>> valueLists_;
};

// Records the callback's calls and the thread each came on.
class RecordingQueryCallback final : public korvel::ipcapture::IIPCapabilityQueryCallback {
public:
  NEWORISTRA_OBJECT_SLOT0(RecordingQueryCallback)
  struct Call {
    std::string text;  // "OnQuerySucceeded()" or "OnQueryFailed(3, ...)"
    std::thread::id thread;
  };

  void UnusedSlot1() override { Add("slot1"); }
  void OnQuerySucceeded() override;
  void OnQueryFailed(uint32_t code, const char* text) override;

  // Waits until `count` calls have arrived.
  bool WaitForCalls(std::size_t count, std::chrono::milliseconds timeout) const;
  std::vector<Call> Calls() const;
  std::vector<std::string> CallTexts() const;

private:
  void Add(std::string text);

  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::vector<Call> calls_;
};

}  // namespace testsupport
