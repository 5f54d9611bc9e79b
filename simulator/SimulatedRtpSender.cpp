/*
 * Opens two UDP sockets on one local address and pushes finished datagrams through them to the
 * client, keeping RTP and RTCP apart so that each has its own source port. Both send paths end in
 * SendFrom, which combines the stored client address with the port given per call. Answers are
 * read from the RTCP socket alone, through ReceiveWithin, either with a timeout or by draining
 * what is queued. A socket that failed to open stays -1 and its sends return false.
 */
#include "simulator/SimulatedRtpSender.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "simulator/LoopbackAddress.h"

namespace simulator {

namespace {

// Larger than the biggest UDP payload over IPv4 (65507 bytes), so a received datagram is never cut
// short.
constexpr size_t kLargestDatagram = 65536;

sockaddr_in MakeAddress(const std::string& address, uint16_t port) {
  sockaddr_in socketAddress{};
  socketAddress.sin_family = AF_INET;
  socketAddress.sin_port = htons(port);
  inet_pton(AF_INET, address.c_str(), &socketAddress.sin_addr);
  return socketAddress;
}

// A UDP socket bound to `address` on a free port, or -1.
int OpenBoundSocket(const std::string& address, uint16_t& boundPort) {
  const int descriptor = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (descriptor < 0) {
    return -1;
  }
  // Port 0 lets the kernel choose a free port; getsockname then overwrites `local` with the real
  // one. `boundPort` is written only on success, so it keeps its initial 0 after a failure.
  sockaddr_in local = MakeAddress(address, 0);
  socklen_t length = sizeof(local);
  if (bind(descriptor, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0 ||
      getsockname(descriptor, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
    close(descriptor);
    return -1;
  }
  boundPort = ntohs(local.sin_port);
  return descriptor;
}

// A timeout of 0 returns at once when nothing is queued. Timeout and poll failure both give
// nullopt, while an empty datagram gives a value with no bytes.
std::optional<ReceivedDatagram> ReceiveWithin(int descriptor, int timeoutMs) {
  pollfd entry{descriptor, POLLIN, 0};
  if (poll(&entry, 1, timeoutMs) <= 0) {
    return std::nullopt;
  }
  std::vector<uint8_t> buffer(kLargestDatagram);
  sockaddr_in source{};
  socklen_t length = sizeof(source);
  const ssize_t received = recvfrom(descriptor, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                    reinterpret_cast<sockaddr*>(&source), &length);
  if (received < 0) {
    return std::nullopt;
  }
  buffer.resize(static_cast<size_t>(received));
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &source.sin_addr, text, sizeof(text));
  return ReceivedDatagram{text, ntohs(source.sin_port), std::move(buffer)};
}

}  // namespace

SimulatedRtpSender::SimulatedRtpSender(const std::string& address) : address_(address) {
  rtpSocket_ = OpenBoundSocket(address, rtpSourcePort_);
  rtcpSocket_ = OpenBoundSocket(address, rtcpSourcePort_);
}

SimulatedRtpSender::~SimulatedRtpSender() {
  if (rtpSocket_ >= 0) close(rtpSocket_);
  if (rtcpSocket_ >= 0) close(rtcpSocket_);
}

bool SimulatedRtpSender::SendFrom(int descriptor, uint16_t port,
                                  const std::vector<uint8_t>& datagram) const {
  const sockaddr_in target = MakeAddress(clientAddress_, port);
  const ssize_t sent = sendto(descriptor, datagram.data(), datagram.size(), 0,
                              reinterpret_cast<const sockaddr*>(&target), sizeof(target));
  return sent == static_cast<ssize_t>(datagram.size());
}

// Pauses fall only between datagrams: three datagrams at a pace of 20 ms take two pauses, about 40
// ms.
bool SimulatedRtpSender::SendRtp(uint16_t clientRtpPort,
                                 const std::vector<std::vector<uint8_t>>& datagrams,
                                 std::chrono::milliseconds pace) {
  bool allSent = true;
  for (size_t index = 0; index < datagrams.size(); ++index) {
    if (index > 0 && pace.count() > 0) {
      std::this_thread::sleep_for(pace);
    }
    // SendFrom stands before `&&` so that it still runs after an earlier failure; the other way
    // round, one failed send would suppress all later ones.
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
  // Each call takes one datagram off the queue, and the first nullopt ends the loop, so answers
  // keep their arrival order.
  while (std::optional<ReceivedDatagram> answer = ReceiveWithin(rtcpSocket_, 0)) {
    answers.push_back(std::move(*answer));
  }
  return answers;
}

ForeignRtpSender::ForeignRtpSender()
    : SimulatedRtpSender(LoopbackAddressForTest(kForeignSenderIndex)) {}

}  // namespace simulator
