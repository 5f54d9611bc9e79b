#include "StreamObjects.h"

#include <algorithm>

#include "FrameStore.h"

bool StreamCallback::OnFrame(korvel::ipcapture::IIPFrame* frame) {
  // Every frame the driver fills was lent by this host's frame store.
  static_cast<HostFrame*>(frame)->stream = stream_;
  if (frames_++ == 0) {
    // Never 0 itself, which stands for "none yet".
    firstFrame_ = std::max<Clock::rep>(1, Clock::now().time_since_epoch().count());
  }
  return true;
}

bool StreamCallback::FirstFrameTime(Clock::time_point& when) const {
  const Clock::rep first = firstFrame_.load();
  if (first == 0) {
    return false;
  }
  when = Clock::time_point(Clock::duration(first));
  return true;
}
