/*
 * Reads decimal numbers from host text and splits a comma-separated list with them. Reading stops
 * at the first character that is not a digit, so " -12x" gives -12 and text without digits gives
 * 0.
 */
#include "driver/StreamLimits.h"

#include <cctype>
#include <climits>
#include <string>

namespace korvel {

long ReadNumber(const char* text) {
  if (text == nullptr) {
    return 0;
  }
  // The cast matters: isspace is undefined for negative char values.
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
    // Tested before multiplying, so magnitude cannot wrap; once at the limit it stays there.
    magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
  }
  if (negative) {
    // LONG_MIN's magnitude does not fit a long, so it is returned directly instead of negated.
    return magnitude == limit ? LONG_MIN : -static_cast<long>(magnitude);
  }
  return static_cast<long>(magnitude);
}

std::vector<uint32_t> ParseBitrateList(const char* text) {
  std::vector<uint32_t> list;
  if (text == nullptr) {
    return list;
  }
  std::string gathered;
  for (const char* character = text; *character != '\0' && *character != 'e'; ++character) {
    if (*character == ',') {
      list.push_back(static_cast<uint32_t>(ReadNumber(gathered.c_str())));
      gathered.clear();
    } else {
      gathered.push_back(*character);
    }
  }
  return list;
}

}  // namespace korvel
