// FFmpeg as an independent peer: runs the `ffmpeg` program (fork and exec,
// no shell, with a time limit) to send RTP/JPEG or MPEG-4 Part 2 over RTP
// from its test sources to a loopback UDP socket that captures the
// datagrams, and to write its own files of the very same encoded frames.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "simulator/RtpDatagramList.h"

namespace simulator {

class UdpDatagramCapture;

struct FfmpegVideoSource {
  unsigned width = 640;
  unsigned height = 480;
  unsigned frames = 3;
  unsigned rate = 25;
  std::string pattern = "testsrc";  // a lavfi source: testsrc, testsrc2, smptebars, ...
  bool paced = true;                // frames at their rate, as a camera sends them (-re)
};

struct FfmpegJpegSettings {
  std::string pixelFormat = "yuvj420p";  // yuvj420p or yuvj422p
  unsigned quality = 3;                  // -q:v, 2 (best) .. 31
  // Both tables written; without, FFmpeg's default matrices give one table
  // for all components, which its RTP packetizer sends as one (length 64).
  bool duplicatedMatrix = true;
};

struct FfmpegMpeg4Settings {
  std::string encoder = "mpeg4";            // mpeg4 or libxvid
  unsigned keyInterval = 5;                 // -g
  unsigned quality = 5;                     // -q:v
  std::vector<std::string> extraArguments;  // more encoder options, e.g. {"-bf", "2"}
};

struct FfmpegCapture {
  DatagramList datagrams;                       // RTP datagrams in arrival order
  std::vector<std::vector<uint8_t>> jpegFiles;  // FFmpeg's own JPEG file of each frame
  std::vector<uint8_t> elementaryStream;        // the MPEG-4 stream FFmpeg sent, as a file
};

class FfmpegPeer {
public:
  FfmpegPeer();

  bool Available() const { return !program_.empty(); }
  void SetTimeLimit(std::chrono::milliseconds limit) { timeLimit_ = limit; }
  // Largest RTP datagram FFmpeg sends.
  void SetPacketSize(size_t bytes) { packetSize_ = bytes; }
  void SetAddress(const std::string& loopbackAddress) { address_ = loopbackAddress; }
  // A run ends early (failing) once *cancel becomes true.
  void SetCancelFlag(const std::atomic<bool>* cancel) { cancel_ = cancel; }

  // RTP/JPEG (-c:v mjpeg -huffman default -force_duplicated_matrix 1 -f rtp,
  // or 0) captured on a UDP socket, and the same encoded frames as JPEG
  // files.
  // A capture that lost datagrams is made again (up to three times).
  bool SendRtpJpeg(const FfmpegVideoSource& source, const FfmpegJpegSettings& settings,
                   FfmpegCapture& capture);
  // A JPEG file that FFmpeg's RTP/JPEG packetizer sends unchanged (stream
  // copy), `copies` times: the way to have FFmpeg send pictures its own
  // encoder does not make (its 4:2:2 pictures are 2x2/1x2 sampled, which
  // RTP/JPEG cannot carry).
  bool SendJpegFileOverRtp(const std::vector<uint8_t>& jpeg, unsigned copies,
                           DatagramList& datagrams);
  // FFmpeg's JPEG files of the frames alone, with the same settings.
  bool WriteJpegFiles(const FfmpegVideoSource& source, const FfmpegJpegSettings& settings,
                      std::vector<std::vector<uint8_t>>& files);
  // FFmpeg's MPEG-4 Part 2 elementary stream of the frames alone (-f m4v).
  bool WriteMpeg4Stream(const FfmpegVideoSource& source, const FfmpegMpeg4Settings& settings,
                        std::vector<uint8_t>& stream);
  // MPEG-4 Part 2 over RTP (-c:v mpeg4 -f rtp), and the same stream as a file.
  bool SendRtpMpeg4(const FfmpegVideoSource& source, const FfmpegMpeg4Settings& settings,
                    FfmpegCapture& capture);

  // Runs ffmpeg with these arguments (after the program name). True when it
  // ended with status 0 within the time limit.
  bool Run(const std::vector<std::string>& arguments);

  // What went wrong last, with FFmpeg's own messages.
  const std::string& LastError() const { return lastError_; }
  // What the last run printed (standard output and error).
  const std::string& LastOutput() const { return lastOutput_; }

private:
  // Runs ffmpeg; with a socket, its datagrams are taken while it runs and
  // until the socket falls quiet after it ended.
  bool RunAndCapture(const std::vector<std::string>& arguments, UdpDatagramCapture* socket);
  // Runs ffmpeg with a tee output: RTP to a capturing socket, and
  // `fileOutput` (a tee output in which "{folder}" stands for a temporary
  // folder) whose files are read back into `files`.
  bool CaptureWithFiles(const std::vector<std::string>& arguments, const std::string& fileOutput,
                        FfmpegCapture& capture, std::vector<std::vector<uint8_t>>& files);
  std::vector<std::string> SourceArguments(const FfmpegVideoSource& source) const;
  std::string RtpUrl(uint16_t port) const;

  std::string program_;
  std::string address_ = "127.0.0.1";
  size_t packetSize_ = 1400;
  std::chrono::milliseconds timeLimit_{60000};
  const std::atomic<bool>* cancel_ = nullptr;
  std::string lastError_;
  std::string lastOutput_;  // what the last ffmpeg run printed
};

}  // namespace simulator
