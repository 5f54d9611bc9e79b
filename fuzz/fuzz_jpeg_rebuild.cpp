// Arbitrary RTP/JPEG packet sequences through the JPEG picture assembler,
// in both camera layouts, into a host whose frames are exactly the capacity
// asked for (so ASan sees any write past it).
//
// Input: byte 0 bit 0 selects the group 1 layout. Then records of
//   2 bytes payload length (big-endian), 1 flag byte, the payload:
//   flag bit 0 marker, bit 1 resync before the packet (a stream restart or
//   a sequence gap), bit 2 the sink refuses the next frame.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "host/Frames.h"
#include "host/HostTypes.h"
#include "host/StreamSettings.h"
#include "video/JpegHeaders.h"
#include "video/JpegPictureAssembler.h"
#include "video/PictureBuffer.h"

namespace {

class ExactFrame : public korvel::ipcapture::IIPFrame {
public:
  explicit ExactFrame(uint32_t capacity)
      : capacity_(capacity), data_(new uint8_t[capacity == 0 ? 1 : capacity]) {}
  uint8_t* GetData() override { return data_.get(); }
  void SetDataLength(uint32_t length) override {
    if (length > capacity_) {
      std::abort();
    }
    length_ = length;
  }
  void Finish() override {}
  void SetCode(uint32_t) override {}
  void SetHeight(uint32_t) override {}
  void SetWidth(uint32_t) override {}
  void SetSizeClass(uint32_t sizeClass) override {
    if (sizeClass != 2 && sizeClass != 4) {
      std::abort();
    }
  }
  uint32_t Length() const { return length_; }
  const uint8_t* Data() const { return data_.get(); }

private:
  uint32_t capacity_;
  std::unique_ptr<uint8_t[]> data_;
  uint32_t length_ = 0;
};

class ExactSink : public korvel::ipcapture::IIPFrameSink {
public:
  korvel::ipcapture::IIPFrame* LendFrame(uint32_t fourCC, uint32_t capacity,
                                         const char* owner) override {
    if (fourCC != korvel::ipcapture::kFourCCJpeg || owner == nullptr || owner[0] != '\0' ||
        capacity > korvel::kMaxPictureBytes + 512 || outstanding_) {
      std::abort();
    }
    if (refuseNext_) {
      refuseNext_ = false;
      return nullptr;
    }
    frame_ = std::make_unique<ExactFrame>(capacity);
    outstanding_ = true;
    return frame_.get();
  }
  void DeliverFrame(korvel::ipcapture::IIPFrame* frame) override {
    if (frame != frame_.get() || !outstanding_) {
      std::abort();
    }
    outstanding_ = false;
    // A delivered picture is a JPEG file with complete headers.
    if (frame_->Length() != 0 && (frame_->Length() < korvel::kJpegHeaderLength ||
                                  frame_->Data()[0] != 0xFF || frame_->Data()[1] != 0xD8)) {
      std::abort();
    }
  }
  bool Outstanding() const { return outstanding_; }
  void RefuseNext() { refuseNext_ = true; }

private:
  std::unique_ptr<ExactFrame> frame_;
  bool outstanding_ = false;
  bool refuseNext_ = false;
};

class CountingCallback : public korvel::ipcapture::IIPStreamCallback {
public:
  bool OnFrame(korvel::ipcapture::IIPFrame*) override { return true; }
  void OnNoPicture() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) {
    return 0;
  }
  korvel::CJpegPictureAssembler assembler((data[0] & 1) != 0);
  ExactSink sink;
  CountingCallback callback;
  assembler.Resync();
  size_t at = 1;
  while (size - at >= 3) {
    const size_t length = std::min<size_t>(size - at - 3, data[at] << 8 | data[at + 1]);
    const uint8_t flags = data[at + 2];
    // The payload in a block of its own size, so ASan sees reads past it.
    std::vector<uint8_t> payload(data + at + 3, data + at + 3 + length);
    at += 3 + length;
    if ((flags & 2) != 0) {
      assembler.Resync();
    }
    if ((flags & 4) != 0) {
      sink.RefuseNext();
    }
    korvel::RTPPacketInfo packet;
    packet.payload = payload.empty() ? nullptr : payload.data();
    packet.payloadLength = static_cast<uint32_t>(payload.size());
    packet.marker = (flags & 1) != 0;
    if (assembler.Join(packet)) {
      assembler.DeliverPicture(&sink, &callback);
    }
    // No frame is ever lent and kept.
    if (sink.Outstanding()) {
      std::abort();
    }
  }
  return 0;
}
