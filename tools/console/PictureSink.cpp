/*
 * Moves frame buffers round a pool: LendFrame takes one from free_, or makes one, and notes it in
 * lent_; DeliverFrame counts what the driver put in it, copies a JPEG out and returns the buffer
 * to free_. The copy is not altered once stored, so a waiting stream takes it by shared pointer
 * and can send it without holding the mutex. That one mutex guards the pool, the counts and the
 * latest picture.
 */
#include "PictureSink.h"

#include <algorithm>
#include <iterator>

#include "HostTypes.h"

namespace {

constexpr uint8_t kEndOfImage[2] = {0xFF, 0xD9};

}  // namespace

korvel::ipcapture::IIPFrame* PictureSink::LendFrame(uint32_t /*fourCC*/, uint32_t capacity,
                                                    const char* /*owner*/) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Only lent frames are counted, but a new one is made just when free_ is empty, so no more than
  // eight exist in all. With eight out, the next request gets null.
  if (lent_.size() >= kPoolLimit) {
    ++counts_.refused;
    return nullptr;
  }
  std::unique_ptr<HostFrame> frame;
  if (!free_.empty()) {
    frame = std::move(free_.back());
    free_.pop_back();
  } else {
    frame = std::make_unique<HostFrame>();
  }
  if (frame->data.size() < capacity) frame->data.resize(capacity);
  frame->dataLength = 0;
  frame->finished = false;
  lent_.push_back(std::move(frame));
  return lent_.back().get();
}

void PictureSink::DeliverFrame(korvel::ipcapture::IIPFrame* delivered) {
  using korvel::ipcapture::kFourCCDivx;
  using korvel::ipcapture::kFourCCJpeg;
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = std::find_if(lent_.begin(), lent_.end(), [delivered](const auto& frame) {
    return frame.get() == delivered;
  });
  if (found == lent_.end()) return;  // not one of ours
  std::unique_ptr<HostFrame> frame = std::move(*found);
  lent_.erase(found);
  // Bounds the reported length by the buffer's real size, so the copy below cannot run past its
  // end.
  const size_t length = std::min<size_t>(frame->dataLength, frame->data.size());
  if (frame->finished && length > 0) {
    ++counts_.pictures;
    counts_.bytes += length;
    counts_.width = frame->width;
    counts_.height = frame->height;
    counts_.code = frame->code;
    counts_.lastPicture = std::chrono::steady_clock::now();
    if (frame->code == kFourCCJpeg) {
      auto jpeg = std::make_shared<std::vector<uint8_t>>();
      jpeg->reserve(length + sizeof kEndOfImage);
      jpeg->assign(frame->data.begin(), frame->data.begin() + static_cast<std::ptrdiff_t>(length));
      if (FrameStore::LacksEndOfImage(jpeg->data(), jpeg->size())) {
        jpeg->insert(jpeg->end(), std::begin(kEndOfImage), std::end(kEndOfImage));
      }
      latest_.jpeg = std::move(jpeg);
      // The count of all pictures serves as the number, so JPEG numbers rise but may skip.
      latest_.number = counts_.pictures;
      latest_.width = frame->width;
      latest_.height = frame->height;
      arrived_.notify_all();
    } else if (frame->code == kFourCCDivx) {
      counts_.keyWidth = frame->width;
      counts_.keyHeight = frame->height;
      counts_.keyTime = std::chrono::system_clock::now();
    }
  }
  free_.push_back(std::move(frame));
}

PictureCounts PictureSink::Counts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return counts_;
}

bool PictureSink::WaitForPicture(uint64_t after, std::chrono::milliseconds timeout,
                                 KeptPicture& picture) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!arrived_.wait_for(lock, timeout, [&] { return latest_.jpeg && latest_.number > after; })) {
    return false;
  }
  picture = latest_;
  return true;
}
