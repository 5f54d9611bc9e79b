// The console's frame sink: lends frames from a small pool, keeps the latest
// whole picture of the stream for the page and counts what came. A Motion
// JPEG picture is kept as a complete JPEG file (the end-of-image marker the
// driver leaves out is added, nothing else changes: no re-encoding); of an
// MPEG-4 stream only the latest key picture's size and time are kept.
//
// The driver calls LendFrame and DeliverFrame on its receive thread; the
// page's live streams wait for a newer picture on the server's threads.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "FrameStore.h"
#include "Frames.h"
#include "KeptPicture.h"

struct PictureCounts {
  uint64_t pictures = 0;
  uint64_t bytes = 0;
  uint64_t refused = 0;  // lend requests the pool could not serve
  uint32_t width = 0;    // of the last picture
  uint32_t height = 0;
  uint32_t code = 0;
  std::chrono::steady_clock::time_point lastPicture;  // valid once pictures > 0
  // MPEG-4: the latest key picture.
  uint32_t keyWidth = 0;
  uint32_t keyHeight = 0;
  std::chrono::system_clock::time_point keyTime;  // valid once keyWidth > 0
};

class PictureSink final : public korvel::ipcapture::IIPFrameSink {
public:
  NEWORISTRA_OBJECT_SLOT0(PictureSink)
  static constexpr size_t kPoolLimit = 8;

  PictureSink() = default;
  virtual ~PictureSink() = default;
  PictureSink(const PictureSink&) = delete;
  PictureSink& operator=(const PictureSink&) = delete;

  korvel::ipcapture::IIPFrame* LendFrame(uint32_t fourCC, uint32_t capacity,
                                         const char* owner) override;
  void DeliverFrame(korvel::ipcapture::IIPFrame* frame) override;

  PictureCounts Counts() const;
  // Waits up to `timeout` for a Motion JPEG picture numbered above `after`;
  // false when none came.
  bool WaitForPicture(uint64_t after, std::chrono::milliseconds timeout, KeptPicture& picture);

private:
  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<std::unique_ptr<HostFrame>> free_;
  std::vector<std::unique_ptr<HostFrame>> lent_;
  KeptPicture latest_;
  PictureCounts counts_;
};
