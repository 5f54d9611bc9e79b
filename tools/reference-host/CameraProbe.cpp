#include "CameraProbe.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/TcpConnection.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kLongestAnswer = 64 * 1024;

uint32_t MillisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<uint32_t>(left.count()) : 0;
}

ProbeResult ConnectFailure(platform::ConnectFailure failure, const std::string& reason) {
  ProbeResult result;
  result.reason = reason;
  result.outcome = failure == platform::ConnectFailure::Refused ? ProbeResult::Outcome::Refused
                   : failure == platform::ConnectFailure::Unreachable
                       ? ProbeResult::Outcome::Unreachable
                       : ProbeResult::Outcome::ConnectTimeout;
  return result;
}

ProbeResult ConnectFailure(const platform::TcpConnection& connection) {
  return ConnectFailure(connection.LastConnectFailure(), connection.LastConnectFailureText());
}

// Connects before the deadline: a non-blocking connect polled in steps.
bool Connect(platform::TcpConnection& connection, const std::string& address, uint16_t port,
             Clock::time_point deadline, ProbeResult& failure) {
  if (!connection.Create() || !connection.SetNonBlocking(true)) {
    failure = ConnectFailure(platform::ConnectFailure::Other, "no socket");
    return false;
  }
  platform::ConnectStatus status = connection.StartConnect(address.c_str(), port);
  while (status == platform::ConnectStatus::Pending && MillisecondsLeft(deadline) > 0) {
    status = connection.PollConnect(MillisecondsLeft(deadline));
  }
  if (status == platform::ConnectStatus::Connected) {
    return connection.SetNonBlocking(false);
  }
  failure = status == platform::ConnectStatus::Failed
                ? ConnectFailure(connection)
                : ConnectFailure(platform::ConnectFailure::Other, "Connection timed out");
  return false;
}

// Sends the whole request before the deadline.
bool SendAll(platform::TcpConnection& connection, const std::string& request,
             Clock::time_point deadline) {
  size_t sent = 0;
  while (sent < request.size()) {
    const uint32_t left = MillisecondsLeft(deadline);
    size_t wrote = 0;
    if (left == 0 || !connection.SetSendTimeout(left) ||
        connection.Send(request.data() + sent, request.size() - sent, wrote) !=
            platform::SendStatus::Sent) {
      return false;
    }
    sent += wrote;
  }
  return true;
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

std::string DescribeProbeFailure(const ProbeResult& result, uint32_t timeoutMs) {
  const std::string wait = std::to_string(timeoutMs) + " ms";
  switch (result.outcome) {
    case ProbeResult::Outcome::Refused:
      return "the connection was refused";
    case ProbeResult::Outcome::Unreachable:
      return "no route (" + result.reason + ")";
    case ProbeResult::Outcome::ConnectTimeout:
      return "the connection was not taken within " + wait;
    case ProbeResult::Outcome::NoAnswer:
      return "no answer within " + wait;
    case ProbeResult::Outcome::Closed:
      return "closed without an answer";
    case ProbeResult::Outcome::NotOfTheProtocol:
      return "an answer of another protocol";
    case ProbeResult::Outcome::Answered:
      break;
  }
  return "status " + std::to_string(result.status);
}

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
  platform::TcpConnection connection;
  ProbeResult failure;
  if (!Connect(connection, address_, port, deadline, failure)) return failure;
  if (!SendAll(connection, request, deadline)) {
    ProbeResult closed;
    closed.outcome = ProbeResult::Outcome::Closed;
    return closed;
  }
  // Until the peer closes, the answer is long enough, or the time is up.
  std::string answer;
  uint8_t buffer[4096];
  bool closed = false;
  bool late = false;  // the time ran out
  while (answer.size() < kLongestAnswer) {
    const uint32_t left = MillisecondsLeft(deadline);
    late = left == 0;
    if (late || !connection.SetReceiveTimeout(left)) break;
    size_t got = 0;
    const platform::ReceiveStatus status = connection.Receive(buffer, sizeof buffer, got);
    if (status == platform::ReceiveStatus::TimedOut) {
      late = true;
      break;
    }
    if (status != platform::ReceiveStatus::Received) {
      closed = true;
      break;
    }
    answer.append(reinterpret_cast<const char*>(buffer), got);
    // RTSP keeps the connection open: its head is enough.
    if (std::strcmp(protocol, "RTSP/") == 0 && answer.find("\r\n\r\n") != std::string::npos) {
      break;
    }
  }
  ProbeResult result;
  // An answer still coming when the time ran out (its head not whole) came
  // too late, whatever its first bytes.
  if (answer.empty() || (late && answer.find("\r\n\r\n") == std::string::npos)) {
    result.outcome = closed ? ProbeResult::Outcome::Closed : ProbeResult::Outcome::NoAnswer;
    return result;
  }
  ReadAnswer(answer, protocol, result);
  return result;
}
