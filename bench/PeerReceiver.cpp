/*
 * Runs FFmpeg or GStreamer as a child process that takes in RTP/JPEG on a local UDP port. Start
 * finds the program, makes sure the port is free, launches the command and then polls the kernel's
 * socket table until the port appears, so the caller can send without losing the first packets.
 * Any line printed before that point counts as a failure. Stop interrupts the child, and the
 * destructor also removes the session file that FFmpeg reads.
 */
#include "bench/PeerReceiver.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "bench/ProcessStatistics.h"
#include "simulator/ProgramSearch.h"

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kBindTimeLimit = std::chrono::seconds(20);
constexpr auto kEndTimeLimit = std::chrono::seconds(5);
// Raw UDP datagrams do not describe themselves, so the depayloader has to be told the format. 26
// is RTP's static payload type for JPEG, with a 90 kHz clock.
constexpr const char* kJpegCaps =
    "application/x-rtp,media=video,clock-rate=90000,encoding-name=JPEG,payload=26";

// Looks for an IPv4 UDP socket on this port, whichever process owns it and whatever local address
// it has.
bool PortBound(uint16_t port) {
  const auto sockets = ReadUdpDropsByLocalPort();
  return sockets.find(port) != sockets.end();
}

}  // namespace

const char* PeerName(PeerKind kind) { return kind == PeerKind::Ffmpeg ? "FFmpeg" : "GStreamer"; }

const char* PeerProgram(PeerKind kind) {
  return kind == PeerKind::Ffmpeg ? "ffmpeg" : "gst-launch-1.0";
}

PeerReceiver::~PeerReceiver() {
  Stop();
  if (!sdpPath_.empty()) unlink(sdpPath_.c_str());
}

bool PeerReceiver::WriteSessionDescription(uint16_t port, std::string& error) {
  // Stored before writing, so the destructor also removes a file that was only partly written. The
  // process id keeps runs at the same time apart.
  sdpPath_ = "/tmp/bench-peer-" + std::to_string(getpid()) + ".sdp";
  std::ofstream file(sdpPath_, std::ios::trunc);
  file << "v=0\r\n"
       << "o=- 0 0 IN IP4 127.0.0.1\r\n"
       << "s=replayed camera\r\n"
       << "c=IN IP4 127.0.0.1\r\n"
       << "t=0 0\r\n"
       << "m=video " << port << " RTP/AVP 26\r\n"
       << "a=rtpmap:26 JPEG/90000\r\n";
  // Pushes the text out before FFmpeg opens the file; a failed open or write shows up here too.
  if (!file.flush()) {
    error = "cannot write " + sdpPath_;
    return false;
  }
  return true;
}

bool PeerReceiver::Start(uint16_t port, std::string& error) {
  const std::string program = simulator::FindProgram(PeerProgram(kind_));
  if (program.empty()) {
    error = std::string(PeerProgram(kind_)) + " not found";
    return false;
  }
  // Has to come before the launch: a socket of another process would otherwise satisfy the wait
  // below at once.
  if (PortBound(port)) {
    error = "port " + std::to_string(port) + " is taken";
    return false;
  }
  std::vector<std::string> command;
  if (kind_ == PeerKind::Ffmpeg) {
    if (!WriteSessionDescription(port, error)) return false;
    // Copying to the null muxer leaves decoding out of the cost. Errors alone are logged, since
    // the wait below takes any line as a complaint.
    command = {program,
               "-hide_banner",
               "-nostdin",
               "-nostats",
               "-loglevel",
               "error",
               "-protocol_whitelist",
               "file,udp,rtp",
               "-i",
               sdpPath_,
               "-map",
               "0:v",
               "-c",
               "copy",
               "-f",
               "null",
               "-"};
  } else {
    command = {program,
               "-q",
               "udpsrc",
               "address=127.0.0.1",
               "port=" + std::to_string(port),
               std::string("caps=") + kJpegCaps,
               "!",
               "rtpjpegdepay",
               "!",
               "fakesink"};
  }
  if (!child_.Start(command, error)) return false;
  const Clock::time_point deadline = Clock::now() + kBindTimeLimit;
  while (!PortBound(port)) {
    std::string ended;
    // The 20 ms given to this wait also pace the polling.
    if (child_.WaitForOutput("\n", std::chrono::milliseconds(20), ended) || !child_.Running()) {
      error = std::string(PeerName(kind_)) +
              " ended or complained before listening: " + child_.Output();
      return false;
    }
    if (Clock::now() >= deadline) {
      error = std::string(PeerName(kind_)) + " did not bind port " + std::to_string(port);
      return false;
    }
  }
  return true;
}

void PeerReceiver::Stop() {
  // Makes a second Stop, or one without a Start, do nothing.
  if (!child_.Running()) return;
  child_.Signal(SIGINT);
  std::string error;
  child_.Wait(std::chrono::duration_cast<std::chrono::milliseconds>(kEndTimeLimit), error);
}

}  // namespace bench
