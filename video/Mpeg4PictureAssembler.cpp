#include "video/Mpeg4PictureAssembler.h"

#include <cstring>

#include "host/HostTypes.h"
#include "video/Mpeg4Header.h"

namespace korvel {

namespace {

constexpr uint8_t kVisualObjectSequenceCode = 0xB0;
constexpr uint8_t kVideoObjectPlaneCode = 0xB6;
constexpr uint32_t kLargeSizeClassAboveWidth = 380;
constexpr uint32_t kLargeSizeClass = 4;
constexpr uint32_t kSmallSizeClass = 2;
constexpr const char kOwnerText[] = "COristra";
constexpr uint32_t kCapacitySteps[] = {4096, 16384, 32768, 131072};

bool BeginsWithStartCode(const RTPPacketInfo& packet, uint8_t code) {
  return packet.payloadLength >= 4 && packet.payload[0] == 0 && packet.payload[1] == 0 &&
         packet.payload[2] == 1 && packet.payload[3] == code;
}

}  // namespace

CMpeg4PictureAssembler::CMpeg4PictureAssembler() = default;

void CMpeg4PictureAssembler::SetRequestedSize(uint32_t width, uint32_t height) {
  width_.store(width, std::memory_order_relaxed);
  height_.store(height, std::memory_order_relaxed);
}

uint32_t CMpeg4PictureAssembler::CapacityFor(uint32_t length) {
  for (uint32_t step : kCapacitySteps) {
    if (length <= step) {
      return step;
    }
  }
  return length;
}

void CMpeg4PictureAssembler::Resync() {
  buffer_.Clear();
  resync_ = true;
  pictureReady_ = false;
}

void CMpeg4PictureAssembler::UpdateKeyPictureFlag(const RTPPacketInfo& packet) {
  if (BeginsWithStartCode(packet, kVisualObjectSequenceCode)) {
    keyPicture_ = true;
  } else if (BeginsWithStartCode(packet, kVideoObjectPlaneCode)) {
    keyPicture_ = false;
  }
}

bool CMpeg4PictureAssembler::Join(const RTPPacketInfo& packet) {
  if (pictureReady_) {
    // The last complete picture was never collected: it is given up.
    buffer_.Clear();
    pictureReady_ = false;
  }
  if (packet.payload == nullptr) {
    return false;
  }
  // A picture is a key picture or not by its first packet: a configuration
  // sent in a packet of its own is followed by a packet that begins with the
  // VOP, and that belongs to the same key picture.
  if (buffer_.Length() == 0) {
    UpdateKeyPictureFlag(packet);
  }
  if (resync_ && !keyPicture_) {
    return false;  // after a start or a loss, pictures begin at a key picture
  }
  resync_ = false;
  if (!buffer_.Append(packet.payload, packet.payloadLength)) {
    resync_ = true;  // beyond the largest picture
    return false;
  }
  if (packet.marker) {
    pictureReady_ = true;
    readyPictureIsKey_ = keyPicture_;
  }
  return pictureReady_;
}

bool CMpeg4PictureAssembler::PreparePicture(uint32_t& code) {
  if (resync_) {
    if (!readyPictureIsKey_) {
      return false;
    }
    resync_ = false;
  }
  if (buffer_.Length() == 0) {
    return false;
  }
  if (!readyPictureIsKey_) {
    code = ipcapture::kFourCCDivi;
    return true;
  }
  Mpeg4PictureSize size;
  if (!ReadMpeg4PictureSize(buffer_.Data(), buffer_.Length(), size)) {
    resync_ = true;
    return false;
  }
  width_.store(size.width, std::memory_order_relaxed);
  height_.store(size.height, std::memory_order_relaxed);
  code = ipcapture::kFourCCDivx;
  return true;
}

void CMpeg4PictureAssembler::DeliverPicture(ipcapture::IIPFrameSink* sink,
                                            ipcapture::IIPStreamCallback* callback) {
  if (!pictureReady_) {
    return;
  }
  uint32_t code = 0;
  if (sink != nullptr && PreparePicture(code)) {
    FillAndDeliver(*sink, callback, code);
  }
  buffer_.Clear();
  pictureReady_ = false;
}

void CMpeg4PictureAssembler::FillAndDeliver(ipcapture::IIPFrameSink& sink,
                                            ipcapture::IIPStreamCallback* callback, uint32_t code) {
  const uint32_t length = static_cast<uint32_t>(buffer_.Length());
  const uint32_t width = GetWidth();
  const uint32_t height = GetHeight();
  ipcapture::IIPFrame* frame = sink.LendFrame(code, CapacityFor(length), kOwnerText);
  if (frame == nullptr) {
    resync_ = true;
    return;
  }
  frame->SetWidth(width);
  frame->SetHeight(height);
  frame->SetSizeClass(width > kLargeSizeClassAboveWidth ? kLargeSizeClass : kSmallSizeClass);
  frame->SetDataLength(length);
  uint8_t* data = frame->GetData();
  if (data == nullptr) {
    // A frame without a buffer: handed back empty so that the host gets it
    // back all the same, and the stream waits for the next key picture.
    frame->SetDataLength(0);
    frame->Finish();
    resync_ = true;
    sink.DeliverFrame(frame);
    return;
  }
  std::memcpy(data, buffer_.Data(), length);
  frame->SetCode(code);
  frame->Finish();
  if (callback != nullptr && !callback->OnFrame(frame)) {
    resync_ = true;
  }
  // Handed over even when the callback refused it.
  sink.DeliverFrame(frame);
}

}  // namespace korvel
