// IRTPReceiverUser: receives the RTP packets of a CRTPReceiver, on the
// receive thread of the receiver's UDP port.
#pragma once

#include "platform/Ipv4Endpoint.h"
#include "video/RTPPacket.h"

namespace korvel {

class CRTPReceiver;

class IRTPReceiverUser {
public:
  virtual ~IRTPReceiverUser() = default;
  // A valid RTP packet arrived from the camera. `packet` points into the
  // datagram buffer and is valid only during the call.
  virtual void OnRTPPacket(CRTPReceiver& receiver, const platform::Ipv4Endpoint& sender,
                           const RTPPacketInfo& packet) = 0;
  // No datagram arrived on the RTP port within its wait time-out (5 s).
  virtual void OnReceiveTimeout() = 0;
  // The RTP port was closed, or its socket failed.
  virtual void SocketClosed(CRTPReceiver& receiver) = 0;
};

}  // namespace korvel
