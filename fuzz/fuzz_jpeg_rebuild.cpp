// Arbitrary RTP/JPEG packet sequences through the JPEG picture assembler,
// in both camera layouts, into a host whose frames are exactly the capacity
// asked for (so ASan sees any write past it).
//
// Input: byte 0 bit 0 selects the group 1 layout; then packet records (see
// support/PictureFuzzHost.h).
#include <cstddef>
#include <cstdint>

#include "fuzz/support/PictureFuzzHost.h"
#include "video/JpegPictureAssembler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) {
    return 0;
  }
  korvel::CJpegPictureAssembler assembler((data[0] & 1) != 0 ? korvel::GroupLayout::Group1
                                                             : korvel::GroupLayout::Group2);
  fuzzhost::FrameRules rules;
  rules.jpeg = true;
  rules.maxCapacity = korvel::kMaxPictureBytes + 512;
  fuzzhost::FeedPacketRecords(data + 1, size - 1, assembler, rules);
  return 0;
}
