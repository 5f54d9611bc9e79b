// The request checks that every HTTP backend applies before anything goes
// out: the same table holds on each platform.
#include <gtest/gtest.h>

#include <string>

#include "platform/HttpText.h"

namespace {

// The text is a std::string, not a char pointer, so that a row can carry a NUL inside it.
struct Case {
  std::string text;
  bool valid;
};

TEST(HttpText, TargetsThatCouldSplitTheRequestOrDependOnACharacterSetAreRefused) {
  // The row with the NUL gives its length, 4, by hand: built from the bare literal the string
  // would end at "/a", and no NUL would be tested. Percent escapes are taken as they stand, while
  // the raw byte is refused.
  const Case cases[] = {
      {"/", true},
      {"/gpio.cgi?action=retrieve&ch_id=all", true},
      {"/serial.cgi?data=%41%42~x", true},
      {"", false},
      {"gpio.cgi", false},
      {"/a b", false},
      {"/a\tb", false},
      {"/a\r\nHost: evil", false},
      {std::string("/a\0b", 4), false},
      {"/caf\xc3\xa9", false},
      {"/a\x7f", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::IsValidHttpTarget(c.text), c.valid) << c.text;
  }
}

TEST(HttpText, VerbsAreTokensAndHeaderLinesAreOneLineEach) {
  // A hyphen belongs to the characters of an HTTP token, a parenthesis does not, so "M-SEARCH"
  // passes and "G(T" fails.
  const Case verbs[] = {{"GET", true},    {"HEAD", true},   {"M-SEARCH", true}, {"", false},
                        {"GET /", false}, {"GE\nT", false}, {"G(T", false}};
  for (const Case& c : verbs) {
    EXPECT_EQ(platform::IsValidHttpVerb(c.text), c.valid) << c.text;
  }
  // A header may have an empty value but not an empty name. The length 8 keeps the NUL and the "b"
  // after it in the last row.
  const Case lines[] = {{"Accept: */*", true},
                        {"X-Empty:", true},
                        {": value", false},
                        {"No colon", false},
                        {"Bad name: x", false},
                        {"Split: a\r\nInjected: b", false},
                        {"Split: a\nInjected: b", false},
                        {std::string("Nul: a\0b", 8), false}};
  for (const Case& c : lines) {
    EXPECT_EQ(platform::IsValidHttpHeaderLine(c.text), c.valid) << c.text;
  }
}

TEST(HttpText, HostsAreNamesOrAddressesInTheirOnePlainForm) {
  const Case hosts[] = {
      {"127.0.0.2", true},        {"camera-1.local", true},
      {"my_cam", true},           {"", false},
      {"127.000.000.010", false}, {"0x7f.1", false},
      {"127.1", false},           {"cam/x", false},
      {"user@cam", false},        {"cam:8080", false},
      {"cam era", false},         {"cam\r\nX: y", false},
      {"[::1]", false},           {std::string(254, 'a'), false},
  };
  for (const Case& c : hosts) {
    EXPECT_EQ(platform::IsValidHttpHost(c.text), c.valid) << c.text;
  }
}

}  // namespace
