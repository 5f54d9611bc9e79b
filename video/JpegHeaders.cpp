/*
 * Builds the JPEG header bytes that go in front of the scan data, straight into the caller's
 * buffer. WriteJpegHeaders checks its input once, then passes a single HeaderWriter through the
 * segment writers, whose call order is the order of the segments in the output. The writer's
 * running length is both the next write position and the final result.
 */
#include "video/JpegHeaders.h"

#include <cstring>

#include "common/ByteOrder.h"
#include "video/StandardHuffmanTables.h"

namespace korvel {

namespace {

constexpr uint8_t kMarkerPrefix = 0xFF;
constexpr uint8_t kStartOfImage = 0xD8;
constexpr uint8_t kDefineQuantizationTable = 0xDB;
constexpr uint8_t kDefineRestartInterval = 0xDD;
constexpr uint8_t kStartOfFrameBaseline = 0xC0;
constexpr uint8_t kDefineHuffmanTable = 0xC4;
constexpr uint8_t kStartOfScan = 0xDA;

constexpr uint8_t kSampling2x1 = 0x21;
constexpr uint8_t kSampling2x2 = 0x22;
constexpr uint8_t kSampling1x1 = 0x11;

// Writes into a block whose size has been checked in advance.
class HeaderWriter {
public:
  explicit HeaderWriter(uint8_t* out) : out_(out) {}

  void Byte(uint8_t value) { out_[length_++] = value; }
  void Word(uint16_t value) {
    WriteBigEndian16(out_ + length_, value);
    length_ += 2;
  }
  void Bytes(const uint8_t* bytes, size_t count) {
    std::memcpy(out_ + length_, bytes, count);
    length_ += count;
  }
  void Marker(uint8_t code) {
    Byte(kMarkerPrefix);
    Byte(code);
  }
  size_t Length() const { return length_; }

private:
  uint8_t* out_;
  size_t length_ = 0;
};

void WriteQuantizationTable(HeaderWriter& writer, uint8_t tableNumber, const uint8_t* table) {
  writer.Marker(kDefineQuantizationTable);
  // A segment length counts its own two bytes but not the marker: 2 + 1 + 64 = 67, so each table
  // takes 69 bytes in all.
  writer.Word(2 + 1 + kJpegQuantizationTableBytes);
  writer.Byte(tableNumber);  // 8-bit precision
  writer.Bytes(table, kJpegQuantizationTableBytes);
}

void WriteFrameHeader(HeaderWriter& writer, const JpegHeaderFields& fields) {
  writer.Marker(kStartOfFrameBaseline);
  // 2 length + 1 precision + 4 size + 1 count + 3 components of 3 bytes = 17.
  writer.Word(17);
  writer.Byte(8);  // sample precision
  writer.Word(fields.height);
  writer.Word(fields.width);
  writer.Byte(3);  // components
  // Component numbers 0, 1 and 2 must match those in WriteScanHeader, which ties each to its
  // Huffman tables.
  writer.Byte(0);
  // The high four bits are the horizontal factor, the low four the vertical: 0x21 halves
  // chrominance across only, 0x22 both ways.
  writer.Byte(fields.type == 0 ? kSampling2x1 : kSampling2x2);
  writer.Byte(0);  // quantization table
  writer.Byte(1);
  writer.Byte(kSampling1x1);
  writer.Byte(1);
  writer.Byte(2);
  writer.Byte(kSampling1x1);
  writer.Byte(1);
}

void WriteHuffmanTable(HeaderWriter& writer, const HuffmanTable& table) {
  writer.Marker(kDefineHuffmanTable);
  writer.Word(static_cast<uint16_t>(3 + 16 + table.valueCount));
  // Class in the high four bits, number in the low: class 1, number 1 gives 0x11.
  writer.Byte(static_cast<uint8_t>(table.tableClass << 4 | table.tableNumber));
  writer.Bytes(table.counts, 16);
  writer.Bytes(table.values, table.valueCount);
}

void WriteScanHeader(HeaderWriter& writer) {
  writer.Marker(kStartOfScan);
  writer.Word(12);
  writer.Byte(3);  // components
  writer.Byte(0);
  writer.Byte(0x00);  // DC/AC tables 0/0
  writer.Byte(1);
  writer.Byte(0x11);  // DC/AC tables 1/1
  writer.Byte(2);
  writer.Byte(0x11);
  writer.Byte(0);   // spectral selection start
  writer.Byte(63);  // spectral selection end
  writer.Byte(0);   // successive approximation
}

}  // namespace

size_t JpegHeaderLength(uint16_t restartInterval) {
  return restartInterval != 0 ? kJpegHeaderLengthWithRestart : kJpegHeaderLength;
}

size_t WriteJpegHeaders(const JpegHeaderFields& fields, uint8_t* out, size_t capacity) {
  // The only bounds check: HeaderWriter has none, so the length constants must change with any
  // segment written below.
  if (out == nullptr || fields.luminanceTable == nullptr || fields.chrominanceTable == nullptr ||
      capacity < JpegHeaderLength(fields.restartInterval)) {
    return 0;
  }
  HeaderWriter writer(out);
  writer.Marker(kStartOfImage);
  WriteQuantizationTable(writer, 0, fields.luminanceTable);
  WriteQuantizationTable(writer, 1, fields.chrominanceTable);
  if (fields.restartInterval != 0) {
    // Adds 2 marker + 4 segment bytes, the difference between 605 and 611.
    writer.Marker(kDefineRestartInterval);
    writer.Word(4);
    writer.Word(fields.restartInterval);
  }
  WriteFrameHeader(writer, fields);
  const HuffmanTable* tables = StandardHuffmanTables();
  for (size_t index = 0; index < kStandardHuffmanTableCount; ++index) {
    WriteHuffmanTable(writer, tables[index]);
  }
  WriteScanHeader(writer);
  return writer.Length();
}

}  // namespace korvel
