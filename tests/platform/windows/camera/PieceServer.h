// A server of raw answer pieces on loopback, written with Winsock: each
// connection reads request heads and answers each with the pieces, after
// their pauses, as long as the client keeps the connection. It records the
// request heads and counts the connections, so a test sees exactly what the
// client sent and whether it kept its connection.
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
  // Serves on `address` (a free port is chosen).
  PieceServer(const std::string& address, std::vector<Piece> pieces);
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
  SOCKET listener_ = INVALID_SOCKET;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<unsigned> connections_{0};
  mutable std::mutex lock_;
  std::vector<std::string> heads_;
  std::thread thread_;
};

}  // namespace wine_camera
