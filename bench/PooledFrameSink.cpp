/*
 * Lends frames from a fixed pool, checks what comes back and counts it, without a lock. LendFrame
 * claims a frame through its lent flag, the borrower fills it through the setters, and
 * DeliverFrame judges it, counts it and clears the flag. That release store pairs with the acquire
 * in the next claim, which lets the plain fields of a frame pass from one thread to another.
 */
#include "bench/PooledFrameSink.h"

#include "host/HostTypes.h"

namespace bench {

// make_unique value-initialises the buffer: every page of it is written, so
// the pool is resident from the start and no picture pays for a page fault.
PooledFrame::PooledFrame(uint32_t capacity)
    : capacity_(capacity), data_(std::make_unique<uint8_t[]>(capacity)) {}

// Without this, a frame handed back unfilled would still look like its previous picture. The data
// bytes are left alone.
void PooledFrame::Prepare() {
  length_ = 0;
  code_ = 0;
  width_ = 0;
  height_ = 0;
  finished_ = false;
}

bool PooledFrame::HoldsPicture(const ExpectedPicture& expected) const {
  // The length tests come before the data is read. With the default smallest length, 1000 bytes
  // fail and 1001 pass; FF D8 is the JPEG start-of-image marker.
  return finished_ && code_ == korvel::ipcapture::kFourCCJpeg && width_ == expected.width &&
         height_ == expected.height && length_ > expected.smallestLength && length_ <= capacity_ &&
         data_[0] == 0xFF && data_[1] == 0xD8;
}

FrameSinkCounts& FrameSinkCounts::operator+=(const FrameSinkCounts& other) {
  delivered += other.delivered;
  bytes += other.bytes;
  empty += other.empty;
  malformed += other.malformed;
  refused += other.refused;
  foreign += other.foreign;
  return *this;
}

FrameSinkCounts FrameSinkCounts::operator-(const FrameSinkCounts& earlier) const {
  FrameSinkCounts spent = *this;
  // The counters only grow, so `earlier` must be an older reading of the same source, or the
  // unsigned results wrap.
  spent.delivered -= earlier.delivered;
  spent.bytes -= earlier.bytes;
  spent.empty -= earlier.empty;
  spent.malformed -= earlier.malformed;
  spent.refused -= earlier.refused;
  spent.foreign -= earlier.foreign;
  return spent;
}

PooledFrameSink::PooledFrameSink(size_t frames, uint32_t capacity, ExpectedPicture expected)
    : capacity_(capacity), expected_(expected) {
  frames_.reserve(frames);
  // The vector does not change after this, so threads can scan it without locking.
  for (size_t index = 0; index < frames; ++index) {
    frames_.push_back(std::make_unique<PooledFrame>(capacity));
  }
}

korvel::ipcapture::IIPFrame* PooledFrameSink::LendFrame(uint32_t /*fourCC*/, uint32_t capacity,
                                                        const char* /*owner*/) {
  if (capacity <= capacity_) {
    for (const auto& frame : frames_) {
      // Reset for each frame, because a failed exchange overwrites it with true. The relaxed load
      // skips taken frames cheaply; the exchange decides between threads that both saw the frame
      // free.
      bool expected = false;
      if (!frame->lent.load(std::memory_order_relaxed) &&
          frame->lent.compare_exchange_strong(expected, true, std::memory_order_acquire)) {
        frame->Prepare();
        return frame.get();
      }
    }
  }
  refused_.fetch_add(1, std::memory_order_relaxed);
  return nullptr;
}

void PooledFrameSink::DeliverFrame(korvel::ipcapture::IIPFrame* delivered) {
  PooledFrame* frame = OwnFrame(delivered);
  if (frame == nullptr) {
    foreign_.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  // A finished 500-byte frame counts as malformed, one of length 0 as empty.
  if (frame->HoldsPicture(expected_)) {
    if (observer_ != nullptr) observer_->OnPicture(*frame);
    delivered_.fetch_add(1, std::memory_order_relaxed);
    bytes_.fetch_add(frame->Length(), std::memory_order_relaxed);
  } else if (frame->Length() == 0) {
    empty_.fetch_add(1, std::memory_order_relaxed);
  } else {
    malformed_.fetch_add(1, std::memory_order_relaxed);
  }
  // Must be the last access: from here another thread may claim and reset the frame.
  frame->lent.store(false, std::memory_order_release);
}

FrameSinkCounts PooledFrameSink::Counts() const {
  // The loads are separate, so a reading taken during delivery can include a picture but not yet
  // its bytes.
  FrameSinkCounts counts;
  counts.delivered = delivered_.load(std::memory_order_relaxed);
  counts.bytes = bytes_.load(std::memory_order_relaxed);
  counts.empty = empty_.load(std::memory_order_relaxed);
  counts.malformed = malformed_.load(std::memory_order_relaxed);
  counts.refused = refused_.load(std::memory_order_relaxed);
  counts.foreign = foreign_.load(std::memory_order_relaxed);
  return counts;
}

PooledFrame* PooledFrameSink::OwnFrame(korvel::ipcapture::IIPFrame* frame) {
  for (const auto& own : frames_) {
    if (own.get() == frame) return own.get();
  }
  return nullptr;
}

}  // namespace bench
