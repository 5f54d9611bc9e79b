// Numbers read from texts the way the whole system reads them.
#pragma once

namespace korvel {

// The number at the start of a text as the C library's atol reads it
// (leading blanks, sign, decimal digits, the rest ignored), without its
// undefined behaviour on overflow: the value saturates.
long ReadNumber(const char* text);

}  // namespace korvel
