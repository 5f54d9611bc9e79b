#include "video/JpegPictureAssembler.h"

#include <cstring>

#include "common/ByteOrder.h"
#include "host/HostTypes.h"
#include "video/JpegHeaders.h"

namespace korvel {

namespace {

constexpr size_t kMainHeaderLength = 8;
constexpr size_t kFragmentOffsetOffset = 1;
constexpr size_t kTypeOffset = 4;
constexpr size_t kQOffset = 5;
constexpr size_t kTablePrecisionOffset = 9;
constexpr size_t kTableLengthOffset = 10;
// Q values from 128 on announce tables in the packet, behind a table header.
constexpr uint8_t kFirstInBandQ = 128;
constexpr uint16_t kTwoEightBitTables = 128;
constexpr size_t kWidthOffset = 6;
constexpr size_t kHeightOffset = 7;
constexpr size_t kLuminanceTableOffset = 12;
constexpr size_t kChrominanceTableOffset = 76;
constexpr size_t kGroup1ScanOffset = 140;
constexpr size_t kGroup2ScanOffset = 245;
constexpr uint16_t kGroup2RestartInterval = 10;
constexpr uint32_t kCapacityReserve = 512;
constexpr uint32_t kLargeSizeClassWidth = 400;
constexpr uint32_t kLargeSizeClass = 4;
constexpr uint32_t kSmallSizeClass = 2;

// Types whose sampling the rebuild writes: 0 (2x1), 1 (2x2) and 65 (2x2, with
// restart markers). Type 64 means 2x1 with restart markers, which it would
// write as 2x2; the other types are reserved or defined outside the stream.
bool IsKnownType(uint8_t type) { return type == 0 || type == 1 || type == 65; }

uint32_t FragmentOffset(const RTPPacketInfo& packet) {
  return ReadBigEndian24(packet.payload + kFragmentOffsetOffset);
}

}  // namespace

CJpegPictureAssembler::CJpegPictureAssembler(bool group1Layout)
    : scanOffset_(group1Layout ? kGroup1ScanOffset : kGroup2ScanOffset),
      restartInterval_(group1Layout ? 0 : kGroup2RestartInterval) {}

void CJpegPictureAssembler::Resync() {
  buffer_.Clear();
  resync_ = true;
  pictureReady_ = false;
}

bool CJpegPictureAssembler::Join(const RTPPacketInfo& packet) {
  if (pictureReady_) {
    // The last complete picture was never collected: it is given up.
    StartNextPicture();
  }
  if (packet.payload == nullptr) {
    return false;
  }
  if (resync_) {
    // Everything up to the end of the broken picture is dropped.
    if (packet.marker) {
      resync_ = false;
      firstPacket_ = true;
    }
    return false;
  }
  bool appended;
  if (firstPacket_) {
    if (!CanBeginPicture(packet)) {
      AbandonPicture(packet);
      return false;
    }
    firstPacket_ = false;
    firstPacketLength_ = packet.payloadLength;
    expectedOffset_ = static_cast<uint32_t>(packet.payloadLength - scanOffset_);
    appended = buffer_.Append(packet.payload, packet.payloadLength);
  } else {
    if (packet.payloadLength < kMainHeaderLength || FragmentOffset(packet) != expectedOffset_) {
      AbandonPicture(packet);  // a piece is missing, out of order or repeated
      return false;
    }
    const uint32_t scanLength = packet.payloadLength - static_cast<uint32_t>(kMainHeaderLength);
    expectedOffset_ += scanLength;
    appended = buffer_.Append(packet.payload + kMainHeaderLength, scanLength);
  }
  if (!appended) {
    // Beyond the largest picture: dropped with the rest of it.
    resync_ = true;
    return false;
  }
  if (packet.marker) {
    pictureReady_ = true;
  }
  return pictureReady_;
}

bool CJpegPictureAssembler::CanBeginPicture(const RTPPacketInfo& packet) const {
  // The main header, the table header and both tables (and for group 2 the
  // further bytes) are in the first packet.
  if (packet.payloadLength < scanOffset_ || FragmentOffset(packet) != 0 ||
      !IsKnownType(packet.payload[kTypeOffset])) {
    return false;
  }
  return packet.payload[kQOffset] < kFirstInBandQ ||
         (packet.payload[kTablePrecisionOffset] == 0 &&
          ReadBigEndian16(packet.payload + kTableLengthOffset) == kTwoEightBitTables);
}

void CJpegPictureAssembler::AbandonPicture(const RTPPacketInfo& packet) {
  buffer_.Clear();
  if (packet.marker) {
    StartNextPicture();  // this packet ended the picture
  } else {
    resync_ = true;  // dropped up to the packet that ends it
  }
}

bool CJpegPictureAssembler::PictureCanBeRebuilt() const {
  // The main header and both tables must have come in the first packet, there
  // must be scan data, and the picture must have a size.
  const uint8_t* picture = buffer_.Data();
  return buffer_.Length() > scanOffset_ && firstPacketLength_ >= scanOffset_ &&
         picture[kWidthOffset] != 0 && picture[kHeightOffset] != 0;
}

void CJpegPictureAssembler::DeliverPicture(ipcapture::IIPFrameSink* sink,
                                           ipcapture::IIPStreamCallback* callback) {
  if (!pictureReady_) {
    return;
  }
  // Whether the picture will be delivered is decided before a frame is
  // asked for, so no frame is ever lent and then kept back.
  if (sink != nullptr && PictureCanBeRebuilt()) {
    const uint32_t capacity = static_cast<uint32_t>(buffer_.Length()) + kCapacityReserve;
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
  const uint8_t* picture = buffer_.Data();
  JpegHeaderFields fields;
  fields.type = picture[kTypeOffset];
  fields.width = static_cast<uint16_t>(8 * picture[kWidthOffset]);
  fields.height = static_cast<uint16_t>(8 * picture[kHeightOffset]);
  fields.luminanceTable = picture + kLuminanceTableOffset;
  fields.chrominanceTable = picture + kChrominanceTableOffset;
  fields.restartInterval = restartInterval_;
  const size_t headerLength = WriteJpegHeaders(fields, data, capacity);
  const size_t scanLength = buffer_.Length() - scanOffset_;
  if (headerLength == 0 || scanLength > capacity - headerLength) {
    // A frame without a buffer: handed back empty so that the host gets it
    // back all the same.
    frame.SetDataLength(0);
    return false;
  }
  std::memcpy(data + headerLength, picture + scanOffset_, scanLength);
  frame.SetDataLength(static_cast<uint32_t>(headerLength + scanLength));
  frame.SetCode(ipcapture::kFourCCJpeg);
  frame.SetWidth(fields.width);
  frame.SetHeight(fields.height);
  frame.SetSizeClass(fields.width >= kLargeSizeClassWidth ? kLargeSizeClass : kSmallSizeClass);
  return true;
}

void CJpegPictureAssembler::StartNextPicture() {
  buffer_.Clear();
  firstPacket_ = true;
  pictureReady_ = false;
}

}  // namespace korvel
