// CMpeg4PictureAssembler: joins the RTP packets of one MPEG-4 Part 2
// picture (the payload is the elementary stream itself) and hands it to the
// host as a "DIVX" frame (a key picture, which begins with a visual object
// sequence header) or a "DIVI" frame (any other picture). Whether a picture
// is a key picture, and so its size, is decided by its first packet.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "video/PictureAssembler.h"
#include "video/PictureBuffer.h"

namespace korvel {

class CMpeg4PictureAssembler : public IPictureAssembler {
public:
  CMpeg4PictureAssembler();

  // The size the host asked for; called at each stream start. Key pictures
  // replace it with the size they carry.
  void SetRequestedSize(uint32_t width, uint32_t height) override;
  uint32_t GetWidth() const { return width_.load(std::memory_order_relaxed); }
  uint32_t GetHeight() const { return height_.load(std::memory_order_relaxed); }

  void Resync() override;
  bool Join(const RTPPacketInfo& packet) override;
  void DeliverPicture(ipcapture::IIPFrameSink* sink,
                      ipcapture::IIPStreamCallback* callback) override;

  // Capacity asked of the sink for a picture of `length` bytes.
  static uint32_t CapacityFor(uint32_t length);

private:
  void UpdateKeyPictureFlag(const RTPPacketInfo& packet);
  // Settles the size and code of the waiting picture; false when it is dropped.
  bool PreparePicture(uint32_t& code);
  void FillAndDeliver(ipcapture::IIPFrameSink& sink, ipcapture::IIPStreamCallback* callback,
                      uint32_t code);

  CPictureBuffer buffer_;
  std::atomic<uint32_t> width_{0};
  std::atomic<uint32_t> height_{0};
  bool resync_ = true;
  bool keyPicture_ = false;
  bool pictureReady_ = false;
  bool readyPictureIsKey_ = false;
};

}  // namespace korvel
