/*
 * Damages the finished datagrams of one picture by dropping, reordering or editing them in place.
 * A name is first turned into a fault, which is then applied to a picture whose packet count and
 * datagram lengths are checked before anything is altered. The byte offsets assume a fixed-length
 * RTP header directly followed by the RTP/JPEG header.
 */
#include "simulator/JpegFaults.h"

#include <utility>

namespace simulator {

namespace {

// Offsets in a datagram: the RTP header, then the RTP/JPEG main header.
constexpr size_t kFragmentOffset = kRtpHeaderLength + 1;
constexpr size_t kType = kRtpHeaderLength + 4;
constexpr size_t kTableHeader = kRtpHeaderLength + 8;
constexpr size_t kTableHeaderLength = 4;
constexpr uint8_t kReservedType = 9;

// The offset is 24 bits, high byte first: bytes 00 0A F0 give 2800.
size_t FragmentOffset(const Datagram& datagram) {
  return static_cast<size_t>(datagram[kFragmentOffset]) << 16 |
         static_cast<size_t>(datagram[kFragmentOffset + 1]) << 8 | datagram[kFragmentOffset + 2];
}

void SetFragmentOffset(Datagram& datagram, size_t offset) {
  datagram[kFragmentOffset] = static_cast<uint8_t>(offset >> 16);
  datagram[kFragmentOffset + 1] = static_cast<uint8_t>(offset >> 8);
  datagram[kFragmentOffset + 2] = static_cast<uint8_t>(offset);
}

}  // namespace

// Leaves `fault` as it was when the name is unknown; the match is exact, including case.
bool ParseJpegFault(const std::string& name, JpegFault& fault) {
  static const std::pair<const char*, JpegFault> kNames[] = {
      {"missing", JpegFault::MissingFragment},
      {"swapped", JpegFault::SwappedFragments},
      {"overlapping", JpegFault::OverlappingFragment},
      {"no-table-header", JpegFault::TablesWithoutHeader},
      {"unknown-type", JpegFault::UnknownType}};
  for (const auto& entry : kNames) {
    if (name == entry.first) {
      fault = entry.second;
      return true;
    }
  }
  return false;
}

bool ApplyJpegFault(JpegFault fault, DatagramList& picture) {
  // With four packets, the two that are swapped both lie between the first and the last, so the
  // tables and the closing packet keep their places.
  const size_t needed = fault == JpegFault::SwappedFragments ? 4 : 3;
  if (fault == JpegFault::None || picture.size() < needed) {
    return false;
  }
  for (const Datagram& datagram : picture) {
    // Makes the header reads and the erase below stay in bounds, and runs over the whole picture
    // first so that a refusal leaves it unchanged.
    if (datagram.size() <= kTableHeader + kTableHeaderLength) {
      return false;
    }
  }
  switch (fault) {
    case JpegFault::None:
      return false;
    case JpegFault::MissingFragment:
      picture.erase(picture.begin() + 1);
      return true;
    case JpegFault::SwappedFragments:
      std::swap(picture[1], picture[2]);
      return true;
    case JpegFault::OverlappingFragment:
      // A fragment at 2800 now claims 2792, so it overlaps the previous one by 8 bytes.
      SetFragmentOffset(picture[2], FragmentOffset(picture[2]) - 8);
      return true;
    case JpegFault::TablesWithoutHeader:
      // Q still announces tables, so a receiver finds the first table bytes where it expects the
      // table header.
      picture[0].erase(picture[0].begin() + kTableHeader,
                       picture[0].begin() + kTableHeader + kTableHeaderLength);
      return true;
    case JpegFault::UnknownType:
      for (Datagram& datagram : picture) {
        datagram[kType] = kReservedType;
      }
      return true;
  }
  return false;
}

}  // namespace simulator
