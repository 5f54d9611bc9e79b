// FFmpeg or GStreamer as a receiver of the replayed recording, in a process
// of its own, with the options that receive RTP/JPEG and drop the pictures:
//   ffmpeg -protocol_whitelist file,udp,rtp -i <sdp> -map 0:v -c copy -f null -
//   gst-launch-1.0 udpsrc port=<port> caps=<RTP/JPEG> ! rtpjpegdepay ! fakesink
// Each listens on 127.0.0.1 and the port given (FFmpeg also on the port
// above it, for RTCP).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "simulator/ChildProcess.h"

namespace bench {

enum class PeerKind { Ffmpeg, Gstreamer };

const char* PeerName(PeerKind kind);
// The program's name on PATH.
const char* PeerProgram(PeerKind kind);

class PeerReceiver {
public:
  explicit PeerReceiver(PeerKind kind) : kind_(kind) {}
  ~PeerReceiver();
  PeerReceiver(const PeerReceiver&) = delete;
  PeerReceiver& operator=(const PeerReceiver&) = delete;

  // Starts the program and waits until its socket is bound to `port`.
  bool Start(uint16_t port, std::string& error);
  // Asks the program to end (SIGINT), waits a little, then ends it for good.
  void Stop();
  pid_t Pid() const { return child_.Pid(); }
  // What it printed, once stopped.
  const std::string& Output() const { return child_.Output(); }

private:
  bool WriteSessionDescription(uint16_t port, std::string& error);

  const PeerKind kind_;
  simulator::ChildProcess child_;
  std::string sdpPath_;
};

}  // namespace bench
