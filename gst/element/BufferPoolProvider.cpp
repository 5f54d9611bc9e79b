/*
 * Lends pool buffers, mapped for writing, as the memory blocks pictures are written into, and ends
 * each loan by returning the buffer to the pool or handing it out as a finished picture. Take
 * fills a free slot and passes the slot's address out as the block's token; Give and Finish find
 * the slot again by that token and empty it. SetClock decides whether blocks are lent at all, and
 * its base time is what ArrivalTime subtracts. One mutex guards slots and clock, since the calls
 * may come from different threads.
 */
#include "gst/element/BufferPoolProvider.h"

#include "host/HostTypes.h"

namespace gstelement {

namespace {

constexpr uint8_t kMarker = 0xFF;
constexpr uint8_t kEndOfImage = 0xD9;

}  // namespace

BufferPoolProvider::BufferPoolProvider() {
  GstBufferPool* pool = gst_buffer_pool_new();
  GstStructure* config = gst_buffer_pool_get_config(pool);
  // With a minimum of 0 nothing is allocated up front; buffers are made on demand up to the
  // maximum. set_config takes over config, so it is not freed here.
  gst_buffer_pool_config_set_params(config, nullptr, kBufferSize, 0, kPoolBuffers);
  if (!gst_buffer_pool_set_config(pool, config) || !gst_buffer_pool_set_active(pool, TRUE)) {
    gst_object_unref(pool);
    return;
  }
  pool_ = pool;
}

BufferPoolProvider::~BufferPoolProvider() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (Slot& slot : slots_) {
    if (slot.buffer == nullptr) continue;
    gst_buffer_unmap(slot.buffer, &slot.map);
    gst_buffer_unref(slot.buffer);
    slot.buffer = nullptr;
  }
  if (clock_ != nullptr) gst_object_unref(clock_);
  if (pool_ != nullptr) {
    gst_buffer_pool_set_active(pool_, FALSE);
    gst_object_unref(pool_);
  }
}

void BufferPoolProvider::SetClock(GstClock* clock, GstClockTime baseTime) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (clock_ != nullptr) gst_object_unref(clock_);
  clock_ = clock != nullptr ? GST_CLOCK(gst_object_ref(clock)) : nullptr;
  baseTime_ = baseTime;
}

bool BufferPoolProvider::Take(uint32_t capacity, mediahost::FrameBlock& block) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (pool_ == nullptr || clock_ == nullptr || capacity > kBufferSize) return false;
  Slot* free = nullptr;
  for (Slot& slot : slots_) {
    if (slot.buffer == nullptr) {
      free = &slot;
      break;
    }
  }
  if (free == nullptr) return false;
  // Never waits: with every buffer out, the picture is dropped.
  GstBufferPoolAcquireParams params{};
  params.flags = GST_BUFFER_POOL_ACQUIRE_FLAG_DONTWAIT;
  GstBuffer* buffer = nullptr;
  if (gst_buffer_pool_acquire_buffer(pool_, &buffer, &params) != GST_FLOW_OK) return false;
  if (!gst_buffer_map(buffer, &free->map, GST_MAP_WRITE)) {
    gst_buffer_unref(buffer);
    return false;
  }
  // The slot counts as taken only from here, so a failed acquire or map leaves it free.
  free->buffer = buffer;
  block.token = free;
  block.data = free->map.data;
  block.capacity = static_cast<uint32_t>(free->map.size);
  return true;
}

BufferPoolProvider::Slot* BufferPoolProvider::SlotOf(const mediahost::FrameBlock& block) {
  for (Slot& slot : slots_) {
    if (&slot == block.token && slot.buffer != nullptr) return &slot;
  }
  return nullptr;
}

void BufferPoolProvider::Give(const mediahost::FrameBlock& block) {
  std::lock_guard<std::mutex> lock(mutex_);
  Slot* slot = SlotOf(block);
  if (slot == nullptr) return;
  gst_buffer_unmap(slot->buffer, &slot->map);
  gst_buffer_unref(slot->buffer);  // back to the pool
  slot->buffer = nullptr;
}

uint64_t BufferPoolProvider::ArrivalTime() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (clock_ == nullptr) return 0;
  const GstClockTime now = gst_clock_get_time(clock_);
  // Clamped, because the unsigned difference would wrap for a clock behind the base time.
  return now > baseTime_ ? now - baseTime_ : 0;
}

GstBuffer* BufferPoolProvider::Finish(const mediahost::Picture& picture) {
  std::lock_guard<std::mutex> lock(mutex_);
  Slot* slot = SlotOf(picture.block);
  if (slot == nullptr) return nullptr;
  gsize length = picture.length;
  uint8_t* data = slot->map.data;
  // The driver's Motion JPEG frames end with the scan data; a JPEG file
  // ends with the end-of-image marker. The block has room for it.
  const bool ended = length >= 2 && data[length - 2] == kMarker && data[length - 1] == kEndOfImage;
  // A picture of 1000 bytes without the marker becomes 1002; one that already has it, or has no
  // room, keeps its length.
  if (picture.code == korvel::ipcapture::kFourCCJpeg && !ended && length + 2 <= slot->map.size) {
    data[length++] = kMarker;
    data[length++] = kEndOfImage;
  }
  GstBuffer* buffer = slot->buffer;
  // The mapping ends before the buffer changes hands; its size is then cut from the whole block to
  // the picture.
  gst_buffer_unmap(buffer, &slot->map);
  slot->buffer = nullptr;
  gst_buffer_set_size(buffer, static_cast<gssize>(length));
  return buffer;
}

}  // namespace gstelement
