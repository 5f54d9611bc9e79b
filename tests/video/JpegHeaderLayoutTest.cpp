// The JPEG file rebuilt in front of the scan, marker by marker, with
// libjpeg's standard Huffman tables as the reference.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

#include "simulator/JpegCodec.h"
#include "tests/video/JpegJoining.h"

namespace {

using namespace jpegtest;

// The DHT segments of a file libjpeg wrote with its standard tables, in
// file order.
Bytes LibjpegHuffmanSegments() {
  simulator::JpegEncodeOptions options;
  const Bytes file = simulator::JpegCodec::EncodeTestPattern(16, 16, options);
  Bytes segments;
  // Offset 2 skips SOI, which has no length field. The walk goes from segment to segment and stops
  // at the scan header (0xDA), because the entropy-coded bytes after it carry no lengths to
  // follow.
  size_t at = 2;
  while (at + 4 <= file.size() && file[at] == 0xFF && file[at + 1] != 0xDA) {
    // A segment's length counts its own two bytes but not the marker, so a whole segment is 2 +
    // length bytes: a DHT with 12 symbols says 31 and takes 33.
    const size_t length = static_cast<size_t>(file[at + 2] << 8 | file[at + 3]);
    if (file[at + 1] == 0xC4) {
      segments.insert(segments.end(), file.begin() + static_cast<std::ptrdiff_t>(at),
                      file.begin() + static_cast<std::ptrdiff_t>(at + 2 + length));
    }
    at += 2 + length;
  }
  return segments;
}

struct LayoutCase {
  bool group1;
  size_t headerLength;
};

void PrintTo(const LayoutCase& layout, std::ostream* out) {
  *out << (layout.group1 ? "group 1" : "group 2") << ", " << layout.headerLength << "-byte headers";
}

class JpegHeaderLayout : public JpegJoining, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(JpegHeaderLayout, RebuildsTheMarkersByteForByteInFrontOfTheScan) {
  const LayoutCase layout = GetParam();
  // SetUp has already built a group 1 assembler; this replaces it and its feeder before the first
  // packet is sent.
  Use(layout.group1);
  FirstPacketFields fields;
  fields.group1 = layout.group1;
  fields.type = 0;
  fields.widthByte = 80;
  fields.heightByte = 60;
  const Bytes scan1 = Scan(300, 1);
  const Bytes scan2 = Scan(200, 2);
  SendPictureEnd();
  SendPicture({FirstPayload(fields, scan1), LaterPayload(scan2)});
  ASSERT_EQ(Delivered().size(), 1u);

  Bytes expected = {0xFF, 0xD8};
  const Bytes luminance = Table(1);
  const Bytes chrominance = Table(65);
  expected.insert(expected.end(), {0xFF, 0xDB, 0x00, 0x43, 0x00});
  expected.insert(expected.end(), luminance.begin(), luminance.end());
  expected.insert(expected.end(), {0xFF, 0xDB, 0x00, 0x43, 0x01});
  expected.insert(expected.end(), chrominance.begin(), chrominance.end());
  if (!layout.group1) {
    expected.insert(expected.end(), {0xFF, 0xDD, 0x00, 0x04, 0x00, 0x0A});
  }
  // 480 high, 640 wide, component 0 at 2x1 with table 0, 1 and 2 at 1x1 with table 1.
  expected.insert(expected.end(), {0xFF, 0xC0, 0x00, 0x11, 0x08, 0x01, 0xE0, 0x02, 0x80, 0x03, 0x00,
                                   0x21, 0x00, 0x01, 0x11, 0x01, 0x02, 0x11, 0x01});
  const Bytes huffman = LibjpegHuffmanSegments();
  // Two DC tables of 12 symbols and two AC tables of 162 make 66 + 366 = 432 bytes. The check
  // stops the test if the reference itself is not what the layout counts on.
  ASSERT_EQ(huffman.size(), 2u * (2 + 3 + 16 + 12) + 2u * (2 + 3 + 16 + 162));
  expected.insert(expected.end(), huffman.begin(), huffman.end());
  expected.insert(expected.end(), {0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x00, 0x00, 0x01, 0x11, 0x02, 0x11,
                                   0x00, 0x3F, 0x00});
  // Group 1 adds up to 2 + 2 * 69 + 19 + 432 + 14 = 605; the 6-byte DRI segment makes it 611 for
  // group 2.
  ASSERT_EQ(expected.size(), layout.headerLength);
  expected.insert(expected.end(), scan1.begin(), scan1.end());
  expected.insert(expected.end(), scan2.begin(), scan2.end());

  const RecordingFrame& frame = *Delivered().front();
  EXPECT_EQ(frame.Bytes(), expected);
  // The capacity follows the joined packet bytes, not the rebuilt file: for group 1 it is 140 +
  // 500 + 512 = 1152, while the file takes 605 + 500 = 1105.
  const size_t joined = (layout.group1 ? kGroup1ScanOffset : kGroup2ScanOffset) + 500;
  EXPECT_EQ(frame.capacity, joined + 512);
  EXPECT_FALSE(frame.lengthBeyondCapacity);
}

INSTANTIATE_TEST_SUITE_P(Groups, JpegHeaderLayout,
                         ::testing::Values(LayoutCase{true, 605}, LayoutCase{false, 611}),
                         [](const auto& test) { return test.param.group1 ? "Group1" : "Group2"; });

}  // namespace
