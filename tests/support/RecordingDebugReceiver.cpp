/*
 * Collects debug messages from two interfaces into one list of records. Both entry points reduce
 * their input to a record and pass it to Add, which stores it under the lock and wakes waiting
 * tests.
 */
#include "tests/support/RecordingDebugReceiver.h"

#include <chrono>
#include <cstdarg>

#include "common/FormatString.h"

namespace testsupport {

void RecordingDebugReceiver::ReceiveDebugInfo(CDebugInfoIf* info) {
  const char* text = info->GetText();
  // Null text is stored as an empty string, with `hasText` false to tell it from a message that
  // really was empty.
  Add({info->GetLevel(), text != nullptr, text != nullptr ? text : "", ""});
}

void RecordingDebugReceiver::Message(int32_t level, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::string text = korvel::FormatStringV(format, arguments);
  va_end(arguments);
  Add({level, true, std::move(text), format});
}

void RecordingDebugReceiver::Add(DebugRecord record) {
  std::lock_guard<std::mutex> lock(mutex_);
  records_.push_back(std::move(record));
  arrived_.notify_all();
}

std::vector<DebugRecord> RecordingDebugReceiver::Records() {
  std::lock_guard<std::mutex> lock(mutex_);
  return records_;
}

std::vector<DebugRecord> RecordingDebugReceiver::Containing(const std::string& part) {
  std::vector<DebugRecord> matching;
  // Records locks the mutex itself, so this search must run without holding it.
  for (const DebugRecord& record : Records()) {
    if (record.text.find(part) != std::string::npos) {
      matching.push_back(record);
    }
  }
  return matching;
}

bool RecordingDebugReceiver::WaitFor(const std::string& part, uint32_t timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  return arrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    // Reads the list directly because the lock is already held; records from before the call match
    // too.
    for (const DebugRecord& record : records_) {
      if (record.text.find(part) != std::string::npos) return true;
    }
    return false;
  });
}

}  // namespace testsupport
