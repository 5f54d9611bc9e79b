#include "tests/platform/windows/camera/PieceServer.h"

#include <ws2tcpip.h>

#include <utility>

namespace wine_camera {

namespace {

// Winsock for the life of the program (the library expects the host to have
// set it up).
void StartWinsockOnce() {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  static_cast<void>(started);
}

}  // namespace

PieceServer::PieceServer(const std::string& address, std::vector<Piece> pieces,
                         unsigned answersPerConnection)
    : pieces_(std::move(pieces)), answersPerConnection_(answersPerConnection) {
  StartWinsockOnce();
  listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  inet_pton(AF_INET, address.c_str(), &local.sin_addr);
  int length = sizeof(local);
  if (listener_ == INVALID_SOCKET ||
      bind(listener_, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0 ||
      listen(listener_, 8) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
    return;
  }
  port_ = ntohs(local.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

PieceServer::~PieceServer() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  if (listener_ != INVALID_SOCKET) closesocket(listener_);
}

std::vector<std::string> PieceServer::RequestHeads() const {
  std::lock_guard<std::mutex> guard(lock_);
  return heads_;
}

bool PieceServer::WaitReadable(SOCKET socket, int milliseconds) const {
  for (int waited = 0; waited < milliseconds && !stopping_; waited += 10) {
    if (socket == INVALID_SOCKET) {
      Sleep(10);
      continue;
    }
    WSAPOLLFD entry{socket, POLLRDNORM, 0};
    if (WSAPoll(&entry, 1, 10) > 0) return true;
  }
  return false;
}

void PieceServer::Serve() {
  while (!stopping_) {
    if (!WaitReadable(listener_, 100)) continue;
    const SOCKET connection = accept(listener_, nullptr, nullptr);
    if (connection == INVALID_SOCKET) continue;
    ++connections_;
    ServeConnection(connection);  // one connection at a time is enough here
    closesocket(connection);
  }
}

void PieceServer::ServeConnection(SOCKET connection) {
  std::string received;
  char chunk[2048];
  unsigned answered = 0;
  while (!stopping_) {
    const std::size_t headEnd = received.find("\r\n\r\n");
    if (headEnd == std::string::npos) {
      if (!WaitReadable(connection, 30000)) return;
      const int got = recv(connection, chunk, sizeof(chunk), 0);
      if (got <= 0) return;
      received.append(chunk, static_cast<std::size_t>(got));
      continue;
    }
    {
      std::lock_guard<std::mutex> guard(lock_);
      heads_.push_back(received.substr(0, headEnd + 4));
    }
    received.erase(0, headEnd + 4);
    if (answered++ == answersPerConnection_) return;  // closed unanswered
    for (const Piece& piece : pieces_) {
      WaitReadable(INVALID_SOCKET, piece.pauseMs);  // a pause that a stop cuts short
      if (stopping_ ||
          send(connection, piece.bytes.data(), static_cast<int>(piece.bytes.size()), 0) < 0) {
        return;
      }
    }
  }
}

}  // namespace wine_camera
