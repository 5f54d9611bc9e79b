// The host's frame sink: lends frames from a bounded pool, takes the filled
// ones, counts them and (optionally) writes them to files on a thread of its
// own so that the driver's receive threads never wait for the disk. It can
// also keep the first whole picture (--snapshot) and offer the Motion JPEG
// pictures to a contact sheet.
//
// The driver's Motion JPEG frames end with the camera's scan data, without
// the end-of-image marker; every file and snapshot gets that marker, as a
// recording server adds it before it stores a picture, so that image tools
// read the file without a warning.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ContactSheet.h"
#include "Frames.h"

class HostFrame final : public korvel::ipcapture::IIPFrame {
public:
  NEWORISTRA_OBJECT_SLOT0(HostFrame)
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
  std::chrono::steady_clock::time_point arrived;  // when the driver delivered it
};

// Takes the pictures of stream 0 in delivery order, with the time each
// arrived, on the frame store's writer thread (a recording, for example).
class PictureWriter {
public:
  virtual ~PictureWriter() = default;
  // False with `error` set when the picture could not be written.
  virtual bool Write(const HostFrame& frame, std::chrono::steady_clock::time_point arrived,
                     std::string& error) = 0;
};

struct FrameCounts {
  uint64_t pictures = 0;
  uint64_t bytes = 0;
  uint64_t refused = 0;        // lend requests the pool could not serve
  uint64_t written = 0;        // pictures written to their files
  uint64_t recorded = 0;       // pictures the recorder took
  uint64_t writeFailures = 0;  // pictures that could not be written
  std::string writeError;      // why the first one could not
  uint32_t width = 0;          // of the last picture
  uint32_t height = 0;
  uint32_t code = 0;
};

class FrameStore final : public korvel::ipcapture::IIPFrameSink {
public:
  NEWORISTRA_OBJECT_SLOT0(FrameStore)
  static constexpr size_t kPoolLimit = 256;

  // `folder` empty: pictures are counted, not written. The folder must
  // exist. `recorder`, when given, gets stream 0's pictures and must
  // outlive the store's Finish.
  explicit FrameStore(std::string folder, PictureWriter* recorder = nullptr,
                      size_t poolLimit = kPoolLimit);
  virtual ~FrameStore();
  FrameStore(const FrameStore&) = delete;
  FrameStore& operator=(const FrameStore&) = delete;

  korvel::ipcapture::IIPFrame* LendFrame(uint32_t fourCC, uint32_t capacity,
                                         const char* owner) override;
  void DeliverFrame(korvel::ipcapture::IIPFrame* frame) override;

  FrameCounts Counts();
  // Writes what is queued, closes the files and ends the writer thread.
  void Finish();

  // From now on the Motion JPEG pictures are offered to `sheet` (which
  // outlives the streams).
  void SetContactSheet(ContactSheet* sheet);
  // Keeps the first whole picture from now on: a Motion JPEG picture or an
  // MPEG-4 key picture.
  void WantSnapshot();
  // Waits for it; false when none came within `timeout`.
  bool WaitForSnapshot(std::chrono::milliseconds timeout);
  // The picture kept (a complete JPEG file, or a key picture with its
  // stream headers) and its frame's code, width and height.
  std::vector<uint8_t> Snapshot(uint32_t& code, uint32_t& width, uint32_t& height);

  // Whether a JPEG file of these bytes lacks its end-of-image marker.
  static bool LacksEndOfImage(const uint8_t* data, size_t length);

private:
  void WriteLoop();
  // On the writer thread only.
  bool WriteFrame(const HostFrame& frame, std::string& error);

  const std::string folder_;
  PictureWriter* const recorder_;
  const size_t poolLimit_;
  std::mutex mutex_;
  std::condition_variable queued_;
  std::vector<std::unique_ptr<HostFrame>> free_;
  std::vector<std::unique_ptr<HostFrame>> lent_;
  std::deque<std::unique_ptr<HostFrame>> toWrite_;
  size_t outstanding_ = 0;
  bool finishing_ = false;
  FrameCounts counts_;
  std::map<uint32_t, uint64_t> streamPictures_;  // pictures delivered per stream
  ContactSheet* sheet_ = nullptr;
  std::condition_variable snapshotTaken_;
  bool snapshotWanted_ = false;
  bool haveSnapshot_ = false;
  std::vector<uint8_t> snapshot_;
  uint32_t snapshotCode_ = 0;
  uint32_t snapshotWidth_ = 0;
  uint32_t snapshotHeight_ = 0;
  std::thread writer_;

  // The writer thread's own.
  uint64_t fileNumber_ = 0;
  std::map<uint32_t, FILE*> streamFiles_;  // MPEG-4: one elementary stream file per stream
};
