// Drives a picture assembler the way the camera channel does, without
// sockets: each datagram is parsed as RTP and goes through the library's
// own CPictureStream (the sequence check, the joining and the figures the
// channel uses), and a complete picture is delivered at once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/Frames.h"
#include "host/StreamSettings.h"
#include "simulator/RtpDatagramList.h"
#include "video/PictureAssembler.h"
#include "video/PictureStream.h"

namespace testsupport {

class ChannelPacketFeeder {
public:
  ChannelPacketFeeder(korvel::IPictureAssembler& assembler, korvel::ipcapture::IIPFrameSink* sink,
                      korvel::ipcapture::IIPStreamCallback* callback);

  // A stream start: the assembler resyncs and no sequence number is known.
  void Start();
  // False when the datagram is no RTP packet (it is then ignored).
  bool Feed(const uint8_t* datagram, size_t length);
  bool Feed(const simulator::Datagram& datagram) { return Feed(datagram.data(), datagram.size()); }
  void FeedAll(const simulator::DatagramList& datagrams);

  uint64_t Gaps() const { return figures_.Gaps(); }
  size_t CompletedPictures() const { return completed_; }
  size_t RejectedDatagrams() const { return rejected_; }
  const korvel::CStreamFigures& Figures() const { return figures_; }

private:
  korvel::CStreamFigures figures_;
  korvel::CPictureStream stream_;
  korvel::ipcapture::IIPFrameSink* sink_;
  korvel::ipcapture::IIPStreamCallback* callback_;
  size_t completed_ = 0;
  size_t rejected_ = 0;
};

}  // namespace testsupport
