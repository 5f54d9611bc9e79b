/*
 * Binds two UDP sockets in the constructor and keeps them for the object's life, so a client sees
 * the same two source ports throughout. Every send ends in SendFrom, which differs only in the
 * socket and destination port it is given. Both ways of reading answers go through ReceiveWithin
 * on the RTCP socket, and each datagram is handed out once.
 */
#include "simulator/SimulatedRtpSender.h"

#include <thread>

#include "simulator/LoopbackAddress.h"

namespace simulator {

namespace {

constexpr size_t kLargestDatagram = 65536;

// A UDP socket bound to `address` on a free port, or none.
NetSocket OpenBoundSocket(const std::string& address, uint16_t& boundPort) {
  NetSocket socket = NetSocket::Udp();
  // The order matters: port 0 lets the system choose, so the number can be read only after Bind.
  // Any failure yields a default NetSocket.
  if (!socket.IsOpen() || !socket.Bind(address, 0) || (boundPort = socket.LocalPort()) == 0) {
    return NetSocket();
  }
  return socket;
}

// A timeout and a failed receive both give nullopt, while an empty datagram gives a value with no
// bytes.
std::optional<ReceivedDatagram> ReceiveWithin(NetSocket& socket, int timeoutMs) {
  SocketWatch watch{socket.Native(), false, false};
  if (WaitForSockets(&watch, 1, timeoutMs) <= 0) {
    return std::nullopt;
  }
  std::vector<uint8_t> buffer(kLargestDatagram);
  std::string source;
  uint16_t sourcePort = 0;
  const long received = socket.ReceiveFrom(buffer.data(), buffer.size(), source, sourcePort);
  if (received < 0) {
    return std::nullopt;
  }
  buffer.resize(static_cast<size_t>(received));
  return ReceivedDatagram{source, sourcePort, std::move(buffer)};
}

}  // namespace

SimulatedRtpSender::SimulatedRtpSender(const std::string& address) : address_(address) {
  rtpSocket_ = OpenBoundSocket(address, rtpSourcePort_);
  rtcpSocket_ = OpenBoundSocket(address, rtcpSourcePort_);
}

SimulatedRtpSender::~SimulatedRtpSender() = default;

bool SimulatedRtpSender::SendFrom(const NetSocket& socket, uint16_t port,
                                  const std::vector<uint8_t>& datagram) const {
  return socket.SendTo(datagram.data(), datagram.size(), clientAddress_, port);
}

bool SimulatedRtpSender::SendRtp(uint16_t clientRtpPort,
                                 const std::vector<std::vector<uint8_t>>& datagrams,
                                 std::chrono::milliseconds pace) {
  bool allSent = true;
  for (size_t index = 0; index < datagrams.size(); ++index) {
    if (index > 0 && pace.count() > 0) {
      std::this_thread::sleep_for(pace);
    }
    // SendFrom stands left of && so that a failure doesn't skip later datagrams: if the second of
    // three fails, the third still goes out and the result is false.
    allSent = SendFrom(rtpSocket_, clientRtpPort, datagrams[index]) && allSent;
  }
  return allSent;
}

bool SimulatedRtpSender::SendRtcp(uint16_t clientRtcpPort, const std::vector<uint8_t>& datagram) {
  return SendFrom(rtcpSocket_, clientRtcpPort, datagram);
}

bool SimulatedRtpSender::SendSenderReport(uint16_t clientRtcpPort,
                                          const SenderReportFields& report) {
  return SendRtcp(clientRtcpPort, BuildSenderReport(report));
}

std::optional<ReceivedDatagram> SimulatedRtpSender::ReceiveRtcpAnswer(
    std::chrono::milliseconds timeout) {
  return ReceiveWithin(rtcpSocket_, static_cast<int>(timeout.count()));
}

std::vector<ReceivedDatagram> SimulatedRtpSender::TakePendingRtcpAnswers() {
  std::vector<ReceivedDatagram> answers;
  // A zero timeout ends the loop at the first nullopt, normally once the queue is empty.
  while (std::optional<ReceivedDatagram> answer = ReceiveWithin(rtcpSocket_, 0)) {
    answers.push_back(std::move(*answer));
  }
  return answers;
}

ForeignRtpSender::ForeignRtpSender()
    : SimulatedRtpSender(LoopbackAddressForTest(kForeignSenderIndex)) {}

}  // namespace simulator
