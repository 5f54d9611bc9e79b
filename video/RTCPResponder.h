// CRTCPResponder: the RTCP side of a stream. It answers every report the
// camera sends to the RTCP port with a receiver report and a source
// description, so that the camera sees a live receiver. Reports from any
// other address get no answer (the port cannot be used to reflect traffic).
//
// Its socket is served by the receive service, whose thread answers each
// report without waiting (an answer that finds the send buffer full is
// dropped, as a lost datagram would be). What was the responder's thread is
// that serving: "started" once its socket is bound and served, "ended" when
// it is stopped or its socket fails. Stop ends it at once.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Ipv4Endpoint.h"
#include "platform/UdpSocket.h"
#include "threading/Optex.h"
#include "video/ForeignDatagrams.h"
#include "video/ReceiveEndpoint.h"
#include "video/ReceiveService.h"

namespace korvel {

class CRTCPResponder : private IReceiveEndpoint {
public:
  static constexpr uint32_t kSocketBufferSize = 65536;
  // Shorter datagrams are no report and get no answer.
  static constexpr size_t kShortestReport = 20;
  // Receiver report (32 bytes) followed by a source description (36 bytes).
  static constexpr size_t kAnswerLength = 68;
  // Longest host name in the CNAME item.
  static constexpr size_t kLongestCname = 25;

  // `cameraAddress` is the camera's dotted IPv4 address, the one the stream
  // was opened with over RTSP. Text that is no address answers no report.
  // Datagrams from any other address are counted in `foreign` (when given,
  // it must outlive the responder).
  explicit CRTCPResponder(const char* cameraAddress, CForeignDatagrams* foreign = nullptr);
  // Stops.
  ~CRTCPResponder() override;
  CRTCPResponder(const CRTCPResponder&) = delete;
  CRTCPResponder& operator=(const CRTCPResponder&) = delete;

  // Picks a new own SSRC, reads the host name, binds `port` (any local
  // address) and has the receive service answer there. True when started; a
  // port that cannot be bound ends the responder at once (it is still
  // started). False for a port above 65535, while an earlier start still
  // runs, or when the service cannot take the socket.
  bool Start(uint32_t port);

  // Answers no more report from now on; callable from any thread.
  void RequestStop();

  // Requests the stop, takes the socket from the service (waiting for an
  // answer under way) and closes it. True (nothing is ever waited for long).
  bool Stop();

  // The highest RTP sequence number received, reported in every answer.
  // Written by the RTP receive thread, read by the thread answering.
  void SetHighestSequence(uint16_t sequence) { highestSequence_.store(sequence); }
  uint16_t GetHighestSequence() const { return highestSequence_.load(); }

  uint32_t GetOwnSsrc() const { return ownSsrc_.load(); }
  uint32_t GetPort() const { return port_.load(); }
  bool HasCameraAddress() const { return hasCameraAddress_; }
  // True while it answers on its bound port.
  bool IsRunning() const { return running_.load(); }
  // True from a start until the responder is stopped or ends by itself.
  bool IsThreadAlive();

private:
  bool OpenSocket();
  // Closes what a start left (a socket that did not bind or that failed).
  void EndLocked() REQUIRES(lock_);
  void Answer(const uint8_t* report, const platform::Ipv4Endpoint& reporter) const;

  // IReceiveEndpoint, on the service thread.
  const platform::UdpSocket& Socket() const override { return socket_; }
  void OnDatagram(const platform::Ipv4Endpoint& sender, const uint8_t* data,
                  size_t length) override;
  bool IsBusy() const override { return false; }  // a report every few seconds
  // Any receive error ends the responder.
  bool OnReceiveFailed() override;
  void OnSocketFailed() override;

  COptex lock_;  // guards start and stop
  CForeignDatagrams* const foreign_;
  uint32_t cameraAddress_ = 0;
  bool hasCameraAddress_ = false;
  std::atomic<uint32_t> port_{0};
  std::atomic<bool> stopRequested_{false};
  std::atomic<bool> running_{false};
  std::atomic<uint32_t> ownSsrc_{0};
  std::string hostName_;  // written by Start before the socket is served
  std::atomic<uint16_t> highestSequence_{0};
  // Made and closed under the lock; the service thread uses it while it
  // serves the socket.
  platform::UdpSocket socket_;
  CReceiveService::Ticket ticket_ GUARDED_BY(lock_);
  bool started_ GUARDED_BY(lock_) = false;
  // Set by the service thread when the socket failed.
  std::atomic<bool> ended_{false};
};

}  // namespace korvel
