// GStreamer as an independent peer: runs gst-launch-1.0 (fork and exec, no
// shell, with a time limit) with a pipeline whose RTP goes to a loopback
// UDP socket that captures the datagrams, and whose encoder's own output the
// pipeline writes into a temporary folder, read back after the run.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "simulator/RtpDatagramList.h"

namespace simulator {

struct GstreamerCapture {
  DatagramList datagrams;                   // in arrival order
  std::vector<std::vector<uint8_t>> files;  // the folder's files, by name
  std::string output;                       // what gst-launch-1.0 -v printed (the caps)
};

class GstreamerPeer {
public:
  GstreamerPeer();

  bool Available() const { return !program_.empty(); }
  void SetAddress(const std::string& loopbackAddress) { address_ = loopbackAddress; }
  void SetTimeLimit(std::chrono::milliseconds limit) { timeLimit_ = limit; }

  // Runs the pipeline, one gst-launch-1.0 argument per element ("!"
  // included). In the arguments "{host}" and "{port}" stand for the
  // capturing socket, "{folder}" for a temporary folder; "{input}" for a
  // folder of `inputs` (files named input-00000, input-00001, ...). A
  // capture that lost datagrams is made again (up to three times).
  bool Capture(const std::vector<std::string>& pipeline, GstreamerCapture& capture,
               const std::vector<std::vector<uint8_t>>& inputs = {});

  // The value of "<name>=(string)" in the caps the last run printed, or empty.
  std::string CapsString(const std::string& name) const;

  const std::string& LastError() const { return lastError_; }

private:
  std::string program_;
  std::string address_ = "127.0.0.1";
  std::chrono::milliseconds timeLimit_{60000};
  std::string lastError_;
  std::string lastOutput_;
};

}  // namespace simulator
