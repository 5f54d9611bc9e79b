// CJpegPictureAssembler: joins the RTP/JPEG packets (RFC 2435) of one
// picture and rebuilds a baseline JPEG file from them for the host.
//
// Group 1 cameras and every standard sender use the layout of RFC 2435:
// each packet has the 8-byte main header; types 64..127 (types 0 and 1 with
// restart markers) add the 4-byte restart marker header; the first packet
// of a picture with Q of 128 and above adds the quantization table header
// and the tables (two, or one that both components share; Q 128..254 may
// leave them out once sent); Q 1..99 sends no tables, which are computed
// from Q. Then the scan bytes.
//
// Group 2 cameras send the layout of their own: the first packet holds the
// main header, the table header and both tables at fixed places, then 105
// further bytes, then the scan (at payload offset 245); its pictures get a
// restart interval of 10 MCUs.
//
// Only a picture that can be whole is delivered: its first packet must have
// fragment offset 0 and headers the rebuild can use, and every later
// packet's fragment offset must be where the scan bytes so far end (nothing
// missing, swapped or overlapping). Any other picture is dropped, with its
// reason: the stream goes on with the picture after it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "video/GroupLayout.h"
#include "video/PictureAssembler.h"
#include "video/PictureBuffer.h"
#include "video/QuantizationTables.h"

namespace korvel {

class CJpegPictureAssembler : public IPictureAssembler {
public:
  // Group 1: the layout of RFC 2435 (group 1 cameras, standard senders);
  // group 2: the group 2 layout.
  explicit CJpegPictureAssembler(GroupLayout layout);

  void StartStream() override;
  void Resync() override;
  JoinResult Join(const RTPPacketInfo& packet) override;
  void DeliverPicture(ipcapture::IIPFrameSink* sink,
                      ipcapture::IIPStreamCallback* callback) override;

private:
  // What the first packet of a picture says of it.
  struct PictureFields {
    uint8_t type = 0;  // as the header writer takes it: 0 gives 2x1 luminance sampling
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t restartInterval = 0;
    size_t laterHeaderLength = 8;  // bytes before the scan in its later packets
  };

  // Reads the first packet of a picture, takes its tables and its scan
  // bytes; kNone when the picture begins.
  PictureDrop BeginPicture(const RTPPacketInfo& packet);
  PictureDrop BeginStandardPicture(const RTPPacketInfo& packet, size_t& scanStart);
  PictureDrop BeginGroup2Picture(const RTPPacketInfo& packet, size_t& scanStart);
  // The tables of a standard first packet with Q of 128 and above, from
  // `at` (the quantization table header); moves `at` past them.
  PictureDrop TakeInBandTables(const RTPPacketInfo& packet, uint8_t q, size_t& at);
  PictureDrop JoinLaterPacket(const RTPPacketInfo& packet);
  // Drops the picture in progress for `reason`; the next picture begins
  // after the packet that ends this one.
  JoinResult AbandonPicture(const RTPPacketInfo& packet, PictureDrop reason);
  void NoteDrop(const RTPPacketInfo& packet);
  // False when the frame has no buffer to fill (it is then handed back empty).
  bool FillFrame(ipcapture::IIPFrame& frame, uint32_t capacity);
  void StartNextPicture();

  const GroupLayout layout_;
  // Where the scan begins in a first packet of the layout the camera group
  // was made for (140 or 245 bytes): the frame's capacity reserve and the
  // largest picture count it, as if the first packet were kept whole.
  const size_t firstPacketHeaderBytes_;
  CPictureBuffer scan_;  // the scan bytes of the picture in progress
  std::array<uint8_t, kQuantizationPairBytes> tables_{};  // its luminance and chrominance tables
  CQuantizationTables knownTables_;
  PictureFields picture_;
  // Fragment offset the next packet of the picture must have.
  uint32_t expectedOffset_ = 0;
  bool resync_ = true;
  // Why the picture being dropped (while resync_ is set) is dropped.
  PictureDrop dropping_ = PictureDrop::kLost;
  bool firstPacket_ = false;
  bool pictureReady_ = false;
};

}  // namespace korvel
