#include "gst/session/SessionFrames.h"

#include "host/HostTypes.h"

namespace mediahost {

using korvel::ipcapture::IIPFrame;
using korvel::ipcapture::kFourCCDivi;
using korvel::ipcapture::kFourCCDivx;
using korvel::ipcapture::kFourCCJpeg;

void SessionFrames::Frame::Lend(const FrameBlock& lent) {
  block = lent;
  length = 0;
  code = 0;
  width = 0;
  height = 0;
  finished = false;
}

bool SessionFrames::Frame::HoldsPicture() const {
  const bool known = code == kFourCCJpeg || code == kFourCCDivx || code == kFourCCDivi;
  return finished && known && length > 0 && block.capacity >= kEndReserve &&
         length <= block.capacity - kEndReserve;
}

SessionFrames::SessionFrames(FrameProvider& provider) : provider_(provider) {
  for (Frame& frame : frames_) free_[freeCount_++] = &frame;
}

SessionFrames::~SessionFrames() { Close(); }

SessionFrames::Frame* SessionFrames::Own(IIPFrame* frame) {
  for (Frame& own : frames_) {
    if (&own == frame) return &own;
  }
  return nullptr;
}

IIPFrame* SessionFrames::LendFrame(uint32_t /*fourCC*/, uint32_t capacity, const char* /*owner*/) {
  Frame* frame = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    lastPicture_ = Clock::now();
    if (closed_ || freeCount_ == 0 || queueCount_ >= kQueued ||
        capacity > UINT32_MAX - kEndReserve) {
      discont_ = true;
      ++refused_;
      return nullptr;
    }
    frame = free_[--freeCount_];
  }
  FrameBlock block;
  if (!provider_.Take(capacity + kEndReserve, block) || block.data == nullptr ||
      block.capacity < capacity + kEndReserve) {
    if (block.token != nullptr) provider_.Give(block);
    std::lock_guard<std::mutex> lock(mutex_);
    free_[freeCount_++] = frame;
    discont_ = true;
    ++refused_;
    return nullptr;
  }
  frame->Lend(block);
  return frame;
}

void SessionFrames::DeliverFrame(IIPFrame* delivered) {
  Frame* frame = Own(delivered);
  if (frame == nullptr) return;  // never lent by this sink
  Picture picture;
  picture.block = frame->block;
  picture.length = frame->length;
  picture.code = frame->code;
  picture.width = frame->width;
  picture.height = frame->height;
  const bool whole = frame->HoldsPicture();
  if (whole) picture.arrival = provider_.ArrivalTime();
  bool queued = false;
  bool wake = false;
  PictureTaker* taker = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    free_[freeCount_++] = frame;
    if (whole && !closed_ && queueCount_ < kQueued) {
      picture.discont = discont_;
      discont_ = false;
      // One call into the taker at a time, and none past a queued picture:
      // the order stays.
      if (taker_ != nullptr && !taking_ && queueCount_ == 0) {
        taker = taker_;
        taking_ = true;
      } else {
        Enqueue(picture);
        queued = true;
        wake = waiting_;
      }
    } else {
      discont_ = true;
    }
  }
  if (taker != nullptr) {
    queued = Hand(*taker, picture);
  } else if (wake) {
    changed_.notify_one();
  }
  if (!queued) provider_.Give(picture.block);
}

bool SessionFrames::Hand(PictureTaker& taker, const Picture& picture) {
  const PictureTaker::Verdict verdict = taker.Take(picture);
  bool kept = true;
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    taking_ = false;
    if (verdict == PictureTaker::Verdict::Declined) {
      taker_ = nullptr;
      if (!closed_ && queueCount_ < kQueued) {
        EnqueueFirst(picture);
      } else {
        kept = false;
        discont_ = true;
      }
    } else if (verdict == PictureTaker::Verdict::Stopped) {
      taker_ = nullptr;
      stopped_ = true;
    }
    // A picture the taker took is nothing the consumer waits for, unless it
    // waits for this call to end.
    wake = waiting_ && (verdict != PictureTaker::Verdict::Taken || leaving_);
  }
  if (wake) changed_.notify_one();
  return verdict != PictureTaker::Verdict::Declined || kept;
}

void SessionFrames::Enqueue(const Picture& picture) {
  queue_[(queueHead_ + queueCount_) % kQueued] = picture;
  ++queueCount_;
}

void SessionFrames::EnqueueFirst(const Picture& picture) {
  queueHead_ = (queueHead_ + kQueued - 1) % kQueued;
  queue_[queueHead_] = picture;
  ++queueCount_;
}

Picture SessionFrames::Dequeue() {
  Picture picture = queue_[queueHead_];
  queue_[queueHead_] = Picture();
  queueHead_ = (queueHead_ + 1) % kQueued;
  --queueCount_;
  return picture;
}

SessionFrames::Outcome SessionFrames::Wait(Picture& picture, Clock::time_point deadline,
                                           PictureTaker* taker) {
  std::unique_lock<std::mutex> lock(mutex_);
  bool timedOut = false;
  for (;;) {
    const bool leave = closed_ || interrupted_ || stopped_ || queueCount_ > 0 || timedOut;
    if (leave) {
      taker_ = nullptr;
      if (taking_) {
        // The taker's call may still queue a picture or stop: look again
        // once it has ended.
        leaving_ = true;
        waiting_ = true;
        changed_.wait(lock);
        waiting_ = false;
        leaving_ = false;
        continue;
      }
      // A stop no Wait told is forgotten at an interruption: the push that
      // stopped may have failed for the very pause or flush that interrupts.
      if (closed_ || interrupted_) {
        stopped_ = false;
        return closed_ ? Outcome::Closed : Outcome::Interrupted;
      }
      if (stopped_) {
        stopped_ = false;
        return Outcome::Stopped;
      }
      if (queueCount_ > 0) {
        picture = Dequeue();
        return Outcome::Picture;
      }
      return Outcome::TimedOut;
    }
    taker_ = taker;
    waiting_ = true;
    if (deadline == kNoDeadline) {
      changed_.wait(lock);
    } else {
      timedOut = changed_.wait_until(lock, deadline) == std::cv_status::timeout;
    }
    waiting_ = false;
  }
}

void SessionFrames::Interrupt() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    interrupted_ = true;
  }
  changed_.notify_all();
}

void SessionFrames::Resume() {
  std::lock_guard<std::mutex> lock(mutex_);
  interrupted_ = false;
}

std::vector<Picture> SessionFrames::TakeQueued() {
  std::vector<Picture> pictures;
  pictures.reserve(queueCount_);
  while (queueCount_ > 0) pictures.push_back(Dequeue());
  return pictures;
}

void SessionFrames::Drop() {
  std::vector<Picture> pictures;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pictures = TakeQueued();
    if (!pictures.empty()) discont_ = true;
  }
  for (const Picture& picture : pictures) provider_.Give(picture.block);
}

void SessionFrames::Close() {
  std::vector<Picture> pictures;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    pictures = TakeQueued();
  }
  changed_.notify_all();
  for (const Picture& picture : pictures) provider_.Give(picture.block);
}

SessionFrames::Clock::time_point SessionFrames::LastPicture() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lastPicture_;
}

uint64_t SessionFrames::Refused() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return refused_;
}

}  // namespace mediahost
