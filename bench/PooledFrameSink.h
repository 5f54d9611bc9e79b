// A fake host side for long runs of many streams (benchmarks): a frame sink
// that lends frames from a fixed pool made up front, looks at each delivered
// frame, counts it and takes it back, and a stream callback that counts. No
// call allocates, logs or waits for another, so what they cost stays out of
// the figures; RecordingFrameSink, which keeps every frame and every call,
// is the one for tests that look at pictures and calls.
// Safe to call from many receive threads at once while another thread reads.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/Frames.h"
#include "host/StreamSettings.h"

namespace bench {

// What a delivered frame must hold to count as a picture.
struct ExpectedPicture {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t smallestLength = 1000;  // the rebuilt headers alone are about 600 bytes
};

// A reusable frame of the pool, its buffer made (and made resident) with it.
class PooledFrame final : public korvel::ipcapture::IIPFrame {
public:
  NEWORISTRA_OBJECT_SLOT0(PooledFrame)
  explicit PooledFrame(uint32_t capacity);

  void Prepare();
  uint8_t* GetData() override { return data_.get(); }
  void SetDataLength(uint32_t length) override { length_ = length; }
  void Finish() override { finished_ = true; }
  void SetCode(uint32_t fourCC) override { code_ = fourCC; }
  void SetHeight(uint32_t height) override { height_ = height; }
  void SetWidth(uint32_t width) override { width_ = width; }
  void SetSizeClass(uint32_t) override {}

  uint32_t Capacity() const { return capacity_; }
  uint32_t Length() const { return length_; }
  // The data set, at most the capacity.
  const uint8_t* Data() const { return data_.get(); }
  // A JPEG picture of the expected size, as far as a cheap look tells (the
  // rebuilt file ends with the scan data as the camera sent it, without an
  // end-of-image marker).
  bool HoldsPicture(const ExpectedPicture& expected) const;

  std::atomic<bool> lent{false};

private:
  const uint32_t capacity_;
  std::unique_ptr<uint8_t[]> data_;
  uint32_t length_ = 0;
  uint32_t code_ = 0;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  bool finished_ = false;
};

struct FrameSinkCounts {
  uint64_t delivered = 0;  // frames holding a whole picture
  uint64_t bytes = 0;      // their data
  uint64_t empty = 0;      // lent and handed back without a picture
  uint64_t malformed = 0;  // handed back with something else
  uint64_t refused = 0;    // a lend answered with no frame
  uint64_t foreign = 0;    // handed a frame this sink never lent

  FrameSinkCounts& operator+=(const FrameSinkCounts& other);
  FrameSinkCounts operator-(const FrameSinkCounts& earlier) const;
  // Frames that did not come back as a picture, and lends refused.
  uint64_t Amiss() const { return empty + malformed + refused + foreign; }
};

// Told of every frame that holds a picture, on the delivering thread, before
// the frame goes back to the pool.
class IPictureObserver {
public:
  virtual ~IPictureObserver() = default;
  virtual void OnPicture(const PooledFrame& frame) = 0;
};

class PooledFrameSink final : public korvel::ipcapture::IIPFrameSink {
public:
  NEWORISTRA_OBJECT_SLOT0(PooledFrameSink)
  // `frames` frames of `capacity` bytes each; a lend asking for more gets none.
  PooledFrameSink(size_t frames, uint32_t capacity, ExpectedPicture expected);

  korvel::ipcapture::IIPFrame* LendFrame(uint32_t fourCC, uint32_t capacity,
                                         const char* owner) override;
  void DeliverFrame(korvel::ipcapture::IIPFrame* frame) override;

  // Set before the first picture; null for none.
  void SetPictureObserver(IPictureObserver* observer) { observer_ = observer; }
  FrameSinkCounts Counts() const;

private:
  PooledFrame* OwnFrame(korvel::ipcapture::IIPFrame* frame);

  const uint32_t capacity_;
  const ExpectedPicture expected_;
  std::vector<std::unique_ptr<PooledFrame>> frames_;
  IPictureObserver* observer_ = nullptr;
  std::atomic<uint64_t> delivered_{0};
  std::atomic<uint64_t> bytes_{0};
  std::atomic<uint64_t> empty_{0};
  std::atomic<uint64_t> malformed_{0};
  std::atomic<uint64_t> refused_{0};
  std::atomic<uint64_t> foreign_{0};
};

// One stream's callback: counts its pictures and its "no picture" calls.
class CountingStreamCallback final : public korvel::ipcapture::IIPStreamCallback {
public:
  NEWORISTRA_OBJECT_SLOT0(CountingStreamCallback)
  bool OnFrame(korvel::ipcapture::IIPFrame*) override {
    frames_.fetch_add(1, std::memory_order_relaxed);
    return true;
  }
  void OnNoPicture() override { noPicture_.fetch_add(1, std::memory_order_relaxed); }

  uint64_t Frames() const { return frames_.load(std::memory_order_relaxed); }
  uint64_t NoPicture() const { return noPicture_.load(std::memory_order_relaxed); }

private:
  std::atomic<uint64_t> frames_{0};
  std::atomic<uint64_t> noPicture_{0};
};

}  // namespace bench
