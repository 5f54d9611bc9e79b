/*
 * Moves picture buffers round a loop: LendFrame hands one out from a pool, DeliverFrame takes it
 * back filled, and WriteLoop, on the store's own thread, puts it on disk or into the recorder
 * before it is pooled again. One mutex guards the lists, the counters and the snapshot; it is
 * released for disk work and for the contact sheet, while the frame belongs to a single thread.
 * Finish belongs after the last delivery, since it drains the queue once and closes the files.
 */
#include "FrameStore.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "HostTypes.h"

FrameStore::FrameStore(std::string folder, PictureWriter* recorder, size_t poolLimit)
    : folder_(std::move(folder)), recorder_(recorder), poolLimit_(poolLimit) {
  // With neither folder nor recorder no thread is needed: DeliverFrame then pools each frame at
  // once and queues nothing.
  if (!folder_.empty() || recorder_ != nullptr) {
    writer_ = std::thread([this] { WriteLoop(); });
  }
}

FrameStore::~FrameStore() { Finish(); }

korvel::ipcapture::IIPFrame* FrameStore::LendFrame(uint32_t /*fourCC*/, uint32_t capacity,
                                                   const char* /*owner*/) {
  std::lock_guard<std::mutex> lock(mutex_);
  // outstanding_ counts frames that are lent, queued or being written, so a slow disk uses up the
  // pool: with a limit of 256, the 257th request gets null. That bounds the memory.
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
  // A pooled buffer never shrinks: one of 40000 bytes lent for 30000 keeps its size.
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

namespace {

constexpr uint8_t kEndOfImage[2] = {0xFF, 0xD9};

}  // namespace

bool FrameStore::LacksEndOfImage(const uint8_t* data, size_t length) {
  return length < 2 || data[length - 2] != kEndOfImage[0] || data[length - 1] != kEndOfImage[1];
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
  frame->arrived = std::chrono::steady_clock::now();
  // dataLength is set from outside, so it is cut to the buffer: 70000 claimed in 65536 bytes
  // counts as 65536.
  const size_t length = std::min<size_t>(frame->dataLength, frame->data.size());
  const bool jpeg = frame->code == korvel::ipcapture::kFourCCJpeg;
  ++counts_.pictures;
  counts_.bytes += length;
  counts_.width = frame->width;
  counts_.height = frame->height;
  counts_.code = frame->code;
  const uint64_t number = ++streamPictures_[frame->stream];
  if (snapshotWanted_ && !haveSnapshot_ && length > 0 &&
      (jpeg || frame->code == korvel::ipcapture::kFourCCDivx)) {
    snapshot_.assign(frame->data.begin(),
                     frame->data.begin() + static_cast<std::ptrdiff_t>(length));
    if (jpeg && LacksEndOfImage(snapshot_.data(), snapshot_.size())) {
      snapshot_.insert(snapshot_.end(), std::begin(kEndOfImage), std::end(kEndOfImage));
    }
    snapshotCode_ = frame->code;
    snapshotWidth_ = frame->width;
    snapshotHeight_ = frame->height;
    haveSnapshot_ = true;
    snapshotTaken_.notify_all();
  }
  ContactSheet* const sheet = jpeg ? sheet_ : nullptr;
  if (sheet != nullptr) {
    // The sheet copies what it keeps; the frame is this host's until it is
    // queued or pooled again below.
    lock.unlock();
    sheet->Offer(frame->stream, number, frame->data.data(), length);
    lock.lock();
  }
  // With a recorder and no folder, stream 0's frame is queued and stream 1's goes straight back to
  // the pool.
  if (folder_.empty() && (recorder_ == nullptr || frame->stream != 0)) {
    --outstanding_;
    free_.push_back(std::move(frame));
    return;
  }
  toWrite_.push_back(std::move(frame));
  queued_.notify_one();
}

void FrameStore::SetContactSheet(ContactSheet* sheet) {
  std::lock_guard<std::mutex> lock(mutex_);
  sheet_ = sheet;
}

void FrameStore::WantSnapshot() {
  std::lock_guard<std::mutex> lock(mutex_);
  snapshotWanted_ = true;
}

bool FrameStore::WaitForSnapshot(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate is tested before sleeping, so a snapshot taken before this call returns true at
  // once.
  return snapshotTaken_.wait_for(lock, timeout, [this] { return haveSnapshot_; });
}

std::vector<uint8_t> FrameStore::Snapshot(uint32_t& code, uint32_t& width, uint32_t& height) {
  std::lock_guard<std::mutex> lock(mutex_);
  code = snapshotCode_;
  width = snapshotWidth_;
  height = snapshotHeight_;
  return snapshot_;
}

FrameCounts FrameStore::Counts() {
  std::lock_guard<std::mutex> lock(mutex_);
  return counts_;
}

void FrameStore::Finish() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the mutex, so that the writer cannot miss it between its test and its sleep.
    finishing_ = true;
    queued_.notify_one();
  }
  if (writer_.joinable()) {
    writer_.join();
  }
  for (auto& entry : streamFiles_) {
    // fwrite buffers, so a full disk may show only at fclose. The writer has ended by now, so
    // streamFiles_ needs no lock; a null entry is a file that could not be opened.
    if (entry.second != nullptr && std::fclose(entry.second) != 0) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (counts_.writeError.empty()) counts_.writeError = std::strerror(errno);
      ++counts_.writeFailures;
    }
  }
  streamFiles_.clear();
}

void FrameStore::WriteLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    queued_.wait(lock, [this] { return finishing_ || !toWrite_.empty(); });
    // Finishing alone does not end the thread: pictures still queued are written first.
    if (toWrite_.empty()) {
      return;
    }
    std::unique_ptr<HostFrame> frame = std::move(toWrite_.front());
    toWrite_.pop_front();
    lock.unlock();
    std::string error;
    const bool toFile = !folder_.empty();
    const bool written = !toFile || WriteFrame(*frame, error);
    const bool toRecord = recorder_ != nullptr && frame->stream == 0;
    const bool recorded = toRecord && recorder_->Write(*frame, frame->arrived, error);
    lock.lock();
    if (toFile && written) ++counts_.written;
    if (recorded) ++counts_.recorded;
    // A picture that fails both in its file and in the recorder counts as one failure.
    if ((toFile && !written) || (toRecord && !recorded)) {
      ++counts_.writeFailures;
      if (counts_.writeError.empty()) counts_.writeError = error;
    }
    --outstanding_;
    free_.push_back(std::move(frame));
  }
}

bool FrameStore::WriteFrame(const HostFrame& frame, std::string& error) {
  const size_t length = std::min<size_t>(frame.dataLength, frame.data.size());
  // Motion JPEG: one file per picture. MPEG-4: the pictures of a stream
  // joined into one elementary stream file, which players read as it is;
  // the file is made anew by the first picture of this run.
  if (frame.code == korvel::ipcapture::kFourCCJpeg) {
    // fileNumber_ runs across the streams: stream 0's first picture is stream00_000001.jpg, and
    // stream 1's right after it stream01_000002.jpg.
    char name[64];
    std::snprintf(name, sizeof(name), "/stream%02u_%06llu.jpg", frame.stream,
                  static_cast<unsigned long long>(++fileNumber_));
    const std::string path = folder_ + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
      error = path + ": " + std::strerror(errno);
      return false;
    }
    bool written = std::fwrite(frame.data.data(), 1, length, file) == length;
    if (written && LacksEndOfImage(frame.data.data(), length)) {
      written = std::fwrite(kEndOfImage, 1, sizeof kEndOfImage, file) == sizeof kEndOfImage;
    }
    // Saved because fclose may change errno. fclose stands first in the test below, so the file is
    // closed even after a failed write.
    const int writeErrno = errno;
    if (std::fclose(file) != 0 || !written) {
      error = path + ": " + std::strerror(written ? errno : writeErrno);
      return false;
    }
    return true;
  }
  // A reference into the map, so a file opened below stays there for the stream's later pictures.
  // After a failed open the null stays and the next picture tries again.
  FILE*& file = streamFiles_[frame.stream];
  char name[32];
  std::snprintf(name, sizeof(name), "/stream%02u.m4v", frame.stream);
  if (file == nullptr) {
    file = std::fopen((folder_ + name).c_str(), "wb");
    if (file == nullptr) {
      error = folder_ + name + ": " + std::strerror(errno);
      return false;
    }
  }
  if (std::fwrite(frame.data.data(), 1, length, file) != length) {
    error = folder_ + name + ": " + std::strerror(errno);
    return false;
  }
  return true;
}
