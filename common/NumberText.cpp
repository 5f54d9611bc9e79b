#include "common/NumberText.h"

#include <cctype>
#include <climits>

namespace korvel {

long ReadNumber(const char* text) {
  if (text == nullptr) {
    return 0;
  }
  while (std::isspace(static_cast<unsigned char>(*text))) {
    ++text;
  }
  bool negative = false;
  if (*text == '+' || *text == '-') {
    negative = *text == '-';
    ++text;
  }
  unsigned long magnitude = 0;
  const unsigned long limit = negative ? static_cast<unsigned long>(LONG_MAX) + 1 : LONG_MAX;
  for (; *text >= '0' && *text <= '9'; ++text) {
    const unsigned digit = static_cast<unsigned>(*text - '0');
    magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
  }
  if (negative) {
    return magnitude == limit ? LONG_MIN : -static_cast<long>(magnitude);
  }
  return static_cast<long>(magnitude);
}

}  // namespace korvel
