// RTP datagrams as the simulator sends them and as captures keep them: a
// list of datagrams, each the bytes of one UDP payload, that can be stored
// in a file and replayed later. RtpDatagrams.h builds single datagrams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "simulator/RtpDatagrams.h"

namespace simulator {

using Datagram = std::vector<uint8_t>;
using DatagramList = std::vector<Datagram>;

constexpr size_t kRtpHeaderLength = 12;

// Header fields read back from a datagram of at least 12 bytes.
uint16_t DatagramSequenceNumber(const Datagram& datagram);
bool DatagramMarker(const Datagram& datagram);

// Number of datagrams missing between consecutive sequence numbers.
size_t CountSequenceGaps(const DatagramList& datagrams);

// A file of datagrams: per datagram a 4-byte big-endian length, then its bytes.
bool SaveDatagrams(const DatagramList& datagrams, const std::string& path);
bool LoadDatagrams(const std::string& path, DatagramList& datagrams);

}  // namespace simulator
