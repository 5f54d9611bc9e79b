/*
 * Fetches a page into a buffer of fixed size and searches it as a C string. Fetch empties the
 * text, sends the request and lets ReadBody fill the buffer; FindValue and CountOccurrences then
 * only read it. Whenever Fetch or Assign returns, a NUL stands at length_, and the string searches
 * rely on it.
 */
#include "properties/PageAnswer.h"

#include <algorithm>
#include <cstring>

#include "http/HttpRequest.h"
#include "http/HttpStatus.h"
#include "platform/Clock.h"

namespace korvel {

CPageAnswer::CPageAnswer() : buffer_(kBufferSize, '\0') {}

bool CPageAnswer::Fetch(Web::HttpRequest& request, const char* page, uint32_t& error) {
  Assign(nullptr, 0);
  const bool sent = request.SendRequest("GET", page, false);
  // Only the status of a request that was answered counts: after a failed
  // send the request still holds the status of an earlier page.
  const int32_t status = sent ? request.GetStatusCode() : 0;
  if (status != kHttpStatusOk) {
    error = status == kHttpStatusUnauthorized ? kPropertyErrorCredentials : kPropertyErrorOther;
    return false;
  }
  if (!ReadBody(request)) {
    Assign(nullptr, 0);
    return false;
  }
  return true;
}

// One byte first, then as much as the connection reports available, until it
// reports none, the buffer is full, or the time-out has passed.
bool CPageAnswer::ReadBody(Web::HttpRequest& request) {
  // Taken before the first read, so the wait for that byte counts too. It is tested between reads,
  // and passing it is no failure: the text read so far is kept.
  const uint64_t deadline = platform::MonotonicMs() + request.GetTimeout();
  uint32_t read = 0;
  if (!request.ReadData(buffer_.data(), 1, read)) {
    return false;
  }
  length_ = read;
  while (length_ < kMaxTextLength && platform::MonotonicMs() < deadline) {
    const uint32_t available = request.QueryDataAvailable();
    if (available == 0) {
      break;
    }
    // Leaves the last byte for the NUL: with 65000 bytes held and 4000 available, 534 are asked
    // for.
    const auto wanted =
        static_cast<uint32_t>(std::min<std::size_t>(available, kMaxTextLength - length_));
    if (!request.ReadData(buffer_.data() + length_, wanted, read)) {
      return false;
    }
    // Without this, reads that bring nothing could repeat until the deadline.
    if (read == 0) {
      break;
    }
    length_ += read;
  }
  buffer_[length_] = '\0';
  return true;
}

void CPageAnswer::Assign(const char* data, std::size_t size) {
  length_ = data != nullptr ? std::min(size, kMaxTextLength) : 0;
  if (length_ != 0) {
    std::memcpy(buffer_.data(), data, length_);
  }
  buffer_[length_] = '\0';
}

bool CPageAnswer::FindValue(const char* key, const char* terminators, std::string& value) const {
  value.clear();
  if (key == nullptr || *key == '\0') {
    return false;
  }
  const char* found = std::strstr(Text(), key);
  if (found == nullptr) {
    return false;
  }
  const char* equals = std::strchr(found + std::strlen(key), '=');
  if (equals == nullptr) {
    return false;
  }
  const char* start = equals + 1;
  // Without a terminator the value runs to the end of the text, up to 1023 characters. From
  // "aformat=1&x=2", with "&" among the terminators, it is "1".
  const std::size_t length = std::min(std::strcspn(start, terminators), kMaxValueLength);
  value.assign(start, length);
  return true;
}

uint32_t CPageAnswer::CountOccurrences(const char* needle) const {
  if (needle == nullptr || *needle == '\0') {
    return 0;
  }
  // Going on behind each match counts "aa" twice in "aaaa". A step of 0 would find the same place
  // forever, hence the test for an empty needle.
  const std::size_t step = std::strlen(needle);
  uint32_t count = 0;
  for (const char* at = std::strstr(Text(), needle); at != nullptr;
       at = std::strstr(at + step, needle)) {
    ++count;
  }
  return count;
}

}  // namespace korvel
