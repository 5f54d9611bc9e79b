/*
 * Checks the text searches that the camera readers rely on. An answer is filled once through
 * Assign, which cuts long text, and is then searched by FindValue for a key's value or by
 * CountOccurrences for a word. The tests pin down where a value ends, what a failed search leaves
 * behind and how the length limits act.
 */
#include <gtest/gtest.h>

#include <string>

#include "properties/PageAnswer.h"

namespace {

using korvel::CPageAnswer;

CPageAnswer AnswerOf(const std::string& text) {
  CPageAnswer answer;
  // The length is passed along, so a NUL inside the string reaches Assign instead of ending the
  // text here.
  answer.Assign(text.data(), text.size());
  return answer;
}

TEST(PageAnswer, FindsValuesAfterTheKeyUpToATerminator) {
  struct Case {
    std::string text;
    const char* key;
    const char* terminators;
    bool found;
    std::string value;
  };
  // The two sets differ at "&": it ends a group 1 value but stays part of a group 2 value, while
  // "<" ends the latter.
  const char* g1 = CPageAnswer::kGroup1Terminators;
  const char* g2 = CPageAnswer::kGroup2Terminators;
  const Case cases[] = {
      {"comport_num=2\r\nserial_device=1\r\n", "serial_device", g1, true, "1"},
      {"a=1&aformat=&b=2", "aformat", g1, true, ""},
      {"aformat", "aformat", g1, false, ""},
      {"key only\r\nother=1", "key", g1, true, "1"},  // the first "=" after the key, anywhere
      {"xHWADDR0=5", "HWADDR0", g1, true, "5"},
      {"HWADDR0=00:0A:1B:2C:3D:4E\nDHCP=0", "HWADDR0", g1, true, "00:0A:1B:2C:3D:4E"},
      {"CameraType=81<br>", "CameraType", g2, true, "81"},
      {"CameraType=81&x", "CameraType", g2, true, "81&x"},
      {std::string("serial_device\0=1", 16), "serial_device", g1, false, ""},  // text ends at NUL
      {"", "a", g1, false, ""},
  };
  for (const Case& c : cases) {
    // The old content must be gone after each search. A failed one leaves an empty string, not
    // "stale".
    std::string value = "stale";
    EXPECT_EQ(AnswerOf(c.text).FindValue(c.key, c.terminators, value), c.found) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
}

TEST(PageAnswer, LongValuesAreCutAndLongAnswersKeepTheirStart) {
  std::string value;
  ASSERT_TRUE(AnswerOf("HWADDR0=" + std::string(5000, 'f') + "\r\n")
                  .FindValue("HWADDR0", CPageAnswer::kGroup1Terminators, value));
  EXPECT_EQ(value, std::string(CPageAnswer::kMaxValueLength, 'f'));

  std::string longText;
  while (longText.size() < 70000) longText += "gpio";
  const CPageAnswer answer = AnswerOf(longText);
  EXPECT_EQ(std::string(answer.Text()).size(), CPageAnswer::kMaxTextLength);
  // The word has 4 characters, so a text cut to kMaxTextLength holds that length divided by 4 of
  // them.
  EXPECT_EQ(answer.CountOccurrences("gpio"), CPageAnswer::kMaxTextLength / 4);
}

TEST(PageAnswer, CountsOccurrences) {
  const CPageAnswer answer = AnswerOf("gpio1=0&gpio2=1&relay1=0");
  EXPECT_EQ(answer.CountOccurrences("gpio"), 2u);
  EXPECT_EQ(answer.CountOccurrences("relay"), 1u);
  EXPECT_EQ(answer.CountOccurrences("CH"), 0u);
  // An empty word counts as 0, not as a match at each position.
  EXPECT_EQ(answer.CountOccurrences(""), 0u);
  EXPECT_EQ(AnswerOf("").CountOccurrences("gpio"), 0u);
}

}  // namespace
