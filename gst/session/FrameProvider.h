// What a camera session asks of the media framework it serves: the memory
// each picture is written into (the framework's own buffers, so that the
// picture the driver writes is the one the framework passes on, never a
// copy) and the time stamp of a picture as it arrives.
#pragma once

#include <cstdint>

namespace mediahost {

// Memory for one picture: `capacity` bytes at `data`, and the framework's
// handle of it.
struct FrameBlock {
  void* token = nullptr;
  uint8_t* data = nullptr;
  uint32_t capacity = 0;
};

class FrameProvider {
public:
  virtual ~FrameProvider() = default;
  // Memory of at least `capacity` bytes, or false, which drops the picture.
  // Called on the driver's receive threads, which serve other streams too:
  // it never waits.
  virtual bool Take(uint32_t capacity, FrameBlock& block) = 0;
  // A block that was taken and holds no picture goes back.
  virtual void Give(const FrameBlock& block) = 0;
  // The time stamp of a picture that has just arrived, in nanoseconds.
  virtual uint64_t ArrivalTime() = 0;
};

// One picture as the driver delivered it.
struct Picture {
  FrameBlock block;
  uint32_t length = 0;  // bytes written; the block holds at least 2 bytes more
  uint32_t code = 0;    // kFourCCJpeg, kFourCCDivx (MPEG-4 key picture), kFourCCDivi
  uint32_t width = 0;
  uint32_t height = 0;
  uint64_t arrival = 0;  // ArrivalTime() when it came
  bool discont = false;  // pictures were dropped between the one before and this one
};

// Takes pictures on the driver's receive thread as they come, in place of
// the queue between that thread and the consumer's (SessionFrames::Wait).
// A call runs on a thread that serves other streams too: it must be short.
class PictureTaker {
public:
  enum class Verdict {
    Taken,     // the picture's block is the taker's now
    Declined,  // the consumer's own thread is to have this one: it is queued
    Stopped,   // taken, and the taker takes no more (the consumer hears why)
  };
  virtual Verdict Take(const Picture& picture) = 0;

protected:
  ~PictureTaker() = default;
};

}  // namespace mediahost
