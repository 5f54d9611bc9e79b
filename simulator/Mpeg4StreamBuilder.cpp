/*
 * Writes MPEG-4 Part 2 elementary stream pieces: stream headers coded bit by bit from the given
 * fields, and VOPs that have a real start code and coding type but filler for a body. The intra
 * and bidirectional VOPs are made by the plain one and then get their type byte rewritten, while a
 * key picture is the headers followed by a plain VOP. Nothing is kept between calls, so equal
 * arguments give equal bytes.
 */
#include "simulator/Mpeg4StreamBuilder.h"

#include "simulator/BitWriter.h"

namespace simulator {

namespace {

void AppendStartCode(std::vector<uint8_t>& out, uint8_t code) {
  out.insert(out.end(), {0x00, 0x00, 0x01, code});
}

}  // namespace

// The fewest bits, at least one, that hold 0 to resolution - 1: 25 needs 5, as 16 is too few and
// 32 enough; 1 still needs 1.
unsigned Mpeg4StreamBuilder::TimeIncrementBits(unsigned resolution) {
  unsigned bits = 1;
  while ((1u << bits) < resolution) {
    ++bits;
  }
  return bits;
}

std::vector<uint8_t> Mpeg4StreamBuilder::VideoObjectLayer(const VolFields& fields) {
  // Goes into every marker bit of the layer. With 0 the markers are wrong but all fields keep
  // their positions.
  const uint32_t marker = fields.correctMarkers ? 1 : 0;
  BitWriter writer;
  writer.Put(0, 1);  // random_accessible_vol
  writer.Put(1, 8);  // video_object_type_indication: simple
  writer.Put(fields.objectLayerIdentifier ? 1 : 0, 1);
  if (fields.objectLayerIdentifier) {
    writer.Put(2, 4);  // verid
    writer.Put(1, 3);  // priority
  }
  writer.Put(fields.aspectRatioInfo, 4);
  // 15 announces an explicit pixel ratio, so two more bytes follow, here 12:11.
  if (fields.aspectRatioInfo == 15) {
    writer.Put(12, 8);
    writer.Put(11, 8);
  }
  writer.Put(fields.controlParameters ? 1 : 0, 1);
  if (fields.controlParameters) {
    writer.Put(1, 2);  // chroma_format 4:2:0
    writer.Put(1, 1);  // low_delay
    writer.Put(fields.vbvParameters ? 1 : 0, 1);
    // This block is 79 bits long, and everything after it moves by that much.
    if (fields.vbvParameters) {
      // Bit rate, buffer size and occupancy: all ones where a value goes, so
      // a reader that skips a wrong number of bits sees a wrong size.
      writer.Put(0x7FFF, 15);
      writer.Put(marker, 1);
      writer.Put(0x7FFF, 15);
      writer.Put(marker, 1);
      writer.Put(0x7FFF, 15);
      writer.Put(marker, 1);
      writer.Put(0x7, 3);
      writer.Put(0x7FF, 11);
      writer.Put(marker, 1);
      writer.Put(0x7FFF, 15);
      writer.Put(marker, 1);
    }
  }
  writer.Put(fields.shape, 2);
  writer.Put(marker, 1);
  writer.Put(fields.timeIncrementResolution, 16);
  writer.Put(marker, 1);
  writer.Put(fields.fixedVopRate ? 1 : 0, 1);
  if (fields.fixedVopRate) {
    // The field's width follows from the resolution just written, so a reader has to derive the
    // same count to find the size.
    writer.Put(fields.fixedVopTimeIncrement, TimeIncrementBits(fields.timeIncrementResolution));
  }
  // Only a rectangular layer (shape 0) states its size here; 13 bits hold up to 8191.
  if (fields.shape == 0) {
    writer.Put(marker, 1);
    writer.Put(fields.width, 13);
    writer.Put(marker, 1);
    writer.Put(fields.height, 13);
    writer.Put(marker, 1);
  }
  writer.Put(0, 1);  // interlaced
  writer.Put(1, 1);  // obmc_disable
  writer.Put(0, 1);  // sprite_enable
  writer.Put(0, 1);  // not_8_bit
  writer.Put(0, 1);  // quant_type
  writer.Put(1, 1);  // complexity_estimation_disable
  writer.Put(1, 1);  // resync_marker_disable
  writer.Put(0, 1);  // data_partitioned
  writer.Put(0, 1);  // scalability
  // Start codes are byte-aligned, so the bits are filled up before anything can follow them.
  writer.Stuff();
  std::vector<uint8_t> out;
  AppendStartCode(out, 0x20);
  out.insert(out.end(), writer.Bytes().begin(), writer.Bytes().end());
  return out;
}

std::vector<uint8_t> Mpeg4StreamBuilder::KeyPictureHeaders(const VolFields& fields) {
  std::vector<uint8_t> out;
  AppendStartCode(out, 0xB0);
  out.push_back(0x03);  // simple profile, level 3
  AppendStartCode(out, 0xB5);
  BitWriter visualObject;
  visualObject.Put(0, 1);  // is_visual_object_identifier
  visualObject.Put(1, 4);  // visual_object_type: video
  visualObject.Put(0, 1);  // video_signal_type
  // Only six bits have been written, and the next start code needs a byte boundary.
  visualObject.Stuff();
  out.insert(out.end(), visualObject.Bytes().begin(), visualObject.Bytes().end());
  AppendStartCode(out, 0x00);  // video object 0
  const std::vector<uint8_t> layer = VideoObjectLayer(fields);
  out.insert(out.end(), layer.begin(), layer.end());
  return out;
}

std::vector<uint8_t> Mpeg4StreamBuilder::Vop(size_t length, uint8_t seed) {
  std::vector<uint8_t> out;
  AppendStartCode(out, 0xB6);
  // The length includes the four start code bytes. At least five bytes are made, whatever was
  // asked, because the coding type sits in the top two bits of the fifth.
  while (out.size() < length || out.size() < 5) {
    // Never zero, so no start code can appear in the filler.
    out.push_back(static_cast<uint8_t>(1 + (out.size() * 31 + seed) % 255));
  }
  out[4] = static_cast<uint8_t>(0x40 | (out[4] & 0x3F));  // coding type 01: P
  return out;
}

std::vector<uint8_t> Mpeg4StreamBuilder::IntraVop(size_t length, uint8_t seed) {
  std::vector<uint8_t> out = Vop(length, seed);
  // The range 1 to 63 leaves the top two bits 00 and the byte nonzero; masking the filler instead
  // could give 0.
  out[4] = static_cast<uint8_t>(1 + seed % 63);  // coding type 00: I
  return out;
}

std::vector<uint8_t> Mpeg4StreamBuilder::BidirectionalVop(size_t length, uint8_t seed) {
  std::vector<uint8_t> out = Vop(length, seed);
  out[4] = static_cast<uint8_t>(0x80 | (out[4] & 0x3F));  // coding type 10: B
  return out;
}

std::vector<uint8_t> Mpeg4StreamBuilder::KeyPicture(const VolFields& fields, size_t length) {
  std::vector<uint8_t> out = KeyPictureHeaders(fields);
  // `length` is meant for the whole picture, with 5 bytes as the smallest VOP. After 30 header
  // bytes, 100 gives a VOP of 70, while 35 or less gives 5 and the subtraction cannot wrap.
  const size_t vopLength = length > out.size() + 5 ? length - out.size() : 5;
  const std::vector<uint8_t> vop = Vop(vopLength);
  out.insert(out.end(), vop.begin(), vop.end());
  return out;
}

}  // namespace simulator
