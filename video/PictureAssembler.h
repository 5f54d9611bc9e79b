// IPictureAssembler: turns the RTP packets of one stream into complete
// pictures and hands each to the host as a frame. It knows nothing of
// sockets or threads: the camera channel feeds it on the receive thread,
// and calls it from one thread at a time (Resync from another thread only
// while the receive thread is stopped). Its buffer is reserved when it is
// made; joining and delivering allocate nothing.
#pragma once

#include "host/Frames.h"
#include "host/StreamSettings.h"
#include "video/RTPPacket.h"

namespace korvel {

class IPictureAssembler {
public:
  virtual ~IPictureAssembler() = default;
  // Discards the picture in progress and waits for a clean start: called at
  // every stream start/stop and on a sequence gap (the channel does the
  // sequence check).
  virtual void Resync() = 0;
  // Joins one packet (after the sequence check). True when a complete
  // picture is ready; the channel then notes the picture time and calls
  // DeliverPicture.
  virtual bool Join(const RTPPacketInfo& packet) = 0;
  // Lends a frame from the sink, fills it, calls Finish, the callback's
  // OnFrame, and hands the frame to the sink; then empties the buffer for
  // the next picture. Does nothing when no complete picture is waiting.
  virtual void DeliverPicture(ipcapture::IIPFrameSink* sink,
                              ipcapture::IIPStreamCallback* callback) = 0;
  // The picture size the host asked for at a start; formats whose pictures
  // do not carry their size use it.
  virtual void SetRequestedSize(uint32_t /*width*/, uint32_t /*height*/) {}
};

}  // namespace korvel
