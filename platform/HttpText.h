// The checks an HTTP request passes before it goes out, and the few words
// that say why a transfer failed: the same on every platform, so a request
// that one backend sends the other sends too, and a trace reads alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// True when a request target may go out as it is: it begins with "/" and
// holds printable ASCII alone, without blanks (nothing that could split the
// request line or add a header, and no byte above 0x7E whose meaning depends
// on a character set).
bool IsValidHttpTarget(const std::string& target);
// True for an HTTP method token.
bool IsValidHttpVerb(const std::string& verb);
// True for one "Name: value" header line without line breaks.
bool IsValidHttpHeaderLine(const std::string& line);
// True for a server to connect to: a host name (letters, digits, '-', '_'
// and '.') or a dotted IPv4 address in the one form every reader takes the
// same way ("127.000.000.010" is refused rather than looked up: it names one
// camera or none). Nothing in it can change the request's URL.
bool IsValidHttpHost(const std::string& host);

// The bounds every HTTP backend keeps.
namespace http_limits {
// A time-out of 0 would mean "no limit" to some platforms; never wait without one.
constexpr uint32_t kFallbackTimeoutMs = 5000;
// Longest wait for the short rest of an unread body before the next request.
constexpr uint32_t kDrainWaitMs = 50;
// A whole request (connect, send, answer) is bounded by this many time-outs.
constexpr uint64_t kRequestTimeouts = 3;
}  // namespace http_limits

// Why a transfer failed, as HttpTransfer::LastFailure words it.
namespace http_failure {
constexpr const char* kNone = "";
constexpr const char* kRefusedBeforeSending = "request refused before sending";
constexpr const char* kConnectionRefused = "connection refused";
constexpr const char* kHostNotFound = "host not found";
constexpr const char* kNoAnswerInTime = "no answer in time";
constexpr const char* kConnectionDropped = "connection dropped";
constexpr const char* kNotHttp = "not an HTTP answer";
constexpr const char* kLoginFailed = "credentials refused";
constexpr const char* kAborted = "aborted";
constexpr const char* kOther = "transfer failed";

// One of a backend's error codes and the words for it.
struct Meaning {
  long code;
  const char* words;
};

// The words `meanings` give `code`; kOther for a code they do not name.
template <std::size_t N>
const char* WordsFor(long code, const Meaning (&meanings)[N]) {
  for (const Meaning& meaning : meanings) {
    if (meaning.code == code) {
      return meaning.words;
    }
  }
  return kOther;
}
}  // namespace http_failure

}  // namespace platform
