/*
 * Has ffmpeg make a short series of pictures in a stream format and hands them to the simulated
 * camera, either in the caller's thread (MakeNow) or on a worker thread that Request wakes.
 * wanted_ holds the one format still to be made and installed_ the one the camera has now; mutex_
 * guards both and is let go while ffmpeg runs. A newer request replaces an older one, so the
 * worker drops a result that no longer matches wanted_. When ffmpeg fails on the worker, the
 * camera gets its built-in pattern.
 */
#include "tools/camera-simulator/FfmpegPictureMaker.h"

#include <algorithm>
#include <cstdio>

#include "simulator/FfmpegPeer.h"
#include "simulator/JpegCodec.h"
#include "simulator/Mpeg4RtpPacketizer.h"
#include "simulator/ProgramSearch.h"

namespace {

using simulator::StreamFormat;

constexpr std::chrono::seconds kRunLimit{30};
constexpr unsigned kSecondsOfPictures = 2;  // then the camera starts over
// At 30 pictures/s two seconds make exactly 60; at 50 they would make 100, which is cut to 60, a
// loop of 1.2 s.
constexpr unsigned kMostPictures = 60;
// Group 2 cameras send restart markers every 10 MCUs, and their RTP layout
// has no field that says so: FFmpeg's files, which have none, get them.
constexpr unsigned kGroup2RestartInterval = 10;

bool SameFormat(const simulator::StreamFormat& a, const simulator::StreamFormat& b) {
  return a.width == b.width && a.height == b.height && a.mpeg4 == b.mpeg4 &&
         a.framesPerSecond == b.framesPerSecond;
}

std::string Describe(const simulator::StreamFormat& format) {
  char text[96];
  std::snprintf(text, sizeof(text), "%s %ux%u at %u pictures/s",
                format.mpeg4 ? "MPEG-4" : "Motion JPEG", format.width, format.height,
                format.framesPerSecond);
  return text;
}

}  // namespace

FfmpegPictureMaker::FfmpegPictureMaker(simulator::SimulatedCamera& camera, Log log,
                                       bool restartMarkers)
    : camera_(camera), log_(std::move(log)), restartMarkers_(restartMarkers) {
  // Started in the body, when camera_, log_ and restartMarkers_ are set, since Run uses them at
  // once.
  thread_ = std::thread([this] { Run(); });
}

FfmpegPictureMaker::~FfmpegPictureMaker() {
  // The worker may be inside Make, where it does not look at stopping_: this flag reaches the
  // running ffmpeg, so that join need not wait for up to kRunLimit.
  cancel_ = true;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

bool FfmpegPictureMaker::ProgramFound() { return !simulator::FindProgram("ffmpeg").empty(); }

const char* FfmpegPictureMaker::WhatIsMissing() {
  return "the ffmpeg program, and it is not on PATH (Debian: apt-get install ffmpeg)";
}

// Runs ffmpeg without the lock. On failure the camera keeps what it had, and `error` says why.
bool FfmpegPictureMaker::MakeNow(const simulator::StreamFormat& format, std::string& error) {
  Pictures pictures;
  if (!Make(format, pictures, error)) {
    return false;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  InstallLocked(format, pictures);
  return true;
}

void FfmpegPictureMaker::Request(const simulator::StreamFormat& format) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (installed_ && SameFormat(*installed_, format)) {
    wanted_.reset();  // a request for another format may be pending: this one wins
    return;
  }
  if (wanted_ && SameFormat(*wanted_, format)) {
    return;
  }
  // The old pictures go at once, so that none of the former format are sent while the new ones are
  // made. installed_ is emptied with them: going back to the former format has to make it anew.
  camera_.UseNoPictures();
  installed_.reset();
  wanted_ = format;
  wake_.notify_all();
}

void FfmpegPictureMaker::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || wanted_.has_value(); });
    if (stopping_) {
      return;
    }
    // A copy, as Request may change wanted_ once the lock is released.
    const simulator::StreamFormat format = *wanted_;
    lock.unlock();
    Pictures pictures;
    std::string error;
    const bool made = Make(format, pictures, error);
    lock.lock();
    // A cancelled run comes back as failed; without this check it would be logged and the pattern
    // put in.
    if (stopping_) {
      return;
    }
    // wanted_ is empty when the installed format was asked for again or MakeNow installed one
    // meanwhile. If it holds another format, the wait above returns at once and that one is made.
    if (!wanted_ || !SameFormat(*wanted_, format)) {
      continue;  // asked for something else meanwhile
    }
    if (made) {
      InstallLocked(format, pictures);
    } else {
      // The host still gets pictures of the size it asked for.
      log_("ffmpeg failed (" + error + "); sending the built-in pattern instead");
      camera_.UsePattern();
      // Left empty, so that the next request for this format tries ffmpeg again.
      installed_.reset();
      wanted_.reset();
    }
  }
}

bool FfmpegPictureMaker::Make(const simulator::StreamFormat& format, Pictures& pictures,
                              std::string& error) {
  simulator::FfmpegPeer ffmpeg;
  if (!ffmpeg.Available()) {
    error = "the ffmpeg program is not on PATH";
    return false;
  }
  ffmpeg.SetTimeLimit(kRunLimit);
  ffmpeg.SetCancelFlag(&cancel_);
  // A rate of 0 would give no frames and a key interval of 0, by which the frames are divided
  // below.
  const unsigned rate = std::max(1u, format.framesPerSecond);
  simulator::FfmpegVideoSource source;
  source.width = format.width;
  source.height = format.height;
  source.rate = rate;
  source.frames = std::min(kMostPictures, rate * kSecondsOfPictures);
  source.paced = false;
  if (format.mpeg4) {
    // One key picture a second, and whole groups, so that the camera's
    // loop starts over at a key picture.
    simulator::FfmpegMpeg4Settings settings;
    settings.keyInterval = std::min(rate, source.frames);
    settings.extraArguments = {"-bf", "0"};
    // At 25 pictures/s, 50 frames with a key interval of 25 stay 50. At 40, the 60 frames leave a
    // remainder of 20 and become 40, one whole group.
    source.frames -= source.frames % settings.keyInterval;
    std::vector<uint8_t> stream;
    if (!ffmpeg.WriteMpeg4Stream(source, settings, stream)) {
      error = ffmpeg.LastError();
      return false;
    }
    for (simulator::Mpeg4Picture& picture : simulator::Mpeg4RtpPacketizer::SplitPictures(stream)) {
      pictures.files.push_back(std::move(picture.bytes));
    }
  } else {
    simulator::FfmpegJpegSettings settings;
    settings.quality = 5;  // even 1280x1024 stays far below the driver's picture buffer
    if (!ffmpeg.WriteJpegFiles(source, settings, pictures.files)) {
      error = ffmpeg.LastError();
      return false;
    }
    if (camera_.Group() == 2 && restartMarkers_ && !AddRestartMarkers(pictures.files, error)) {
      return false;
    }
  }
  if (pictures.files.empty()) {
    error = "ffmpeg made no pictures";
    return false;
  }
  size_t bytes = 0;
  for (const auto& file : pictures.files) bytes += file.size();
  pictures.summary = std::to_string(pictures.files.size()) + " pictures of " + Describe(format) +
                     ", " + std::to_string(bytes / pictures.files.size() / 1024) +
                     " KiB each on average";
  if (!format.mpeg4 && camera_.Group() == 2 && restartMarkers_) {
    pictures.summary += ", restart interval " + std::to_string(kGroup2RestartInterval) +
                        " MCUs as group 2 sends them";
  }
  return true;
}

// Stops at the first file that cannot be rewritten; those before it are changed already, but Make
// then fails and none is installed.
bool FfmpegPictureMaker::AddRestartMarkers(std::vector<std::vector<uint8_t>>& files,
                                           std::string& error) {
  for (std::vector<uint8_t>& file : files) {
    std::vector<uint8_t> rewritten;
    if (!simulator::JpegCodec::SetRestartInterval(file, kGroup2RestartInterval, rewritten, error)) {
      error = "cannot add restart markers to FFmpeg's JPEG file: " + error;
      return false;
    }
    file.swap(rewritten);
  }
  return true;
}

// Needs mutex_ held. The files are moved out of `pictures`, while the summary, built in Make, is
// still there for the log. Clearing wanted_ keeps the worker from making the same format again.
void FfmpegPictureMaker::InstallLocked(const simulator::StreamFormat& format, Pictures& pictures) {
  if (format.mpeg4) {
    camera_.UseMpeg4Pictures(std::move(pictures.files));
  } else {
    camera_.UseJpegFiles(std::move(pictures.files));
  }
  installed_ = format;
  wanted_.reset();
  log_("ffmpeg made " + pictures.summary);
}
