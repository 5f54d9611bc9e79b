// CMpeg4PictureAssembler: joins the RTP packets of one MPEG-4 Part 2
// picture (the payload is the elementary stream itself, RFC 3016) and hands
// it to the host as a "DIVX" frame (a key picture) or a "DIVI" frame (any
// other picture).
//
// The packets up to one with the marker bit may carry several pictures (a
// sender may put several VOPs in one packet, as GStreamer's rtpmp4vpay
// does): each is handed over as a frame of its own.
//
// A key picture is one a decoder can start at: a picture that begins with
// the stream configuration (visual object sequence, visual object or video
// object layer headers), or an intra picture (I-VOP). The assembler keeps
// the last configuration it has seen, in band or from the session
// description (the format parameters' "config="), and puts it in front of
// every intra picture that comes without one, so each key picture decodes
// alone and a recording can begin at any of them. After a start or a loss
// nothing is delivered before a key picture, nor the B-VOPs right after it
// (they refer to a picture before it); a key picture without a
// configuration to go with it is dropped.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "video/PictureAssembler.h"
#include "video/PictureBuffer.h"

namespace korvel {

class CMpeg4PictureAssembler : public IPictureAssembler {
public:
  // Longest configuration kept; a longer one is used for its own picture only.
  static constexpr size_t kMaxConfigurationBytes = 1024;

  CMpeg4PictureAssembler();

  // The size the host asked for; called at each stream start. Key pictures
  // replace it with the size their configuration gives.
  void SetRequestedSize(uint32_t width, uint32_t height) override;
  uint32_t GetWidth() const { return width_.load(std::memory_order_relaxed); }
  uint32_t GetHeight() const { return height_.load(std::memory_order_relaxed); }

  // A new stream forgets the configuration of the one before.
  void StartStream() override;
  void Resync() override;
  // Takes the description's configuration, when it has a readable one.
  void UseSessionDescription(const SessionDescription& description) override;
  // A configuration (VOS to VOL) for the intra pictures that come without
  // one; false (nothing changes) when it gives no picture size.
  bool SetConfiguration(const uint8_t* data, size_t length);
  bool HasConfiguration() const { return configurationLength_ > 0; }

  JoinResult Join(const RTPPacketInfo& packet) override;
  void DeliverPicture(ipcapture::IIPFrameSink* sink,
                      ipcapture::IIPStreamCallback* callback) override;

  // Capacity asked of the sink for a picture of `length` bytes.
  static uint32_t CapacityFor(uint32_t length);

private:
  // One picture of the packets joined: where it lies in the buffer, and
  // what it is.
  struct Piece {
    uint32_t offset = 0;
    uint32_t length = 0;
    uint32_t code = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    bool prefixConfiguration = false;  // the configuration goes in front of it
  };
  // Most pictures taken apart from one marker's packets; the last takes
  // the rest of them.
  static constexpr size_t kMostPicturesAtOnce = 64;

  // Cuts the joined packets into pictures and settles each.
  JoinResult SplitPictures();
  // Settles the picture in [begin, end) of the buffer: its code, its size
  // and whether the configuration goes in front of it; kNone when it is
  // to be delivered, else why not.
  PictureDrop ClassifyPicture(size_t begin, size_t end);
  PictureDrop DroppedFor(PictureDrop reason);
  JoinResult DropPicture(PictureDrop reason);
  // False when the sink or the stream callback refused the frame.
  bool FillAndDeliver(ipcapture::IIPFrameSink& sink, ipcapture::IIPStreamCallback* callback,
                      const Piece& piece);

  CPictureBuffer buffer_;
  std::array<uint8_t, kMaxConfigurationBytes> configuration_{};
  size_t configurationLength_ = 0;  // 0: none
  uint32_t configuredWidth_ = 0;    // the size the configuration gives
  uint32_t configuredHeight_ = 0;
  std::atomic<uint32_t> width_{0};
  std::atomic<uint32_t> height_{0};
  bool resync_ = true;
  // The stream resumed at a key picture and has had no other anchor (P or
  // I) since: a B-VOP now refers to a picture before that key picture.
  bool leadingBidirectional_ = false;
  // Why the pictures dropped while resync_ is set are dropped.
  PictureDrop dropping_ = PictureDrop::kAwaitingKey;
  bool pictureReady_ = false;
  std::array<Piece, kMostPicturesAtOnce> pieces_{};  // of the ready packets
  size_t pieceCount_ = 0;
};

}  // namespace korvel
