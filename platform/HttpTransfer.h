// One HTTP/1.1 connection (libcurl on Linux, WinHTTP on Windows), driven as
// a pull: Send returns once the response head is in, and the body is handed
// out piecewise from a small bounded buffer. The transfer pauses while that
// buffer is full, so a camera that sends a huge body costs a fixed amount of
// memory.
//
// Time-outs: the connect, the send and every wait for answer bytes (of the
// head or the body) are each bounded by the time-out on their own, so a slow
// link where each step is in time still works; a whole request, body
// included, ends within three time-outs of its Send, so a camera that
// trickles its answer cannot hold it for longer. Abort, from any thread,
// ends a wait in progress at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class HttpTransfer {
public:
  struct Request {
    std::string host;  // host name or address of the server
    uint16_t port = 80;
    std::string userName;  // Basic credentials, sent with the request itself
    std::string password;
    std::string userAgent;
    std::string verb;                  // an HTTP method token, e.g. "GET"
    std::string target;                // the request target exactly as it goes out ("/page?x=1")
    std::vector<std::string> headers;  // extra "Name: value" lines
    uint32_t timeoutMs = 5000;
  };

  // Body bytes held at most before the transfer pauses.
  static constexpr std::size_t kBodyBufferCapacity = 64 * 1024;

  explicit HttpTransfer(uint32_t connectionLimit);
  ~HttpTransfer();
  HttpTransfer(const HttpTransfer&) = delete;
  HttpTransfer& operator=(const HttpTransfer&) = delete;

  // False when the HTTP library could not be set up; every request then fails.
  bool IsValid() const;

  // Ends the transfer under way at once and fails every later Send, Read and
  // Available of this object. The only operation that may be called from
  // another thread while one uses the object.
  void Abort();

  // Abandons the previous transfer, sends `request` (on the kept-alive
  // connection when the server allows it) and waits until the response head
  // is in. True with the status code set; false when the request is refused
  // (bad host, verb, target or header), the connection fails, the head did
  // not come in time, or the transfer was aborted. The request is checked
  // with the validators of platform/HttpText.h first.
  bool Send(const Request& request, int32_t& statusCode);
  // Why the last Send failed, in a few words ("connection refused", "no
  // answer in time", ...); empty while it has not failed.
  const char* LastFailure() const;
  // True when the last Send failed because the server refused the
  // credentials without an answer to show for it (WinHTTP's login failure).
  // Where a refusal always arrives as a 401 status (libcurl), never true.
  bool LastFailureWasLogin() const;

  // Body bytes readable now. When none are buffered, waits up to the time-out
  // for some (within what is left of the request's time). 0 at the end of the
  // body, on failure, or with no transfer.
  std::size_t Available();

  // Copies up to `size` body bytes into `buffer`, waiting up to the time-out
  // for the first. True with `bytesRead` 0 at the end of the body; false on a
  // failed or timed-out transfer or when no transfer is open.
  bool Read(char* buffer, std::size_t size, std::size_t& bytesRead);

private:
  // True when `request` may go out: the checks of platform/HttpText.h on
  // each of its parts, the user agent's header line included.
  static bool IsSendable(const Request& request);

  // Each backend's part of Available and Read, after the checks both share
  // (HttpTransfer.cpp).
  bool HasTransfer() const;   // a Send went out since the object was made
  bool EndIfAborted();        // true, with the transfer ended, once Abort was called
  std::size_t WaitForBody();  // Available's wait
  bool TakeBody(char* buffer, std::size_t size, std::size_t& bytesRead);  // Read's

  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace platform
