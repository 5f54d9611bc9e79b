// Texts between the platform layer (UTF-8) and the system's wide functions
// (UTF-16).
#pragma once

#include <string>

namespace platform {
namespace windows {

// The UTF-16 form of UTF-8 text; false (leaving `wide` empty) for bytes that
// are not UTF-8.
bool ToWide(const std::string& utf8, std::wstring& wide);
// The UTF-8 form of UTF-16 text; false (leaving `utf8` empty) for a broken
// surrogate pair.
bool ToUtf8(const std::wstring& wide, std::string& utf8);
bool ToUtf8(const wchar_t* wide, size_t length, std::string& utf8);

}  // namespace windows
}  // namespace platform
