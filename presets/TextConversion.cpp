/*
 * Converts between UTF-8 and UTF-16, all or nothing: one malformed sequence or unpaired surrogate
 * makes the whole result empty. An empty result therefore means failure only if the input was not
 * empty. Each direction goes through a full code point, read by DecodeOne or joined from a
 * surrogate pair.
 */
#include "presets/TextConversion.h"

#include <cstdint>

namespace {

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Decodes the code point that starts at `at` and moves `at` past it; false
// when the bytes there are not well-formed UTF-8.
bool DecodeOne(const std::string& text, size_t& at, char32_t& codePoint) {
  const auto byte = [&text](size_t index) { return static_cast<unsigned char>(text[index]); };
  const unsigned char lead = byte(at);
  size_t length = 0;
  char32_t value = 0;
  // The range the second byte must lie in, which rules out overlong forms,
  // encoded surrogates and code points above U+10FFFF.
  unsigned char secondLow = 0x80;
  unsigned char secondHigh = 0xBF;
  if (lead < 0x80) {
    codePoint = lead;
    ++at;
    return true;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    secondLow = lead == 0xE0 ? 0xA0 : 0x80;
    secondHigh = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    secondLow = lead == 0xF0 ? 0x90 : 0x80;
    secondHigh = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return false;
  }
  // The length test must come first, since it keeps the reads of the following bytes inside the
  // text.
  if (text.size() - at < length || byte(at + 1) < secondLow || byte(at + 1) > secondHigh) {
    return false;
  }
  for (size_t i = 1; i < length; ++i) {
    if (!IsContinuation(byte(at + i))) {
      return false;
    }
    // Each continuation byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82 and ends as
    // 0x20AC.
    value = value << 6 | (byte(at + i) & 0x3F);
  }
  // The outputs of a multi-byte sequence are set only once all its bytes have passed.
  codePoint = value;
  at += length;
  return true;
}

// Does not check its argument; WideToUtf8 rejects lone surrogates before calling it.
void AppendUtf8(char32_t codePoint, std::string& out) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | codePoint >> 6);
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    out += static_cast<char>(0xE0 | codePoint >> 12);
    out += static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | codePoint >> 18);
    out += static_cast<char>(0x80 | (codePoint >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::u16string Utf8ToWide(const std::string& text) {
  std::u16string wide;
  // Enough for any input, since no code point needs more UTF-16 units than UTF-8 bytes.
  wide.reserve(text.size());
  size_t at = 0;
  while (at < text.size()) {
    char32_t codePoint = 0;
    if (!DecodeOne(text, at, codePoint)) {
      return std::u16string();
    }
    if (codePoint < 0x10000) {
      wide += static_cast<char16_t>(codePoint);
    } else {
      // The remaining 20 bits are split in half: U+1F600 leaves 0xF600, giving 0xD83D and 0xDE00.
      codePoint -= 0x10000;
      wide += static_cast<char16_t>(0xD800 | codePoint >> 10);
      wide += static_cast<char16_t>(0xDC00 | (codePoint & 0x3FF));
    }
  }
  return wide;
}

std::string WideToUtf8(const std::u16string& text) {
  std::string utf8;
  utf8.reserve(text.size());
  for (size_t at = 0; at < text.size(); ++at) {
    const char16_t unit = text[at];
    if (IsHighSurrogate(unit)) {
      if (at + 1 >= text.size() || !IsLowSurrogate(text[at + 1])) {
        return std::string();
      }
      const char32_t codePoint = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                                 (static_cast<char32_t>(text[at + 1]) - 0xDC00);
      AppendUtf8(codePoint, utf8);
      // Steps over the low surrogate just used, which would otherwise be taken for an unpaired
      // one.
      ++at;
    } else if (IsLowSurrogate(unit)) {
      return std::string();
    } else {
      AppendUtf8(unit, utf8);
    }
  }
  return utf8;
}
