#include "tests/support/RecordingIOCallback.h"

#include <algorithm>

namespace testsupport {

void RecordingIOCallback::OnInputChanged(uint32_t index, int32_t state) {
  IOEvent event;
  event.index = index;
  event.state = state;
  Record(event);
}

void RecordingIOCallback::OnIOError() {
  IOEvent event;
  event.error = true;
  Record(event);
}

void RecordingIOCallback::Record(const IOEvent& event) {
  Hook hook;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(event);
    hook = hook_;
  }
  arrived_.notify_all();
  if (hook) hook(event);
}

std::vector<IOEvent> RecordingIOCallback::Events() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return events_;
}

std::vector<std::pair<uint32_t, int32_t>> RecordingIOCallback::InputChanges() const {
  std::vector<std::pair<uint32_t, int32_t>> changes;
  for (const IOEvent& event : Events()) {
    if (!event.error) changes.emplace_back(event.index, event.state);
  }
  return changes;
}

std::size_t RecordingIOCallback::ErrorCount() const {
  const std::vector<IOEvent> events = Events();
  return static_cast<std::size_t>(std::count_if(events.begin(), events.end(),
                                                [](const IOEvent& event) { return event.error; }));
}

bool RecordingIOCallback::WaitForInputChanges(std::size_t count,
                                              std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return arrived_.wait_for(lock, timeout, [&] {
    return static_cast<std::size_t>(std::count_if(
               events_.begin(), events_.end(), [](const IOEvent& e) { return !e.error; })) >= count;
  });
}

bool RecordingIOCallback::WaitForErrors(std::size_t count,
                                        std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return arrived_.wait_for(lock, timeout, [&] {
    return static_cast<std::size_t>(std::count_if(
               events_.begin(), events_.end(), [](const IOEvent& e) { return e.error; })) >= count;
  });
}

void RecordingIOCallback::SetHook(Hook hook) {
  std::lock_guard<std::mutex> lock(mutex_);
  hook_ = std::move(hook);
}

}  // namespace testsupport
