/*
 * Asks a camera one question over a fresh TCP connection and sorts what happens into an outcome.
 * HttpGet and RtspDescribe only build the request; Exchange connects, sends and reads, and
 * ReadAnswer takes status and body from what came. A single deadline, set when Exchange begins,
 * covers all these steps, so a slow connection leaves less time for the answer. The calls share no
 * changing state, as each has its own socket.
 */
#include "CameraProbe.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kLongestAnswer = 64 * 1024;

// A socket closed when it goes out of scope.
class Socket {
public:
  // Non-blocking, so that connect, send and recv return at once and only poll waits, bounded by
  // the deadline.
  Socket() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {}
  ~Socket() {
    if (fd_ >= 0) close(fd_);
  }
  // A copy would close the same descriptor twice.
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int Fd() const { return fd_; }

private:
  int fd_;
};

// Gives 0 and not a negative number once the deadline has passed, since poll takes a negative time
// as "wait for ever". With 0 it still looks once without waiting.
int MillisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits for `events` on the socket until the deadline; false on time-out.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd entry = {fd, events, 0};
    const int ready = poll(&entry, 1, MillisecondsLeft(deadline));
    // poll also returns for an error or a hang-up, so true means "try the call now", not that it
    // will succeed.
    if (ready > 0) return true;
    if (ready == 0) return false;
    // After an interrupting signal the loop waits again, for the time left and not the full time.
    if (errno != EINTR) return false;
  }
}

ProbeResult ConnectFailure(int error) {
  ProbeResult result;
  result.reason = std::strerror(error);
  // Errors other than these, a bad address included, count as ConnectTimeout; `reason` then tells
  // what really happened.
  result.outcome = error == ECONNREFUSED ? ProbeResult::Outcome::Refused
                   : error == EHOSTUNREACH || error == ENETUNREACH
                       ? ProbeResult::Outcome::Unreachable
                       : ProbeResult::Outcome::ConnectTimeout;
  return result;
}

// Reads the status line's number and, after the head, the body.
void ReadAnswer(const std::string& answer, const char* protocol, ProbeResult& result) {
  if (answer.compare(0, std::strlen(protocol), protocol) != 0) {
    result.outcome = ProbeResult::Outcome::NotOfTheProtocol;
    return;
  }
  result.outcome = ProbeResult::Outcome::Answered;
  const size_t space = answer.find(' ');
  // In "HTTP/1.0 200 OK" the space is at 8, and atoi reads from 9 up to the next space: 200.
  // Without a space or a number the status is 0.
  result.status = space == std::string::npos ? 0 : std::atoi(answer.c_str() + space + 1);
  const size_t head = answer.find("\r\n\r\n");
  if (head != std::string::npos) result.body = answer.substr(head + 4);
}

}  // namespace

std::string BasicAuthorization(const std::string& user, const std::string& password) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const std::string data = user + ":" + password;
  std::string out = "Basic ";
  for (size_t i = 0; i < data.size(); i += 3) {
    // Three bytes form 24 bits, cut into four groups of 6: "a:b" is 61 3A 62 in hex, the groups
    // are 24, 19, 41 and 34, and the text is "YTpi". The cast keeps bytes above 127 from becoming
    // negative and spoiling the upper bits.
    uint32_t n = static_cast<uint8_t>(data[i]) << 16;
    if (i + 1 < data.size()) n |= static_cast<uint8_t>(data[i + 1]) << 8;
    if (i + 2 < data.size()) n |= static_cast<uint8_t>(data[i + 2]);
    out += kAlphabet[n >> 18 & 63];
    out += kAlphabet[n >> 12 & 63];
    // Missing bytes at the end become "=": a lone ":" gives "Og==".
    out += i + 1 < data.size() ? kAlphabet[n >> 6 & 63] : '=';
    out += i + 2 < data.size() ? kAlphabet[n & 63] : '=';
  }
  return out;
}

ProbeResult CameraProbe::HttpGet(uint16_t port, const std::string& target, const std::string& user,
                                 const std::string& password) const {
  // HTTP/1.0 with "Connection: close" makes the server close after the page, which is how Exchange
  // knows that the body is complete.
  const std::string request =
      "GET " + target + " HTTP/1.0\r\nHost: " + address_ + ":" + std::to_string(port) +
      "\r\nAuthorization: " + BasicAuthorization(user, password) + "\r\nConnection: close\r\n\r\n";
  return Exchange(port, request, "HTTP/");
}

ProbeResult CameraProbe::RtspDescribe(const std::string& url) const {
  return Exchange(554, "DESCRIBE " + url + " RTSP/1.0\r\nCSeq: 1\r\n\r\n", "RTSP/");
}

ProbeResult CameraProbe::Exchange(uint16_t port, const std::string& request,
                                  const char* protocol) const {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs_);
  Socket connection;
  if (connection.Fd() < 0) return ConnectFailure(errno);
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(port);
  // Takes only a numeric IPv4 address; a host name is not looked up.
  if (inet_pton(AF_INET, address_.c_str(), &peer.sin_addr) != 1) return ConnectFailure(EINVAL);
  if (connect(connection.Fd(), reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
    if (errno != EINPROGRESS) return ConnectFailure(errno);
    // The socket becomes writable when the attempt is over, whether it succeeded or failed, so
    // SO_ERROR must be asked afterwards.
    if (!WaitFor(connection.Fd(), POLLOUT, deadline)) return ConnectFailure(ETIMEDOUT);
    int error = 0;
    socklen_t length = sizeof error;
    getsockopt(connection.Fd(), SOL_SOCKET, SO_ERROR, &error, &length);
    if (error != 0) return ConnectFailure(error);
  }
  size_t sent = 0;
  while (sent < request.size()) {
    const ssize_t wrote =
        send(connection.Fd(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (wrote > 0) {
      sent += static_cast<size_t>(wrote);
    } else if (wrote < 0 && errno == EAGAIN && WaitFor(connection.Fd(), POLLOUT, deadline)) {
      continue;
    } else {
      ProbeResult closed;
      closed.outcome = ProbeResult::Outcome::Closed;
      return closed;
    }
  }
  // Until the peer closes, the answer is long enough, or the time is up.
  std::string answer;
  char buffer[4096];
  bool closed = false;
  while (answer.size() < kLongestAnswer && WaitFor(connection.Fd(), POLLIN, deadline)) {
    const ssize_t got = recv(connection.Fd(), buffer, sizeof buffer, 0);
    if (got > 0) {
      answer.append(buffer, static_cast<size_t>(got));
      // RTSP keeps the connection open: its head is enough.
      if (std::strcmp(protocol, "RTSP/") == 0 && answer.find("\r\n\r\n") != std::string::npos) {
        break;
      }
    } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
      closed = true;
      break;
    }
  }
  ProbeResult result;
  // Anything received is judged, even if the time ran out or the connection broke afterwards. Only
  // with nothing received does it matter whether the peer closed or stayed silent.
  if (answer.empty()) {
    result.outcome = closed ? ProbeResult::Outcome::Closed : ProbeResult::Outcome::NoAnswer;
    return result;
  }
  ReadAnswer(answer, protocol, result);
  return result;
}
