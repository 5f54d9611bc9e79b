// RTPPacketInfo: one RTP packet (RFC 3550) parsed in place. The pointers
// point into the datagram buffer and are valid only while it is.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvel {

struct RTPPacketInfo {
  uint32_t csrcCount = 0;             // CC field, 0..15
  const uint8_t* csrcList = nullptr;  // first CSRC identifier, only when CC > 0
  uint32_t ssrc = 0;                  // as in the datagram (network byte order)
  bool marker = false;
  bool padding = false;  // padding is not removed
  uint8_t payloadType = 0;
  uint16_t sequenceNumber = 0;             // host order
  uint32_t timeStamp = 0;                  // host order
  uint16_t extensionLength = 0;            // header extension, in 32-bit words
  uint16_t extensionProfile = 0;           // as in the datagram
  const uint8_t* extensionData = nullptr;  // first word of the extension data
  uint32_t payloadLength = 0;              // bytes after the header, padding included
  const uint8_t* payload = nullptr;
};

// Parses a datagram as an RTP packet. False for anything that is not a
// version-2 packet with a complete header and at least one byte after the
// fixed header.
bool ParseRtpPacket(const uint8_t* datagram, size_t length, RTPPacketInfo& packet);

}  // namespace korvel
