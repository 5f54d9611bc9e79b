/*
 * Fills the placeholders of a caller's pipeline, runs it with gst-launch-1.0 and collects what it
 * sent, wrote and printed. Capture writes the inputs once, then opens a new socket and folder per
 * attempt, since their port and path go into the arguments. The printed text stays in lastOutput_,
 * where CapsString searches it, so CapsString is of use only after Capture.
 */
#include "simulator/GstreamerPeer.h"

#include <cctype>
#include <cstdio>

#include "simulator/ChildProcess.h"
#include "simulator/ProgramSearch.h"
#include "simulator/TemporaryFolder.h"
#include "simulator/UdpDatagramCapture.h"

namespace simulator {

namespace {

constexpr int kCaptureAttempts = 3;

// The search resumes behind the inserted text, so a replacement that contains `from` is not
// expanded again. `from` must not be empty, or the loop would not end.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace

GstreamerPeer::GstreamerPeer() : program_(FindProgram("gst-launch-1.0")) {}

bool GstreamerPeer::Capture(const std::vector<std::string>& pipeline, GstreamerCapture& capture,
                            const std::vector<std::vector<uint8_t>>& inputs) {
  lastError_.clear();
  if (!Available()) {
    lastError_ = "gst-launch-1.0 not found";
    return false;
  }
  TemporaryFolder input("gstreamer-input");
  // The folder is checked inside the loop, so a pipeline without inputs does not depend on it.
  for (size_t index = 0; index < inputs.size(); ++index) {
    // Large enough for any 64-bit index: 7 characters of prefix, up to 20 digits and the
    // terminator make 28.
    char name[32];
    std::snprintf(name, sizeof(name), "/input-%05zu", index);
    if (!input.Valid() || !WriteFileBytes(input.Path() + name, inputs[index])) {
      lastError_ = "cannot write the input files";
      return false;
    }
  }
  for (int attempt = 0; attempt < kCaptureAttempts; ++attempt) {
    TemporaryFolder folder("gstreamer-peer");
    UdpDatagramCapture socket;
    std::string error;
    if (!folder.Valid() || !socket.Open(address_, 0, error)) {
      lastError_ = "cannot prepare the capture: " + error;
      return false;
    }
    // "-v" makes gst-launch-1.0 print the negotiated caps, which CapsString needs.
    std::vector<std::string> command = {program_, "-v"};
    for (const std::string& element : pipeline) {
      std::string argument = Replaced(element, "{host}", address_);
      argument = Replaced(argument, "{port}", std::to_string(socket.Port()));
      argument = Replaced(argument, "{folder}", folder.Path());
      command.push_back(Replaced(argument, "{input}", input.Path()));
    }
    ChildProcess child;
    if (!child.Start(command, lastError_)) {
      return false;
    }
    const bool ended = child.Wait(timeLimit_, lastError_, static_cast<int>(socket.Fd()),
                                  [&socket] { socket.ReceiveWaiting(); });
    // Stored before the checks, so the error message below can quote it.
    lastOutput_ = child.Output();
    if (!ended || child.ExitCode() != 0) {
      lastError_ = "gst-launch-1.0 failed (" + lastError_ + "): " + lastOutput_;
      return false;
    }
    socket.ReceiveUntilQuiet(std::chrono::milliseconds(100), std::chrono::milliseconds(2000));
    DatagramList datagrams = socket.TakeDatagrams();
    if (datagrams.empty()) {
      lastError_ = "gst-launch-1.0 sent nothing: " + lastOutput_;
      return false;
    }
    if (CountSequenceGaps(datagrams) != 0) {
      lastError_ = "the capture lost datagrams in every attempt";
      continue;
    }
    // `capture` is first touched here, so a failed call leaves it as it was.
    capture.datagrams = std::move(datagrams);
    capture.files.clear();
    for (const std::string& name : folder.Names()) {
      capture.files.push_back(ReadFileBytes(folder.Path() + "/" + name));
    }
    capture.output = lastOutput_;
    return true;
  }
  return false;
}

// Takes the first match and reads letters and digits only: in "config=(string)01ab, x" the key is
// 15 long, the scan stops at 19 and "01ab" is returned. A quoted value yields an empty string.
std::string GstreamerPeer::CapsString(const std::string& name) const {
  const std::string key = name + "=(string)";
  const size_t at = lastOutput_.find(key);
  if (at == std::string::npos) {
    return std::string();
  }
  size_t end = at + key.size();
  // The cast matters because isalnum is undefined for negative char values.
  while (end < lastOutput_.size() && std::isalnum(static_cast<unsigned char>(lastOutput_[end]))) {
    ++end;
  }
  return lastOutput_.substr(at + key.size(), end - at - key.size());
}

}  // namespace simulator
