/*
 * Asks the system for the message of an error number, copies it into a string and trims the end of
 * the copy.
 */
#include "platform/windows/SystemError.h"

#include <windows.h>

namespace platform {
namespace windows {

std::string SystemErrorText(unsigned long error) {
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string result =
      length > 0 && text != nullptr ? std::string(text, length) : "error " + std::to_string(error);
  // The system allocated this buffer, so it is freed once copied; after a failed lookup it is
  // null, which LocalFree accepts.
  LocalFree(text);
  while (!result.empty() && (result.back() == '\n' || result.back() == '\r' ||
                             result.back() == ' ' || result.back() == '.')) {
    result.pop_back();
  }
  return result;
}

}  // namespace windows
}  // namespace platform
