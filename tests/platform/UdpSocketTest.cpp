// The platform layer's UDP socket, one datagram at a time: lengths and
// truncation, the sender, time-outs, sends that must not wait, and the
// shutdown that ends a waiting receive.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "platform/DatagramPoller.h"
#include "platform/UdpSocket.h"
#include "tests/support/LoopbackDatagramPair.h"

namespace {

using platform::DatagramPoller;
using platform::Ipv4Endpoint;
using platform::ReceiveStatus;
using platform::UdpSocket;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kLoopback = 0x7F000001;

using Sockets = testsupport::LoopbackDatagramPair;

TEST(UdpSocket, ReceivesEachDatagramWithItsRealLengthAndSender) {
  struct Case {
    size_t length;
    size_t capacity;
    ReceiveStatus status;
  };
  const Case cases[] = {
      {0, 100, ReceiveStatus::Received},       // an empty datagram is a datagram
      {100, 100, ReceiveStatus::Received},     // exactly fills the buffer
      {101, 100, ReceiveStatus::Truncated},    // one byte too long
      {3000, 10, ReceiveStatus::Truncated},    // far too long
      {1472, 65536, ReceiveStatus::Received},  // the largest buffer a receive loop gives
  };
  Sockets sockets;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    ASSERT_TRUE(sockets.Send(c.length, 0x5A));
    ASSERT_TRUE(sockets.Send(1, 0x11));  // the next datagram stays whole
    std::vector<uint8_t> buffer(c.capacity + 1, 0);
    Ipv4Endpoint source;
    const UdpSocket::ReceiveResult result = sockets.Receive(buffer.data(), c.capacity, source);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.length, c.length);
    EXPECT_EQ(source, sockets.from);
    const size_t stored = std::min(c.length, c.capacity);
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + stored),
              std::vector<uint8_t>(stored, 0x5A));
    EXPECT_EQ(buffer[c.capacity], 0) << "written past the buffer";
    const UdpSocket::ReceiveResult next = sockets.Receive(buffer.data(), c.capacity, source);
    EXPECT_EQ(next.status, ReceiveStatus::Received);
    EXPECT_EQ(next.length, 1u);
    EXPECT_EQ(buffer[0], 0x11);
  }
}

TEST(UdpSocket, ReceivesTimeOutWhenNothingComes) {
  Sockets sockets;
  std::array<uint8_t, 16> buffer{};
  Ipv4Endpoint source;
  auto started = Clock::now();
  EXPECT_EQ(sockets.receiver.ReceiveFrom(buffer.data(), buffer.size(), source, false).status,
            ReceiveStatus::TimedOut);
  EXPECT_LT(Clock::now() - started, 2s) << "a receive that must not wait waited";
  ASSERT_TRUE(sockets.receiver.SetReceiveTimeout(200));
  started = Clock::now();
  EXPECT_EQ(sockets.receiver.ReceiveFrom(buffer.data(), buffer.size(), source, true).status,
            ReceiveStatus::TimedOut);
  EXPECT_GE(Clock::now() - started, 150ms);
  EXPECT_LT(Clock::now() - started, 5s);
}

TEST(UdpSocket, ShutdownEndsAWaitingReceiveAndTheLaterOnes) {
  Sockets sockets;
  ASSERT_TRUE(sockets.receiver.SetReceiveTimeout(60000));
  std::promise<void> receiving;
  auto waiter = std::async(std::launch::async, [&] {
    std::array<uint8_t, 16> buffer{};
    Ipv4Endpoint source;
    receiving.set_value();
    return sockets.receiver.ReceiveFrom(buffer.data(), buffer.size(), source, true);
  });
  receiving.get_future().wait();
  std::this_thread::sleep_for(100ms);  // let it wait in the receive
  sockets.receiver.Shutdown();
  ASSERT_EQ(waiter.wait_for(5s), std::future_status::ready) << "the receive was not ended";
  const UdpSocket::ReceiveResult ended = waiter.get();
  EXPECT_EQ(ended.status, ReceiveStatus::Received);
  EXPECT_EQ(ended.length, 0u);

  // A later receive that may wait returns 0 bytes at once; one that must
  // not wait finds nothing.
  std::array<uint8_t, 16> buffer{};
  Ipv4Endpoint source;
  const auto started = Clock::now();
  const UdpSocket::ReceiveResult later =
      sockets.receiver.ReceiveFrom(buffer.data(), buffer.size(), source, true);
  EXPECT_EQ(later.status, ReceiveStatus::Received);
  EXPECT_EQ(later.length, 0u);
  EXPECT_LT(Clock::now() - started, 5s);
  const UdpSocket::ReceiveResult now =
      sockets.receiver.ReceiveFrom(buffer.data(), buffer.size(), source, false);
  EXPECT_NE(now.status, ReceiveStatus::Failed);
  EXPECT_EQ(now.length, 0u);
}

TEST(UdpSocket, APollerReportsAShutDownSocketHungUp) {
  Sockets sockets;
  DatagramPoller poller;
  ASSERT_TRUE(poller.Open());
  ASSERT_TRUE(poller.Add(sockets.receiver, 7));
  std::array<DatagramPoller::Readiness, 4> ready;
  EXPECT_EQ(poller.Wait(ready.data(), ready.size(), 0), 0u);
  std::promise<void> waiting;
  auto waiter = std::async(std::launch::async, [&] {
    std::array<DatagramPoller::Readiness, 4> reports;
    waiting.set_value();
    const size_t count = poller.Wait(reports.data(), reports.size(), 60000);
    return count == 1 && reports[0].token == 7 && reports[0].hungUp;
  });
  waiting.get_future().wait();
  std::this_thread::sleep_for(100ms);
  sockets.receiver.Shutdown();
  ASSERT_EQ(waiter.wait_for(5s), std::future_status::ready) << "the wait was not ended";
  EXPECT_TRUE(waiter.get()) << "not reported hung up";
  poller.Remove(sockets.receiver);
}

TEST(UdpSocket, SendsThatMustNotWaitNeverWait) {
  Sockets sockets;
  ASSERT_TRUE(sockets.sender.SetSendBufferSize(2048));
  // Far more than both buffers hold, and the receiver reads none: each send
  // either goes out or fails, and none waits for room.
  const std::vector<uint8_t> datagram(1400, 1);
  const auto started = Clock::now();
  size_t sent = 0;
  for (int index = 0; index < 2000; ++index) {
    sent += sockets.sender.SendTo(datagram.data(), datagram.size(), sockets.target, false) ? 1 : 0;
  }
  EXPECT_LT(Clock::now() - started, 10s);
  EXPECT_GT(sent, 0u);
  // A datagram longer than any IPv4 datagram is refused, not cut.
  const std::vector<uint8_t> tooLong(70000, 1);
  EXPECT_FALSE(sockets.sender.SendTo(tooLong.data(), tooLong.size(), sockets.target, false));
}

TEST(UdpSocket, ASendToAClosedPortDoesNotFailLaterReceives) {
  // Windows reports the ICMP "port unreachable" of such a send as an error
  // of the next receive unless told not to.
  Sockets sockets;
  UdpSocket closed;
  Ipv4Endpoint gone;
  ASSERT_TRUE(closed.Create() && closed.Bind({kLoopback, 0}) && closed.GetLocalEndpoint(gone));
  closed.Close();
  const std::array<uint8_t, 8> report{};
  for (int index = 0; index < 3; ++index) {
    sockets.receiver.SendTo(report.data(), report.size(), gone, false);
  }
  std::this_thread::sleep_for(50ms);  // the ICMP answers arrive
  ASSERT_TRUE(sockets.Send(5, 3));
  std::array<uint8_t, 16> buffer{};
  Ipv4Endpoint source;
  const UdpSocket::ReceiveResult result = sockets.Receive(buffer.data(), buffer.size(), source);
  EXPECT_EQ(result.status, ReceiveStatus::Received);
  EXPECT_EQ(result.length, 5u);
  std::array<UdpSocket::DatagramSlot, 4> slots{};
  for (auto& slot : slots) {
    slot.buffer = buffer.data();
    slot.capacity = buffer.size();
  }
  for (int index = 0; index < 3; ++index) {
    sockets.receiver.SendTo(report.data(), report.size(), gone, false);
  }
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(sockets.receiver.ReceiveBatch(slots.data(), slots.size()).failed);
}

}  // namespace
