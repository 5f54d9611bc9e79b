/*
 * Checks how ParseRtpPacket splits a datagram into fixed header, CSRC list, extension and payload.
 * Small helpers fill in header fields, BuildRtpDatagram turns them into bytes, and Cut shortens
 * the result to put its end inside a chosen part. A table of layouts drives one parameterized
 * test, which works out the expected pointers from the datagram's own bytes. The tests after it
 * cover field values, byte order and refused input. The parsed pointers lead into the datagram, so
 * its vector has to stay alive and unchanged while the packet is examined.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "simulator/RtpDatagrams.h"
#include "video/RTPPacket.h"

namespace {

using korvel::ParseRtpPacket;
using korvel::RTPPacketInfo;
using simulator::BuildRtpDatagram;
using simulator::RtpHeaderFields;

// The bytes count up from 0xA0, so a payload pointer that is off by one shows a different first
// byte.
std::vector<uint8_t> Payload(size_t length) {
  std::vector<uint8_t> payload(length);
  for (size_t i = 0; i < length; ++i) payload[i] = static_cast<uint8_t>(0xA0 + i);
  return payload;
}

// The CSRC count has four bits in the header, so 15 is the largest count that can be passed here.
simulator::RtpHeaderFields WithCsrcs(size_t count) {
  simulator::RtpHeaderFields header;
  for (size_t i = 0; i < count; ++i) header.csrcs.push_back(0x1000 + static_cast<uint32_t>(i));
  return header;
}

// The header takes 12 + 4 * csrcs + 4 + 4 * words bytes: three CSRCs and one word give 12 + 12 + 4
// + 4 = 32. With no words, the 4-byte head of the extension is still there.
simulator::RtpHeaderFields WithExtension(size_t words, size_t csrcs = 0) {
  simulator::RtpHeaderFields header = WithCsrcs(csrcs);
  header.extension = true;
  header.extensionProfile = 0xBEDE;
  header.extensionWords.assign(words, 0x01020304);
  return header;
}

simulator::RtpHeaderFields WithVersion(uint8_t version) {
  simulator::RtpHeaderFields header;
  header.version = version;
  return header;
}

// Takes its own copy, so the caller's datagram keeps its length. A length above the present size
// would append zeros instead of cutting.
std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t length) {
  bytes.resize(length);
  return bytes;
}

struct LayoutCase {
  const char* name;
  std::vector<uint8_t> datagram;
  bool valid;
  size_t headerLength;  // where the payload starts, when valid
};

// The cases sit on both sides of each length limit. A bare 12-byte header is refused, yet a header
// with two CSRCs and nothing after it is accepted at 20 bytes, with a payload length of 0.
std::vector<LayoutCase> LayoutCases() {
  return {
      {"TwelveBytesHaveNoPayload", simulator::BuildRtpDatagram({}, {}), false, 0},
      {"ThirteenBytesGiveOnePayloadByte", simulator::BuildRtpDatagram({}, Payload(1)), true, 12},
      {"TwoCsrcsInSixteenBytes", Cut(simulator::BuildRtpDatagram(WithCsrcs(2), {}), 16), false, 0},
      {"TwoCsrcsInNineteenBytes", Cut(simulator::BuildRtpDatagram(WithCsrcs(2), {}), 19), false, 0},
      {"TwoCsrcsWithoutPayload", simulator::BuildRtpDatagram(WithCsrcs(2), {}), true, 20},
      {"TwoCsrcsAndPayload", simulator::BuildRtpDatagram(WithCsrcs(2), Payload(3)), true, 20},
      {"FifteenCsrcs", simulator::BuildRtpDatagram(WithCsrcs(15), Payload(2)), true, 72},
      {"VersionZero", simulator::BuildRtpDatagram(WithVersion(0), Payload(8)), false, 0},
      {"VersionOne", simulator::BuildRtpDatagram(WithVersion(1), Payload(8)), false, 0},
      {"VersionThree", simulator::BuildRtpDatagram(WithVersion(3), Payload(8)), false, 0},
      {"ExtensionWithoutItsHeadWord", Cut(simulator::BuildRtpDatagram(WithExtension(0), {}), 15),
       false, 0},
      {"EmptyExtension", simulator::BuildRtpDatagram(WithExtension(0), Payload(1)), true, 16},
      {"ExtensionOfTwoWords", simulator::BuildRtpDatagram(WithExtension(2), Payload(4)), true, 24},
      {"ExtensionLongerThanDatagram", Cut(simulator::BuildRtpDatagram(WithExtension(2), {}), 23),
       false, 0},
      {"ExtensionEndsTheDatagram", simulator::BuildRtpDatagram(WithExtension(2), {}), true, 24},
      {"ExtensionAfterCsrcs", simulator::BuildRtpDatagram(WithExtension(1, 3), Payload(5)), true,
       32},
      {"ExtensionHeadMissingAfterCsrcs",
       Cut(simulator::BuildRtpDatagram(WithExtension(0, 1), {}), 19), false, 0},
      {"LargestExtensionLengthNotPresent",
       Cut(simulator::BuildRtpDatagram(WithExtension(0xFFFF), Payload(1)), 1000), false, 0},
  };
}

void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }

class RtpPacketLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(RtpPacketLayout, FindsHeaderAndPayload) {
  const LayoutCase& c = GetParam();
  RTPPacketInfo packet;
  // The result must match before anything else is read, because the pointer checks below mean
  // nothing for a refused datagram.
  ASSERT_EQ(ParseRtpPacket(c.datagram.data(), c.datagram.size(), packet), c.valid);
  if (!c.valid) {
    return;
  }
  // Compares addresses, not contents: the payload has to be the datagram's own memory, not a copy
  // of it.
  EXPECT_EQ(packet.payload, c.datagram.data() + c.headerLength);
  EXPECT_EQ(packet.payloadLength, c.datagram.size() - c.headerLength);
  // The low four bits of the first byte hold the CSRC count, and bit 0x10 tells whether an
  // extension follows.
  const uint32_t csrcCount = c.datagram[0] & 0x0F;
  EXPECT_EQ(packet.csrcCount, csrcCount);
  EXPECT_EQ(packet.csrcList, csrcCount > 0 ? c.datagram.data() + 12 : nullptr);
  if ((c.datagram[0] & 0x10) != 0) {
    const size_t extensionHead = 12 + 4 * csrcCount;
    EXPECT_EQ(packet.extensionData, c.datagram.data() + extensionHead + 4);
    // The extension length counts 32-bit words without the head word. For three CSRCs and one word
    // the head is at 12 + 12 = 24, and 24 + 4 + 4 * 1 gives the payload start of 32.
    EXPECT_EQ(extensionHead + 4 + 4u * packet.extensionLength, c.headerLength);
  } else {
    EXPECT_EQ(packet.extensionLength, 0);
    EXPECT_EQ(packet.extensionData, nullptr);
  }
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, RtpPacketLayout, testing::ValuesIn(LayoutCases()),
                         [](const testing::TestParamInfo<LayoutCase>& param) {
                           return std::string(param.param.name);
                         });

TEST(RtpPacketFields, NumbersInHostOrderAndIdentifiersAsSent) {
  simulator::RtpHeaderFields header = WithExtension(1, 1);
  header.marker = true;
  header.padding = true;
  header.payloadType = 96;
  header.sequenceNumber = 0x1234;
  header.timeStamp = 0x89ABCDEF;
  header.ssrc = 0x11223344;
  const std::vector<uint8_t> datagram = simulator::BuildRtpDatagram(header, Payload(2));

  RTPPacketInfo packet;
  ASSERT_TRUE(ParseRtpPacket(datagram.data(), datagram.size(), packet));
  EXPECT_TRUE(packet.marker);
  EXPECT_TRUE(packet.padding);
  EXPECT_EQ(packet.payloadType, 96);
  EXPECT_EQ(packet.sequenceNumber, 0x1234);
  EXPECT_EQ(packet.timeStamp, 0x89ABCDEFu);
  // The SSRC keeps the datagram's byte order: its bytes in memory are the
  // bytes of the datagram.
  uint8_t ssrcBytes[4];
  // Copying the bytes out makes the check independent of the host: on a little-endian machine the
  // same field, read as a number, is 0x44332211.
  std::memcpy(ssrcBytes, &packet.ssrc, 4);
  EXPECT_EQ(std::vector<uint8_t>(ssrcBytes, ssrcBytes + 4),
            (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44}));
  uint8_t profileBytes[2];
  std::memcpy(profileBytes, &packet.extensionProfile, 2);
  EXPECT_EQ(profileBytes[0], 0xBE);
  EXPECT_EQ(profileBytes[1], 0xDE);
  EXPECT_EQ(packet.extensionLength, 1);
  EXPECT_EQ(packet.payloadLength, 2u);
  EXPECT_EQ(packet.payload[0], 0xA0);
}

// The marker shares its byte with the payload type, and padding shares one with the version, so
// both must read as false although their neighbours are parsed.
TEST(RtpPacketFields, ClearBitsReadAsFalseAndLowestPayloadType) {
  simulator::RtpHeaderFields header;
  header.payloadType = 0;
  header.sequenceNumber = 0xFFFF;
  const std::vector<uint8_t> datagram = simulator::BuildRtpDatagram(header, Payload(1));
  RTPPacketInfo packet;
  ASSERT_TRUE(ParseRtpPacket(datagram.data(), datagram.size(), packet));
  EXPECT_FALSE(packet.marker);
  EXPECT_FALSE(packet.padding);
  EXPECT_EQ(packet.payloadType, 0);
  EXPECT_EQ(packet.sequenceNumber, 0xFFFF);
}

TEST(RtpPacketFields, RefusedDatagramLeavesThePacketAsItWas) {
  RTPPacketInfo packet;
  // Values that no parse here would produce by chance; they must survive both refusals below.
  packet.sequenceNumber = 77;
  packet.payloadLength = 5;
  const std::vector<uint8_t> broken = Cut(simulator::BuildRtpDatagram(WithCsrcs(2), {}), 16);
  EXPECT_FALSE(ParseRtpPacket(broken.data(), broken.size(), packet));
  // A null pointer is refused even though the length claims 100 bytes.
  EXPECT_FALSE(ParseRtpPacket(nullptr, 100, packet));
  EXPECT_EQ(packet.sequenceNumber, 77);
  EXPECT_EQ(packet.payloadLength, 5u);
}

}  // namespace
