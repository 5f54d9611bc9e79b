/*
 * Wraps a platform event so that the threading classes signal and wait through one type. Set,
 * Reset and Wait pass straight through, while WaitForAny first checks and unwraps its list.
 */
#include "threading/Event.h"

#include <array>

namespace korvel {

CEvent::CEvent(bool initiallySignalled, bool manualReset)
    : event_(manualReset ? platform::Event::ResetMode::Manual : platform::Event::ResetMode::Auto,
             initiallySignalled) {}

CEvent::~CEvent() = default;

bool CEvent::Set() {
  event_.Set();
  return true;
}

bool CEvent::Reset() {
  event_.Reset();
  return true;
}

bool CEvent::Wait(uint32_t timeoutMs) { return event_.Wait(timeoutMs); }

int CEvent::WaitForAny(CEvent* const* events, std::size_t count, uint32_t timeoutMs) {
  static_assert(kMaxWaitCount == platform::Event::kMaxWaitObjects,
                "both layers accept the same number of events");
  // The count is checked before the copy because the array below has 63 slots. Pointers keep their
  // order, so the platform's index also fits the caller's list.
  if (events == nullptr || count == 0 || count > kMaxWaitCount) {
    return -1;
  }
  std::array<platform::Event*, kMaxWaitCount> platformEvents{};
  for (std::size_t i = 0; i < count; ++i) {
    if (events[i] == nullptr) {
      return -1;
    }
    platformEvents[i] = &events[i]->event_;
  }
  return platform::Event::WaitForAny(platformEvents.data(), count, timeoutMs);
}

}  // namespace korvel
