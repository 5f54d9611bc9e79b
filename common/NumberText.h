// Numbers read from texts the way the whole system reads them.
#pragma once

#include <cstddef>

namespace korvel {

// The number at the start of a text as the C library's atol reads it
// (leading blanks, sign, decimal digits, the rest ignored), without its
// undefined behaviour on overflow: the value saturates.
long ReadNumber(const char* text);

// What ReadNumberPrefix found.
struct NumberPrefix {
  long value = 0;
  const char* next = nullptr;  // the first character after the number
  size_t digits = 0;           // 0: no digits, so no number
};

// ReadNumber over the characters [text, end) only (a null `end`: up to the
// NUL), telling where the number ends and how many digits it has.
NumberPrefix ReadNumberPrefix(const char* text, const char* end);

}  // namespace korvel
