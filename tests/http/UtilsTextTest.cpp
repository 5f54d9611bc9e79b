// The key=value reader and the text helpers of the camera requests: pure
// functions of their text, no camera needed.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>

#include "http/Utils.h"

namespace {

using korvel::Utils::GetValue;

TEST(UtilsGetValue, FindsValuesAsTheKeyValueReaderDefines) {
  struct Case {
    std::string text;
    std::string key;
    std::string expected;
  };
  const std::string delimiters = "\r\n &";
  const Case cases[] = {
      {"ret=200\r\nmethod=set", "method", "set"},
      {"ret=200\r\nmethod=set", "ret", "200"},
      {"ret = 200", "ret", ""},  // the blank ends the line before "="
      {"ret=200 ok", "ret", "200"},
      {"xret=5&ret=7", "ret", "5"},      // the bytes before the key are not examined
      {"ret\r\nmethod=get", "ret", ""},  // "=" beyond the key's line
      {"ret\r\nret=9", "ret", "9"},      // the search goes on after the line
      {"ret=", "ret", ""},               // nothing after the separator
      {"a=1&ret=abc", "ret", "abc"},     // value up to the end of the text
      {"a=1&b=2", "c", ""},
      {"servertime=12:00:00&serverdate=2010/01/01", "serverdate", "2010/01/01"},
      {"a=1&ret=2", "&ret", ""},  // a key starting with a delimiter ends the search
      {"&&&&", "&", ""},
      {"", "ret", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetValue(c.text, c.key, "=", delimiters), c.expected)
        << "text \"" << c.text << "\" key \"" << c.key << "\"";
  }
  EXPECT_EQ(GetValue("key:=v", "key", ":=", delimiters), "v");
  // The line ends inside a separator of several bytes: the value is empty.
  EXPECT_EQ(GetValue("a&ret=9 x", "&", "ret", "et"), "");
  EXPECT_EQ(GetValue("ret=1", "", "=", delimiters), "");
  EXPECT_EQ(GetValue("ret=1", "ret", "", delimiters), "");
  EXPECT_EQ(GetValue("ret=1", "ret", "=", ""), "");
}

TEST(UtilsGetValue, LongAnswerOfManyLinesIsOnePass) {
  // A camera may send up to the body limit; a key on every line and no
  // separator anywhere must not cost a scan to the end for each line.
  std::string text;
  while (text.size() < korvel::Utils::kMaxResponseBytes - 8) text += "ret&";
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(GetValue(text, "ret", "=", "\r\n &"), "");
  text += "ret=1";
  EXPECT_EQ(GetValue(text, "ret", "=", "\r\n &"), "1");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(UtilsText, TrimAndToLower) {
  const std::pair<std::string, std::string> trims[] = {{"", ""},           {"x", "x"},
                                                       {"  a b\t", "a b"}, {" \t ", ""},
                                                       {"\tkey", "key"},   {"\n x \n", "\n x \n"}};
  for (const auto& [text, expected] : trims) {
    EXPECT_EQ(korvel::Utils::Trim(text), expected) << "\"" << text << "\"";
  }
  EXPECT_EQ(korvel::Utils::ToLower("RET=0&ServerTime=A\xC4"), "ret=0&servertime=a\xC4");
  EXPECT_EQ(korvel::Utils::ToLower(std::string("A\0B", 3)), std::string("a\0b", 3));
}

}  // namespace
