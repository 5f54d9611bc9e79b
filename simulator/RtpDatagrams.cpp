/*
 * Serializes RTP packets and RTCP sender reports byte by byte, high byte first, whatever the byte
 * order of the host. The header's counts come from the vectors that are written, while the padding
 * and version bits are taken as given, without a check that they fit the rest of the packet.
 */
#include "simulator/RtpDatagrams.h"

namespace simulator {

namespace {

void AppendBigEndian16(std::vector<uint8_t>& bytes, uint16_t value) {
  bytes.push_back(static_cast<uint8_t>(value >> 8));
  bytes.push_back(static_cast<uint8_t>(value));
}

void AppendBigEndian32(std::vector<uint8_t>& bytes, uint32_t value) {
  AppendBigEndian16(bytes, static_cast<uint16_t>(value >> 16));
  AppendBigEndian16(bytes, static_cast<uint16_t>(value));
}

}  // namespace

std::vector<uint8_t> BuildRtpDatagram(const RtpHeaderFields& header,
                                      const std::vector<uint8_t>& payload) {
  return BuildRtpDatagram(header, payload.data(), payload.size());
}

std::vector<uint8_t> BuildRtpDatagram(const RtpHeaderFields& header, const uint8_t* payload,
                                      size_t length) {
  std::vector<uint8_t> bytes;
  // Version 2 with an extension and two CSRCs gives 0x80 | 0x10 | 0x02 = 0x92. The padding flag
  // sets its bit but appends no padding bytes.
  bytes.push_back(static_cast<uint8_t>((header.version & 3) << 6 | (header.padding ? 0x20 : 0) |
                                       (header.extension ? 0x10 : 0) |
                                       (header.csrcs.size() & 0x0F)));
  // Marker and payload type share this byte: type 26 with the marker set is 0x9A.
  bytes.push_back(static_cast<uint8_t>((header.marker ? 0x80 : 0) | (header.payloadType & 0x7F)));
  AppendBigEndian16(bytes, header.sequenceNumber);
  AppendBigEndian32(bytes, header.timeStamp);
  AppendBigEndian32(bytes, header.ssrc);
  for (uint32_t csrc : header.csrcs) {
    AppendBigEndian32(bytes, csrc);
  }
  if (header.extension) {
    AppendBigEndian16(bytes, header.extensionProfile);
    // The length counts 32-bit words and leaves out the four bytes of profile and length
    // themselves.
    AppendBigEndian16(bytes, static_cast<uint16_t>(header.extensionWords.size()));
    for (uint32_t word : header.extensionWords) {
      AppendBigEndian32(bytes, word);
    }
  }
  // With length 0 the payload pointer is not touched, so it may be null, as data() of an empty
  // vector can be.
  if (length > 0) {
    bytes.insert(bytes.end(), payload, payload + length);
  }
  return bytes;
}

std::vector<uint8_t> BuildSenderReport(const SenderReportFields& report) {
  std::vector<uint8_t> bytes;
  bytes.push_back(0x80);        // version 2, no padding, no report blocks
  bytes.push_back(200);         // sender report
  AppendBigEndian16(bytes, 6);  // 28 bytes: 7 words, minus one
  AppendBigEndian32(bytes, report.ssrc);
  AppendBigEndian32(bytes, static_cast<uint32_t>(report.ntpTime >> 32));
  AppendBigEndian32(bytes, static_cast<uint32_t>(report.ntpTime));
  AppendBigEndian32(bytes, report.rtpTime);
  AppendBigEndian32(bytes, report.packetCount);
  AppendBigEndian32(bytes, report.octetCount);
  return bytes;
}

}  // namespace simulator
