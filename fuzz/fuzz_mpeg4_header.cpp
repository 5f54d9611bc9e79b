// The MPEG-4 video object layer size reader over arbitrary bytes, and the
// MPEG-4 picture assembler over arbitrary packet sequences, into a host
// whose frames are exactly the capacity asked for.
//
// Input: byte 0 bit 0 clear: the rest goes to the size reader as it is.
// Bit 0 set: the rest is packet records (see support/PictureFuzzHost.h).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/support/PictureFuzzHost.h"
#include "video/Mpeg4Header.h"
#include "video/Mpeg4PictureAssembler.h"
#include "video/PictureBuffer.h"

namespace {

void ReadSize(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> copy(data, data + size);
  korvel::Mpeg4PictureSize pictureSize;
  if (korvel::ReadMpeg4PictureSize(copy.empty() ? nullptr : copy.data(), copy.size(),
                                   pictureSize) &&
      (pictureSize.width == 0 || pictureSize.width > 8191 || pictureSize.height == 0 ||
       pictureSize.height > 8191)) {
    std::abort();
  }
}

void Assemble(const uint8_t* data, size_t size) {
  korvel::CMpeg4PictureAssembler assembler;
  assembler.SetRequestedSize(320, 240);
  fuzzhost::FrameRules rules;
  rules.jpeg = false;
  rules.maxCapacity = korvel::kMaxPictureBytes;
  fuzzhost::FeedPacketRecords(data, size, assembler, rules);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) {
    return 0;
  }
  if ((data[0] & 1) == 0) {
    ReadSize(data + 1, size - 1);
  } else {
    Assemble(data + 1, size - 1);
  }
  return 0;
}
