// A fake host side for pictures: a frame sink whose frames are exactly the
// capacity asked for, and a stream callback. Both record every call, in
// order, into one shared call log, and the sink can be told to refuse frames.
// Safe to call from a receive thread while a test thread reads.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/Frames.h"
#include "host/StreamSettings.h"
#include "tests/support/CallLog.h"

namespace testsupport {

// Text of a four-character code ("JPEG"); unprintable bytes as '?'.
std::string FourCCText(uint32_t fourCC);

// The calls that the fake host objects saw, e.g. "LendFrame(JPEG,1164,)",
// "GetData", "SetDataLength(652)", "Finish", "OnFrame", "DeliverFrame".
class RecordingFrame final : public korvel::ipcapture::IIPFrame {
public:
  NEWORISTRA_OBJECT_SLOT0(RecordingFrame)
  // Without a buffer, GetData returns null (a broken host).
  RecordingFrame(uint32_t askedCode, uint32_t capacity, std::string owner, CallLog& log,
                 bool withBuffer = true);

  uint8_t* GetData() override;
  void SetDataLength(uint32_t length) override;
  void Finish() override;
  void SetCode(uint32_t fourCC) override;
  void SetHeight(uint32_t height) override;
  void SetWidth(uint32_t width) override;
  void SetSizeClass(uint32_t sizeClass) override;

  // What the driver asked for and set. Read once the frame is delivered.
  uint32_t askedCode = 0;
  uint32_t capacity = 0;
  std::string owner;
  uint32_t code = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t sizeClass = 0;
  uint32_t dataLength = 0;
  bool finished = false;
  bool lengthBeyondCapacity = false;  // a data length above the capacity was set

  // The first `dataLength` bytes (at most the capacity).
  std::vector<uint8_t> Bytes() const;

private:
  std::unique_ptr<uint8_t[]> storage_;  // exactly `capacity` bytes
  CallLog& log_;
};

class RecordingFrameSink final : public korvel::ipcapture::IIPFrameSink {
public:
  NEWORISTRA_OBJECT_SLOT0(RecordingFrameSink)
  RecordingFrameSink();
  explicit RecordingFrameSink(CallLog& sharedLog);

  korvel::ipcapture::IIPFrame* LendFrame(uint32_t fourCC, uint32_t capacity,
                                         const char* owner) override;
  void DeliverFrame(korvel::ipcapture::IIPFrame* frame) override;

  // The next `count` requests get no frame.
  void RefuseNextFrames(size_t count);
  // Every request gets no frame while set.
  void RefuseAllFrames(bool refuse);
  // Frames are given without a data buffer (GetData returns null) while set.
  void LendFramesWithoutBuffer(bool withoutBuffer);

  size_t RequestCount() const;  // LendFrame calls, refused ones included
  size_t LentCount() const;     // frames handed out
  size_t DeliveredCount() const;
  // Frames lent but never delivered.
  size_t OutstandingCount() const;
  // DeliverFrame calls with a frame this sink never lent (or delivered twice).
  size_t ForeignDeliveries() const;
  // The delivered frames in delivery order. They live as long as the sink.
  std::vector<const RecordingFrame*> Delivered() const;
  // Waits until at least `count` frames are delivered.
  bool WaitForDeliveries(size_t count, std::chrono::milliseconds timeout) const;

  CallLog& Log() { return log_; }

private:
  CallLog ownLog_;
  CallLog& log_;
  mutable std::mutex mutex_;
  mutable std::condition_variable delivered_;
  std::deque<std::unique_ptr<RecordingFrame>> frames_;
  std::vector<RecordingFrame*> outstanding_;
  std::vector<const RecordingFrame*> delivered_frames_;
  size_t requests_ = 0;
  size_t refuseNext_ = 0;
  bool refuseAll_ = false;
  bool withoutBuffer_ = false;
  size_t foreignDeliveries_ = 0;
};

class RecordingStreamCallback final : public korvel::ipcapture::IIPStreamCallback {
public:
  NEWORISTRA_OBJECT_SLOT0(RecordingStreamCallback)
  explicit RecordingStreamCallback(CallLog& log);

  bool OnFrame(korvel::ipcapture::IIPFrame* frame) override;
  void OnNoPicture() override;

  // Results of the next OnFrame calls, in order; true once they run out.
  void QueueFrameResults(std::vector<bool> results);
  size_t FrameCalls() const;
  size_t NoPictureCalls() const;

private:
  CallLog& log_;
  mutable std::mutex mutex_;
  std::deque<bool> results_;
  size_t frameCalls_ = 0;
  size_t noPictureCalls_ = 0;
};

}  // namespace testsupport
