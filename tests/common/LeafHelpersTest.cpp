#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "common/DebugMessage.h"
#include "common/FormatString.h"
#include "common/NumberText.h"
#include "common/ResultDef.h"
#include "tests/support/RecordingDebugReceiver.h"

namespace {

using testsupport::RecordingDebugReceiver;

TEST(ShouldReport, ThinsOutRepeatedReports) {
  RecordingDebugReceiver target;
  std::vector<uint32_t> passed;
  for (uint32_t report = 1; report <= 70000; ++report) {
    if (target.ShouldReport()) {
      passed.push_back(report);
    }
  }
  // 1..14 pass, then multiples of 16 below 255, of 256 below 4095, of 4096 after.
  std::vector<uint32_t> expected;
  for (uint32_t n = 1; n <= 14; ++n) expected.push_back(n);
  for (uint32_t n = 16; n < 255; n += 16) expected.push_back(n);
  for (uint32_t n = 256; n < 4095; n += 256) expected.push_back(n);
  for (uint32_t n = 4096; n < 65535; n += 4096) expected.push_back(n);
  // At report 65535 the counter wraps to 4095 and goes on from there: the
  // counter reads 4096 again at report 65536.
  expected.push_back(65536);
  ASSERT_LT(65536u + 4096u, 70000u);
  expected.push_back(65536 + 4096);
  EXPECT_EQ(passed, expected);
}

TEST(ResultDef, ReportsTextUnchangedThroughTheThrottle) {
  RecordingDebugReceiver target;
  korvel::CResultDef result(1, 6, "100% of \"%s\" failed");
  result.Report(&target, false);
  ASSERT_EQ(target.Records().size(), 1u);
  EXPECT_EQ(target.Records()[0].text, "100% of \"%s\" failed");
  EXPECT_EQ(target.Records()[0].level, 1);

  // With the throttle, the counter decides: 14 of the first 15 go through.
  RecordingDebugReceiver throttled;
  for (int i = 0; i < 15; ++i) result.Report(&throttled, true);
  EXPECT_EQ(throttled.Records().size(), 14u);
}

TEST(ResultDef, EmptyTextOrNoTargetReportsNothingAndLeavesTheCounter) {
  RecordingDebugReceiver target;
  korvel::CResultDef empty(1, 9, "");
  for (int i = 0; i < 20; ++i) empty.Report(&target, true);
  EXPECT_TRUE(target.Records().empty());
  korvel::CResultDef text(1, 9, "x");
  text.Report(nullptr, true);
  // The counter was never advanced: the next 14 reports all pass.
  for (int i = 0; i < 14; ++i) text.Report(&target, true);
  EXPECT_EQ(target.Records().size(), 14u);
}

TEST(FormatString, SizesExactlyAndHasNoLimit) {
  EXPECT_EQ(korvel::FormatString("%s:%u", "host", 554u), "host:554");
  EXPECT_EQ(korvel::FormatString("%s", ""), "");
  const std::string big(10000, 'x');
  EXPECT_EQ(korvel::FormatString("%s!", big.c_str()), big + "!");
}

// atol's reading, over a whole text or a bounded part of it.
TEST(NumberText, ReadsAsAtolDoesWithinItsBounds) {
  struct Case {
    const char* text;
    size_t bound;  // characters ReadNumberPrefix may look at; 0: up to the NUL
    long value;
    size_t digits;
    size_t consumed;
  };
  const Case cases[] = {
      {"  42abc", 0, 42, 2, 4},
      {"\t-17", 0, -17, 2, 4},
      {"+8", 0, 8, 1, 2},
      {"-", 0, 0, 0, 1},
      {"abc", 0, 0, 0, 0},
      {"99999999999999999999999", 0, LONG_MAX, 23, 23},
      {"-99999999999999999999999", 0, LONG_MIN, 23, 24},
      {"3556-3557", 4, 3556, 4, 4},  // stops at the bound
      {"12345", 2, 12, 2, 2},
      {" -5", 1, 0, 0, 1},
  };
  for (const Case& c : cases) {
    const char* end = c.bound == 0 ? nullptr : c.text + c.bound;
    const korvel::NumberPrefix read = korvel::ReadNumberPrefix(c.text, end);
    EXPECT_EQ(read.value, c.value) << c.text;
    EXPECT_EQ(read.digits, c.digits) << c.text;
    EXPECT_EQ(read.next - c.text, static_cast<std::ptrdiff_t>(c.consumed)) << c.text;
    if (c.bound == 0) {
      EXPECT_EQ(korvel::ReadNumber(c.text), c.value) << c.text;
    }
  }
  EXPECT_EQ(korvel::ReadNumber(nullptr), 0);
}

}  // namespace
