// The host's own look at a camera when the driver could not ask or stream
// it: a plain HTTP GET of a page and an RTSP DESCRIBE, each on a socket of
// its own with a time-out, telling exactly how far each got.
#pragma once

#include <cstdint>
#include <string>

// How to reach a camera's HTTP side, and how long each exchange may take.
struct CameraAccess {
  std::string address;  // dotted IPv4
  uint16_t port = 80;
  std::string user;
  std::string password;
  uint32_t timeoutMs = 5000;
};

struct ProbeResult {
  enum class Outcome {
    Refused,           // nothing listens: the connection was refused
    Unreachable,       // no route to the address
    ConnectTimeout,    // the connection was not taken in time
    NoAnswer,          // connected and asked, but nothing came in time
    Closed,            // connected and asked, but closed without an answer
    NotOfTheProtocol,  // an answer that does not begin with HTTP/ or RTSP/
    Answered,          // a status line came: `status`, and `body` for HTTP
  };
  Outcome outcome = Outcome::NoAnswer;
  int status = 0;
  std::string body;    // HTTP: at most the first 64 KiB
  std::string reason;  // the system's text for a failed connection
};

class CameraProbe {
public:
  CameraProbe(std::string address, uint32_t timeoutMs)
      : address_(std::move(address)), timeoutMs_(timeoutMs) {}

  // GET `target` on the HTTP port with Basic credentials.
  ProbeResult HttpGet(uint16_t port, const std::string& target, const std::string& user,
                      const std::string& password) const;
  // DESCRIBE `url` on port 554: whether and what RTSP answers.
  ProbeResult RtspDescribe(const std::string& url) const;

  const std::string& Address() const { return address_; }
  uint32_t TimeoutMs() const { return timeoutMs_; }

private:
  ProbeResult Exchange(uint16_t port, const std::string& request, const char* protocol) const;

  std::string address_;
  uint32_t timeoutMs_;
};

// How a request that brought no status line went, in a few words: "the
// connection was refused", "no answer within 1000 ms", ...
std::string DescribeProbeFailure(const ProbeResult& result, uint32_t timeoutMs);

// "Basic " and the base64 of "user:password".
std::string BasicAuthorization(const std::string& user, const std::string& password);
