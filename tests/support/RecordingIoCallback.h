// A host's I/O callback for tests: keeps every input change and I/O error in
// the order they came, and can run a hook inside each call (on the library's
// thread) to call back into the I/O object. Accepts calls from several
// threads.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "host/DigitalIO.h"

namespace testsupport {

struct IoEvent {
  bool error = false;  // OnIOError; otherwise OnInputChanged(index, state)
  uint32_t index = 0;
  int32_t state = 0;
};

class RecordingIoCallback final : public korvel::ipcapture::ICaptureIOCallback {
public:
  NEWORISTRA_OBJECT_SLOT0(RecordingIoCallback)
  using Hook = std::function<void(const IoEvent&)>;

  void OnInputChanged(uint32_t index, int32_t state) override;
  void OnIOError() override;

  std::vector<IoEvent> Events() const;
  // The input changes as (index, state), in order.
  std::vector<std::pair<uint32_t, int32_t>> InputChanges() const;
  std::size_t ErrorCount() const;
  // Wait until at least `count` input changes (or errors) have come.
  bool WaitForInputChanges(std::size_t count, std::chrono::milliseconds timeout) const;
  bool WaitForErrors(std::size_t count, std::chrono::milliseconds timeout) const;

  // Runs inside each call after it was recorded, with no lock of this object
  // held. Set it before the I/O object starts.
  void SetHook(Hook hook);

private:
  void Record(const IoEvent& event);

  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::vector<IoEvent> events_;
  Hook hook_;
};

}  // namespace testsupport
