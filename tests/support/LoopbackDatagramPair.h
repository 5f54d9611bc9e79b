// Two UDP sockets bound to free loopback ports: `sender` sends to `receiver`.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Ipv4Endpoint.h"
#include "platform/UdpSocket.h"

namespace testsupport {

struct LoopbackDatagramPair {
  static constexpr uint32_t kLoopback = 0x7F000001;

  LoopbackDatagramPair() {
    EXPECT_TRUE(receiver.Create() && receiver.Bind({kLoopback, 0}) &&
                receiver.GetLocalEndpoint(target));
    EXPECT_TRUE(sender.Create() && sender.Bind({kLoopback, 0}) && sender.GetLocalEndpoint(from));
  }
  // Sends one datagram of `length` bytes of `fill`.
  bool Send(size_t length, uint8_t fill) {
    const std::vector<uint8_t> bytes(length, fill);
    return sender.SendTo(bytes.data(), bytes.size(), target, true);
  }
  // Waits up to 5 s for the next datagram.
  platform::UdpSocket::ReceiveResult Receive(uint8_t* buffer, size_t capacity,
                                             platform::Ipv4Endpoint& source) {
    EXPECT_TRUE(receiver.SetReceiveTimeout(5000));
    return receiver.ReceiveFrom(buffer, capacity, source, true);
  }

  platform::UdpSocket receiver;
  platform::UdpSocket sender;
  platform::Ipv4Endpoint target;  // the receiver's address
  platform::Ipv4Endpoint from;    // the sender's address
};

}  // namespace testsupport
