/*
 * Scans blanks, a sign and digits in one pass, checking the end before each character is read.
 */
#include "common/NumberText.h"

#include <cctype>
#include <climits>

namespace korvel {

long ReadNumber(const char* text) { return ReadNumberPrefix(text, nullptr).value; }

NumberPrefix ReadNumberPrefix(const char* text, const char* end) {
  NumberPrefix result;
  result.next = text;
  if (text == nullptr) {
    return result;
  }
  const auto more = [&text, end] { return end == nullptr ? *text != '\0' : text != end; };
  while (more() && std::isspace(static_cast<unsigned char>(*text))) {
    ++text;
  }
  bool negative = false;
  if (more() && (*text == '+' || *text == '-')) {
    negative = *text == '-';
    ++text;
  }
  unsigned long magnitude = 0;
  const unsigned long limit = negative ? static_cast<unsigned long>(LONG_MAX) + 1 : LONG_MAX;
  for (; more() && *text >= '0' && *text <= '9'; ++text) {
    const unsigned digit = static_cast<unsigned>(*text - '0');
    // Tests before multiplying, so nothing overflows. If limit were 127, magnitude 12 and digit 7
    // would give 127, while digit 8 would saturate.
    magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
    ++result.digits;
  }
  result.next = text;
  if (negative) {
    // LONG_MIN's magnitude does not fit a long, so it cannot be cast and negated.
    result.value = magnitude == limit ? LONG_MIN : -static_cast<long>(magnitude);
  } else {
    result.value = static_cast<long>(magnitude);
  }
  return result;
}

}  // namespace korvel
