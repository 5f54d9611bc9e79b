// A UDP/IPv4 socket. Readiness is waited for with poll, so descriptors above
// 1023 work. Several threads may use one socket at a time (one waiting and
// receiving, another shutting it down); only Close must wait until no other
// thread uses the socket any more.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/Event.h"
#include "platform/Ipv4Endpoint.h"
#include "platform/ReceiveStatus.h"

namespace platform {

class UdpSocket {
public:
  enum class WaitResult {
    kReadable,     // a datagram (or a pending error) can be read
    kTimedOut,     // nothing arrived within the time-out
    kShutDown,     // the socket was shut down for reading
    kFailed,       // the socket cannot be waited on any more
    kInterrupted,  // the wait was cut short; wait again
  };

  // Received: `length` bytes were read (0 for an empty datagram or after a
  // shutdown). Truncated: the datagram had `length` bytes, more than the
  // buffer; it is consumed. TimedOut: nothing to read now, or the receive
  // time-out passed. Failed: any other error.
  struct ReceiveResult {
    ReceiveStatus status = ReceiveStatus::Failed;
    size_t length = 0;  // the datagram's real length
  };

  UdpSocket() = default;
  ~UdpSocket();
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  // Makes a new socket (closing one held before). False when the system refuses.
  bool Create();
  bool IsValid() const { return descriptor_ >= 0; }

  bool SetReceiveBufferSize(uint32_t bytes);
  bool SetSendBufferSize(uint32_t bytes);
  // Blocking receives and sends give up after this time.
  bool SetReceiveTimeout(uint32_t milliseconds);
  bool SetSendTimeout(uint32_t milliseconds);

  bool Bind(const Ipv4Endpoint& local);
  bool GetLocalEndpoint(Ipv4Endpoint& local) const;

  // Waits until the socket is readable; kWaitForever waits without limit.
  WaitResult WaitReadable(uint32_t timeoutMs) const;

  // Reads one datagram and its sender. With `wait` false it never blocks;
  // with `wait` true it blocks at most for the receive time-out.
  ReceiveResult ReceiveFrom(uint8_t* buffer, size_t capacity, Ipv4Endpoint& sender,
                            bool wait) const;

  bool SendTo(const uint8_t* data, size_t length, const Ipv4Endpoint& target) const;

  // Shuts both directions down. Wakes a thread in WaitReadable, which then
  // sees kShutDown; later receives return 0 bytes once the queue is empty.
  void Shutdown() const;

  void Close();

private:
  bool SetIntOption(int level, int name, int value);
  bool SetTimeOption(int name, uint32_t milliseconds);

  int descriptor_ = -1;
};

}  // namespace platform
