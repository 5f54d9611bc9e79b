/*
 * Stands between the UDP port and the packet user: a datagram's sender and header are checked, and
 * a packet that passes goes on within the same call, still pointing into the port's buffer.
 */
#include "video/RTPReceiver.h"

#include "video/RTPPacket.h"
#include "video/RTPReceiverUser.h"

namespace korvel {

CRTPReceiver::CRTPReceiver(const char* cameraAddress, CForeignDatagrams* foreign)
    : foreign_(foreign) {
  hasCameraAddress_ = platform::ParseIpv4Address(cameraAddress, cameraAddress_);
  port_.SetUser(this);
  port_.SetBufferSize(kBufferSize);
}

CRTPReceiver::~CRTPReceiver() { port_.Close(); }

bool CRTPReceiver::OnData(CUDPPort& port, const platform::Ipv4Endpoint& sender, const uint8_t* data,
                          size_t length) {
  if (&port != &port_) {
    return false;
  }
  // Only the address is compared, so the camera may send from any source port. Without a parsed
  // camera address every sender is treated as foreign.
  if (!hasCameraAddress_ || sender.address != cameraAddress_) {
    if (foreign_ != nullptr) {
      foreign_->Count(sender.address);
    }
    return false;
  }
  RTPPacketInfo packet;
  if (!ParseRtpPacket(data, length, packet)) {
    return false;
  }
  pictureOpen_ = !packet.marker;
  // Loaded once, so the test and the call use the same pointer even if SetUser runs in between.
  if (IRTPReceiverUser* user = user_.load()) {
    user->OnRTPPacket(*this, sender, packet);
  }
  return true;
}

void CRTPReceiver::OnTimeout() {
  if (IRTPReceiverUser* user = user_.load()) {
    user->OnReceiveTimeout();
  }
}

void CRTPReceiver::OnClosed(CUDPPort& port) {
  if (&port != &port_) {
    return;
  }
  if (IRTPReceiverUser* user = user_.load()) {
    user->SocketClosed(*this);
  }
}

}  // namespace korvel
