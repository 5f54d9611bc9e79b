// IReceiveEndpoint: a UDP socket served by the receive service, and what the
// service tells about it. Every call comes on the thread of the receive loop
// that serves the endpoint, one at a time, and the datagrams of one socket
// come in the order they arrived.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/Ipv4Endpoint.h"

namespace platform {
class UdpSocket;
}  // namespace platform

namespace korvel {

class IReceiveEndpoint {
public:
  virtual ~IReceiveEndpoint() = default;

  // The socket the loop waits on and reads while the endpoint is served.
  virtual const platform::UdpSocket& Socket() const = 0;

  // One datagram, whole: `length` is its real length (it may be 0). `data`
  // is valid only during the call.
  virtual void OnDatagram(const platform::Ipv4Endpoint& sender, const uint8_t* data,
                          size_t length) = 0;

  // Asked after the datagrams of one read: true when the next ones are due
  // within microseconds (a picture is incomplete). The loop then waits a
  // moment before it reads again, so that it wakes once for many datagrams.
  virtual bool AwaitsMoreSoon() { return false; }

  // Endpoints that carry a stream weigh in the choice of a loop; the idle
  // ones (a report every few seconds) do not.
  virtual bool IsBusy() const { return true; }

  // How long the loop waits for a datagram before it calls OnWaitTimeout;
  // 0: no time-out. Read again at every check, so a change takes effect at
  // the next wait.
  virtual uint32_t WaitTimeoutMs() const { return 0; }
  virtual void OnWaitTimeout() {}

  // A read of the socket failed. True: the error is passed over and the
  // endpoint stays served; false: it is served no more.
  virtual bool OnReceiveFailed() = 0;

  // The socket was shut down or broke: the endpoint is served no more.
  virtual void OnSocketFailed() = 0;
};

}  // namespace korvel
