// CPageAnswer: the answer of one camera property page, held in a fixed
// buffer, with the lookups the property readers make in it. The answer can be
// fetched from a camera or assigned directly, so parsing is the same either
// way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Web {
class HttpRequest;
}

namespace korvel {

// Error codes of a failed property reading.
constexpr uint32_t kPropertyErrorCredentials = 1;
constexpr uint32_t kPropertyErrorOther = 3;

class CPageAnswer {
public:
  static constexpr std::size_t kBufferSize = 65535;  // text plus its NUL
  static constexpr std::size_t kMaxTextLength = kBufferSize - 1;
  static constexpr std::size_t kMaxValueLength = 1023;

  // Value terminators of the two groups' answers.
  static constexpr const char* kGroup1Terminators = "&\n\r";
  static constexpr const char* kGroup2Terminators = "<\n\r";

  CPageAnswer();

  // GET `page`; a 200 answer is read, at most kMaxTextLength bytes of it, and
  // within the request's time-out. On failure (not sent, another status, a
  // failed read) the text is empty and `error` becomes 1 for a 401 answer,
  // 3 otherwise.
  bool Fetch(Web::HttpRequest& request, const char* page, uint32_t& error);

  // Takes the first kMaxTextLength bytes of `data` as the answer.
  void Assign(const char* data, std::size_t size);

  // The answer as a C string (it ends at its first NUL byte).
  const char* Text() const { return buffer_.data(); }

  // Finds `key` anywhere in the text, then the first "=" after it; the value
  // runs up to one of `terminators`, cut at kMaxValueLength. False when the
  // key or the "=" after it is missing.
  bool FindValue(const char* key, const char* terminators, std::string& value) const;

  // Occurrences of `needle` in the text.
  uint32_t CountOccurrences(const char* needle) const;

private:
  bool ReadBody(Web::HttpRequest& request);

  std::vector<char> buffer_;
  std::size_t length_ = 0;
};

}  // namespace korvel
