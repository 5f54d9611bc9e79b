/*
 * Runs ChooseRtpPortPair against real UDP sockets on this machine. The parameterised cases occupy
 * ports first, then let a CRTPReceiver and a CRTCPResponder look for a pair, and compare the ports
 * reported through the out-parameters with those the two objects hold. Two further tests cover a
 * responder that refuses to start and an exchange in which a simulated sender delivers RTP to the
 * chosen port and receives an RTCP answer. The responder works on its own thread, so its state is
 * polled with Eventually instead of being read once.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "simulator/LoopbackAddress.h"
#include "simulator/NetSocket.h"
#include "simulator/RtpDatagrams.h"
#include "simulator/SimulatedRtpSender.h"
#include "tests/support/Eventually.h"
#include "tests/video/PortTestUsers.h"
#include "video/RTCPResponder.h"
#include "video/RTPReceiver.h"
#include "video/RtpPortPair.h"

namespace {

using korvel::ChooseRtpPortPair;
using korvel::CRTCPResponder;
using korvel::CRTPReceiver;
using namespace std::chrono_literals;

// Holds UDP ports (any local address) so that nobody else can bind them.
class PortBlocker {
public:
  // A failed bind is recorded with ADD_FAILURE, because the fatal ASSERT macros return from the
  // function and cannot be used in a constructor.
  explicit PortBlocker(const std::vector<uint32_t>& ports) {
    for (uint32_t port : ports) {
      simulator::NetSocket socket = simulator::NetSocket::Udp();
      if (!socket.IsOpen() || !socket.Bind("0.0.0.0", static_cast<uint16_t>(port))) {
        ADD_FAILURE() << "cannot hold port " << port;
      }
      sockets_.push_back(std::move(socket));
    }
  }

private:
  std::vector<simulator::NetSocket> sockets_;
};

// The end is exclusive: Range(3556, 4556, 2) gives 3556, 3558 and so on up to 4554, which is 500
// ports.
std::vector<uint32_t> Range(uint32_t first, uint32_t end, uint32_t step = 1) {
  std::vector<uint32_t> ports;
  for (uint32_t port = first; port < end; port += step) ports.push_back(port);
  return ports;
}

struct PairCase {
  const char* name;
  std::vector<uint32_t> busy;
  bool found;
  // Compared only when found is true; the failing cases put 0 here.
  uint32_t rtpPort;
  bool responderReceives;  // false: its port was taken, so its thread ended
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name instead of
// the raw bytes.
void PrintTo(const PairCase& c, std::ostream* out) { *out << c.name; }

class RtpPortPairChoice : public testing::TestWithParam<PairCase> {};

TEST_P(RtpPortPairChoice, TakesTheFirstEvenPortThatOpens) {
  const PairCase& c = GetParam();
  PortBlocker blocker(c.busy);
  CRTPReceiver receiver("127.0.0.1");
  CRTCPResponder responder("127.0.0.1");
  // Neither value can come from the searched range, so finding 1 and 2 afterwards proves that a
  // failed search leaves the out-parameters alone.
  uint32_t rtpPort = 1;
  uint32_t rtcpPort = 2;
  ASSERT_EQ(ChooseRtpPortPair(receiver, responder, rtpPort, rtcpPort), c.found);
  if (!c.found) {
    EXPECT_EQ(rtpPort, 1u);
    EXPECT_EQ(rtcpPort, 2u);
    EXPECT_FALSE(receiver.GetPort().IsOpen());
    EXPECT_FALSE(responder.IsThreadAlive());
    return;
  }
  EXPECT_EQ(rtpPort, c.rtpPort);
  EXPECT_EQ(rtcpPort, c.rtpPort + 1);
  EXPECT_EQ(receiver.GetPort().GetLocalPort(), c.rtpPort);
  EXPECT_EQ(responder.GetPort(), c.rtpPort + 1);
  // With just 3557 taken the choice is still 3556 and 3557: the RTP port alone decides, and the
  // responder's bind failure shows up later, when its thread ends.
  if (c.responderReceives) {
    EXPECT_TRUE(testsupport::Eventually([&] { return responder.IsRunning(); }));
  } else {
    EXPECT_TRUE(testsupport::Eventually([&] { return !responder.IsThreadAlive(); }));
    EXPECT_FALSE(responder.IsRunning());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RtpPortPairChoice,
    testing::Values(PairCase{"AllFree", {}, true, 3556, true},
                    PairCase{"FirstRtpPortTaken", {3556}, true, 3558, true},
                    PairCase{"OnlyFirstRtcpPortTaken", {3557}, true, 3556, false},
                    PairCase{"TwoRtpPortsTaken", {3556, 3558}, true, 3560, true},
                    PairCase{"OnlyTheLastPairFree", Range(3556, 4554), true, 4554, true},
                    PairCase{"EveryEvenPortTaken", Range(3556, 4556, 2), false, 0, false},
                    PairCase{"AllPortsTaken", Range(3556, 4556), false, 0, false}),
    [](const testing::TestParamInfo<PairCase>& param) { return std::string(param.param.name); });

TEST(RtpPortPair, ResponderThatDoesNotStartLeavesNoPortOpen) {
  CRTPReceiver receiver("127.0.0.1");
  CRTCPResponder responder("127.0.0.1");
  // A responder whose thread still runs refuses a second start.
  ASSERT_TRUE(responder.Start(5000));
  ASSERT_TRUE(testsupport::Eventually([&] { return responder.IsRunning(); }));
  uint32_t rtpPort = 0;
  uint32_t rtcpPort = 0;
  EXPECT_FALSE(ChooseRtpPortPair(receiver, responder, rtpPort, rtcpPort));
  EXPECT_FALSE(receiver.GetPort().IsOpen());
  // Port 5000 lies outside the searched range, and the failed choice must leave the first start in
  // place.
  EXPECT_EQ(responder.GetPort(), 5000u);
}

TEST(RtpPortPair, ChosenPairCarriesTheStream) {
  simulator::SimulatedRtpSender camera(simulator::LoopbackAddressForTest(0));
  ASSERT_TRUE(camera.IsReady());
  videotest::RecordingReceiverUser user;
  CRTPReceiver receiver(camera.Address().c_str());
  CRTCPResponder responder(camera.Address().c_str());
  receiver.SetUser(&user);
  uint32_t rtpPort = 0;
  uint32_t rtcpPort = 0;
  ASSERT_TRUE(ChooseRtpPortPair(receiver, responder, rtpPort, rtcpPort));
  ASSERT_TRUE(testsupport::Eventually([&] { return responder.IsRunning(); }));

  simulator::RtpHeaderFields header;
  header.sequenceNumber = 300;
  ASSERT_TRUE(camera.SendRtp(static_cast<uint16_t>(rtpPort),
                             {simulator::BuildRtpDatagram(header, {1, 2, 3, 4})}));
  ASSERT_TRUE(user.WaitForPackets(1));
  // The test passes the number on itself, since nothing here connects the receiver to the
  // responder.
  responder.SetHighestSequence(user.Packets()[0].sequenceNumber);

  simulator::SenderReportFields report;
  report.ssrc = header.ssrc;
  ASSERT_TRUE(camera.SendSenderReport(static_cast<uint16_t>(rtcpPort), report));
  const auto answer = camera.ReceiveRtcpAnswer(5000ms);
  ASSERT_TRUE(answer.has_value());
  ASSERT_EQ(answer->bytes.size(), 68u);
  // 300 is 0x012C, so the low half of this big-endian field holds the bytes 1 and 44.
  EXPECT_EQ(answer->bytes[18], 300 >> 8);  // extended highest sequence number
  EXPECT_EQ(answer->bytes[19], 300 & 255);
}

}  // namespace
