// Choice of the local port pair of a stream: RTP on an even port from 3556
// upwards, RTCP on the port after it.
#pragma once

#include <cstdint>

namespace korvel {

class CRTPReceiver;
class CRTCPResponder;

constexpr uint32_t kFirstRtpPort = 3556;
// Ports from here on are not tried.
constexpr uint32_t kEndOfRtpPorts = 4556;

// Opens the receiver's port (any local address) and starts the responder on
// the next port, trying from 3556 below 4556: a port that does not open moves
// on by two, a responder that does not start closes the port and moves on by
// one. True with the pair in `rtpPort` and `rtcpPort` (untouched otherwise).
// The responder's own bind is not waited for: a responder whose port is taken
// ends at once and the stream goes on without RTCP answers.
bool ChooseRtpPortPair(CRTPReceiver& receiver, CRTCPResponder& responder, uint32_t& rtpPort,
                       uint32_t& rtcpPort);

}  // namespace korvel
