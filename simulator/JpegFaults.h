// Hostile RTP/JPEG pictures for the camera simulator: one picture's
// datagrams (as JpegRtpPacketizer makes them) changed so that the picture
// cannot be rebuilt whole, while its sequence numbers, renumbered by the
// sender, still follow each other.
#pragma once

#include <string>

#include "simulator/RtpDatagramList.h"

namespace simulator {

enum class JpegFault {
  None,
  MissingFragment,      // the second packet is left out
  SwappedFragments,     // the second and third packets change places
  OverlappingFragment,  // the third packet's fragment offset reaches back into the second
  TablesWithoutHeader,  // Q of 255 but no quantization table header before the tables
  UnknownType,          // type 9 (reserved) in every packet
};

// The fault's name as the simulator program takes it ("missing", "swapped",
// "overlapping", "no-table-header", "unknown-type"); false for another.
bool ParseJpegFault(const std::string& name, JpegFault& fault);

// Changes one picture's datagrams; false (nothing changed) when the picture
// has too few packets for the fault (three, four for SwappedFragments).
bool ApplyJpegFault(JpegFault fault, DatagramList& picture);

}  // namespace simulator
