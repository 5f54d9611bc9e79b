// Conversions between UTF-8 and wide text (UTF-16). Preset names arrive from
// the host in UTF-8 and are held as wide text in the preset list and file.
#pragma once

#include <string>

// Malformed input (a stray or missing continuation byte, an overlong form, an
// encoded surrogate, a code point above U+10FFFF) gives the empty text.
std::u16string Utf8ToWide(const std::string& text);

// An unpaired surrogate gives the empty text.
std::string WideToUtf8(const std::u16string& text);
