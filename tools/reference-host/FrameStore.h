// The host's frame sink: lends frames from a bounded pool, takes the filled
// ones, counts them and (optionally) writes them to files on a thread of its
// own so that the driver's receive threads never wait for the disk.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Frames.h"

class HostFrame : public korvel::ipcapture::IIPFrame {
public:
  uint8_t* GetData() override { return data.data(); }
  void SetDataLength(uint32_t length) override { dataLength = length; }
  void Finish() override { finished = true; }
  void SetCode(uint32_t fourCC) override { code = fourCC; }
  void SetHeight(uint32_t value) override { height = value; }
  void SetWidth(uint32_t value) override { width = value; }
  void SetSizeClass(uint32_t value) override { sizeClass = value; }

  std::vector<uint8_t> data;
  uint32_t dataLength = 0;
  uint32_t code = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t sizeClass = 0;
  bool finished = false;
  uint32_t stream = 0;
};

struct FrameCounts {
  uint64_t pictures = 0;
  uint64_t bytes = 0;
  uint64_t refused = 0;   // lend requests the pool could not serve
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t code = 0;
};

class FrameStore : public korvel::ipcapture::IIPFrameSink {
public:
  // `folder` empty: pictures are counted, not written.
  explicit FrameStore(std::string folder, size_t poolLimit = 256);
  ~FrameStore() override;

  korvel::ipcapture::IIPFrame* LendFrame(uint32_t fourCC, uint32_t capacity,
                                         const char* owner) override;
  void DeliverFrame(korvel::ipcapture::IIPFrame* frame) override;

  FrameCounts Counts();
  // Writes what is queued and ends the writer thread.
  void Finish();

private:
  void WriteLoop();
  void WriteFrame(const HostFrame& frame);
  void Recycle(std::unique_ptr<HostFrame> frame);

  const std::string folder_;
  const size_t poolLimit_;
  std::mutex mutex_;
  std::condition_variable queued_;
  std::vector<std::unique_ptr<HostFrame>> free_;
  std::vector<std::unique_ptr<HostFrame>> lent_;
  std::deque<std::unique_ptr<HostFrame>> toWrite_;
  size_t outstanding_ = 0;
  bool finishing_ = false;
  FrameCounts counts_;
  uint64_t fileNumber_ = 0;
  std::thread writer_;
};
