#include "video/RtpPortPair.h"

#include "video/RTCPResponder.h"
#include "video/RTPReceiver.h"

namespace korvel {

bool ChooseRtpPortPair(CRTPReceiver& receiver, CRTCPResponder& responder, uint32_t& rtpPort,
                       uint32_t& rtcpPort) {
  CUDPPort& port = receiver.GetPort();
  uint32_t candidate = kFirstRtpPort;
  while (candidate < kEndOfRtpPorts) {
    if (port.Open(nullptr, static_cast<uint16_t>(candidate)) != CUDPPort::kOpenSucceeded) {
      candidate += 2;
      continue;
    }
    if (responder.Start(candidate + 1)) {
      rtpPort = candidate;
      rtcpPort = candidate + 1;
      return true;
    }
    port.Close();
    candidate += 1;
  }
  return false;
}

}  // namespace korvel
