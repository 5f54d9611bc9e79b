// Pictures for the simulated camera made by the ffmpeg program: JPEG files
// (for group 2 rewritten with the restart markers that group sends) or an
// MPEG-4 Part 2 stream of FFmpeg's testsrc pattern, at the size and rate the
// host configured. Each new format is made on a thread of its own;
// until its pictures are ready the camera sends none, so the host never gets
// pictures of another format or size.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "simulator/SimulatedCamera.h"

class FfmpegPictureMaker {
public:
  using Log = std::function<void(const std::string& line)>;

  // `restartMarkers`: group 2's JPEG files get the restart markers that
  // group sends (false only to show what happens without them).
  FfmpegPictureMaker(simulator::SimulatedCamera& camera, Log log, bool restartMarkers = true);
  // Cuts a run of ffmpeg short and ends the thread.
  ~FfmpegPictureMaker();
  FfmpegPictureMaker(const FfmpegPictureMaker&) = delete;
  FfmpegPictureMaker& operator=(const FfmpegPictureMaker&) = delete;

  // Whether the ffmpeg program is on PATH.
  static bool ProgramFound();
  // What --source ffmpeg needs when ProgramFound is false, for a message.
  static const char* WhatIsMissing();

  // Makes the pictures of `format` on the caller's thread and gives them to
  // the camera: false with `error` set when ffmpeg failed.
  bool MakeNow(const simulator::StreamFormat& format, std::string& error);

  // Asks for the pictures of `format`; made on the maker's thread unless
  // they are the camera's already. Returns at once.
  void Request(const simulator::StreamFormat& format);

private:
  struct Pictures {
    std::vector<std::vector<uint8_t>> files;  // JPEG files or MPEG-4 pictures
    std::string summary;
  };

  void Run();
  bool Make(const simulator::StreamFormat& format, Pictures& pictures, std::string& error);
  // Rewrites each JPEG file with the restart interval of group 2.
  static bool AddRestartMarkers(std::vector<std::vector<uint8_t>>& files, std::string& error);
  // Gives the camera the pictures; the lock is held, so that a newer
  // request cannot be overtaken by an older result.
  void InstallLocked(const simulator::StreamFormat& format, Pictures& pictures);

  simulator::SimulatedCamera& camera_;
  const Log log_;
  const bool restartMarkers_;
  std::atomic<bool> cancel_{false};

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::optional<simulator::StreamFormat> installed_;  // what the camera sends now
  std::optional<simulator::StreamFormat> wanted_;     // what it is to send next
  std::thread thread_;
};
