// A server of raw answer pieces on loopback, written with Winsock: each
// connection reads request heads and answers each with the pieces, after
// their pauses, as long as the client keeps the connection. It records the
// request heads and counts the connections, so a test sees exactly what the
// client sent and whether it kept its connection. It may also close a kept
// connection on a request, unanswered, as a server does that closes an idle
// connection just as the client sends on it.
#pragma once

#include <winsock2.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace wine_camera {

struct Piece {
  int pauseMs;
  std::string bytes;
};

class PieceServer {
public:
  static constexpr unsigned kAnswerEvery = ~0u;

  // Serves on `address` (a free port is chosen). Each connection answers its
  // first `answersPerConnection` requests; the next one is read and the
  // connection closed without an answer.
  PieceServer(const std::string& address, std::vector<Piece> pieces,
              unsigned answersPerConnection = kAnswerEvery);
  ~PieceServer();
  PieceServer(const PieceServer&) = delete;
  PieceServer& operator=(const PieceServer&) = delete;

  bool Started() const { return port_ != 0; }
  uint16_t Port() const { return port_; }
  std::vector<std::string> RequestHeads() const;
  unsigned Connections() const { return connections_.load(); }

private:
  void Serve();
  void ServeConnection(SOCKET connection);
  bool WaitReadable(SOCKET socket, int milliseconds) const;

  std::vector<Piece> pieces_;
  const unsigned answersPerConnection_;
  SOCKET listener_ = INVALID_SOCKET;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<unsigned> connections_{0};
  mutable std::mutex lock_;
  std::vector<std::string> heads_;
  std::thread thread_;
};

}  // namespace wine_camera
