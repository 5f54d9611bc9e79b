// The built-in Motion JPEG pictures, encoded once for each picture size and
// number of the pattern's cycle and shared by every session of every camera
// in the process that uses the same restart interval: many streams cost one
// cycle of pictures.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

namespace simulator {

class JpegPatternCache {
public:
  // `restartInterval`: the MCUs between restart markers that the camera's
  // RTP layout needs (0: none).
  explicit JpegPatternCache(unsigned restartInterval) : restartInterval_(restartInterval) {}

  // The cache of the process for `restartInterval`, made when no camera
  // holds one.
  static std::shared_ptr<JpegPatternCache> Shared(unsigned restartInterval);

  // Picture `number` of the test pattern at this size (see TestPattern);
  // empty when libjpeg fails.
  std::shared_ptr<const std::vector<uint8_t>> Picture(unsigned width, unsigned height,
                                                      uint64_t number);

private:
  using Key = std::tuple<unsigned, unsigned, unsigned>;  // width, height, number in the cycle

  const unsigned restartInterval_;
  std::mutex mutex_;
  std::map<Key, std::shared_ptr<const std::vector<uint8_t>>> pictures_;
};

}  // namespace simulator
