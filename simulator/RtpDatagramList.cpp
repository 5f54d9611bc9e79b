/*
 * Reads RTP header fields out of raw datagrams, counts the sequence numbers missing from a list,
 * and stores such a list in a length-prefixed file. Saving and loading share one size limit, so a
 * length prefix above it marks a file as malformed.
 */
#include "simulator/RtpDatagramList.h"

#include <fstream>
#include <iterator>

namespace simulator {

namespace {

void AppendBigEndian(Datagram& out, uint32_t value, unsigned bytes) {
  for (unsigned index = bytes; index-- > 0;) {
    out.push_back(static_cast<uint8_t>(value >> (8 * index)));
  }
}

constexpr uint32_t kLargestStoredDatagram = 65535;

}  // namespace

uint16_t DatagramSequenceNumber(const Datagram& datagram) {
  return datagram.size() < 4 ? 0 : static_cast<uint16_t>(datagram[2] << 8 | datagram[3]);
}

bool DatagramMarker(const Datagram& datagram) {
  return datagram.size() >= 2 && (datagram[1] & 0x80) != 0;
}

// Takes the list to be in sending order. The differences are cut to 16 bits, so 10 followed by 13
// counts 2, and the wrap from 65534 to 1 also counts 2 (65535 and 0).
size_t CountSequenceGaps(const DatagramList& datagrams) {
  size_t missing = 0;
  for (size_t index = 1; index < datagrams.size(); ++index) {
    const uint16_t expected =
        static_cast<uint16_t>(DatagramSequenceNumber(datagrams[index - 1]) + 1);
    missing += static_cast<uint16_t>(DatagramSequenceNumber(datagrams[index]) - expected);
  }
  return missing;
}

bool SaveDatagrams(const DatagramList& datagrams, const std::string& path) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  Datagram bytes;
  for (const Datagram& datagram : datagrams) {
    if (datagram.size() > kLargestStoredDatagram) {
      return false;
    }
    bytes.clear();
    AppendBigEndian(bytes, static_cast<uint32_t>(datagram.size()), 4);
    file.write(reinterpret_cast<const char*>(bytes.data()), 4);
    file.write(reinterpret_cast<const char*>(datagram.data()),
               static_cast<std::streamsize>(datagram.size()));
  }
  return static_cast<bool>(file.flush());
}

bool LoadDatagrams(const std::string& path, DatagramList& datagrams) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return false;
  }
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                   std::istreambuf_iterator<char>());
  // Filled apart from the caller's list, which stays as it was when the file turns out to be
  // truncated or malformed.
  DatagramList loaded;
  size_t at = 0;
  while (at < bytes.size()) {
    if (bytes.size() - at < 4) {
      return false;
    }
    const uint32_t length = static_cast<uint32_t>(bytes[at]) << 24 |
                            static_cast<uint32_t>(bytes[at + 1]) << 16 |
                            static_cast<uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
    at += 4;
    // The length is compared with the bytes that remain after the prefix, which keeps both
    // iterators below within the buffer.
    if (length > kLargestStoredDatagram || length > bytes.size() - at) {
      return false;
    }
    loaded.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                        bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
    at += length;
  }
  datagrams = std::move(loaded);
  return true;
}

}  // namespace simulator
