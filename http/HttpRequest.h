// Web::HttpRequest: the one HTTP client of the system. One object keeps one
// connection to one camera: it is made on the first request (to the host and
// port set by then) and kept alive for the later ones. Every request carries
// Basic credentials from the start. SendRequest returns once the response head
// is in; the body is then pulled piecewise with QueryDataAvailable and
// ReadData. The connect, the send and each wait for answer bytes are bounded
// by the time-out, a whole request by three of them. One thread at a time uses an
// object; nothing here throws or logs (the credentials never leave it except
// in the request's Authorization header).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Mutex.h"

namespace platform {
class HttpTransfer;
}

namespace korvel {
class CTrace;
}

namespace Web {

class HttpRequest {
public:
  static constexpr uint16_t kDefaultPort = 80;
  static constexpr const char* kUserAgent = "Korvel_HttpRequest";
  // Used for a time-out of 0, so that no wait is ever without a limit.
  static constexpr uint32_t kFallbackTimeoutMs = 5000;

  // Host, port and credentials are set afterwards through the setters. The
  // code page has no effect: texts go out as their bytes.
  HttpRequest(uint32_t timeoutMs, uint32_t connectionLimit, uint32_t codePage);
  HttpRequest(const char* host, uint16_t port, const char* userName, const char* password,
              uint32_t timeoutMs, uint32_t connectionLimit, uint32_t codePage);
  virtual ~HttpRequest();
  HttpRequest(const HttpRequest&) = delete;
  HttpRequest& operator=(const HttpRequest&) = delete;

  // Sends `verb` for `path` and waits for the response head. A path without a
  // leading "/" ("multimedia.cgi?action=retrieve") goes out with one; nothing
  // else in it is added or changed, and a path holding blanks or control bytes
  // is refused. `headers` are extra request header lines separated by CR LF
  // (null: none). True when the response head has arrived; the status code is
  // only updated then, so after a failure it still holds the previous one.
  bool SendRequest(const char* verb, const char* path, bool disableQueryEscaping);
  bool SendRequest(const char16_t* headers, const char* verb, const char* path,
                   bool disableQueryEscaping);

  // Ends the request under way at once (its SendRequest or read fails) and
  // fails every later one of this object. The one operation that may be
  // called from another thread, while the owner's thread uses the object.
  void Abort();

  // Status code of the last response that arrived; 0 before the first.
  int32_t GetStatusCode() const;

  // True when the last SendRequest failed because the camera refused the
  // credentials and the platform gave no status for it (WinHTTP's login
  // failure); where a refusal arrives as a 401 status, never true.
  bool LastRequestLoginFailed() const;

  // Body bytes readable now (waiting up to the time-out when none are
  // buffered); 0 at the end of the body, on failure or with no request open.
  uint32_t QueryDataAvailable();

  // Reads up to `size` body bytes. True with `bytesRead` 0 at the end of the
  // body; false when `buffer` is null, no request is open, or the transfer
  // failed or timed out.
  bool ReadData(void* buffer, uint32_t size, uint32_t& bytesRead);

  // A null text is stored as the empty text. Changing host or port after the
  // first request leaves this object on the first host and port.
  bool SetHost(const char* host);
  std::string GetHost() const;
  bool SetPort(uint16_t port);
  uint16_t GetPort() const;
  bool SetUserName(const char* userName);
  bool SetPassword(const char* password);

  // Where each request line and its status (or why it failed) is traced;
  // null (the default): nowhere. Credentials are never traced.
  void SetTrace(korvel::CTrace* trace) { trace_ = trace; }

  // The time-out every wait is bounded by, in milliseconds.
  uint32_t GetTimeout() const { return timeoutMs_; }

private:
  bool Connect() REQUIRES(requestLock_);
  void Trace(const std::string& verb, const std::string& target, bool sent, int32_t status) const
      REQUIRES(requestLock_);

  mutable platform::Mutex requestLock_;  // one operation at a time on the transfer
  std::unique_ptr<platform::HttpTransfer> transfer_;
  bool connected_ GUARDED_BY(requestLock_) = false;
  std::string connectedHost_ GUARDED_BY(requestLock_);
  uint16_t connectedPort_ GUARDED_BY(requestLock_) = kDefaultPort;
  std::string userName_ GUARDED_BY(requestLock_);
  std::string password_ GUARDED_BY(requestLock_);
  std::string host_ GUARDED_BY(requestLock_);
  uint16_t port_ GUARDED_BY(requestLock_) = kDefaultPort;
  int32_t statusCode_ GUARDED_BY(requestLock_) = 0;
  korvel::CTrace* trace_ = nullptr;
  uint32_t timeoutMs_;
};

}  // namespace Web
