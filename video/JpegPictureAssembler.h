// CJpegPictureAssembler: joins the RTP/JPEG packets (RFC 2435) of one
// picture and rebuilds a baseline JPEG file from them for the host.
//
// The first packet of a picture is kept whole: its 8-byte main header, the
// quantization table header and both 64-byte tables, then (group 2 cameras)
// 105 further bytes, then the scan. Later packets add their scan bytes
// without their 8-byte main header.
//
// Only a picture that can be whole is delivered: the first packet must have
// fragment offset 0 and a type the rebuild knows (0, 1 and 65), with Q of
// 128 and above its table header must announce the two 8-bit tables, and
// every later packet's fragment offset must be where the scan bytes so far
// end (nothing missing, swapped or overlapping). Any other picture is dropped
// like an incomplete one: the stream goes on with the picture after it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "video/PictureAssembler.h"
#include "video/PictureBuffer.h"

namespace korvel {

class CJpegPictureAssembler : public IPictureAssembler {
public:
  // group1Layout: scan at offset 140 and no restart interval (group 1
  // cameras); otherwise scan at 245 and a restart interval of 10 MCUs.
  explicit CJpegPictureAssembler(bool group1Layout);

  void Resync() override;
  bool Join(const RTPPacketInfo& packet) override;
  void DeliverPicture(ipcapture::IIPFrameSink* sink,
                      ipcapture::IIPStreamCallback* callback) override;

  size_t ScanOffset() const { return scanOffset_; }
  uint16_t RestartInterval() const { return restartInterval_; }

private:
  // Whether the first packet of a picture can begin one that is rebuilt.
  bool CanBeginPicture(const RTPPacketInfo& packet) const;
  // Drops the picture in progress; the next picture begins after the packet
  // that ends this one.
  void AbandonPicture(const RTPPacketInfo& packet);
  bool PictureCanBeRebuilt() const;
  // False when the frame has no buffer to fill (it is then handed back empty).
  bool FillFrame(ipcapture::IIPFrame& frame, uint32_t capacity);
  void StartNextPicture();

  const size_t scanOffset_;
  const uint16_t restartInterval_;
  CPictureBuffer buffer_;
  size_t firstPacketLength_ = 0;
  // Fragment offset the next packet of the picture must have.
  uint32_t expectedOffset_ = 0;
  bool resync_ = true;
  bool firstPacket_ = false;
  bool pictureReady_ = false;
};

}  // namespace korvel
