// The recorded stream the receive benchmarks replay: 600 pictures of
// 1920x1080 Motion JPEG (FFmpeg's test source at quality 3: about 64 KB a
// picture) as FFmpeg's own RTP/JPEG packetizer sends them at 100 pictures/s,
// datagrams of at most 1472 bytes (FFmpeg's default): about 45 a picture.
// It is made with FFmpeg on first use and kept in the build folder.
#pragma once

#include <cstddef>
#include <string>

namespace bench {

constexpr unsigned kRecordingWidth = 1920;
constexpr unsigned kRecordingHeight = 1080;
constexpr unsigned kRecordingPictures = 600;
constexpr unsigned kRecordingPicturesPerSecond = 100;

struct RecordingFacts {
  size_t pictures = 0;
  size_t datagrams = 0;
  double bytesPerPicture = 0;  // RTP payload
};

// Where the recording is kept unless an option says otherwise.
std::string DefaultRecordingPath();

// Loads the recording at `path`, or makes it there with FFmpeg when there
// is none (or not a whole one). False with `error` set.
bool MakeOrCheckRecording(const std::string& path, RecordingFacts& facts, std::string& error);

}  // namespace bench
