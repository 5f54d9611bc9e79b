// Builders for the RTP and RTCP datagrams a simulated camera sends. Every
// field is given explicitly, so a test can also build broken packets
// (another version, a header that claims more than the datagram holds).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace simulator {

struct RtpHeaderFields {
  uint8_t version = 2;
  bool padding = false;
  bool marker = false;
  uint8_t payloadType = 26;
  uint16_t sequenceNumber = 0;
  uint32_t timeStamp = 0;
  uint32_t ssrc = 0x0BADCAFE;
  std::vector<uint32_t> csrcs;  // CC is their number (at most 15 are meant)
  bool extension = false;
  uint16_t extensionProfile = 0;
  std::vector<uint32_t> extensionWords;  // the extension length is their number
};

// Header (all numbers big-endian, as RFC 3550 has them) followed by `payload`.
std::vector<uint8_t> BuildRtpDatagram(const RtpHeaderFields& header,
                                      const std::vector<uint8_t>& payload);
std::vector<uint8_t> BuildRtpDatagram(const RtpHeaderFields& header, const uint8_t* payload,
                                      size_t length);

struct SenderReportFields {
  uint32_t ssrc = 0x0BADCAFE;
  uint64_t ntpTime = 0;  // seconds since 1900 in the high 32 bits, fraction in the low
  uint32_t rtpTime = 0;
  uint32_t packetCount = 0;
  uint32_t octetCount = 0;
};

// A sender report without report blocks (28 bytes).
std::vector<uint8_t> BuildSenderReport(const SenderReportFields& report);

}  // namespace simulator
