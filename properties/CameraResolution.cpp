/*
 * Walks the frame intervals with a cursor kept in the object; a stored 0 would end a caller's loop
 * early.
 */
#include "properties/CameraResolution.h"

namespace korvel {

uint32_t CameraResolution::FirstFrameInterval() {
  intervalCursor_ = 0;
  return NextFrameInterval();
}

uint32_t CameraResolution::NextFrameInterval() {
  if (intervalCursor_ >= frameIntervals_.size()) {
    return 0;
  }
  return frameIntervals_[intervalCursor_++];
}

}  // namespace korvel
