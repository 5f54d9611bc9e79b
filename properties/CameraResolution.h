// CameraResolution: one picture size a camera offers, with the intervals
// between pictures it offers at that size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvel {

class CameraResolution {
public:
  CameraResolution(uint16_t width, uint16_t height) : width_(width), height_(height) {}

  uint16_t GetWidth() const { return width_; }
  uint16_t GetHeight() const { return height_; }

  // Appends an interval in milliseconds between pictures.
  void AddFrameInterval(uint32_t intervalMs) { frameIntervals_.push_back(intervalMs); }

  // Walk over the intervals: First restarts it; each call returns the next
  // interval, or 0 when none is left.
  uint32_t FirstFrameInterval();
  uint32_t NextFrameInterval();

  const std::vector<uint32_t>& GetFrameIntervals() const { return frameIntervals_; }

private:
  std::vector<uint32_t> frameIntervals_;
  std::size_t intervalCursor_ = 0;
  uint16_t width_;
  uint16_t height_;
};

}  // namespace korvel
