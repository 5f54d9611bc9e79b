// The frame sink of a camera session: lends the driver frames whose memory
// is the media framework's (FrameProvider), takes the filled ones and queues
// their pictures for the framework's streaming thread, which waits for them.
//
// Bounded: a fixed set of frames, each lent or free, and at most kQueued
// pictures waiting. When no frame or no room is left, or the provider has
// no memory, a lend is refused: the driver drops that picture (an MPEG-4
// stream resumes at its next key picture) and the next picture queued is
// marked discontinuous. No call waits for the consumer, and none allocates.
//
// The hand-off costs the consumer's thread a wake-up per picture, and the
// driver's thread the system call that wakes it; both only when the consumer
// actually waits. A consumer that waits with a PictureTaker has no hand-off
// at all while it waits: each picture goes to the taker on the driver's
// thread, in order, until the taker declines or stops one.
//
// Threads: LendFrame and DeliverFrame on the driver's receive threads, Wait
// on the consumer's, the rest on any.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "gst/session/FrameProvider.h"
#include "host/Frames.h"

namespace mediahost {

class SessionFrames final : public korvel::ipcapture::IIPFrameSink {
public:
  using Clock = std::chrono::steady_clock;

  // Pictures that may wait for the consumer, and frames in all.
  static constexpr size_t kQueued = 16;
  static constexpr size_t kFrames = kQueued + 4;
  // Bytes every block holds beyond what the driver asks for: a Motion JPEG
  // frame comes without its end-of-image marker, which the consumer adds.
  static constexpr uint32_t kEndReserve = 2;

  explicit SessionFrames(FrameProvider& provider);
  // Gives back the memory of every picture still queued.
  ~SessionFrames();
  SessionFrames(const SessionFrames&) = delete;
  SessionFrames& operator=(const SessionFrames&) = delete;

  korvel::ipcapture::IIPFrame* LendFrame(uint32_t fourCC, uint32_t capacity,
                                         const char* owner) override;
  void DeliverFrame(korvel::ipcapture::IIPFrame* frame) override;

  enum class Outcome {
    Picture,      // `picture` holds one; its block is the caller's now
    Interrupted,  // Interrupt was called
    Closed,       // Close was called
    TimedOut,     // the deadline passed
    Stopped,      // the taker stopped taking pictures
  };
  // No deadline: Wait waits as long as it takes.
  static constexpr Clock::time_point kNoDeadline = Clock::time_point::max();
  // Waits for the next picture until `deadline`. With `taker`, the pictures
  // that come meanwhile go to it on the driver's thread instead, the first
  // one it declines is the one Wait returns; Wait returns only once no call
  // into the taker is under way, and none comes after it.
  Outcome Wait(Picture& picture, Clock::time_point deadline, PictureTaker* taker = nullptr);
  // Wakes the waiter and keeps every later Wait from waiting, until Resume.
  void Interrupt();
  void Resume();
  // The queued pictures go back; the next one queued is discontinuous.
  void Drop();
  // No picture is queued any more; the queued ones go back; Wait returns
  // Closed from now on.
  void Close();

  // When the driver last had a whole picture (lent a frame for it, whether
  // or not one was free); the default time point before any.
  Clock::time_point LastPicture() const;
  // Lends refused so far.
  uint64_t Refused() const;

private:
  // One frame the driver may be lent: a block of the provider's while lent.
  class Frame final : public korvel::ipcapture::IIPFrame {
  public:
    NEWORISTRA_OBJECT_SLOT0(Frame)
    void Lend(const FrameBlock& block);
    uint8_t* GetData() override { return block.data; }
    void SetDataLength(uint32_t bytes) override { length = bytes; }
    void Finish() override { finished = true; }
    void SetCode(uint32_t fourCC) override { code = fourCC; }
    void SetHeight(uint32_t value) override { height = value; }
    void SetWidth(uint32_t value) override { width = value; }
    void SetSizeClass(uint32_t) override {}
    // Holds a whole picture of a known kind within its block.
    bool HoldsPicture() const;

    FrameBlock block;
    uint32_t length = 0;
    uint32_t code = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    bool finished = false;
  };

  // The frame object `frame` is, when it is one of this sink's; else null.
  Frame* Own(korvel::ipcapture::IIPFrame* frame);
  // A picture to the taker, on the driver's thread; false when it is the
  // caller's to give back.
  bool Hand(PictureTaker& taker, const Picture& picture);
  // With the lock held: the ring's end and its front (a declined picture
  // came before the ones queued meanwhile).
  void Enqueue(const Picture& picture);
  void EnqueueFirst(const Picture& picture);
  Picture Dequeue();
  // The queued pictures, taken out (with the lock held).
  std::vector<Picture> TakeQueued();

  FrameProvider& provider_;
  std::array<Frame, kFrames> frames_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::array<Frame*, kFrames> free_{};    // guarded by mutex_: the first freeCount_ are free
  size_t freeCount_ = 0;                  // guarded by mutex_
  std::array<Picture, kQueued> queue_{};  // guarded by mutex_: a ring from queueHead_
  size_t queueHead_ = 0;                  // guarded by mutex_
  size_t queueCount_ = 0;                 // guarded by mutex_
  bool interrupted_ = false;              // guarded by mutex_
  bool closed_ = false;                   // guarded by mutex_
  bool waiting_ = false;                  // guarded by mutex_: the consumer sleeps on changed_
  // guarded by mutex_: the consumer's taker while it waits, else null
  PictureTaker* taker_ = nullptr;
  bool taking_ = false;   // guarded by mutex_: a call into the taker is under way
  bool leaving_ = false;  // guarded by mutex_: the consumer waits for that call to end
  bool stopped_ = false;  // guarded by mutex_: the taker stopped; Wait has not told it yet
  bool discont_ = true;   // guarded by mutex_: the next picture queued follows a drop
  Clock::time_point lastPicture_{};  // guarded by mutex_
  uint64_t refused_ = 0;             // guarded by mutex_
};

}  // namespace mediahost
