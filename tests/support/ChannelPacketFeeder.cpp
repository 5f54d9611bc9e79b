#include "tests/support/ChannelPacketFeeder.h"

#include "video/RTPPacket.h"

namespace testsupport {

ChannelPacketFeeder::ChannelPacketFeeder(korvel::IPictureAssembler& assembler,
                                         korvel::ipcapture::IIPFrameSink* sink,
                                         korvel::ipcapture::IIPStreamCallback* callback)
    : stream_(assembler, figures_), sink_(sink), callback_(callback) {
  Start();
}

void ChannelPacketFeeder::Start() { stream_.Start(); }

bool ChannelPacketFeeder::Feed(const uint8_t* datagram, size_t length) {
  korvel::RTPPacketInfo packet;
  if (!korvel::ParseRtpPacket(datagram, length, packet)) {
    ++rejected_;
    return false;
  }
  if (stream_.Receive(packet)) {
    ++completed_;
    stream_.Deliver(sink_, callback_);
  }
  return true;
}

void ChannelPacketFeeder::FeedAll(const simulator::DatagramList& datagrams) {
  for (const simulator::Datagram& datagram : datagrams) {
    Feed(datagram);
  }
}

}  // namespace testsupport
