/*
 * Fills and walks the lists of one camera's record. There is one cursor per list, kept in the
 * object, so two walks of the same list at once disturb each other.
 */
#include "properties/CameraProperties.h"

#include <algorithm>

namespace korvel {

void CCameraProperties::AddResolution(const CameraResolution& resolution) {
  const bool known =
      resolution.GetWidth() != 0 &&
      std::any_of(resolutions_.begin(), resolutions_.end(), [&](const CameraResolution& entry) {
        return entry.GetWidth() == resolution.GetWidth() &&
               entry.GetHeight() == resolution.GetHeight();
      });
  // A repeated size is dropped together with its frame intervals; they are not merged into the
  // entry already there.
  if (!known) {
    resolutions_.push_back(resolution);
  }
}

uint32_t CCameraProperties::FirstFormatCode() {
  formatCursor_ = 0;
  return NextFormatCode();
}

uint32_t CCameraProperties::NextFormatCode() {
  if (formatCursor_ >= formatCodes_.size()) {
    return 0;
  }
  return formatCodes_[formatCursor_++];
}

CameraResolution* CCameraProperties::FirstResolution() {
  resolutionCursor_ = 0;
  return NextResolution();
}

CameraResolution* CCameraProperties::NextResolution() {
  if (resolutionCursor_ >= resolutions_.size()) {
    return nullptr;
  }
  // The pointer leads into the vector, so a later AddResolution may leave it dangling.
  return &resolutions_[resolutionCursor_++];
}

}  // namespace korvel
