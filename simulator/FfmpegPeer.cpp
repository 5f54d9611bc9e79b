/*
 * Turns small settings structs into ffmpeg command lines, runs them as a child process and hands
 * back the captured datagrams, the files ffmpeg wrote, or both. Arguments are built in ffmpeg's
 * order: source first, then encoder, then output. SendRtpJpeg and SendRtpMpeg4 go through
 * CaptureWithFiles, SendJpegFileOverRtp has its own retry loop, and the Write methods use Run
 * without a socket. All of them end in RunAndCapture, which resets lastError_ and lastOutput_, so
 * read those before the next run. Address, packet size, time limit and cancel flag apply only to
 * runs started after they are set.
 */
#include "simulator/FfmpegPeer.h"

#include <cstdlib>

#include "simulator/ChildProcess.h"
#include "simulator/ProgramSearch.h"
#include "simulator/TemporaryFolder.h"
#include "simulator/UdpDatagramCapture.h"

namespace simulator {

namespace {

// Bounds the reruns after a capture with sequence gaps. Other failures end the call at once.
constexpr int kCaptureAttempts = 3;

// RTP/JPEG does not transmit Huffman tables and receivers assume the standard ones, hence
// "-huffman default": optimized tables would make the captured scans undecodable.
std::vector<std::string> JpegEncoderArguments(const FfmpegJpegSettings& settings) {
  // No slices: FFmpeg would then put restart markers into the scan that its
  // RTP packets do not announce.
  return {"-c:v",
          "mjpeg",
          "-huffman",
          "default",
          "-force_duplicated_matrix",
          settings.duplicatedMatrix ? "1" : "0",
          "-pix_fmt",
          settings.pixelFormat,
          "-q:v",
          std::to_string(settings.quality),
          "-threads",
          "1"};
}

std::vector<std::string> Mpeg4EncoderArguments(const FfmpegMpeg4Settings& settings) {
  std::vector<std::string> arguments = {"-c:v",     settings.encoder,
                                        "-g",       std::to_string(settings.keyInterval),
                                        "-q:v",     std::to_string(settings.quality),
                                        "-threads", "1"};
  // The extra arguments go last because ffmpeg lets the last of several equal options win: {"-g",
  // "10"} here overrides the keyInterval written above.
  arguments.insert(arguments.end(), settings.extraArguments.begin(), settings.extraArguments.end());
  return arguments;
}

// The two vectors must be different objects, since inserting a vector's own range into itself is
// undefined.
void Append(std::vector<std::string>& to, const std::vector<std::string>& more) {
  to.insert(to.end(), more.begin(), more.end());
}

}  // namespace

// The search runs once, here. An empty result makes Available() false, and each later run then
// fails before a process is started.
FfmpegPeer::FfmpegPeer() : program_(FindProgram("ffmpeg")) {}

std::vector<std::string> FfmpegPeer::SourceArguments(const FfmpegVideoSource& source) const {
  std::vector<std::string> arguments = {"-hide_banner", "-loglevel", "error", "-nostdin", "-y"};
  // "-re" is an input option, so it has to come before "-i". Pacing costs real time: 3 frames at
  // rate 25 take about 0.12 s, which counts against the time limit.
  if (source.paced) {
    arguments.push_back("-re");  // paced like a camera, so no datagram is lost on the way
  }
  // The defaults give "testsrc=size=640x480:rate=25". The explicit "-map" is needed by the tee
  // muxer, for which ffmpeg does not pick streams itself. What callers append after this applies
  // to the output.
  Append(arguments, {"-f", "lavfi", "-i",
                     source.pattern + "=size=" + std::to_string(source.width) + "x" +
                         std::to_string(source.height) + ":rate=" + std::to_string(source.rate),
                     "-frames:v", std::to_string(source.frames), "-map", "0:v"});
  return arguments;
}

// Needs the port of a socket that is already open, so the URL is built anew for each attempt.
// pkt_size keeps each datagram within packetSize_ bytes.
std::string FfmpegPeer::RtpUrl(uint16_t port) const {
  return "rtp://" + address_ + ":" + std::to_string(port) +
         "?pkt_size=" + std::to_string(packetSize_);
}

bool FfmpegPeer::Run(const std::vector<std::string>& arguments) {
  return RunAndCapture(arguments, nullptr);
}

// Returns true only when the process ended in time with status 0. On a failed start or wait,
// lastOutput_ stays empty and the reason is what the child object put into lastError_.
bool FfmpegPeer::RunAndCapture(const std::vector<std::string>& arguments,
                               UdpDatagramCapture* socket) {
  lastError_.clear();
  lastOutput_.clear();
  if (!Available()) {
    lastError_ = "ffmpeg not found";
    return false;
  }
  std::vector<std::string> command = {program_};
  Append(command, arguments);
  ChildProcess child;
  child.SetCancelFlag(cancel_);
  if (!child.Start(command, lastError_)) {
    return false;
  }
  // Without a socket the descriptor is -1. The callback below dereferences socket, so it relies on
  // Wait not calling it in that case.
  const int socketFd = socket != nullptr ? static_cast<int>(socket->Fd()) : -1;
  // Datagrams are taken while ffmpeg still runs, because the kernel drops what no longer fits into
  // the socket's receive buffer.
  if (!child.Wait(timeLimit_, lastError_, socketFd, [socket] { socket->ReceiveWaiting(); })) {
    return false;
  }
  // The last datagrams can still be queued in the socket when the process has already ended.
  if (socket != nullptr) {
    socket->ReceiveUntilQuiet(std::chrono::milliseconds(100), std::chrono::milliseconds(2000));
  }
  lastOutput_ = child.Output();
  if (child.ExitCode() != 0) {
    lastError_ =
        "ffmpeg ended with status " + std::to_string(child.ExitCode()) + ": " + child.Output();
    return false;
  }
  return true;
}

// Leaves capture.datagrams and files untouched unless an attempt succeeds. `files` may be a member
// of `capture`, as SendRtpJpeg passes it, because the two are filled one after the other.
bool FfmpegPeer::CaptureWithFiles(const std::vector<std::string>& arguments,
                                  const std::string& fileOutput, FfmpegCapture& capture,
                                  std::vector<std::vector<uint8_t>>& files) {
  for (int attempt = 0; attempt < kCaptureAttempts; ++attempt) {
    // Folder and socket are new for each attempt, so neither files nor late datagrams of a failed
    // attempt mix with the next one.
    TemporaryFolder folder("ffmpeg-peer");
    UdpDatagramCapture socket;
    std::string error;
    if (!folder.Valid() || !socket.Open(address_, 0, error)) {
      lastError_ = "cannot prepare the capture: " + error;
      return false;
    }
    // The tee muxer gives both outputs the very same encoded frames.
    std::vector<std::string> all = arguments;
    // Both outputs travel as one argument, split at "|":
    // "[f=rtp]<url>|[f=image2]{folder}/frame%04d.jpg". The placeholder exists because the folder
    // is only known inside this loop.
    Append(all, {"-f", "tee", "[f=rtp]" + RtpUrl(socket.Port()) + "|" + fileOutput});
    // A reference into the vector: adding another argument to `all` after this point could leave
    // it dangling.
    std::string& teeOutputs = all.back();
    const std::string placeholder = "{folder}";
    for (size_t at = teeOutputs.find(placeholder); at != std::string::npos;
         at = teeOutputs.find(placeholder)) {
      teeOutputs.replace(at, placeholder.size(), folder.Path());
    }
    if (!RunAndCapture(all, &socket)) {
      return false;
    }
    DatagramList datagrams = socket.TakeDatagrams();
    if (datagrams.empty()) {
      lastError_ = "ffmpeg sent nothing: " + lastOutput_;
      return false;
    }
    // Only lost datagrams lead to another attempt. The message is set beforehand so that it
    // remains after the last one; the next run clears it.
    if (CountSequenceGaps(datagrams) != 0) {
      lastError_ = "the capture lost datagrams (" + std::to_string(datagrams.size()) +
                   " received) in every attempt";
      continue;
    }
    capture.datagrams = std::move(datagrams);
    files.clear();
    // Must happen while `folder` is in scope, as its files belong to this attempt.
    for (const std::string& name : folder.Names()) {
      files.push_back(ReadFileBytes(folder.Path() + "/" + name));
    }
    return true;
  }
  return false;
}

bool FfmpegPeer::SendRtpJpeg(const FfmpegVideoSource& source, const FfmpegJpegSettings& settings,
                             FfmpegCapture& capture) {
  std::vector<std::string> arguments = SourceArguments(source);
  Append(arguments, JpegEncoderArguments(settings));
  // Cleared up front, so a failed call does not leave the result of an earlier one in place.
  capture = FfmpegCapture();
  // The zero-padded number makes name order equal frame order: frame0002 sorts before frame0010.
  return CaptureWithFiles(arguments, "[f=image2]{folder}/frame%04d.jpg", capture,
                          capture.jpegFiles);
}

bool FfmpegPeer::SendJpegFileOverRtp(const std::vector<uint8_t>& jpeg, unsigned copies,
                                     DatagramList& datagrams) {
  // The picture is written once and serves all attempts; only the socket is renewed in the loop.
  TemporaryFolder folder("ffmpeg-peer");
  if (!folder.Valid() || copies == 0) {
    lastError_ = "no temporary folder";
    return false;
  }
  const std::string path = folder.Path() + "/picture.jpg";
  if (!WriteFileBytes(path, jpeg)) {
    lastError_ = "cannot write " + path;
    return false;
  }
  for (int attempt = 0; attempt < kCaptureAttempts; ++attempt) {
    UdpDatagramCapture socket;
    std::string error;
    if (!socket.Open(address_, 0, error)) {
      lastError_ = "cannot prepare the capture: " + error;
      return false;
    }
    // Options before "-i" concern the input, those after it the output: the first "-c:v" names the
    // decoder, the second asks for a stream copy. "-stream_loop" counts repeats after the first
    // pass, so 3 copies need 2. Zero copies is refused above, since the unsigned subtraction would
    // wrap to a huge count.
    const std::vector<std::string> arguments = {"-hide_banner",
                                                "-loglevel",
                                                "error",
                                                "-nostdin",
                                                "-re",
                                                "-stream_loop",
                                                std::to_string(copies - 1),
                                                "-f",
                                                "image2",
                                                "-c:v",
                                                "mjpeg",
                                                "-i",
                                                path,
                                                "-map",
                                                "0:v",
                                                "-c:v",
                                                "copy",
                                                "-f",
                                                "rtp",
                                                RtpUrl(socket.Port())};
    if (!RunAndCapture(arguments, &socket)) {
      return false;
    }
    DatagramList received = socket.TakeDatagrams();
    if (received.empty()) {
      lastError_ = "ffmpeg sent nothing: " + lastOutput_;
      return false;
    }
    if (CountSequenceGaps(received) == 0) {
      datagrams = std::move(received);
      return true;
    }
    lastError_ = "the capture lost datagrams in every attempt";
  }
  return false;
}

bool FfmpegPeer::WriteJpegFiles(const FfmpegVideoSource& source, const FfmpegJpegSettings& settings,
                                std::vector<std::vector<uint8_t>>& files) {
  TemporaryFolder folder("ffmpeg-peer");
  if (!folder.Valid()) {
    lastError_ = "no temporary folder";
    return false;
  }
  std::vector<std::string> arguments = SourceArguments(source);
  Append(arguments, JpegEncoderArguments(settings));
  Append(arguments, {"-f", "image2", folder.Path() + "/frame%04d.jpg"});
  if (!Run(arguments)) {
    return false;
  }
  // Replaced only after a successful run, so on failure the caller's vector keeps its old content.
  files.clear();
  for (const std::string& name : folder.Names()) {
    files.push_back(ReadFileBytes(folder.Path() + "/" + name));
  }
  return true;
}

bool FfmpegPeer::WriteMpeg4Stream(const FfmpegVideoSource& source,
                                  const FfmpegMpeg4Settings& settings,
                                  std::vector<uint8_t>& stream) {
  TemporaryFolder folder("ffmpeg-peer");
  if (!folder.Valid()) {
    lastError_ = "no temporary folder";
    return false;
  }
  std::vector<std::string> arguments = SourceArguments(source);
  Append(arguments, Mpeg4EncoderArguments(settings));
  const std::string path = folder.Path() + "/stream.m4v";
  Append(arguments, {"-f", "m4v", path});
  if (!Run(arguments)) {
    return false;
  }
  stream = ReadFileBytes(path);
  // A status of 0 does not prove that there is data, so an empty or unreadable file counts as a
  // failure too.
  if (stream.empty()) {
    lastError_ = "ffmpeg wrote no elementary stream: " + lastOutput_;
    return false;
  }
  return true;
}

bool FfmpegPeer::SendRtpMpeg4(const FfmpegVideoSource& source, const FfmpegMpeg4Settings& settings,
                              FfmpegCapture& capture) {
  std::vector<std::string> arguments = SourceArguments(source);
  Append(arguments, Mpeg4EncoderArguments(settings));
  capture = FfmpegCapture();
  std::vector<std::vector<uint8_t>> files;
  if (!CaptureWithFiles(arguments, "[f=m4v]{folder}/stream.m4v", capture, files)) {
    return false;
  }
  // The tee output names exactly one file, so another count means the stream was not written.
  // capture.datagrams is already filled at this point, although the call fails.
  if (files.size() != 1) {
    lastError_ = "ffmpeg wrote no elementary stream file";
    return false;
  }
  capture.elementaryStream = std::move(files.front());
  return true;
}

}  // namespace simulator
