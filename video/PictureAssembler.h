// IPictureAssembler: turns the RTP packets of one stream into complete
// pictures and hands each to the host as a frame. It knows nothing of
// sockets or threads: the camera channel feeds it on the receive thread
// (through CPictureStream, which does the sequence check), and calls it from
// one thread at a time (Resync, StartStream and UseSessionDescription from
// another thread only while the receive thread is stopped). Its buffers are
// reserved when it is made; joining and delivering allocate nothing.
#pragma once

#include "host/Frames.h"
#include "host/StreamSettings.h"
#include "video/PictureDrop.h"
#include "video/RTPPacket.h"

namespace korvel {

struct SessionDescription;

class IPictureAssembler {
public:
  virtual ~IPictureAssembler() = default;
  // A new stream: nothing of an earlier one counts any more.
  virtual void StartStream() { Resync(); }
  // Discards the picture in progress and waits for a clean start: called on
  // a sequence gap (the picture in progress counts as lost).
  virtual void Resync() = 0;
  // What the camera's session description says of the stream, after a
  // StartStream; formats that need nothing of it ignore it.
  virtual void UseSessionDescription(const SessionDescription& /*description*/) {}
  // Joins one packet (after the sequence check). A ready picture is then
  // delivered by the channel with DeliverPicture, after it has noted the
  // picture time.
  virtual JoinResult Join(const RTPPacketInfo& packet) = 0;
  // Lends a frame from the sink, fills it, calls Finish, the callback's
  // OnFrame, and hands the frame to the sink; then empties the buffer for
  // the next picture. Does nothing when no complete picture is waiting.
  virtual void DeliverPicture(ipcapture::IIPFrameSink* sink,
                              ipcapture::IIPStreamCallback* callback) = 0;
  // The picture size the host asked for at a start; formats whose pictures
  // do not carry their size use it.
  virtual void SetRequestedSize(uint32_t /*width*/, uint32_t /*height*/) {}

  // What the latest picture dropped by Join showed.
  const PictureDropDetail& LastDrop() const { return lastDrop_; }

protected:
  PictureDropDetail lastDrop_;
};

}  // namespace korvel
