// One IPv4 TCP connection (client side): socket options, a non-blocking
// connect that is polled step by step, and blocking send and receive bounded
// by the socket's time-outs. Errors are mapped to the few cases callers tell
// apart (would block / in progress, timed out, other).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/ByteSource.h"
#if defined(_WIN32)
#include "platform/windows/WinsockSession.h"
#endif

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
  TcpConnection() = default;
  ~TcpConnection() override;
  TcpConnection(const TcpConnection&) = delete;
  TcpConnection& operator=(const TcpConnection&) = delete;

  // Makes a new stream socket, closing one that is held. False when the
  // system refuses.
  bool Create();
  bool IsOpen() const { return socket_ != kNoSocket; }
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
  // A descriptor on Linux, a SOCKET on Windows; both fit.
  static constexpr std::intptr_t kNoSocket = -1;

#if defined(_WIN32)
  // Winsock cannot end a blocking receive from another thread, so a receive
  // waits on the connection and on a wake socket together.
  bool OpenWakeSocket();
  void CloseWakeSocket();
  int ReceiveWaitMs() const;

  WinsockSession session_;
  std::intptr_t wake_ = kNoSocket;  // a loopback UDP socket that ShutdownReceive sends to
  std::atomic<bool> receiveShut_{false};
  uint32_t receiveTimeoutMs_ = 0;  // 0: no limit, as for SO_RCVTIMEO
  bool nonBlocking_ = false;
#endif
  std::intptr_t socket_ = kNoSocket;
  int connectError_ = 0;  // errno on Linux, the Winsock error on Windows; 0: none
};

}  // namespace platform
