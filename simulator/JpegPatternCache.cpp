/*
 * Hands out encoded test pictures from a table that lives as long as someone holds the cache.
 * Shared finds or creates the cache for a restart interval, and Picture encodes on first request
 * and returns the stored file afterwards.
 */
#include "simulator/JpegPatternCache.h"

#include "simulator/JpegCodec.h"
#include "simulator/TestPattern.h"

namespace simulator {

std::shared_ptr<JpegPatternCache> JpegPatternCache::Shared(unsigned restartInterval) {
  static std::mutex mutex;
  // Weak pointers let a cache and its pictures go with its last holder; the next call then finds
  // an expired entry and replaces it.
  static std::map<unsigned, std::weak_ptr<JpegPatternCache>> caches;
  std::lock_guard<std::mutex> lock(mutex);
  std::shared_ptr<JpegPatternCache> cache = caches[restartInterval].lock();
  if (cache == nullptr) {
    cache = std::make_shared<JpegPatternCache>(restartInterval);
    caches[restartInterval] = cache;
  }
  return cache;
}

std::shared_ptr<const std::vector<uint8_t>> JpegPatternCache::Picture(unsigned width,
                                                                      unsigned height,
                                                                      uint64_t number) {
  const Key key{width, height, static_cast<unsigned>(number % kPatternCycle)};
  // Encoded under the lock: sessions that want the same picture wait for it
  // instead of encoding it again.
  std::lock_guard<std::mutex> lock(mutex_);
  // A new key starts as a null pointer, meaning not yet encoded. A failed encoding is stored as an
  // empty vector, so it is not tried again.
  auto& picture = pictures_[key];
  if (picture == nullptr) {
    JpegEncodeOptions options;
    options.restartInterval = restartInterval_;
    picture = std::make_shared<const std::vector<uint8_t>>(JpegCodec::Encode(
        TestPattern::Picture(width, height, std::get<2>(key)), width, height, options));
  }
  return picture;
}

}  // namespace simulator
