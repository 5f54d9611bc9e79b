/*
 * Turns calls on fake capability objects into lines of text. The description and the parts it
 * hands out write to one shared log, each part putting its own name first, so the log shows how
 * calls on different objects interleave. The description owns its parts and returns plain pointers
 * to them, which stay valid as long as it lives. The query callback keeps a separate list, with
 * the calling thread beside each text, and wakes tests that wait for a number of calls.
 */
#include "tests/support/RecordingCapabilityHost.h"

#include <utility>

namespace testsupport {

namespace {
// Building a std::string from a null pointer is undefined, so null gets a text of its own, which
// also sets it apart from an empty string in the log.
std::string TextOf(const char* text) { return text != nullptr ? text : "(null)"; }
}  // namespace

// The name is fixed when the part is made and carries its index, so a call on field 2 reads
// "AddressField2.SetText(...)".
class RecordingCapabilityDescription::TextValue final : public korvel::ipcapture::IIPTextValue {
public:
  NEWORISTRA_OBJECT_SLOT0(TextValue)
  TextValue(std::shared_ptr<CallLog> log, std::string name)
      : log_(std::move(log)), name_(std::move(name)) {}
  void SetText(const char* text) override { log_->Add(name_ + ".SetText(" + TextOf(text) + ")"); }

private:
  std::shared_ptr<CallLog> log_;
  std::string name_;
};

// The two unused slots are logged as well, so a call that lands on the wrong virtual slot shows up
// in the compared series instead of passing unnoticed.
class RecordingCapabilityDescription::Setting final : public korvel::ipcapture::IIPSettingDescription {
public:
  NEWORISTRA_OBJECT_SLOT0(Setting)
  Setting(std::shared_ptr<CallLog> log, std::string name)
      : log_(std::move(log)), name_(std::move(name)) {}
  void SetDefault(const char* text) override {
    log_->Add(name_ + ".SetDefault(" + TextOf(text) + ")");
  }
  void SetTextFlag(uint32_t flag) override {
    log_->Add(name_ + ".SetTextFlag(" + std::to_string(flag) + ")");
  }
  void SetName(const char* name) override { log_->Add(name_ + ".SetName(" + TextOf(name) + ")"); }
  void SetReservedFlag(uint32_t flag) override {
    log_->Add(name_ + ".SetReservedFlag(" + std::to_string(flag) + ")");
  }
  void UnusedSlot2() override { log_->Add(name_ + ".slot2"); }
  void UnusedSlot3() override { log_->Add(name_ + ".slot3"); }

private:
  std::shared_ptr<CallLog> log_;
  std::string name_;
};

// One call sets name, width, height and interval together, and the log line keeps them in argument
// order.
class RecordingCapabilityDescription::Resolution final
    : public korvel::ipcapture::IIPResolutionDescription {
public:
  NEWORISTRA_OBJECT_SLOT0(Resolution)
  Resolution(std::shared_ptr<CallLog> log, std::string name)
      : log_(std::move(log)), name_(std::move(name)) {}
  void SetResolution(const char* name, uint32_t width, uint32_t height,
                     uint32_t shortestIntervalMs) override {
    log_->Add(name_ + ".SetResolution(" + TextOf(name) + ", " + std::to_string(width) + ", " +
              std::to_string(height) + ", " + std::to_string(shortestIntervalMs) + ")");
  }

private:
  std::shared_ptr<CallLog> log_;
  std::string name_;
};

// AddValue only logs and stores nothing, so repeated values appear as repeated lines in the order
// they were added.
class RecordingCapabilityDescription::ValueList final : public korvel::ipcapture::IIPValueList {
public:
  NEWORISTRA_OBJECT_SLOT0(ValueList)
  ValueList(std::shared_ptr<CallLog> log, std::string name)
      : log_(std::move(log)), name_(std::move(name)) {}
  void SetDefault(uint32_t value) override {
    log_->Add(name_ + ".SetDefault(" + std::to_string(value) + ")");
  }
  void AddValue(uint32_t value) override {
    log_->Add(name_ + ".AddValue(" + std::to_string(value) + ")");
  }

private:
  std::shared_ptr<CallLog> log_;
  std::string name_;
};

// Each part receives its own share of this log, so the pointer must be set before the first part
// is made.
RecordingCapabilityDescription::RecordingCapabilityDescription()
    : log_(std::make_shared<CallLog>()) {}

// Defined here because the header only declares the part classes: the unique_ptr members need the
// complete types to delete them.
RecordingCapabilityDescription::~RecordingCapabilityDescription() = default;

void RecordingCapabilityDescription::SetCapability(uint32_t id, uint32_t value) {
  log_->Add("SetCapability(" + std::to_string(id) + ", " + std::to_string(value) + ")");
}

void RecordingCapabilityDescription::SetModelName(const char* name) {
  log_->Add("SetModelName(" + TextOf(name) + ")");
}

korvel::ipcapture::IIPTextValue* RecordingCapabilityDescription::GetAddressField(uint32_t index) {
  log_->Add("GetAddressField(" + std::to_string(index) + ")");
  std::lock_guard<std::mutex> guard(partsMutex_);
  // Indexing the map inserts a null entry on first use, which is then filled. Asking twice for the
  // same index logs two lines but returns the same object.
  auto& field = addressFields_[index];
  if (field == nullptr) {
    field = std::make_unique<TextValue>(log_, "AddressField" + std::to_string(index));
  }
  return field.get();
}

korvel::ipcapture::IIPSettingDescription* RecordingCapabilityDescription::GetSetting(
    uint32_t index) {
  log_->Add("GetSetting(" + std::to_string(index) + ")");
  std::lock_guard<std::mutex> guard(partsMutex_);
  // A setting is made once for each index, so all calls on setting 2 share the prefix "Setting2"
  // however often it is fetched.
  auto& setting = settings_[index];
  if (setting == nullptr) {
    setting = std::make_unique<Setting>(log_, "Setting" + std::to_string(index));
  }
  return setting.get();
}

korvel::ipcapture::IIPResolutionDescription* RecordingCapabilityDescription::AddResolutionEntry() {
  log_->Add("AddResolutionEntry()");
  std::lock_guard<std::mutex> guard(partsMutex_);
  // Unlike the indexed parts, every call makes a new entry. All of them log as "Resolution", so
  // only their order tells them apart. The vector holds pointers, so its growth does not move
  // entries already handed out.
  resolutions_.push_back(std::make_unique<Resolution>(log_, "Resolution"));
  return resolutions_.back().get();
}

korvel::ipcapture::IIPValueList* RecordingCapabilityDescription::GetValueList(uint32_t index) {
  log_->Add("GetValueList(" + std::to_string(index) + ")");
  std::lock_guard<std::mutex> guard(partsMutex_);
  auto& list = valueLists_[index];
  if (list == nullptr) {
    list = std::make_unique<ValueList>(log_, "ValueList" + std::to_string(index));
  }
  return list.get();
}

void RecordingQueryCallback::OnQuerySucceeded() { Add("OnQuerySucceeded()"); }

void RecordingQueryCallback::OnQueryFailed(uint32_t code, const char* text) {
  Add("OnQueryFailed(" + std::to_string(code) + ", " + TextOf(text) + ")");
}

void RecordingQueryCallback::Add(std::string text) {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // The thread id is the caller's, because the callback methods run Add directly on the thread
    // they were called on.
    calls_.push_back({std::move(text), std::this_thread::get_id()});
  }
  arrived_.notify_all();
}

bool RecordingQueryCallback::WaitForCalls(std::size_t count,
                                          std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // The condition is tested before the first wait, so calls that came earlier count, and a `count`
  // of 0 returns true at once. After a time-out the result is that of a last test.
  return arrived_.wait_for(lock, timeout, [&] { return calls_.size() >= count; });
}

std::vector<RecordingQueryCallback::Call> RecordingQueryCallback::Calls() const {
  std::lock_guard<std::mutex> guard(mutex_);
  // The copy is made under the lock, so a test can go through it while more calls arrive.
  return calls_;
}

std::vector<std::string> RecordingQueryCallback::CallTexts() const {
  std::lock_guard<std::mutex> guard(mutex_);
  std::vector<std::string> texts;
  for (const Call& call : calls_) texts.push_back(call.text);
  return texts;
}

}  // namespace testsupport
