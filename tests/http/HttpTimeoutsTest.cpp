// The HTTP client's time-outs on a slow link: the connect, the send and each
// wait for answer bytes have the time-out each on their own, and a whole
// request ends within three of them. A server of raw pieces, each sent after
// a pause, stands for the link.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "http/HttpRequest.h"
#include "simulator/LoopbackAddress.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Piece {
  int pauseMs;
  std::string bytes;
};

// Accepts one connection, reads the request head and answers with the
// pieces; then holds the connection open until the client closes it.
class PieceServer {
public:
  explicit PieceServer(std::vector<Piece> pieces) : pieces_(std::move(pieces)) {
    address_ = simulator::LoopbackAddressForTest(3);
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, address_.c_str(), &local.sin_addr);
    socklen_t length = sizeof(local);
    if (bind(listener_, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0 ||
        listen(listener_, 4) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
      return;
    }
    port_ = ntohs(local.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~PieceServer() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    close(listener_);
  }

  const std::string& Address() const { return address_; }
  uint16_t Port() const { return port_; }

private:
  bool Wait(int fd, int milliseconds) {
    for (int waited = 0; waited < milliseconds && !stopping_; waited += 10) {
      pollfd entry{fd, POLLIN, 0};
      if (poll(&entry, 1, 10) > 0) return true;
    }
    return false;
  }
  void Serve() {
    if (!Wait(listener_, 10000)) return;
    const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    std::string request;
    char chunk[1024];
    while (request.find("\r\n\r\n") == std::string::npos && Wait(connection, 5000)) {
      const ssize_t got = recv(connection, chunk, sizeof(chunk), 0);
      if (got <= 0) break;
      request.append(chunk, static_cast<size_t>(got));
    }
    for (const Piece& piece : pieces_) {
      Wait(-1, piece.pauseMs);  // a pause that a stop cuts short
      if (stopping_ || send(connection, piece.bytes.data(), piece.bytes.size(), MSG_NOSIGNAL) < 0) {
        break;
      }
    }
    while (!stopping_ && Wait(connection, 100000)) {
      if (recv(connection, chunk, sizeof(chunk), 0) <= 0) break;
    }
    close(connection);
  }

  std::vector<Piece> pieces_;
  std::string address_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

constexpr uint32_t kTimeoutMs = 800;

// Every step comes in 500 ms, so the whole answer takes 1500 ms: more than
// one time-out, which a budget shared by the steps would not allow.
TEST(HttpTimeouts, EachStepHasTheTimeoutOfItsOwn) {
  PieceServer server(
      {{500, "HTTP/1.1 200 OK\r\n"}, {500, "Content-Length: 2\r\n\r\n"}, {500, "ok"}});
  Web::HttpRequest request(server.Address().c_str(), server.Port(), "admin", "secret", kTimeoutMs,
                           16, 0);
  const Clock::time_point started = Clock::now();
  ASSERT_TRUE(request.SendRequest("GET", "slow.cgi", false));
  EXPECT_EQ(request.GetStatusCode(), 200);
  char body[8] = {};
  uint32_t read = 0;
  ASSERT_TRUE(request.ReadData(body, sizeof(body), read));
  EXPECT_EQ(std::string(body, read), "ok");
  std::printf("answer complete after %.3f s\n", SecondsSince(started));
}

TEST(HttpTimeouts, AStepThatTakesLongerThanTheTimeoutFails) {
  PieceServer server({{500, "HTTP/1.1 200 OK\r\n"}, {1500, "Content-Length: 2\r\n\r\nok"}});
  Web::HttpRequest request(server.Address().c_str(), server.Port(), "admin", "secret", kTimeoutMs,
                           16, 0);
  const Clock::time_point started = Clock::now();
  EXPECT_FALSE(request.SendRequest("GET", "slow.cgi", false));
  const double took = SecondsSince(started);
  EXPECT_GE(took, 1.2);  // the status line came in time, the rest did not
  EXPECT_LT(took, 2.0);
}

// A camera that keeps trickling its answer, each byte in time.
TEST(HttpTimeouts, AWholeRequestEndsWithinThreeTimeouts) {
  std::vector<Piece> pieces = {{0, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n"}};
  for (int byte = 0; byte < 40; ++byte) pieces.push_back({500, "x"});
  PieceServer server(pieces);
  Web::HttpRequest request(server.Address().c_str(), server.Port(), "admin", "secret", kTimeoutMs,
                           16, 0);
  const Clock::time_point started = Clock::now();
  ASSERT_TRUE(request.SendRequest("GET", "trickle.cgi", false));
  char byte = 0;
  uint32_t read = 0;
  size_t bytes = 0;
  while (request.ReadData(&byte, 1, read) && read == 1) ++bytes;
  const double took = SecondsSince(started);
  std::printf("trickled request ended after %.3f s with %zu bytes\n", took, bytes);
  EXPECT_GE(bytes, 2u);
  EXPECT_LT(took, 3 * kTimeoutMs / 1000.0 + 0.5);
}

// Another thread ends a request under way at once, and the object serves
// no request after it.
TEST(HttpTimeouts, AbortEndsTheWaitAtOnce) {
  PieceServer server({{60000, "HTTP/1.1 200 OK\r\n\r\n"}});
  Web::HttpRequest request(server.Address().c_str(), server.Port(), "admin", "secret", 5000, 16, 0);
  std::thread stopper([&request] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    request.Abort();
  });
  const Clock::time_point started = Clock::now();
  EXPECT_FALSE(request.SendRequest("GET", "never.cgi", false));
  stopper.join();
  EXPECT_LT(SecondsSince(started), 1.0);
  EXPECT_FALSE(request.SendRequest("GET", "never.cgi", false));
}

}  // namespace
