#include "video/Mpeg4PictureAssembler.h"

#include <cstring>

#include "host/HostTypes.h"
#include "video/Mpeg4Header.h"
#include "video/SessionDescription.h"

namespace korvel {

namespace {

// Start codes (ISO/IEC 14496-2, 6.2): video objects 00..1F, video object
// layers 20..2F, the visual object sequence B0, a visual object B5, a group
// of VOPs B3 and a VOP B6.
constexpr uint8_t kLastVideoObjectLayerCode = 0x2F;
constexpr uint8_t kVisualObjectSequenceCode = 0xB0;
constexpr uint8_t kGroupOfVopsCode = 0xB3;
constexpr uint8_t kVisualObjectCode = 0xB5;
constexpr uint8_t kVideoObjectPlaneCode = 0xB6;
constexpr size_t kStartCodeLength = 4;
// vop_coding_type, the VOP's first two bits.
constexpr int kIntraCodingType = 0;
constexpr int kPredictedCodingType = 1;
constexpr int kBidirectionalCodingType = 2;

constexpr uint32_t kLargeSizeClassAboveWidth = 380;
constexpr uint32_t kLargeSizeClass = 4;
constexpr uint32_t kSmallSizeClass = 2;
constexpr const char kOwnerText[] = "COristra";
constexpr uint32_t kCapacitySteps[] = {4096, 16384, 32768, 131072};

bool IsStartCodeAt(const uint8_t* data, size_t length, size_t at) {
  return length >= kStartCodeLength && at <= length - kStartCodeLength && data[at] == 0 &&
         data[at + 1] == 0 && data[at + 2] == 1;
}

bool IsConfigurationCode(uint8_t code) {
  return code <= kLastVideoObjectLayerCode || code == kVisualObjectSequenceCode ||
         code == kVisualObjectCode;
}

bool BeginsWithConfiguration(const uint8_t* data, size_t length) {
  return IsStartCodeAt(data, length, 0) && IsConfigurationCode(data[3]);
}

// Where the first start code at or after `from` begins, or `length`.
size_t FindStartCode(const uint8_t* data, size_t length, size_t from) {
  for (size_t at = from; length >= kStartCodeLength && at <= length - kStartCodeLength;) {
    const void* one = std::memchr(data + at + 2, 1, length - kStartCodeLength + 1 - at);
    if (one == nullptr) {
      return length;
    }
    at = static_cast<size_t>(static_cast<const uint8_t*>(one) - data) - 2;
    if (data[at] == 0 && data[at + 1] == 0) {
      return at;
    }
    ++at;
  }
  return length;
}

// Where the first start code of `code` (or of a group of VOPs, when
// `orGroup`) begins, or `length`.
size_t FindStartCodeOf(const uint8_t* data, size_t length, uint8_t code, bool orGroup) {
  for (size_t at = FindStartCode(data, length, 0); at < length;
       at = FindStartCode(data, length, at + 1)) {
    if (data[at + 3] == code || (orGroup && data[at + 3] == kGroupOfVopsCode)) {
      return at;
    }
  }
  return length;
}

// The coding type of the VOP whose start code is at `at`; -1 when cut short.
int VopCodingType(const uint8_t* data, size_t length, size_t at) {
  return at + kStartCodeLength < length ? data[at + kStartCodeLength] >> 6 : -1;
}

// Whether a picture can begin with this packet after a start or a loss: the
// configuration, a group of VOPs, or an intra VOP.
bool BeginsKeyPicture(const RTPPacketInfo& packet) {
  const uint8_t* data = packet.payload;
  const size_t length = packet.payloadLength;
  if (!IsStartCodeAt(data, length, 0)) {
    return false;
  }
  if (IsConfigurationCode(data[3]) || data[3] == kGroupOfVopsCode) {
    return true;
  }
  return data[3] == kVideoObjectPlaneCode && VopCodingType(data, length, 0) == kIntraCodingType;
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

void CMpeg4PictureAssembler::StartStream() {
  configurationLength_ = 0;
  Resync();
  dropping_ = PictureDrop::kAwaitingKey;
}

void CMpeg4PictureAssembler::Resync() {
  buffer_.Clear();
  resync_ = true;
  dropping_ = PictureDrop::kLost;
  pictureReady_ = false;
}

void CMpeg4PictureAssembler::UseSessionDescription(const SessionDescription& description) {
  if (description.configurationLength > 0) {
    SetConfiguration(description.configuration, description.configurationLength);
  }
}

bool CMpeg4PictureAssembler::SetConfiguration(const uint8_t* data, size_t length) {
  Mpeg4PictureSize size;
  if (data == nullptr || length == 0 || length > configuration_.size() ||
      !ReadMpeg4PictureSize(data, length, size)) {
    return false;
  }
  std::memcpy(configuration_.data(), data, length);
  configurationLength_ = length;
  configuredWidth_ = size.width;
  configuredHeight_ = size.height;
  return true;
}

JoinResult CMpeg4PictureAssembler::Join(const RTPPacketInfo& packet) {
  if (pictureReady_) {
    // The last complete picture was never collected: it is given up.
    buffer_.Clear();
    pictureReady_ = false;
  }
  if (packet.payload == nullptr) {
    return JoinResult::Joined();
  }
  // After a start or a loss, pictures begin at a key picture. Whether a
  // picture can be one is seen at its first packet: a configuration sent in
  // a packet of its own is followed by the VOP of the same picture.
  if (resync_ && buffer_.Length() == 0 && !BeginsKeyPicture(packet)) {
    return packet.marker ? DropPicture(dropping_) : JoinResult::Joined();
  }
  if (!buffer_.Append(packet.payload, packet.payloadLength)) {
    // Beyond the largest picture: dropped with the rest of it.
    resync_ = true;
    if (packet.marker) {
      return DropPicture(PictureDrop::kTooLarge);
    }
    dropping_ = PictureDrop::kTooLarge;
    return JoinResult::Joined();
  }
  return packet.marker ? SplitPictures() : JoinResult::Joined();
}

JoinResult CMpeg4PictureAssembler::SplitPictures() {
  const uint8_t* data = buffer_.Data();
  const size_t length = buffer_.Length();
  if (length == 0) {
    return DropPicture(PictureDrop::kHeader);
  }
  pieceCount_ = 0;
  JoinResult result;
  const auto take = [&](size_t begin, size_t end) {
    const PictureDrop dropped = ClassifyPicture(begin, end);
    if (dropped != PictureDrop::kNone) {
      if (result.dropped == PictureDrop::kNone) {
        result.dropped = dropped;
      }
      ++result.droppedCount;
    }
  };
  // A picture is the headers before a VOP and the VOP; a new one begins at
  // the first start code after a VOP. Headers after the last VOP stay with
  // it, and the last picture takes what is left beyond the most pictures.
  std::array<size_t, kMostPicturesAtOnce> cuts;
  size_t cutCount = 0;
  bool vopSeen = false;
  for (size_t at = FindStartCode(data, length, 0); at < length;
       at = FindStartCode(data, length, at + kStartCodeLength)) {
    if (vopSeen && cutCount + 1 < cuts.size()) {
      cuts[cutCount++] = at;
      vopSeen = false;
    }
    vopSeen = vopSeen || data[at + 3] == kVideoObjectPlaneCode;
  }
  if (cutCount > 0 && !vopSeen) {
    --cutCount;
  }
  size_t begin = 0;
  for (size_t cut = 0; cut < cutCount; ++cut) {
    take(begin, cuts[cut]);
    begin = cuts[cut];
  }
  take(begin, length);
  pictureReady_ = pieceCount_ > 0;
  result.pictureReady = pictureReady_;
  if (!pictureReady_) {
    buffer_.Clear();
  }
  return result;
}

PictureDrop CMpeg4PictureAssembler::ClassifyPicture(size_t begin, size_t end) {
  const uint8_t* data = buffer_.Data() + begin;
  const size_t length = end - begin;
  const bool ownConfiguration = BeginsWithConfiguration(data, length);
  const size_t vop = FindStartCodeOf(data, length, kVideoObjectPlaneCode, false);
  const int codingType = vop < length ? VopCodingType(data, length, vop) : -1;
  Piece piece;
  piece.offset = static_cast<uint32_t>(begin);
  piece.length = static_cast<uint32_t>(length);
  if (!ownConfiguration && codingType != kIntraCodingType) {
    // B-VOPs right after the key picture a stream resumed at belong to the
    // pictures before it (an open group of VOPs): they would not decode.
    if (resync_ || (leadingBidirectional_ && codingType == kBidirectionalCodingType)) {
      return DroppedFor(resync_ ? dropping_ : PictureDrop::kAwaitingKey);
    }
    if (codingType == kPredictedCodingType) {
      leadingBidirectional_ = false;
    }
    piece.code = ipcapture::kFourCCDivi;
    piece.width = GetWidth();
    piece.height = GetHeight();
    pieces_[pieceCount_++] = piece;
    return PictureDrop::kNone;
  }
  if (ownConfiguration) {
    Mpeg4PictureSize size;
    if (!ReadMpeg4PictureSize(data, length, size)) {
      resync_ = true;
      return DroppedFor(PictureDrop::kNoConfig);
    }
    // The configuration ends where the pictures' own headers begin.
    const size_t configurationEnd = FindStartCodeOf(data, length, kVideoObjectPlaneCode, true);
    if (configurationEnd <= configuration_.size()) {
      std::memcpy(configuration_.data(), data, configurationEnd);
      configurationLength_ = configurationEnd;
      configuredWidth_ = size.width;
      configuredHeight_ = size.height;
    }
    piece.width = size.width;
    piece.height = size.height;
  } else {
    if (!HasConfiguration()) {
      resync_ = true;
      return DroppedFor(PictureDrop::kNoConfig);
    }
    piece.prefixConfiguration = true;
    piece.width = configuredWidth_;
    piece.height = configuredHeight_;
  }
  width_.store(piece.width, std::memory_order_relaxed);
  height_.store(piece.height, std::memory_order_relaxed);
  leadingBidirectional_ = resync_;  // the next anchor ends it
  resync_ = false;
  piece.code = ipcapture::kFourCCDivx;
  pieces_[pieceCount_++] = piece;
  return PictureDrop::kNone;
}

PictureDrop CMpeg4PictureAssembler::DroppedFor(PictureDrop reason) {
  lastDrop_ = PictureDropDetail();
  if (resync_) {
    // The picture a loss broke is told as lost, those after it as waiting.
    dropping_ = PictureDrop::kAwaitingKey;
  }
  return reason;
}

JoinResult CMpeg4PictureAssembler::DropPicture(PictureDrop reason) {
  buffer_.Clear();
  return JoinResult::Dropped(DroppedFor(reason));
}

void CMpeg4PictureAssembler::DeliverPicture(ipcapture::IIPFrameSink* sink,
                                            ipcapture::IIPStreamCallback* callback) {
  if (!pictureReady_) {
    return;
  }
  // A refused picture makes the stream wait for the next key picture, also
  // among the pictures of these packets.
  bool waiting = false;
  for (size_t index = 0; sink != nullptr && index < pieceCount_; ++index) {
    const bool key = pieces_[index].code == ipcapture::kFourCCDivx;
    if (waiting && !key) {
      continue;
    }
    waiting = !FillAndDeliver(*sink, callback, pieces_[index]);
  }
  if (waiting) {
    resync_ = true;
    dropping_ = PictureDrop::kAwaitingKey;
  }
  buffer_.Clear();
  pictureReady_ = false;
}

bool CMpeg4PictureAssembler::FillAndDeliver(ipcapture::IIPFrameSink& sink,
                                            ipcapture::IIPStreamCallback* callback,
                                            const Piece& piece) {
  const size_t prefix = piece.prefixConfiguration ? configurationLength_ : 0;
  const uint32_t length = static_cast<uint32_t>(prefix + piece.length);
  const uint32_t width = piece.width;
  const uint32_t height = piece.height;
  ipcapture::IIPFrame* frame = sink.LendFrame(piece.code, CapacityFor(length), kOwnerText);
  if (frame == nullptr) {
    return false;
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
    sink.DeliverFrame(frame);
    return false;
  }
  std::memcpy(data, configuration_.data(), prefix);
  std::memcpy(data + prefix, buffer_.Data() + piece.offset, piece.length);
  frame->SetCode(piece.code);
  frame->Finish();
  const bool accepted = callback == nullptr || callback->OnFrame(frame);
  // Handed over even when the callback refused it.
  sink.DeliverFrame(frame);
  return accepted;
}

}  // namespace korvel
