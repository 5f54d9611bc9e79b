// One IPv4 TCP connection (client side): socket options, a non-blocking
// connect that is polled step by step, and blocking send and receive bounded
// by the socket's time-outs. Errors are mapped to the few cases callers tell
// apart (would block / in progress, timed out, other).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ByteSource.h"

namespace platform {

enum class ConnectStatus {
  Connected,
  Pending,  // still in progress (would block); poll again
  Failed,   // refused, unreachable, bad address or any other error
};

// Why a connect failed, as far as a caller tells causes apart.
enum class ConnectFailure {
  None,         // no connect failed
  Refused,      // nothing listens on the port
  Unreachable,  // no route to the host or its network
  Other,        // a bad address, a broken socket or any other error
};

enum class SendStatus {
  Sent,      // `sent` bytes were written (may be fewer than asked)
  TimedOut,  // the send time-out passed before anything could be written
  Failed,
};

class TcpConnection final : public ByteSource {
public:
  TcpConnection();
  ~TcpConnection() override;
  TcpConnection(const TcpConnection&) = delete;
  TcpConnection& operator=(const TcpConnection&) = delete;

  // Makes a new stream socket, closing one that is held. False when the
  // system refuses.
  bool Create();
  bool IsOpen() const { return system_ != nullptr; }
  void Close();
  // Ends the receiving side: a receive that waits now returns at once (as
  // Closed once nothing is left to read), and so does every later one; sends
  // still go out. May be called from another thread while one receives, as
  // long as no thread closes the connection meanwhile.
  void ShutdownReceive();

  bool SetReceiveBufferSize(int bytes);
  // Bounds every blocking receive (send); a receive that waits longer
  // reports TimedOut.
  bool SetReceiveTimeout(uint32_t milliseconds);
  bool SetSendTimeout(uint32_t milliseconds);
  bool SetNonBlocking(bool nonBlocking);

  // Begins connecting to a dotted IPv4 address (as ParseIpv4Address reads
  // it; no name resolution). On a non-blocking socket the result is usually Pending.
  ConnectStatus StartConnect(const char* dottedAddress, uint16_t port);
  // Waits up to `waitMs` for a pending connect to finish. Connected only when
  // the socket is writable and holds no error: a refused connect also wakes
  // the wait, and reports Failed.
  ConnectStatus PollConnect(uint32_t waitMs);
  // Why the last StartConnect or PollConnect that reported Failed failed,
  // and the system's words for it ("Connection refused"); None and an empty
  // text when none did.
  ConnectFailure LastConnectFailure() const;
  std::string LastConnectFailureText() const;

  SendStatus Send(const void* data, size_t length, size_t& sent);
  ReceiveStatus Receive(uint8_t* buffer, size_t capacity, size_t& received) override;

private:
  // The socket and what the backend keeps beside it (platform/posix/,
  // platform/windows/); made by Create, dropped by Close.
  struct System;

  // The backend's part of the calls above, once they have checked that a
  // socket is open.
  std::intptr_t NativeSocket() const;  // the descriptor, or the SOCKET
  ConnectStatus PollConnectSystem(uint32_t waitMs);
  SendStatus SendSystem(const void* data, size_t length, size_t& sent);
  ReceiveStatus ReceiveSystem(uint8_t* buffer, size_t capacity, size_t& received);
  // The system's words for its error number.
  static std::string ErrorText(int error);
  // The system's error numbers that the portable part names.
  struct SystemErrors {
    int noSocket;    // a connect without a socket
    int badAddress;  // an address that is not one
    // A connect that goes on in the background: in progress, would block,
    // interrupted.
    int inProgress;
    int wouldBlock;
    int interrupted;
    int refused;  // nothing listens on the port
    int hostUnreachable;
    int networkUnreachable;
  };
  static const SystemErrors kErrors;

  std::unique_ptr<System> system_;
  int connectError_ = 0;  // the system's error number; 0: none
};

}  // namespace platform
