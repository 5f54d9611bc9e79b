// The typical Huffman tables of baseline JPEG (ITU-T T.81, Annex K.3,
// tables K.3 to K.6), which RTP/JPEG senders use for every picture.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvel {

struct HuffmanTable {
  uint8_t tableClass;     // 0 DC, 1 AC
  uint8_t tableNumber;    // 0 luminance, 1 chrominance
  const uint8_t* counts;  // number of codes of each length 1..16
  const uint8_t* values;  // symbols in code order
  size_t valueCount;
};

// The four tables in the order they are written: luminance DC, luminance AC,
// chrominance DC, chrominance AC.
constexpr size_t kStandardHuffmanTableCount = 4;
const HuffmanTable* StandardHuffmanTables();

}  // namespace korvel
