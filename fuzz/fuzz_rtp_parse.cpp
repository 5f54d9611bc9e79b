// Parses any bytes as an RTP packet and checks that everything the parse
// points at lies inside the datagram and agrees with its header.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "video/RTPPacket.h"

namespace {

void Check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

bool Inside(const uint8_t* begin, const uint8_t* end, const uint8_t* pointer, size_t length) {
  return pointer >= begin && pointer <= end && length <= static_cast<size_t>(end - pointer);
}

// The header length the packet claims, or 0 when the datagram cannot hold it.
size_t ClaimedHeaderLength(const uint8_t* data, size_t size) {
  if (size <= 12 || (data[0] >> 6) != 2) {
    return 0;
  }
  size_t header = 12 + 4 * static_cast<size_t>(data[0] & 0x0F);
  if ((data[0] & 0x10) != 0) {
    header += 4;
    if (size < header) {
      return 0;
    }
    header += 4 * static_cast<size_t>(data[header - 2] << 8 | data[header - 1]);
  }
  return size < header ? 0 : header;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  korvel::RTPPacketInfo packet;
  const bool valid = korvel::ParseRtpPacket(data, size, packet);
  const size_t claimed = ClaimedHeaderLength(data, size);
  Check(valid == (claimed != 0));
  if (!valid) {
    // A refused datagram leaves the packet untouched.
    Check(packet.payload == nullptr && packet.payloadLength == 0 && packet.csrcList == nullptr);
    return 0;
  }
  const uint8_t* end = data + size;
  Check(packet.csrcCount == (data[0] & 0x0Fu));
  Check(Inside(data, end, packet.payload, packet.payloadLength));
  Check(packet.payload + packet.payloadLength == end);
  size_t header = 12 + 4 * static_cast<size_t>(packet.csrcCount);
  if (packet.csrcCount > 0) {
    Check(packet.csrcList == data + 12);
    Check(Inside(data, end, packet.csrcList, 4 * static_cast<size_t>(packet.csrcCount)));
  } else {
    Check(packet.csrcList == nullptr);
  }
  if ((data[0] & 0x10) != 0) {
    header += 4;
    Check(packet.extensionData == data + header);
    Check(Inside(data, end, packet.extensionData, 4 * static_cast<size_t>(packet.extensionLength)));
    header += 4 * static_cast<size_t>(packet.extensionLength);
  } else {
    Check(packet.extensionData == nullptr && packet.extensionLength == 0);
  }
  Check(packet.payload == data + header && header == claimed);
  // Touch every byte the parse hands out, so that the address sanitizer sees
  // any read past the input.
  volatile uint8_t sink = 0;
  for (uint32_t i = 0; i < packet.payloadLength; ++i) sink = sink ^ packet.payload[i];
  for (uint32_t i = 0; i < 4 * packet.csrcCount; ++i) sink = sink ^ packet.csrcList[i];
  for (uint32_t i = 0; i < 4u * packet.extensionLength; ++i) sink = sink ^ packet.extensionData[i];
  (void)sink;
  return 0;
}
