// The latest Motion JPEG picture of a camera, as the page's live stream
// sends it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct KeptPicture {
  std::shared_ptr<const std::vector<uint8_t>> jpeg;  // a whole JPEG file
  uint64_t number = 0;                               // 1 for the first picture
  uint32_t width = 0;
  uint32_t height = 0;
};
