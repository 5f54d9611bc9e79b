// The element's side of a camera session's frames: the memory the driver
// writes each picture into is a GstBuffer of the element's own buffer pool,
// and that very buffer is what the element pushes (no copy after the
// driver's). The pool's buffers are of the driver's largest picture; it holds
// at most kPoolBuffers, lent to the driver, waiting in the session or on
// their way downstream, so that a stalled pipeline costs bounded memory (the
// driver drops pictures meanwhile).
//
// Pictures are taken only while the element plays (SetClock with a clock):
// a live source drops what comes while it is paused, and the time stamp of
// each picture is its arrival on the pipeline's clock, as running time.
#pragma once

#include <gst/gst.h>

#include <array>
#include <cstdint>
#include <mutex>

#include "gst/session/FrameProvider.h"
#include "gst/session/SessionFrames.h"

namespace gstelement {

class BufferPoolProvider final : public mediahost::FrameProvider {
public:
  // The driver's picture limit (256000 bytes) and the room it asks beyond it
  // for the headers it writes in front of a Motion JPEG picture.
  static constexpr uint32_t kLargestRequest = 256000 + 512;
  static constexpr uint32_t kBufferSize = kLargestRequest + mediahost::SessionFrames::kEndReserve;
  static constexpr guint kPoolBuffers = 64;
  // Buffers mapped for the driver or the session at once: one per frame.
  static constexpr size_t kSlots = mediahost::SessionFrames::kFrames;

  BufferPoolProvider();
  // Lets go of the pool; buffers still downstream go when they are freed.
  ~BufferPoolProvider() override;
  BufferPoolProvider(const BufferPoolProvider&) = delete;
  BufferPoolProvider& operator=(const BufferPoolProvider&) = delete;

  // False when the pool could not be made or activated.
  bool Ready() const { return pool_ != nullptr; }

  bool Take(uint32_t capacity, mediahost::FrameBlock& block) override;
  void Give(const mediahost::FrameBlock& block) override;
  uint64_t ArrivalTime() override;

  // Playing with `clock` and the element's base time; null: not playing.
  void SetClock(GstClock* clock, GstClockTime baseTime);

  // The buffer of a picture, the caller's from now on, holding the picture
  // alone; a Motion JPEG picture with its end-of-image marker.
  GstBuffer* Finish(const mediahost::Picture& picture);

private:
  struct Slot {
    GstBuffer* buffer = nullptr;  // null: free
    GstMapInfo map{};
  };
  Slot* SlotOf(const mediahost::FrameBlock& block);

  GstBufferPool* pool_ = nullptr;
  std::mutex mutex_;
  std::array<Slot, kSlots> slots_{};  // guarded by mutex_
  GstClock* clock_ = nullptr;         // guarded by mutex_
  GstClockTime baseTime_ = 0;         // guarded by mutex_
};

}  // namespace gstelement
