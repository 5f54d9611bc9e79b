// The platform layer's TCP connection against a loopback listener: connects
// that succeed and that are refused, the receive time-out, and a receive
// that another thread ends with ShutdownReceive.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "platform/TcpConnection.h"
#include "tests/support/LoopbackListener.h"

namespace {

using platform::ConnectStatus;
using platform::ReceiveStatus;
using platform::SendStatus;
using platform::TcpConnection;
using testsupport::LoopbackListener;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Starts a non-blocking connect and polls it until it is no longer pending
// (at most 10 s: a refused connect takes about 2 s on Windows).
ConnectStatus ConnectWithin10s(TcpConnection& connection, const char* address, uint16_t port) {
  if (!connection.Create() || !connection.SetNonBlocking(true)) {
    return ConnectStatus::Failed;
  }
  ConnectStatus status = connection.StartConnect(address, port);
  for (int attempt = 0; attempt < 100 && status == ConnectStatus::Pending; ++attempt) {
    status = connection.PollConnect(100);
  }
  return status;
}

// A connection to the listener, accepted and switched to blocking.
struct ConnectedPair {
  ConnectedPair() {
    EXPECT_TRUE(listener.Open());
    EXPECT_EQ(ConnectWithin10s(connection, "127.0.0.1", listener.Port()), ConnectStatus::Connected);
    EXPECT_TRUE(listener.Accept(5000));
    EXPECT_TRUE(connection.SetNonBlocking(false));
  }

  std::string Receive(size_t capacity, ReceiveStatus& status) {
    std::string buffer(capacity, '\0');
    size_t received = 0;
    status = connection.Receive(reinterpret_cast<uint8_t*>(&buffer[0]), capacity, received);
    buffer.resize(received);
    return buffer;
  }

  LoopbackListener listener;
  TcpConnection connection;
};

TEST(TcpConnection, ConnectsExchangesAndSeesThePeerClose) {
  ConnectedPair pair;
  ASSERT_TRUE(pair.connection.SetReceiveTimeout(5000));
  ASSERT_TRUE(pair.listener.SendToPeer("RTSP/1.0 200 OK\r\n"));
  ReceiveStatus status = ReceiveStatus::Failed;
  std::string received;
  while (received.size() < 17) {
    received += pair.Receive(64, status);
    ASSERT_EQ(status, ReceiveStatus::Received);
  }
  EXPECT_EQ(received, "RTSP/1.0 200 OK\r\n");
  EXPECT_EQ(pair.connection.LastConnectFailure(), platform::ConnectFailure::None);
  EXPECT_EQ(pair.connection.LastConnectFailureText(), "");

  size_t sent = 0;
  ASSERT_EQ(pair.connection.Send("OPTIONS", 7, sent), SendStatus::Sent);
  EXPECT_EQ(sent, 7u);
  EXPECT_EQ(pair.listener.ReceiveFromPeer(7, 5000), "OPTIONS");

  pair.listener.ClosePeer();
  EXPECT_EQ(pair.Receive(64, status), "");
  EXPECT_EQ(status, ReceiveStatus::Closed);
}

// A refused connect fails and says so, as the cause callers tell apart.
TEST(TcpConnection, ARefusedConnectFailsAsRefused) {
  LoopbackListener listener;
  ASSERT_TRUE(listener.Open());
  const uint16_t port = listener.Port();
  listener.Close();  // nothing listens there now
  TcpConnection connection;
  EXPECT_EQ(ConnectWithin10s(connection, "127.0.0.1", port), ConnectStatus::Failed);
  EXPECT_EQ(connection.LastConnectFailure(), platform::ConnectFailure::Refused);
  EXPECT_FALSE(connection.LastConnectFailureText().empty());
}

TEST(TcpConnection, AnAddressThatIsNoDottedAddressFails) {
  for (const char* address : {"127.1", "localhost", "", "256.0.0.1"}) {
    SCOPED_TRACE(address);
    TcpConnection connection;
    ASSERT_TRUE(connection.Create());
    EXPECT_EQ(connection.StartConnect(address, 554), ConnectStatus::Failed);
    EXPECT_EQ(connection.LastConnectFailure(), platform::ConnectFailure::Other);
  }
}

TEST(TcpConnection, AQuietPeerTimesTheReceiveOut) {
  ConnectedPair pair;
  ASSERT_TRUE(pair.connection.SetReceiveTimeout(200));
  const auto started = Clock::now();
  ReceiveStatus status = ReceiveStatus::Failed;
  pair.Receive(64, status);
  EXPECT_EQ(status, ReceiveStatus::TimedOut);
  EXPECT_GE(Clock::now() - started, 150ms);
  EXPECT_LT(Clock::now() - started, 5s);
  // The connection works on after a time-out.
  ASSERT_TRUE(pair.listener.SendToPeer("x"));
  ASSERT_TRUE(pair.connection.SetReceiveTimeout(5000));
  EXPECT_EQ(pair.Receive(64, status), "x");
  EXPECT_EQ(status, ReceiveStatus::Received);
}

TEST(TcpConnection, ShutdownReceiveFromAnotherThreadEndsAWaitingReceive) {
  ConnectedPair pair;
  ASSERT_TRUE(pair.connection.SetReceiveTimeout(60000));
  std::promise<void> receiving;
  auto receiver = std::async(std::launch::async, [&] {
    receiving.set_value();
    ReceiveStatus status = ReceiveStatus::Failed;
    pair.Receive(64, status);
    return status;
  });
  receiving.get_future().wait();
  std::this_thread::sleep_for(100ms);  // let it wait in the receive
  pair.connection.ShutdownReceive();
  ASSERT_EQ(receiver.wait_for(5s), std::future_status::ready) << "the receive was not ended";
  EXPECT_EQ(receiver.get(), ReceiveStatus::Closed);

  // Every later receive returns at once; sends still go out.
  const auto started = Clock::now();
  ReceiveStatus status = ReceiveStatus::Failed;
  pair.Receive(64, status);
  EXPECT_EQ(status, ReceiveStatus::Closed);
  EXPECT_LT(Clock::now() - started, 5s);
  size_t sent = 0;
  ASSERT_EQ(pair.connection.Send("TEARDOWN", 8, sent), SendStatus::Sent);
  EXPECT_EQ(pair.listener.ReceiveFromPeer(8, 5000), "TEARDOWN");
}

}  // namespace
