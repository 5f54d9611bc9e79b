/*
 * Checks a datagram's header and notes where its parts lie, building the result in a local copy so
 * that a refused datagram leaves the caller's packet untouched.
 */
#include "video/RTPPacket.h"

#include <cstring>

#include "common/ByteOrder.h"

namespace korvel {

namespace {

constexpr size_t kFixedHeaderLength = 12;

}  // namespace

bool ParseRtpPacket(const uint8_t* datagram, size_t length, RTPPacketInfo& packet) {
  if (datagram == nullptr || length <= kFixedHeaderLength || (datagram[0] >> 6) != 2) {
    return false;
  }
  RTPPacketInfo parsed;
  size_t headerLength = kFixedHeaderLength;
  parsed.csrcCount = datagram[0] & 0x0F;
  if (parsed.csrcCount > 0) {
    headerLength += 4 * parsed.csrcCount;
    parsed.csrcList = datagram + kFixedHeaderLength;
  }
  if ((datagram[0] & 0x10) != 0) {
    headerLength += 4;
    // The four bytes that open the extension must lie inside the datagram before its length field
    // is read; this sum covers the CSRC entries too.
    if (length < headerLength) {
      return false;
    }
    parsed.extensionLength = ReadBigEndian16(datagram + headerLength - 2);
    std::memcpy(&parsed.extensionProfile, datagram + headerLength - 4, 2);
    parsed.extensionData = datagram + headerLength;
    headerLength += 4 * static_cast<size_t>(parsed.extensionLength);
  }
  // Two CSRCs and a one-word extension give 12 + 8 + 4 + 4 = 28 bytes. A datagram of exactly 28
  // passes with an empty payload; a shorter one would make the subtraction below wrap.
  if (length < headerLength) {
    return false;
  }
  parsed.marker = (datagram[1] & 0x80) != 0;
  parsed.padding = (datagram[0] & 0x20) != 0;
  parsed.payloadType = datagram[1] & 0x7F;
  parsed.sequenceNumber = ReadBigEndian16(datagram + 2);
  parsed.timeStamp = ReadBigEndian32(datagram + 4);
  std::memcpy(&parsed.ssrc, datagram + 8, 4);
  parsed.payload = datagram + headerLength;
  parsed.payloadLength = static_cast<uint32_t>(length - headerLength);
  packet = parsed;
  return true;
}

}  // namespace korvel
