// printf into a string of exactly the formatted size.
#pragma once

#include <cstdarg>
#include <string>

namespace korvel {

std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatStringV(const char* format, va_list arguments)
    __attribute__((format(printf, 1, 0)));

}  // namespace korvel
