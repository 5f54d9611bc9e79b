// CPictureStream: what a stream does with each RTP packet it receives, in
// the one order every stream keeps: the sequence check (a gap discards the
// picture in progress, a repeated datagram is dropped and breaks nothing),
// the joining into pictures and the figures (packets, gaps, every dropped
// picture with its reason). The camera channel notes the time of a complete
// picture and then has it delivered. No lock and no allocation: it runs on
// the receive thread (Start only while that thread does not call it).
#pragma once

#include "host/Frames.h"
#include "host/StreamSettings.h"
#include "video/PictureAssembler.h"
#include "video/RTPPacket.h"
#include "video/SequenceCheck.h"
#include "video/StreamFigures.h"

namespace korvel {

class CPictureStream {
public:
  // Both must outlive the stream.
  CPictureStream(IPictureAssembler& assembler, CStreamFigures& figures)
      : assembler_(assembler), figures_(figures) {}

  // A new stream: no sequence number is known and nothing of the last
  // stream counts.
  void Start() {
    sequenceCheck_.Reset();
    assembler_.StartStream();
  }

  // One packet; true when it completed a picture, which Deliver then hands
  // to the host.
  bool Receive(const RTPPacketInfo& packet) {
    const CSequenceCheck::Order order = sequenceCheck_.Check(packet.sequenceNumber);
    figures_.CountPacket(order == CSequenceCheck::Order::kGap);
    if (order == CSequenceCheck::Order::kRepeated) {
      return false;
    }
    if (order == CSequenceCheck::Order::kGap) {
      assembler_.Resync();
    }
    const JoinResult result = assembler_.Join(packet);
    if (result.dropped != PictureDrop::kNone) {
      figures_.CountDrop(result.dropped, assembler_.LastDrop(), result.droppedCount);
    }
    return result.pictureReady;
  }

  void Deliver(ipcapture::IIPFrameSink* sink, ipcapture::IIPStreamCallback* callback) {
    assembler_.DeliverPicture(sink, callback);
  }

  IPictureAssembler& Assembler() { return assembler_; }

private:
  IPictureAssembler& assembler_;
  CStreamFigures& figures_;
  CSequenceCheck sequenceCheck_;
};

}  // namespace korvel
