/*
 * Writes an MPEG-4 stream to a temporary folder, has FFmpeg decode it to one raw file, and cuts
 * that file into pictures of equal size. RunDecoder does the work for both public functions and
 * keeps two results apart: whether the run succeeded, and what the decoder said. DecodeMpeg4
 * requires success and silence, while Mpeg4DecodeErrors returns just the text.
 */
#include "tests/support/Mpeg4Decoding.h"

#include <algorithm>

#include "simulator/FfmpegPeer.h"
#include "simulator/TemporaryFolder.h"

namespace testsupport {

namespace {

// Runs FFmpeg on the stream, raw pictures out (one for each decoded
// picture, whatever the time stamps say, which jump where a replay starts
// over); what its decoder said, without the raw muxer's word on those time
// stamps.
bool RunDecoder(const std::vector<uint8_t>& stream, std::vector<uint8_t>& raw, std::string& said) {
  simulator::TemporaryFolder folder("mpeg4-decode");
  const std::string in = folder.Path() + "/in.m4v";
  const std::string out = folder.Path() + "/out.yuv";
  if (!folder.Valid() || !simulator::WriteFileBytes(in, stream)) {
    said = "cannot write " + in;
    return false;
  }
  simulator::FfmpegPeer peer;
  if (!peer.Run({"-hide_banner", "-v", "error", "-nostdin", "-f", "m4v", "-i", in, "-fps_mode",
                 "passthrough", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-y", out})) {
    said = peer.LastError();
    return false;
  }
  said.clear();
  const std::string& output = peer.LastOutput();
  for (size_t at = 0; at < output.size();) {
    // A last line without a newline makes find return npos; the minimum turns that into the end of
    // the text, and the next step then ends the loop.
    const size_t end = std::min(output.find('\n', at), output.size());
    const std::string line = output.substr(at, end - at);
    if (!line.empty() && line.find("[rawvideo @") == std::string::npos) {
      said += line + "\n";
    }
    at = end + 1;
  }
  raw = simulator::ReadFileBytes(out);
  return true;
}

}  // namespace

bool DecodeMpeg4(const std::vector<uint8_t>& stream, unsigned width, unsigned height,
                 std::vector<std::vector<uint8_t>>& pictures, std::string& error) {
  std::vector<uint8_t> raw;
  if (!RunDecoder(stream, raw, error)) {
    return false;
  }
  if (!error.empty()) {
    error = "FFmpeg: " + error;
    return false;
  }
  // A 4:2:0 picture has a full luma plane and two quarter-size chroma planes: 640 x 480 gives
  // 460800 bytes. A size of 0 must not enter the loop, which would never advance.
  const size_t size = static_cast<size_t>(width) * height * 3 / 2;
  pictures.clear();
  for (size_t at = 0; size > 0 && at + size <= raw.size(); at += size) {
    pictures.emplace_back(raw.begin() + static_cast<std::ptrdiff_t>(at),
                          raw.begin() + static_cast<std::ptrdiff_t>(at + size));
  }
  if (pictures.empty()) {
    error = "FFmpeg decoded no picture";
    return false;
  }
  return true;
}

std::string Mpeg4DecodeErrors(const std::vector<uint8_t>& stream) {
  std::vector<uint8_t> raw;
  std::string said;
  // The result can be ignored because a failed run puts its reason in `said`.
  RunDecoder(stream, raw, said);
  return said;
}

}  // namespace testsupport
