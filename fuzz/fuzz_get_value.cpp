// Fuzzes the key=value reader: the input is split into key, separator,
// delimiters and text at its first three NUL bytes (missing parts are taken
// from the probe's own arguments).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "http/Utils.h"

namespace {

std::string NextPart(const uint8_t*& data, std::size_t& size, const std::string& fallback) {
  const auto* end = static_cast<const uint8_t*>(memchr(data, 0, size));
  if (end == nullptr) {
    return fallback;
  }
  std::string part(reinterpret_cast<const char*>(data), static_cast<std::size_t>(end - data));
  size -= static_cast<std::size_t>(end - data) + 1;
  data = end + 1;
  return part;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string key = NextPart(data, size, "ret");
  const std::string separator = NextPart(data, size, "=");
  const std::string delimiters = NextPart(data, size, "\r\n &");
  const std::string text(reinterpret_cast<const char*>(data), size);

  const std::string value = korvel::Utils::GetValue(text, key, separator, delimiters);
  // A value is always a piece of the text that holds no delimiter.
  if (!value.empty() && (text.find(value) == std::string::npos ||
                         value.find_first_of(delimiters) != std::string::npos)) {
    abort();
  }
  const std::string lower = korvel::Utils::ToLower(text);
  if (lower.size() != text.size()) {
    abort();
  }
  const std::string trimmed = korvel::Utils::Trim(text);
  if (trimmed.size() > text.size() || text.find(trimmed) == std::string::npos) {
    abort();
  }
  korvel::Utils::GetValue(lower, "servertime", "=", "\r\n &");
  return 0;
}
