// --record: stream 0's pictures into a Matroska file through FFmpeg's
// libavformat, each picture at the time it arrived (milliseconds from the
// first), so that a player plays it at the camera's rate. Motion JPEG as
// JPEG pictures (each with its end-of-image marker), MPEG-4 Part 2 from the
// first key picture on, its stream headers as the track's codec data.
// Nothing is written until the first picture that can begin the file; the
// file is complete once Close has written its index.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "FrameStore.h"

struct AVFormatContext;
struct AVStream;
struct AVPacket;

class MatroskaRecording final : public PictureWriter {
public:
  using Clock = std::chrono::steady_clock;

  // `rate`: the pictures per second the camera streams (asked or kept), the
  // track's default picture duration; 0 when not known.
  MatroskaRecording(std::string path, double rate);
  ~MatroskaRecording() override;
  MatroskaRecording(const MatroskaRecording&) = delete;
  MatroskaRecording& operator=(const MatroskaRecording&) = delete;

  // On the frame store's writer thread.
  bool Write(const HostFrame& frame, Clock::time_point arrived, std::string& error) override;
  // Writes the file's end; false with `error` set. Once the writer thread
  // has ended.
  bool Close(std::string& error);

  const std::string& Path() const { return path_; }
  uint64_t Pictures() const { return pictures_; }
  // The time from the first picture to the last.
  double Seconds() const;
  // "Motion JPEG 720x480", or empty before the first picture.
  const std::string& Kind() const { return kind_; }

private:
  bool Open(const HostFrame& frame, const uint8_t* data, size_t length, std::string& error);
  void Release();

  const std::string path_;
  const double rate_;
  AVFormatContext* context_ = nullptr;
  AVStream* stream_ = nullptr;
  AVPacket* packet_ = nullptr;
  std::vector<uint8_t> picture_;  // the picture being written, reused
  Clock::time_point first_;
  int64_t lastMs_ = -1;
  uint64_t pictures_ = 0;
  std::string kind_;
  bool failed_ = false;  // the file could not be begun or written: nothing more goes in
};
