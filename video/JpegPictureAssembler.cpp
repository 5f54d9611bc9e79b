#include "video/JpegPictureAssembler.h"

#include <cstring>

#include "common/ByteOrder.h"
#include "host/HostTypes.h"
#include "video/JpegHeaders.h"

namespace korvel {

namespace {

// Main header (RFC 2435, 3.1).
constexpr size_t kMainHeaderLength = 8;
constexpr size_t kFragmentOffsetOffset = 1;
constexpr size_t kTypeOffset = 4;
constexpr size_t kQOffset = 5;
constexpr size_t kWidthOffset = 6;
constexpr size_t kHeightOffset = 7;
// Restart marker header of types 64..127 (3.1.7): the interval, then the
// first and last bits and the restart count, which a whole picture does
// not need.
constexpr size_t kRestartHeaderLength = 4;
constexpr uint8_t kFirstRestartType = 64;
constexpr uint8_t kFirstDynamicType = 128;
constexpr uint8_t kBaseTypeMask = 0x3F;
// Quantization table header (3.1.8): MBZ, precision, length.
constexpr size_t kTableHeaderLength = 4;
constexpr size_t kTablePrecisionOffset = 1;
constexpr size_t kTableLengthOffset = 2;
constexpr uint8_t kUsedTablesPrecisionBits = 0x03;  // tables 0 and 1: 8-bit

// Group 2 layout: the table header right after the main header, both tables
// at fixed places, the scan at 245.
constexpr size_t kGroup2TableHeaderOffset = 8;
constexpr size_t kGroup2LuminanceTableOffset = 12;
constexpr size_t kGroup2ChrominanceTableOffset = 76;
constexpr size_t kGroup2ScanOffset = 245;
constexpr uint16_t kGroup2RestartInterval = 10;
// Where a group 1 camera's first packet begins its scan: main header, table
// header and both tables.
constexpr size_t kGroup1ScanOffset = 140;

constexpr uint32_t kCapacityReserve = 512;
constexpr uint32_t kLargeSizeClassWidth = 400;
constexpr uint32_t kLargeSizeClass = 4;
constexpr uint32_t kSmallSizeClass = 2;

uint32_t FragmentOffset(const RTPPacketInfo& packet) {
  return ReadBigEndian24(packet.payload + kFragmentOffsetOffset);
}

// Types 0 and 1, and the same with restart markers (64, 65).
bool IsStandardType(uint8_t type) {
  return type < kFirstDynamicType && (type & kBaseTypeMask) <= 1;
}

// The group 2 layout's types: 0 (2x1), 1 and 65 (2x2).
bool IsGroup2Type(uint8_t type) { return type == 0 || type == 1 || type == 65; }

}  // namespace

CJpegPictureAssembler::CJpegPictureAssembler(GroupLayout layout)
    : layout_(layout),
      firstPacketHeaderBytes_(layout == GroupLayout::Group1 ? kGroup1ScanOffset
                                                            : kGroup2ScanOffset),
      scan_(kMaxPictureBytes - firstPacketHeaderBytes_) {}

void CJpegPictureAssembler::StartStream() {
  knownTables_.Forget();
  Resync();
}

void CJpegPictureAssembler::Resync() {
  scan_.Clear();
  resync_ = true;
  dropping_ = PictureDrop::kLost;
  pictureReady_ = false;
}

JoinResult CJpegPictureAssembler::Join(const RTPPacketInfo& packet) {
  if (pictureReady_) {
    // The last complete picture was never collected: it is given up.
    StartNextPicture();
  }
  if (packet.payload == nullptr) {
    return JoinResult::Joined();
  }
  if (resync_) {
    // Everything up to the end of the broken picture is dropped.
    if (!packet.marker) {
      return JoinResult::Joined();
    }
    resync_ = false;
    firstPacket_ = true;
    return JoinResult::Dropped(dropping_);
  }
  if (!firstPacket_) {
    const PictureDrop refused = JoinLaterPacket(packet);
    if (refused != PictureDrop::kNone) {
      return AbandonPicture(packet, refused);
    }
  } else {
    const PictureDrop refused = BeginPicture(packet);
    if (refused != PictureDrop::kNone) {
      return AbandonPicture(packet, refused);
    }
    firstPacket_ = false;
  }
  if (!packet.marker) {
    return JoinResult::Joined();
  }
  if (scan_.Length() == 0) {
    return AbandonPicture(packet, PictureDrop::kHeader);  // nothing to decode
  }
  pictureReady_ = true;
  return JoinResult::Ready();
}

PictureDrop CJpegPictureAssembler::BeginPicture(const RTPPacketInfo& packet) {
  if (packet.payloadLength < kMainHeaderLength) {
    return PictureDrop::kHeader;
  }
  if (FragmentOffset(packet) != 0) {
    return PictureDrop::kFragments;  // its beginning is missing
  }
  size_t scanStart = 0;
  const PictureDrop refused = layout_ == GroupLayout::Group1
                                  ? BeginStandardPicture(packet, scanStart)
                                  : BeginGroup2Picture(packet, scanStart);
  if (refused != PictureDrop::kNone) {
    return refused;
  }
  if (packet.payload[kWidthOffset] == 0 || packet.payload[kHeightOffset] == 0) {
    return PictureDrop::kSize;
  }
  picture_.width = static_cast<uint16_t>(8 * packet.payload[kWidthOffset]);
  picture_.height = static_cast<uint16_t>(8 * packet.payload[kHeightOffset]);
  const size_t scanLength = packet.payloadLength - scanStart;
  expectedOffset_ = static_cast<uint32_t>(scanLength);
  scan_.Clear();
  return scan_.Append(packet.payload + scanStart, scanLength) ? PictureDrop::kNone
                                                              : PictureDrop::kTooLarge;
}

PictureDrop CJpegPictureAssembler::BeginStandardPicture(const RTPPacketInfo& packet,
                                                        size_t& scanStart) {
  const uint8_t type = packet.payload[kTypeOffset];
  const uint8_t q = packet.payload[kQOffset];
  if (!IsStandardType(type)) {
    return PictureDrop::kType;
  }
  size_t at = kMainHeaderLength;
  picture_.restartInterval = 0;
  if (type >= kFirstRestartType) {
    if (packet.payloadLength < at + kRestartHeaderLength) {
      return PictureDrop::kHeader;
    }
    picture_.restartInterval = ReadBigEndian16(packet.payload + at);
    at += kRestartHeaderLength;
  }
  // Every packet of the picture has the first one's type, and so its
  // restart marker header.
  picture_.laterHeaderLength = at;
  picture_.type = type & kBaseTypeMask;
  if (q >= kFirstInBandQ) {
    const PictureDrop refused = TakeInBandTables(packet, q, at);
    if (refused != PictureDrop::kNone) {
      return refused;
    }
  } else if (q >= kFirstComputedQ && q <= kLastComputedQ) {
    std::memcpy(tables_.data(), knownTables_.Computed(q), kQuantizationPairBytes);
  } else {
    return PictureDrop::kQReserved;
  }
  scanStart = at;
  return PictureDrop::kNone;
}

PictureDrop CJpegPictureAssembler::TakeInBandTables(const RTPPacketInfo& packet, uint8_t q,
                                                    size_t& at) {
  if (packet.payloadLength < at + kTableHeaderLength) {
    return PictureDrop::kHeader;
  }
  const uint8_t* header = packet.payload + at;
  const uint16_t length = ReadBigEndian16(header + kTableLengthOffset);
  at += kTableHeaderLength;
  if ((header[kTablePrecisionOffset] & kUsedTablesPrecisionBits) != 0 ||
      packet.payloadLength < at + length) {
    return PictureDrop::kHeader;  // 16-bit tables have no place in a baseline file
  }
  const uint8_t* tables = packet.payload + at;
  at += length;
  if (length == kQuantizationPairBytes) {
    std::memcpy(tables_.data(), tables, kQuantizationPairBytes);
  } else if (length == kQuantizationTableBytes) {
    // One table for both components, as FFmpeg sends its default matrices.
    std::memcpy(tables_.data(), tables, kQuantizationTableBytes);
    std::memcpy(tables_.data() + kQuantizationTableBytes, tables, kQuantizationTableBytes);
  } else if (length == 0 && knownTables_.Remembered(q) != nullptr) {
    std::memcpy(tables_.data(), knownTables_.Remembered(q), kQuantizationPairBytes);
    return PictureDrop::kNone;
  } else {
    return PictureDrop::kHeader;
  }
  knownTables_.Remember(q, tables_.data());
  return PictureDrop::kNone;
}

PictureDrop CJpegPictureAssembler::BeginGroup2Picture(const RTPPacketInfo& packet,
                                                      size_t& scanStart) {
  if (packet.payloadLength < kGroup2ScanOffset) {
    return PictureDrop::kHeader;
  }
  const uint8_t type = packet.payload[kTypeOffset];
  if (!IsGroup2Type(type)) {
    return PictureDrop::kType;
  }
  const uint8_t* header = packet.payload + kGroup2TableHeaderOffset;
  if (packet.payload[kQOffset] >= kFirstInBandQ &&
      (header[kTablePrecisionOffset] != 0 ||
       ReadBigEndian16(header + kTableLengthOffset) != kQuantizationPairBytes)) {
    return PictureDrop::kHeader;
  }
  std::memcpy(tables_.data(), packet.payload + kGroup2LuminanceTableOffset,
              kQuantizationTableBytes);
  std::memcpy(tables_.data() + kQuantizationTableBytes,
              packet.payload + kGroup2ChrominanceTableOffset, kQuantizationTableBytes);
  picture_.type = type;
  picture_.restartInterval = kGroup2RestartInterval;
  picture_.laterHeaderLength = kMainHeaderLength;
  scanStart = kGroup2ScanOffset;
  return PictureDrop::kNone;
}

PictureDrop CJpegPictureAssembler::JoinLaterPacket(const RTPPacketInfo& packet) {
  // Without its headers, or at another fragment offset, a piece is
  // missing, out of order or repeated: the picture cannot be known whole.
  const size_t headerLength = picture_.laterHeaderLength;
  if (packet.payloadLength < headerLength || FragmentOffset(packet) != expectedOffset_) {
    return PictureDrop::kFragments;
  }
  const size_t scanLength = packet.payloadLength - headerLength;
  expectedOffset_ += static_cast<uint32_t>(scanLength);
  return scan_.Append(packet.payload + headerLength, scanLength) ? PictureDrop::kNone
                                                                 : PictureDrop::kTooLarge;
}

JoinResult CJpegPictureAssembler::AbandonPicture(const RTPPacketInfo& packet, PictureDrop reason) {
  NoteDrop(packet);
  scan_.Clear();
  if (packet.marker) {
    StartNextPicture();  // this packet ended the picture
    return JoinResult::Dropped(reason);
  }
  resync_ = true;  // dropped up to the packet that ends it
  dropping_ = reason;
  return JoinResult::Joined();
}

void CJpegPictureAssembler::NoteDrop(const RTPPacketInfo& packet) {
  lastDrop_ = PictureDropDetail();
  if (packet.payloadLength >= kMainHeaderLength) {
    lastDrop_.type = packet.payload[kTypeOffset];
    lastDrop_.q = packet.payload[kQOffset];
    lastDrop_.width = 8u * packet.payload[kWidthOffset];
    lastDrop_.height = 8u * packet.payload[kHeightOffset];
  }
}

void CJpegPictureAssembler::DeliverPicture(ipcapture::IIPFrameSink* sink,
                                           ipcapture::IIPStreamCallback* callback) {
  if (!pictureReady_) {
    return;
  }
  // Whether the picture will be delivered was decided before a frame is
  // asked for, so no frame is ever lent and then kept back.
  if (sink != nullptr) {
    const uint32_t capacity =
        static_cast<uint32_t>(firstPacketHeaderBytes_ + scan_.Length()) + kCapacityReserve;
    ipcapture::IIPFrame* frame = sink->LendFrame(ipcapture::kFourCCJpeg, capacity, "");
    if (frame != nullptr) {
      const bool filled = FillFrame(*frame, capacity);
      frame->Finish();
      if (filled && callback != nullptr) {
        callback->OnFrame(frame);  // the result does not change a JPEG stream
      }
      sink->DeliverFrame(frame);
    }
  }
  StartNextPicture();
}

bool CJpegPictureAssembler::FillFrame(ipcapture::IIPFrame& frame, uint32_t capacity) {
  uint8_t* data = frame.GetData();
  JpegHeaderFields fields;
  fields.type = picture_.type;
  fields.width = picture_.width;
  fields.height = picture_.height;
  fields.luminanceTable = tables_.data();
  fields.chrominanceTable = tables_.data() + kQuantizationTableBytes;
  fields.restartInterval = picture_.restartInterval;
  const size_t headerLength = WriteJpegHeaders(fields, data, capacity);
  const size_t scanLength = scan_.Length();
  if (headerLength == 0 || scanLength > capacity - headerLength) {
    // A frame without a buffer: handed back empty so that the host gets it
    // back all the same.
    frame.SetDataLength(0);
    return false;
  }
  std::memcpy(data + headerLength, scan_.Data(), scanLength);
  frame.SetDataLength(static_cast<uint32_t>(headerLength + scanLength));
  frame.SetCode(ipcapture::kFourCCJpeg);
  frame.SetWidth(fields.width);
  frame.SetHeight(fields.height);
  frame.SetSizeClass(fields.width >= kLargeSizeClassWidth ? kLargeSizeClass : kSmallSizeClass);
  return true;
}

void CJpegPictureAssembler::StartNextPicture() {
  scan_.Clear();
  firstPacket_ = true;
  pictureReady_ = false;
}

}  // namespace korvel
