// The host side of the picture fuzz targets: frames of exactly the capacity
// asked for (so ASan sees any write past them), a sink that aborts on any
// broken rule of the frame protocol, and the packet records the targets read
// from their input.
//
// Packet records: 2 bytes payload length (big-endian), 1 flag byte, the
// payload. Flag bit 0 marker, bit 1 resync before the packet (a sequence
// gap), bit 2 the sink refuses the next frame, bit 3 the stream callback
// refuses the next frame, bit 4 a new stream before the packet, bit 5 the
// payload is no packet but a session description (SDP text) for the stream.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "host/Frames.h"
#include "host/HostTypes.h"
#include "host/StreamSettings.h"
#include "video/JpegHeaders.h"
#include "video/PictureAssembler.h"
#include "video/PictureBuffer.h"
#include "video/RTPPacket.h"
#include "video/SessionDescription.h"

namespace fuzzhost {

// What the sink insists on for the format under test.
struct FrameRules {
  bool jpeg = true;          // JPEG rules, otherwise MPEG-4 rules
  uint32_t maxCapacity = 0;  // largest capacity a picture may ask for
};

class ExactFrame : public korvel::ipcapture::IIPFrame {
public:
  ExactFrame(uint32_t capacity, const FrameRules& rules)
      : capacity_(capacity), rules_(rules), data_(new uint8_t[capacity == 0 ? 1 : capacity]) {}
  uint8_t* GetData() override { return data_.get(); }
  void SetDataLength(uint32_t length) override {
    if (length > capacity_) std::abort();
    length_ = length;
  }
  void Finish() override {}
  void SetCode(uint32_t code) override {
    const bool known = rules_.jpeg ? code == korvel::ipcapture::kFourCCJpeg
                                   : code == korvel::ipcapture::kFourCCDivx ||
                                         code == korvel::ipcapture::kFourCCDivi;
    if (!known) std::abort();
  }
  void SetHeight(uint32_t) override {}
  void SetWidth(uint32_t) override {}
  void SetSizeClass(uint32_t sizeClass) override {
    if (sizeClass != 2 && sizeClass != 4) std::abort();
  }
  uint32_t Length() const { return length_; }
  const uint8_t* Data() const { return data_.get(); }

private:
  uint32_t capacity_;
  FrameRules rules_;
  std::unique_ptr<uint8_t[]> data_;
  uint32_t length_ = 0;
};

class ExactSink : public korvel::ipcapture::IIPFrameSink {
public:
  explicit ExactSink(const FrameRules& rules) : rules_(rules) {}

  korvel::ipcapture::IIPFrame* LendFrame(uint32_t fourCC, uint32_t capacity,
                                         const char* owner) override {
    if (capacity > rules_.maxCapacity || outstanding_) std::abort();
    if (rules_.jpeg &&
        (fourCC != korvel::ipcapture::kFourCCJpeg || owner == nullptr || owner[0] != '\0')) {
      std::abort();
    }
    if (refuseNext_) {
      refuseNext_ = false;
      return nullptr;
    }
    frame_ = std::make_unique<ExactFrame>(capacity, rules_);
    outstanding_ = true;
    return frame_.get();
  }
  void DeliverFrame(korvel::ipcapture::IIPFrame* frame) override {
    if (frame != frame_.get() || !outstanding_) std::abort();
    outstanding_ = false;
    // A delivered JPEG picture is a file with complete headers.
    if (rules_.jpeg && frame_->Length() != 0 &&
        (frame_->Length() < korvel::kJpegHeaderLength || frame_->Data()[0] != 0xFF ||
         frame_->Data()[1] != 0xD8)) {
      std::abort();
    }
  }
  bool Outstanding() const { return outstanding_; }
  void RefuseNext() { refuseNext_ = true; }

private:
  FrameRules rules_;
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

// Feeds the packet records of `data` to `assembler` the way the camera
// channel does, delivering each complete picture into a sink of `rules`.
inline void FeedPacketRecords(const uint8_t* data, size_t size,
                              korvel::IPictureAssembler& assembler, const FrameRules& rules) {
  ExactSink sink(rules);
  RefusingCallback callback;
  assembler.StartStream();
  size_t at = 0;
  while (size - at >= 3) {
    const size_t length = std::min<size_t>(size - at - 3, data[at] << 8 | data[at + 1]);
    const uint8_t flags = data[at + 2];
    // The payload in a block of its own size, so ASan sees reads past it.
    const std::vector<uint8_t> payload(data + at + 3, data + at + 3 + length);
    at += 3 + length;
    if ((flags & 16) != 0) assembler.StartStream();
    if ((flags & 2) != 0) assembler.Resync();
    if ((flags & 4) != 0) sink.RefuseNext();
    if ((flags & 8) != 0) callback.RefuseNext();
    if ((flags & 32) != 0) {
      const std::string text(payload.begin(), payload.end());
      assembler.UseSessionDescription(korvel::ReadSessionDescription(text.c_str()));
      continue;
    }
    korvel::RTPPacketInfo packet;
    packet.payload = payload.empty() ? nullptr : payload.data();
    packet.payloadLength = static_cast<uint32_t>(payload.size());
    packet.marker = (flags & 1) != 0;
    const korvel::JoinResult result = assembler.Join(packet);
    // A dropped picture has its reason (a packet may complete pictures and
    // drop others: MPEG-4 packets may carry several).
    if ((result.dropped == korvel::PictureDrop::kNone) != (result.droppedCount == 0)) std::abort();
    if (result.pictureReady) {
      assembler.DeliverPicture(&sink, &callback);
    }
    // No frame is ever lent and kept.
    if (sink.Outstanding()) std::abort();
  }
}

}  // namespace fuzzhost
