// CUDPPort: a UDP socket served by the receive service, which hands every
// datagram, every wait time-out and the closing of the socket to the port's
// IUDPPortUser, one at a time and in order, on the service thread that
// serves the port (its receive thread).
//
// The receive thread takes no lock of the port, so Close may wait for a
// callback under way from any other thread; callbacks must therefore never
// wait for a thread that is closing the port. Close from inside a callback is
// allowed (it does not wait). Destroying the port from inside one of its
// callbacks is not.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/Mutex.h"
#include "platform/UdpSocket.h"
#include "video/ReceiveEndpoint.h"
#include "video/ReceiveService.h"

namespace korvel {

class IUDPPortUser;

class CUDPPort : private IReceiveEndpoint {
public:
  // Results of Open (3 and 7 are not used).
  enum OpenResult : int {
    kOpenSucceeded = 1,
    kOpenAlreadyOpen = 2,
    kOpenInvalidAddress = 4,
    kOpenSocketFailed = 5,
    kOpenBindFailed = 6,
    kOpenBufferOptionFailed = 8,
    kOpenThreadFailed = 9,  // the receive service could not take the port
  };

  static constexpr uint32_t kDefaultBufferSize = 65536;
  static constexpr uint32_t kDefaultWaitTimeoutMs = 5000;
  // The buffer grows at most to this (the largest picture; no datagram is
  // that long).
  static constexpr uint32_t kLargestBufferSize = 256000;
  // The system's receive buffer is this many datagram buffers, at most the limit.
  static constexpr uint32_t kSystemBufferFactor = 32;
  static constexpr uint32_t kSystemBufferLimit = 0x1FFFE;

  CUDPPort();
  ~CUDPPort() override;
  CUDPPort(const CUDPPort&) = delete;
  CUDPPort& operator=(const CUDPPort&) = delete;

  // May be called from any thread, also from a callback. A callback already
  // in progress finishes with the user it started with.
  void SetUser(IUDPPortUser* user);

  // Size of the datagram buffer; takes effect at the next datagram. The
  // buffer takes the new size when it grows, or shrinks by 2049 bytes or
  // more. A datagram larger than the buffer is passed on all the same (the
  // datagrams are read whole into the service's buffers) and the size
  // becomes that datagram's size (at most kLargestBufferSize): the size is
  // the largest datagram the port has seen, and sizes the system's receive
  // buffer at the next Open.
  void SetBufferSize(uint32_t bytes);
  uint32_t GetBufferSize() const { return bufferSize_.load(); }

  // How long the port waits for a datagram before it reports a time-out
  // (default 5000 ms); 0 waits without limit and never reports one. Takes
  // effect at the next wait.
  void SetWaitTimeout(uint32_t milliseconds) { waitTimeoutMs_.store(milliseconds); }

  // Binds to `localAddress` (dotted IPv4 text; null for any local address)
  // and `port` (0 for any free port) and has the receive service serve it.
  // Returns an OpenResult.
  int Open(const char* localAddress, uint16_t port);

  // Takes the port from the receive service (waiting for a callback under
  // way, unless called from inside it), closes the socket and then, without
  // the lock, calls OnClosed (which may open the port again). Nothing to do
  // when not open. Always true.
  // Called from inside a callback while another thread is opening or
  // closing the port, it only ends the deliveries and leaves the rest to
  // that thread's close (or to the destructor), so the two never wait for
  // each other.
  bool Close();

  bool IsOpen() const;
  // The bound port; 0 when closed.
  uint16_t GetLocalPort() const { return localPort_.load(); }

private:
  // Close's work under the lock; true when the port was open.
  bool CloseLocked() REQUIRES(lock_);
  void DrainSocket();
  void NotifyClosed();
  // The datagram buffer's size for the next datagram, by the rules of SetBufferSize.
  size_t AdjustedCapacity();

  // IReceiveEndpoint, on the receive thread.
  const platform::UdpSocket& Socket() const override { return socket_; }
  void OnDatagram(const platform::Ipv4Endpoint& sender, const uint8_t* data,
                  size_t length) override;
  bool AwaitsMoreSoon() override;
  uint32_t WaitTimeoutMs() const override { return waitTimeoutMs_.load(); }
  void OnWaitTimeout() override;
  bool OnReceiveFailed() override { return true; }  // passed over, as before
  void OnSocketFailed() override;

  // Guards Open and Close.
  platform::Mutex lock_;
  std::atomic<IUDPPortUser*> user_{nullptr};
  // Made and closed under the lock; the receive thread uses it without the
  // lock while the service serves the port.
  platform::UdpSocket socket_;
  CReceiveService::Ticket ticket_ GUARDED_BY(lock_);
  std::atomic<bool> open_{false};
  std::atomic<uint16_t> localPort_{0};
  std::atomic<uint32_t> bufferSize_{kDefaultBufferSize};
  std::atomic<uint32_t> waitTimeoutMs_{kDefaultWaitTimeoutMs};
  // Cleared by Close: the datagrams still being handed out are dropped.
  std::atomic<bool> running_{false};
  // The size the buffer has now: set by Open before the service serves the
  // port, then the receive thread's alone.
  size_t capacity_ = kDefaultBufferSize;
};

}  // namespace korvel
