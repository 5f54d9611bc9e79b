// A socket of the system, closed with the object: the few calls the
// simulator's servers and senders make, over BSD sockets or Winsock (one
// backend each, simulator/posix and simulator/windows).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace simulator {

class NetSocket {
public:
  using Handle = std::intptr_t;
  static constexpr Handle kNone = -1;

  NetSocket() = default;
  explicit NetSocket(Handle handle) : handle_(handle) {}
  ~NetSocket() { Close(); }
  NetSocket(NetSocket&& other) noexcept : handle_(other.Release()) {}
  NetSocket& operator=(NetSocket&& other) noexcept;
  NetSocket(const NetSocket&) = delete;
  NetSocket& operator=(const NetSocket&) = delete;

  // A new IPv4 socket (not inherited by child processes); closed when the
  // system has none to give (LastError tells why).
  static NetSocket Udp();
  static NetSocket Tcp();

  bool IsOpen() const { return handle_ != kNone; }
  Handle Native() const { return handle_; }
  Handle Release();
  void Close();

  // Each false with LastError set.
  bool Bind(const std::string& address, uint16_t port);
  bool Listen(int backlog);
  bool SetNonBlocking();
  bool SetReuseAddress();
  bool SetReceiveBuffer(int bytes);
  bool SetReceiveTimeout(int milliseconds);
  // Connects, or with a non-blocking socket starts to: true when it is
  // connected or on its way.
  bool Connect(const std::string& address, uint16_t port);
  // A connect started on a non-blocking socket: true once it has succeeded,
  // within `milliseconds`.
  bool ConnectedWithin(int milliseconds);
  // Ends both directions of a connection.
  void ShutDown();

  // The bound port; 0 when unknown.
  uint16_t LocalPort() const;
  // The next connection of a listening socket, with its peer's dotted address.
  NetSocket Accept(std::string& peerAddress);

  // The bytes sent or received, -1 on an error (never a signal for a peer
  // that has gone: the error instead). A non-blocking socket gives -1 with
  // WouldBlock(LastError()) when it cannot go on now.
  long Send(const void* data, std::size_t length);
  long Receive(void* buffer, std::size_t capacity);
  bool SendTo(const void* data, std::size_t length, const std::string& address,
              uint16_t port) const;
  // One datagram waiting now (never waits), with its source.
  long ReceiveFrom(void* buffer, std::size_t capacity, std::string& sourceAddress,
                   uint16_t& sourcePort);

  static int LastError();
  static std::string ErrorText(int error);
  static bool WouldBlock(int error);
  static bool Interrupted(int error);
  static bool PermissionDenied(int error);
  static bool IsDottedAddress(const std::string& address);

private:
  Handle handle_ = kNone;
};

// One socket (or other waitable handle of SocketWaiter's kind) to watch.
struct SocketWatch {
  NetSocket::Handle handle = NetSocket::kNone;
  bool forWriting = false;  // false: readable (or closed, or failed)
  bool ready = false;       // set by WaitForSockets
};

// Waits until one of `watches` is ready or `milliseconds` passed (-1: no
// limit), going on after an interruption by a signal. The number that are
// ready, 0 on time-out, -1 on an error.
int WaitForSockets(SocketWatch* watches, std::size_t count, int milliseconds);

}  // namespace simulator
