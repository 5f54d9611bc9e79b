#include "video/JpegPictureAssembler.h"

#include <cstring>

#include "host/HostTypes.h"
#include "video/JpegHeaders.h"

namespace korvel {

namespace {

constexpr size_t kMainHeaderLength = 8;
constexpr size_t kTypeOffset = 4;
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
    firstPacket_ = false;
    firstPacketLength_ = packet.payloadLength;
    appended = buffer_.Append(packet.payload, packet.payloadLength);
  } else if (packet.payloadLength > kMainHeaderLength) {
    appended = buffer_.Append(packet.payload + kMainHeaderLength,
                              packet.payloadLength - kMainHeaderLength);
  } else {
    appended = true;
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
