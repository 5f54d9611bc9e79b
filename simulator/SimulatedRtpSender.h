// The RTP side of the camera simulator: two UDP sockets bound to the
// camera's loopback address, one that sends RTP datagrams to a client's RTP
// port and one that sends RTCP reports to the client's RTCP port and
// collects what the client answers there. It knows nothing of RTSP or of
// picture payloads: tests give it finished datagrams (see RtpDatagrams.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "simulator/NetSocket.h"
#include "simulator/RtpDatagrams.h"

namespace simulator {

struct ReceivedDatagram {
  std::string sourceAddress;
  uint16_t sourcePort = 0;
  std::vector<uint8_t> bytes;
};

class SimulatedRtpSender {
public:
  // Binds both sockets to `address` (for a camera:
  // LoopbackAddressForTest(index)), on free ports. Check IsReady().
  explicit SimulatedRtpSender(const std::string& address);
  ~SimulatedRtpSender();
  SimulatedRtpSender(const SimulatedRtpSender&) = delete;
  SimulatedRtpSender& operator=(const SimulatedRtpSender&) = delete;

  bool IsReady() const { return rtpSocket_.IsOpen() && rtcpSocket_.IsOpen(); }
  const std::string& Address() const { return address_; }
  uint16_t RtpSourcePort() const { return rtpSourcePort_; }
  uint16_t RtcpSourcePort() const { return rtcpSourcePort_; }

  // Where the client listens; 127.0.0.1 unless set.
  void SetClientAddress(const std::string& address) { clientAddress_ = address; }

  // Sends each datagram to the client's RTP port, waiting `pace` between two.
  bool SendRtp(uint16_t clientRtpPort, const std::vector<std::vector<uint8_t>>& datagrams,
               std::chrono::milliseconds pace = std::chrono::milliseconds(0));
  // Sends one datagram to the client's RTP port.
  bool SendRtpDatagram(uint16_t clientRtpPort, const std::vector<uint8_t>& datagram) {
    return SendFrom(rtpSocket_, clientRtpPort, datagram);
  }
  // Sends any datagram from the RTCP socket to the client's RTCP port.
  bool SendRtcp(uint16_t clientRtcpPort, const std::vector<uint8_t>& datagram);
  bool SendSenderReport(uint16_t clientRtcpPort, const SenderReportFields& report);

  // The next datagram that arrived on the RTCP socket, waiting up to `timeout`.
  std::optional<ReceivedDatagram> ReceiveRtcpAnswer(std::chrono::milliseconds timeout);
  // Datagrams that arrived on the RTCP socket and wait there now, without waiting.
  std::vector<ReceivedDatagram> TakePendingRtcpAnswers();

private:
  bool SendFrom(const NetSocket& socket, uint16_t port, const std::vector<uint8_t>& datagram) const;

  std::string address_;
  std::string clientAddress_ = "127.0.0.1";
  NetSocket rtpSocket_;
  NetSocket rtcpSocket_;
  uint16_t rtpSourcePort_ = 0;
  uint16_t rtcpSourcePort_ = 0;
};

// Index of LoopbackAddressForTest that no simulated camera uses.
constexpr unsigned kForeignSenderIndex = 6;

// A sender on an address that is not the camera's: everything it sends must
// be dropped, and nothing may be answered to it.
class ForeignRtpSender : public SimulatedRtpSender {
public:
  ForeignRtpSender();
};

}  // namespace simulator
