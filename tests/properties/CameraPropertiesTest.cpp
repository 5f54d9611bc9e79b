/*
 * Checks the record of what a camera supports: its format codes, its picture sizes and the frame
 * intervals of each size. First and Next walk these lists with a position kept inside the object,
 * so First has to come before Next and starts the walk again. The end is 0 for codes and intervals
 * and a null pointer for sizes.
 */
#include <gtest/gtest.h>

#include <vector>

#include "properties/CameraProperties.h"
#include "properties/Group1CameraProperties.h"

namespace {

using korvel::CameraResolution;
using korvel::CCameraProperties;

// The parameter cannot be const, because walking moves the position inside the object. An interval
// of 0 would end the loop early, as 0 marks the end.
std::vector<uint32_t> WalkIntervals(CameraResolution& resolution) {
  std::vector<uint32_t> intervals;
  for (uint32_t i = resolution.FirstFrameInterval(); i != 0; i = resolution.NextFrameInterval()) {
    intervals.push_back(i);
  }
  return intervals;
}

TEST(CameraProperties, KeepsOneEntryPerSizeExceptWidthZero) {
  CCameraProperties record;
  CameraResolution first(352, 240);
  // Marks the first entry, so the check below shows that the repeated size was dropped and did not
  // replace it.
  first.AddFrameInterval(100);
  record.AddResolution(first);
  record.AddResolution(CameraResolution(352, 240));  // same size: ignored
  record.AddResolution(CameraResolution(352, 288));
  record.AddResolution(CameraResolution(0, 240));
  record.AddResolution(CameraResolution(0, 240));  // width 0 is always added
  ASSERT_EQ(record.GetResolutions().size(), 4u);
  EXPECT_EQ(record.GetResolutions()[0].GetFrameIntervals(), std::vector<uint32_t>{100});
  EXPECT_EQ(record.GetResolutions()[1].GetHeight(), 288);
  EXPECT_EQ(record.GetResolutions()[3].GetWidth(), 0);
}

TEST(CameraProperties, WalksEndAtOnceWhenEmptyAndRestartFromTheFirst) {
  CCameraProperties record;
  EXPECT_EQ(record.FirstFormatCode(), 0u);
  EXPECT_EQ(record.NextFormatCode(), 0u);
  EXPECT_EQ(record.FirstResolution(), nullptr);
  CameraResolution empty(1, 1);
  EXPECT_EQ(empty.FirstFrameInterval(), 0u);

  record.AddFormatCode(2);
  record.AddFormatCode(4);
  record.AddResolution(CameraResolution(176, 112));
  record.AddResolution(CameraResolution(352, 240));
  EXPECT_EQ(record.FirstFormatCode(), 2u);
  EXPECT_EQ(record.NextFormatCode(), 4u);
  EXPECT_EQ(record.NextFormatCode(), 0u);
  // Past the end Next keeps answering 0 and does not start again by itself.
  EXPECT_EQ(record.NextFormatCode(), 0u);
  EXPECT_EQ(record.FirstFormatCode(), 2u);  // restarted

  ASSERT_NE(record.FirstResolution(), nullptr);
  EXPECT_EQ(record.NextResolution()->GetWidth(), 352);
  EXPECT_EQ(record.NextResolution(), nullptr);
  EXPECT_EQ(record.FirstResolution()->GetWidth(), 176);

  CameraResolution resolution(1, 1);
  resolution.AddFrameInterval(40);
  resolution.AddFrameInterval(33);
  EXPECT_EQ(WalkIntervals(resolution), (std::vector<uint32_t>{40, 33}));
  // The second walk gives the same list, since First goes back to the start.
  EXPECT_EQ(WalkIntervals(resolution), (std::vector<uint32_t>{40, 33}));
}

TEST(CameraProperties, StandardIntervalsStopAtTheShortestAllowed) {
  struct Case {
    uint32_t shortestMs;
    bool ntsc;
    std::vector<uint32_t> expected;
  };
  // Both lists share the values down to 166 and then part: 142, 100, 66, 33 for NTSC and 125, 83,
  // 40 for PAL. The shortest allowed interval is itself included, so a limit of 100 ends the NTSC
  // list at 100, and a PAL limit of 33 has 33 after 40.
  const Case cases[] = {
      {33, true, {1000, 500, 333, 250, 200, 166, 142, 100, 66, 33}},
      {40, false, {1000, 500, 333, 250, 200, 166, 125, 83, 40}},
      {100, true, {1000, 500, 333, 250, 200, 166, 142, 100}},
      {33, false, {1000, 500, 333, 250, 200, 166, 125, 83, 40, 33}},
  };
  for (const Case& c : cases) {
    CameraResolution resolution(352, 240);
    korvel::CGroup1CameraProperties::AddStandardFrameIntervals(resolution, c.shortestMs, c.ntsc);
    EXPECT_EQ(WalkIntervals(resolution), c.expected) << c.shortestMs << (c.ntsc ? " NTSC" : " PAL");
  }
}

}  // namespace
