/*
 * Formats in two passes: the first only measures the length, the second prints into a string of
 * that size.
 */
#include "common/FormatString.h"

#include <cstdio>
#include <exception>

namespace korvel {

std::string FormatStringV(const char* format, va_list arguments) {
  if (format == nullptr) {
    return std::string();
  }
  // A pass uses up its va_list, so measuring works on a copy.
  va_list measure;
  va_copy(measure, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length <= 0) {
    return std::string();
  }
  std::string text(static_cast<size_t>(length), '\0');
  // The extra 1 is for the NUL, which lands on the string's own terminator.
  std::vsnprintf(&text[0], text.size() + 1, format, arguments);
  return text;
}

bool TryFormatStringV(std::string& text, const char* format, va_list arguments) {
  try {
    text = FormatStringV(format, arguments);
    return true;
  } catch (const std::exception&) {
    text.clear();
    return false;
  }
}

std::string FormatString(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::string text = FormatStringV(format, arguments);
  va_end(arguments);
  return text;
}

}  // namespace korvel
