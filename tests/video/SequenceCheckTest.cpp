/*
 * Feeds 16-bit packet numbers one at a time to korvel::CSequenceCheck and compares its gap answers
 * with a table, then checks that Reset clears what it remembers.
 */
#include <gtest/gtest.h>

#include <vector>

#include "video/SequenceCheck.h"

namespace {

struct SequenceCase {
  const char* name;
  std::vector<uint16_t> sequence;
  std::vector<bool> gaps;  // per packet
};

TEST(SequenceCheck, FindsEveryPacketThatDoesNotFollowItsPredecessor) {
  // A number follows when it is the last one plus one modulo 65536, so 0 follows 65535. A repeated
  // 5 is a gap but a repeated 0 is not; in 65535, 0, 0, 5 only the 5 is.
  const SequenceCase cases[] = {
      {"first packet is never a gap", {500}, {false}},
      {"consecutive", {7, 8, 9}, {false, false, false}},
      {"wrap-around", {65534, 65535, 0, 1}, {false, false, false, false}},
      {"one lost", {10, 12, 13}, {false, true, false}},
      {"lost right after the wrap", {65535, 0, 2}, {false, false, true}},
      {"starts at zero, loses the next", {0, 2}, {false, true}},
      {"repeated packet", {5, 5}, {false, true}},
      {"backwards", {9, 3, 4}, {false, true, false}},
      {"a camera that leaves every number at 0", {0, 0, 0}, {false, false, false}},
      {"numbering from 0 after a run of zeros", {0, 0, 1, 2}, {false, false, false, false}},
      {"zeros after another number", {65535, 0, 0, 5}, {false, false, false, true}},
  };
  for (const SequenceCase& c : cases) {
    // The checker carries the last number between calls, so each case needs a fresh one.
    korvel::CSequenceCheck check;
    std::vector<bool> gaps;
    for (uint16_t number : c.sequence) gaps.push_back(check.IsGap(number));
    EXPECT_EQ(gaps, c.gaps) << c.name;
  }
}

TEST(SequenceCheck, ResetForgetsTheLastNumber) {
  korvel::CSequenceCheck check;
  EXPECT_FALSE(check.IsGap(100));
  check.Reset();
  // Without the reset, 7 after 100 would be a gap.
  EXPECT_FALSE(check.IsGap(7));
  EXPECT_FALSE(check.IsGap(8));
}

}  // namespace
