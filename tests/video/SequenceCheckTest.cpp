/*
 * Feeds runs of 16-bit packet numbers to the sequence checker and compares its answers with a
 * string of one letter per packet. Each run gets a new checker, because the answer depends on the
 * numbers seen before.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "video/SequenceCheck.h"

namespace {

using Order = korvel::CSequenceCheck::Order;

struct SequenceCase {
  const char* name;
  std::vector<uint16_t> sequence;
  std::string orders;  // per packet: n next, g gap, r repeated
};

TEST(SequenceCheck, TellsNextGapAndRepeatedPackets) {
  const SequenceCase cases[] = {
      {"first packet is never a gap", {500}, "n"},
      {"consecutive", {7, 8, 9}, "nnn"},
      {"wrap-around", {65534, 65535, 0, 1}, "nnnn"},
      {"one lost", {10, 12, 13}, "ngn"},
      {"lost right after the wrap", {65535, 0, 2}, "nng"},
      {"starts at zero, loses the next", {0, 2}, "ng"},
      {"repeated packet", {5, 5, 6}, "nrn"},
      {"repeated twice", {5, 5, 5, 6}, "nrrn"},
      {"repeated after the wrap", {65535, 0, 1, 1}, "nnnr"},
      {"backwards", {9, 3, 4}, "ngn"},
      {"a camera that leaves every number at 0", {0, 0, 0}, "nnn"},
      {"numbering from 0 after a run of zeros", {0, 0, 1, 2}, "nnnn"},
      {"zeros after another number", {65535, 0, 0, 5}, "nnng"},
  };
  // The case name goes into the failure message, since all runs share one assertion.
  for (const SequenceCase& c : cases) {
    korvel::CSequenceCheck check;
    std::string orders;
    for (uint16_t number : c.sequence) {
      const Order order = check.Check(number);
      // {10, 12, 13} builds "ngn": 12 skips 11, and 13 then follows 12, so one loss counts once.
      orders.push_back(order == Order::kNext ? 'n' : order == Order::kGap ? 'g' : 'r');
    }
    EXPECT_EQ(orders, c.orders) << c.name;
  }
}

TEST(SequenceCheck, ResetForgetsTheLastNumber) {
  korvel::CSequenceCheck check;
  EXPECT_EQ(check.Check(100), Order::kNext);
  check.Reset();
  // Without the reset, 7 after 100 would not be the next number.
  EXPECT_EQ(check.Check(7), Order::kNext);
  EXPECT_EQ(check.Check(7), Order::kRepeated);
  EXPECT_EQ(check.Check(8), Order::kNext);
}

}  // namespace
