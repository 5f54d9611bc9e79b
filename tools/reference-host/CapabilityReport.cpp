#include "CapabilityReport.h"

#include <chrono>
#include <cstdio>

struct CapabilityReport::Field final : korvel::ipcapture::IIPTextValue {
  NEWORISTRA_OBJECT_SLOT0(Field)
  void SetText(const char* value) override { text = value != nullptr ? value : ""; }
  std::string text;
};

struct CapabilityReport::Setting final : korvel::ipcapture::IIPSettingDescription {
  NEWORISTRA_OBJECT_SLOT0(Setting)
  void SetDefault(const char* text) override { value = text != nullptr ? text : ""; }
  void SetTextFlag(uint32_t flag) override { textFlag = flag; }
  void SetName(const char* text) override { name = text != nullptr ? text : ""; }
  void SetReservedFlag(uint32_t) override {}
  std::string name;
  std::string value;
  uint32_t textFlag = 0;
};

struct CapabilityReport::Resolution final : korvel::ipcapture::IIPResolutionDescription {
  NEWORISTRA_OBJECT_SLOT0(Resolution)
  void SetResolution(const char* text, uint32_t w, uint32_t h, uint32_t shortest) override {
    name = text != nullptr ? text : "";
    width = w;
    height = h;
    shortestMs = shortest;
  }
  std::string name;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t shortestMs = 0;
};

struct CapabilityReport::ValueList final : korvel::ipcapture::IIPValueList {
  NEWORISTRA_OBJECT_SLOT0(ValueList)
  void SetDefault(uint32_t value) override { defaultValue = value; }
  void AddValue(uint32_t value) override { values.push_back(value); }
  uint32_t defaultValue = 0;
  std::vector<uint32_t> values;
};

// Constructor and destructor are defined here, after the nested types, because a unique_ptr can
// only destroy a type that is complete.
CapabilityReport::CapabilityReport() = default;
CapabilityReport::~CapabilityReport() = default;

// The description is filled on the query's worker thread; the lock makes it
// safe to read once the callback has answered.
void CapabilityReport::SetCapability(uint32_t id, uint32_t value) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A later value for the same id replaces the earlier one.
  capabilities_[id] = value;
}

void CapabilityReport::SetModelName(const char* name) {
  std::lock_guard<std::mutex> lock(mutex_);
  model_ = name != nullptr ? name : "";
}

// Makes the field on first use and returns the same one for the same index afterwards. The report
// keeps ownership: the caller must not delete the pointer, and it is valid as long as the report
// holds the field. Objects are allocated singly, so new entries do not move those already given
// out.
korvel::ipcapture::IIPTextValue* CapabilityReport::GetAddressField(uint32_t index) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto& field = fields_[index];
  if (!field) field = std::make_unique<Field>();
  return field.get();
}

korvel::ipcapture::IIPSettingDescription* CapabilityReport::GetSetting(uint32_t index) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto& setting = settings_[index];
  if (!setting) setting = std::make_unique<Setting>();
  return setting.get();
}

// Unlike the getters by index, each call adds a new entry, so asking twice for one resolution
// lists it twice.
korvel::ipcapture::IIPResolutionDescription* CapabilityReport::AddResolutionEntry() {
  std::lock_guard<std::mutex> lock(mutex_);
  resolutions_.push_back(std::make_unique<Resolution>());
  return resolutions_.back().get();
}

korvel::ipcapture::IIPValueList* CapabilityReport::GetValueList(uint32_t index) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto& list = valueLists_[index];
  if (!list) list = std::make_unique<ValueList>();
  return list.get();
}

void CapabilityReport::OnQuerySucceeded() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Set under the lock that Wait checks it with, so the wake-up cannot fall between the check and
  // the sleep.
  done_ = true;
  succeeded_ = true;
  answered_.notify_all();
}

void CapabilityReport::OnQueryFailed(uint32_t code, const char* text) {
  std::lock_guard<std::mutex> lock(mutex_);
  done_ = true;
  failed_ = true;
  failureCode_ = code;
  // Copied, so the text can be read after the caller's buffer is gone.
  failureText_ = text != nullptr ? text : "";
  answered_.notify_all();
}

// Returns at once if the answer is already there, and the condition sorts out false wake-ups.
// False means only that the time ran out: the query is not cancelled and may still write here, so
// the report has to live on until it ends.
bool CapabilityReport::Wait(uint32_t timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  return answered_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return done_; });
}

// False while the query runs as well as after a failure; Failed tells these apart.
bool CapabilityReport::Succeeded() {
  std::lock_guard<std::mutex> lock(mutex_);
  return succeeded_;
}

bool CapabilityReport::Failed(uint32_t& code, std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Both are filled in either case, but they describe a failure only when the result is true.
  code = failureCode_;
  text = failureText_;
  return failed_;
}

// Gives a copy, setting index to default value, which the caller can use without the lock.
std::map<uint32_t, std::string> CapabilityReport::DescribedSettings() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::map<uint32_t, std::string> described;
  for (const auto& entry : settings_) {
    described[entry.first] = entry.second->value;
  }
  return described;
}

uint32_t CapabilityReport::Capability(uint32_t id) {
  std::lock_guard<std::mutex> lock(mutex_);
  return CapabilityLocked(id);
}

// The caller must hold the mutex. Print and WriteJson use this one because Capability would lock
// the same mutex again and hang. An id that was not reported counts as 0, the same as one reported
// as 0, and asking does not add it to the map.
uint32_t CapabilityReport::CapabilityLocked(uint32_t id) const {
  const auto found = capabilities_.find(id);
  return found == capabilities_.end() ? 0u : found->second;
}

void CapabilityReport::Print() {
  using namespace korvel::ipcapture;
  std::lock_guard<std::mutex> lock(mutex_);
  std::printf("camera: %s\n", model_.c_str());
  // Any value other than 0 counts as "yes"; channels, inputs and outputs are printed as numbers
  // instead.
  const auto yes = [this](uint32_t id) { return CapabilityLocked(id) != 0 ? "yes" : "no"; };
  std::printf(
      "  channels %u, inputs %u, outputs %u, serial port %s, audio %s, "
      "Motion JPEG %s, MPEG-4 %s\n",
      CapabilityLocked(kCapabilityChannels), CapabilityLocked(kCapabilityInputs),
      CapabilityLocked(kCapabilityOutputs), yes(kCapabilitySerialPort), yes(kCapabilityAudio),
      yes(kCapabilityMotionJpeg), yes(kCapabilityMpeg4));
  for (const auto& resolution : resolutions_) {
    std::printf("  resolution %-10s shortest interval %u ms\n", resolution->name.c_str(),
                resolution->shortestMs);
  }
  for (const auto& entry : settings_) {
    std::printf("  setting %u %-16s default \"%s\"\n", entry.first, entry.second->name.c_str(),
                entry.second->value.c_str());
  }
}

void CapabilityReport::WriteJson(JsonWriter& json) {
  using namespace korvel::ipcapture;
  std::lock_guard<std::mutex> lock(mutex_);
  // Looks values up as Print does, so both outputs agree: 2 inputs are written as 2, and an audio
  // value of 0 as false.
  const auto number = [this](uint32_t id) { return static_cast<uint64_t>(CapabilityLocked(id)); };
  json.BeginObject();
  json.Key("model").Text(model_);
  json.Key("channels").Number(number(kCapabilityChannels));
  json.Key("inputs").Number(number(kCapabilityInputs));
  json.Key("outputs").Number(number(kCapabilityOutputs));
  json.Key("serialPort").Bool(number(kCapabilitySerialPort) != 0);
  json.Key("audio").Bool(number(kCapabilityAudio) != 0);
  json.Key("motionJpeg").Bool(number(kCapabilityMotionJpeg) != 0);
  json.Key("mpeg4").Bool(number(kCapabilityMpeg4) != 0);
  // The array is written even when no resolution came, so a reader of the JSON finds the key in
  // either case. Width and height appear here but not in Print.
  json.Key("resolutions").BeginArray();
  for (const auto& resolution : resolutions_) {
    json.BeginObject();
    json.Key("name").Text(resolution->name);
    json.Key("width").Number(static_cast<uint64_t>(resolution->width));
    json.Key("height").Number(static_cast<uint64_t>(resolution->height));
    json.Key("shortestIntervalMs").Number(static_cast<uint64_t>(resolution->shortestMs));
    json.EndObject();
  }
  json.EndArray();
  json.Key("settings").BeginArray();
  for (const auto& entry : settings_) {
    json.BeginObject();
    // The index is written as a field of its own, because the place in the array need not match it
    // when indexes are skipped.
    json.Key("index").Number(static_cast<uint64_t>(entry.first));
    json.Key("name").Text(entry.second->name);
    json.Key("default").Text(entry.second->value);
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();
}
