// CRTCPResponder: the RTCP side of a stream. Its thread answers every report
// the camera sends to the RTCP port with a receiver report and a source
// description, so that the camera sees a live receiver. Reports from any
// other address get no answer (the port cannot be used to reflect traffic).
//
// Stop never kills the thread: it waits up to 10000 ms and, should the
// thread still run then, goes on waiting (the thread wakes at least every
// 500 ms, so it ends soon after). The responder has no debug sink, so such a
// late stop is reported only by Stop's result.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Ipv4Endpoint.h"
#include "platform/Thread.h"
#include "threading/Optex.h"

namespace platform {
class UdpSocket;
}  // namespace platform

namespace korvel {

class CRTCPResponder {
public:
  static constexpr uint32_t kStopTimeoutMs = 10000;
  static constexpr uint32_t kReceiveTimeoutMs = 500;
  static constexpr uint32_t kSendTimeoutMs = 500;
  static constexpr uint32_t kSocketBufferSize = 65536;
  static constexpr size_t kReceiveBufferSize = 4096;
  // Shorter datagrams are no report and get no answer.
  static constexpr size_t kShortestReport = 20;
  // Receiver report (32 bytes) followed by a source description (36 bytes).
  static constexpr size_t kAnswerLength = 68;
  // Longest host name in the CNAME item.
  static constexpr size_t kLongestCname = 25;

  // `cameraAddress` is the camera's dotted IPv4 address, the one the stream
  // was opened with over RTSP. Text that is no address answers no report.
  explicit CRTCPResponder(const char* cameraAddress);
  // Stops the thread.
  ~CRTCPResponder();
  CRTCPResponder(const CRTCPResponder&) = delete;
  CRTCPResponder& operator=(const CRTCPResponder&) = delete;

  // Picks a new own SSRC, reads the host name and starts the thread that
  // binds `port` (any local address) and answers there. True when the thread
  // was started; a port that cannot be bound ends the thread at once. False
  // for a port above 65535 or while an earlier thread still runs.
  bool Start(uint32_t port);

  // Asks the thread to end (it sees the request within 500 ms).
  void RequestStop();

  // Requests the stop and waits for the thread. True when there was no
  // thread or it ended within 10000 ms; false when it had to be waited for
  // longer.
  bool Stop();

  // The highest RTP sequence number received, reported in every answer.
  // Written by the RTP receive thread, read by the RTCP thread.
  void SetHighestSequence(uint16_t sequence) { highestSequence_.store(sequence); }
  uint16_t GetHighestSequence() const { return highestSequence_.load(); }

  uint32_t GetOwnSsrc() const { return ownSsrc_.load(); }
  uint32_t GetPort() const { return port_.load(); }
  bool HasCameraAddress() const { return hasCameraAddress_; }
  // True while the thread is receiving on its bound port.
  bool IsRunning() const { return running_.load(); }
  // True while a started thread has not ended yet.
  bool IsThreadAlive();

private:
  void Run();
  // The thread's socket while it receives, so that a stop request can shut
  // it down and end the receive at once instead of at its time-out.
  void PublishSocket(const platform::UdpSocket* socket);
  bool OpenSocket(platform::UdpSocket& socket) const;
  void Answer(const platform::UdpSocket& socket, const uint8_t* report,
              const platform::Ipv4Endpoint& reporter) const;

  COptex lock_;  // guards start and stop
  uint32_t cameraAddress_ = 0;
  bool hasCameraAddress_ = false;
  std::atomic<uint32_t> port_{0};
  std::atomic<bool> stopRequested_{false};
  std::atomic<bool> running_{false};
  std::atomic<uint32_t> ownSsrc_{0};
  std::string hostName_;  // written by Start before the thread starts
  std::atomic<uint16_t> highestSequence_{0};
  platform::Thread thread_;
  COptex socketLock_{COptex::kDefaultSpinCount};
  const platform::UdpSocket* receivingSocket_ GUARDED_BY(socketLock_) = nullptr;
};

}  // namespace korvel
