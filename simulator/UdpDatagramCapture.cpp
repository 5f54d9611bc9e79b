/*
 * Binds a non-blocking UDP socket and stores what arrives as a list of datagrams. Open comes
 * first; after it ReceiveWaiting empties the system's queue into the list, and ReceiveUntilQuiet
 * repeats that as long as more keeps coming. TakeDatagrams moves the list out and leaves an empty
 * one.
 */
#include "simulator/UdpDatagramCapture.h"

namespace simulator {

namespace {

constexpr int kReceiveBufferBytes = 8 * 1024 * 1024;
// More than a UDP datagram over IPv4 can carry (65507 bytes), so none is cut short.
constexpr size_t kLargestDatagram = 65536;

}  // namespace

bool UdpDatagramCapture::Open(const std::string& address, uint16_t port, std::string& error) {
  if (!NetSocket::IsDottedAddress(address)) {
    error = "bad address " + address;
    return false;
  }
  socket_ = NetSocket::Udp();
  if (!socket_.IsOpen() || !socket_.SetNonBlocking()) {
    error = "socket: " + NetSocket::ErrorText(NetSocket::LastError());
    return false;
  }
  // As large as the system allows, so that a fast sender loses nothing.
  socket_.SetReceiveBuffer(kReceiveBufferBytes);
  if (!socket_.Bind(address, port)) {
    error = "bind " + address + ": " + NetSocket::ErrorText(NetSocket::LastError());
    return false;
  }
  // With port 0 the system chooses, so the real port is read back.
  port_ = socket_.LocalPort();
  return true;
}

void UdpDatagramCapture::ReceiveWaiting() {
  Datagram buffer(kLargestDatagram);
  while (socket_.IsOpen()) {
    // The loop ends when an empty queue gives an error, which is why Open makes the socket
    // non-blocking. A datagram of no bytes gives 0 and is kept as an empty entry.
    const long got = socket_.Receive(buffer.data(), buffer.size());
    if (got < 0) {
      if (NetSocket::Interrupted(NetSocket::LastError())) {
        continue;
      }
      return;
    }
    datagrams_.emplace_back(buffer.begin(), buffer.begin() + got);
  }
}

void UdpDatagramCapture::ReceiveUntilQuiet(std::chrono::milliseconds quiet,
                                           std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The limit is tested only between waits: with quiet 200 and limit 1000, a wait begun at 950 ms
  // may last until 1150.
  while (std::chrono::steady_clock::now() < deadline) {
    SocketWatch watched{socket_.Native(), false, false};
    if (WaitForSockets(&watched, 1, static_cast<int>(quiet.count())) <= 0) {
      return;
    }
    ReceiveWaiting();
  }
}

DatagramList UdpDatagramCapture::TakeDatagrams() {
  DatagramList taken;
  taken.swap(datagrams_);
  return taken;
}

}  // namespace simulator
