// IUDPPortUser: receives the events of a CUDPPort, all on the port's receive
// thread, a thread of the receive service (OnClosed also on the thread that
// closes the port).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/Ipv4Endpoint.h"

namespace korvel {

class CUDPPort;

class IUDPPortUser {
public:
  virtual ~IUDPPortUser() = default;
  // A datagram arrived (possibly an empty one). `data` is valid only during
  // the call. The result is ignored by the port.
  virtual bool OnData(CUDPPort& port, const platform::Ipv4Endpoint& sender, const uint8_t* data,
                      size_t length) = 0;
  // No datagram arrived within the port's wait time-out.
  virtual void OnTimeout() = 0;
  // The port was closed, or its socket failed and delivers nothing more.
  virtual void OnClosed(CUDPPort& port) = 0;
  // Asked after the datagrams of one read: true when the next datagrams
  // are due within microseconds (the last one left a picture incomplete),
  // so the port reads again after a short pause rather than at once.
  virtual bool AwaitsMoreSoon() { return false; }
};

}  // namespace korvel
