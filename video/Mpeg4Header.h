// Reads the picture size from the video object layer header of an MPEG-4
// Part 2 elementary stream (ISO/IEC 14496-2, video_object_layer).
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvel {

struct Mpeg4PictureSize {
  uint32_t width = 0;
  uint32_t height = 0;
};

// `data` must begin with a start code. The first video object layer header
// (start codes 00 00 01 20 to 2F) before the first VOP is read. False when
// there is none, when it is cut short, when its shape is not rectangular or
// when it gives a size of 0.
bool ReadMpeg4PictureSize(const uint8_t* data, size_t length, Mpeg4PictureSize& size);

}  // namespace korvel
