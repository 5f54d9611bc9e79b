/*
 * Lends in-memory frames to the code under test, takes them back and logs each call, so a test can
 * check both the order of calls and the resulting picture. A frame moves from LendFrame into the
 * outstanding list, and DeliverFrame moves it on to the delivered list. The sink owns each frame
 * it lent until the sink itself is destroyed, so the pointers in both lists stay valid. The mutex
 * guards the sink's lists and counters but not a frame's fields, which a test should read after
 * delivery. The stream callback logs in the same way and answers OnFrame from a queue of prepared
 * results.
 */
#include "tests/support/RecordingFrameSink.h"

#include <algorithm>
#include <utility>

namespace testsupport {

std::string FourCCText(uint32_t fourCC) {
  std::string text;
  for (unsigned index = 0; index < 4; ++index) {
    // The lowest byte comes first: 0x4745504A gives 4A, 50, 45, 47, which reads "JPEG".
    const char character = static_cast<char>(fourCC >> (8 * index) & 0xFF);
    text.push_back(character >= 0x20 && character < 0x7F ? character : '?');
  }
  return text;
}

RecordingFrame::RecordingFrame(uint32_t askedCodeValue, uint32_t capacityValue,
                               std::string ownerText, CallLog& log, bool withBuffer)
    : askedCode(askedCodeValue),
      capacity(capacityValue),
      owner(std::move(ownerText)),
      storage_(withBuffer ? std::make_unique<uint8_t[]>(capacityValue) : nullptr),
      log_(log) {}

uint8_t* RecordingFrame::GetData() {
  log_.Add("GetData");
  return storage_.get();
}

void RecordingFrame::SetDataLength(uint32_t length) {
  log_.Add("SetDataLength(" + std::to_string(length) + ")");
  dataLength = length;
  // Stays set once a length was too large, even if a later call sets a smaller one.
  lengthBeyondCapacity = lengthBeyondCapacity || length > capacity;
}

void RecordingFrame::Finish() {
  log_.Add("Finish");
  finished = true;
}

void RecordingFrame::SetCode(uint32_t fourCC) {
  log_.Add("SetCode(" + FourCCText(fourCC) + ")");
  code = fourCC;
}

void RecordingFrame::SetHeight(uint32_t value) {
  log_.Add("SetHeight(" + std::to_string(value) + ")");
  height = value;
}

void RecordingFrame::SetWidth(uint32_t value) {
  log_.Add("SetWidth(" + std::to_string(value) + ")");
  width = value;
}

void RecordingFrame::SetSizeClass(uint32_t value) {
  log_.Add("SetSizeClass(" + std::to_string(value) + ")");
  sizeClass = value;
}

std::vector<uint8_t> RecordingFrame::Bytes() const {
  if (!storage_) {
    return {};
  }
  // dataLength is kept exactly as it was set and may exceed the buffer, so the copy is cut at the
  // capacity: length 1200 with capacity 1164 gives 1164 bytes.
  const uint32_t length = std::min(dataLength, capacity);
  return std::vector<uint8_t>(storage_.get(), storage_.get() + length);
}

RecordingFrameSink::RecordingFrameSink() : log_(ownLog_) {}

RecordingFrameSink::RecordingFrameSink(CallLog& sharedLog) : log_(sharedLog) {}

korvel::ipcapture::IIPFrame* RecordingFrameSink::LendFrame(uint32_t fourCC, uint32_t capacity,
                                                           const char* owner) {
  const std::string ownerText = owner != nullptr ? owner : "(null)";
  // Logged before the refusal check, so refused requests appear in the log too.
  log_.Add("LendFrame(" + FourCCText(fourCC) + "," + std::to_string(capacity) + "," + ownerText +
           ")");
  std::lock_guard<std::mutex> lock(mutex_);
  ++requests_;
  if (refuseAll_ || refuseNext_ > 0) {
    // The countdown also runs while all frames are refused: after RefuseNextFrames(2), two
    // requests use it up whether or not refuseAll_ is set.
    if (refuseNext_ > 0) {
      --refuseNext_;
    }
    return nullptr;
  }
  // The deque holds owning pointers, so a frame keeps its address when more frames are added.
  frames_.push_back(
      std::make_unique<RecordingFrame>(fourCC, capacity, ownerText, log_, !withoutBuffer_));
  outstanding_.push_back(frames_.back().get());
  return frames_.back().get();
}

void RecordingFrameSink::DeliverFrame(korvel::ipcapture::IIPFrame* frame) {
  // Logged before the waiters are notified, so a test that WaitForDeliveries wakes already finds
  // this entry.
  log_.Add("DeliverFrame");
  std::lock_guard<std::mutex> lock(mutex_);
  // The pointer is only compared, not dereferenced, so an unknown or null frame merely raises the
  // foreign count. A second delivery of one frame ends there too, because the first removed it
  // from outstanding_.
  const auto found = std::find(outstanding_.begin(), outstanding_.end(), frame);
  if (found == outstanding_.end()) {
    ++foreignDeliveries_;
    return;
  }
  delivered_frames_.push_back(*found);
  outstanding_.erase(found);
  delivered_.notify_all();
}

void RecordingFrameSink::RefuseNextFrames(size_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Replaces what is left of an earlier count instead of adding to it.
  refuseNext_ = count;
}

void RecordingFrameSink::RefuseAllFrames(bool refuse) {
  std::lock_guard<std::mutex> lock(mutex_);
  refuseAll_ = refuse;
}

void RecordingFrameSink::LendFramesWithoutBuffer(bool withoutBuffer) {
  std::lock_guard<std::mutex> lock(mutex_);
  withoutBuffer_ = withoutBuffer;
}

size_t RecordingFrameSink::RequestCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

size_t RecordingFrameSink::LentCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return frames_.size();
}

size_t RecordingFrameSink::DeliveredCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return delivered_frames_.size();
}

size_t RecordingFrameSink::OutstandingCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return outstanding_.size();
}

size_t RecordingFrameSink::ForeignDeliveries() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return foreignDeliveries_;
}

std::vector<const RecordingFrame*> RecordingFrameSink::Delivered() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return delivered_frames_;
}

bool RecordingFrameSink::WaitForDeliveries(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // Counts all deliveries since the sink was made, not just those after this call. Returns false
  // if the count is still too low at the time-out.
  return delivered_.wait_for(lock, timeout, [&] { return delivered_frames_.size() >= count; });
}

RecordingStreamCallback::RecordingStreamCallback(CallLog& log) : log_(log) {}

bool RecordingStreamCallback::OnFrame(korvel::ipcapture::IIPFrame* /*frame*/) {
  log_.Add("OnFrame");
  std::lock_guard<std::mutex> lock(mutex_);
  ++frameCalls_;
  // With {false, true} queued, the calls return false, true and from then on true.
  if (results_.empty()) {
    return true;
  }
  const bool result = results_.front();
  results_.pop_front();
  return result;
}

void RecordingStreamCallback::OnNoPicture() {
  log_.Add("OnNoPicture");
  std::lock_guard<std::mutex> lock(mutex_);
  ++noPictureCalls_;
}

void RecordingStreamCallback::QueueFrameResults(std::vector<bool> results) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Appends, so results queued earlier are still used first.
  results_.insert(results_.end(), results.begin(), results.end());
}

size_t RecordingStreamCallback::FrameCalls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return frameCalls_;
}

size_t RecordingStreamCallback::NoPictureCalls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return noPictureCalls_;
}

}  // namespace testsupport
