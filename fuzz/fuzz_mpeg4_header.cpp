// The MPEG-4 video object layer size reader over arbitrary bytes, and the
// MPEG-4 picture assembler over arbitrary packet sequences, into a host
// whose frames are exactly the capacity asked for.
//
// Input: byte 0 bit 0 clear: the rest goes to the size reader as it is.
// Bit 0 set: the rest is records of 2 bytes payload length (big-endian),
// 1 flag byte, the payload: flag bit 0 marker, bit 1 resync before the
// packet, bit 2 the sink refuses the next frame, bit 3 the stream callback
// refuses the next frame.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "host/Frames.h"
#include "host/HostTypes.h"
#include "host/StreamSettings.h"
#include "video/Mpeg4Header.h"
#include "video/Mpeg4PictureAssembler.h"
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
  }
  void Finish() override {}
  void SetCode(uint32_t code) override {
    if (code != korvel::ipcapture::kFourCCDivx && code != korvel::ipcapture::kFourCCDivi) {
      std::abort();
    }
  }
  void SetHeight(uint32_t) override {}
  void SetWidth(uint32_t) override {}
  void SetSizeClass(uint32_t) override {}

private:
  uint32_t capacity_;
  std::unique_ptr<uint8_t[]> data_;
};

class ExactSink : public korvel::ipcapture::IIPFrameSink {
public:
  korvel::ipcapture::IIPFrame* LendFrame(uint32_t, uint32_t capacity, const char*) override {
    if (capacity > korvel::kMaxPictureBytes || outstanding_) {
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
  }
  bool Outstanding() const { return outstanding_; }
  void RefuseNext() { refuseNext_ = true; }

private:
  std::unique_ptr<ExactFrame> frame_;
  bool outstanding_ = false;
  bool refuseNext_ = false;
};

class RefusingCallback : public korvel::ipcapture::IIPStreamCallback {
public:
  bool OnFrame(korvel::ipcapture::IIPFrame*) override {
    const bool result = !refuseNext_;
    refuseNext_ = false;
    return result;
  }
  void OnNoPicture() override {}
  void RefuseNext() { refuseNext_ = true; }

private:
  bool refuseNext_ = false;
};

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
  ExactSink sink;
  RefusingCallback callback;
  assembler.Resync();
  size_t at = 0;
  while (size - at >= 3) {
    const size_t length = std::min<size_t>(size - at - 3, data[at] << 8 | data[at + 1]);
    const uint8_t flags = data[at + 2];
    std::vector<uint8_t> payload(data + at + 3, data + at + 3 + length);
    at += 3 + length;
    if ((flags & 2) != 0) {
      assembler.Resync();
    }
    if ((flags & 4) != 0) {
      sink.RefuseNext();
    }
    if ((flags & 8) != 0) {
      callback.RefuseNext();
    }
    korvel::RTPPacketInfo packet;
    packet.payload = payload.empty() ? nullptr : payload.data();
    packet.payloadLength = static_cast<uint32_t>(payload.size());
    packet.marker = (flags & 1) != 0;
    if (assembler.Join(packet)) {
      assembler.DeliverPicture(&sink, &callback);
    }
    if (sink.Outstanding()) {
      std::abort();
    }
  }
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
