/*
 * Passes datagrams through parsing, the sequence check and the assembler, and counts gaps,
 * finished pictures and rejected datagrams. The counters run on across Start, which resets only
 * the sequence check and the assembler.
 */
#include "tests/support/ChannelPacketFeeder.h"

#include "video/RTPPacket.h"

namespace testsupport {

ChannelPacketFeeder::ChannelPacketFeeder(korvel::IPictureAssembler& assembler,
                                         korvel::ipcapture::IIPFrameSink* sink,
                                         korvel::ipcapture::IIPStreamCallback* callback)
    : assembler_(assembler), sink_(sink), callback_(callback) {
  Start();
}

void ChannelPacketFeeder::Start() {
  sequenceCheck_.Reset();
  assembler_.Resync();
}

bool ChannelPacketFeeder::Feed(const uint8_t* datagram, size_t length) {
  korvel::RTPPacketInfo packet;
  if (!korvel::ParseRTPPacket(datagram, length, packet)) {
    // Returning here leaves the sequence check untouched, so a rejected datagram can't cause a gap
    // by itself.
    ++rejected_;
    return false;
  }
  if (sequenceCheck_.IsGap(packet.sequenceNumber)) {
    ++gaps_;
    // The resync comes before Join, so the packet that revealed the gap is still offered to the
    // assembler.
    assembler_.Resync();
  }
  if (assembler_.Join(packet)) {
    ++completed_;
    assembler_.DeliverPicture(sink_, callback_);
  }
  return true;
}

void ChannelPacketFeeder::FeedAll(const simulator::DatagramList& datagrams) {
  for (const simulator::Datagram& datagram : datagrams) {
    Feed(datagram);
  }
}

}  // namespace testsupport
