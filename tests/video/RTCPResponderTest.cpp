#include <gtest/gtest.h>
#if defined(_WIN32)
#include <windows.h>
#else
#include <sched.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <string>
#include <vector>

#include "simulator/LoopbackAddress.h"
#include "simulator/NetSocket.h"
#include "simulator/RtpDatagrams.h"
#include "simulator/SimulatedRtpSender.h"
#include "tests/support/Eventually.h"
#include "video/RTCPResponder.h"

namespace {

using korvel::CRTCPResponder;
using namespace std::chrono_literals;
using simulator::ReceivedDatagram;
using simulator::SenderReportFields;
using simulator::SimulatedRtpSender;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// A port no one uses right now.
uint16_t FreeUdpPort() {
  simulator::NetSocket socket = simulator::NetSocket::Udp();
  return socket.Bind("0.0.0.0", 0) ? socket.LocalPort() : 0;
}

// The machine's name, asked of the system here rather than of the library.
std::string SystemHostName() {
  char name[256] = {};
#if defined(_WIN32)
  DWORD size = sizeof(name) - 1;
  GetComputerNameExA(ComputerNameDnsHostname, name, &size);
#else
  gethostname(name, sizeof(name) - 1);
#endif
  return name;
}

Bytes BigEndian(uint32_t value) {
  // Shifting instead of copying memory gives the same bytes on any host: 0x11223344 becomes 11 22
  // 33 44.
  return {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
          static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
}

// The answer as a receiver report plus source description are laid out on
// the wire, built field by field.
Bytes ExpectedAnswer(uint32_t ownSsrc, const Bytes& report, uint16_t highestSequence,
                     const std::string& hostName) {
  // The report must have at least 14 bytes, because its bytes 4 to 13 are copied into the answer.
  // Nothing else of it matters, so the helper also serves datagrams that are no real sender
  // report.
  const Bytes own = BigEndian(ownSsrc);
  // 0x81 is version 2 with a count of one. The length field counts 32-bit words less one, so 7
  // stands for 8 words, or 32 bytes.
  Bytes answer = {0x81, 201, 0, 7};
  answer.insert(answer.end(), own.begin(), own.end());
  answer.insert(answer.end(), report.begin() + 4, report.begin() + 8);  // source SSRC
  answer.insert(answer.end(), {0, 0, 0, 0});                            // losses
  // The 16-bit number fills the lower half of a 32-bit field, whose upper half stays 0: 0xBEEF
  // becomes 00 00 BE EF.
  const Bytes highest = BigEndian(highestSequence);
  answer.insert(answer.end(), highest.begin(), highest.end());
  answer.insert(answer.end(), {0, 0, 0, 0});                              // jitter
  // The NTP time stamp takes bytes 8 to 15 of a sender report; its middle four bytes are the short
  // form that a receiver report sends back.
  answer.insert(answer.end(), report.begin() + 10, report.begin() + 14);  // last SR
  answer.insert(answer.end(), {0, 0, 0, 1});                              // delay
  // Here 8 stands for 9 words, or 36 bytes, which brings the whole answer to 32 + 36 = 68 bytes.
  answer.insert(answer.end(), {0x81, 202, 0, 8});
  answer.insert(answer.end(), own.begin(), own.end());
  // The name starts at byte 42, so 25 characters end at byte 66 and leave byte 67 as the NUL that
  // closes the item list.
  const std::string cname = hostName.substr(0, 25);
  answer.push_back(1);
  answer.push_back(static_cast<uint8_t>(cname.size()));
  answer.insert(answer.end(), cname.begin(), cname.end());
  answer.resize(68, 0);
  return answer;
}

simulator::SenderReportFields Report(uint32_t ssrc) {
  simulator::SenderReportFields report;
  report.ssrc = ssrc;
  // All eight bytes differ, so an answer that takes its time stamp from a wrong offset cannot
  // match.
  report.ntpTime = 0xAABBCCDDEEFF0011ULL;
  report.rtpTime = 0x01020304;
  report.packetCount = 10;
  report.octetCount = 12000;
  return report;
}

class RTCPResponderTest : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(camera.IsReady());
    ASSERT_TRUE(responder.Start(port));
    // Start returns before the thread is known to have its port, so the fixture waits here; a
    // report sent too early would be lost.
    ASSERT_TRUE(testsupport::Eventually([&] { return responder.IsRunning(); }));
  }

  // Sends a sender report with `ssrc` and returns the answers that arrived
  // until its own answer (the ones before it answer earlier datagrams).
  std::vector<simulator::ReceivedDatagram> AnswersUpToReport(uint32_t ssrc) {
    EXPECT_TRUE(camera.SendSenderReport(port, Report(ssrc)));
    std::vector<simulator::ReceivedDatagram> answers;
    // The loop ends at the answer that names `ssrc`, or when 5 seconds pass without one. Callers
    // therefore use an SSRC that no earlier datagram of the test carried.
    while (auto answer = camera.ReceiveRtcpAnswer(5000ms)) {
      answers.push_back(*answer);
      // Bytes 8 to 11 of an answer hold the SSRC of the report it answers; the size is checked
      // first so that a short answer is not read past its end.
      if (answer->bytes.size() >= 12 &&
          Bytes(answer->bytes.begin() + 8, answer->bytes.begin() + 12) == BigEndian(ssrc)) {
        break;
      }
    }
    return answers;
  }

  // The declaration order matters: the responder is built from the camera's address, and it is
  // destroyed before the camera.
  simulator::SimulatedRtpSender camera{simulator::LoopbackAddressForTest(0)};
  uint16_t port = FreeUdpPort();
  CRTCPResponder responder{camera.Address().c_str()};
};

// The expected bytes are spelled out here without ExpectedAnswer, so an error in that helper
// cannot hide one in the responder.
TEST_F(RTCPResponderTest, AnswersASenderReportByteForByte) {
  responder.SetHighestSequence(0xBEEF);
  ASSERT_TRUE(camera.SendSenderReport(port, Report(0x11223344)));
  const auto answer = camera.ReceiveRtcpAnswer(5000ms);
  ASSERT_TRUE(answer.has_value());
  // Sent from the RTCP port to the socket the report came from.
  EXPECT_EQ(answer->sourcePort, port);
  EXPECT_EQ(camera.TakePendingRtcpAnswers().size(), 0u);

  const Bytes own = BigEndian(responder.GetOwnSsrc());
  std::string cname = SystemHostName().substr(0, 25);
  // clang-format off
  Bytes expected = {
      0x81, 201, 0x00, 0x07,                 // receiver report, one block, 8 words
      own[0], own[1], own[2], own[3],        // our SSRC
      0x11, 0x22, 0x33, 0x44,                // the camera's SSRC
      0x00, 0x00, 0x00, 0x00,                // fraction and cumulative number lost
      0x00, 0x00, 0xBE, 0xEF,                // extended highest sequence number
      0x00, 0x00, 0x00, 0x00,                // jitter
      0xCC, 0xDD, 0xEE, 0xFF,                // middle of the report's NTP time stamp
      0x00, 0x00, 0x00, 0x01,                // delay since that report, 1/65536 s
      0x81, 202, 0x00, 0x08,                 // source description, one chunk, 9 words
      own[0], own[1], own[2], own[3],
      0x01, static_cast<uint8_t>(cname.size()),  // CNAME item and its length
  };
  // clang-format on
  expected.resize(68, 0x00);  // the name, padded with NUL bytes
  // The name follows the 32 bytes of the receiver report, 8 bytes of header and SSRC, and the 2
  // bytes of item type and length: 32 + 8 + 2 = 42.
  std::copy(cname.begin(), cname.end(), expected.begin() + 42);
  EXPECT_EQ(answer->bytes, expected);
}

// The same report is sent three times, so only the sequence number can change the answer. Each
// answer is read before the next number is set; otherwise it would be unclear which number it had
// to carry.
TEST_F(RTCPResponderTest, ReportsTheHighestSequenceOfTheMoment) {
  const Bytes report = simulator::BuildSenderReport(Report(0x0A0B0C0D));
  for (uint16_t sequence : {0x0001, 0xFFFF, 0x1234}) {
    responder.SetHighestSequence(sequence);
    ASSERT_TRUE(camera.SendRtcp(port, report));
    const auto answer = camera.ReceiveRtcpAnswer(5000ms);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->bytes,
              ExpectedAnswer(responder.GetOwnSsrc(), report, sequence, SystemHostName()));
  }
  EXPECT_EQ(responder.GetHighestSequence(), 0x1234);
}

struct DatagramCase {
  const char* name;
  Bytes datagram;
  bool answered;
};

// GoogleTest finds this by its argument type and prints the case name instead of the raw bytes.
void PrintTo(const DatagramCase& c, std::ostream* out) { *out << c.name; }

Bytes Counting(size_t length) {
  Bytes bytes(length);
  // The first byte, 0x40, does not carry RTCP version 2, so these datagrams differ from a report
  // in content as well as length. Values wrap after 0xFF in the long case.
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(0x40 + i);
  return bytes;
}

class RTCPResponderDatagrams : public RTCPResponderTest,
                               public testing::WithParamInterface<DatagramCase> {};

TEST_P(RTCPResponderDatagrams, AnswersEveryReportOfTwentyBytesOrMore) {
  const DatagramCase& c = GetParam();
  responder.SetHighestSequence(42);
  ASSERT_TRUE(camera.SendRtcp(port, c.datagram));
  // A report sent after it shows, by its answer, that the datagram was
  // handled and that the responder goes on.
  const auto answers = AnswersUpToReport(0x99999999);
  // An answered datagram gives two answers, its own and that of the closing report; an ignored one
  // leaves just the latter.
  ASSERT_EQ(answers.size(), c.answered ? 2u : 1u);
  if (c.answered) {
    EXPECT_EQ(answers[0].bytes,
              ExpectedAnswer(responder.GetOwnSsrc(), c.datagram, 42, SystemHostName()));
  }
}

// Nineteen and twenty bytes sit on either side of the limit. Even the 5000-byte datagram has a
// fully known answer, since the expected bytes depend on its first 14 bytes alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, RTCPResponderDatagrams,
    testing::Values(DatagramCase{"Empty", {}, false}, DatagramCase{"OneByte", Counting(1), false},
                    DatagramCase{"NineteenBytes", Counting(19), false},
                    DatagramCase{"TwentyBytesOfNoReport", Counting(20), true},
                    DatagramCase{"SenderReport", simulator::BuildSenderReport(Report(7)), true},
                    DatagramCase{"LargerThanTheBuffer", Counting(5000), true}),
    [](const testing::TestParamInfo<DatagramCase>& param) {
      return std::string(param.param.name);
    });

TEST_F(RTCPResponderTest, NeverAnswersAnotherAddress) {
  simulator::ForeignRtpSender foreign;
  ASSERT_TRUE(foreign.IsReady());
  // The foreign report goes out first, so it has been handled by the time the camera's answer
  // arrives.
  ASSERT_TRUE(foreign.SendSenderReport(port, Report(0x0F0F0F0F)));
  const auto answers = AnswersUpToReport(0x12121212);
  EXPECT_EQ(answers.size(), 1u);
  // The foreign answer would have been sent before the camera's.
  EXPECT_TRUE(foreign.TakePendingRtcpAnswers().empty());
}

TEST_F(RTCPResponderTest, StopEndsTheThreadAtOnce) {
  ASSERT_TRUE(testsupport::Eventually([&] { return responder.IsRunning(); }));
  const auto started = Clock::now();
  responder.RequestStop();
  EXPECT_TRUE(responder.Stop());
  // The receive is cut short: a host closing many streams does not wait
  // for each responder's receive time-out.
  EXPECT_LT(Clock::now() - started, 150ms);
  EXPECT_FALSE(responder.IsThreadAlive());
  EXPECT_FALSE(responder.IsRunning());
  // Stopping a responder that has already ended counts as success.
  EXPECT_TRUE(responder.Stop());
  // The port is free again.
  ASSERT_TRUE(camera.SendSenderReport(port, Report(1)));
  // Sending still succeeds, as UDP does not tell whether anyone listens; the silence is what shows
  // that no responder is left.
  EXPECT_FALSE(camera.ReceiveRtcpAnswer(100ms).has_value());
}

TEST_F(RTCPResponderTest, StopWithoutARequestStillEnds) {
  const auto started = Clock::now();
  EXPECT_TRUE(responder.Stop());
  // Without RequestStop beforehand the limit is 2000 ms instead of 150 ms.
  EXPECT_LT(Clock::now() - started, 2000ms);
  EXPECT_FALSE(responder.IsThreadAlive());
}

TEST_F(RTCPResponderTest, StartsAgainOnlyOnceTheThreadHasEnded) {
  // The fixture's thread still runs, so this call is refused and must leave it as it is.
  EXPECT_FALSE(responder.Start(port));
  EXPECT_TRUE(responder.Stop());
  ASSERT_TRUE(responder.Start(port));
  ASSERT_TRUE(testsupport::Eventually([&] { return responder.IsRunning(); }));
  EXPECT_EQ(AnswersUpToReport(5).size(), 1u);
}

TEST(RTCPResponderStart, ThreadOnAPortInUseEndsAtOnce) {
  simulator::NetSocket blocker = simulator::NetSocket::Udp();
  ASSERT_TRUE(blocker.Bind("0.0.0.0", 0));
  CRTCPResponder responder("127.0.0.1");
  EXPECT_TRUE(responder.Start(blocker.LocalPort()));
  EXPECT_TRUE(testsupport::Eventually([&] { return !responder.IsThreadAlive(); }));
  EXPECT_FALSE(responder.IsRunning());
  EXPECT_TRUE(responder.Stop());
}

TEST(RTCPResponderStart, RefusesAPortAboveTheRange) {
  CRTCPResponder responder("127.0.0.1");
  // 65536 is one more than a 16-bit port can hold and would turn into 0 if it were simply
  // narrowed.
  EXPECT_FALSE(responder.Start(65536));
  EXPECT_FALSE(responder.IsThreadAlive());
  EXPECT_TRUE(responder.Stop());
}

TEST(RTCPResponderStart, ResponderStartedTogetherPickDifferentSsrcs) {
  CRTCPResponder first("127.0.0.1");
  CRTCPResponder second("127.0.0.1");
  ASSERT_TRUE(first.Start(FreeUdpPort()));
  ASSERT_TRUE(second.Start(FreeUdpPort()));
  EXPECT_NE(first.GetOwnSsrc(), second.GetOwnSsrc());
}

// The CNAME carries the host name cut to 25 characters. The host name is
// changed in a UTS namespace of this process, where the system allows one
// (Linux alone has them).
#if !defined(_WIN32)
TEST(RTCPResponderHostName, CnameIsTheHostNameCutTo25Characters) {
  if (unshare(CLONE_NEWUTS) != 0) {
    GTEST_SKIP() << "no private host name here (needs a user namespace or root)";
  }
  simulator::SimulatedRtpSender camera(simulator::LoopbackAddressForTest(0));
  ASSERT_TRUE(camera.IsReady());
  const Bytes report = simulator::BuildSenderReport(Report(0x01010101));
  for (const std::string& name :
       {std::string("c"), std::string(24, 'x'), std::string(25, 'y'), std::string(26, 'z'),
        std::string("a-very-long-host-name-of-a-recording-server.example.com")}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(sethostname(name.c_str(), name.size()), 0);
    CRTCPResponder responder(camera.Address().c_str());
    const uint16_t port = FreeUdpPort();
    ASSERT_TRUE(responder.Start(port));
    ASSERT_TRUE(testsupport::Eventually([&] { return responder.IsRunning(); }));
    ASSERT_TRUE(camera.SendRtcp(port, report));
    const auto answer = camera.ReceiveRtcpAnswer(5000ms);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->bytes, ExpectedAnswer(responder.GetOwnSsrc(), report, 0, name));
    EXPECT_EQ(answer->bytes[41], std::min<size_t>(name.size(), 25));
  }
}
#endif

}  // namespace
