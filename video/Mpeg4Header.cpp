#include "video/Mpeg4Header.h"

#include "video/BitReader.h"

namespace korvel {

namespace {

constexpr uint8_t kFirstVideoObjectLayerCode = 0x20;
constexpr uint8_t kLastVideoObjectLayerCode = 0x2F;
constexpr uint8_t kVideoObjectPlaneCode = 0xB6;
constexpr uint32_t kExtendedPixelAspectRatio = 15;
constexpr uint32_t kRectangularShape = 0;
constexpr unsigned kVbvParameterBits = 15 + 1 + 15 + 1 + 15 + 1 + 3 + 11 + 1 + 15 + 1;

bool IsStartCodePrefix(const uint8_t* data, size_t length, size_t at) {
  return length >= 3 && at <= length - 3 && data[at] == 0 && data[at + 1] == 0 && data[at + 2] == 1;
}

// Position of the next start code prefix at or after `from`, or `length`.
size_t FindStartCode(const uint8_t* data, size_t length, size_t from) {
  for (size_t at = from; length >= 3 && at <= length - 3; ++at) {
    if (IsStartCodePrefix(data, length, at)) {
      return at;
    }
  }
  return length;
}

// Number of bits of vop_time_increment: enough for 0 .. resolution - 1, at
// least one.
unsigned TimeIncrementBits(uint32_t resolution) {
  unsigned bits = 1;
  while (bits < 16 && (resolution - 1) >> bits != 0) {
    ++bits;
  }
  return bits;
}

// Reads the fields after the start code up to the picture height.
bool ReadVideoObjectLayer(CBitReader& reader, Mpeg4PictureSize& size) {
  reader.Skip(1);           // random_accessible_vol
  reader.Skip(8);           // video_object_type_indication
  if (reader.ReadFlag()) {  // is_object_layer_identifier
    reader.Skip(4 + 3);     // video_object_layer_verid, video_object_layer_priority
  }
  if (reader.Read(4) == kExtendedPixelAspectRatio) {
    reader.Skip(8 + 8);  // par_width, par_height
  }
  if (reader.ReadFlag()) {  // vol_control_parameters
    reader.Skip(2 + 1);     // chroma_format, low_delay
    if (reader.ReadFlag()) {
      reader.Skip(kVbvParameterBits);
    }
  }
  if (reader.Read(2) != kRectangularShape) {
    return false;  // only rectangular layers carry a size
  }
  reader.Skip(1);  // marker
  const uint32_t resolution = reader.Read(16);
  if (resolution == 0) {
    return false;
  }
  reader.Skip(1);           // marker
  if (reader.ReadFlag()) {  // fixed_vop_rate
    reader.Skip(TimeIncrementBits(resolution));
  }
  // Marker bits are not insisted on, as common decoders do not.
  reader.Skip(1);
  const uint32_t width = reader.Read(13);
  reader.Skip(1);
  const uint32_t height = reader.Read(13);
  if (reader.Overrun() || width == 0 || height == 0) {
    return false;
  }
  size.width = width;
  size.height = height;
  return true;
}

}  // namespace

bool ReadMpeg4PictureSize(const uint8_t* data, size_t length, Mpeg4PictureSize& size) {
  if (data == nullptr || !IsStartCodePrefix(data, length, 0)) {
    return false;
  }
  size_t at = 0;
  while (at + 3 < length) {
    const uint8_t code = data[at + 3];
    const size_t next = FindStartCode(data, length, at + 4);
    if (code == kVideoObjectPlaneCode) {
      return false;
    }
    if (code >= kFirstVideoObjectLayerCode && code <= kLastVideoObjectLayerCode) {
      // The header ends where the next start code begins.
      CBitReader reader(data + at + 4, next - (at + 4));
      return ReadVideoObjectLayer(reader, size);
    }
    at = next;
  }
  return false;
}

}  // namespace korvel
