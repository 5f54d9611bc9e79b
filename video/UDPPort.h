// CUDPPort: a UDP socket with a receive thread of its own that hands every
// datagram, every wait time-out and the closing of the socket to its
// IUDPPortUser.
//
// The receive thread takes no lock, so Close may wait for it from any other
// thread; callbacks must therefore never wait for a thread that is closing
// the port. Close from inside a callback is allowed (it does not wait).
// Destroying the port from inside one of its callbacks is not.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/Mutex.h"
#include "platform/Thread.h"
#include "platform/UdpSocket.h"

namespace korvel {

class IUDPPortUser;

class CUDPPort {
public:
  // Results of Open (3 and 7 are not used).
  enum OpenResult : int {
    kOpenSucceeded = 1,
    kOpenAlreadyOpen = 2,
    kOpenInvalidAddress = 4,
    kOpenSocketFailed = 5,
    kOpenBindFailed = 6,
    kOpenBufferOptionFailed = 8,
    kOpenThreadFailed = 9,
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
  virtual ~CUDPPort();
  CUDPPort(const CUDPPort&) = delete;
  CUDPPort& operator=(const CUDPPort&) = delete;

  // May be called from any thread, also from a callback. A callback already
  // in progress finishes with the user it started with.
  void SetUser(IUDPPortUser* user);

  // Size of the datagram buffer; takes effect at the next datagram. The
  // buffer is allocated anew when the size grows, or shrinks by 2049 bytes or
  // more. A datagram larger than the buffer is dropped and the size becomes
  // that datagram's size (at most kLargestBufferSize), so the next one of
  // its size arrives.
  void SetBufferSize(uint32_t bytes);
  uint32_t GetBufferSize() const { return bufferSize_.load(); }

  // How long the receive thread waits for a datagram before it reports a
  // time-out (default 5000 ms); 0 waits without limit and never reports one.
  // Takes effect at the next wait.
  void SetWaitTimeout(uint32_t milliseconds) { waitTimeoutMs_.store(milliseconds); }

  // Binds to `localAddress` (dotted IPv4 text; null for any local address)
  // and `port` (0 for any free port) and starts the receive thread. Returns
  // an OpenResult.
  int Open(const char* localAddress, uint16_t port);

  // Stops the receive thread (waits for it unless called on it), closes the
  // socket and then, without the lock, calls OnClosed (which may open the
  // port again). Nothing to do when not open. Always true.
  // Called on the receive thread while another thread is opening or closing
  // the port, it only ends the receive thread and leaves the rest to that
  // thread's close (or to the destructor), so the two never wait for each
  // other.
  bool Close();

  bool IsOpen() const;
  // The bound port; 0 when closed.
  uint16_t GetLocalPort() const { return localPort_.load(); }

private:
  // Close's work under the lock; true when the port was open.
  bool CloseLocked(bool onReceiveThread) REQUIRES(lock_);
  void ReceiveLoop();
  // False when the thread must end.
  bool ReceiveOne(std::vector<uint8_t>& buffer);
  void AdjustBuffer(std::vector<uint8_t>& buffer);
  void DrainSocket();
  void NotifyClosed();
  bool IsReceiveThread() const;

  // Guards Open and Close.
  platform::Mutex lock_;
  std::atomic<IUDPPortUser*> user_{nullptr};
  // Made and closed under the lock; the receive thread uses it without the
  // lock, from Open until Close has waited for that thread.
  platform::UdpSocket socket_;
  std::atomic<bool> open_{false};
  std::atomic<uint16_t> localPort_{0};
  platform::Thread receiveThread_ GUARDED_BY(lock_);
  // Set by the receive thread itself, so that it can tell a call on it.
  std::atomic<uint32_t> receiveThreadId_{0};
  std::atomic<uint32_t> bufferSize_{kDefaultBufferSize};
  std::atomic<uint32_t> waitTimeoutMs_{kDefaultWaitTimeoutMs};
  std::atomic<bool> running_{false};
};

}  // namespace korvel
