// A UDP/IPv4 socket. Readiness of many sockets is waited for with a
// DatagramPoller. Several threads may use one socket at a time (one
// receiving, another shutting it down); only Close must wait until no other
// thread uses the socket any more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/Ipv4Endpoint.h"
#include "platform/ReceiveStatus.h"

namespace platform {

class UdpSocket {
public:
  // Received: `length` bytes were read (0 for an empty datagram or after a
  // shutdown). Truncated: the datagram had `length` bytes, more than the
  // buffer; it is consumed. TimedOut: nothing to read now, or the receive
  // time-out passed. Failed: any other error.
  struct ReceiveResult {
    ReceiveStatus status = ReceiveStatus::Failed;
    size_t length = 0;  // the datagram's real length
  };

  // One datagram of a batch: the caller's buffer, and what was read into it.
  struct DatagramSlot {
    uint8_t* buffer = nullptr;
    size_t capacity = 0;
    Ipv4Endpoint sender;
    ReceiveResult result;
  };

  // What one ReceiveBatch read.
  struct BatchResult {
    size_t datagrams = 0;  // slots filled, each Received or Truncated
    bool failed = false;   // with no datagram: the read failed (else nothing was queued)
  };

  // Largest batch a single ReceiveBatch reads.
  static constexpr size_t kMostDatagramsPerBatch = 64;

  UdpSocket();
  ~UdpSocket();
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  // Makes a new socket (closing one held before). False when the system refuses.
  bool Create();
  bool IsValid() const { return system_ != nullptr; }

  bool SetReceiveBufferSize(uint32_t bytes);
  bool SetSendBufferSize(uint32_t bytes);
  // Blocking receives and sends give up after this time.
  bool SetReceiveTimeout(uint32_t milliseconds);
  bool SetSendTimeout(uint32_t milliseconds);

  bool Bind(const Ipv4Endpoint& local);
  bool GetLocalEndpoint(Ipv4Endpoint& local) const;

  // Reads one datagram and its sender. With `wait` false it never blocks;
  // with `wait` true it blocks at most for the receive time-out.
  ReceiveResult ReceiveFrom(uint8_t* buffer, size_t capacity, Ipv4Endpoint& sender,
                            bool wait) const;

  // Reads the datagrams queued now, in order, into the first `count` slots
  // (at most kMostDatagramsPerBatch), without blocking; each slot's result
  // gives the datagram's real length, also when it was longer than the
  // slot. A system without a batch receive reads them one by one.
  BatchResult ReceiveBatch(DatagramSlot* slots, size_t count) const;

  // Sends one datagram. With `wait` false it never blocks (a full send
  // buffer fails the send); with `wait` true it blocks at most for the send
  // time-out.
  bool SendTo(const uint8_t* data, size_t length, const Ipv4Endpoint& target, bool wait) const;

  // Shuts both directions down; once the queue is empty, later waiting
  // receives return 0 bytes at once and later non-waiting ones find nothing
  // (TimedOut).
  void Shutdown() const;

  void Close();

private:
  friend class DatagramPoller;

  // The socket and what the backend keeps beside it (platform/posix/,
  // platform/windows/); made by Create, dropped by Close.
  struct System;

  // The backend's part of the calls above, once they have checked that a
  // socket is open; the buffer sizes are below 2^31.
  std::intptr_t NativeSocket() const;  // the descriptor, or the SOCKET
  bool SetBufferSize(bool receive, int bytes);
  bool SetTimeout(bool receive, uint32_t milliseconds);
  ReceiveResult ReceiveSystem(uint8_t* buffer, size_t capacity, Ipv4Endpoint& sender,
                              bool wait) const;
  BatchResult ReceiveBatchSystem(DatagramSlot* slots, size_t count) const;
  bool SendSystem(const uint8_t* data, size_t length, const Ipv4Endpoint& target, bool wait) const;

  std::unique_ptr<System> system_;
};

}  // namespace platform
