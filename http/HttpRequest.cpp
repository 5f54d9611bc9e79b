/*
 * Turns the setters' host, port and credentials and the caller's verb and path into one request
 * for the platform transfer, and hands the answer back piecewise. SendRequest fixes the address
 * through Connect, splits the extra headers, sends, and keeps the status; QueryDataAvailable and
 * ReadData then pull the body from the same transfer. One mutex covers these calls, the getters
 * and the setters, so each waits while a send or read is under way. Abort alone goes round it.
 */
#include "http/HttpRequest.h"

#include <algorithm>
#include <vector>

#include "common/Trace.h"
#include "platform/HttpTransfer.h"

namespace Web {

namespace {

std::string TextOrEmpty(const char* text) {
  return text != nullptr ? std::string(text) : std::string();
}

// Splits CR LF separated header lines; false when a character is not ASCII.
bool SplitHeaderLines(const char16_t* headers, std::vector<std::string>& lines) {
  // Only the pair CR LF ends a line, and empty lines are dropped: "A: 1", CR LF, CR LF, "B: 2"
  // gives two lines. On a false result `lines` may already hold the lines before the refused
  // character.
  lines.clear();
  if (headers == nullptr) {
    return true;
  }
  std::string current;
  for (const char16_t* c = headers; *c != u'\0'; ++c) {
    if (*c > 0x7F) {
      return false;
    }
    // c[1] is at worst the terminating zero, so the look-ahead stays inside the text.
    if (*c == u'\r' && c[1] == u'\n') {
      if (!current.empty()) lines.push_back(current);
      current.clear();
      ++c;
      continue;
    }
    current.push_back(static_cast<char>(*c));
  }
  // The last line needs no CR LF after it.
  if (!current.empty()) lines.push_back(current);
  return true;
}

// Overwrites a secret before its memory is given back.
void Wipe(std::string& text) {
  std::fill(text.begin(), text.end(), '\0');
  text.clear();
}

}  // namespace

HttpRequest::HttpRequest(uint32_t timeoutMs, uint32_t connectionLimit, uint32_t /*codePage*/)
    : transfer_(std::make_unique<platform::HttpTransfer>(connectionLimit)),
      timeoutMs_(timeoutMs != 0 ? timeoutMs : kFallbackTimeoutMs) {}

HttpRequest::HttpRequest(const char* host, uint16_t port, const char* userName,
                         const char* password, uint32_t timeoutMs, uint32_t connectionLimit,
                         uint32_t codePage)
    : HttpRequest(timeoutMs, connectionLimit, codePage) {
  // The delegated constructor has finished here, so the mutex and the transfer exist. A null host
  // is stored as empty, and requests fail until SetHost gives one.
  SetHost(host);
  SetPort(port);
  SetUserName(userName);
  SetPassword(password);
}

HttpRequest::~HttpRequest() {
  platform::MutexLock guard(requestLock_);
  transfer_.reset();
  Wipe(userName_);
  Wipe(password_);
  host_.clear();
}

// Opens nothing itself: it copies host and port once, and the copy stays even when the request
// then fails. After a first request to port 80, SetPort(8080) changes what GetPort returns, but
// requests still go to 80.
bool HttpRequest::Connect() {
  if (!connected_) {
    if (host_.empty()) {
      return false;
    }
    connectedHost_ = host_;
    connectedPort_ = port_;
    connected_ = true;
  }
  return true;
}

bool HttpRequest::SendRequest(const char* verb, const char* path, bool disableQueryEscaping) {
  return SendRequest(nullptr, verb, path, disableQueryEscaping);
}

bool HttpRequest::SendRequest(const char16_t* headers, const char* verb, const char* path,
                              bool /*disableQueryEscaping: paths go out unchanged either way*/) {
  platform::MutexLock guard(requestLock_);
  // Connect stands last, so a null verb or path does not fix the address.
  if (!transfer_->IsValid() || verb == nullptr || path == nullptr || !Connect()) {
    return false;
  }
  platform::HttpTransfer::Request request;
  if (!SplitHeaderLines(headers, request.headers)) {
    return false;
  }
  request.host = connectedHost_;
  request.port = connectedPort_;
  request.userName = userName_;
  request.password = password_;
  request.userAgent = kUserAgent;
  request.verb = verb;
  // "a.cgi" becomes "/a.cgi", and an empty path becomes "/".
  request.target = path[0] == '/' ? std::string(path) : "/" + std::string(path);
  request.timeoutMs = timeoutMs_;
  int32_t status = 0;
  const bool sent = transfer_->Send(request, status);
  Wipe(request.password);
  if (sent) {
    statusCode_ = status;
  }
  Trace(request.verb, request.target, sent, status);
  return sent;
}

void HttpRequest::Trace(const std::string& verb, const std::string& target, bool sent,
                        int32_t status) const {
  if (trace_ == nullptr) {
    return;
  }
  const unsigned port = connectedPort_;
  if (sent) {
    trace_->Send(korvel::TraceTopic::Http, "HTTP %s %s:%u %s: status %d", verb.c_str(),
                 connectedHost_.c_str(), port, target.c_str(), static_cast<int>(status));
  } else {
    trace_->Send(korvel::TraceTopic::Http, "HTTP %s %s:%u %s: %s", verb.c_str(),
                 connectedHost_.c_str(), port, target.c_str(), transfer_->LastFailure());
  }
}

// Takes no lock: SendRequest holds it for its whole wait, so Abort would otherwise block until the
// request it is to end was over.
void HttpRequest::Abort() { transfer_->Abort(); }

int32_t HttpRequest::GetStatusCode() const {
  platform::MutexLock guard(requestLock_);
  return statusCode_;
}

bool HttpRequest::LastRequestLoginFailed() const {
  platform::MutexLock guard(requestLock_);
  return transfer_->LastFailureWasLogin();
}

uint32_t HttpRequest::QueryDataAvailable() {
  platform::MutexLock guard(requestLock_);
  return static_cast<uint32_t>(transfer_->Available());
}

bool HttpRequest::ReadData(void* buffer, uint32_t size, uint32_t& bytesRead) {
  bytesRead = 0;
  if (buffer == nullptr) {
    return false;
  }
  platform::MutexLock guard(requestLock_);
  std::size_t read = 0;
  const bool ok = transfer_->Read(static_cast<char*>(buffer), size, read);
  // Set whatever the result, so bytes counted by a failing read are reported too.
  bytesRead = static_cast<uint32_t>(read);
  return ok;
}

std::string HttpRequest::GetHost() const {
  platform::MutexLock guard(requestLock_);
  return host_;
}

uint16_t HttpRequest::GetPort() const {
  platform::MutexLock guard(requestLock_);
  return port_;
}

bool HttpRequest::SetHost(const char* host) {
  platform::MutexLock guard(requestLock_);
  host_ = TextOrEmpty(host);
  return true;
}

bool HttpRequest::SetPort(uint16_t port) {
  platform::MutexLock guard(requestLock_);
  port_ = port;
  return true;
}

bool HttpRequest::SetUserName(const char* userName) {
  platform::MutexLock guard(requestLock_);
  // Wiped first, because the assignment may free or reuse the old buffer. Unlike the host,
  // credentials are copied for each request, so a change counts from the next one.
  Wipe(userName_);
  userName_ = TextOrEmpty(userName);
  return true;
}

bool HttpRequest::SetPassword(const char* password) {
  platform::MutexLock guard(requestLock_);
  Wipe(password_);
  password_ = TextOrEmpty(password);
  return true;
}

}  // namespace Web
