#include <gtest/gtest.h>

#include <string>

#include "presets/TextConversion.h"

namespace {

TEST(TextConversion, WellFormedTextsRoundTrip) {
  struct Case {
    const char* utf8;
    std::u16string wide;
  };
  const Case cases[] = {
      {"Door", u"Door"},
      {"T\xC3\xBCr S\xC3\xBC"
       "d",
       u"T\u00FCr S\u00FCd"},                                                    // two-byte forms
      {"\xE2\x82\xAC 5", u"\u20AC 5"},                                           // three bytes
      {"\xF0\x9F\x93\xB7", std::u16string{char16_t(0xD83D), char16_t(0xDCF7)}},  // a pair
      {"\xEF\xBF\xBF", u"\uFFFF"},
      {"\xF4\x8F\xBF\xBF", std::u16string{char16_t(0xDBFF), char16_t(0xDFFF)}},  // U+10FFFF
      {"", u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8ToWide(c.utf8), c.wide) << c.utf8;
    EXPECT_EQ(WideToUtf8(c.wide), c.utf8) << c.utf8;
  }
}

TEST(TextConversion, MalformedUtf8GivesTheEmptyText) {
  const char* const cases[] = {
      "a\x80",             // a stray continuation byte
      "\xC3",              // a missing continuation byte
      "\xC3(",             // a continuation byte that is none
      "\xC0\xAF",          // an overlong "/"
      "\xE0\x80\xAF",      // an overlong three-byte form
      "\xED\xA0\x80",      // an encoded surrogate
      "\xF4\x90\x80\x80",  // above U+10FFFF
      "\xF5\x80\x80\x80",  // a lead byte that is never used
      "ok\xFF",
  };
  for (const char* text : cases) {
    EXPECT_EQ(Utf8ToWide(text), u"") << testing::PrintToString(text);
  }
}

TEST(TextConversion, UnpairedSurrogateGivesTheEmptyText) {
  EXPECT_EQ(WideToUtf8(std::u16string{u'a', char16_t(0xD800)}), "");
  EXPECT_EQ(WideToUtf8(std::u16string{char16_t(0xDC00), u'a'}), "");
  EXPECT_EQ(WideToUtf8(std::u16string{char16_t(0xD800), u'a'}), "");
}

}  // namespace
