/*
 * Converts text between UTF-8 and UTF-16 strictly, refusing malformed input instead of replacing
 * it. Both directions ask the system for the needed size first, then convert into a string of
 * exactly that size.
 */
#include "platform/windows/WideText.h"

#include <windows.h>

#include <climits>

namespace platform {
namespace windows {

bool ToWide(const std::string& utf8, std::wstring& wide) {
  wide.clear();
  // The system call reports a length of zero as an error, so empty text is settled before it.
  if (utf8.empty()) {
    return true;
  }
  if (utf8.size() > INT_MAX) {
    return false;
  }
  // With an explicit length the result counts no terminator, and embedded nulls are converted like
  // other characters.
  const int length = static_cast<int>(utf8.size());
  const int needed =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, nullptr, 0);
  if (needed <= 0) {
    return false;
  }
  wide.resize(static_cast<size_t>(needed));
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, &wide[0], needed) !=
      needed) {
    wide.clear();
    return false;
  }
  return true;
}

bool ToUtf8(const wchar_t* wide, size_t length, std::string& utf8) {
  utf8.clear();
  if (length == 0) {
    return true;
  }
  // The system takes the length as an int, so a longer text would be cut by the cast below.
  if (wide == nullptr || length > INT_MAX) {
    return false;
  }
  const int count = static_cast<int>(length);
  const int needed =
      WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, count, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) {
    return false;
  }
  utf8.resize(static_cast<size_t>(needed));
  if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, count, &utf8[0], needed, nullptr,
                          nullptr) != needed) {
    utf8.clear();
    return false;
  }
  return true;
}

bool ToUtf8(const std::wstring& wide, std::string& utf8) {
  return ToUtf8(wide.data(), wide.size(), utf8);
}

}  // namespace windows
}  // namespace platform
