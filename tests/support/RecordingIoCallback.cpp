/*
 * Stores input changes and I/O errors as events in a single list, so their relative order is kept.
 * Both callbacks go through Record, which stores the event, wakes waiting tests and then runs the
 * hook on the calling thread. The readers filter a copy of the list, while the waits count in
 * place under the lock.
 */
#include "tests/support/RecordingIoCallback.h"

#include <algorithm>

namespace testsupport {

void RecordingIoCallback::OnInputChanged(uint32_t index, int32_t state) {
  IoEvent event;
  event.index = index;
  event.state = state;
  Record(event);
}

void RecordingIoCallback::OnIOError() {
  IoEvent event;
  event.error = true;
  Record(event);
}

void RecordingIoCallback::Record(const IoEvent& event) {
  Hook hook;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(event);
    // The hook is copied under the lock and run after its release. It may thus read this object or
    // set off another callback, which would deadlock if the mutex were still held.
    hook = hook_;
  }
  arrived_.notify_all();
  // Waiters are notified before this, so a test can wake while the hook is still running.
  if (hook) hook(event);
}

std::vector<IoEvent> RecordingIoCallback::Events() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return events_;
}

std::vector<std::pair<uint32_t, int32_t>> RecordingIoCallback::InputChanges() const {
  std::vector<std::pair<uint32_t, int32_t>> changes;
  for (const IoEvent& event : Events()) {
    if (!event.error) changes.emplace_back(event.index, event.state);
  }
  return changes;
}

std::size_t RecordingIoCallback::ErrorCount() const {
  const std::vector<IoEvent> events = Events();
  return static_cast<std::size_t>(std::count_if(events.begin(), events.end(),
                                                [](const IoEvent& event) { return event.error; }));
}

bool RecordingIoCallback::WaitForInputChanges(std::size_t count,
                                              std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return arrived_.wait_for(lock, timeout, [&] {
    // Errors do not count here: two changes and one error satisfy a `count` of 2 but not 3.
    return static_cast<std::size_t>(std::count_if(
               events_.begin(), events_.end(), [](const IoEvent& e) { return !e.error; })) >= count;
  });
}

bool RecordingIoCallback::WaitForErrors(std::size_t count,
                                        std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return arrived_.wait_for(lock, timeout, [&] {
    return static_cast<std::size_t>(std::count_if(
               events_.begin(), events_.end(), [](const IoEvent& e) { return e.error; })) >= count;
  });
}

void RecordingIoCallback::SetHook(Hook hook) {
  std::lock_guard<std::mutex> lock(mutex_);
  hook_ = std::move(hook);
}

}  // namespace testsupport
