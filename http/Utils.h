// Helpers for the camera's CGI pages: one GET with a status check and a
// whole-body read, and picking values out of a key=value answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class IDebugMessage;

namespace Web {
class HttpRequest;
}

namespace korvel {
namespace Utils {

// Reason codes of a failed SendRequest.
constexpr uint32_t kCodeUnexpectedStatus = 6;
constexpr uint32_t kCodeNotSent = 9;
constexpr uint32_t kCodeIncorrectResponse = 10;

// Largest body SendRequest keeps. Camera pages answer with a few hundred
// bytes; a longer body is taken as an incorrect response.
constexpr std::size_t kMaxResponseBytes = 1024 * 1024;

// Sends GET `path` on `request` (host, port and credentials set) and checks
// the status: `expectedStatus` 0 accepts 200..299, otherwise only that status.
// With `readBody` the whole body is read in reads of `chunkSize` bytes into
// `response`, followed by one NUL byte; the read stops quietly at a failed
// read or when the body has taken longer than the request's time-out. A
// failure is reported to `debugSink` (when given) through the throttle.
// Returns true on success.
bool SendRequest(Web::HttpRequest& request, const char* path, std::vector<char>& response,
                 IDebugMessage* debugSink, bool readBody, int32_t expectedStatus,
                 uint32_t chunkSize);

// The value of `key` in `text`: the key's name (trimmed, from the start of
// its item) must be followed by `separator` before the item ends at one of
// `delimiters`. Empty when not found or when an argument is empty.
std::string GetValue(const std::string& text, const std::string& key, const std::string& separator,
                     const std::string& delimiters);

// `text` without leading and trailing spaces and tabs.
std::string Trim(const std::string& text);

// `text` with every byte passed through tolower.
std::string ToLower(const std::string& text);

}  // namespace Utils
}  // namespace korvel
