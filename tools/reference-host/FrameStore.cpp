#include "FrameStore.h"

#include <algorithm>
#include <cstdio>

#include "HostTypes.h"

FrameStore::FrameStore(std::string folder, size_t poolLimit)
    : folder_(std::move(folder)), poolLimit_(poolLimit) {
  if (!folder_.empty()) {
    writer_ = std::thread([this] { WriteLoop(); });
  }
}

FrameStore::~FrameStore() { Finish(); }

korvel::ipcapture::IIPFrame* FrameStore::LendFrame(uint32_t /*fourCC*/, uint32_t capacity,
                                                   const char* /*owner*/) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (outstanding_ >= poolLimit_) {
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
  if (frame->data.size() < capacity) {
    frame->data.resize(capacity);
  }
  frame->dataLength = 0;
  frame->finished = false;
  frame->stream = 0;
  HostFrame* lent = frame.get();
  lent_.push_back(std::move(frame));
  ++outstanding_;
  return lent;
}

void FrameStore::DeliverFrame(korvel::ipcapture::IIPFrame* delivered) {
  std::unique_lock<std::mutex> lock(mutex_);
  auto found = std::find_if(lent_.begin(), lent_.end(),
                            [delivered](const auto& frame) { return frame.get() == delivered; });
  if (found == lent_.end()) {
    return;  // not one of ours
  }
  std::unique_ptr<HostFrame> frame = std::move(*found);
  lent_.erase(found);
  ++counts_.pictures;
  counts_.bytes += frame->dataLength;
  counts_.width = frame->width;
  counts_.height = frame->height;
  counts_.code = frame->code;
  if (folder_.empty()) {
    --outstanding_;
    free_.push_back(std::move(frame));
    return;
  }
  toWrite_.push_back(std::move(frame));
  queued_.notify_one();
}

FrameCounts FrameStore::Counts() {
  std::lock_guard<std::mutex> lock(mutex_);
  return counts_;
}

void FrameStore::Finish() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    finishing_ = true;
    queued_.notify_one();
  }
  if (writer_.joinable()) {
    writer_.join();
  }
}

void FrameStore::WriteLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    queued_.wait(lock, [this] { return finishing_ || !toWrite_.empty(); });
    if (toWrite_.empty()) {
      return;
    }
    std::unique_ptr<HostFrame> frame = std::move(toWrite_.front());
    toWrite_.pop_front();
    lock.unlock();
    WriteFrame(*frame);
    lock.lock();
    --outstanding_;
    free_.push_back(std::move(frame));
  }
}

void FrameStore::WriteFrame(const HostFrame& frame) {
  // Motion JPEG: one file per picture. MPEG-4: the pictures of a stream
  // joined into one elementary stream file, which players read as it is.
  const bool jpeg = frame.code == korvel::ipcapture::kFourCCJpeg;
  std::string path;
  const char* mode = "ab";
  if (jpeg) {
    char name[64];
    std::snprintf(name, sizeof(name), "/stream%02u_%06llu.jpg", frame.stream,
                  static_cast<unsigned long long>(++fileNumber_));
    path = folder_ + name;
    mode = "wb";
  } else {
    char name[32];
    std::snprintf(name, sizeof(name), "/stream%02u.m4v", frame.stream);
    path = folder_ + name;
  }
  if (FILE* file = std::fopen(path.c_str(), mode)) {
    std::fwrite(frame.data.data(), 1, std::min<size_t>(frame.dataLength, frame.data.size()), file);
    std::fclose(file);
  }
}
