/*
 * Provides the recorded RTP stream that benchmarks replay, making it with FFmpeg when the file
 * cannot be loaded or has the wrong number of pictures. MakeOrCheckRecording judges a file by the
 * facts counted from its datagrams, and a new recording is read back from disk and passes the same
 * check.
 */
#include "bench/Recording.h"

#include <sys/stat.h>

#include <cstdio>

#include "simulator/FfmpegPeer.h"
#include "simulator/RtpDatagramList.h"

namespace bench {

namespace {

constexpr size_t kFfmpegPacketSize = 1472;
constexpr unsigned kQuality = 3;
constexpr auto kMakingTimeLimit = std::chrono::minutes(2);

RecordingFacts FactsOf(const simulator::DatagramList& datagrams) {
  RecordingFacts facts;
  size_t payload = 0;
  for (const simulator::Datagram& datagram : datagrams) {
    // RTP/JPEG sets the marker bit on the last packet of a picture, so counting markers counts
    // complete picture ends.
    facts.pictures += simulator::DatagramMarker(datagram);
    // A datagram no longer than the RTP header adds nothing; the test keeps the unsigned
    // subtraction from wrapping.
    payload += datagram.size() > simulator::kRtpHeaderLength
                   ? datagram.size() - simulator::kRtpHeaderLength
                   : 0;
  }
  facts.datagrams = datagrams.size();
  facts.bytesPerPicture =
      facts.pictures == 0 ? 0 : static_cast<double>(payload) / static_cast<double>(facts.pictures);
  return facts;
}

bool MakeRecording(const std::string& path, std::string& error) {
  simulator::FfmpegPeer ffmpeg;
  if (!ffmpeg.Available()) {
    error = "ffmpeg is needed to make the recording " + path;
    return false;
  }
  ffmpeg.SetPacketSize(kFfmpegPacketSize);
  ffmpeg.SetTimeLimit(kMakingTimeLimit);
  simulator::FfmpegVideoSource source;
  source.width = kRecordingWidth;
  source.height = kRecordingHeight;
  source.frames = kRecordingPictures;
  source.rate = kRecordingPicturesPerSecond;
  source.pattern = "testsrc";
  simulator::FfmpegJpegSettings settings;
  settings.quality = kQuality;
  simulator::FfmpegCapture capture;
  std::fprintf(stderr, "making the recording %s with FFmpeg (%u s)...\n", path.c_str(),
               kRecordingPictures / kRecordingPicturesPerSecond);
  if (!ffmpeg.SendRtpJpeg(source, settings, capture)) {
    error = "FFmpeg did not make the recording: " + ffmpeg.LastError();
    return false;
  }
  const std::string folder = path.substr(0, path.find_last_of('/'));
  // For "data/a.rtp" the folder is "data". A path without a slash comes back whole from substr and
  // needs no folder. Only the last level is created, and the result is ignored because the folder
  // may exist already; a folder that is really lacking shows up when saving fails.
  if (!folder.empty() && folder != path) mkdir(folder.c_str(), 0755);
  if (!simulator::SaveDatagrams(capture.datagrams, path)) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace

std::string DefaultRecordingPath() {
  return std::string(NEWORISTRA_BENCH_DATA_DIR) + "/recording-1080p-mjpeg.rtp";
}

bool MakeOrCheckRecording(const std::string& path, RecordingFacts& facts, std::string& error) {
  simulator::DatagramList datagrams;
  // The count is evaluated only after a successful load. A recording cut short has too few markers
  // and is made again.
  if (!simulator::LoadDatagrams(path, datagrams) ||
      FactsOf(datagrams).pictures != kRecordingPictures) {
    if (!MakeRecording(path, error)) return false;
    if (!simulator::LoadDatagrams(path, datagrams)) {
      error = "cannot read back " + path;
      return false;
    }
  }
  // Filled in before the check, so the caller gets the counts even when they are refused.
  facts = FactsOf(datagrams);
  if (facts.pictures != kRecordingPictures) {
    error = path + " holds " + std::to_string(facts.pictures) + " pictures, not " +
            std::to_string(kRecordingPictures);
    return false;
  }
  return true;
}

}  // namespace bench
