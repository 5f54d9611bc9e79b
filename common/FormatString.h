// printf into a string of exactly the formatted size.
#pragma once

#include <cstdarg>
#include <string>

namespace korvel {

std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatStringV(const char* format, va_list arguments)
    __attribute__((format(printf, 1, 0)));
// FormatStringV into `text` for a message entry that must not throw: false
// (`text` empty) when memory ran out.
bool TryFormatStringV(std::string& text, const char* format, va_list arguments)
    __attribute__((format(printf, 2, 0)));

}  // namespace korvel
