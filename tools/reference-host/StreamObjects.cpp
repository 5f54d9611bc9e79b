#include "StreamObjects.h"

#include <algorithm>

#include "FrameStore.h"

bool StreamCallback::OnFrame(korvel::ipcapture::IIPFrame* frame) {
  // Every frame the driver fills was lent by this host's frame store, and
  // its properties are set before the driver shows it here.
  HostFrame* const lent = static_cast<HostFrame*>(frame);
  lent->stream = stream_;
  width_ = lent->width;
  height_ = lent->height;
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
