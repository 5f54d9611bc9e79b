/*
 * Runs a CRTPReceiver on a real loopback socket and checks what reaches its user. Datagrams go
 * from the simulated camera to the receiver's port, are filtered by sender address and parsed, and
 * end up in a RecordingReceiverUser that the tests wait on and then read. Time-outs and the close
 * of the port take the same way to the user. Tests about dropped datagrams send a good packet last
 * or wait for time-outs, since a drop gives no sign of its own.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simulator/LoopbackAddress.h"
#include "simulator/RtpDatagrams.h"
#include "simulator/SimulatedRtpSender.h"
#include "tests/support/Eventually.h"
#include "tests/video/PortTestUsers.h"
#include "video/RTPReceiver.h"

namespace {

using korvel::CRTPReceiver;
using korvel::CUDPPort;
using namespace std::chrono_literals;
using simulator::BuildRtpDatagram;
using simulator::RtpHeaderFields;
using videotest::RecordingReceiverUser;

// The time stamp follows from the sequence number, so a test can tell which packet a time stamp
// belongs to: sequence 7 gives 630000.
std::vector<uint8_t> Packet(uint16_t sequence, std::vector<uint8_t> payload = {1, 2, 3},
                            bool marker = false) {
  simulator::RtpHeaderFields header;
  header.sequenceNumber = sequence;
  header.timeStamp = 90000u * sequence;
  header.marker = marker;
  return BuildRtpDatagram(header, payload);
}

std::vector<uint16_t> Sequences(const std::vector<RecordingReceiverUser::Packet>& packets) {
  std::vector<uint16_t> sequences;
  for (const auto& packet : packets) sequences.push_back(packet.sequenceNumber);
  return sequences;
}

// The members are built in the order of declaration: the receiver takes its address from the
// camera, so the camera has to come first.
class RTPReceiverTest : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(camera.IsReady());
    ASSERT_TRUE(receiver.HasCameraAddress());
    // The user is set before the port opens, so nothing that arrives can find the receiver without
    // one.
    receiver.SetUser(&user);
    // Port 0 lets the system choose a free port; RtpPort reads back which one it was.
    ASSERT_EQ(receiver.GetPort().Open(nullptr, 0), CUDPPort::kOpenSucceeded);
  }
  uint16_t RtpPort() { return receiver.GetPort().GetLocalPort(); }

  // The user outlives the receiver, whose destruction still reports the close.
  RecordingReceiverUser user;
  simulator::SimulatedRtpSender camera{simulator::LoopbackAddressForTest(0)};
  CRTPReceiver receiver{camera.Address().c_str()};
};

TEST_F(RTPReceiverTest, PassesParsedPacketsFromTheCamera) {
  ASSERT_TRUE(camera.SendRtp(RtpPort(), {Packet(7, {9, 8, 7}), Packet(8, {6}, true)}));
  ASSERT_TRUE(user.WaitForPackets(2));
  const auto packets = user.Packets();
  EXPECT_EQ(Sequences(packets), (std::vector<uint16_t>{7, 8}));
  EXPECT_EQ(packets[0].payload, (std::vector<uint8_t>{9, 8, 7}));
  EXPECT_EQ(packets[0].timeStamp, 7u * 90000u);
  EXPECT_FALSE(packets[0].marker);
  EXPECT_TRUE(packets[1].marker);
  EXPECT_EQ(packets[1].receiver, &receiver);
  EXPECT_EQ(packets[1].sender.port, camera.RtpSourcePort());
}

// The four unusable datagrams go out ahead of the good one, so once sequence 2 has arrived they
// have been handled too.
TEST_F(RTPReceiverTest, DropsWhatIsNoRtpPacket) {
  simulator::RtpHeaderFields versionOne;
  versionOne.version = 1;
  simulator::RtpHeaderFields twoCsrcs;
  twoCsrcs.csrcs = {1, 2};
  std::vector<uint8_t> cutCsrcs = BuildRtpDatagram(twoCsrcs, {});
  cutCsrcs.resize(16);
  ASSERT_TRUE(camera.SendRtp(RtpPort(), {{},
                                         Packet(1, {}),  // header only
                                         BuildRtpDatagram(versionOne, {1, 2, 3}),
                                         cutCsrcs,
                                         Packet(2)}));
  ASSERT_TRUE(user.WaitForPackets(1));
  EXPECT_EQ(Sequences(user.Packets()), std::vector<uint16_t>{2});
}

// Foreign packets go out before and between the camera's, which shows that the sender is checked
// for each datagram and not just once for the port.
TEST_F(RTPReceiverTest, DropsPacketsFromAnyOtherAddress) {
  simulator::ForeignRtpSender foreign;
  ASSERT_TRUE(foreign.IsReady());
  ASSERT_NE(foreign.Address(), camera.Address());
  ASSERT_TRUE(foreign.SendRtp(RtpPort(), {Packet(100), Packet(101)}));
  ASSERT_TRUE(camera.SendRtp(RtpPort(), {Packet(1)}));
  ASSERT_TRUE(foreign.SendRtp(RtpPort(), {Packet(102)}));
  ASSERT_TRUE(camera.SendRtp(RtpPort(), {Packet(2)}));
  ASSERT_TRUE(user.WaitForPackets(2));
  EXPECT_EQ(Sequences(user.Packets()), (std::vector<uint16_t>{1, 2}));
}

TEST(RTPReceiverAddress, ReceiverWithoutAUsableCameraAddressAcceptsNothing) {
  simulator::SimulatedRtpSender camera(simulator::LoopbackAddressForTest(0));
  ASSERT_TRUE(camera.IsReady());
  // A host name counts as unusable just like null and empty text: the receiver takes no name in
  // place of an address.
  for (const char* address : {static_cast<const char*>(nullptr), "", "camera.local"}) {
    SCOPED_TRACE(address == nullptr ? "null" : address);
    RecordingReceiverUser user;
    CRTPReceiver receiver(address);
    EXPECT_FALSE(receiver.HasCameraAddress());
    receiver.SetUser(&user);
    // A short wait keeps the test quick, as it has to sit through two time-outs for each address.
    receiver.GetPort().SetWaitTimeout(200);
    ASSERT_EQ(receiver.GetPort().Open(nullptr, 0), CUDPPort::kOpenSucceeded);
    const int timeoutsBefore = user.Timeouts();
    ASSERT_TRUE(camera.SendRtp(receiver.GetPort().GetLocalPort(), {Packet(1), Packet(2)}));
    // Each datagram ends a wait, so the second time-out after the sending
    // comes from a wait that began once both were handled.
    ASSERT_TRUE(testsupport::Eventually([&] { return user.Timeouts() >= timeoutsBefore + 2; }));
    EXPECT_TRUE(user.Packets().empty());
  }
}

// A packet larger than the buffer arrives all the same and grows the buffer.
TEST_F(RTPReceiverTest, UsesA4096ByteBufferThatGrowsAtOnceToALargerPacket) {
  EXPECT_EQ(receiver.GetPort().GetBufferSize(), CRTPReceiver::kBufferSize);
  // 12 bytes are the RTP header, so this datagram is exactly 4096 bytes long and just fits.
  const std::vector<uint8_t> fitting = Packet(1, std::vector<uint8_t>(4096 - 12, 0x11));
  const std::vector<uint8_t> larger = Packet(2, std::vector<uint8_t>(60000 - 12, 0x22));
  ASSERT_TRUE(camera.SendRtp(RtpPort(), {fitting}));
  ASSERT_TRUE(user.WaitForPackets(1));
  ASSERT_TRUE(camera.SendRtp(RtpPort(), {larger}));
  // The buffer grows to the exact size of the datagram, so the third packet, also 60000 bytes,
  // fits without further growth.
  ASSERT_TRUE(testsupport::Eventually([&] { return receiver.GetPort().GetBufferSize() == 60000; }));
  ASSERT_TRUE(camera.SendRtp(RtpPort(), {Packet(3, std::vector<uint8_t>(60000 - 12, 0x33))}));
  ASSERT_TRUE(user.WaitForPackets(3));
  EXPECT_EQ(Sequences(user.Packets()), (std::vector<uint16_t>{1, 2, 3}));
}

TEST_F(RTPReceiverTest, ForwardsTimeoutsAndTheClose) {
  receiver.GetPort().SetWaitTimeout(200);
  ASSERT_TRUE(camera.SendRtp(RtpPort(), {Packet(1)}));  // starts a 200 ms wait
  ASSERT_TRUE(testsupport::Eventually([&] { return user.Timeouts() >= 1; }));
  receiver.GetPort().Close();
  // Read straight after Close without waiting: the close must have been reported by the time Close
  // returns.
  EXPECT_EQ(user.ClosedBy(), std::vector<CRTPReceiver*>{&receiver});
}

TEST_F(RTPReceiverTest, IgnoresDatagramsOfAnotherPort) {
  CUDPPort otherPort;
  const std::vector<uint8_t> datagram = Packet(5);
  // Calls the receiver's port callback directly with a port it does not own. 0x7F000001 is
  // 127.0.0.1.
  EXPECT_FALSE(receiver.OnData(otherPort, {0x7F000001, 1}, datagram.data(), datagram.size()));
  receiver.OnClosed(otherPort);
  EXPECT_TRUE(user.Packets().empty());
  EXPECT_TRUE(user.ClosedBy().empty());
}

TEST(RTPReceiverLifetime, DestructionClosesThePort) {
  RecordingReceiverUser user;
  uintptr_t seen = 0;
  {
    CRTPReceiver receiver("127.0.0.1");
    // The address is kept as a number because the receiver is gone when it is compared; it must
    // not be used as a pointer then.
    seen = reinterpret_cast<uintptr_t>(&receiver);
    receiver.SetUser(&user);
    ASSERT_EQ(receiver.GetPort().Open(nullptr, 0), CUDPPort::kOpenSucceeded);
  }
  const auto closedBy = user.ClosedBy();
  // Exactly one report: destruction alone closes the port, and the close is not told twice.
  ASSERT_EQ(closedBy.size(), 1u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(closedBy[0]), seen);
}

}  // namespace
